// --info and --version: what the loaded module says of itself.
#include "module_report.h"

#include <cstdio>
#include <cstring>

#include "archives.h"
#include "options.h"
#include "pcl2txt_version.h"
#include "quote.h"
#include "standard_output.h"

namespace pcl2txt {

// Two independent reports on standard output, one of versions and one of the module's information
// codes, both built from the host library's queries. Each prints through buffered stdio and
// returns what Flushed() gives, so a late write error still reaches the exit status.
int PrintVersion(const vs_pcl_converter *converter) {
    const std::string archives = ArchiveSupport();
    std::printf("pcl2txt %s\nlibvs_pcl %s (%s)\narchives: %s\n", PCL2TXT_VERSION,
                vs_pcl_module_version(converter), QuotedName(vs_pcl_module_path(converter)).c_str(),
                archives.empty() ? "none (built without libarchive)" : archives.c_str());
    return Flushed();
}

int PrintInfo(const vs_pcl_converter *converter) {
    std::printf("module: %s\n", QuotedName(vs_pcl_module_path(converter)).c_str());
    static const uint8_t kWidths[] = VW_INFO_WIDTHS;
    for (uint16_t code = VW_INFO_FIRST; code <= VW_INFO_LAST; ++code) {
        // Zeroed for each code, so bytes the module leaves unwritten print as zero and a short
        // text stays terminated.
        unsigned char buffer[16] = {};
        vs_pcl_module_info(converter, code, buffer, sizeof buffer);
        // The table starts at code 1, hence the minus one.
        const uint8_t width = kWidths[code - 1];
        if (code == VW_INFO_BUILD_DATE || code == VW_INFO_BUILD_TIME) {
            std::printf("info %2u: \"%s\"\n", code, reinterpret_cast<char *>(buffer));
        } else if (width == 4) {
            uint32_t v;
            // Copied rather than cast, since a char buffer need not be aligned for an integer.
            std::memcpy(&v, buffer, sizeof v);
            std::printf("info %2u: %u (0x%08x)\n", code, v, v);
        } else {
            uint16_t v;
            std::memcpy(&v, buffer, sizeof v);
            std::printf("info %2u: %u\n", code, v);
        }
    }
    // With no identification the line is left out and the report goes on.
    if (const VwFormatId *id = vs_pcl_module_format_id(converter))
        std::printf("identification: %u, type %u, \"%s\"\n", id->id, id->type, id->name);
    std::printf("version: %s\n", vs_pcl_module_version(converter));
    char date[16] = {}, time[16] = {};
    vs_pcl_module_info(converter, VW_INFO_BUILD_DATE, date, sizeof date);
    vs_pcl_module_info(converter, VW_INFO_BUILD_TIME, time, sizeof time);
    std::printf("built: %s %s\n", date, time);
    return Flushed();
}

}  // namespace pcl2txt
