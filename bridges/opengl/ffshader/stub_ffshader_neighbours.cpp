// The stand-ins of stub_ffshader_neighbours.h.
#include "ffshader/stub_ffshader_neighbours.h"

namespace zticd {

FfeNeighbourCalls ffeNeighbourCalls = {};

int32_t hwpCreatePixelShader(HwContext*, const uint32_t* tokens, uint32_t tokenCount, HwShader** shader) {
  ++ffeNeighbourCalls.createPixelShader;
  ffeNeighbourCalls.lastTokenCount = tokenCount;
  ffeNeighbourCalls.firstTokenOfLast = tokens && tokenCount ? tokens[0] : 0;
  if (shader) *shader = nullptr;
  return static_cast<int32_t>(0x80004005u);
}

void scReleaseShader(CilDevice*, HwShader* shader) {
  ++ffeNeighbourCalls.releaseShader;
  ffeNeighbourCalls.lastReleased = shader;
}

}  // namespace zticd
