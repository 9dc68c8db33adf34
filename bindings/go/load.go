// load.go: finding libvs_pcl_host and opening it, once a process.

package vspcl

/*
#cgo CFLAGS: -I${SRCDIR}/../../include
#cgo LDFLAGS: -ldl
#include "library.h"
#include <stdlib.h>
*/
import "C"

import (
	"os"
	"sync"
	"unsafe"
)

// The library's file name, as its package installs it and a build folder
// holds it.
const libraryName = "libvs_pcl_host.so.1"

var library struct {
	once sync.Once
	err  error
}

// load opens the library the first time it is called, and answers the
// same thereafter: from $VS_PCL_LIBDIR when set, with no other place tried
// (a folder named on purpose is never passed over for another library),
// else through the system loader's search, where an installed library is.
func load() error {
	library.once.Do(func() {
		path := libraryName
		if dir := os.Getenv("VS_PCL_LIBDIR"); dir != "" {
			// Joined by hand: filepath.Join("." , name) would drop the
			// slash that keeps dlopen from searching.
			path = dir + string(os.PathSeparator) + libraryName
		}
		cpath := C.CString(path)
		defer C.free(unsafe.Pointer(cpath))
		if reason := C.vspcl_load(cpath); reason != nil {
			library.err = &Error{Message: "cannot load libvs_pcl_host: " + C.GoString(reason), result: C.VS_PCL_MODULE_ERROR}
		}
	})
	return library.err
}
