// Transform-feedback state of a GL context and the release of a program's
// varying list.
// The records the GL context holds; the functions are declared in
// "glcore/transform_feedback.h".
#pragma once

#include <cstdint>

#include "context/records/buffer_objects.h"
#include "context/records/glsl_objects.h"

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

}  // namespace zticd
