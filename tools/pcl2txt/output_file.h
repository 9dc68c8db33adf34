// An output named on the command line.  "-" is standard output.  Anything
// that exists and is not a regular file (a device, a FIFO, a socket) is
// written in place, as a shell redirection would.  A regular file, or a new
// one, is written to a temporary file in its directory and put in place
// only when complete, keeping the mode (and, where it may, the owner) of
// the file it replaces; through a symlink, the link's target is replaced,
// not the link.  A regular file we may not write is refused, as cp refuses
// it, and a symlink in a sticky world-writable folder is followed only when
// the kernel would follow it (its owner is the caller or the folder's).  A
// FIFO that no process opens for reading within a second is refused rather
// than waited on for ever.
//
// An output that was not there when the run was planned is made new: no
// stat before it, and its name is linked in only where none stands, so
// that a file another program made there meanwhile is never replaced
// ("File exists").  Asking first would cost a lookup of a missing name in
// the output folder, which waits on the folder's lock while any other
// output is being linked into it: with a dozen threads writing one folder
// that lock, not the conversion, set the pace.
#pragma once

#include <sys/stat.h>

#include <string>

#include "interrupts.h"

namespace pcl2txt {

class OutputFile {
public:
    // `newMode` is the mode for a file that does not exist yet; `absent`:
    // the name stood for nothing when the run was planned.
    OutputFile(const std::string &path, mode_t newMode, bool absent = false);
    ~OutputFile();  // discards the output unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // 0, or the errno that kept the output from opening.
    int error() const { return error_; }
    // The error as a message names it.
    std::string ErrorText() const;
    int fd() const { return fd_; }
    // Puts the written output in place; 0 or the errno.
    int Commit();

private:
    enum class Kind { Stdout, InPlace, Unnamed, Named };
    int LinkInPlace();

    Kind kind_ = Kind::Stdout;
    int fd_ = -1;
    int error_ = 0;
    bool fifo_ = false;
    bool exists_ = false;  // a file stood there when the output was opened
    bool absent_ = false;  // nothing stood there when the run was planned
    std::string target_;   // the regular file to replace or create
    std::string dir_;
    std::string base_;
    RegisteredName temp_;
};

}  // namespace pcl2txt
