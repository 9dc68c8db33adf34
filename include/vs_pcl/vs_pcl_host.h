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
 * message on the converter (vs_pcl_message), the extended result that says
 * what happened (vs_pcl_extended_result) and, for VS_PCL_IO_ERROR, the
 * errno (vs_pcl_errno); a success clears all three (vs_pcl_module_info,
 * which only reads the converter, leaves them as they are).  Nothing is
 * printed, nothing exits or aborts, no signal is raised in the caller
 * (writes into a pipe or socket whose reader has gone answer EPIPE, never
 * SIGPIPE), and no C++ exception leaves the library.
 *
 * Threads.  A converter serves one thread at a time: its settings and its
 * message are its own.  The calls that make files (vs_pcl_output_open,
 * _commit, vs_pcl_temporary_file) may also be made on a converter from
 * within its own write callback, on whichever thread that runs: they touch
 * only the message, which the converting call sets again as it returns.
 * Separate converters may convert on separate threads at once, each with its
 * own settings: the module asks its read buffer size of the host through
 * UTGetGlobalOption, which has no context, so the library answers on each
 * thread from the converter converting there. vs_pcl_open and vs_pcl_close may
 * be called from any thread.
 */
#ifndef VS_PCL_HOST_H
#define VS_PCL_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "vs_pcl/vs_pcl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* VS_PCL_HOST_API marks the library's calls.  On Windows a program links
 * vs_pcl_host.dll through its import library, so an includer gets
 * dllimport (a call straight through the import table) and the library's
 * own sources, built with VS_PCL_BUILDING_HOST_LIBRARY, dllexport.
 * Elsewhere it is default visibility: the library is built with hidden
 * visibility and exports what it marks (its version script says the same
 * names). */
#if defined(_WIN32) && defined(VS_PCL_BUILDING_HOST_LIBRARY)
#define VS_PCL_HOST_API __declspec(dllexport)
#elif defined(_WIN32)
#define VS_PCL_HOST_API __declspec(dllimport)
#else
#define VS_PCL_HOST_API __attribute__((visibility("default")))
#endif

/* The version of libvs_pcl_host this header comes with.  A later minor
 * version only adds; vs_pcl_host_version says which one is loaded. */
#define VS_PCL_HOST_VERSION_MAJOR 1
#define VS_PCL_HOST_VERSION_MINOR 0
#define VS_PCL_HOST_VERSION_PATCH 0
#define VS_PCL_HOST_VERSION "1.0.0"

/* The version of the library loaded, as "MAJOR.MINOR.PATCH". */
VS_PCL_HOST_API const char *vs_pcl_host_version(void);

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
    VS_PCL_STOPPED = 6 /* the write callback or vs_pcl_interrupt stopped it */
} vs_pcl_result;

/*
 * Extended results: the primary result in the low 8 bits, a detail above,
 * as vs_pcl_extended_result answers them.  The calls themselves answer the
 * primary result alone, so a caller that compares those keeps working;
 * VS_PCL_PRIMARY(extended) gives it back.  A primary result with no detail
 * is its own extended result.  New details may be added.
 */
#define VS_PCL_PRIMARY(extended) ((extended)&0xff)
enum vs_pcl_extended {
    /* The module takes the document; the strict header check does not. */
    VS_PCL_NOT_LETTER_LOOSE_HEADER = VS_PCL_NOT_LETTER | (1 << 8),
    /* The source could not be opened, or is not a file (a folder: EISDIR). */
    VS_PCL_IO_ERROR_OPEN = VS_PCL_IO_ERROR | (1 << 8),
    /* A read of the source failed. */
    VS_PCL_IO_ERROR_READ = VS_PCL_IO_ERROR | (2 << 8),
    /* The temporary file a stream is spooled into could not be made or
     * written; the message names its folder and TMPDIR. */
    VS_PCL_IO_ERROR_SPOOL = VS_PCL_IO_ERROR | (3 << 8),
    /* A write of the text into the caller's descriptor or output failed. */
    VS_PCL_IO_ERROR_WRITE = VS_PCL_IO_ERROR | (4 << 8),
    /* The output file could not be opened, made or put in place. */
    VS_PCL_IO_ERROR_OUTPUT = VS_PCL_IO_ERROR | (5 << 8),
    /* The output file is the source; nothing was written. */
    VS_PCL_INVALID_ARGUMENT_SAME_FILE = VS_PCL_INVALID_ARGUMENT | (1 << 8),
    /* vs_pcl_interrupt stopped it, not the write callback. */
    VS_PCL_STOPPED_INTERRUPT = VS_PCL_STOPPED | (1 << 8)
};

