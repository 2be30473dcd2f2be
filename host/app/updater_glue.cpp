#include "updater_glue.h"

namespace orvo {

void installUpdaterFacility(HostFacilities &)
{
    // The signed-update facility is wired here; without it the bridge refuses update commands.
}

} // namespace orvo
