// Stand-ins for the steps of make-current and lose-current that belong to
// modules not built yet (the device's post-open set-up is the adapter
// opening's stand-in). Each records its call by name in
// hwContextNeighbourCalls, in order with the context-creation steps.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct CilDevice;
struct DrawableDevice;
struct GlContext;
struct HwContext;


}  // namespace zticd
