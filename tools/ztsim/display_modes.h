// ztsim display --modes: the mode lists of a started adapter's outputs.
#pragma once

#include <cstdint>

struct AdapterContext;
namespace ztplat {
struct DxgkAdapter;
}

namespace ztsim {
void printDisplayModes(const AdapterContext* adapter);
// The modes source 0 can take, as the graphics kernel learns them from the
// driver; false when the driver gave none.
bool printSourceModes(ztplat::DxgkAdapter* adapter);
// A mode change of source 0 through the driver's VidPN DDIs, with the DDIs
// called and the mode afterwards; false when it failed.
bool setSourceMode(ztplat::DxgkAdapter* adapter, uint32_t width, uint32_t height, uint32_t hertz);
}  // namespace ztsim
