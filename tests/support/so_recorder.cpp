// Recording So routines for tests and fuzzing.
#include "so_recorder.h"

#include <cstdlib>
#include <initializer_list>

namespace vs_test {

namespace {
// Turns the module's callbacks into words of one growing text. Install registers the static
// routines and hands over the recorder's address with this mark as the user pair. Each routine
// receives the pair as its last arguments, and From checks the mark before turning the address
// back into a recorder. The recorder must therefore stay alive and in place as long as callbacks
// can come.
constexpr uintptr_t kUserMark = 0x5EC0DE;

// "<prefix" then the numbers joined by commas, then ">".
std::string Call(const char *prefix, std::initializer_list<int32_t> numbers) {
    std::string word = prefix;
    // Empty before the first number only, so "<" with 1 and 0 gives "<1,0>".
    const char *separator = "";
    for (const int32_t n : numbers) {
        word += separator;
        word += std::to_string(n);
        separator = ",";
    }
    word += '>';
    return word;
}
}  // namespace

void SoRecorder::Install(SetSoRtnFn setSoRtn, SetUserFn setUser, VwProc *proc) {
    // The casts drop the differing signatures, so each routine must be registered under the id
    // whose arguments it takes.
    setSoRtn(VW_SO_CHAR, reinterpret_cast<VwSoRtn>(&OnChar), proc);
    setSoRtn(VW_SO_READ_SETUP, reinterpret_cast<VwSoRtn>(&OnReadSetup), proc);
    setSoRtn(VW_SO_BREAK, reinterpret_cast<VwSoRtn>(&OnBreak), proc);
    setSoRtn(VW_SO_SECTION, reinterpret_cast<VwSoRtn>(&OnSection), proc);
    setSoRtn(VW_SO_READ_BEGIN, reinterpret_cast<VwSoRtn>(&OnReadBegin), proc);
    setUser(reinterpret_cast<uintptr_t>(this), kUserMark, proc);
}

SoRecorder *SoRecorder::From(uintptr_t user1, uintptr_t user2) {
    // A call without our pair cannot be attributed to a recorder: a module
    // fault that no test could report otherwise.
    if (user2 != kUserMark || user1 == 0) std::abort();
    return reinterpret_cast<SoRecorder *>(user1);
}

std::string SoRecorder::Body() const {
    const std::string opening = "<141:12,1,0,0> <3:14>";
    // The last opening counts, so earlier passes in the same text are left out; without any
    // opening the whole text is returned.
    const size_t at = text_.rfind(opening);
    if (at == std::string::npos) return text_;
    const size_t start = at + opening.size();
    // The extra 1 skips the space Add put after the opening: "<141:12,1,0,0> <3:14> A B" gives "A
    // B". An opening at the very end gives an empty string.
    return start < text_.size() ? text_.substr(start + 1) : std::string();
}

void SoRecorder::Add(const std::string &word) {
    if (!text_.empty()) text_ += ' ';
    text_ += word;
}

void SoRecorder::OnChar(int32_t ch, uintptr_t u1, uintptr_t u2) {
    SoRecorder *r = From(u1, u2);
    ++r->charCalls_;
    // The character is still recorded below, and the flag is not set back by Clear.
    if (ch < 32 || ch > 255) r->wellFormed_ = false;
    // A plain space separates words in the text, so a space character needs a sign of its own.
    // Code 233 is written as "233".
    if (ch == ' ')
        r->Add("\u2420");
    else if (ch > ' ' && ch < 127)
        r->Add(std::string(1, static_cast<char>(ch)));
    else
        r->Add(std::to_string(ch));
}

void SoRecorder::OnReadSetup(int32_t a, uintptr_t u1, uintptr_t u2) {
    From(u1, u2)->Add(Call("<3:", {a}));
}

int32_t SoRecorder::OnBreak(int32_t kind, int32_t arg, uintptr_t u1, uintptr_t u2) {
    SoRecorder *r = From(u1, u2);
    r->Add(Call("<", {kind, arg}));
    // The count goes on past the end of the script: with two answers, the third call has k = 2 and
    // gets 0.
    const uint32_t k = r->breakCalls_++;
    return k < r->answers_.size() ? r->answers_[k] : 0;
}

void SoRecorder::OnSection(int32_t a, int32_t b, int32_t c, uintptr_t u1, uintptr_t u2) {
    From(u1, u2)->Add(Call("<18:", {a, b, c}));
}

void SoRecorder::OnReadBegin(int32_t a, int32_t b, int32_t c, int32_t d, uintptr_t u1,
                             uintptr_t u2) {
    // Body searches for this exact spelling, so the prefix and separators must stay in step with
    // its opening string.
    From(u1, u2)->Add(Call("<141:", {a, b, c, d}));
}

}  // namespace vs_test
