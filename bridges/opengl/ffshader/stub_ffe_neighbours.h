// Stand-ins for the neighbours of the fixed-function vertex emulation that
// are not built yet: hardware shader creation and release.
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

namespace zticd {

// Creates a hardware vertex shader from a token program as the shader
// creation path does. The stand-in keeps a copy of the last program and
// creates nothing: *shader becomes null and the result is 0x80004005.
int32_t hwpCreateVertexShader(HwContext* hw, const uint32_t* tokens, uint32_t count, HwShader** shader);
// The last program the stand-in was given, and its number of calls.
extern std::vector<uint32_t> ffeCreatedVertexProgram;
extern unsigned hwpCreateVertexShaderCalls;

}  // namespace zticd
