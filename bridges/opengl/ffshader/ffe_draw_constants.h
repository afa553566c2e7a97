// The fixed-function constants a draw or a context new on the chip needs
// sent: the current attribute values the generated vertex program reads as
// constants, and the whole constant set of both stages.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

// The draw's attributes without an array (normal, primary and secondary
// colour, texture coordinates 0-3) go into their vertex constants, with the
// fixed-function groups that wait for an upload.
void ffeApplyDirtyStateGroups(GlContext* gc);
// A context new on the chip: every fixed-function vertex constant and the
// pixel constants c0-c11 are sent again.
void ffeSetupChipConstants(GlContext* gc);
// When the fixed-function code wrote a register of the context's vertex
// constant file since the last send, the vertex stage's constants are sent
// with the next draw (bit 0x10 of its dirty word).
void ffeMarkVertexConstantsWritten(HwContext* hw);

}  // namespace zticd
