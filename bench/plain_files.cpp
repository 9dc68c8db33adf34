// plain_files [-j N] DIR FILE...: the floor of converting many small files
// into a folder, for bench/many_letters.sh: each file opened, read whole in
// one call and its bytes, unconverted, written to an unnamed file in DIR
// that is then linked in as NAME.txt, on N threads (default 1).  What
// pcl2txt -d does per file beyond these calls is its own cost.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// "DIR/NAME.txt" for the file `path`.
std::string OutputName(const std::string &dir, const std::string &path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return dir + "/" + name + ".txt";
}

// One file; false with errno on failure.
bool CopyOne(const std::string &dir, const char *path, std::vector<char> *buffer) {
    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st;
    bool done = fstat(in, &st) == 0;
    if (done) buffer->resize(static_cast<size_t>(st.st_size) + 1);
    const ssize_t n = done ? read(in, buffer->data(), buffer->size()) : -1;
    const int out = n >= 0 ? open(dir.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666) : -1;
    done = out >= 0 && write(out, buffer->data(), static_cast<size_t>(n)) == n;
    if (done) {
        const std::string self = "/proc/self/fd/" + std::to_string(out);
        done = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, OutputName(dir, path).c_str(),
                      AT_SYMLINK_FOLLOW) == 0;
    }
    const int error = errno;
    if (out >= 0) close(out);
    close(in);
    errno = error;
    return done;
}

}  // namespace

int main(int argc, char **argv) {
    int first = 1;
    unsigned jobs = 1;
    if (argc > 2 && std::strcmp(argv[1], "-j") == 0) {
        jobs = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
        first = 3;
    }
    if (argc - first < 1 || jobs == 0) {
        std::fprintf(stderr, "usage: plain_files [-j N] DIR FILE...\n");
        return 2;
    }
    const std::string dir = argv[first];
    std::atomic<int> next{first + 1};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        std::vector<char> buffer;
        for (int i; (i = next++) < argc;) {
            if (!CopyOne(dir, argv[i], &buffer)) {
                std::fprintf(stderr, "plain_files: %s: %s\n", argv[i], std::strerror(errno));
                failed = true;
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < jobs; ++t) threads.emplace_back(work);
    work();
    for (std::thread &t : threads) t.join();
    return failed ? 1 : 0;
}
