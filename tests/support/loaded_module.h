// The built libvs_pcl.so loaded through the host's module loader, with a
// test failure when it cannot be loaded, and its dynamic symbol table.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "module_loader.h"

class LoadedModule {
public:
    LoadedModule() {
        std::string error;
        // A failed load is a non-fatal failure: the constructor still finishes, and the destructor
        // still calls CloseModule.
        if (!vs_host::OpenModule(VS_PCL_MODULE_PATH, &api_, &error)) ADD_FAILURE() << error;
    }
    ~LoadedModule() { vs_host::CloseModule(&api_); }
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    void *Symbol(const char *name) const { return vs_host::ModuleSymbol(api_, name); }
    template <typename F>
    F Entry(int index) const {
        // Neither the index nor F is checked here, so the caller must name the true type of that
        // entry.
        return reinterpret_cast<F>(api_.table[index]);
    }

    // The routines as the table gives them.
    const vs_host::ModuleApi &api() const { return api_; }

private:
    vs_host::ModuleApi api_;
};

// The names of the dynamic symbol table that nm lists with these flags.
inline std::set<std::string> DynamicSymbols(const char *flags) {
    std::set<std::string> names;
    const std::string command = std::string("nm -D ") + flags + " " VS_PCL_MODULE_PATH;
    FILE *pipe = popen(command.c_str(), "r");
    // An empty set is also the answer when the pipe cannot be opened.
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        // The name follows the last space. "0000000000001139 T foo" gives the kind
        // "0000000000001139 T" and the name "foo"; a kind containing " w" adds " (weak)" to the
        // name. Without a space, npos + 1 wraps to 0 and the whole line is the name.
        const size_t space = text.rfind(' ');
        const std::string kind = space == std::string::npos ? "" : text.substr(0, space);
        names.insert(text.substr(space + 1) +
                     (kind.find(" w") != std::string::npos ? " (weak)" : ""));
    }
    pclose(pipe);
    return names;
}
