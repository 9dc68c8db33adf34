// The module's routine table, from the statically linked symbols.
#include "linked_module.h"

namespace vs_pcl_web {

namespace {

// F is deduced from the field `entry` points at, so the field's declared type decides the
// signature. The cast accepts any pairing, so index and field must be matched by hand.
template <typename F>
void Take(const VwRtn *table, int index, F *entry) {
    *entry = reinterpret_cast<F>(table[index]);
}

vs_host::ModuleApi Link() {
    vs_host::ModuleApi api;
    // Must run before the Take calls, which read the entries it fills through `t`.
    VwGetRtns(api.table, VW_INTERFACE_VERSION);
    const VwRtn *t = api.table;
    Take(t, VW_RTN_STREAM_OPEN, &api.open);
    Take(t, VW_RTN_STREAM_SECTION, &api.section);
    Take(t, VW_RTN_STREAM_READ, &api.read);
    Take(t, VW_RTN_STREAM_TELL, &api.tell);
    Take(t, VW_RTN_STREAM_SEEK, &api.seek);
    Take(t, VW_RTN_STREAM_CLOSE, &api.close);
    Take(t, VW_RTN_GET_INFO, &api.getInfo);
    Take(t, VW_RTN_GET_DATA, &api.getData);
    Take(t, VW_RTN_SET_DATA, &api.setData);
    Take(t, VW_RTN_LOCAL_UP, &api.localUp);
    Take(t, VW_RTN_LOCAL_DOWN, &api.localDown);
    Take(t, VW_RTN_ALLOC_PROC, &api.allocProc);
    Take(t, VW_RTN_FREE_PROC, &api.freeProc);
    Take(t, VW_RTN_SET_USER, &api.setUser);
    Take(t, VW_RTN_SET_SO_RTN, &api.setSoRtn);
    // These two are linked symbols whose addresses are taken directly, not table entries.
    api.formatId = &VwPclId;
    api.versionMarker = &version;
    return api;
}

}  // namespace

const vs_host::ModuleApi &LinkedModule() {
    // Link() runs once, on the first call; later calls return the same object.
    static const vs_host::ModuleApi api = Link();
    return api;
}

}  // namespace vs_pcl_web
