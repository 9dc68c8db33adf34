/*
 * vs_pcl.h - the host's view of libvs_pcl, the filter module for
 * "PC File 5.0 - Letter" documents.
 *
 * The module is a plugin: a host loads libvs_pcl.so with dlopen, looks up
 * VwGetRtns and reaches every per-document routine through the table it
 * fills.  The module calls back only through the So routines the host
 * installs, the operations of the host's VwHostFile, and the five host
 * functions declared at the end of this file, which it imports by name: they
 * must be in the global scope when the module is loaded, defined by the
 * executable (and exported from it) or by a shared library it links or
 * loads with RTLD_GLOBAL, such as libvs_pcl_host (vs_pcl_host.h).  On
 * Windows the module is vs_pcl.dll, loaded with LoadLibrary and looked up
 * with GetProcAddress, and it imports the five from vs_pcl_host.dll (see
 * the end of this file).
 *
 * Per document a host calls, in this order:
 *   VwAllocProc, VwLocalUp, VwSetUser / VwSetSoRtn, VwStreamOpen,
 *   VwStreamSection, VwStreamRead (repeatable; VwStreamTell/VwStreamSeek and
 *   VwGetData/VwSetData between reads), VwStreamClose, VwLocalDown,
 *   VwFreeProc.
 *
 * Results: 0 for success, -1 from the stream operations when the host
 * failed, 9 from VwStreamOpen for a file that is not a letter.  VwGetInfo
 * alone answers 1 for a known code and 0 otherwise.  The module shows and
 * logs nothing, keeps no writable global state and takes no lock: a VwProc
 * and its VwStream serve one document and one caller at a time; separate
 * documents may be converted on separate threads.
 */
#ifndef VS_PCL_H
#define VS_PCL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* VW_API marks what the module exports (the names of its version script,
 * and on Windows of the .def made from it): dllexport on Windows and
 * default visibility elsewhere while the module is built.  For everyone
 * else it is empty, on Windows too: a host never links the module but
 * loads it (dlopen, LoadLibrary), so there is no import library for a
 * dllimport to name, and code that compiles the module's sources in (as
 * its white-box tests do) needs none. */
#if defined(VS_PCL_BUILDING_MODULE) && defined(_WIN32)
#define VW_API __declspec(dllexport)
#elif defined(VS_PCL_BUILDING_MODULE)
#define VW_API __attribute__((visibility("default")))
#else
#define VW_API
#endif

/* ------------------------------------------------------------------------
 * What the platform decides.  The module is built and tested on x86-64,
 * aarch64, s390x (64-bit, big-endian) and i686 (32-bit) from the same
 * sources; these are the only figures that differ between them.
 *
 *                       x86-64, aarch64, s390x     i686
 *   pointer width W     8                          4
 *   byte order          little (s390x: big)        little
 *   VwProc size         1296                       652
 *   slot position p     at byte 64 + 8 (p - 1)     at byte 36 + 4 (p - 1)
 *
 * - Every entry of the routine table (VwRtn), every So routine slot, the
 *   user pair and the memory handle are W bytes wide.
 * - Numbers the module stores for the host are in the platform's own byte
 *   order: VwPclId.id, every VwGetInfo value (2 or 4 bytes) and the save
 *   word of VwGetData / VwSetData.  Read them as the numbers they are
 *   (uint16_t, uint32_t), never byte by byte.
 * - The VwProc record is opaque and a host never needs its layout; its
 *   size is what VwAllocProc asks of SYSNativeAlloc.
 * - The 64-bit pair (seek64 / tell64) carries 64-bit file positions on
 *   every platform, 32-bit ones included, so reading straight on goes past
 *   4 GiB anywhere; the 32-bit interface (VwStreamTell, VwStreamSeek, seek,
 *   tell) serves positions 0 to 2^31 - 1 on every platform.
 */

/* ------------------------------------------------------------------------
 * Opaque records.  Their layout is the module's own; a host holds only
 * their addresses.
 */
typedef struct VwProc VwProc;     /* one document's record */
typedef struct VwStream VwStream; /* buffered reader over a VwHostFile */

/* ------------------------------------------------------------------------
 * The routine table.
 *
 * VwGetRtns writes entries 0 to 35 of the host's table and never reads it;
 * the table must have room for VW_RTN_COUNT entries.  An entry is written
 * only when the interface version reaches it (see VwGetRtns); the others
 * keep what the host put there.  Null entries hold no routine.
 */
typedef void (*VwRtn)(void);

