// libvs_pcl_host's C API as its tests drive it: a converter on the built
// module, the sources, the text through the buffer destination, and the
// surroundings a test sets up and checks around a call: a scratch folder
// whose entries are listed after, an environment variable set for a scope,
// the process's open descriptors, the fault preload, and a child process
// for what must not touch the test's own (signals, peak memory, a call
// that could hang).
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "vs_pcl/vs_pcl_host.h"

namespace vs_test {

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

struct Converter {
    vs_pcl_converter *c = nullptr;
    Converter() { EXPECT_EQ(vs_pcl_open(VS_PCL_MODULE_PATH, &c), VS_PCL_OK) << vs_pcl_message(c); }
    ~Converter() { vs_pcl_close(c); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
};

inline int Append(void *context, const char *data, size_t size) {
    static_cast<std::string *>(context)->append(data, size);
    return 0;
}

inline vs_pcl_source Path(const char *path) {
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_PATH;
    source.path = path;
    return source;
}

inline vs_pcl_source Descriptor(int fd) {
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_FD;
    source.fd = fd;
    return source;
}

inline vs_pcl_source Memory(const std::string &bytes) {
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_MEMORY;
    source.data = bytes.data();
    source.size = bytes.size();
    return source;
}

inline vs_pcl_source HostFile(VwHostFile *file) {
    vs_pcl_source source{};
    source.kind = VS_PCL_SOURCE_HOST_FILE;
    source.file = file;
    return source;
}

// The text of `source` through the buffer destination, or the result code.
inline std::string ToBuffer(vs_pcl_converter *c, const vs_pcl_source &source, int *result) {
    char *text = nullptr;
    size_t size = 0;
    *result = vs_pcl_convert_to_buffer(c, &source, &text, &size);
    std::string out = text != nullptr ? std::string(text, size) : "";
    vs_pcl_free(text);
    return out;
}

// A fresh folder under `base` (the build folder, so that it lies on the
// file system the build does), removed with all it holds at the end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &base = VS_PCL_SCRATCH_BASE) {
        std::string pattern = base + "/scratch.XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "cannot make a folder under " << base;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    // The folder's entries, hidden ones too, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        if (DIR *dir = opendir(path_.c_str())) {
            while (const dirent *entry = readdir(dir))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

// An environment variable set (or, given null, unset) until the scope ends.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The descriptors this process holds open.
inline std::vector<std::string> OpenDescriptors() {
    std::vector<std::string> fds;
    if (DIR *dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (const dirent *entry = readdir(dir))
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own)
                fds.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(fds.begin(), fds.end());
    return fds;
}

// Where the descriptor's file is, as /proc tells it.
inline std::string LinkOf(int fd) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

// Whether the fault preload (tests/support/fault_preload.c) is loaded into
// this process, with its log, as the *_faults test registrations run it.
// Its faults are chosen by environment variables it reads at each call, so
// that a test sets the one it needs for as long as it needs it.
inline const char *FaultLog() {
    const char *preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, "vs_pcl_faults") == nullptr) return nullptr;
    return std::getenv("VS_PCL_FAULT_LOG");
}

// The fault preload's log from its start: emptied, then read back to tell
// that a fault struck (once the fault is unset: a bad sector strikes the
// log's reads as well).
inline void ClearFaultLog() {
    if (const char *log = FaultLog()) std::remove(log);
}
inline bool FaultStruck(const char *fault) {
    const char *log = FaultLog();
    return log != nullptr && ReadFile(log).find(fault) != std::string::npos;
}

// A test that needs the fault preload skips without it, saying so; the
// registrations that preload it set VS_PCL_FAULTS_REQUIRED, so that there
// a missing preload fails instead of passing unseen.
#define VS_PCL_NEEDS_FAULT_PRELOAD()                                                    \
    do {                                                                                \
        if (::vs_test::FaultLog() != nullptr) break;                                    \
        if (std::getenv("VS_PCL_FAULTS_REQUIRED") != nullptr)                           \
            FAIL() << "the fault preload is not loaded (LD_PRELOAD, VS_PCL_FAULT_LOG)"; \
        GTEST_SKIP() << "needs the fault preload: run by the *_faults tests";           \
    } while (0)

// Name hooks that record the names the library makes and checks, as they
// come, that each is made and gone between an enter and its leave.  With
// `refuse` set, enter answers as after a signal.
struct NameRecorder {
    vs_pcl_name_hooks hooks{};
    bool refuse = false;
    int depth = 0;  // enters not yet left
    int enters = 0;
    std::vector<std::string> made;    // every name made, in order
    std::vector<bool> gone;           // made[i] is gone
    std::vector<std::string> astray;  // what came outside enter and leave

    NameRecorder() {
        hooks.context = this;
        hooks.enter = [](void *context) {
            auto *r = static_cast<NameRecorder *>(context);
            ++r->depth;
            ++r->enters;
            return r->refuse ? 1 : 0;
        };
        hooks.leave = [](void *context) {
            auto *r = static_cast<NameRecorder *>(context);
            if (--r->depth < 0) r->astray.push_back("leave without enter");
        };
        hooks.made = [](void *context, const char *path) -> void * {
            auto *r = static_cast<NameRecorder *>(context);
            if (r->depth <= 0) r->astray.push_back(std::string("made outside: ") + path);
            r->made.push_back(path);
            r->gone.push_back(false);
            return reinterpret_cast<void *>(r->made.size());  // index + 1: never null
        };
        hooks.gone = [](void *context, void *token) {
            auto *r = static_cast<NameRecorder *>(context);
            const size_t i = reinterpret_cast<size_t>(token) - 1;
            if (r->depth <= 0) r->astray.push_back("gone outside: " + r->made.at(i));
            if (r->gone.at(i)) r->astray.push_back("gone twice: " + r->made[i]);
            r->gone[i] = true;
        };
    }
    NameRecorder(const NameRecorder &) = delete;
    NameRecorder &operator=(const NameRecorder &) = delete;

    // The names made and not gone.
    std::vector<std::string> Left() const {
        std::vector<std::string> left;
        for (size_t i = 0; i < made.size(); ++i)
            if (!gone[i]) left.push_back(made[i]);
        return left;
    }
};

// How a child process ended: its exit status, or the signal that ended
// it, or neither when it ran past its time and was killed.
struct ChildEnd {
    int status = -1;  // exit status, -1 when it did not exit
    int signal = 0;   // the signal that ended it
    bool timedOut = false;
};

inline std::ostream &operator<<(std::ostream &os, const ChildEnd &end) {
    if (end.timedOut) return os << "still running after its time: killed";
    if (end.signal != 0)
        return os << "killed by signal " << end.signal << " (" << strsignal(end.signal) << ")";
    return os << "exited with " << end.status;
}

// Runs `body` in a forked child, which exits with what it answers.  A
// child still running after `seconds` (a hang, never a matter of speed:
// the bound is many times what the work takes) is killed.
inline ChildEnd InChild(const std::function<int()> &body, int seconds = 60) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    ChildEnd end;
    if (child < 0) return end;
    int status = 0;
    for (int waited = 0;; ++waited) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (waited >= seconds * 100) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            end.timedOut = true;
            return end;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

}  // namespace vs_test
