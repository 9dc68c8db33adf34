// The module's information and versions, and checked writes of them.
#include "module_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "options.h"
#include "pcl2txt_version.h"
#include "quote.h"

namespace pcl2txt {

namespace {

// What was printed must have reached standard output.
int Flushed() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
    std::fprintf(stderr, "pcl2txt: standard output: cannot write: %s\n", std::strerror(errno));
    return kExitIoError;
}

}  // namespace

int PrintText(const char *text) {
    std::fputs(text, stdout);
    return Flushed();
}

int PrintVersion(const ModuleApi &api) {
    std::printf("pcl2txt %s\nlibvs_pcl %s (%s)\n", PCL2TXT_VERSION, ModuleVersion(api).c_str(),
                QuotedName(api.path).c_str());
    return Flushed();
}

int PrintInfo(const ModuleApi &api) {
    std::printf("module: %s\n", QuotedName(api.path).c_str());
    static const uint8_t kWidths[] = VW_INFO_WIDTHS;
    for (unsigned code = VW_INFO_FIRST; code <= VW_INFO_LAST; ++code) {
        unsigned char buffer[16] = {};
        api.getInfo(buffer, static_cast<uint16_t>(code));
        const uint8_t width = kWidths[code - 1];
        if (code == VW_INFO_BUILD_DATE || code == VW_INFO_BUILD_TIME) {
            std::printf("info %2u: \"%s\"\n", code, reinterpret_cast<char *>(buffer));
        } else if (width == 4) {
            uint32_t v;
            std::memcpy(&v, buffer, sizeof v);
            std::printf("info %2u: %u (0x%08x)\n", code, v, v);
        } else {
            uint16_t v;
            std::memcpy(&v, buffer, sizeof v);
            std::printf("info %2u: %u\n", code, v);
        }
    }
    if (api.formatId != nullptr)
        std::printf("identification: %u, type %u, \"%s\"\n", api.formatId->id, api.formatId->type,
                    api.formatId->name);
    std::printf("version: %s\n", ModuleVersion(api).c_str());
    char date[VW_INFO_BUILD_DATE_SIZE] = {}, time[VW_INFO_BUILD_TIME_SIZE] = {};
    api.getInfo(date, VW_INFO_BUILD_DATE);
    api.getInfo(time, VW_INFO_BUILD_TIME);
    std::printf("built: %s %s\n", date, time);
    return Flushed();
}

}  // namespace pcl2txt
