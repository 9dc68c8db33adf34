// The output name each document of a run writes under -d: a named input's
// base name, a found file's path below its folder, an archive member's
// path below the archive's stem, each with ".txt" for its extension.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "documents.h"

namespace {

enum class Kind { Named, Found, Member };

struct OutputNameCase {
    const char *what;
    const char *input;  // as named on the command line
    Kind kind;
    const char *below;  // the found file's or the member's path, else unused
    const char *output;
};
void PrintTo(const OutputNameCase &c, std::ostream *os) { *os << c.what; }

const OutputNameCase kOutputNameCases[] = {
    {"NamedTakesItsBaseName", "letters/letter.pcl", Kind::Named, "", "letter.txt"},
    {"StandardInput", "-", Kind::Named, "", "stdin.txt"},
    {"OnlyTheLastExtension", "a/letter.tar.pcl", Kind::Named, "", "letter.tar.txt"},
    {"NoExtension", "letter", Kind::Named, "", "letter.txt"},
    {"DotInTheFolderOnly", "a.b/letter", Kind::Named, "", "letter.txt"},
    {"LeadingDotIsNoExtension", ".profile", Kind::Named, "", ".profile.txt"},
    {"FoundKeepsItsPathBelow", "tree/", Kind::Found, "sub/x.pcl", "sub/x.txt"},
    {"FoundDotInAFolderOnly", "tree", Kind::Found, "sub.d/x", "sub.d/x.txt"},
    {"MemberBelowTheStem", "in/letters.tar.gz", Kind::Member, "a/b.pcl", "letters/a/b.txt"},
    {"MemberStemCaseBlind", "LETTERS.ZIP", Kind::Member, "b.pcl", "LETTERS/b.txt"},
};

class OutputNameTest : public ::testing::TestWithParam<OutputNameCase> {};

TEST_P(OutputNameTest, IsTheInputsNameAsText) {
    const OutputNameCase &c = GetParam();
#ifndef VS_PCL_ARCHIVES
    if (c.kind == Kind::Member) GTEST_SKIP() << "built without archives";
#endif
    pcl2txt::Options opts;
    opts.outputDir = "out";
    opts.inputs = {c.input};
    pcl2txt::DocumentList documents(opts);
    switch (c.kind) {
    case Kind::Named: documents.AddNamed(0); break;
    case Kind::Found: documents.AddFound(0, c.below, 1, 2); break;
    case Kind::Member: documents.AddMember(0, c.below); break;
    }
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents.OutputName(0), c.output);
    EXPECT_EQ(documents.At(0).output, std::string("out/") + c.output);
}

INSTANTIATE_TEST_SUITE_P(OutputNames, OutputNameTest, ::testing::ValuesIn(kOutputNameCases),
                         [](const auto &c) { return std::string(c.param.what); });

}  // namespace
