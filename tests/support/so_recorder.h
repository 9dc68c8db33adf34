// So routines that record every call as compact text, answer the break
// routine from a script, and check that the user pair arrives each time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vs_pcl/vs_pcl.h"

namespace vs_test {

class SoRecorder {
public:
    using SetSoRtnFn = void (*)(int16_t, VwSoRtn, VwProc *);
    using SetUserFn = void (*)(uintptr_t, uintptr_t, VwProc *);

    // Installs the five routines the module calls and this recorder's user
    // pair.
    void Install(SetSoRtnFn setSoRtn, SetUserFn setUser, VwProc *proc);

    // The answer of the k-th break call (0-based); 0 past the end.
    void SetBreakAnswers(std::vector<int32_t> answers) { answers_ = std::move(answers); }

    // Calls as text: a printable character stands for itself, "␠" for the
    // space, other codes as numbers; "<1,0>" and "<2,0>" for breaks,
    // "<141:12,1,0,0>", "<3:14>" and "<18:0,0,0>" for the others.
    const std::string &text() const { return text_; }
    // The text after the last opening pair of calls.
    std::string Body() const;
    void Clear() { text_.clear(); }

    uint64_t charCalls() const { return charCalls_; }
    uint32_t breakCalls() const { return breakCalls_; }
    // False once a character outside 32 to 255 came.  A call with another
    // user pair cannot be attributed to any recorder and aborts at once.
    bool wellFormed() const { return wellFormed_; }

private:
    static SoRecorder *From(uintptr_t user1, uintptr_t user2);
    void Add(const std::string &word);
    static void OnChar(int32_t ch, uintptr_t u1, uintptr_t u2);
    static void OnReadSetup(int32_t a, uintptr_t u1, uintptr_t u2);
    static int32_t OnBreak(int32_t kind, int32_t arg, uintptr_t u1, uintptr_t u2);
    static void OnSection(int32_t a, int32_t b, int32_t c, uintptr_t u1, uintptr_t u2);
    static void OnReadBegin(int32_t a, int32_t b, int32_t c, int32_t d, uintptr_t u1, uintptr_t u2);

    std::string text_;
    std::vector<int32_t> answers_;
    uint64_t charCalls_ = 0;
    uint32_t breakCalls_ = 0;
    bool wellFormed_ = true;
};

}  // namespace vs_test