typedef struct vs_pcl_converter vs_pcl_converter; /* opaque */

/*
 * Opens a converter on the module at module_path, or, given null, at
 * $VS_PCL_MODULE when set and not empty, else vs_pcl/libvs_pcl.so under
 * the folder this library was loaded from (as installed), else libvs_pcl.so
 * in that folder itself (a build tree, or the Python package's own
 * folder).  A path without a slash is taken in the current folder, never
 * searched for.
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
 * buffer VS_PCL_DEFAULT_BUFFER_KIB.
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

/* The extended result of the last call on the converter (see enum
 * vs_pcl_extended): VS_PCL_OK after a success.  For a null converter,
 * VS_PCL_INVALID_ARGUMENT. */
VS_PCL_HOST_API int vs_pcl_extended_result(const vs_pcl_converter *converter);

/*
 * Asks the call converting on the converter to stop at the document's next
 * line end: it answers VS_PCL_STOPPED (extended VS_PCL_STOPPED_INTERRUPT),
 * as a write callback's stop does.  Safe from any thread and from a signal
 * handler.  Each call clears the request as it starts, so a request made
 * while no call converts is lost: a caller that cannot know whether the
 * call has begun repeats the request until the call returns.  Null is
 * ignored.
 */
VS_PCL_HOST_API void vs_pcl_interrupt(vs_pcl_converter *converter);

/* ------------------------------------------------------------------------
 * Settings, kept on the converter for every later document.
 */

/* How bytes 128 to 255 become UTF-8: "cp437" (also "ibm437", "437"); the
 * other DOS code pages "cp850", "cp852", "cp865", "cp866" (also "ibm850",
 * "850" and so on); "cp1252" (also "windows-1252", "1252"), whose five
 * undefined bytes become the C1 controls U+0081, U+008D, U+008F, U+0090
 * and U+009D; "latin1" (also "iso-8859-1", "l1"); or "raw" (the bytes as
 * they are), in any letter case.  Each table is iconv's of that name.
 * VS_PCL_INVALID_ARGUMENT for another name, with a message that lists
 * these. */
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

/* The most a document gets while no buffer is set: the module's own
 * default of 2 KiB costs a read every 2 KiB; 64 KiB measured best, and
 * still sits in a core's cache with the output block. */
#define VS_PCL_DEFAULT_BUFFER_KIB 64

/* The module's read buffer in KiB, 1 to VW_OPTION_BUFFER_KIB_LIMIT - 1;
 * VS_PCL_INVALID_ARGUMENT outside.  Until it is set, each document gets
 * VS_PCL_DEFAULT_BUFFER_KIB, or its own size rounded up to a KiB where
 * that is smaller and known before it is read (a path, a descriptor of a
 * regular file, bytes in memory), so that a small document costs no
 * larger buffer. */
VS_PCL_HOST_API int vs_pcl_set_buffer_kib(vs_pcl_converter *converter,
                                          uint32_t kib);

