// Where each So routine number lives in the Proc: the fixed map from
// number to slot position, built at compile time from the rows below.
#pragma once

#include <array>
#include <cstdint>

namespace vs_pcl {

constexpr int kSlotCount = 150;    // slot positions 1 to 150
constexpr int kNumberCount = 150;  // So routine numbers 1 to 150

struct SlotRun {
    uint8_t firstPosition;
    uint8_t lastPosition;
    uint8_t firstNumber;  // 0: the run belongs to no number
};

// The slots in their declared order.  Within a run, position and number
// rise together.
constexpr SlotRun kSlotRuns[] = {
    {1, 1, 1},       {2, 3, 138},     {4, 4, 129},     {5, 5, 146},     {6, 7, 131},
    {8, 32, 2},      {33, 34, 135},   {35, 38, 27},    {39, 39, 113},   {40, 43, 109},
    {44, 48, 31},    {49, 49, 104},   {50, 83, 36},    {84, 84, 122},   {85, 90, 70},
    {91, 91, 114},   {92, 119, 76},   {120, 123, 105}, {124, 127, 115}, {128, 129, 0},
    {130, 130, 121}, {131, 136, 123}, {137, 137, 130}, {138, 139, 133}, {140, 140, 137},
    {141, 141, 140}, {142, 142, 143}, {143, 144, 141}, {145, 146, 144}, {147, 150, 147},
};

// kSlotOfNumber[n] is the slot position of number n, 0 when n has none.
constexpr std::array<uint8_t, kNumberCount + 1> MakeSlotOfNumber() {
    std::array<uint8_t, kNumberCount + 1> slotOf{};
    for (const SlotRun &run : kSlotRuns) {
        if (run.firstNumber == 0) continue;
        for (int pos = run.firstPosition; pos <= run.lastPosition; ++pos)
            slotOf[run.firstNumber + (pos - run.firstPosition)] = static_cast<uint8_t>(pos);
    }
    return slotOf;
}

constexpr std::array<uint8_t, kNumberCount + 1> kSlotOfNumber = MakeSlotOfNumber();

// Every number but 119 and 120 owns a distinct slot, and the runs cover
// every position once.
constexpr bool SlotMapIsComplete() {
    std::array<int, kSlotCount + 1> owners{};
    for (int n = 1; n <= kNumberCount; ++n) {
        const bool hasSlot = kSlotOfNumber[n] != 0;
        if (hasSlot == (n == 119 || n == 120)) return false;
        if (hasSlot && ++owners[kSlotOfNumber[n]] != 1) return false;
    }
    int covered = 0;
    for (const SlotRun &run : kSlotRuns) covered += run.lastPosition - run.firstPosition + 1;
    return covered == kSlotCount;
}
static_assert(SlotMapIsComplete());

}  // namespace vs_pcl
