// Services of neighbouring modules that the state setters call (GL objects,
// pixel path, lighting, per-fragment state), and the record of their call
// counts, gcStateNeighbourCalls, which the tests read.
#pragma once

#include <cstdint>

#include <GL/gl.h>

#include "glcore/state_queries.h"

namespace zticd {

struct GlContext;
struct GlLimits;

// Lighting (lighting_state.cpp): applies a colour to the material of the
// given faces.
void gcSetMaterial(GlContext* gc, GLenum face, GLenum mode, const GLfloat* color);
// Per-fragment state (fragment_state.cpp): applies the pending write masks
// and fragment enables.
void gcCommitWriteMasks(GlContext* gc);
// State validation (immediate/vc_validate_state.cpp): re-derives the
// program state after a restore of the enables or the texture units.
void gcRevalidateProgramState(GlContext* gc);

// Object destructors of the name tables (queries, counters):
// (context, object) -> true when the object died.
bool gcQueryDestructor(GlContext* gc, void* object);
bool gcCounterDestructor(GlContext* gc, void* object);


// Array-draw path (stand-in) and textures (texture_params.cpp): the values
// the GL-side counters report.
uint32_t vcLastArrayDrawMode(GlContext* gc);
uint32_t texActiveUnitParameter(GlContext* gc, uint32_t pname);  // 0 when the unit has no texture
float texActiveUnitMaxAnisotropy(GlContext* gc);                 // 0.0 when the unit has no texture
struct GcCounterSourceCalls {
  int32_t lastArrayDrawMode;
};
extern GcCounterSourceCalls gcCounterSourceCalls;

struct GcStateNeighbourCalls {
  int32_t objectsDestroyed;  // no longer a stand-in; kept for the record layout
  int32_t arrayElement;  // no longer a stand-in; kept for the record layout
  int32_t copyClientImage;  // no longer a stand-in; kept for the record layout
  int32_t setMaterial;  // no longer a stand-in; kept for the record layout
  int32_t commitWriteMasks;  // no longer a stand-in; kept for the record layout
  int32_t framebufferDrawBuffers;  // no longer a stand-in; kept for the record layout
  int32_t framebufferReadBuffer;   // no longer a stand-in; kept for the record layout
  int32_t validateFramebuffer;     // no longer a stand-in; kept for the record layout
  int32_t flushPrimitiveBatch;     // no longer a stand-in: calls of gcFlushPrimitiveBatch
  int32_t revalidateProgramState;  // no longer a stand-in; kept for the record layout
};
extern GcStateNeighbourCalls gcStateNeighbourCalls;

}  // namespace zticd
