// The run's converters on libvs_pcl_host.  A converter serves one thread at
// a time, so each document leases one for as long as it converts; there are
// as many as ever converted at once, all opened with the run's settings and
// the signal handler's name hooks.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "options.h"
#include "vs_pcl/vs_pcl_host.h"

namespace pcl2txt {

class Converters {
public:
    explicit Converters(const Options &opts) : opts_(opts) {}
    ~Converters();
    Converters(const Converters &) = delete;
    Converters &operator=(const Converters &) = delete;

    // Opens the first converter.  On failure false, with the message for
    // standard error and the exit status it calls for: the module's
    // (cannot load it) or a usage error (a setting the library refuses).
    bool Open(std::string *message, ExitStatus *status);
    // The first, for what only reads the module: its version and codes.
    const vs_pcl_converter *first() const { return all_.front(); }
    // The threads each converter may cut one large letter over, from now on.
    void SetJobs(unsigned jobs);
    // An unlinked temporary file from the library, or -1 with its message.
    int TemporaryFile(std::string *message);
    // Bytes written on DOS (code page 437) as UTF-8; as they are when the
    // library cannot decode them (no memory).
    std::string DecodeDos(const std::string &bytes);

    class Lease {
    public:
        Lease(Converters &owner, vs_pcl_converter *converter, std::string message)
            : owner_(owner), converter_(converter), message_(std::move(message)) {}
        ~Lease() {
            if (converter_ != nullptr) owner_.GiveBack(converter_);
        }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;

        // Null when no converter could be opened; message() says why.
        vs_pcl_converter *get() const { return converter_; }
        const std::string &message() const { return message_; }

    private:
        Converters &owner_;
        vs_pcl_converter *converter_;
        std::string message_;
    };
    // A free converter, or a new one when all are in use.
    Lease Take();

private:
    // 0 and the converter, or the result that kept it from opening, with
    // the library's message.
    int OpenOne(vs_pcl_converter **converter, std::string *message);
    void GiveBack(vs_pcl_converter *converter);

    const Options &opts_;
    std::mutex mutex_;
    unsigned jobs_ = 1;
    std::vector<vs_pcl_converter *> all_;
    std::vector<vs_pcl_converter *> free_;
};

}  // namespace pcl2txt
