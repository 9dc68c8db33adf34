// Making a document's output when it is first needed.
#include "document_output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_system.h"
#include "folder_walk.h"
#include "full_io.h"
#include "quote.h"

namespace pcl2txt {

namespace {

// Creates `dir` and any missing parents, as mkdir -p does; 0 or the errno.
// Every document of a batch asks, several at once: one that finds the
// folder there asks no more, and one that loses a race to create a part
// takes EEXIST as the other's success.
int MakeDirectories(const std::string &dir, mode_t mode) {
    vs_host::FileStatus st;
    if (vs_host::StatusOf(dir, &st) && st.kind == vs_host::FileKind::Folder) return 0;
    for (size_t end = 0; end != std::string::npos;) {
        end = dir.find_first_of(vs_host::kPathSeparators, end + 1);
        const std::string part = dir.substr(0, end);
        if (vs_host::MakeFolder(part, mode) != 0 && errno != EEXIST) return errno;
    }
    if (!vs_host::StatusOf(dir, &st)) return errno;
    return st.kind == vs_host::FileKind::Folder ? 0 : ENOTDIR;
}

// The folder this thread last found or made for an output: the next
// document's is most often the same, and is not asked for again.  Should it
// have gone meanwhile, the output's open fails with ENOENT, and the folder
// is made again.
thread_local std::string tFolderThere;

}  // namespace

DocumentOutput::DocumentOutput(vs_pcl_converter *converter, const Document &document,
                               const vs_pcl_source &source, const std::string &outputDir,
                               mode_t dirMode, bool member, std::string name)
    : converter_(converter),
      document_(document),
      source_(source),
      outputDir_(outputDir),
      dirMode_(dirMode),
      member_(member),
      name_(std::move(name)) {}

DocumentOutput::~DocumentOutput() { vs_pcl_output_discard(file_); }

int DocumentOutput::Open() {
    bool folderAsked = false;
    int error = OpenOnce(&folderAsked);
    if (error == ENOENT && !outputDir_.empty() && !folderAsked) {
        // The folder the thread found before has gone: made again.
        tFolderThere.clear();
        failure_.clear();
        error = OpenOnce(&folderAsked);
    }
    return error;
}

int DocumentOutput::OpenOnce(bool *folderAsked) {
    const std::string &output = document_.output;
    if (!outputDir_.empty()) {
        const std::string dir = output.substr(0, output.rfind('/'));
        const std::string &folder = member_ ? outputDir_ : dir;
        if (folder != tFolderThere) {
            *folderAsked = true;
            if (const int error = MakeDirectories(folder, dirMode_)) {
                failure_ = Message(folder, std::strerror(error));
                return error;
            }
            tFolderThere = folder;
        }
        const int error =
            member_ ? MakeFoldersBelow(outputDir_, dir.substr(outputDir_.size() + 1), dirMode_) : 0;
        if (error == ELOOP) {
            failure_ = Message(name_, "refused: it would land outside " + QuotedName(outputDir_));
            return error;
        }
        if (error != 0) {
            failure_ = Message(dir, std::strerror(error));
            return error;
        }
    }
    if (vs_pcl_output_open(converter_, output.c_str(), &source_,
                           document_.outputAbsent ? VS_PCL_OUTPUT_NEW : 0, &file_) == VS_PCL_OK) {
        fd_ = vs_pcl_output_fd(file_);
        return 0;
    }
    const int error = vs_pcl_errno(converter_);
    vs_host::FileStatus st;
    if (vs_pcl_extended_result(converter_) == VS_PCL_INVALID_ARGUMENT_SAME_FILE)
        failure_ =
            Message(output, "is the same file as " + QuotedName(name_) + "; nothing written");
    else if (error == ENXIO && vs_host::StatusOf(output, &st, false) &&
             st.kind == vs_host::FileKind::Fifo)
        failure_ = Message(output, "no process reads this FIFO");
    else
        failure_ = Message(output, error != 0 ? std::strerror(error) : vs_pcl_message(converter_));
    return error != 0 ? error : EIO;
}

int DocumentOutput::Put(const char *data, size_t n) {
    if (error_ != 0) return error_;
    if (file_ == nullptr && (error_ = Open()) != 0) return error_;
    return vs_host::WriteAll(fd_, data, n);
}

std::string DocumentOutput::Commit() {
    if (file_ == nullptr && (error_ == 0 ? Open() : error_) != 0) return failure_;
    vs_pcl_output *file = file_;
    file_ = nullptr;
    if (vs_pcl_output_commit(converter_, file) == VS_PCL_OK) return {};
    return Message(document_.output,
                   std::string("cannot write: ") + std::strerror(vs_pcl_errno(converter_)));
}

}  // namespace pcl2txt
