// The stage linkage's register packets at draw time: the context register
// block's 235 words go into the command buffer after each rebuild.
#pragma once

namespace zticd {

struct HwContext;

// Appends the block's words at the command cursor when the block was
// rebuilt since it was last appended; otherwise writes nothing.
void hwEmitStageLinkage(HwContext* hw);

}  // namespace zticd
