// Transform-feedback state of a GL context and the release of a program's
// varying list.
#pragma once

#include <cstdint>

#include "context/records/transform_feedback.h"
#include "glcore/gl_object_records.h"

namespace zticd {

// Frees a program's varying names and their array; the list is then empty.
void gcFreeTransformFeedbackVaryings(GlContext* gc, GlslProgramObject* program);

}  // namespace zticd
