// Forward-compatible contexts: a 3.0 or 3.1 context asked for with the
// forward-compatible flag refuses the functions those versions removed. At
// context set-up the outside-glBegin/glEnd copies get core<Name> entries in
// those slots: refusing entries that record GL_INVALID_OPERATION, and
// checking wrappers around the immediate functions; no test is added to the
// ordinary paths.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gc_layer_calls.h"
#include "context/gc_neighbours.h"
#include "dispatch/gl_extension_table.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// A mask, tested with & so that other flags may be set beside it: contextFlags 0x3 still counts as
// forward-compatible, 0x1 does not.
constexpr int32_t kForwardCompatibleBit = 0x2;  // WGL_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB
constexpr GLenum kGlPointSprite = 0x8861;

// The refusing entries: record GL_INVALID_OPERATION and return 0 (GL_FALSE
// for the queries). Normal3sv is refused with the other Normal3 forms: left
// out, it alone of the removed normal calls would still change the current
// normal of a forward-compatible context.
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret core##Name types {                                        \
    gcSetError(GL_INVALID_OPERATION);                           \
    return static_cast<Ret>(0);                                 \
  }
#include "context/gc_core_refused.inc"
#undef GL_FUNC

// Records the error and returns false, so that a check can refuse and report in one return
// statement.
bool refused() {
  gcSetError(GL_INVALID_OPERATION);
  return false;
}

// Not inside glBegin/glEnd, and the name is 0 or was generated in the name space.
bool bindAllowed(GlContext* gc, GcNameSpace ns, GLuint name) {
  // An error leaves the binding as it was, because the caller then skips the im function.
  if (gc->batch.DeferredMode == kDeferredInBegin) return refused();
  // Zero is let through first because it means unbinding and is not a generated name. Any other
  // name must be marked used in this name space's table: binding buffer 7 without having generated
  // it is refused here, where older GL would create it on the bind.
  if (name != 0 && !gcNameTableIsUsed(gc->names[ns], name)) return refused();
  return true;
}

// Rejects only the removed primitives. GL_TRIANGLES (4) passes and GL_QUADS (7) does not, while a
// value that is no primitive at all passes too and is left to the im function, as are counts and
// index types.
bool drawAllowed(GlContext* gc, GLenum mode) {
  if (gc->batch.DeferredMode == kDeferredInBegin) return refused();
  if (mode == GL_QUADS || mode == GL_QUAD_STRIP || mode == GL_POLYGON) return refused();
  return true;
}

// A list of what is refused, not of what is known: a capability missing from it, such as
// GL_DEPTH_TEST or a meaningless number, returns true and is judged by imEnable or imDisable.
bool capabilityAllowed(GLenum cap) {
  switch (cap) {
    case GL_POINT_SMOOTH:
    case GL_LINE_STIPPLE:
    case GL_POLYGON_STIPPLE:
    case GL_LIGHTING:
    case GL_COLOR_MATERIAL:
    case GL_FOG:
    case GL_NORMALIZE:
    case GL_ALPHA_TEST:
    case GL_TEXTURE_GEN_S:
    case GL_TEXTURE_GEN_T:
    case GL_TEXTURE_GEN_R:
    case GL_TEXTURE_GEN_Q:
    case GL_AUTO_NORMAL:
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_LIGHT0:
    case GL_LIGHT1:
    case GL_LIGHT2:
    case GL_LIGHT3:
    case GL_LIGHT4:
    case GL_LIGHT5:
    case GL_LIGHT6:
    case GL_LIGHT7:
    case GL_RESCALE_NORMAL:
    case GL_TEXTURE_3D:
    case GL_COLOR_SUM:
    case GL_VERTEX_PROGRAM_TWO_SIDE:
    case kGlPointSprite:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY: return refused();
    default: return true;
  }
}

// The checking wrappers.
void coreBindBuffer(GLenum target, GLuint buffer) {
  // The im function is called by name and not through the dispatch slot, which holds this wrapper
  // in a forward-compatible context and would call it again.
  if (bindAllowed(gcCurrent(), kNamesBuffers, buffer)) imBindBuffer(target, buffer);
}
// Only the name is checked here; index, offset and size go on unchanged.
void coreBindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size) {
  if (bindAllowed(gcCurrent(), kNamesBuffers, buffer)) imBindBufferRange(target, index, buffer, offset, size);
}
void coreBindBufferOffsetEXT(GLenum target, GLuint index, GLuint buffer, GLintptr offset) {
  if (bindAllowed(gcCurrent(), kNamesBuffers, buffer)) imBindBufferOffsetEXT(target, index, buffer, offset);
}
void coreBindBufferBase(GLenum target, GLuint index, GLuint buffer) {
  if (bindAllowed(gcCurrent(), kNamesBuffers, buffer)) imBindBufferBase(target, index, buffer);
}
void coreBindTexture(GLenum target, GLuint texture) {
  if (bindAllowed(gcCurrent(), kNamesTextures, texture)) imBindTexture(target, texture);
}
void coreBindProgramARB(GLenum target, GLuint program) {
  if (bindAllowed(gcCurrent(), kNamesPrograms, program)) imBindProgramARB(target, program);
}
void coreBindFramebuffer(GLenum target, GLuint framebuffer) {
  if (bindAllowed(gcCurrent(), kNamesFramebuffers, framebuffer)) imBindFramebuffer(target, framebuffer);
}
void coreBindRenderbuffer(GLenum target, GLuint renderbuffer) {
  if (bindAllowed(gcCurrent(), kNamesRenderbuffers, renderbuffer)) imBindRenderbuffer(target, renderbuffer);
}
void coreBindVertexArray(GLuint array) {
  if (bindAllowed(gcCurrent(), kNamesVertexArrays, array)) imBindVertexArray(array);
}
void coreDrawArrays(GLenum mode, GLint first, GLsizei count) {
  if (drawAllowed(gcCurrent(), mode)) imDrawArrays(mode, first, count);
}
void coreDrawArraysInstancedARB(GLenum mode, GLint first, GLsizei count, GLsizei primcount) {
  if (drawAllowed(gcCurrent(), mode)) imDrawArraysInstancedARB(mode, first, count, primcount);
}
void coreDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  if (drawAllowed(gcCurrent(), mode)) imDrawElements(mode, count, type, indices);
}
void coreDrawElementsInstancedARB(GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei primcount) {
  if (drawAllowed(gcCurrent(), mode)) imDrawElementsInstancedARB(mode, count, type, indices, primcount);
}
void coreDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices) {
  if (drawAllowed(gcCurrent(), mode)) imDrawRangeElements(mode, start, end, count, type, indices);
}
void coreEnable(GLenum cap) {
  if (capabilityAllowed(cap)) imEnable(cap);
}
void coreDisable(GLenum cap) {
  if (capabilityAllowed(cap)) imDisable(cap);
}
void coreVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                             const void* pointer) {
  GlContext* gc = gcCurrent();
  // With no array buffer bound, the pointer would be an address in client memory, which the core
  // profile no longer accepts, so the call is refused whatever the pointer is, null included. With
  // a buffer bound it is a byte offset: 16 means byte 16 of that buffer.
  if (gc->batch.DeferredMode == kDeferredInBegin || gc->arrayBufferBinding == 0) {
    refused();
    return;
  }
  imVertexAttribPointer(index, size, type, normalized, stride, pointer);
}

