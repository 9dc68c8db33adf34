// One input, as the host library reads it: a file named on the command
// line, standard input ("-"), or an archive member's bytes.  The library
// spools what cannot be repositioned and refuses folders; a named file is
// opened here first, so that a missing or unreadable one is told before
// its output is touched.  A file that -r found is opened below its folder
// without following a link on the way, and must be the file the walk saw:
// one replaced meanwhile (by a link to a file outside the tree, say) is
// not read.
#pragma once

#include <functional>
#include <string>

#include "documents.h"
#include "vs_pcl/vs_pcl_host.h"

namespace pcl2txt {

class Input {
public:
    // Opens the document's input, "-" being standard input.  Check error()
    // and replaced() first.
    explicit Input(const Document &document);
    // An archive member's bytes: in `fd` (an unlinked file, now the
    // input's) when it is not -1, else `bytes`.
    Input(std::string bytes, int fd);
    ~Input();
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    // 0, or the errno that kept the input from opening.
    int error() const { return error_; }
    // A found file that is no longer the one the walk saw.
    bool replaced() const { return replaced_; }
    vs_pcl_source source() const;
    // Whether its first bytes are those of an archive libarchive reads (a
    // file or member that is one, not named as one); false for a stream.
    bool LooksLikeArchive() const;
    // Hands `take` every byte the library reads of it, from where it
    // stands to its end, without moving it.  False for a stream, which can
    // be read but once (nothing handed, *error 0), or when a read fails
    // (its errno in *error).
    bool ReadAgain(const std::function<void(const char *data, size_t n)> &take, int *error) const;

private:
    int fd_ = -1;
    bool owned_ = false;
    int error_ = 0;
    bool replaced_ = false;
    bool inMemory_ = false;
    std::string bytes_;  // a small member's, when inMemory_
};

}  // namespace pcl2txt
