#pragma once
#include "host_bridge.h"

namespace orvo {

// Fills the update facility of the host (check, download and install) when this build has one.
void installUpdaterFacility(HostFacilities &facilities);

} // namespace orvo
