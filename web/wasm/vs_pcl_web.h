/*
 * vs_pcl_web.h - what the page's WebAssembly module exports: one file's
 * bytes, already in the module's memory, converted to UTF-8 text or only
 * judged, with the module and the host's text path linked in statically.
 *
 * The text leaves through the import vs_pcl_web_text (text_sink.js), one
 * block at a time as it is written: the page never holds the whole text in
 * the module's memory.  Calls are not reentrant; a worker makes one at a
 * time.
 */
#ifndef VS_PCL_WEB_H
#define VS_PCL_WEB_H

#include <stddef.h>
#include <stdint.h>

#include "vs_pcl/vs_pcl_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The answers are the host library's extended results (vs_pcl_host.h), as
 * pcl2txt judges a file: VS_PCL_OK for a letter converted (or, detecting,
 * recognised), VS_PCL_NOT_LETTER when the module does not take it,
 * VS_PCL_NOT_LETTER_LOOSE_HEADER when the module takes it and the strict
 * header check does not, VS_PCL_NO_MEMORY, and VS_PCL_INVALID_ARGUMENT for
 * an unknown encoding. */

/*
 * Converts the `size` bytes at `data` to text in `encoding` (the names
 * pcl2txt -e takes: cp437, latin1, raw and their other spellings), handed
 * to vs_pcl_web_text block by block.  Writes into `detail` (at most
 * `detailSize` bytes with the NUL) the format name of a letter, or why it
 * is not one: for a loose header the reason pcl2txt gives after
 * "loose header: "; for a file the module does not take, where the module
 * gives no reason, the strict header check's when it has one.
 */
int vs_pcl_web_convert(const uint8_t *data, size_t size, const char *encoding, char *detail,
                       size_t detailSize);

/* The same judgement without converting: no text is handed on. */
int vs_pcl_web_detect(const uint8_t *data, size_t size, char *detail, size_t detailSize);

/*
 * Decodes `size` bytes of a name written on a PC (a zip member's, without
 * its UTF-8 flag) as code page 437, as pcl2txt decodes such names, into
 * `out` (at most `outSize` bytes, no NUL; 3 a byte always suffice).
 * Answers how many bytes it wrote.
 */
size_t vs_pcl_web_decode_dos(const uint8_t *bytes, size_t size, char *out, size_t outSize);

/*
 * Imported from JavaScript: `size` bytes of text at `data`, valid only
 * during the call, and how many bytes of the file the module has read so
 * far, for a progress bar.
 */
void vs_pcl_web_text(const char *data, size_t size, size_t read);

#ifdef __cplusplus
}
#endif

#endif /* VS_PCL_WEB_H */
