// Render mode (render, feedback, select), the feedback buffer and the
// selection buffer with its name stack. Primitives reach the buffers through
// gcFeedbackWrite and gcSelectUpdateHitDepth.
// The records the GL context holds; the functions are declared in
// "glcore/render_mode.h".
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

constexpr int32_t kGcNameStackDefaultDepth = 64;  // GL_MAX_NAME_STACK_DEPTH before the back end's limits

struct FeedbackState {
  uint8_t overflow;
  float* start;  // owned by the application; 0 until glFeedbackBuffer
  float* write;
  int32_t size;  // floats
  uint32_t type;
};

struct SelectionState {
  uint8_t hit;
  uint32_t* nameStackBase;  // the context's name-stack storage
  uint32_t* nameStackTop;   // base when empty
  uint8_t overflow;
  int32_t hitCount;
  float minDepth;
  float maxDepth;
  uint32_t writeIndex;  // words
  uint32_t size;        // words
  uint32_t* buffer;     // owned by the application; 0 until glSelectBuffer
  int32_t maxDepthNames;  // GL_MAX_NAME_STACK_DEPTH
};

}  // namespace zticd
