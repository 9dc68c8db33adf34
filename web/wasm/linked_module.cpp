// The module's routine table, from the statically linked symbols.
// The module is linked into the page: its version marker is one of them.
#define VW_DECLARE_VERSION_MARKER
#include "linked_module.h"

namespace vs_pcl_web {

namespace {

vs_host::ModuleApi Link() {
    vs_host::ModuleApi api;
    VwGetRtns(api.table, VW_INTERFACE_VERSION);
    vs_host::TakeRoutines(&api);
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
