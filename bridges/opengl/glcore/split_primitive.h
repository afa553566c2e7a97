// Ending a primitive whose first vertices were drawn early (a material
// change inside glBegin/glEnd, or a full batch buffer).
#pragma once

namespace zticd {

// Stands in for glEnd while a split primitive is open: draws the rest of the
// primitive, puts the saved glEnd entry back and leaves glBegin/glEnd.
void gcEndAfterBatchFlush();

}  // namespace zticd
