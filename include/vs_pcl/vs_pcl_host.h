/*
 * vs_pcl_host.h - libvs_pcl_host, a ready host for the libvs_pcl module that
 * any program can call, from C or through a foreign-function interface.
 *
 * The library defines the five host functions the module imports, loads the
 * module, and runs the whole per-document sequence behind a handful of
 * calls: open a converter, choose its settings, then convert, trace or
 * detect documents through it.  Link with -lvs_pcl_host (pkg-config
 * vs_pcl_host), or dlopen libvs_pcl_host.so.1 with RTLD_LOCAL or
 * RTLD_GLOBAL alike.
 *
 *     vs_pcl_converter *c;
 *     if (vs_pcl_open(NULL, &c) == VS_PCL_OK) {
 *         vs_pcl_source src = {VS_PCL_SOURCE_PATH, "letter.pcl"};
 *         if (vs_pcl_convert_to_fd(c, &src, 1) != VS_PCL_OK)
 *             fprintf(stderr, "%s\n", vs_pcl_message(c));
 *     }
 *     vs_pcl_close(c);
 *
 * Results.  Every call that can fail answers a vs_pcl_result and leaves a
 * message on the converter (vs_pcl_message) and, for VS_PCL_IO_ERROR, the
 * errno (vs_pcl_errno); a success clears both (vs_pcl_module_info, which
 * only reads the converter, leaves them as they are).  Nothing is printed,
 * nothing exits or aborts, and no C++ exception leaves the library.
 *
 * Threads.  A converter serves one thread at a time: its settings and its
 * message are its own.  Separate converters may convert on separate threads
 * at once, each with its own settings: the module asks its read buffer size
 * of the host through UTGetGlobalOption, which has no context, so the
 * library answers on each thread from the converter converting there.
 * vs_pcl_open and vs_pcl_close may be called from any thread.
 */
#ifndef VS_PCL_HOST_H
#define VS_PCL_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "vs_pcl/vs_pcl.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VS_PCL_HOST_API __attribute__((visibility("default")))

/* Results.  New codes may be added after the last. */
typedef enum vs_pcl_result {
    VS_PCL_OK = 0,
    VS_PCL_NOT_LETTER =
        1,                /* the source is not a letter; the message says why */
    VS_PCL_IO_ERROR = 2,  /* a read, write or open failed: see vs_pcl_errno */
    VS_PCL_NO_MEMORY = 3, /* the module or the library ran out of memory */
    VS_PCL_MODULE_ERROR = 4, /* the module could not be found or loaded */
    VS_PCL_INVALID_ARGUMENT =
        5,             /* a null, an unknown name or a value out of range */
    VS_PCL_STOPPED = 6 /* the caller's write callback asked to stop */
} vs_pcl_result;

typedef struct vs_pcl_converter vs_pcl_converter; /* opaque */

/*
 * Opens a converter on the module at module_path, or, given null, at
 * $VS_PCL_MODULE when set and not empty, else libvs_pcl.so in the folder
 * this library was loaded from (the install's library folder, or the
 * Python package's own folder).  A path without a slash is taken in the
 * current folder, never searched for.
 *
 * Stores a converter into *converter whenever memory allows, also when the
 * answer is not VS_PCL_OK (then it holds only the message, and every other
 * call on it answers VS_PCL_MODULE_ERROR); it must be given to vs_pcl_close.
 * Stores null and answers VS_PCL_NO_MEMORY when even that cannot be made.
 *
 * Before it loads the module the library makes its own symbols global
 * (dlopen of itself with RTLD_NOLOAD | RTLD_GLOBAL), so that the module's
 * imports resolve even when the library itself was loaded with RTLD_LOCAL.
 *
 * Settings of a new converter: encoding cp437, strict header check, read
 * buffer 64 KiB.
 */
VS_PCL_HOST_API int vs_pcl_open(const char *module_path,
                                vs_pcl_converter **converter);

/* Unloads the module (when no other converter holds it) and frees the
 * converter.  Null is ignored. */
VS_PCL_HOST_API void vs_pcl_close(vs_pcl_converter *converter);

/* The message of the last call that failed on the converter, "" after a
 * success; valid until the next call on it.  Never null (for a null
 * converter, a fixed text). */
VS_PCL_HOST_API const char *vs_pcl_message(const vs_pcl_converter *converter);

