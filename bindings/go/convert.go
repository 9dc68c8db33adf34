// convert.go: conversions and detection of files named by path.

package vspcl

/*
#include "library.h"
#include <stdlib.h>
*/
import "C"

import (
	"io/fs"
	"strings"
	"syscall"
	"unsafe"
)

// Convert gives the letter's text, every line ended by "\n", with the
// zero Options.
func Convert(path string) (string, error) { return Options{}.Convert(path) }

// ConvertFile writes the letter's text to the file dst, with the zero
// Options.
func ConvertFile(src, dst string) error { return Options{}.ConvertFile(src, dst) }

// Detect tells whether the file is a letter, with the zero Options.
func Detect(path string) (string, error) { return Options{}.Detect(path) }

// cPath is a path as the library takes it, for C.free; a NUL byte would
// cut it short, so it is refused as the system refuses it.
func cPath(op, path string) (*C.char, error) {
	if strings.IndexByte(path, 0) >= 0 {
		return nil, &fs.PathError{Op: op, Path: path, Err: syscall.EINVAL}
	}
	return C.CString(path), nil
}

// withSource runs call with the file at path as a source.
func withSource(path string, call func(source *C.vs_pcl_source) error) error {
	cpath, err := cPath("open", path)
	if err != nil {
		return err
	}
	defer C.free(unsafe.Pointer(cpath))
	return call(&C.vs_pcl_source{kind: C.VS_PCL_SOURCE_PATH, path: cpath})
}

// Convert gives the letter's text, every line ended by "\n".  The library
// converts into a block of its own, copied into the string and freed: at
// its peak the call holds the text twice.  A file that is not a letter is
// an error of kind ErrNotALetter; one that cannot be read, a
// *fs.PathError naming it.
func (o Options) Convert(path string) (text string, err error) {
	err = withSource(path, func(source *C.vs_pcl_source) error {
		return o.use(func(c *C.vs_pcl_converter) error {
			var data *C.char
			var size C.size_t
			if result := C.vspcl_convert_to_buffer(c, source, &data, &size); result != C.VS_PCL_OK {
				return failure(c, result, path, "")
			}
			text = string(unsafe.Slice((*byte)(unsafe.Pointer(data)), size))
			C.vspcl_free(unsafe.Pointer(data))
			return nil
		})
	})
	return text, err
}

// ConvertFile writes the letter's text to the file dst as pcl2txt -o
// does, the library writing it: beside dst and renamed over it once
// whole, so that on any error a file already at dst stands as it was and
// nothing new is left.  A dst that is src, also through a link, is
// refused (ErrSameFile) before anything is written; a device or a FIFO is
// written in place.  A failed write is a *fs.PathError naming dst.
func (o Options) ConvertFile(src, dst string) error {
	return withSource(src, func(source *C.vs_pcl_source) error {
		cdst, err := cPath("output", dst)
		if err != nil {
			return err
		}
		defer C.free(unsafe.Pointer(cdst))
		return o.use(func(c *C.vs_pcl_converter) error {
			if result := C.vspcl_convert_to_path(c, source, cdst); result != C.VS_PCL_OK {
				return failure(c, result, src, dst)
			}
			return nil
		})
	})
}

// Detect tells whether the file is a letter, reading its header line
// alone: the format's name ("PC File 5.0 - Letter") for a letter, else an
// error of kind ErrNotALetter saying why (ErrLooseHeader too when only
// Options.Loose would convert it), or a *fs.PathError.
func (o Options) Detect(path string) (format string, err error) {
	err = withSource(path, func(source *C.vs_pcl_source) error {
		return o.use(func(c *C.vs_pcl_converter) error {
			if result := C.vspcl_detect(c, source); result != C.VS_PCL_OK {
				return failure(c, result, path, "")
			}
			format = C.GoString(C.vspcl_module_format_name(c))
			return nil
		})
	})
	return format, err
}
