// The shader compiler's request options of a hardware context: filled once
// when the context is made, read by every compile the context asks for.
#pragma once

#include "compiler/driver/sc_compile.h"

namespace zticd {

struct HwContext;

// The host kind and chip family every compile of the back end names.
constexpr uint32_t kHwCompileHostKind = 10;
constexpr uint32_t kHwCompileChipType = 0x40000;
// Option word A of every compile: the optimiser's passes (literals to
// constants 0x2000, copy propagation 0x80, redundancy elimination within
// blocks 0x40, dead-code elimination 0x10). Redundancy elimination across
// blocks (0x8) stays off until every long differential run agrees with it
// on. Output-register coalescing
// (0x20) stays off: a vertex program whose outputs it writes directly
// sends its stage linkage to the chip again on the draw after the
// programs are chosen.
constexpr uint32_t kHwCompileOptionsA = 0x20D0;
// Option word B of every compile: the cross-block optimisation (0x200:
// constants and uniform values propagated across blocks and functions).
constexpr uint32_t kHwCompileOptionsB = 0x200;

// Fills the context's options (the memory callbacks of the OS services and
// the process-wide block pool) and points `compileOptions` at them.
void hwInitCompileOptions(HwContext* hw);

}  // namespace zticd
