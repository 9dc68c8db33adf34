// The ordered task pool: whatever order the tasks end in, and whether
// their early bytes are held in memory, spilled to a file or waited with,
// the output has every task's bytes in task order, done() comes once a
// task in order, and after a failed write every later task hears of it.
#include "task_pool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The shared output: takes what it is given, failing with EIO once it
// holds `room` bytes.
class StringSink final : public vs_host::ByteSink {
public:
    explicit StringSink(size_t room) : room_(room) {}
    int Put(const char *data, size_t n) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (text_.size() + n > room_) return EIO;
        text_.append(data, n);
        return 0;
    }
    std::string text() const { return text_; }

private:
    std::mutex mutex_;
    size_t room_;
    std::string text_;
};

struct PoolCase {
    const char *what;
    unsigned threads;
    size_t maxAhead;
    size_t heldInMemory;
    bool spills;  // false: no temporary file can be had
    size_t tasks;
    size_t bytesPerTask;
    size_t room;  // of the output, before its writes fail
};
void PrintTo(const PoolCase &c, std::ostream *os) { *os << c.what; }

constexpr size_t kAll = SIZE_MAX;

const PoolCase kPoolCases[] = {
    {"OneThread", 1, 4, 1024, true, 20, 5000, kAll},
    {"HeldInMemory", 4, 8, 1 << 20, true, 40, 5000, kAll},
    {"SpilledToFiles", 4, 8, 100, true, 40, 5000, kAll},
    {"NoSpillWaitsItsTurn", 4, 8, 100, false, 40, 5000, kAll},
    {"OneAheadAtMost", 8, 1, 100, true, 30, 3000, kAll},
    {"EmptyTasks", 4, 8, 100, true, 30, 0, kAll},
    {"OutputFailsHalfWay", 4, 8, 100, true, 40, 5000, 20 * 5000 + 1234},
};

class TaskPoolCase : public ::testing::TestWithParam<PoolCase> {};

// Task i's bytes: its number and the place of each byte, so that a byte
// out of place shows.
std::string TaskBytes(size_t task, size_t size) {
    std::string bytes;
    for (size_t j = 0; bytes.size() < size; ++j)
        bytes += std::to_string(task) + ":" + std::to_string(j) + ";";
    bytes.resize(size);
    return bytes;
}

TEST_P(TaskPoolCase, PassesEveryTasksBytesOnInOrder) {
    const PoolCase &c = GetParam();
    StringSink out(c.room);
    const std::string scratch = ::testing::TempDir();
    pcl2txt::TaskPool pool(
        c.threads, &out, c.maxAhead,
        [&] { return c.spills ? ::open(scratch.c_str(), O_TMPFILE | O_RDWR, 0600) : -1; },
        c.heldInMemory);
    std::string want;
    for (size_t i = 0; i < c.tasks; ++i) want += TaskBytes(i, c.bytesPerTask);
    std::vector<size_t> doneOrder;
    std::vector<int> errors;
    pool.Run(
        c.tasks,
        [&](size_t i, vs_host::ByteSink &sink) {
            // Every third task ends late, so that later ones end first.
            if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::string bytes = TaskBytes(i, c.bytesPerTask);
            for (size_t at = 0; at < bytes.size(); at += 700)
                if (sink.Put(bytes.data() + at, std::min<size_t>(700, bytes.size() - at)) != 0)
                    return;
        },
        [&](size_t i, int writeError) {
            doneOrder.push_back(i);
            errors.push_back(writeError);
        });
    ASSERT_EQ(doneOrder.size(), c.tasks);
    for (size_t i = 0; i < c.tasks; ++i) EXPECT_EQ(doneOrder[i], i) << "done() out of order";
    if (c.room == kAll) {
        EXPECT_EQ(out.text(), want);
        EXPECT_EQ(pool.outputError(), 0);
        for (int error : errors) EXPECT_EQ(error, 0);
        return;
    }
    // What reached the output before the failure is the start of the
    // whole, and the task that failed and all after it hear EIO.
    EXPECT_EQ(out.text(), want.substr(0, out.text().size()));
    EXPECT_EQ(pool.outputError(), EIO);
    const size_t failing = c.room / c.bytesPerTask;
    for (size_t i = 0; i < c.tasks; ++i)
        EXPECT_EQ(errors[i], i < failing ? 0 : EIO) << "task " << i;
}

INSTANTIATE_TEST_SUITE_P(TaskPool, TaskPoolCase, ::testing::ValuesIn(kPoolCases),
                         [](const auto &c) { return std::string(c.param.what); });

}  // namespace