enum {
    VW_RTN_STREAM_OPEN = 0,         /* VwStreamOpen,   version >= 1  */
    VW_RTN_STREAM_SECTION = 1,      /* VwStreamSection              */
    VW_RTN_STREAM_READ = 2,         /* VwStreamRead                 */
    VW_RTN_STREAM_TELL = 3,         /* VwStreamTell                 */
    VW_RTN_STREAM_SEEK = 4,         /* VwStreamSeek                 */
    VW_RTN_GET_INFO = 5,            /* VwGetInfo                    */
    VW_RTN_GET_DATA = 6,            /* VwGetData                    */
    VW_RTN_SET_DATA = 7,            /* VwSetData                    */
    VW_RTN_LOCAL_UP = 8,            /* VwLocalUp                    */
    VW_RTN_LOCAL_DOWN = 9,          /* VwLocalDown                  */
    VW_RTN_ALLOC_PROC = 10,         /* VwAllocProc                  */
    VW_RTN_FREE_PROC = 11,          /* VwFreeProc                   */
    VW_RTN_SET_USER = 12,           /* VwSetUser                    */
    VW_RTN_SET_SO_RTN = 13,         /* VwSetSoRtn                   */
    VW_RTN_STREAM_CLOSE = 14,       /* VwStreamClose                */
                                    /* 15, 16: null, version >= 1    */
    VW_RTN_STREAM_READ_RECORD = 17, /* VwStreamReadRecord           */
    VW_RTN_DO_SPECIAL = 18,         /* VwDoSpecial,    version >= 19 */
                                    /* 19-22: null,    version >= 23 */
                                    /* 23-33: null,    version >= 30 */
                                    /* 34, 35: null,   every call    */
    VW_RTN_COUNT = 36
};

/* The interface version this header describes: every entry is written. */
#define VW_INTERFACE_VERSION 30

/*
 * Fills the host's table for the given interface version, compared as an
 * unsigned 16-bit number: entries 34 and 35 are set to null on every call;
 * version 0 writes nothing else; versions 1 and above write entries 0-17;
 * above 18 also entry 18; above 22 also the nulls 19-22; above 29 also the
 * nulls 23-33.  Gives no result: the table is its only output.
 * Safe to call from any thread, before any VwProc exists.
 */
VW_API void VwGetRtns(VwRtn *table, uint16_t interfaceVersion);

/* ------------------------------------------------------------------------
 * Module information.
 *
 * VwGetInfo stores the value of information code 1-13 at the start of
 * buffer, in exactly the width listed, and returns 1; for any other code it
 * returns 0 and writes nothing.  Numbers are in the platform's byte order.
 * The buffer is not size-checked: it must hold the listed width.
 *
 *   code  value                                   width
 *   1     4                                       2
 *   2     64                                      2
 *   3     16                                      2
 *   4     400                                     2
 *   5     440                                     2
 *   6     1                                       2
 *   7     VwPclId.id (1043)                       2
 *   8     build date, "Mmm dd yyyy" and a NUL     12 (day space-padded)
 *   9     build time, "hh:mm:ss" and a NUL        9
 *   10    0                                       2
 *   11    0                                       2
 *   12    0x12345678                              4
 *   13    0                                       4
 *
 * The build date and time are UTC, fixed when the build tree is configured;
 * with SOURCE_DATE_EPOCH set they are that moment, so builds are
 * reproducible.
 */
enum {
    VW_INFO_FIRST = 1,
    VW_INFO_ID = 7,
    VW_INFO_BUILD_DATE = 8,
    VW_INFO_BUILD_TIME = 9,
    VW_INFO_MAGIC = 12,
    VW_INFO_LAST = 13
};
#define VW_INFO_BUILD_DATE_SIZE 12
#define VW_INFO_BUILD_TIME_SIZE 9
/* The widths of the table above, code 1 first: an initialiser for an
 * array of VW_INFO_LAST bytes. */
#define VW_INFO_WIDTHS                                                         \
    {                                                                          \
        2, 2, 2, 2, 2, 2, 2, VW_INFO_BUILD_DATE_SIZE, VW_INFO_BUILD_TIME_SIZE, \
            2, 2, 4, 4                                                         \
    }

VW_API int32_t VwGetInfo(void *buffer, uint16_t infoCode);

/* ------------------------------------------------------------------------
 * Exported data.
 */

/* The identification record: 360 bytes, no padding. */
typedef struct VwFormatId {
    uint16_t id;    /* 1043 */
    uint8_t type;   /* 120, also byte 0 of the FileInfo record */
    char name[357]; /* "PC File 5.0 - Letter", NUL-filled */
} VwFormatId;

