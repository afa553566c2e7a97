// What the per-draw program selection reads of the bound ARB programs, and
// the parameter uploads it asks for by target (0 vertex, 1 fragment).
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;
struct HwShader;

// What the selection reads of an ARB program's hardware record.
struct FfeArbProgramView {
  HwShader* shader;
  const int32_t* inputMap;
  uint32_t texCoordFields;    // low 24 bits: the per-unit coordinate counts it writes
  uint32_t texCoordInputMask; // the coordinate sets a fragment program reads
  uint32_t inputUsage;        // 0x20: the fragment program reads the fog coordinate
};

// Fills the view of the bound program of the target and makes its record the
// one the per-draw refresh works on; false (and an empty view) while the
// program has no hardware record.
bool hwpArbDescribeProgram(GlContext* gc, uint32_t target, FfeArbProgramView* view);
// The uploads of the bound program of the target: everything it reads, or
// the changed environment or local parameters it reads.
void hwpArbUploadAllParameters(GlContext* gc, uint32_t target);
void hwpArbUploadEnvParameters(GlContext* gc, uint32_t target);
void hwpArbUploadLocalParameters(GlContext* gc, uint32_t target);
// Per draw, for the program the selection made current: the state its
// bindings read that changed since the last draw.
void hwpPrepareProgramDraw(void* program, GlContext* gc, HwContext* hw);

}  // namespace zticd
