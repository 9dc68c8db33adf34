// Temporary files that never outlive the run: unnamed ones where the file
// system offers them, else named ones that the signal handler removes
// (interrupts.h).
#pragma once

#include <string>

#include "interrupts.h"

namespace pcl2txt {

// The directory for spooled input and held output: $TMPDIR, else /tmp.
std::string TemporaryDir();

// A new file in `dir`, open with `access` (O_WRONLY or O_RDWR): unnamed
// where the file system offers it and `unnamedOk`, else created under a
// fresh hidden name ".BASE.XXXXXX" that `name` holds, registered.  -1 with
// errno on failure, EINTR once a signal has arrived.
int OpenTemporary(const std::string &dir, const std::string &base, int access, bool unnamedOk,
                  RegisteredName *name);

// A file no name reaches, open for reading and writing in `dir`; -1 with
// errno set on failure.
int OpenUnlinked(const std::string &dir);

}  // namespace pcl2txt
