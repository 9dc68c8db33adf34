// The per-document record and the calls of the host's So routines.
#pragma once

#include <cstdint>

#include "so_slots.h"
#include "vs_pcl/vs_pcl.h"

struct VwProc {
    uint32_t saveWord;
    int32_t headerValue;
    const char *tags[4];
    uintptr_t reserved1;
    VwStream *stream;
    uint8_t openCode;
    VwSoRtn soRoutines[vs_pcl::kSlotCount];  // slot position k at index k - 1
    uintptr_t user1;
    uintptr_t user2;
    uintptr_t reserved2;
    VwMemHandle memHandle;
};

namespace vs_pcl {

// Sets every slot that a number reaches to SODummy; positions 128 and 129,
// which no number reaches, are left as they are.
void ProcFillDefaults(VwProc *proc);

inline VwSoRtn DummyRtn() { return reinterpret_cast<VwSoRtn>(&SODummy); }

// The routine in a number's slot, read at the moment of the call.  A slot
// holding SODummy is not called: SODummy does nothing and answers 0, and
// calling it through another routine's type would be undefined.
template <int Number>
inline VwSoRtn SoSlot(const VwProc *proc) {
    static_assert(kSlotOfNumber[Number] != 0);
    return proc->soRoutines[kSlotOfNumber[Number] - 1];
}

template <int Number, typename Rtn, typename... Args>
inline auto CallSo(const VwProc *proc, Args... args) {
    const VwSoRtn slot = SoSlot<Number>(proc);
    using Result = decltype(reinterpret_cast<Rtn>(slot)(args..., 0, 0));
    if (__builtin_expect(slot == DummyRtn(), 0)) return Result();
    return reinterpret_cast<Rtn>(slot)(args..., proc->user1, proc->user2);
}

inline void SoChar(const VwProc *proc, int32_t ch) { CallSo<VW_SO_CHAR, VwSoCharRtn>(proc, ch); }
inline void SoReadSetup(const VwProc *proc) {
    CallSo<VW_SO_READ_SETUP, VwSoReadSetupRtn>(proc, int32_t{14});
}
// True when the host asks the conversion to stop.
inline bool SoBreakStops(const VwProc *proc, int32_t kind) {
    const int32_t answer = CallSo<VW_SO_BREAK, VwSoBreakRtn>(proc, kind, int32_t{0});
    return (static_cast<uint32_t>(answer) & 0xFFFFu) != 0;
}
inline void SoSection(const VwProc *proc) {
    CallSo<VW_SO_SECTION, VwSoSectionRtn>(proc, int32_t{0}, int32_t{0}, int32_t{0});
}
inline void SoReadBegin(const VwProc *proc) {
    CallSo<VW_SO_READ_BEGIN, VwSoReadBeginRtn>(proc, int32_t{12}, int32_t{1}, int32_t{0},
                                               int32_t{0});
}

}  // namespace vs_pcl
