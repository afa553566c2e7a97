// What the GL context's lifecycle calls in neighbouring modules (vertex path,
// display lists, software rasteriser, GL objects, back end, extension table).
// Until those modules land, gc_neighbours_stub.cpp stands in for them: each
// stand-in does the least the context needs and counts its calls in
// gcNeighbourCalls, which tests read.
#pragma once

#include <cstdint>

#include <GL/gl.h>

namespace zticd {

struct GlContext;
struct NameTable;

// Vertex path.
void vcAllocSlotBuffers(GlContext* gc);
void vcBindSlotBuffers(int32_t threadSlot, GlContext* gc);
void vcUnbindSlotBuffers(GlContext* gc);
void vcStartBatch(GlContext* gc, uint8_t vertexCacheOn);
void vcFlushBatch(GlContext* gc);
void vcDetachCache(GlContext* gc);
void gcResetVertexCache(GlContext* gc);
void vcApplyPendingCurrentValues(GlContext* gc);
void gcValidateState(GlContext* gc);

// Display lists.
void dlFlushPendingBatch(GlContext* gc);
void dlLoseCurrentListCleanup(GlContext* gc);
void dlLoseCurrentBatchCleanup(GlContext* gc);

// Software rasteriser: its context and hook table, and the work area.
int32_t swInstallHooks(GlContext* gc);
void swDestroyContext(GlContext* gc);
int32_t swCreateWorkArea(GlContext* gc);
void swFreeWorkArea(GlContext* gc);

// GL objects and viewport.
void gcSetInitialViewport(GlContext* gc, int32_t width, int32_t height);
void gcUpdateScissorRect(GlContext* gc);
void gcShareFramebufferNames(GlContext* gc, GlContext* source);
void gcBumpFramebufferChanges(GlContext* gc);
void gcSetDepthTextureModeDefaults(GlContext* gc, uint32_t mode);
void gcInitTextureParamDefaults(GlContext* gc);
void gcInitBufferParamDefaults(GlContext* gc);

// Array draws: the validating entries of copy A.
void gcValidateArraysDrawArrays(GLenum mode, GLint first, GLsizei count);
void gcValidateArraysDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void gcValidateArraysDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei primcount);
void gcValidateArraysDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                           GLsizei primcount);

// Call counts of the stand-ins above.
struct GcNeighbourCalls {
  int32_t allocSlotBuffers;
  int32_t bindSlotBuffers;
  int32_t unbindSlotBuffers;
  int32_t startBatch;
  int32_t flushBatch;
  int32_t detachCache;
  int32_t resetVertexCache;
  int32_t applyPendingCurrentValues;
  int32_t validateState;
  int32_t flushPendingListBatch;
  int32_t listCleanup;
  int32_t batchCleanup;
  int32_t updateScissorRect;
  int32_t shareFramebufferNames;
  int32_t bumpFramebufferChanges;
  int32_t validateArraysDraw;
  uint32_t depthTextureModeDefaults;  // last mode given
};
extern GcNeighbourCalls gcNeighbourCalls;

}  // namespace zticd
