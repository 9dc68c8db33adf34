// A document's output file, made only once the document has something to
// write: its first byte of text (or verdict), or its end for a letter with
// no text.  A document that fails or is no letter so makes neither a file
// nor, under -d, a folder.  The file is the host library's output, written
// beside and put in place whole.
#pragma once

#include <sys/types.h>

#include <string>

#include "byte_sink.h"
#include "documents.h"
#include "vs_pcl/vs_pcl_host.h"

namespace pcl2txt {

class DocumentOutput final : public vs_host::ByteSink {
public:
    // `outputDir` is -d's folder, or empty; `dirMode` the mode of a folder
    // made under it; `member`: the document is an archive's member, which
    // lands nowhere but inside outputDir.  `name` is the input's, for
    // messages.
    DocumentOutput(vs_pcl_converter *converter, const Document &document,
                   const vs_pcl_source &source, const std::string &outputDir, mode_t dirMode,
                   bool member, std::string name);
    ~DocumentOutput();  // discards the output unless committed
    DocumentOutput(const DocumentOutput &) = delete;
    DocumentOutput &operator=(const DocumentOutput &) = delete;

    int Put(const char *data, size_t n) override;
    // Why the output could not be made, as a message; empty when it was,
    // or was not needed.
    const std::string &failure() const { return failure_; }
    // Puts the output in place, made now if nothing was written; the
    // message for a failure, or empty.
    std::string Commit();

private:
    int Open();
    // One try; *folderAsked is set when the output's folder was looked for.
    int OpenOnce(bool *folderAsked);

    vs_pcl_converter *converter_;
    const Document &document_;
    const vs_pcl_source source_;
    const std::string &outputDir_;
    const mode_t dirMode_;
    const bool member_;
    const std::string name_;
    vs_pcl_output *file_ = nullptr;
    int fd_ = -1;
    int error_ = 0;  // of the failed open, answered to every write
    std::string failure_;
};

}  // namespace pcl2txt
