// Lowering of the model-4 resource operations: the sample and fetch forms,
// handed to the sample emitter with the resource swizzle as the result
// swizzle, their checks, and DISCARD.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Source 1 a resource (LD, LD_MS, RESINFO); and source 2 a sampler (the
// sample forms); source 0 a resource or the rasterizer (SAMPLE_POS,
// SAMPLE_INFO). 1 or 0.
uint32_t scCheckLd(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckSample(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckSamplePos(ScCompileOptions* options, const ScInstr* instr);

// The sample and fetch forms: 1, or 0 when the sample emitter fails.
uint32_t scLowerSample(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerSampleC(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerSampleCLz(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerSampleL(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerSampleD(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerSampleB(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerLod(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerGather4(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerLd(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The multisample fetch: the sample index (source 2) travels with its own
// selectors in source 4.
uint32_t scLowerLdMs(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Clears the pixel's keep mask where source 0 is non-zero (test for
// non-zero) or zero; marks the program as discarding. 1, or 0 when an
// emission fails.
uint32_t scLowerDiscard(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
