// Creating and releasing the Proc through the host's memory handles, the
// per-document setup that makes the Stream and resets the So slots, and
// the routines that set the user pair, So routines and save word.
#include "proc.h"

#include <cstring>

#include "stream/stream.h"

using vs_pcl::kNumberCount;
using vs_pcl::kSlotOfNumber;

namespace vs_pcl {

void ProcFillDefaults(VwProc *proc) {
    for (int number = 1; number <= kNumberCount; ++number) {
        if (kSlotOfNumber[number] != 0) proc->soRoutines[kSlotOfNumber[number] - 1] = DummyRtn();
    }
}

}  // namespace vs_pcl

extern "C" {

VwProc *VwAllocProc(void) {
    const VwMemHandle handle = SYSNativeAlloc(sizeof(VwProc));
    if (handle == 0) return nullptr;
    void *block = SYSNativeLock(handle);
    if (block == nullptr) {
        // The handle is ours alone; give it back rather than leak it.
        SYSNativeFree(handle);
        return nullptr;
    }
    std::memset(block, 0, sizeof(VwProc));
    VwProc *proc = static_cast<VwProc *>(block);
    proc->memHandle = handle;
    return proc;
}

void VwFreeProc(VwProc *proc) {
    if (proc == nullptr) return;
    const VwMemHandle handle = proc->memHandle;
    if (handle == 0) return;
    // The record lives in the block: nothing of it is read after the unlock.
    SYSNativeUnlock(handle);
    SYSNativeFree(handle);
}

void VwLocalUp(VwHostFile *file, VwStream **stream, VwProc *proc) {
    *stream = vs_pcl::StreamCreate(file);
    // Last, and whether or not a Stream could be made.
    vs_pcl::ProcFillDefaults(proc);
}

void VwSetUser(uintptr_t user1, uintptr_t user2, VwProc *proc) {
    proc->user1 = user1;
    proc->user2 = user2;
}

void VwSetSoRtn(int16_t number, VwSoRtn routine, VwProc *proc) {
    if (routine == nullptr) routine = vs_pcl::DummyRtn();
    if (number < 1 || number > kNumberCount) return;
    const uint8_t slot = kSlotOfNumber[number];
    if (slot == 0) return;
    proc->soRoutines[slot - 1] = routine;
}

int32_t SODummy(void) { return 0; }

void VwGetData(uint32_t *buffer, VwProc *proc) { *buffer = proc->saveWord; }

void VwSetData(const uint32_t *buffer, VwProc *proc) { proc->saveWord = *buffer; }

}  // extern "C"
