// The context's shared scratch buffer at draw time: the bound programs'
// scratch sizes raise the request, and the state emission re-creates the
// buffer when the request grew.
#pragma once

#include <cstdint>

namespace zticd {

struct HwContext;

// Raises the scratch request to a bound program's scratch size in bytes;
// never lowers it. Marks the scratch dirty when it grew.
void hwRaiseScratchRequest(HwContext* hw, uint32_t programBytes);
// When the scratch is dirty: the old buffer's invalidation, the new buffer
// and its registers at the command cursor (scEnsureScratchBuffer); clears
// the mark.
void hwEmitScratchBuffer(HwContext* hw);

}  // namespace zticd
