// An archive member's path as pcl2txt writes it below a -d folder: "./"
// and empty parts gone, and refused, with the reason, when it is absolute,
// climbs with "..", or names nothing.
#include "member_path.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct MemberPathCase {
    const char *what;
    const char *raw;
    const char *safe;    // empty when refused
    const char *reason;  // why it is refused
};
void PrintTo(const MemberPathCase &c, std::ostream *os) { *os << c.what; }

const MemberPathCase kMemberPathCases[] = {
    {"PlainName", "a.pcl", "a.pcl", ""},
    {"Folders", "sub/deeper/b.pcl", "sub/deeper/b.pcl", ""},
    {"DotPartsGone", "./sub/./b.pcl", "sub/b.pcl", ""},
    {"EmptyPartsGone", "sub//b.pcl/", "sub/b.pcl", ""},
    {"DotsInsideANameStay", "a..b/..c/d..", "a..b/..c/d..", ""},
    {"NoName", "", "", "no name"},
    {"NullName", nullptr, "", "no name"},
    {"OnlyDots", "./.", "", "no name"},
    {"Absolute", "/etc/passwd", "", "an absolute path"},
    {"Climbs", "sub/../../x.pcl", "", "'..' in its path"},
    {"ClimbsAtTheEnd", "sub/..", "", "'..' in its path"},
    {"ClimbsAfterADot", "./../x", "", "'..' in its path"},
};

class SafePathCase : public ::testing::TestWithParam<MemberPathCase> {};

TEST_P(SafePathCase, KeepsTheMemberBelowItsFolder) {
    const MemberPathCase &c = GetParam();
    const char *reason = "";
    EXPECT_EQ(pcl2txt::SafePath(c.raw, &reason), c.safe);
    EXPECT_STREQ(reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(MemberPath, SafePathCase, ::testing::ValuesIn(kMemberPathCases),
                         [](const auto &c) { return std::string(c.param.what); });

}  // namespace
