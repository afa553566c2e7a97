// Lowering of the model-4 resource queries that read the compiler's own
// constant block: the sample slots of resources, RESINFO, SAMPLE_INFO and
// SAMPLE_POS.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// The sampler set of the compile state (128 bits) of the resources whose
// sample information a program reads.
constexpr uint32_t kScSetSampleInfoResources = 4;

// What the compiler's constant block keeps for resource r (the block laid
// out first when it is not): query 1 its information slot, 2 the offset of
// the rasterizer's vectors (the multisampled resource count A: its sample
// information at + A, its positions at + 4A; 0 when none is), 3 its
// sample slot (the next one, on first use); 0 for other queries.
uint32_t scResourceInfoSlot(ScInstr* instr, uint32_t r, uint32_t query);
// The constant-buffer load by index from the buffer that holds the block
// (when it does not lie in constant registers): `load` reads the index in
// source 0, the load's immediate names that buffer and `base`, the
// register the index counts from.
uint32_t scLoadFromConstantBlock(ScInstr* load, uint32_t base, ScMachineInstr** cursor);
// RESINFO: (width, height, depth or array size) at the level source 0
// names, each at least 1, and the level count; zeros for a level at or past
// the count.
uint32_t scLowerResinfo(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerSampleInfo(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerSampleInfoRasterizer(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// SAMPLE_POS: the position of the sample that source 1 names.
uint32_t scLowerSamplePos(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerSamplePosRasterizer(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