/* The errno behind the last VS_PCL_IO_ERROR, else 0. */
VS_PCL_HOST_API int vs_pcl_errno(const vs_pcl_converter *converter);

/* ------------------------------------------------------------------------
 * Settings, kept on the converter for every later document.
 */

/* How bytes 128 to 255 become UTF-8: "cp437" (also "ibm437", "437"),
 * "latin1" (also "iso-8859-1", "l1") or "raw" (the bytes as they are), in
 * any letter case.  VS_PCL_INVALID_ARGUMENT for another name, with a message
 * that lists these. */
VS_PCL_HOST_API int vs_pcl_set_encoding(vs_pcl_converter *converter,
                                        const char *name);

/*
 * strict (non-zero, the default): a document is a letter only when the
 * module takes it and it starts as stored letters do, ';', one to ten
 * digits, then ','.  The module alone takes any file with a ';', a ',' and
 * then a line feed.  Loose (0): the module's verdict alone.
 */
VS_PCL_HOST_API int vs_pcl_set_strict_header(vs_pcl_converter *converter,
                                             int strict);

/* The module's read buffer in KiB, 1 to VW_OPTION_BUFFER_KIB_LIMIT - 1;
 * VS_PCL_INVALID_ARGUMENT outside. */
VS_PCL_HOST_API int vs_pcl_set_buffer_kib(vs_pcl_converter *converter,
                                          uint32_t kib);

/*
 * The threads vs_pcl_convert_to_buffer may convert one letter on: 1 (the
 * default) converts on the calling thread alone; 0 is one per CPU the
 * process may run on; more than 64 count as 64.  With more than one, a
 * letter of 4 MiB or more read from a path or a descriptor is recognised
 * first, then cut at line ends into pieces of some 512 KiB that convert on
 * threads started for the call (the calling thread among them) and are
 * joined before it returns; the text, and every answer, is the same as on
 * one thread.  Meanwhile the library holds, beside the joined block, the
 * texts of the pieces that wait for an earlier one, and reserves room for
 * the whole text at once (address space of 1.25 to 2.5 times the letter,
 * of which the text touches its size).  A thread that cannot start leaves
 * its share to the others.  Other calls convert on one thread.
 */
VS_PCL_HOST_API int vs_pcl_set_jobs(vs_pcl_converter *converter, unsigned jobs);

/* ------------------------------------------------------------------------
 * Sources: where a document is read from.
 */
typedef enum vs_pcl_source_kind {
    VS_PCL_SOURCE_PATH = 0,     /* path: a file opened, read and closed */
    VS_PCL_SOURCE_FD = 1,       /* fd: from its current offset on */
    VS_PCL_SOURCE_MEMORY = 2,   /* data, size: not copied */
    VS_PCL_SOURCE_HOST_FILE = 3 /* file: the caller's own file operations */
} vs_pcl_source_kind;

/*
 * Only the fields of the kind are read.  A descriptor stays the caller's:
 * it is read from its offset on, and put back at that offset after.  One that
 * cannot seek (a pipe, a terminal) is first read to its end into an
 * unnamed temporary file, since recognition needs the size.  A host file
 * is used as the module's VwHostFile from its position 0 (see vs_pcl.h);
 * the strict header check reads its first bytes through it first.
 */
typedef struct vs_pcl_source {
    vs_pcl_source_kind kind;
    const char *path;
    int fd;
    const void *data;
    size_t size;
    VwHostFile *file;
} vs_pcl_source;

/* ------------------------------------------------------------------------
 * Documents.
 */

/*
 * Receives the text (or trace) in order, in chunks of at most 64 KiB, so
 * memory stays flat on a letter of any size; size is never 0.  Answer 0 to
 * go on; anything else stops the document at the next line end with
 * VS_PCL_STOPPED, and nothing more is written.
 */
typedef int (*vs_pcl_write_fn)(void *context, const char *data, size_t size);

/*
 * Converts a letter to UTF-8 text, every line ended by "\n", trailing
 * spaces removed.  Answers VS_PCL_OK, VS_PCL_NOT_LETTER (nothing written),
 * VS_PCL_IO_ERROR when a read of the source failed (the text written so
 * far stands), VS_PCL_STOPPED, VS_PCL_NO_MEMORY.
 */
