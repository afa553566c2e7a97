// The check and lowering handlers of the Direct3D-9 texture operations of
// pixel models 1.x to 3.0 (ids 64-87, 93, 95, 113), with their shared
// workers. Most rewrite a copy of the instruction into the sample form and
// hand it to scEmitSample; the model-1 forms first emit their own
// arithmetic (bump mapping, matrix rows, reflection, depth).
//
// Host constants: c[226 + m] the bump-environment matrix of stage m as
// (M00, M01, M10, M11), c[234 + m] its luminance (scale, offset).
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

constexpr uint32_t kScBumpMatrixConstant = 226;
constexpr uint32_t kScBumpLuminanceConstant = 234;
// The texture-coordinate input of stage n (register number n).
constexpr uint32_t kScRegTexCoordInput = 39;
constexpr uint32_t kScRegImmediate = 37;
// The pixel's kill mask (component x) and the compare scratch (component w).
constexpr uint32_t kScKillMaskPredicate = 0x4200;
constexpr uint32_t kScKillComparePredicate = 0x4006;
// Program flag: the program writes depth.
constexpr uint32_t kScProgramWritesDepth = 0x1;

uint32_t scCheckTexcoord(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckTexkill(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckTex(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckTexbem(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckTexreg2rgb(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckTexm3x2depth(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckTexm3x3spec(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckTexdepth(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckTexldd(ScCompileOptions* options, const ScInstr* instr);
// The lowering hints of the two gradients (texldd and internal id 104):
// source 2 gains 0x20008, source 3 becomes 0x20000. Always 1.
uint32_t scPrepareTexldd(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scCheckTexldl(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckInternal113(ScCompileOptions* options, const ScInstr* instr);
// ps_1_<lowestMinor> to ps_1_3, source 0 and result texture registers, the
// source's number below the result's.
uint32_t scCheckTexm3x3Operands(const ScInstr* instr, uint32_t lowestMinor);

uint32_t scLowerTexcoord(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexkill(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTex(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexbem(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexbeml(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexreg2ar(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexreg2gb(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexreg2rgb(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexm3x2pad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexm3x2tex(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexm3x3tex(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexm3x3(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexm3x3spec(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexm3x3vspec(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexdp3(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexdp3tex(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexm3x2depth(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexdepth(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexldl(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerTexldd(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerInternal113(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

// Shared workers.
uint32_t scLowerBumpEnvMap(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t luminance);
uint32_t scLowerTexDotProduct(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t sample);
// DP3 rows of a matrix operation ending at stage m: x from the first pad
// entry, y from the second (three rows) or the instruction's own source,
// z (three rows) from the instruction's own source.
uint32_t scEmitMatrixRows(uint32_t stage, ScCompileState* state, ScCompileOptions* options, ScMachineInstr** cursor,
                          uint32_t resultType, uint32_t resultNumber, uint32_t resultModifier, uint32_t sourceType,
                          uint32_t sourceNumber, uint32_t sourceModifier, uint32_t threeRows);
uint32_t scLowerTexReflect(ScCompileOptions* options, ScInstr* instr, const ScOperand* eye, ScMachineInstr** cursor);
// depth.x = r.x / r.y, or 1.0 when r.y is 0.
uint32_t scEmitDepthFromRatio(ScCompileOptions* options, const ScOperand* reg, uint32_t resultModifier,
                              ScCompileState* state, ScMachineInstr** cursor);

}  // namespace zticd