VW_API extern const VwFormatId VwPclId;

/*
 * Points at a 31-byte marker: a NUL, "ZEP_VER=" and the module's version
 * (five numbers joined by full stops), then two NULs.  Read as a text it is
 * empty; the marker begins at version + 1.
 */
#ifdef VW_DECLARE_VERSION_MARKER
/* Declared only where asked for (the module's own source), since a host may
 * have a global of that name. */
VW_API extern const char *const version;
#endif
#define VW_VERSION_MARKER_SIZE 31
/* The version the marker of this module holds. */
#define VW_MODULE_VERSION "8.5.8.210.2512230113"

/* The four dot-command tags, each three characters and a NUL:
 * ".GR", ".EG", ".FO", ".FF". */
VW_API extern const char VwPclInit[4][4];

/* ------------------------------------------------------------------------
 * The per-document record and the So routines.
 */

/*
 * A So routine is the host's output function installed under a number from
 * 1 to 150 (119 and 120 have no slot).  The module calls each with its own
 * arguments and then the user pair given to VwSetUser.  It calls only these,
 * each with exactly the arguments shown, and reads each routine's address
 * from the VwProc at the moment of the call:
 */
enum {
    VW_SO_CHAR = 1,         /* each character: code 32-255, never negative */
    VW_SO_READ_SETUP = 3,   /* second call of every read: 14 */
    VW_SO_BREAK = 5,        /* (1, 0) at a line end, (2, 0) at the end */
    VW_SO_SECTION = 18,     /* (0, 0, 0) once per VwStreamSection */
    VW_SO_READ_BEGIN = 141, /* first call of every read: (12, 1, 0, 0) */
    VW_SO_FIRST = 1,
    VW_SO_LAST = 150
};

typedef void (*VwSoRtn)(void); /* as passed to VwSetSoRtn */

typedef void (*VwSoCharRtn)(int32_t ch, uintptr_t user1, uintptr_t user2);
typedef void (*VwSoReadSetupRtn)(int32_t a, uintptr_t user1, uintptr_t user2);
/* Only the low 16 bits of the answer count: 0 goes on, anything else stops
 * the conversion at once. */
typedef int32_t (*VwSoBreakRtn)(int32_t kind, int32_t arg, uintptr_t user1,
                                uintptr_t user2);
typedef void (*VwSoSectionRtn)(int32_t a, int32_t b, int32_t c, uintptr_t user1,
                               uintptr_t user2);
typedef void (*VwSoReadBeginRtn)(int32_t a, int32_t b, int32_t c, int32_t d,
                                 uintptr_t user1, uintptr_t user2);

/*
 * Creates a zeroed VwProc through SYSNativeAlloc and SYSNativeLock; the
 * block stays locked until VwFreeProc.  Returns null when SYSNativeAlloc
 * answers 0.  When SYSNativeLock gives no address, the handle just
 * allocated is given back (SYSNativeFree) and the result is null: nothing
 * of the host's is leaked.
 */
VW_API VwProc *VwAllocProc(void);

/* SYSNativeUnlock then SYSNativeFree with the record's handle; the record
 * is not touched after the unlock.  A null proc is ignored. */
VW_API void VwFreeProc(VwProc *proc);

/* Stores the user pair passed as the last two arguments of every So call;
 * the module never interprets it. */
VW_API void VwSetUser(uintptr_t user1, uintptr_t user2, VwProc *proc);

/*
 * Installs a So routine under its number.  A null routine installs
 * SODummy.  Numbers below 1, above 150, 119 and 120 change nothing.
 * VwLocalUp resets every slot to SODummy, so install after it.
 */
VW_API void VwSetSoRtn(int16_t number, VwSoRtn routine, VwProc *proc);

/*
 * The routine in every slot the host has not filled.  It does nothing and
 * answers 0, so a host that installs no break routine (5) gets the whole
 * document.  The module recognises it and does not call it at all.
 */
VW_API int32_t SODummy(void);

/* Copy the 32-bit save word out of / into the VwProc.  VwStreamOpen sets it
 * to 0. */
VW_API void VwGetData(uint32_t *buffer, VwProc *proc);
VW_API void VwSetData(const uint32_t *buffer, VwProc *proc);

/* ------------------------------------------------------------------------
 * The host's file.
 *
 * A VwHostFile is a table of operations; the module calls each with the
 * table's own address as the first argument, so a host embeds it as the
 * first member of its own file record.  Entries 0, 2 and 6 are never called
 * (they may be null).  Results are tested only against 0.
 */
typedef struct VwHostFile VwHostFile;

