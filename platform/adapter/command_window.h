// The adapter's BCI command window, as the register file sees it: every
// 32-bit write into the window is recorded. Internal to the stand-in.
#pragma once

#include <cstdint>

namespace ztplat {

struct ZtAdapter;

// Records a write when it falls into the command window.
void commandWindowNoteWrite(ZtAdapter* adapter, uint32_t offset, uint32_t size, uint32_t value);
// Drops the record of an adapter that goes away.
void commandWindowForget(ZtAdapter* adapter);

}  // namespace ztplat
