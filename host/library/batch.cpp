// Batches: many documents converted on the library's own threads, each on
// a converter of its own with the batch's settings, the results handed
// back in order from a window of a few per thread.  The caller waits in
// one call for several results, so a client whose language has a global
// lock takes it once a call, not once a letter.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "converter.h"
#include "pieces.h"
#include "source.h"
#include "usable_cpus.h"

namespace {

// Results a thread may have converting or waiting to be handed out: enough
// that a letter slow to open or write (a busy folder, the journal) holds
// up the others' next ones seldom (four a thread kept them waiting on
// small letters), few enough that large texts do not pile up.
constexpr size_t kResultsPerThread = 16;
// How often a waiting caller looks at vs_pcl_interrupt's request, which a
// signal handler cannot wake it for.
constexpr std::chrono::milliseconds kInterruptPoll{10};

int Fail(vs_pcl_converter *c, int extended, const std::string &message) {
    c->message = message;
    c->extended = extended;
    c->error = 0;
    return VS_PCL_PRIMARY(extended);
}

int Succeed(vs_pcl_converter *c) { return Fail(c, VS_PCL_OK, ""); }

// The caller's name hooks, called one thread at a time: from enter to
// leave the lock is held, so that a program's handler sees one name at a
// time, as from one converter.
struct SerialHooks {
    vs_pcl_name_hooks caller{};
    std::recursive_mutex lock;

    vs_pcl_name_hooks ForWorkers() {
        vs_pcl_name_hooks serial{};
        if (caller.enter == nullptr && caller.made == nullptr) return serial;
        serial.context = this;
        serial.enter = [](void *context) {
            auto *h = static_cast<SerialHooks *>(context);
            h->lock.lock();
            return h->caller.enter != nullptr ? h->caller.enter(h->caller.context) : 0;
        };
        serial.leave = [](void *context) {
            auto *h = static_cast<SerialHooks *>(context);
            if (h->caller.leave != nullptr) h->caller.leave(h->caller.context);
            h->lock.unlock();
        };
        if (caller.made != nullptr) {
            serial.made = [](void *context, const char *path) {
                auto *h = static_cast<SerialHooks *>(context);
                const std::lock_guard<std::recursive_mutex> held(h->lock);
                return h->caller.made(h->caller.context, path);
            };
            serial.gone = [](void *context, void *token) {
                auto *h = static_cast<SerialHooks *>(context);
                const std::lock_guard<std::recursive_mutex> held(h->lock);
                h->caller.gone(h->caller.context, token);
            };
        }
        return serial;
    }
};

// A source added and not yet taken up, with its output path if it has
// one; paths are its own copies.
struct Job {
    vs_pcl_source source;
    std::string path;
    std::string output;
    bool toOutput;
    unsigned flags;  // vs_pcl_output_open's
};

// One source's answer, converted and waiting, or handed out.
struct Done {
    bool ready = false;
    int32_t result = VS_PCL_OK;
    int32_t extended = VS_PCL_OK;
    int32_t error = 0;
    std::string message;
    char *text = nullptr;
    size_t size = 0;

    void Free() {
        std::free(text);
        text = nullptr;
    }
};

}  // namespace

struct vs_pcl_batch {
    vs_pcl_converter *converter;
    unsigned threads;
    size_t window;
    SerialHooks hooks;

    mutable std::mutex mutex;
    std::condition_variable work;   // a thread waits for a source and room
    std::condition_variable ready;  // the caller waits for the next result
    std::deque<Job> queue;
    uint64_t added = 0;       // sources added
    uint64_t handed = 0;      // results handed out: the window starts here
    std::vector<Done> slots;  // the window, by index modulo its size
    Done &Slot(uint64_t index) { return slots[static_cast<size_t>(index % window)]; }
    std::vector<Done> given;  // what the last vs_pcl_batch_next handed out
    bool stopping = false;    // take up nothing more
    bool interrupted = false;
    unsigned running = 0;  // threads not yet ended
    std::vector<vs_pcl_converter *> converters;
    std::vector<std::thread> workers;

    vs_pcl_batch(vs_pcl_converter *c, unsigned n)
        : converter(c), threads(n), window(kResultsPerThread * n), slots(window) {
        hooks.caller = c->hooks.hooks;
    }

    ~vs_pcl_batch() {
        for (Done &done : slots) done.Free();
        FreeGiven();
        for (vs_pcl_converter *c : converters) vs_pcl_close(c);
    }

    void FreeGiven() {
        for (Done &done : given) done.Free();
        given.clear();
    }

