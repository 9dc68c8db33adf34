// A document opened on the module's own sources: a Proc, a scripted file,
// a Stream over it and recording So routines, with the host layer reset.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "heap_count.h"
#include "interface/proc.h"
#include "scripted_file.h"
#include "so_recorder.h"
#include "stream/stream.h"
#include "test_host.h"

class Document {
public:
    // hostSetup runs on the freshly reset host, before the document is made:
    // the place to set options and arm faults.
    explicit Document(std::string bytes, bool open = false,
                      const std::function<void()> &hostSetup = nullptr)
        : file(std::move(bytes)) {
        vs_host::ResetHost();
        if (hostSetup) hostSetup();
        heapAtStart_ = vs_host::HeapBlocksLive();
        proc = VwAllocProc();
        EXPECT_NE(proc, nullptr);
        VwLocalUp(file.file(), &stream, proc);
        EXPECT_NE(stream, nullptr);
        so.Install(&VwSetSoRtn, &VwSetUser, proc);
        if (open) {
            uint8_t info[64];
            openAnswer = VwStreamOpen(stream, 0, nullptr, info, proc);
        }
    }
    ~Document() {
        VwHostFile *back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
        EXPECT_EQ(vs_host::LiveBlocks(), 0u);
        EXPECT_EQ(vs_host::HeapBlocksLive(), heapAtStart_) << "heap blocks kept";
    }
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    uint32_t Tell() {
        uint32_t position = 0xFFFFFFFF;
        EXPECT_EQ(VwStreamTell(stream, &position), 0);
        return position;
    }
    // The So calls of one read after its opening pair.
    std::string Read() {
        so.Clear();
        VwStreamRead(stream, proc);
        EXPECT_EQ(so.text().rfind("<141:12,1,0,0> <3:14>", 0), 0u) << so.text();
        return so.Body();
    }

    vs_host::ScriptedFile file;
    VwProc *proc = nullptr;
    VwStream *stream = nullptr;
    vs_host::SoRecorder so;
    int32_t openAnswer = -1;

private:
    int64_t heapAtStart_ = 0;
};
