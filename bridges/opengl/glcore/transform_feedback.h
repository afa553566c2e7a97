// Transform-feedback state of a GL context and the release of a program's
// varying list.
#pragma once

#include <cstdint>

#include "glcore/gl_object_records.h"

namespace zticd {

// GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS: also the number of indexed
// transform-feedback binding points.
constexpr int32_t kGcMaxTransformFeedbackSeparateAttribs = 4;

struct TransformFeedbackState {
  uint8_t active;
  uint8_t suspended;  // the back end's draw hooks pause capture around draws
  uint32_t primitiveMode;
  IndexedBufferBinding bindings[kGcMaxTransformFeedbackSeparateAttribs];
};

// Frees a program's varying names and their array; the list is then empty.
void gcFreeTransformFeedbackVaryings(GlContext* gc, GlslProgramObject* program);

}  // namespace zticd
