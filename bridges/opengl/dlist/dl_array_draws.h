// Array draws compiled into display lists (the save functions of
// glDrawArrays, glDrawElements, glDrawRangeElements, glMultiDrawArrays,
// glMultiDrawElements and glArrayElement are declared with every save
// function in dispatch/gl_entry_decls.h).
#pragma once

#include <cstdint>

#include "context/records/dl_records.h"

namespace zticd {

// A batch header of `count` vertices of `mode` for the enabled client
// arrays, reusing the layout of the chain's last batch while the arrays are
// unchanged, and the copy routine chosen for the layout in gc->dl.arrayCopy.
// False, with GL_OUT_OF_MEMORY latched, when the edge-flag array it needs
// cannot be had.
bool dlBuildArrayBatchHeader(GlContext* gc, uint32_t mode, uint32_t count, DlVertexBatch* header);

}  // namespace zticd
