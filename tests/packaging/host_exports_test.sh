#!/usr/bin/env bash
# A host exports the names it is given (the host functions the module
# imports, and its own API), and nothing else of its own: no test double,
# no library template code.  The C runtime's own names (linker marks, and
# glibc data copied into an executable) are allowed.
# Usage: host_exports_test.sh EXECUTABLE_OR_LIBRARY NAME...
set -eu
exe=$1
shift
required="$*"
allowed="$required
_IO_stdin_used __bss_start _edata _end _init _fini __data_start data_start __dso_handle
stdin stdout stderr optarg optind opterr optopt environ __environ
program_invocation_name program_invocation_short_name __progname __progname_full"
names=$(nm -D --defined-only "$exe" | awk '{print $NF}' | sed 's/@.*//' | sort -u)
[ -n "$names" ] || { echo "$exe: no dynamic symbols"; exit 1; }
status=0
for name in $names; do
  grep -qw -- "$name" <<<"$allowed" || { echo "$exe exports $name"; status=1; }
done
for name in $required; do
  grep -qx -- "$name" <<<"$names" || { echo "$exe does not export $name"; status=1; }
done
exit $status
