/* The routine table handed to the host, and the routines it offers that do
 * nothing.  Written in C so that the table, cast function addresses and
 * all, is constant data rather than something built at load time. */
#include "vs_pcl/vs_pcl.h"

typedef struct TableEntry {
    VwRtn routine;       /* null: an entry that holds no routine */
    uint16_t minVersion; /* written when the interface version reaches it */
} TableEntry;

#define ENTRY(routine) ((VwRtn)(routine))

/* One row per entry, in entry order.  Entries 34 and 35 are written on
 * every call, version 0 included. */
static const TableEntry kRoutineTable[VW_RTN_COUNT] = {
    {ENTRY(VwStreamOpen), 1},       /* 0 */
    {ENTRY(VwStreamSection), 1},    /* 1 */
    {ENTRY(VwStreamRead), 1},       /* 2 */
    {ENTRY(VwStreamTell), 1},       /* 3 */
    {ENTRY(VwStreamSeek), 1},       /* 4 */
    {ENTRY(VwGetInfo), 1},          /* 5 */
    {ENTRY(VwGetData), 1},          /* 6 */
    {ENTRY(VwSetData), 1},          /* 7 */
    {ENTRY(VwLocalUp), 1},          /* 8 */
    {ENTRY(VwLocalDown), 1},        /* 9 */
    {ENTRY(VwAllocProc), 1},        /* 10 */
    {ENTRY(VwFreeProc), 1},         /* 11 */
    {ENTRY(VwSetUser), 1},          /* 12 */
    {ENTRY(VwSetSoRtn), 1},         /* 13 */
    {ENTRY(VwStreamClose), 1},      /* 14 */
    {0, 1},                         /* 15 */
    {0, 1},                         /* 16 */
    {ENTRY(VwStreamReadRecord), 1}, /* 17 */
    {ENTRY(VwDoSpecial), 19},       /* 18 */
    {0, 23},                        /* 19 */
    {0, 23},                        /* 20 */
    {0, 23},                        /* 21 */
    {0, 23},                        /* 22 */
    {0, 30},                        /* 23 */
    {0, 30},                        /* 24 */
    {0, 30},                        /* 25 */
    {0, 30},                        /* 26 */
    {0, 30},                        /* 27 */
    {0, 30},                        /* 28 */
    {0, 30},                        /* 29 */
    {0, 30},                        /* 30 */
    {0, 30},                        /* 31 */
    {0, 30},                        /* 32 */
    {0, 30},                        /* 33 */
    {0, 0},                         /* 34 */
    {0, 0},                         /* 35 */
};

void VwGetRtns(VwRtn *table, uint16_t interfaceVersion) {
    for (int i = 0; i < VW_RTN_COUNT; ++i) {
        if (interfaceVersion >= kRoutineTable[i].minVersion) table[i] = kRoutineTable[i].routine;
    }
}

void VwStreamClose(VwStream *stream, VwProc *proc) {
    (void)stream;
    (void)proc;
}

void VwStreamReadRecord(VwStream *stream, uint32_t record, VwProc *proc) {
    (void)stream;
    (void)record;
    (void)proc;
}

int32_t VwDoSpecial(VwStream *stream, uint32_t request, uint32_t parameter, VwProc *proc) {
    (void)stream;
    (void)request;
    (void)parameter;
    (void)proc;
    return 0;
}

void VwGetSectionDataFunc(void) {}
void VwSetSectionDataFunc(void) {}
