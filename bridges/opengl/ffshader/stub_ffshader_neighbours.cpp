// The stand-ins of stub_ffshader_neighbours.h.
#include "ffshader/stub_ffshader_neighbours.h"

namespace zticd {

std::vector<FfeProgramNeighbourCall> ffeProgramNeighbourCalls;

namespace {
void record(const char* name, uint32_t value = 0) { ffeProgramNeighbourCalls.push_back({name, value}); }
}  // namespace

void ffeUpdateTexCoordOutputsGlsl(GlContext*, HwContext*) { record("ffeUpdateTexCoordOutputsGlsl"); }
void ffeUpdateFragmentInputKey(GlContext*, HwContext*) { record("ffeUpdateFragmentInputKey"); }
void ffeUpdateTexCoordOutputsProgram(GlContext*, HwContext*, uint32_t inputMask) {
  record("ffeUpdateTexCoordOutputsProgram", inputMask);
}

}  // namespace zticd