    // Under the lock: nothing more is taken up, and each conversion under
    // way is asked to stop.  A conversion that begins just after its
    // request drops it, so a caller that waits for the threads repeats it.
    void Stop() {
        stopping = true;
        for (vs_pcl_converter *c : converters) vs_pcl_interrupt(c);
        work.notify_all();
    }

    bool Interrupted() const { return interrupted || converter->interrupted.load(); }

    // A thread's loop on its converter: the next source whose result has
    // room in the window, converted outside the lock.
    void Work(vs_pcl_converter *c) {
        std::unique_lock<std::mutex> held(mutex);
        for (;;) {
            work.wait(held, [&] {
                return stopping || (!queue.empty() && added - queue.size() < handed + window);
            });
            if (stopping) break;
            Job job = std::move(queue.front());
            queue.pop_front();
            const uint64_t index = added - queue.size() - 1;
            held.unlock();
            Done done = Convert(c, job);
            held.lock();
            done.ready = true;
            Slot(index) = std::move(done);
            if (index == handed) ready.notify_one();
        }
        --running;
        ready.notify_all();
    }

    // As vs_pcl_convert_to_path, with the caller's flags: a name it saw
    // absent is made new, without the look-ups that, many threads writing
    // into one folder, wait on each other's links.
    static int ToOutput(vs_pcl_converter *c, Job &job) {
        if (job.flags == 0) return vs_pcl_convert_to_path(c, &job.source, job.output.c_str());
        vs_pcl_output *output = nullptr;
        int result = vs_pcl_output_open(c, job.output.c_str(), &job.source, job.flags, &output);
        if (result == VS_PCL_OK)
            result = vs_pcl_convert_to_fd(c, &job.source, vs_pcl_output_fd(output));
        if (result != VS_PCL_OK) {
            vs_pcl_output_discard(output);
            return result;
        }
        return vs_pcl_output_commit(c, output);
    }

    static Done Convert(vs_pcl_converter *c, Job &job) {
        if (job.source.kind == VS_PCL_SOURCE_PATH) job.source.path = job.path.c_str();
        Done done;
        done.result = job.toOutput
                          ? ToOutput(c, job)
                          : vs_pcl_convert_to_buffer(c, &job.source, &done.text, &done.size);
        done.extended = vs_pcl_extended_result(c);
        done.error = vs_pcl_errno(c);
        try {
            done.message = vs_pcl_message(c);
        } catch (...) {  // the answer stands without its words
        }
        return done;
    }

    // Starts threads, each with its converter, up to one a source waiting
    // and the batch's number; false when none runs.
    bool StartThreads(uint64_t waiting) {
        while (workers.size() < threads && workers.size() < waiting) {
            vs_pcl_converter *c = nullptr;
            if (vs_pcl_open(converter->api.path.c_str(), &c) != VS_PCL_OK) {
                vs_pcl_close(c);
                break;
            }
            c->encoding = converter->encoding;
            c->strictHeader = converter->strictHeader;
            c->bufferKib = converter->bufferKib;
            c->hooks.hooks = hooks.ForWorkers();
            try {
                converters.push_back(c);
            } catch (...) {
                vs_pcl_close(c);
                break;
            }
            try {
                workers.emplace_back([this, c] { Work(c); });
                ++running;
            } catch (...) {  // no thread to be had: the others do its share
                converters.pop_back();
                vs_pcl_close(c);
                break;
            }
        }
        return !workers.empty();
    }
};

namespace {

template <typename Body>
int Guarded(vs_pcl_converter *c, Body body) {
    try {
        return body();
    } catch (...) {
        return Fail(c, VS_PCL_NO_MEMORY, "out of memory");
    }
}

}  // namespace

