// A whole document through the real shared library, as a host drives it:
// a letter on disk, read in two parts with the position and save word kept
// between them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host_files.h"
#include "loaded_module.h"
#include "scratch_file.h"
#include "so_recorder.h"
#include "test_host.h"

using namespace vs_test;

TEST(Lifecycle, LetterOnDiskInTwoReads) {
    const int fd = UnnamedFile();  // a failed assertion leaves nothing behind
    ASSERT_GE(fd, 0);
    const std::string letter = ";42,\r\nDear Sir\r\n.GR\nYours\n";
    ASSERT_TRUE(WriteAt(fd, letter.data(), letter.size(), 0));
    lseek(fd, 0, SEEK_SET);

    ResetHost();
    vs_host::SetGlobalOption(VW_OPTION_BUFFER_KIB, 1);
    LoadedModule module;
    vs_host::FdFile file;
    vs_host::InitFdFile(&file, fd);

    VwProc *proc = module.api().allocProc();
    ASSERT_NE(proc, nullptr);
    VwStream *stream = nullptr;
    module.api().localUp(&file.ops, &stream, proc);
    ASSERT_NE(stream, nullptr);
    SoRecorder so;
    so.Install(module.api().setSoRtn, module.api().setUser, proc);
    so.SetBreakAnswers({1});

    uint8_t info[VW_FILEINFO_MIN_SIZE];
    ASSERT_EQ(module.api().open(stream, 0, nullptr, info, proc), VW_OPEN_LETTER);
    EXPECT_STREQ(reinterpret_cast<char *>(info + VW_FILEINFO_NAME_OFFSET), "PC File 5.0 - Letter");
    EXPECT_EQ(module.api().section(stream, proc), 0);
    EXPECT_EQ(module.api().read(stream, proc), 0);
    EXPECT_EQ(so.Body(), "D e a r ␠ S i r ␠ <1,0>");

    // The host keeps its place and save word, reads on, then goes back.
    uint32_t mark = 0, saved = 0x1234;
    EXPECT_EQ(module.api().tell(stream, &mark), 0);
    module.api().setData(&saved, proc);
    so.SetBreakAnswers({});
    module.api().read(stream, proc);
    EXPECT_EQ(so.Body(), ". G R ␠ <1,0> Y o u r s ␠ <1,0> ␠ <2,0> <2,0>");
    EXPECT_EQ(module.api().seek(stream, &mark), 0);
    so.Clear();
    module.api().read(stream, proc);
    EXPECT_EQ(so.Body(), ". G R ␠ <1,0> Y o u r s ␠ <1,0> ␠ <2,0> <2,0>");
    saved = 0;
    module.api().getData(&saved, proc);
    EXPECT_EQ(saved, 0x1234u);
    EXPECT_TRUE(so.wellFormed());

    module.Entry<decltype(&VwStreamClose)>(VW_RTN_STREAM_CLOSE)(stream, proc);
    VwHostFile *back = nullptr;
    module.api().localDown(stream, &back);
    EXPECT_EQ(back, &file.ops);
    module.api().freeProc(proc);
    EXPECT_EQ(LiveBlocks(), 0u);
    close(fd);
}
