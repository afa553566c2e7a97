// Stand-ins for the neighbouring services of stub_state_neighbours.h.
#include "glcore/stub_state_neighbours.h"

#include <cstring>

#include "context/gl_context.h"

namespace zticd {

GcStateNeighbourCalls gcStateNeighbourCalls = {};

void gcValidateArraysArrayElement(GLint) { ++gcStateNeighbourCalls.arrayElement; }

float gcClampLineWidth(const GlLimits* limits, float width) {
  const float minimum = limits->lineWidthRange[0];
  const float maximum = limits->lineWidthRange[1];
  if (width <= minimum) return minimum;
  if (width >= maximum) return maximum;
  const float granularity = limits->lineWidthGranularity;
  return minimum + static_cast<float>(static_cast<int32_t>((width - minimum) / granularity + 0.5f)) * granularity;
}

// Vertex path: draws the vertices of the open primitive gathered so far.
void gcFlushPrimitiveBatch(GlContext*, bool) { ++gcStateNeighbourCalls.flushPrimitiveBatch; }

// The stand-in objects are owned by whoever stored them; they always die.
bool gcListDestructor(GlContext*, void*) { return ++gcStateNeighbourCalls.objectsDestroyed, true; }
bool gcBufferDestructor(GlContext*, void*) { return ++gcStateNeighbourCalls.objectsDestroyed, true; }
bool gcProgramDestructor(GlContext*, void*) { return ++gcStateNeighbourCalls.objectsDestroyed, true; }
bool gcFramebufferDestructor(GlContext*, void*) { return ++gcStateNeighbourCalls.objectsDestroyed, true; }
bool gcRenderbufferDestructor(GlContext*, void*) { return ++gcStateNeighbourCalls.objectsDestroyed, true; }
bool gcVertexArrayDestructor(GlContext*, void*) { return ++gcStateNeighbourCalls.objectsDestroyed, true; }

// Framebuffer objects: the draw and read buffers of the bound application
// framebuffer, and its completeness check.
void gcFramebufferDrawBuffers(GlContext*, GLsizei, const GLenum*) { ++gcStateNeighbourCalls.framebufferDrawBuffers; }
void gcFramebufferReadBuffer(GlContext*, GLenum) { ++gcStateNeighbourCalls.framebufferReadBuffer; }
void gcValidateFramebuffer(GlContext*) { ++gcStateNeighbourCalls.validateFramebuffer; }

// Vertex path: re-derives the program state after the enables changed.
void gcRevalidateProgramState(GlContext*) { ++gcStateNeighbourCalls.revalidateProgramState; }

}  // namespace zticd
