// pcl2txt's process on POSIX.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "process_system.h"

namespace pcl2txt {

namespace {

// A closed standard descriptor would be handed to the next file opened, and
// text meant for standard output would land in it.  /dev/null as a path
// only in its place: the number is taken, and every read or write fails
// with EBADF, as on the closed one.
void KeepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int null = ::open("/dev/null", O_PATH);
        if (null >= 0 && null != fd) ::close(null);  // then fd was taken meanwhile
    }
}

// libarchive turns every ZIP member's DOS time into a time_t with mktime,
// and with TZ unset the C library reads /etc/localtime's status anew at
// each call: two system calls a member, a third of a large ZIP's listing.
// TZ naming that same file lets it keep the zone it loaded.  Set before
// any thread, as setenv must be.
void KeepLocalTimeZone() { setenv("TZ", ":/etc/localtime", 0); }

}  // namespace

void PrepareProcess(int *, char ***) {
    KeepStandardDescriptors();
    KeepLocalTimeZone();
}

bool IsTerminal(int fd) { return isatty(fd) != 0; }

size_t TerminalColumns(int fd) {
    struct winsize size {};
    return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

uint64_t OpenFilesLimit() {
    struct rlimit files;
    return getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : RLIM_INFINITY;
}

}  // namespace pcl2txt