VS_PCL_HOST_API int vs_pcl_convert(vs_pcl_converter *converter,
                                   const vs_pcl_source *source,
                                   vs_pcl_write_fn write, void *context);

/* The same into a descriptor, written in full at its offset; a failed
 * write answers VS_PCL_IO_ERROR with the write's errno. */
VS_PCL_HOST_API int vs_pcl_convert_to_fd(vs_pcl_converter *converter,
                                         const vs_pcl_source *source, int fd);

/* The same into a block the library allocates: *text (NUL-terminated, the
 * NUL not counted in *size), to be given to vs_pcl_free.  On any answer
 * but VS_PCL_OK, *text is null and *size 0.  A large letter converts on
 * the threads vs_pcl_set_jobs allows. */
VS_PCL_HOST_API int vs_pcl_convert_to_buffer(vs_pcl_converter *converter,
                                             const vs_pcl_source *source,
                                             char **text, size_t *size);

/* Frees what vs_pcl_convert_to_buffer gave; null is ignored. */
VS_PCL_HOST_API void vs_pcl_free(void *text);

/*
 * Every So routine call of the module, one line each, as
 *   141 12 1 0 0 | 3 14 | 1 CODE ['CHAR'] | 5 KIND ARG | 18 0 0 0
 * (the character shown for 33 to 126).  Not a letter: VS_PCL_NOT_LETTER,
 * and the calls of the open, if any, have been written.
 */
VS_PCL_HOST_API int vs_pcl_trace(vs_pcl_converter *converter,
                                 const vs_pcl_source *source,
                                 vs_pcl_write_fn write, void *context);

/*
 * Recognition only: VS_PCL_OK for a letter, VS_PCL_NOT_LETTER with the
 * reason in the message ("not a PC File 5.0 letter", or "loose header:
 * REASON" when only the module takes it).  Reads the header line, not the
 * body.
 */
VS_PCL_HOST_API int vs_pcl_detect(vs_pcl_converter *converter,
                                  const vs_pcl_source *source);

/*
 * Where the body of the last document recognised as a letter began, in
 * bytes from the document's start: just past its header line.  Set by every
 * call that reads a document (vs_pcl_detect the cheapest); 0 after one that
 * was not a letter.  A host that cuts a large letter into pieces, each
 * behind a header line of its own, to convert them on several threads, cuts
 * only here or later.
 */
VS_PCL_HOST_API uint64_t vs_pcl_body_offset(const vs_pcl_converter *converter);

/* ------------------------------------------------------------------------
 * The module.  The texts stay valid until vs_pcl_close.
 */

/* The path the module was loaded from. */
VS_PCL_HOST_API const char *vs_pcl_module_path(
    const vs_pcl_converter *converter);
/* Its version, the five numbers of its version marker, or "unknown". */
VS_PCL_HOST_API const char *vs_pcl_module_version(
    const vs_pcl_converter *converter);
/* Its format name, "PC File 5.0 - Letter". */
VS_PCL_HOST_API const char *vs_pcl_module_format_name(
    const vs_pcl_converter *converter);

/* Its identification record (see VwPclId), or null when it is not loaded. */
VS_PCL_HOST_API const VwFormatId *vs_pcl_module_format_id(
    const vs_pcl_converter *converter);

/* Information code 1 to 13 (see VwGetInfo) into buffer, which must hold
 * its width; VS_PCL_INVALID_ARGUMENT for another code or a smaller size. */
VS_PCL_HOST_API int vs_pcl_module_info(const vs_pcl_converter *converter,
                                       uint16_t code, void *buffer,
                                       size_t size);

/* ------------------------------------------------------------------------
 * The host functions the module imports, defined and exported here (their
 * contracts are in vs_pcl.h).  A converter's buffer size is the answer to
 * option 112 on the thread it converts on; elsewhere no option has a value.
 */
VS_PCL_HOST_API VwMemHandle SYSNativeAlloc(uint32_t size);
VS_PCL_HOST_API void *SYSNativeLock(VwMemHandle handle);
VS_PCL_HOST_API int32_t SYSNativeUnlock(VwMemHandle handle);
VS_PCL_HOST_API int32_t SYSNativeFree(VwMemHandle handle);
VS_PCL_HOST_API int32_t UTGetGlobalOption(uint32_t option, void *value,
                                          uint32_t *size);

#ifdef __cplusplus
}
#endif

#endif /* VS_PCL_HOST_H */
