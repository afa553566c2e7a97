// Liveness of the current file's values: a backward walk of every block
// that gathers what each block reads and writes, the solve across
// functions, and the texture-feed and colour-alpha marks set while walking.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/ir/sc_dataflow.h"

namespace zticd {

// Flag-word and second-flag-word marks the walk sets.
constexpr uint32_t kScInstrTextureFeed = 0x40000000;
constexpr uint32_t kScInstr2AlphaFeed = 0x200;
constexpr uint16_t kScResourceNoTextureFeed = 0x4000;  // first word of a resource entry
constexpr uint32_t kScUsageColor = 10;

// What an instruction reads and writes in the current file.
struct ScRegisterRefs {
  uint32_t sourceMask;   // bit j: source j is present and of the file's operand kind
  uint32_t sources[3];
  uint32_t result;
  uint32_t hasResult;
  uint32_t extraComponents;
};

ScRegisterRefs scGetInstrRegisterRefs(const ScMachineInstr* instr, const ScCompileState* state);
// One instruction of the backward walk: its definitions leave the block
// record's gen set (setA) and join its kill set (setB); its reads join both.
void scLivenessStep(ScCompileState* state, ScMachineInstr* instr, ScBlockVisit* record);
void scMarkTextureFeed(ScCompileState* state, ScMachineInstr* reader, int32_t value, uint32_t position,
                       uint32_t component);
void scMarkPixelInputUse(ScCompileState* state, ScMachineInstr* reader, int32_t value, uint32_t position,
                         uint32_t component);
// 0 or out of memory; the functions' flow tables hold the solved sets.
int32_t scComputeLiveness(ScCompileState* state);

}  // namespace zticd
