// The input and output register maps: walkers over their entries in use
// and the numbering of the used components with hardware registers, inputs
// first and outputs after them.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

constexpr uint16_t kScComponentWritten = 0x10;
constexpr uint16_t kScComponentInputMark = 0x20;

// An input record of the compile state (64 bytes each).
struct ScInputRecord {
  uint32_t flags;          // bit 0 valid, bit 5 read by the program, bit 7 has a back-reference
  uint32_t registerIndex;  // of an input 32-47
  uint32_t usageIndex;
  uint32_t usage;
  uint32_t mapEntry;
  uint32_t resourceIndex;
  uint32_t backReference;
  uint32_t words[9];
};
static_assert(sizeof(ScInputRecord) == kScInputRecordBytes);

// 1 and the position of the next entry at or after *position that exists
// and has a used (written) component; 0 when none.
uint32_t scNextRegister(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* position);
uint32_t scNextWrittenRegister(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* position);

// Hardware register numbers of the used input components (pixel programs in
// their fixed order of usages): 0, or out of memory before anything is
// numbered.
int32_t scAssignMapRegisters(ScCompileState* state);
// Numbers of the used output components, after the span of written inputs.
void scAssignOutputRegisters(ScCompileState* state);

}  // namespace zticd
