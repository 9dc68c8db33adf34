// errors.go: the library's answers as Go errors.  The extended result says
// what happened and which file it is about; the message is only shown.

package vspcl

/*
#include "library.h"
*/
import "C"

import (
	"errors"
	"io/fs"
	"syscall"
)

// The kinds of failure, for errors.Is; the error itself is an *Error.
var (
	// ErrNotALetter: the source is not a PC File 5.0 letter.
	ErrNotALetter = errors.New("not a PC File 5.0 letter")
	// ErrLooseHeader: only the module takes the source, not the stored
	// letters' header check (Options.Loose converts it); an error of this
	// kind is also ErrNotALetter.
	ErrLooseHeader = errors.New("loose header")
	// ErrSameFile: the output is the source, also through a link; nothing
	// was written.
	ErrSameFile = errors.New("the output is the source")
	// ErrInvalidArgument: an option the library refuses, such as an
	// unknown encoding.
	ErrInvalidArgument = errors.New("invalid argument")
	// ErrNoMemory: the library or the module ran out of memory.
	ErrNoMemory = errors.New("out of memory")
	// ErrModule: libvs_pcl_host, or the module it loads, could not be
	// found or loaded.
	ErrModule = errors.New("the module could not be loaded")
)

// The kind of each result, primary or extended, that has one.
var kinds = map[C.int]error{
	C.VS_PCL_NOT_LETTER:                 ErrNotALetter,
	C.VS_PCL_NOT_LETTER_LOOSE_HEADER:    ErrLooseHeader,
	C.VS_PCL_INVALID_ARGUMENT:           ErrInvalidArgument,
	C.VS_PCL_INVALID_ARGUMENT_SAME_FILE: ErrSameFile,
	C.VS_PCL_NO_MEMORY:                  ErrNoMemory,
	C.VS_PCL_MODULE_ERROR:               ErrModule,
}

// The I/O errors about a file named by the caller: the operation a
// *fs.PathError names, and whether the file is the destination.
var fileErrors = map[C.int]struct {
	op          string
	destination bool
}{
	C.VS_PCL_IO_ERROR_OPEN:   {"open", false},
	C.VS_PCL_IO_ERROR_READ:   {"read", false},
	C.VS_PCL_IO_ERROR_WRITE:  {"write", true},
	C.VS_PCL_IO_ERROR_OUTPUT: {"output", true},
}

// Error is a failure the library reported, other than a read or write of
// a file named by the caller (a *fs.PathError).
type Error struct {
	Path    string // the source that is not a letter; "" for the others, whose message names what it is about
	Message string // the library's message
	result  C.int  // the extended result
	errno   syscall.Errno
}

func (e *Error) Error() string {
	if e.Path == "" {
		return e.Message
	}
	return e.Path + ": " + e.Message
}

// Is reports the error's kind and, for an extended result, its primary
// result's kind too.
func (e *Error) Is(target error) bool {
	kind, ok := kinds[e.result]
	if ok && kind == target {
		return true
	}
	kind, ok = kinds[primary(e.result)]
	return ok && kind == target
}

// Unwrap gives the errno behind an I/O error that names no file of the
// caller's (the spool of a stream: the message names its folder), for
// errors.Is(err, fs.ErrPermission) and the like.
func (e *Error) Unwrap() error {
	if e.errno == 0 {
		return nil
	}
	return e.errno
}

// failure is the error for result, the answer of the last call on c;
// source and destination are the names an error about a file carries.
func failure(c *C.vs_pcl_converter, result C.int, source, destination string) error {
	extended := C.vspcl_extended_result(c)
	if primary(extended) != result { // a converter that could not even be made
		extended = result
	}
	message := C.GoString(C.vspcl_message(c))
	switch result {
	case C.VS_PCL_NOT_LETTER: // the one message that does not name its file
		return &Error{Path: source, Message: message, result: extended}
	case C.VS_PCL_IO_ERROR:
		errno := syscall.Errno(C.vspcl_errno(c))
		if errno == 0 {
			errno = syscall.EIO
		}
		if file, ok := fileErrors[extended]; ok {
			path := source
			if file.destination {
				path = destination
			}
			return &fs.PathError{Op: file.op, Path: path, Err: errno}
		}
		return &Error{Message: message, result: extended, errno: errno}
	}
	return &Error{Message: message, result: extended}
}

// primary is VS_PCL_PRIMARY, a macro cgo cannot call.
func primary(result C.int) C.int { return result & 0xff }
