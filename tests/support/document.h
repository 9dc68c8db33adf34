// A document opened on the module's own sources, for gtest tests: a
// scripted file, the lifecycle over it with its checks made gtest
// failures, and recording So routines, with the test host reset.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "document_lifecycle.h"
#include "interface/proc.h"
#include "scripted_file.h"
#include "so_recorder.h"
#include "stream/stream.h"
#include "test_host.h"

namespace vs_test {

// A lifecycle or driver check as a gtest failure.
inline void ExpectHolds(bool ok, const char *what, const std::string &detail) {
    if (!ok) ADD_FAILURE() << "invariant broken: " << what << " " << detail;
}

class Document {
public:
    // hostSetup runs on the freshly reset host, before the document is made:
    // the place to set options and arm faults.
    explicit Document(std::string bytes, bool open = false,
                      const std::function<void()> &hostSetup = nullptr)
        : file(std::move(bytes)) {
        ResetHost();
        if (hostSetup) hostSetup();
        lifecycle_.emplace(file.file(), &ExpectHolds);
        proc = lifecycle_->proc();
        stream = lifecycle_->stream();
        EXPECT_NE(proc, nullptr);
        EXPECT_NE(stream, nullptr);
        if (proc == nullptr) return;
        so.Install(&VwSetSoRtn, &VwSetUser, proc);
        if (open) openAnswer = lifecycle_->Open();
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

    ScriptedFile file;
    VwProc *proc = nullptr;
    VwStream *stream = nullptr;
    SoRecorder so;
    int32_t openAnswer = -1;

private:
    // Last, so that the document is taken down before the file and the
    // recorder go.
    std::optional<DocumentLifecycle> lifecycle_;
};

}  // namespace vs_test