/*
 * The threads each text conversion (vs_pcl_convert, vs_pcl_convert_to_fd,
 * vs_pcl_convert_to_buffer, vs_pcl_convert_to_path) may convert one letter
 * on: 1 (the default) converts on the calling thread alone; 0 is one per
 * CPU the process may run on; more than 64 count as 64.  With more than
 * one, a letter of 4 MiB or more read from a path or a descriptor (or
 * spooled from a stream) is recognised first, then cut at line ends into
 * pieces of some 256 KiB that convert on threads started for the call (the
 * calling thread among them), all ended before it returns.  The text, and
 * every answer, is the same as on one thread, and it goes out in order as
 * it is made: one more thread of the call's writes each piece's text as
 * the piece ends, a descriptor's in one write a piece, while the others
 * convert.  A piece holds at most some 768 KiB of text until it has ended
 * and its turn has come, writing the rest straight to the destination at
 * its turn (waiting there for it), with at most two pieces a thread under
 * way, so memory stays bounded whatever the letter.  A letter that has no
 * place to cut is one piece, written straight to the destination.  The
 * write callback may then be called on any of the call's threads, one call
 * at a time and in order.  A thread that cannot start leaves its share to
 * the others; where the writer cannot start, or the process has a limit on
 * its address space, the piece whose turn it is writes.  vs_pcl_trace and
 * vs_pcl_detect run on the calling thread.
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
 * Only the fields of the kind are read; a null path, null data with a
 * size, a null file or an unknown kind is VS_PCL_INVALID_ARGUMENT.
 *
 * A path or a descriptor must be a regular file, a block device or a
 * stream.  A descriptor stays the caller's: it is read from its offset on,
 * and put back at that offset after.  On Windows a descriptor is the C
 * runtime's (_wopen, _fileno), in binary mode (_O_BINARY, _setmode): in
 * text mode the runtime would turn each line feed written into CR LF and
 * stop reading at a Ctrl-Z.  A regular file's size is what fstat
 * says, a block device's where its end lies.  A folder is
 * VS_PCL_IO_ERROR_OPEN with EISDIR at once.  A stream (a pipe, a FIFO
 * named by path, a socket, a terminal or another character device) is
 * first read to its end, also when it is non-blocking, into a temporary
 * file (vs_pcl_temporary_file), since recognition needs the size; its size
 * is then the bytes spooled.  vs_pcl_detect reads at most the first
 * VS_PCL_RECOGNITION_BYTES and one byte more of a path or descriptor, file
 * or stream, into memory:
 * a letter whose header line ends within them gets the verdict its whole
 * input would give, one whose header line is longer is not a letter, and
 * an endless stream is never read to its end.
 *
 * A host file is used as the module's VwHostFile from its position 0 (see
 * vs_pcl.h); the strict header check reads its first bytes through it
 * first.
 */
#define VS_PCL_RECOGNITION_BYTES (64 * 1024)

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
 * go on; anything else (a negative answer too) stops the document at the
 * next line end with VS_PCL_STOPPED, and the callback is not called again.
 */
typedef int (*vs_pcl_write_fn)(void *context, const char *data, size_t size);

/*
 * Converts a letter to UTF-8 text, every line ended by "\n", trailing
 * spaces removed.  Answers VS_PCL_OK, VS_PCL_NOT_LETTER (nothing written),
 * VS_PCL_IO_ERROR when the source could not be opened or a read of it
 * failed (the text written so far stands), VS_PCL_STOPPED,
 * VS_PCL_NO_MEMORY.  A read that fails is never taken as the end of the
 * document.
 */
VS_PCL_HOST_API int vs_pcl_convert(vs_pcl_converter *converter,
                                   const vs_pcl_source *source,
                                   vs_pcl_write_fn write, void *context);

/* The same into a descriptor, written in full at its offset; a failed
 * write answers VS_PCL_IO_ERROR (extended VS_PCL_IO_ERROR_WRITE) with the
 * write's errno, EPIPE for a pipe or socket whose reader has gone: the
 * caller's thread sees no SIGPIPE (it is blocked around each write, and
 * one the write raised is taken). */
VS_PCL_HOST_API int vs_pcl_convert_to_fd(vs_pcl_converter *converter,
                                         const vs_pcl_source *source, int fd);

/* The same into a block the library allocates: *text (NUL-terminated, the
 * NUL not counted in *size), to be given to vs_pcl_free.  On any answer
 * but VS_PCL_OK, *text is null and *size 0; a block that cannot grow is
 * VS_PCL_NO_MEMORY. */
VS_PCL_HOST_API int vs_pcl_convert_to_buffer(vs_pcl_converter *converter,
                                             const vs_pcl_source *source,
                                             char **text, size_t *size);

/* Frees what vs_pcl_convert_to_buffer gave; null is ignored. */
VS_PCL_HOST_API void vs_pcl_free(void *text);

/*
 * Decodes `size` bytes written on a PC that are not a letter's text (a file
 * name from an old disk, say) as `encoding` decodes a letter's bytes 128
 * to 255 ("cp437" and the other names vs_pcl_set_encoding takes; null: the
 * converter's encoding); bytes below 128 stay as they are.  Into a
 * NUL-terminated block, *text with *text_size bytes, for vs_pcl_free; on
 * any answer but VS_PCL_OK *text is null and *text_size 0.
 */