typedef int32_t (*VwFileReadFn)(VwHostFile *file, void *buffer, uint32_t size,
                                uint32_t *count);
typedef int32_t (*VwFileSeekFn)(VwHostFile *file, int32_t origin,
                                uint32_t offset);
typedef int32_t (*VwFileTellFn)(VwHostFile *file, uint32_t *position);
typedef int32_t (*VwFileQueryFn)(VwHostFile *file, int32_t code, uintptr_t arg);
typedef int32_t (*VwFileSeek64Fn)(VwHostFile *file, int32_t origin,
                                  int64_t offset);
typedef int32_t (*VwFileTell64Fn)(VwHostFile *file, int64_t *position);

enum {
    VW_SEEK_SET = 0,     /* origin: from the start of the file */
    VW_SEEK_END = 2,     /* origin: from its end */
    VW_QUERY_SEEK64 = 24 /* query: answer 0 to offer seek64/tell64 */
};

struct VwHostFile {
    VwRtn reserved0;
    /* 1: read at most size bytes to the start of buffer, store the count
     * (0 at the end of the file) into *count, answer 0; anything else is a
     * failure.  A count above size is treated as a failure too, so no byte
     * from beyond the buffer is ever served. */
    VwFileReadFn read;
    VwRtn reserved2;
    /* 3: origin VW_SEEK_SET or VW_SEEK_END; answer 0 on success. */
    VwFileSeekFn seek;
    /* 4: store the current position, answer 0 on success. */
    VwFileTellFn tell;
    /* 5: asked VW_QUERY_SEEK64 with arg 0 before every read. */
    VwFileQueryFn query;
    VwRtn reserved6;
    /* 7, 8: used, from VW_SEEK_SET only, when query answers 0 and both are
     * present; the 32-bit pair otherwise. */
    VwFileSeek64Fn seek64;
    VwFileTell64Fn tell64;
};

/* ------------------------------------------------------------------------
 * The stream: the module's buffered reader over the host's file.
 */

/*
 * Wraps the file in a new VwStream stored into *stream, with a buffer of
 * global option 112 KiB (UTGetGlobalOption), or 2048 bytes when the host
 * has no value.  An option value of 0, or of VW_OPTION_BUFFER_KIB_LIMIT
 * (2097152 KiB, 2 GiB) or more, is out of range and also gives 2048 bytes (an
 * empty buffer would read every file as empty).  Stores null when the Stream or
 * its buffer cannot be allocated (nothing stays allocated).  In every case, as
 * its last step, resets the proc's So routine slots to SODummy.  Calls no
 * file operation.
 */
VW_API void VwLocalUp(VwHostFile *file, VwStream **stream, VwProc *proc);

/* Frees the stream and its buffer and stores its file into *file, neither
 * moved nor closed.  Given null (what a failed VwLocalUp stored) it frees
 * nothing and stores null. */
VW_API void VwLocalDown(VwStream *stream, VwHostFile **file);

/*
 * The Stream's position: the file position of the next byte the Stream
 * will take.  It is defined at every moment but one:
 *   - between the module's routines;
 *   - during So routines 141, 3 and 18: where the read starts;
 *   - during So routine 5: at a line end (1, 0) the first byte of the next
 *     line, at the closing calls the end of the data;
 *   - during every VwHostFile operation the module calls: where the next
 *     byte is to come from (for a refill's query, tell, seek and read, the
 *     position about to be read; for a seek from the start, its target).
 * It is not defined during So routine 1: over a run of characters the
 * conversion keeps its place to itself, and VwStreamTell there reports
 * some earlier place.
 *
 * VwStreamTell may be called wherever the position is defined.
 * VwStreamSeek may be called between the module's routines and from So
 * routine 5; from So routine 5 it takes effect at once, and when the
 * routine answers 0 the conversion goes on from the new position as on a
 * fresh line.  It must not be called from So routine 1 or from a
 * VwHostFile operation.
 */

/* Stores the Stream's position; calls no file operation; answers 0.
 * Positions are 32-bit: 0 to 2^31 - 1 are served. */
VW_API int32_t VwStreamTell(VwStream *stream, uint32_t *position);

/*
 * Returns to a position that VwStreamTell reported: inside the buffered
 * bytes without any file operation, elsewhere by seek.  Answers 0, or -1
 * when the host's seek failed; the position is taken all the same and the
 * next read seeks there again.
 */
VW_API int32_t VwStreamSeek(VwStream *stream, const uint32_t *position);

/* ------------------------------------------------------------------------
 * The letter.
 */

