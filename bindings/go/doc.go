// Package vspcl converts PC File 5.0 letters to UTF-8 text through
// libvs_pcl_host, the host library of the libvs_pcl filter module, with
// cgo over vs_pcl_host.h.
//
//	text, err := vspcl.Convert("letter.pcl")
//	if errors.Is(err, vspcl.ErrNotALetter) { ... }
//
// Convert gives a letter's text; ConvertFile writes it to a file, as
// pcl2txt -o does (the library writes beside the file and renames, and
// refuses an output that is the source); ConvertTo and ConvertReader
// write it into an io.Writer, from a file or an io.Reader; Detect tells
// whether a file is a letter.  The package functions use the zero
// Options; the same methods of an Options value take its encoding,
// header check and threads.  Goroutines may convert at once: each call
// takes a converter of the library's that no other call holds.
//
// Errors: a file that is not a letter is an *Error of kind ErrNotALetter
// (errors.Is), a failed open, read or write a *fs.PathError naming the
// file, with the errno (errors.Is(err, fs.ErrNotExist) and the like).
//
// Finding the library.  The headers come from the source tree
// (${SRCDIR}/../../include) when the package is built; the library is
// opened when the first call is made, with dlopen: libvs_pcl_host.so.1
// in the folder $VS_PCL_LIBDIR names (a build folder: build/ after
// cmake --preset release), and only there when it is set; else through
// the system loader's search, where an installed libvs-pcl-host1 is.
// Nothing of it is linked, so building needs neither the library nor a
// setting, and a program finds the library as the Python package's build
// does.  The library then loads the module from its own folder.  A
// library that cannot be opened, or lacks a call, is an error of kind
// ErrModule from every call.
package vspcl
