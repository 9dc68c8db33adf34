// The ordered job pool.
//
// Only the thread of the task whose turn it is writes to the output, and
// the turn moves only when that task ends, so the output needs no lock.  A
// task that ends before its turn leaves its held bytes for the thread that
// ends the task before it, which passes them on and moves the turn further.
#include "job_pool.h"

#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "temp_files.h"

namespace pcl2txt {

struct JobPool::Task {
    std::string held;  // bytes written before the turn came
    int spill = -1;    // held bytes past heldInMemory_, in order
    bool ended = false;
    bool turnSeen = false;  // the task's own thread streams from now on
    int writeError = 0;
    ~Task() {
        if (spill >= 0) ::close(spill);
    }
};

class JobPool::TaskSink final : public ByteSink {
public:
    TaskSink(JobPool &pool, size_t index, Task &task) : pool_(pool), index_(index), task_(task) {}

    int Put(const char *data, size_t n) override {
        if (!task_.turnSeen) {
            std::lock_guard<std::mutex> lock(pool_.mutex_);
            task_.turnSeen = pool_.turn_ == index_;
        }
        if (task_.turnSeen) {
            if (!task_.held.empty() || task_.spill >= 0) pool_.EmitHeld(task_);
            const int error = pool_.Emit(data, n);
            if (task_.writeError == 0) task_.writeError = error;
            return error;
        }
        return Hold(data, n);
    }

private:
    int Hold(const char *data, size_t n) {
        // Held bytes could never go out.
        if (const int error = pool_.failed_) {
            if (task_.writeError == 0) task_.writeError = error;
            return error;
        }
        if (task_.spill < 0 && task_.held.size() + n <= pool_.heldInMemory_) {
            task_.held.append(data, n);
            return 0;
        }
        if (task_.spill < 0) {
            task_.spill = OpenUnlinked(TemporaryDir());
            if (task_.spill < 0) return errno;
        }
        return WriteAll(task_.spill, data, n);
    }

    JobPool &pool_;
    size_t index_;
    Task &task_;
};

JobPool::JobPool(unsigned jobs, ByteSink *out, size_t maxAhead, size_t heldInMemory)
    : jobs_(jobs < 1 ? 1 : jobs),
      out_(out),
      maxAhead_(maxAhead < 1 ? 1 : maxAhead),
      heldInMemory_(heldInMemory) {}

JobPool::~JobPool() = default;

int JobPool::Emit(const char *data, size_t n) {
    if (n == 0) return 0;
    if (failed_ == 0) failed_ = out_ != nullptr ? out_->Put(data, n) : EBADF;
    return failed_;
}

int JobPool::EmitHeld(Task &task) {
    int error = Emit(task.held.data(), task.held.size());
    std::string().swap(task.held);
    if (task.spill >= 0) {
        std::vector<char> block(Output::kBlock);
        for (off_t at = 0;;) {
            const ssize_t n = ReadAt(task.spill, block.data(), block.size(), at);
            if (n < 0 && error == 0) error = errno;
            if (n <= 0) break;
            const int failed = Emit(block.data(), static_cast<size_t>(n));
            if (error == 0) error = failed;
            if (failed != 0) break;
            at += n;
        }
        ::close(task.spill);
        task.spill = -1;
    }
    if (task.writeError == 0) task.writeError = error;
    return error;
}

void JobPool::Finish(size_t index, const std::function<void(size_t, int)> &done) {
    std::unique_lock<std::mutex> lock(mutex_);
    tasks_.at(index)->ended = true;
    if (turn_ != index) return;  // the task before passes it on
    for (;;) {
        std::unique_ptr<Task> task = std::move(tasks_.at(turn_));
        tasks_.erase(turn_);
        lock.unlock();
        EmitHeld(*task);
        done(turn_, task->writeError);
        lock.lock();
        ++turn_;
        turnMoved_.notify_all();
        const auto next = tasks_.find(turn_);
        if (next == tasks_.end() || !next->second->ended) return;
    }
}

void JobPool::Work(size_t count, const std::function<void(size_t, ByteSink &)> &task,
                   const std::function<void(size_t, int)> &done) {
    for (;;) {
        size_t index;
        Task *state;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            turnMoved_.wait(lock, [&] { return next_ >= count || next_ - turn_ < maxAhead_; });
            if (next_ >= count) return;
            index = next_++;
            state = (tasks_[index] = std::make_unique<Task>()).get();
        }
        TaskSink sink(*this, index, *state);
        task(index, sink);
        Finish(index, done);
    }
}

void JobPool::Run(size_t count, const std::function<void(size_t, ByteSink &)> &task,
                  const std::function<void(size_t, int)> &done) {
    const unsigned threads = count < jobs_ ? static_cast<unsigned>(count) : jobs_;
    if (threads <= 1) return Work(count, task, done);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back([&] { Work(count, task, done); });
    for (std::thread &worker : workers) worker.join();
}

}  // namespace pcl2txt
