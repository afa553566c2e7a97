// Stand-ins for what the fixed-function emulation calls of parts not built
// yet: hardware shader creation from a token program and the release of a
// compiled shader. They never build a shader; each call is counted so that
// the callers' tests can see what was handed over.
#pragma once

#include <cstdint>

namespace zticd {

struct CilDevice;
struct HwContext;
struct HwShader;

// Compiles a pixel token program into a hardware shader: not built, so it
// gives no shader and fails (0x80004005).
int32_t hwpCreatePixelShader(HwContext* hw, const uint32_t* tokens, uint32_t tokenCount, HwShader** shader);
// Releases a compiled shader's hardware resources: records the call only.
void scReleaseShader(CilDevice* device, HwShader* shader);

struct FfeNeighbourCalls {
  uint32_t createPixelShader;
  uint32_t lastTokenCount;
  uint32_t firstTokenOfLast;
  uint32_t releaseShader;
  HwShader* lastReleased;
};
extern FfeNeighbourCalls ffeNeighbourCalls;

}  // namespace zticd
