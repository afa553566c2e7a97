#include "ffshader/stub_ffe_neighbours.h"

namespace zticd {

unsigned ffeReleaseHwShaderCalls = 0;

void ffeReleaseHwShader(HwContext*, HwShader*) { ++ffeReleaseHwShaderCalls; }

std::vector<uint32_t> ffeCreatedVertexProgram;
unsigned hwpCreateVertexShaderCalls = 0;

int32_t hwpCreateVertexShader(HwContext*, const uint32_t* tokens, uint32_t count, HwShader** shader) {
  ++hwpCreateVertexShaderCalls;
  ffeCreatedVertexProgram.assign(tokens, tokens + count);
  *shader = nullptr;
  return static_cast<int32_t>(0x80004005u);
}

}  // namespace zticd