struct CoreEntry {
  int slot;
  GlProc entry;
};

// The static_cast checks the signature: it fails to compile if the core function differs from the
// declared GlFn type, which the reinterpret_cast alone would accept silently.
#define ZT_CORE(Name) {kGlSlot##Name, reinterpret_cast<GlProc>(static_cast<GlFn##Name*>(&core##Name))}
// The refused names come from the same include as their functions, so adding a line there yields
// both. A wrapper needs its function above and a line below; without the line the immediate
// function stays in the slot.
const CoreEntry kCoreEntries[] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) ZT_CORE(Name),
#include "context/gc_core_refused.inc"
#undef GL_FUNC
    ZT_CORE(BindBuffer),
    ZT_CORE(BindBufferRange),
    ZT_CORE(BindBufferOffsetEXT),
    ZT_CORE(BindBufferBase),
    ZT_CORE(BindTexture),
    ZT_CORE(BindProgramARB),
    ZT_CORE(BindFramebuffer),
    ZT_CORE(BindRenderbuffer),
    ZT_CORE(BindVertexArray),
    ZT_CORE(DrawArrays),
    ZT_CORE(DrawArraysInstancedARB),
    ZT_CORE(DrawElements),
    ZT_CORE(DrawElementsInstancedARB),
    ZT_CORE(DrawRangeElements),
    ZT_CORE(Enable),
    ZT_CORE(Disable),
    ZT_CORE(VertexAttribPointer),
};
#undef ZT_CORE

// True for 3.0 and 3.1 with the flag set. The same flag on 3.2 or 2.1 gives false, and so does any
// version while ARB_compatibility is enabled, since that extension keeps the removed functions.
bool forwardCompatibleRequested(const GcContextAttributes* attributes) {
  if (gcExtensionTable[kExt_GL_ARB_compatibility].enabled) return false;
  return (attributes->contextFlags & kForwardCompatibleBit) && attributes->majorVersion == 3 &&
         (attributes->minorVersion == 0 || attributes->minorVersion == 1);
}

}  // namespace

// Overwrites only the listed slots, so the table must already hold the immediate functions for the
// rest.
void gcInstallCoreTable(GlProc* slots) {
  for (const CoreEntry& e : kCoreEntries) slots[e.slot] = e.entry;
}

// Copies the attributes into the context, so the caller's structure is not needed afterwards; the
// pointer must not be null. For a forward-compatible context it replaces copies A and B whole,
// losing entries installed there earlier. The installers that test forwardCompatible rely on the
// value set here.
void gcSetContextAttributes(GlContext* gc, const GcContextAttributes* attributes) {
  gc->attributes = *attributes;
  gc->forwardCompatible = forwardCompatibleRequested(attributes) ? 1 : 0;
  if (gc->forwardCompatible) {
    gc->batch.vertexCacheOn = 0;
    gc->batch.vertexCacheAllowed = 0;
    gc->batch.vertexCacheReplay = 0;
    // glEnable and glDisable refuse point sprites in such a context, so the state is set directly:
    // in core GL they are always on.
    gc->enables.pointSprite = 1;
    // The order matters: the full immediate table first, then the core entries over it. The other
    // way round the copy would wipe them out.
    gc->dispatch[kDispatchB] = gcImmediateTable;
    gcInstallCoreTable(gc->dispatch[kDispatchB].slots);
    // Activation only stores an offset and a pointer, so copy A can be filled just after it, as
    // long as no GL call comes between.
    gcSetActiveDispatch(gc, kDispatchA);
    gc->dispatch[kDispatchA] = gc->dispatch[kDispatchB];
    // Core GL reads depth textures as red, where older GL defaults to luminance.
    gcSetDepthTextureModeDefaults(gc, GL_RED);
  }
  // Runs for ordinary contexts as well, and last, so that an optional device hook finds the
  // attributes and the forwardCompatible flag already set.
  if (gc->hw.device.chooseVersionStrings) gc->hw.device.chooseVersionStrings(gc, &gc->limits);
}

}  // namespace zticd
