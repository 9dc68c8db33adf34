// pcl2txt's process on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "process_system.h"
#include "windows_system.h"

namespace pcl2txt {

void PrepareProcess(int *argc, char ***argv) {
    // The UTF-8 arguments live as long as the process.
    static std::vector<std::string> arguments;
    static std::vector<char *> pointers;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        for (int i = 0; i < count; ++i) arguments.push_back(vs_host::Utf8Name(wide[i]));
        LocalFree(wide);
        for (std::string &argument : arguments) pointers.push_back(&argument[0]);
        pointers.push_back(nullptr);
        *argc = count;
        *argv = pointers.data();
    }
    for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
}

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

size_t TerminalColumns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (GetConsoleScreenBufferInfo(console, &info) == 0) return 0;
    return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

// The C runtime's table of descriptors.
uint64_t OpenFilesLimit() { return 2048; }

}  // namespace pcl2txt
