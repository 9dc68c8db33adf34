// stream.go: text into an io.Writer through the library's write callback,
// and letters from an io.Reader.

package vspcl

/*
#include "library.h"
*/
import "C"

import (
	"io"
	"os"
	"runtime/cgo"
	"unsafe"
)

// ConvertTo writes the letter's text into w, with the zero Options.
func ConvertTo(path string, w io.Writer) error { return Options{}.ConvertTo(path, w) }

// ConvertReader writes the text of the letter read from r into w, with
// the zero Options.
func ConvertReader(r io.Reader, w io.Writer) error { return Options{}.ConvertReader(r, w) }

// A sink hands the library's chunks of text to an io.Writer.  C holds only
// its cgo.Handle, for the one call.
type sink struct {
	w io.Writer
	// before, when set, runs ahead of the first chunk; an error from it
	// stops the conversion as the Writer's would.
	before func() error
	// What stopped the conversion: the Writer's error, or its panic,
	// raised again once the library has returned.
	err      error
	panicked interface{}
}

//export vspclSinkWrite
func vspclSinkWrite(handle C.uintptr_t, data *C.char, size C.size_t) (stop C.int) {
	s := cgo.Handle(handle).Value().(*sink)
	// A panic must not unwind through the library's frames: it would skip
	// what the library frees and unlocks on the way out.
	defer func() {
		if p := recover(); p != nil {
			s.panicked = p
			stop = 1
		}
	}()
	if s.before != nil {
		before := s.before
		s.before = nil
		if s.err = before(); s.err != nil {
			return 1
		}
	}
	chunk := unsafe.Slice((*byte)(unsafe.Pointer(data)), size)
	n, err := s.w.Write(chunk)
	if err == nil && n < len(chunk) {
		err = io.ErrShortWrite
	}
	s.err = err
	if err != nil {
		return 1
	}
	return 0
}

// convert runs the library's vs_pcl_convert into s; a stop of the sink's
// is s.err, which the caller answers before the result.
func (s *sink) convert(c *C.vs_pcl_converter, source *C.vs_pcl_source) C.int {
	handle := cgo.NewHandle(s)
	defer handle.Delete()
	result := C.vspcl_convert(c, source, C.vs_pcl_write_fn(C.vspcl_write_to_sink), unsafe.Pointer(&handle))
	if s.panicked != nil {
		panic(s.panicked)
	}
	return result
}

// ConvertTo writes the letter's text into w, in chunks of at most 64 KiB
// as the library makes them, so memory stays flat whatever the letter.
// With Jobs above 1 a large letter's chunks come from the library's
// threads, one Write at a time and in order.  An error from w stops the
// conversion and is returned as it is; a panic in w is raised again once
// the library has stopped.  Nothing is written for a file that is not a
// letter.
func (o Options) ConvertTo(path string, w io.Writer) error {
	return withSource(path, func(source *C.vs_pcl_source) error {
		return o.use(func(c *C.vs_pcl_converter) error {
			s := &sink{w: w}
			result := s.convert(c, source)
			if s.err != nil {
				return s.err
			}
			if result != C.VS_PCL_OK {
				return failure(c, result, path, "")
			}
			return nil
		})
	})
}

// ConvertReader writes the text of the letter read from r into w, as
// ConvertTo does.  r is read to its end first: the library takes it as a
// stream through a pipe and keeps it in a temporary file of its own, since
// recognition needs the size, then converts as from a file (in pieces on
// Jobs threads when large).  An error from r other than io.EOF is
// returned as it is, and nothing is written into w: a letter cut short is
// not converted.  A file is better named by path (ConvertTo), which the
// library reads where it lies.
func (o Options) ConvertReader(r io.Reader, w io.Writer) error {
	return o.use(func(c *C.vs_pcl_converter) error {
		pr, pw, err := os.Pipe()
		if err != nil {
			return err
		}
		defer pr.Close() // also when w panics: the feed then ends on EPIPE
		fed := make(chan error, 1)
		go feed(r, pw, fed)
		// The first chunk of text comes once the library has read the
		// pipe to its end, so r's error is known by then.
		var readErr error
		waited := false
		wait := func() error {
			if !waited {
				waited, readErr = true, <-fed
			}
			return readErr
		}
		s := &sink{w: w, before: wait}
		result := s.convert(c, &C.vs_pcl_source{kind: C.VS_PCL_SOURCE_FD, fd: C.int(pr.Fd())})
		pr.Close() // a feed the library stopped reading ends on EPIPE
		if err := wait(); err != nil {
			return err
		}
		if s.err != nil {
			return s.err
		}
		if result != C.VS_PCL_OK {
			return failure(c, result, "", "")
		}
		return nil
	})
}

// feed copies r into the pipe, closes it, and sends r's error, if any.
func feed(r io.Reader, pipe *os.File, fed chan<- error) {
	buffer := make([]byte, 64<<10)
	var failed error
	for {
		n, err := r.Read(buffer)
		if n > 0 {
			if _, err := pipe.Write(buffer[:n]); err != nil {
				break // the library stopped reading: its answer says why
			}
		}
		if err != nil {
			if err != io.EOF {
				failed = err
			}
			break
		}
	}
	pipe.Close()
	fed <- failed
}