VS_PCL_HOST_API int vs_pcl_decode(vs_pcl_converter *converter,
                                  const char *encoding, const void *bytes,
                                  size_t size, char **text, size_t *text_size);

/* ------------------------------------------------------------------------
 * Output files: written whole or not at all.
 */

/*
 * Converts the source into the file at `path` as vs_pcl_output_open,
 * vs_pcl_convert_to_fd and vs_pcl_output_commit do: the file is replaced
 * only by the complete text, and on any answer but VS_PCL_OK an old file
 * stands as it was and nothing new is left.
 */
VS_PCL_HOST_API int vs_pcl_convert_to_path(vs_pcl_converter *converter,
                                           const vs_pcl_source *source,
                                           const char *path);

typedef struct vs_pcl_output vs_pcl_output; /* opaque */

/* The name stood for nothing when the caller looked: the output is made
 * new, and a file that appeared there meanwhile is never replaced
 * (VS_PCL_IO_ERROR_OUTPUT, EEXIST).  Spares a look-up per output. */
#define VS_PCL_OUTPUT_NEW 1u

/*
 * Opens an output at `path` for text that vs_pcl_output_commit puts in
 * place.  The text goes to the descriptor vs_pcl_output_fd gives.
 *
 * An output that is the source (given as `source`, or null for none),
 * also through links, hard or symbolic, and whatever its kind, is refused
 * before anything is made: VS_PCL_INVALID_ARGUMENT_SAME_FILE.  An existing
 * output that is not a regular file (a device, a FIFO, a socket) is
 * written in place, as a shell redirection would; a FIFO that no process
 * opens for reading within a second is refused (ENXIO).  A regular file,
 * or a new one, is written to a temporary file in its folder (unnamed
 * where the file system offers it, else a hidden ".NAME.XXXXXX", through
 * the name hooks) and put in place by a rename only when committed,
 * keeping the mode of the file it replaces and its owner and group where
 * the caller may set them (the group alone when only that may be kept); a
 * new file's mode is 0666 less the umask.  Through a symlink the link's
 * target is replaced, not the link; in a sticky folder that everyone may
 * write, a link is followed only when it belongs to the caller or to the
 * folder's owner, as the kernel's protected_symlinks rule does.  A regular
 * file the caller may not write is refused (EACCES), as cp refuses it.
 *
 * Answers VS_PCL_OK and stores the output, or VS_PCL_IO_ERROR_OUTPUT with
 * the errno, VS_PCL_INVALID_ARGUMENT_SAME_FILE, VS_PCL_NO_MEMORY; on
 * failure *output is null and nothing is left.
 */
VS_PCL_HOST_API int vs_pcl_output_open(vs_pcl_converter *converter,
                                       const char *path,
                                       const vs_pcl_source *source,
                                       unsigned flags, vs_pcl_output **output);

/* The descriptor to write the text into; the output's, closed by commit
 * or discard. */
VS_PCL_HOST_API int vs_pcl_output_fd(const vs_pcl_output *output);

/* Puts the written text in place and frees the output, also on failure
 * (VS_PCL_IO_ERROR_OUTPUT: the old file stands, the temporary is gone).
 * Refused with EINTR once the name hooks' enter answers non-zero. */
VS_PCL_HOST_API int vs_pcl_output_commit(vs_pcl_converter *converter,
                                         vs_pcl_output *output);

/* Removes what was written, leaves the old file as it was, and frees the
 * output.  Null is ignored. */
VS_PCL_HOST_API void vs_pcl_output_discard(vs_pcl_output *output);

/*
 * An unlinked temporary file, open for reading and writing, in $TMPDIR
 * (or /tmp when it is unset or empty), as the library spools streams:
 * unnamed where the file system offers it (O_TMPFILE), else made under a
 * fresh hidden name, through the name hooks, and unlinked at once.
 * Stores the descriptor, the caller's to close, or answers
 * VS_PCL_IO_ERROR_SPOOL with the message "cannot spool to DIR (TMPDIR):
 * CAUSE", as a failed spool of a stream does.
 */
VS_PCL_HOST_API int vs_pcl_temporary_file(vs_pcl_converter *converter, int *fd);

