// Loads the built libvs_pcl.so the way a host does and reaches its
// routines through the routine table.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "vs_pcl/vs_pcl.h"

// Opens the module with dlopen, has its VwGetRtns fill a routine table kept in the object, and
// hands out table entries cast to function types taken from the public header. The decltype uses
// only name those functions, so a call through an entry goes to the loaded module. A failed load
// is reported without ending the test: the table stays zero and the accessors give null pointers.
// Pointers from the object must not outlive it, since its destructor closes the module.
class LoadedModule {
public:
    LoadedModule() {
        handle_ = dlopen(VS_PCL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) ADD_FAILURE() << dlerror();
        auto getRtns = reinterpret_cast<decltype(&VwGetRtns)>(Symbol("VwGetRtns"));
        if (getRtns != nullptr) getRtns(table_, VW_INTERFACE_VERSION);
    }
    ~LoadedModule() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    // A copy would close the same handle a second time and drop a reference it never took.
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    void *Symbol(const char *name) const {
        return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
    }
    // The index is not checked, and F must be the type of the routine stored there, because
    // calling through another function type is undefined.
    template <typename F>
    F Entry(int index) const { return reinterpret_cast<F>(table_[index]); }

    // The routines as the table gives them.
    decltype(&VwStreamOpen) open() const { return Entry<decltype(&VwStreamOpen)>(VW_RTN_STREAM_OPEN); }
    decltype(&VwStreamSection) section() const { return Entry<decltype(&VwStreamSection)>(VW_RTN_STREAM_SECTION); }
    decltype(&VwStreamRead) read() const { return Entry<decltype(&VwStreamRead)>(VW_RTN_STREAM_READ); }
    decltype(&VwStreamTell) tell() const { return Entry<decltype(&VwStreamTell)>(VW_RTN_STREAM_TELL); }
    decltype(&VwStreamSeek) seek() const { return Entry<decltype(&VwStreamSeek)>(VW_RTN_STREAM_SEEK); }
    decltype(&VwGetInfo) getInfo() const { return Entry<decltype(&VwGetInfo)>(VW_RTN_GET_INFO); }
    decltype(&VwGetData) getData() const { return Entry<decltype(&VwGetData)>(VW_RTN_GET_DATA); }
    decltype(&VwSetData) setData() const { return Entry<decltype(&VwSetData)>(VW_RTN_SET_DATA); }
    decltype(&VwLocalUp) localUp() const { return Entry<decltype(&VwLocalUp)>(VW_RTN_LOCAL_UP); }
    decltype(&VwLocalDown) localDown() const { return Entry<decltype(&VwLocalDown)>(VW_RTN_LOCAL_DOWN); }
    decltype(&VwAllocProc) allocProc() const { return Entry<decltype(&VwAllocProc)>(VW_RTN_ALLOC_PROC); }
    decltype(&VwFreeProc) freeProc() const { return Entry<decltype(&VwFreeProc)>(VW_RTN_FREE_PROC); }
    decltype(&VwSetUser) setUser() const { return Entry<decltype(&VwSetUser)>(VW_RTN_SET_USER); }
    decltype(&VwSetSoRtn) setSoRtn() const { return Entry<decltype(&VwSetSoRtn)>(VW_RTN_SET_SO_RTN); }

private:
    void *handle_ = nullptr;
    VwRtn table_[VW_RTN_COUNT] = {};
};

// The names of the dynamic symbol table that nm lists with these flags.
inline std::set<std::string> DynamicSymbols(const char *flags) {
    std::set<std::string> names;
    // popen gives the line to a shell, which splits it at spaces, so flags may hold several
    // options.
    const std::string command = std::string("nm -D ") + flags + " " VS_PCL_MODULE_PATH;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        const size_t space = text.rfind(' ');
        const std::string kind = space == std::string::npos ? "" : text.substr(0, space);
        // An undefined weak symbol, "   w __gmon_start__", is kept as "__gmon_start__ (weak)"; a
        // capital W is not marked. Without a space, npos + 1 is 0 and the whole line is the name.
        names.insert(text.substr(space + 1) + (kind.find(" w") != std::string::npos ? " (weak)" : ""));
    }
    pclose(pipe);
    return names;
}
