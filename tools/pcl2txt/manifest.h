// The manifest (--manifest FILE): a record of the run to keep beside the
// texts, one JSON object a line for each document, in input order:
//
//   {"input":"disk.zip","member":"A/B.PCL","output":"text/disk/A/B.txt",
//    "verdict":"letter","reason":null,"bytes_in":4096,"bytes_out":3712,
//    "sha256":"9f86..."}
//
// "member" is there for an archive's members alone.  "output" is the file
// written or kept, "-" for standard output, null when nothing was written.
// "verdict" is letter, not-letter, loose-header, failed or skipped (an
// output kept by --skip-existing).  "bytes_in" and "sha256" are those of
// the bytes read, null for a stream (a pipe or a FIFO), which is
// read once, and for a document whose output was kept, which is not read.  Names are JSON strings
// whatever their bytes: a byte that is not part of valid UTF-8 is written as the escape \udcXX of
// its value, as Python's surrogateescape decodes it, so os.fsencode gives the name back.
//
// A manifest file appears whole at the end of the run, as outputs do; "-"
// writes to standard output as the run goes.
#pragma once

#include <cstdint>
#include <string>

#include "vs_pcl/vs_pcl_host.h"

namespace pcl2txt {

struct ManifestEntry {
    std::string input;
    std::string member;
    std::string output;  // empty: none; "-": standard output
    const char *verdict = "letter";
    std::string reason;  // empty: null
    bool read = false;   // bytesIn and sha256 hold
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    std::string sha256;
};

// `bytes` as a JSON string, quotes included.
std::string JsonString(const std::string &bytes);

class Manifest {
public:
    Manifest() = default;
    ~Manifest();
    Manifest(const Manifest &) = delete;
    Manifest &operator=(const Manifest &) = delete;

    // Starts the manifest at `path` ("-": standard output), made through
    // the library's outputs by `converter`; false with the reason.
    bool Open(const std::string &path, vs_pcl_converter *converter, std::string *error);
    bool open() const { return open_; }
    void Add(const ManifestEntry &entry);
    // Writes what is held and puts the file in place; empty, or the failure.
    std::string Finish();

private:
    int Flush();

    bool open_ = false;
    std::string path_;
    vs_pcl_converter *converter_ = nullptr;
    vs_pcl_output *file_ = nullptr;  // null for standard output
    int fd_ = -1;
    std::string held_;
    int error_ = 0;  // of the first failed write
};

}  // namespace pcl2txt