/* FileInfo: the host's record, at least VW_FILEINFO_MIN_SIZE bytes.  The
 * module writes bytes 0-7 (0x78 0 0 0 0 1 1 0) and the format name with its
 * NUL from byte 24, and nothing else. */
#define VW_FILEINFO_MIN_SIZE 45
#define VW_FILEINFO_NAME_OFFSET 24

/* VwStreamOpen's answers */
enum { VW_OPEN_LETTER = 0, VW_OPEN_NOT_LETTER = 9 };

/*
 * Recognises and opens a letter: fills fileInfo, sets the proc's document
 * fields (save word 0), learns the file's size by seeking to its end and
 * back, and scans the header line ";<number>,...<LF>".  Answers 0 when the
 * file is a letter, leaving the stream at the first byte of the body, and 9
 * otherwise (also when the host cannot seek to the end).  fileId and
 * reserved are not read.
 */
VW_API int32_t VwStreamOpen(VwStream *stream, int32_t fileId, void *reserved,
                            void *fileInfo, VwProc *proc);

/* Calls So routine 18 with (0, 0, 0) once; answers 0. */
VW_API int32_t VwStreamSection(VwStream *stream, VwProc *proc);

/*
 * Converts the body from the stream's position: So routines 141 and 3,
 * then 1 for each character and, at each line end, 1 with a space and 5
 * with (1, 0); at the end of the data the closing calls.  When So routine 5
 * answers non-zero in its low 16 bits it returns at once, the stream at the
 * next line (where VwStreamTell from So routine 5 puts it too); a later
 * call resumes there as on a fresh line.  A read failure
 * counts as the end of the data.  Answers 0 always.  On a proc that
 * VwStreamOpen never opened there are no tags, so no dot command matches.
 */
VW_API int32_t VwStreamRead(VwStream *stream, VwProc *proc);

/* ------------------------------------------------------------------------
 * Routines the table offers that do nothing.
 */
VW_API void VwStreamClose(VwStream *stream, VwProc *proc);
VW_API void VwStreamReadRecord(VwStream *stream, uint32_t record, VwProc *proc);
VW_API int32_t VwDoSpecial(VwStream *stream, uint32_t request,
                           uint32_t parameter, VwProc *proc); /* answers 0 */
VW_API void VwGetSectionDataFunc(void);                       /* no entry */
VW_API void VwSetSectionDataFunc(void);                       /* no entry */

/* ------------------------------------------------------------------------
 * Functions the host must provide: the module imports them and never
 * defines them.  They come from the executable, exported, or from a shared
 * library in the global scope (libvs_pcl_host defines all five).
 *
 * On Windows a DLL takes each import from a DLL named when it is linked,
 * never from the program, so vs_pcl.dll imports the five from
 * vs_pcl_host.dll.  The host library's DLL has that name; a host with its
 * own five builds a small DLL of that name that exports them, e.g. with
 * mingw-w64 and a .def file holding "EXPORTS" and the five names:
 *
 *     x86_64-w64-mingw32-gcc -shared -o vs_pcl_host.dll my_host.c my_host.def
 *
 * (with MSVC: cl /LD my_host.c /link /DEF:my_host.def /OUT:vs_pcl_host.dll).
 * Windows finds it as it finds any DLL that a DLL imports: one of that name
 * already loaded in the process first, then the program's folder, then the
 * system's search order; put it beside the program, or load it first.
 */

typedef uintptr_t VwMemHandle; /* 0 is no handle */

/* A handle for a new block of size bytes, or 0 when out of memory. */
VwMemHandle SYSNativeAlloc(uint32_t size);
/* The block's address, valid until the unlock; null if it has none. */
void *SYSNativeLock(VwMemHandle handle);
int32_t SYSNativeUnlock(VwMemHandle handle); /* answer not looked at */
int32_t SYSNativeFree(VwMemHandle handle);   /* answer not looked at */

/*
 * Copies global option `option` into value (at most *size bytes; the module
 * passes a 16-byte area and *size = 16) and answers 0, or answers non-zero
 * when it has no value.  The module asks only option 112, the read buffer
 * size in KiB, as an unsigned 32-bit number at the start of the area.
 */
#define VW_OPTION_BUFFER_KIB 112
/* Option 112 values from this many KiB (2 GiB) up are out of range, as 0
 * is: the module then reads with its 2048-byte default (see VwLocalUp). */
#define VW_OPTION_BUFFER_KIB_LIMIT 2097152u
int32_t UTGetGlobalOption(uint32_t option, void *value, uint32_t *size);

#ifdef __cplusplus
}
#endif

#endif /* VS_PCL_H */
