// Lowering of the declarations (see sc_lower_declarations.cpp). Every
// handler takes the options, the declaration and the cursor (null when the
// scan pass calls it) and returns 1; a declaration whose record is not
// built yet returns 0.
#pragma once

#include <cstdint>

#include "compiler/ir/sc_ir.h"

namespace zticd {

struct ScCompileOptions;

uint32_t scLowerDcl(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerD3D10DclRange(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerD3D10Dcl216(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDclConstantBuffer(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Appends the array's record to the indexable-array table: a relatively
// indexed array is placed in the array space while the budget allows it,
// any other array is kept in the temporary file. 0 when the table cannot
// grow.
uint32_t scLowerDclIndexableTemp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDclGsOutputPrimitiveTopology(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDclGsInputPrimitive(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDclMaxOutputVertexCount(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDclUavStructured(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDclResourceStructured(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The sampler mode into the sampler slot's word.
uint32_t scLowerDclSampler(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Widens the map's index range (the header's low and high bytes) by the
// declared registers; every entry of the range is used, an undeclared one
// copies the entry at the low end with its own register as usage index.
// 0 for a range past the map.
uint32_t scLowerDclIndexRange(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Compute programs: the thread-group size, and the stride and structure
// count of a structured shared-memory block (registers past the records
// are not recorded).
uint32_t scLowerDclThreadGroup(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDclTgsmStructured(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

}  // namespace zticd
