// Stand-ins for what the fixed-function emulation calls of parts not built
// yet.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct CilDevice;
struct ScCompileState;
struct GlContext;
struct HwContext;
struct HwShader;


}  // namespace zticd

#include "hw/hw_arb_select.h"
