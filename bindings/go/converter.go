// converter.go: the library's converters, opened with a call's Options and
// kept for the next call with the same ones.

package vspcl

/*
#include "library.h"
#include <stdlib.h>
*/
import "C"

import (
	"fmt"
	"math"
	"runtime"
	"strings"
	"sync"
	"unsafe"
)

// Options are a conversion's settings; the zero value is the library's
// defaults with one thread a CPU.
type Options struct {
	// Encoding is how bytes 128 to 255 are read: "cp437" (the default,
	// for ""), the DOS code pages "cp850", "cp852", "cp865" and "cp866",
	// "cp1252", "latin1", or "raw", with the other names pcl2txt -e takes.
	Encoding string
	// Loose converts a source that only the module takes, which the
	// stored letters' header check refuses (pcl2txt --loose).
	Loose bool
	// Jobs is the threads a letter of 4 MiB or more read from a file is
	// cut over, to the same text: 0 is one per CPU the process may run
	// on, 1 the calling goroutine's thread alone.
	Jobs int
}

// A converter serves one goroutine at a time: its message is the last
// call's.
type converter struct {
	c *C.vs_pcl_converter
}

// Converters made for each Options, free for the next call: the module
// stays loaded, and goroutines converting at once each take their own.
var converters sync.Map // Options -> *sync.Pool of *converter

// use runs call on a converter with the options' settings.
func (o Options) use(call func(c *C.vs_pcl_converter) error) error {
	pool, _ := converters.LoadOrStore(o, &sync.Pool{})
	free := pool.(*sync.Pool)
	conv, ok := free.Get().(*converter)
	if !ok {
		var err error
		if conv, err = o.open(); err != nil {
			return err
		}
	}
	// Back also after a panic of the caller's Writer: the library's call
	// had ended.
	defer free.Put(conv)
	return call(conv.c)
}

func (o Options) open() (*converter, error) {
	// What C's types cannot hold; the library checks the rest.
	if o.Jobs < 0 || o.Jobs > math.MaxUint32 {
		return nil, &Error{Message: fmt.Sprintf("jobs %d out of range (0 to %d)", o.Jobs, uint32(math.MaxUint32)),
			result: C.VS_PCL_INVALID_ARGUMENT}
	}
	if strings.IndexByte(o.Encoding, 0) >= 0 {
		return nil, &Error{Message: "a NUL byte in the encoding's name", result: C.VS_PCL_INVALID_ARGUMENT}
	}
	if err := load(); err != nil {
		return nil, err
	}
	conv := &converter{}
	result := C.vspcl_open(nil, &conv.c)
	if conv.c == nil {
		return nil, &Error{Message: "no memory for a converter", result: result}
	}
	// The pool drops what it holds as it likes: the converter goes with it.
	runtime.SetFinalizer(conv, func(conv *converter) { C.vspcl_close(conv.c) })
	if result == C.VS_PCL_OK && o.Encoding != "" {
		name := C.CString(o.Encoding)
		result = C.vspcl_set_encoding(conv.c, name)
		C.free(unsafe.Pointer(name))
	}
	if result == C.VS_PCL_OK && o.Loose {
		result = C.vspcl_set_strict_header(conv.c, 0)
	}
	if result == C.VS_PCL_OK {
		result = C.vspcl_set_jobs(conv.c, C.uint(o.Jobs))
	}
	if result != C.VS_PCL_OK {
		return nil, failure(conv.c, result, "", "")
	}
	return conv, nil
}
