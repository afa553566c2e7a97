// Stand-ins for the neighbours of the fixed-function vertex emulation that
// are not built yet: the release of a cached hardware shader.
#pragma once

#include <cstdint>
#include <vector>

namespace zticd {

struct HwContext;
struct HwShader;

// Releases a hardware shader as the shader destruction path does. The
// stand-in only counts its calls: nothing is released.
void ffeReleaseHwShader(HwContext* hw, HwShader* shader);
// Calls of ffeReleaseHwShader since the start, for tests.
extern unsigned ffeReleaseHwShaderCalls;

}  // namespace zticd
