// The ordered task pool.
//
// Only the thread of the task whose turn it is writes to the output, and
// the turn moves only when that task ends, so the output needs no lock.  A
// task that ends before its turn leaves its held bytes for the thread that
// ends the task before it, which passes them on and moves the turn further.
#include "task_pool.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "full_io.h"
#include "process_system.h"

namespace pcl2txt {

using vs_host::ReadAt;
using vs_host::WriteAll;

struct TaskPool::Task {
    std::string held;      // bytes written before the turn came
    int spill = -1;        // held bytes past heldInMemory_, in order
    uint64_t spilled = 0;  // bytes in spill; a failed write may leave more
    bool ended = false;
    bool turnSeen = false;  // the task's own thread streams from now on
    int writeError = 0;
    ~Task() {
        if (spill >= 0) ::close(spill);
    }
};

class TaskPool::TaskSink final : public ByteSink {
public:
    TaskSink(TaskPool &pool, size_t index, Task &task) : pool_(pool), index_(index), task_(task) {}

    int Put(const char *data, size_t n) override {
        if (!task_.turnSeen) task_.turnSeen = pool_.turn_.load() == index_;
        if (!task_.turnSeen && Hold(data, n)) return 0;
        return Stream(data, n);
    }

private:
    int Stream(const char *data, size_t n) {
        if (!task_.held.empty() || task_.spill >= 0) pool_.EmitHeld(task_);
        const int error = pool_.Emit(data, n);
        if (task_.writeError == 0) task_.writeError = error;
        return error;
    }

    // Keeps the bytes for the turn; false when they must be streamed, the
    // turn having come meanwhile.
    bool Hold(const char *data, size_t n) {
        // Held bytes could never go out: the error is streaming's to answer.
        if (pool_.failed_ != 0) return false;
        // Put runs inside the module's read, which no exception may cross:
        // memory that cannot be had is one more reason to wait.
        if (task_.spill < 0 && task_.held.size() + n <= pool_.heldInMemory_) {
            try {
                task_.held.append(data, n);
                return true;
            } catch (const std::bad_alloc &) {
            }
        }
        if (task_.spill < 0) task_.spill = pool_.OpenSpill();
        if (task_.spill >= 0 && WriteAll(task_.spill, data, n) == 0) {
            task_.spilled += n;
            return true;
        }
        // No room to hold them (no memory, no temporary file, a full one): the
        // task waits for its turn, holding what it has, and then streams.
        std::unique_lock<std::mutex> lock(pool_.mutex_);
        ++pool_.turnWaiters_;
        pool_.turnMoved_.wait(lock, [&] { return pool_.turn_ == index_; });
        --pool_.turnWaiters_;
        task_.turnSeen = true;
        return false;
    }

