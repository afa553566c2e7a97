// The layout changes in the middle of a primitive with their outcome: false
// when no copy of the open primitive could be made, in which case the batch
// was restarted before the primitive (its gathered vertices given up) and
// the caller lays the coming vertex out anew.
#pragma once

namespace zticd {

struct GlContext;

bool vcAddAttributeMidPrimitiveChecked(GlContext* gc, int layoutBit);
bool vcRebuildLayoutMidPrimitiveChecked(GlContext* gc);

}  // namespace zticd
