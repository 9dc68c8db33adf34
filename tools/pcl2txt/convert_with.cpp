// Calling the host library for one document.
#include "convert_with.h"

namespace pcl2txt {

namespace {

// Runs one document through the host library and gathers what the caller needs to report it.
// ConvertWith picks the library call by mode; for text and trace the library hands its output to
// WriteToSink, which passes it to the sink and keeps the sink's error in the WriteTarget. That
// kept error becomes the answer's error when the library reports that it was stopped.
struct WriteTarget {
    ByteSink *sink;
    int error;
};

// A failed write stops the document: nothing more can reach the sink.
int WriteToSink(void *context, const char *data, size_t size) {
    auto *target = static_cast<WriteTarget *>(context);
    target->error = target->sink->Put(data, size);
    return target->error != 0;
}

}  // namespace

DocumentAnswer ConvertWith(vs_pcl_converter *converter, const vs_pcl_source &source, Mode mode,
                           ByteSink &sink) {
    WriteTarget target{&sink, 0};
    const int result = mode == Mode::Detect ? vs_pcl_detect(converter, &source)
                       : mode == Mode::Trace
                           ? vs_pcl_trace(converter, &source, WriteToSink, &target)
                           : vs_pcl_convert(converter, &source, WriteToSink, &target);
    DocumentAnswer answer;
    if (result == VS_PCL_OK) return answer;
    answer.extended = vs_pcl_extended_result(converter);
    answer.message = vs_pcl_message(converter);
    answer.error = result == VS_PCL_STOPPED ? target.error : vs_pcl_errno(converter);
    return answer;
}

}  // namespace pcl2txt