    TaskPool &pool_;
    size_t index_;
    Task &task_;
};

TaskPool::TaskPool(unsigned threads, ByteSink *out, size_t maxAhead, SpillMaker makeSpill,
                   size_t heldInMemory)
    : threads_(threads < 1 ? 1 : threads),
      out_(out),
      maxAhead_(maxAhead < 1 ? 1 : maxAhead),
      heldInMemory_(heldInMemory),
      makeSpill_(std::move(makeSpill)) {
    const uint64_t open = OpenFilesLimit();
    const uint64_t kept = 4 * uint64_t{threads_} + 16;
    spillFdLimit_ = static_cast<int>(std::min<uint64_t>(open > kept ? open - kept : 0, INT_MAX));
}

TaskPool::~TaskPool() = default;

int TaskPool::OpenSpill() const {
    int fd = -1;
    try {
        fd = makeSpill_();
    } catch (const std::bad_alloc &) {  // no exception may reach the module
        return -1;
    }
    // Descriptors are handed out lowest first, so a high one means that few
    // are left; those are kept for the inputs and outputs that running
    // tasks open, and this task waits for its turn instead.
    if (fd >= spillFdLimit_) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int TaskPool::Emit(const char *data, size_t n) {
    if (n == 0) return 0;
    if (failed_ == 0) failed_ = out_ != nullptr ? out_->Put(data, n) : EBADF;
    return failed_;
}

int TaskPool::EmitHeld(Task &task) {
    int error = Emit(task.held.data(), task.held.size());
    std::string().swap(task.held);
    if (task.spill >= 0) {
        char block[16 * 1024];  // on the stack: no allocation can fail here
        for (uint64_t at = 0; at < task.spilled;) {
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(sizeof block, task.spilled - at));
            const ssize_t n = ReadAt(task.spill, block, want, at);
            if (n < 0 && error == 0) error = errno;
            if (n <= 0) break;
            const int failed = Emit(block, static_cast<size_t>(n));
            if (error == 0) error = failed;
            if (failed != 0) break;
            at += n;
        }
        ::close(task.spill);
        task.spill = -1;
        task.spilled = 0;
    }
    if (task.writeError == 0) task.writeError = error;
    return error;
}

void TaskPool::Finish(size_t index, const std::function<void(size_t, int)> &done) {
    std::unique_lock<std::mutex> lock(mutex_);
    tasks_.at(index)->ended = true;
    if (turn_ != index) return;  // the task before passes it on
    // The ended tasks from the turn on are passed on in runs, the lock taken
    // once a run rather than twice a task: with a dozen threads ending small
    // tasks, waiting for it cost more than passing the bytes on.
    constexpr size_t kRun = 64;
    std::unique_ptr<Task> run[kRun];
    for (;;) {
        const size_t first = turn_;
        size_t n = 0;
        for (; n < kRun; ++n) {
            const auto next = tasks_.find(first + n);
            if (next == tasks_.end() || !next->second->ended) break;
            run[n] = std::move(next->second);
            tasks_.erase(next);
        }
        if (n == 0) return;
        lock.unlock();
        for (size_t k = 0; k < n; ++k) {
            EmitHeld(*run[k]);
            done(first + k, run[k]->writeError);
            run[k].reset();
        }
        lock.lock();
        turn_ += n;
        if (turnWaiters_ > 0) turnMoved_.notify_all();
        if (n == 1)
            roomMade_.notify_one();
        else
            roomMade_.notify_all();
    }
}

void TaskPool::Work(size_t count, const std::function<void(size_t, ByteSink &)> &task,
                    const std::function<void(size_t, int)> &done) {
    for (;;) {
        size_t index;
        auto fresh = std::make_unique<Task>();  // made before the lock is taken
        Task *state = fresh.get();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            roomMade_.wait(lock, [&] { return next_ >= count || next_ - turn_ < maxAhead_; });
            if (next_ >= count) return;
            index = next_++;
            if (next_ == count) roomMade_.notify_all();  // nothing left: the waiting end
            tasks_[index] = std::move(fresh);
        }
        TaskSink sink(*this, index, *state);
        task(index, sink);
        Finish(index, done);
    }
}

namespace {

// A worker's stack.  A conversion needs a few KiB; the default, the stack
// limit (8 MiB), would let a dozen threads take most of a tight limit on
// address space (ulimit -v), leaving no memory for the text they make.
constexpr size_t kWorkerStack = 1 << 20;

extern "C" void *RunWorker(void *work) {
    (*static_cast<std::function<void()> *>(work))();
    return nullptr;
}

}  // namespace

void TaskPool::Run(size_t count, const std::function<void(size_t, ByteSink &)> &task,
                   const std::function<void(size_t, int)> &done) {
    const unsigned threads = count < threads_ ? static_cast<unsigned>(count) : threads_;
    std::function<void()> work = [&] { Work(count, task, done); };
    // A thread that cannot be started (no memory for its stack, a limit on
    // processes) leaves fewer workers; the calling thread is always one.
    std::vector<pthread_t> workers;
    try {
        workers.reserve(threads);
    } catch (const std::bad_alloc &) {
    }
    pthread_attr_t attributes;
    const bool sized = pthread_attr_init(&attributes) == 0;
    if (sized) pthread_attr_setstacksize(&attributes, kWorkerStack);
    for (unsigned i = 1; i < threads && workers.size() < workers.capacity(); ++i) {
        pthread_t worker;
        if (pthread_create(&worker, sized ? &attributes : nullptr, RunWorker, &work) != 0) break;
        workers.push_back(worker);
    }
    if (sized) pthread_attr_destroy(&attributes);
    work();
    for (pthread_t worker : workers) pthread_join(worker, nullptr);
}

}  // namespace pcl2txt
