// The names pcl2txt takes as archives: the stem left once the extension
// is gone, in any case, the longest extension where one ends another, and
// nothing for a name that is no archive's, a dot in a folder's name or an
// extension with no name before it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "archives.h"

namespace {

struct StemCase {
    const char *what;
    const char *name;
    const char *stem;  // empty: not an archive
};
void PrintTo(const StemCase &c, std::ostream *os) { *os << c.what; }

const StemCase kStemCases[] = {
    {"Zip", "letters.zip", "letters"},
    {"CompressedTarWhole", "old.tar.gz", "old"},
    {"AnyCase", "sub/OLD.TAR.GZ", "OLD"},
    {"ShortName", "box.tgz", "box"},
    {"LongestWhereOneEndsAnother", "a.tar.lz4", "a"},
    {"CapitalZOfTarOnly", "a.tar.Z", "a"},
    {"ZAloneIsNoArchive", "a.Z", ""},
    {"SameLastLetterOtherExtension", "a.tax", ""},
    {"Letter", "x000001.pcl", ""},
    {"Folder", "dir/", ""},
    {"Empty", "", ""},
};

class ArchiveStemCase : public ::testing::TestWithParam<StemCase> {};

TEST_P(ArchiveStemCase, LeavesTheNameBeforeTheExtension) {
    EXPECT_EQ(pcl2txt::ArchiveStem(GetParam().name), GetParam().stem);
}

INSTANTIATE_TEST_SUITE_P(ArchiveNames, ArchiveStemCase, ::testing::ValuesIn(kStemCases),
                         [](const auto &c) { return std::string(c.param.what); });

}  // namespace