/*
 * What a program that removes its temporary names on a signal gives the
 * library, so that none of the library's is left behind either.  Every
 * named temporary file the library makes (an output's when the file
 * system has no unnamed ones or replaces a file, a spool's for the moment
 * between its creation and its unlinking) is made, renamed into place and
 * unlinked between enter and leave, which the program's handler waits
 * for: enter answers non-zero once a signal has arrived, and the library
 * then makes or publishes nothing (VS_PCL_IO_ERROR_OUTPUT or _SPOOL with
 * EINTR).  made registers a new name for the handler to remove and answers
 * a non-null token, or null when it cannot (the library then removes the
 * file and fails with ENOMEM); gone unregisters it once the name is no
 * longer the library's to remove.  All are called on the converting
 * thread, inside enter and leave, from any of the converter's calls.
 */
typedef struct vs_pcl_name_hooks {
    void *context;
    int (*enter)(void *context);
    void (*leave)(void *context);
    void *(*made)(void *context, const char *path);
    void (*gone)(void *context, void *token);
} vs_pcl_name_hooks;

/* Copies the hooks onto the converter; null, or a hook left null, is
 * none.  VS_PCL_INVALID_ARGUMENT for hooks that set enter without leave
 * or made without gone. */
VS_PCL_HOST_API int vs_pcl_set_name_hooks(vs_pcl_converter *converter,
                                          const vs_pcl_name_hooks *hooks);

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
 * reason in the message: "not a PC File 5.0 letter", or, extended
 * VS_PCL_NOT_LETTER_LOOSE_HEADER, "loose header: REASON" when only the
 * module takes it.  Reads the header line, not the body (of a path or a
 * descriptor, at most 64 KiB and a byte: see vs_pcl_source); a read that
 * fails there is VS_PCL_IO_ERROR_READ, never "not a letter".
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
 * Batches: many documents converted on the library's threads, each text
 * and answer handed back in the order the sources were added.
 *
 *     vs_pcl_batch *b;
 *     if (vs_pcl_batch_open(c, &b) == VS_PCL_OK &&
 *         vs_pcl_batch_add(b, sources, NULL, 0, n) == VS_PCL_OK) {
 *         vs_pcl_batch_result got[64];
 *         size_t count;
 *         while (vs_pcl_batch_next(b, VS_PCL_BATCH_WAIT_FOREVER, got, 64,
 *                                  &count) == VS_PCL_OK && count > 0)
 *             for (size_t i = 0; i < count; ++i)
 *                 use(got[i].index, got[i].result, got[i].text);
 *     }
 *     vs_pcl_batch_close(b);
 *
 * A batch converts as vs_pcl_convert_to_buffer (or vs_pcl_convert_to_path)
 * would on its converter,
 * with the converter's encoding, header check, buffer size and name hooks
 * as they are at vs_pcl_batch_open, each result the same (text, result,
 * extended result, errno and message).  It converts on as many threads of
 * its own as the converter's jobs say (vs_pcl_set_jobs: 0 one per CPU the
 * process may run on, at most 64), each letter on one of them (no letter
 * is cut in pieces), started as sources come and ended by
 * vs_pcl_batch_close.  Memory stays bounded: at most 16 results a
 * thread are converting or converted and not yet handed out (a thread
 * waits for room before it takes the next source), and a result's text is
 * freed by the next call of vs_pcl_batch_next or by vs_pcl_batch_close.
 *
 * A batch serves one thread at a time, as its converter does, and its
 * calls leave their message and result on the converter; the converter
 * must outlive the batch.  vs_pcl_interrupt on the converter, from any
 * thread or a signal handler, stops the batch: the conversions under way
 * stop at their next line end, nothing more is taken up, and
 * vs_pcl_batch_next answers VS_PCL_STOPPED (extended
 * VS_PCL_STOPPED_INTERRUPT) from then on, also when the request came
 * between its calls; it sees the request within some 10 ms.  Name hooks
 * are called one thread at a time (the batch holds a lock from enter to
 * leave), as they are for one converter.
 */
typedef struct vs_pcl_batch vs_pcl_batch; /* opaque */

/*
 * Opens a batch on a converter that loaded the module (else
 * VS_PCL_MODULE_ERROR), taking its settings; no thread starts until
 * sources are added.  Stores the batch, for vs_pcl_batch_close, or null
 * on failure (VS_PCL_INVALID_ARGUMENT, VS_PCL_NO_MEMORY).  A request of
 * vs_pcl_interrupt made before it is dropped, as at the start of any call
 * that converts.
 */
