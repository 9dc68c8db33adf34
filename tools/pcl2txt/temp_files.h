// Temporary files that never outlive the run: unnamed ones where the file
// system offers them, else named ones that a signal handler removes before
// the process ends with 128 + the signal's number.
#pragma once

#include <string>

namespace pcl2txt {

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE, but for
// those the caller ignores (nohup, a SIGPIPE ignored to see EPIPE): they
// stay ignored.
void InstallInterruptHandlers();

// A file no name reaches, open for reading and writing in `dir`; -1 with
// errno set on failure.
int OpenUnlinked(const std::string &dir);

// The directory for spooled input and held output: $TMPDIR, else /tmp.
std::string TemporaryDir();

// A name the signal handler removes while it is registered.
class RegisteredName {
public:
    RegisteredName() = default;
    ~RegisteredName() { Forget(); }
    RegisteredName(const RegisteredName &) = delete;
    RegisteredName &operator=(const RegisteredName &) = delete;

    // Picks a fresh name ".BASE.XXXXXX" in `dir`, registered from now on.
    const std::string &Pick(const std::string &dir, const std::string &base);
    const std::string &path() const { return path_; }
    // The file is gone or has been renamed: stop removing it, and drop the name.
    void Forget();

private:
    std::string path_;
    int slot_ = -1;
};

}  // namespace pcl2txt
