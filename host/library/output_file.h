// An output file written whole or not at all: the vs_pcl_output behind the
// opaque handle.  What it does with each kind of name is said at
// vs_pcl_output_open in vs_pcl_host.h.
//
// One implementation per system (output_file_posix.cpp,
// output_file_windows.cpp; output_file.cpp the same-file check they share).
// On Windows every output is made under a
// hidden name beside its target and moved over it (MoveFileEx), a name is
// never followed as a link, and the file is new: its attributes and access
// rights are the folder's, not the replaced file's.
//
// An output the caller marked new is made with no look before, and its
// name is linked in only where none stands, so that a file another program
// made there meanwhile is never replaced.  Asking first would cost a
// lookup of a missing name in the output folder, which waits on the
// folder's lock while any other output is being linked into it: with a
// dozen threads writing one folder that lock, not the conversion, set the
// pace.
#pragma once

#include <string>
#include <utility>

#include "temporary.h"

struct vs_pcl_output {
    // The hooks are copied: the output may outlive a change of them.
    vs_pcl_output(const vs_host_library::NameHooks &nameHooks, std::string name)
        : hooks(nameHooks), path(std::move(name)) {}
    ~vs_pcl_output();  // discards the output unless committed
    vs_pcl_output(const vs_pcl_output &) = delete;
    vs_pcl_output &operator=(const vs_pcl_output &) = delete;

    // Opens it at `path`; 0 or the errno.  `absent`: the name stood for
    // nothing when the caller looked.
    int Open(bool absent);
    // Puts the written output in place; 0 or the errno.
    int Commit();

    enum class Kind { Done, InPlace, Unnamed, Named };
    const vs_host_library::NameHooks hooks;
    const std::string path;  // as the caller named it, for messages
    Kind kind = Kind::Done;
    int fd = -1;
    bool fifo = false;
    bool exists = false;  // a file stood there when the output was opened
    bool absent = false;
    std::string target;  // the regular file to replace or make
    std::string dir;
    std::string base;
    vs_host_library::TemporaryName temp{hooks};

private:
    int LinkInPlace();
};

namespace vs_host_library {

// Whether the file at `path`, if any, is the source: by device and inode
// (on Windows volume serial and file index), so through links too.  False for a source that is no
// file.
bool IsSource(const std::string &path, const vs_pcl_source &source);

}  // namespace vs_host_library
