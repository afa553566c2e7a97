// Ending a primitive whose first vertices were drawn early (a material
// change inside glBegin/glEnd, or a full batch buffer).
#pragma once

namespace zticd {

struct GlContext;

// Inside glBegin/glEnd: hands the vertices gathered since the last part to
// the back end's batch flush, which lights and captures them with the state
// in force; endPrimitive draws the whole primitive from its parts.
void gcFlushPrimitiveBatch(GlContext* gc, bool endPrimitive);

// Stands in for glEnd while a split primitive is open: draws the rest of the
// primitive, puts the saved glEnd entry back and leaves glBegin/glEnd.
void gcEndAfterBatchFlush();

}  // namespace zticd
