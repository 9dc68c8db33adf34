// The temporary names a run has made: registered while they exist, so
// that a handled signal removes them (interrupts.h).
#pragma once

#include "vs_pcl/vs_pcl_host.h"

namespace pcl2txt {

// The hooks through which libvs_pcl_host makes, publishes and removes its
// temporary names: inside a NameGuard, registered for the handler.
const vs_pcl_name_hooks &LibraryNameHooks();

// Unlinks every registered name; safe in a signal handler.
void RemoveTemporaryNames();

}  // namespace pcl2txt
