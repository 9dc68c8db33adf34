// What pcl2txt's process asks of its system beyond the host library: its
// start, the terminal, the limit on open files.  One implementation per
// system (process_system_posix.cpp, process_system_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pcl2txt {

// Readies the process before anything else runs.  On POSIX the standard
// descriptors are kept taken and the local time zone loaded once; on
// Windows the arguments become UTF-8, from the wide command line (the C
// runtime's would be in the ANSI code page, losing names outside it), and
// the standard descriptors binary, so that text is written as converted.
void PrepareProcess(int *argc, char ***argv);

// Whether fd is a terminal (a console on Windows).
bool IsTerminal(int fd);
// Its width in columns, or 0 when unknown.
size_t TerminalColumns(int fd);

// How many descriptors the process may hold open.
uint64_t OpenFilesLimit();

}  // namespace pcl2txt
