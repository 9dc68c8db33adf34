// What the module says about itself: the information codes, and the
// exported data: the identification record, the version marker and the
// dot-command tags.
#include <cstring>

#include "build_stamp.h"
#define VW_DECLARE_VERSION_MARKER
#include "vs_pcl/vs_pcl.h"

extern "C" {

const VwFormatId VwPclId = {1043, 120, "PC File 5.0 - Letter"};

namespace {
// A NUL first, so the pointer reads as an empty text, and two NULs after.
const char kVersionMarker[VW_VERSION_MARKER_SIZE] = "\0ZEP_VER=" VW_MODULE_VERSION "\0";
}  // namespace

const char *const version = kVersionMarker;

const char VwPclInit[4][4] = {".GR", ".EG", ".FO", ".FF"};

}  // extern "C"

namespace {

const char kBuildDate[VW_INFO_BUILD_DATE_SIZE] = VS_PCL_BUILD_DATE;
const char kBuildTime[VW_INFO_BUILD_TIME_SIZE] = VS_PCL_BUILD_TIME;
static_assert(sizeof(VS_PCL_BUILD_DATE) == VW_INFO_BUILD_DATE_SIZE);
static_assert(sizeof(VS_PCL_BUILD_TIME) == VW_INFO_BUILD_TIME_SIZE);

struct InfoAnswer {
    uint32_t number;     // the value, unless source is set
    const void *source;  // bytes copied as they stand
};

// Codes 1 to 13, in order; their widths are the public header's.
const InfoAnswer kInfoAnswers[] = {
    {4, nullptr},           // 1
    {64, nullptr},          // 2
    {16, nullptr},          // 3
    {400, nullptr},         // 4
    {440, nullptr},         // 5
    {1, nullptr},           // 6
    {0, &VwPclId.id},       // 7: read from the record on every call
    {0, kBuildDate},        // 8
    {0, kBuildTime},        // 9
    {0, nullptr},           // 10
    {0, nullptr},           // 11
    {0x12345678, nullptr},  // 12
    {0, nullptr},           // 13
};
constexpr uint8_t kInfoWidths[] = VW_INFO_WIDTHS;
static_assert(sizeof kInfoAnswers / sizeof kInfoAnswers[0] == VW_INFO_LAST);
static_assert(sizeof kInfoWidths == VW_INFO_LAST);

}  // namespace

extern "C" int32_t VwGetInfo(void *buffer, uint16_t infoCode) {
    if (infoCode < VW_INFO_FIRST || infoCode > VW_INFO_LAST) return 0;
    const InfoAnswer &answer = kInfoAnswers[infoCode - 1];
    const uint8_t width = kInfoWidths[infoCode - 1];
    if (answer.source != nullptr) {
        std::memcpy(buffer, answer.source, width);
    } else if (width == 2) {
        const uint16_t narrow = static_cast<uint16_t>(answer.number);
        std::memcpy(buffer, &narrow, sizeof narrow);
    } else {
        std::memcpy(buffer, &answer.number, sizeof answer.number);
    }
    return 1;
}
