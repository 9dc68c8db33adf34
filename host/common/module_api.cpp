// A ModuleApi's routines, taken from the module's routine table: one way
// for the loader and for the page, which links the module in.
#include "module_loader.h"

namespace vs_host {

namespace {

template <typename F>
void Take(const VwRtn *table, int index, F *entry) {
    *entry = reinterpret_cast<F>(table[index]);
}

}  // namespace

void TakeRoutines(ModuleApi *api) {
    const VwRtn *t = api->table;
    Take(t, VW_RTN_STREAM_OPEN, &api->open);
    Take(t, VW_RTN_STREAM_SECTION, &api->section);
    Take(t, VW_RTN_STREAM_READ, &api->read);
    Take(t, VW_RTN_STREAM_TELL, &api->tell);
    Take(t, VW_RTN_STREAM_SEEK, &api->seek);
    Take(t, VW_RTN_STREAM_CLOSE, &api->close);
    Take(t, VW_RTN_GET_INFO, &api->getInfo);
    Take(t, VW_RTN_GET_DATA, &api->getData);
    Take(t, VW_RTN_SET_DATA, &api->setData);
    Take(t, VW_RTN_LOCAL_UP, &api->localUp);
    Take(t, VW_RTN_LOCAL_DOWN, &api->localDown);
    Take(t, VW_RTN_ALLOC_PROC, &api->allocProc);
    Take(t, VW_RTN_FREE_PROC, &api->freeProc);
    Take(t, VW_RTN_SET_USER, &api->setUser);
    Take(t, VW_RTN_SET_SO_RTN, &api->setSoRtn);
}

}  // namespace vs_host
