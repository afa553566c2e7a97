// The shader compiler's request options of a hardware context: filled once
// when the context is made, read by every compile the context asks for.
#pragma once

#include "compiler/sc_compile.h"

namespace zticd {

struct HwContext;

// The host kind and chip family every compile of the back end names.
constexpr uint32_t kHwCompileHostKind = 10;
constexpr uint32_t kHwCompileChipType = 0x40000;

// Fills the context's options (the memory callbacks of the OS services and
// the process-wide block pool) and points `compileOptions` at them.
void hwInitCompileOptions(HwContext* hw);

}  // namespace zticd
