// The slot names and default kinds of the HwFunctionTable (the record is in
// "context/records/hw_function_table.h"), and the initialisation that writes
// every default.
#pragma once

#include "context/records/hw_function_table.h"

namespace zticd {

// Slot names in slot order, and each slot's default kind.
extern const char* const hwFunctionSlotNames[kHwSlotCount];
extern const HwDefaultKind hwFunctionDefaultKinds[kHwSlotCount];

// Writes every default; run by gcCreate after the state modules and before
// the back end creates its context.
void gcInitHwFunctionTable(HwFunctionTable* table);

}  // namespace zticd
