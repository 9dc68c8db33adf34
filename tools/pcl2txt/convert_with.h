// One document through a converter of libvs_pcl_host: its text or trace
// into one of the tool's sinks, or its verdict alone.
#pragma once

#include <string>

#include "byte_sink.h"
#include "options.h"
#include "vs_pcl/vs_pcl_host.h"

namespace pcl2txt {

using vs_host::ByteSink;

struct DocumentAnswer {
    int extended = VS_PCL_OK;  // the library's extended result
    // VS_PCL_IO_ERROR: the library's errno.  VS_PCL_STOPPED: the errno of
    // the sink's failed write, which stopped the document at its next line
    // end.
    int error = 0;
    std::string message;  // the library's, for what is not VS_PCL_OK
    int result() const { return VS_PCL_PRIMARY(extended); }
};

// Text and Trace write to `sink`; Detect writes nothing.
DocumentAnswer ConvertWith(vs_pcl_converter *converter, const vs_pcl_source &source, Mode mode,
                           ByteSink &sink);

}  // namespace pcl2txt