VS_PCL_HOST_API int vs_pcl_batch_open(vs_pcl_converter *converter,
                                      vs_pcl_batch **batch);

/*
 * Adds `count` sources after those added before; each is converted once,
 * numbered by its place from 0 over all the adds.  With `outputs` null, or
 * outputs[i] null, source i's text is handed out; else it goes into the
 * file at the path outputs[i] as vs_pcl_convert_to_path puts it there
 * (whole or not at all, the source refused as its own output), and its
 * result holds no text; `flags` are vs_pcl_output_open's for every output
 * of the call (VS_PCL_OUTPUT_NEW: the caller saw each name stand for
 * nothing, as a listing of the folder tells, and none is replaced; this
 * spares two look-ups an output, which threads writing into one folder
 * wait on), 0 otherwise.  The sources are checked first, as vs_pcl_convert
 * checks one: an invalid one is VS_PCL_INVALID_ARGUMENT naming its place
 * in this call, and none is added.  Paths are copied; memory (the data),
 * a descriptor and a host file stay the caller's, untouched by the
 * caller, until that source's result has been handed out by
 * vs_pcl_batch_next (or the batch closed): a descriptor is read and put
 * back at its offset, and a host file's operations called, on one of the
 * batch's threads.  Answers VS_PCL_STOPPED once the batch is stopped,
 * VS_PCL_NO_MEMORY when no thread at all could start (with threads
 * running, one that cannot start leaves its share to the others).
 */
VS_PCL_HOST_API int vs_pcl_batch_add(vs_pcl_batch *batch,
                                     const vs_pcl_source *sources,
                                     const char *const *outputs, unsigned flags,
                                     size_t count);

/* One source's answer, as vs_pcl_convert_to_buffer (or _to_path) and the
 * calls after it would have told it. */
typedef struct vs_pcl_batch_result {
    uint64_t index;      /* the source's place in the order added, from 0 */
    const char *text;    /* NUL-terminated UTF-8 text; null unless VS_PCL_OK
                            and no output was given */
    size_t size;         /* the text's bytes, the NUL not counted; else 0 */
    const char *message; /* why it failed (vs_pcl_message); "" on VS_PCL_OK */
    int32_t result;      /* the primary result (vs_pcl_result) */
    int32_t extended;    /* the extended result (enum vs_pcl_extended) */
    int32_t error;       /* the errno behind a VS_PCL_IO_ERROR, else 0 */
} vs_pcl_batch_result;

/* vs_pcl_batch_next's wait with no end. */
#define VS_PCL_BATCH_WAIT_FOREVER UINT32_MAX

/*
 * Hands out the results that are next in order and converted: waits up to
 * wait_ms milliseconds for the first of them, then stores it and those
 * after it that are ready too, at most `capacity`, into `results`, their
 * number into *count.  Their texts and messages stay valid until the next
 * call of vs_pcl_batch_next or vs_pcl_batch_close; freeing them is the
 * batch's.  Answers VS_PCL_OK with *count 0 when no result came within
 * the wait, or at once when every source added has been handed out
 * (vs_pcl_batch_waiting then says 0); VS_PCL_STOPPED (*count 0) once
 * stopped; VS_PCL_INVALID_ARGUMENT for a null batch, results or count, or
 * a capacity of 0.  A caller that must stay responsive (to its own
 * signals) waits briefly at a time.
 */
VS_PCL_HOST_API int vs_pcl_batch_next(vs_pcl_batch *batch, uint32_t wait_ms,
                                      vs_pcl_batch_result *results,
                                      size_t capacity, size_t *count);

/* The sources added whose results have not been handed out yet: the
 * caller's measure of how far ahead it has added.  0 for null. */
VS_PCL_HOST_API uint64_t vs_pcl_batch_waiting(const vs_pcl_batch *batch);

/*
 * Stops what is under way (at the next line end, as vs_pcl_interrupt
 * does), drops the sources not yet taken up, waits for the batch's
 * threads to end, and frees the batch with every result it holds, also
 * those not handed out.  A source given is then the caller's again.  Null
 * is ignored.  A read that blocks is not stopped, as in vs_pcl_convert:
 * the open of a FIFO named by path waits for its writer, and a blocking
 * descriptor of a silent stream for its bytes; the close waits with them.
 */
VS_PCL_HOST_API void vs_pcl_batch_close(vs_pcl_batch *batch);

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
