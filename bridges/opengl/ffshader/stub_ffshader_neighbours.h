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

// Program kinds whose hardware side is not built yet: the GLSL binding.
// Each records its call by name; none gives a
// shader, so a stage that needs one is left without a program.
#include <string>
#include <vector>

#include "hw/hw_arb_select.h"

namespace zticd {

struct FfeProgramNeighbourCall {
  std::string name;
  uint32_t value;  // the call's target or dirty word, else 0
};
extern std::vector<FfeProgramNeighbourCall> ffeProgramNeighbourCalls;

// Vertex-key builders that read a program's outputs or inputs.
void ffeUpdateTexCoordOutputsGlsl(GlContext* gc, HwContext* hw);
void ffeUpdateFragmentInputKey(GlContext* gc, HwContext* hw);
void ffeUpdateTexCoordOutputsProgram(GlContext* gc, HwContext* hw, uint32_t inputMask);

}  // namespace zticd
