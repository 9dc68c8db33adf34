// Opening converters with the run's settings, and lending them out.
#include "converters.h"

#include "temporary_names.h"

namespace pcl2txt {

// Lends library converters out from a pool. Open makes the first, Take hands over the free one
// given back last or opens another, and a Lease's destructor returns its converter through
// GiveBack. all_ holds the converters on loan as well as the free ones and is what gets closed
// here, so leases must end before this object does. Open and this destructor take no lock and must
// run while no other thread uses the pool.
Converters::~Converters() {
    for (vs_pcl_converter *converter : all_) vs_pcl_close(converter);
}

// Each setting is tried only while the result is still VS_PCL_OK, so the first refusal skips the
// rest and is the code returned; *converter is set on success alone.
int Converters::OpenOne(vs_pcl_converter **converter, std::string *message) {
    vs_pcl_converter *c = nullptr;
    int result = vs_pcl_open(opts_.modulePath.empty() ? nullptr : opts_.modulePath.c_str(), &c);
    if (result == VS_PCL_OK && !opts_.encoding.empty())
        result = vs_pcl_set_encoding(c, opts_.encoding.c_str());
    if (result == VS_PCL_OK) result = vs_pcl_set_strict_header(c, opts_.loose ? 0 : 1);
    if (result == VS_PCL_OK && opts_.bufferKib != 0)
        result = vs_pcl_set_buffer_kib(c, static_cast<uint32_t>(opts_.bufferKib));
    if (result == VS_PCL_OK) result = vs_pcl_set_name_hooks(c, &LibraryNameHooks());
    if (result == VS_PCL_OK) {
        // SetJobs writes jobs_ under this mutex. Callers must not hold it already, since a
        // std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(mutex_);
        result = vs_pcl_set_jobs(c, jobs_);
    }
    if (result == VS_PCL_OK) {
        *converter = c;
        return result;
    }
    *message = c != nullptr ? vs_pcl_message(c) : "out of memory";
    vs_pcl_close(c);
    return result;
}

bool Converters::Open(std::string *message, ExitStatus *status) {
    vs_pcl_converter *c = nullptr;
    const int result = OpenOne(&c, message);
    if (result == VS_PCL_OK) {
        all_.push_back(c);
        free_.push_back(c);
        return true;
    }
    *status = result == VS_PCL_INVALID_ARGUMENT ? kExitUsage
              : result == VS_PCL_NO_MEMORY      ? kExitIoError
                                                : kExitModuleError;
    return false;
}

Converters::Lease Converters::Take() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!free_.empty()) {
            vs_pcl_converter *c = free_.back();
            free_.pop_back();
            return Lease(*this, c, {});
        }
    }
    // Opening takes a while: not under the lock.  The module is loaded
    // already, so only memory can run short.
    vs_pcl_converter *c = nullptr;
    std::string message;
    if (OpenOne(&c, &message) != VS_PCL_OK) return Lease(*this, nullptr, message);
    std::lock_guard<std::mutex> lock(mutex_);
    // Listed in all_ only, as it goes straight out on loan; GiveBack adds it to free_ when the
    // lease ends.
    all_.push_back(c);
    return Lease(*this, c, {});
}

void Converters::SetJobs(unsigned jobs) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_ = jobs;
    for (vs_pcl_converter *converter : all_) vs_pcl_set_jobs(converter, jobs);
}

int Converters::TemporaryFile(std::string *message) {
    const Lease converter = Take();
    if (converter.get() == nullptr) {
        *message = converter.message();
        return -1;
    }
    int fd = -1;
    if (vs_pcl_temporary_file(converter.get(), &fd) != VS_PCL_OK) {
        *message = vs_pcl_message(converter.get());
        return -1;
    }
    return fd;
}

std::string Converters::DecodeDos(const std::string &bytes) {
    const Lease converter = Take();
    char *text = nullptr;
    size_t size = 0;
    if (converter.get() == nullptr || vs_pcl_decode(converter.get(), "cp437", bytes.data(),
                                                    bytes.size(), &text, &size) != VS_PCL_OK)
        return bytes;
    // Copied by its size, so a NUL among the bytes does not cut the text short.
    std::string decoded(text, size);
    vs_pcl_free(text);
    return decoded;
}

void Converters::GiveBack(vs_pcl_converter *converter) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(converter);
}

}  // namespace pcl2txt
