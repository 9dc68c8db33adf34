// The ordered task pool: numbered tasks run on several threads, and what
// they write reaches one output in task order.  A task may be a whole
// document or one piece of a document.  The task whose turn it is streams
// straight to the output; the others hold a little in memory and spill the
// rest to an unlinked temporary file, so memory stays flat whatever the
// sizes.  At most `maxAhead` tasks past the one whose turn it is run at once.
// A task that cannot spill (no temporary file can be made or written)
// waits for its turn and then streams: it costs time, never its text.
// The output is a sink: a file descriptor, or the output of a task of an
// outer pool, whose pieces an inner pool converts.  Once a write to it has
// failed, nothing more can reach it: a task's sink then answers that error,
// so that the task can stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "byte_sink.h"

namespace pcl2txt {

using vs_host::ByteSink;

class TaskPool {
public:
    static constexpr size_t kHeldInMemory = 64 * 1024;

    // Makes an unlinked temporary file for a task's held bytes, or answers -1.
    using SpillMaker = std::function<int()>;

    // `out` is the shared output; tasks that write nothing may share null.
    // A task holds up to `heldInMemory` bytes before its turn, the rest in
    // a temporary file that `makeSpill` gives.
    TaskPool(unsigned threads, ByteSink *out, size_t maxAhead, SpillMaker makeSpill,
             size_t heldInMemory = kHeldInMemory);
    ~TaskPool();

    // Runs task(i, sink) for every i below count, on the calling thread and
    // up to threads - 1 more; where no more threads can be started, on those it
    // has.  After task i has ended
    // and all it wrote has been passed on, done(i, writeError) is called, in
    // order of i and one at a time; writeError is the errno of a failed write
    // of task i's bytes (also when an earlier failure dropped them), else 0.
    void Run(size_t count, const std::function<void(size_t, ByteSink &)> &task,
             const std::function<void(size_t, int)> &done);

    // The errno of the first failed write to the output, else 0.
    int outputError() const { return failed_; }

private:
    struct Task;
    class TaskSink;

    void Work(size_t count, const std::function<void(size_t, ByteSink &)> &task,
              const std::function<void(size_t, int)> &done);
    void Finish(size_t index, const std::function<void(size_t, int)> &done);
    // An unlinked file for held bytes, or -1 when none can be had, or it
    // would take a descriptor the running tasks may need.
    int OpenSpill() const;
    int Emit(const char *data, size_t n);
    int EmitHeld(Task &task);

    unsigned threads_;
    ByteSink *out_;
    size_t maxAhead_;
    size_t heldInMemory_;
    SpillMaker makeSpill_;
    int spillFdLimit_;  // spill files take descriptors below this only
    std::atomic<int> failed_{
        0};  // errno of the first failed write to out_; later bytes are dropped

    std::mutex mutex_;
    // Waking every waiting thread at each turn cost more than the tasks
    // themselves on many small documents: a thread waiting to start a
    // task is woken for the one place the turn frees, and the rare task
    // waiting for its turn only when there is one.
    std::condition_variable turnMoved_;  // for the tasks in Hold waiting for their turn
    std::condition_variable roomMade_;   // for the threads waiting to start a task
    size_t turnWaiters_ = 0;             // tasks waiting on turnMoved_
    size_t next_ = 0;                    // the next task to start
    // The task whose bytes go out now; moved under mutex_, and read
    // without it by a sink asking whether its task's turn has come.
    std::atomic<size_t> turn_{0};
    std::unordered_map<size_t, std::unique_ptr<Task>> tasks_;  // started, not yet passed on
};

}  // namespace pcl2txt
