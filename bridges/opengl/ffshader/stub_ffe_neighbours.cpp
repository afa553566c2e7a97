/*
 * Counts the calls of ffeReleaseHwShader and leaves the shader untouched.
 */
#include "ffshader/stub_ffe_neighbours.h"

namespace zticd {

unsigned ffeReleaseHwShaderCalls = 0;

void ffeReleaseHwShader(HwContext*, HwShader*) { ++ffeReleaseHwShaderCalls; }

}  // namespace zticd