extern "C" {

int vs_pcl_batch_open(vs_pcl_converter *converter, vs_pcl_batch **batch) {
    if (batch != nullptr) *batch = nullptr;
    if (converter == nullptr) return VS_PCL_INVALID_ARGUMENT;
    if (converter->api.handle == nullptr) return VS_PCL_MODULE_ERROR;
    if (batch == nullptr) return Fail(converter, VS_PCL_INVALID_ARGUMENT, "no place for the batch");
    return Guarded(converter, [&] {
        converter->interrupted.store(false);
        unsigned threads = converter->jobs != 0 ? converter->jobs : vs_host::UsableCpus();
        if (threads > vs_host_library::kMostJobs) threads = vs_host_library::kMostJobs;
        *batch = new vs_pcl_batch(converter, threads);
        return Succeed(converter);
    });
}

int vs_pcl_batch_add(vs_pcl_batch *batch, const vs_pcl_source *sources, const char *const *outputs,
                     unsigned flags, size_t count) {
    if (batch == nullptr) return VS_PCL_INVALID_ARGUMENT;
    vs_pcl_converter *c = batch->converter;
    if (sources == nullptr && count != 0) return Fail(c, VS_PCL_INVALID_ARGUMENT, "no sources");
    if ((flags & ~VS_PCL_OUTPUT_NEW) != 0) return Fail(c, VS_PCL_INVALID_ARGUMENT, "unknown flags");
    return Guarded(c, [&] {
        std::deque<Job> jobs;
        for (size_t i = 0; i < count; ++i) {
            if (const char *invalid = vs_host_library::InvalidSource(sources[i]))
                return Fail(c, VS_PCL_INVALID_ARGUMENT,
                            "source " + std::to_string(i) + ": " + invalid);
            const char *output = outputs != nullptr ? outputs[i] : nullptr;
            jobs.push_back({sources[i],
                            sources[i].kind == VS_PCL_SOURCE_PATH ? sources[i].path : "",
                            output != nullptr ? output : "", output != nullptr, flags});
        }
        const std::lock_guard<std::mutex> held(batch->mutex);
        if (batch->stopping || batch->Interrupted())
            return Fail(c, VS_PCL_STOPPED_INTERRUPT, "interrupted");
        if (count != 0 && !batch->StartThreads(batch->added - batch->handed + count))
            return Fail(c, VS_PCL_NO_MEMORY, "cannot start a thread");
        for (Job &job : jobs) batch->queue.push_back(std::move(job));
        batch->added += count;
        batch->work.notify_all();
        return Succeed(c);
    });
}

int vs_pcl_batch_next(vs_pcl_batch *batch, uint32_t wait_ms, vs_pcl_batch_result *results,
                      size_t capacity, size_t *count) {
    if (count != nullptr) *count = 0;
    if (batch == nullptr) return VS_PCL_INVALID_ARGUMENT;
    vs_pcl_converter *c = batch->converter;
    if (results == nullptr || count == nullptr || capacity == 0)
        return Fail(c, VS_PCL_INVALID_ARGUMENT, "no place for the results");
    return Guarded(c, [&] {
        batch->FreeGiven();
        std::unique_lock<std::mutex> held(batch->mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        for (;;) {
            if (batch->Interrupted()) {
                batch->interrupted = true;
                batch->Stop();
                return Fail(c, VS_PCL_STOPPED_INTERRUPT, "interrupted");
            }
            if (batch->handed == batch->added) return Succeed(c);
            if (batch->Slot(batch->handed).ready) break;
            const auto now = std::chrono::steady_clock::now();
            if (wait_ms != VS_PCL_BATCH_WAIT_FOREVER && now >= deadline) return Succeed(c);
            auto until = now + kInterruptPoll;
            if (wait_ms != VS_PCL_BATCH_WAIT_FOREVER && deadline < until) until = deadline;
            batch->ready.wait_until(held, until);
        }
        while (batch->given.size() < capacity && batch->handed < batch->added) {
            Done &slot = batch->Slot(batch->handed);
            if (!slot.ready) break;
            batch->given.push_back(std::move(slot));
            slot = Done{};
            ++batch->handed;
        }
        batch->work.notify_all();
        held.unlock();
        for (size_t i = 0; i < batch->given.size(); ++i) {
            const Done &done = batch->given[i];
            results[i] = {batch->handed - batch->given.size() + i,
                          done.text,
                          done.size,
                          done.message.c_str(),
                          done.result,
                          done.extended,
                          done.error};
        }
        *count = batch->given.size();
        return Succeed(c);
    });
}

uint64_t vs_pcl_batch_waiting(const vs_pcl_batch *batch) {
    if (batch == nullptr) return 0;
    const std::lock_guard<std::mutex> held(batch->mutex);
    return batch->added - batch->handed;
}

void vs_pcl_batch_close(vs_pcl_batch *batch) {
    if (batch == nullptr) return;
    {
        std::unique_lock<std::mutex> held(batch->mutex);
        batch->queue.clear();
        while (batch->running > 0) {
            batch->Stop();
            batch->ready.wait_for(held, std::chrono::milliseconds(5));
        }
    }
    for (std::thread &worker : batch->workers) worker.join();
    delete batch;
}

}  // extern "C"
