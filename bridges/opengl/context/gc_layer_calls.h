// What the context layer's own sources call in the layers above it: the
// state modules' set-up and release, the procedures a context installs, the
// make-current steps of the GL state, display-list, vertex and back-end
// layers, and the adapter as a GL context sees it. The context layer sits at
// the bottom and includes no header of those layers; each function here is
// declared again, with the same type, by its own layer's header
// (tests/bridges/opengl/context/gc_layer_calls_test.cpp compiles both sets
// together, so a declaration that drifts fails to build).
#pragma once

#include <cstdint>

#include <windows.h>

#include <GL/gl.h>

namespace zticd {

struct AdapterRecord;
struct DrawableDevice;
struct GcDirtyState;
struct GlContext;
struct GlLimits;
struct HwFunctionTable;
struct NameTable;

// ---- the state modules, in glcore, globjects, shaderfe and dlist
int32_t gcInitNameTables(GlContext* gc);
void gcFreeNameTables(GlContext* gc);
void dlInitContext(GlContext* gc);
void dlFreeContext(GlContext* gc);
int32_t glslInitContext(GlContext* gc);
void glslFinishContext(GlContext* gc);
int32_t afsInitShaderState(GlContext* gc);
void afsReleaseShaderState(GlContext* gc);
int32_t evsInitShaderState(GlContext* gc);
void evsReleaseShaderState(GlContext* gc);
int32_t arbInitProgramState(GlContext* gc);
void arbReleaseProgramState(GlContext* gc);
int32_t gcInitTextureState(GlContext* gc);
void gcFreeTextureState(GlContext* gc);
int32_t gcInitBufferObjectState(GlContext* gc);
void gcFreeBufferObjectState(GlContext* gc);
int32_t gcInitVertexArrayState(GlContext* gc);
void gcFreeVertexArrayState(GlContext* gc);
int32_t gcInitFramebufferState(GlContext* gc);
void gcFreeFramebufferState(GlContext* gc);
int32_t gcInitTransformState(GlContext* gc);
void gcFreeTransformState(GlContext* gc);
int32_t gcInitEnableState(GlContext* gc);
int32_t gcInitPolygonState(GlContext* gc);
int32_t gcInitEvaluatorState(GlContext* gc);
void gcFreeEvaluatorState(GlContext* gc);
int32_t gcInitQueryState(GlContext* gc);
void gcReleaseQueryState(GlContext* gc);
int32_t gcInitRenderModeState(GlContext* gc);
void gcReleaseRenderModeState(GlContext* gc);
int32_t gcInitCounterState(GlContext* gc);
void gcReleaseCounterState(GlContext* gc);
int32_t gcInitStencilState(GlContext* gc);
int32_t gcInitFragmentState(GlContext* gc);
int32_t gcInitLightingState(GlContext* gc);
int32_t gcInitAttribStacks(GlContext* gc);
void gcFreeAttribStacks(GlContext* gc);
int32_t gcInitPixelState(GlContext* gc);
int32_t gcInitPixelMaps(GlContext* gc);
void gcFreePixelState(GlContext* gc);
int32_t gcInitClientAttribStack(GlContext* gc);
void gcFreeClientAttribStack(GlContext* gc);
// Every word of both sides dirty (glcore/dirty_state.h, whose declaration
// gives lightCount its default).
void gcMarkAllStateDirty(GcDirtyState& state, int clipPlaneCount, int lightCount);

// ---- name tables and the raster position (glcore)
bool gcNameTableIsUsed(NameTable* table, uint32_t name);
bool gcNameTableHoldsNames(const NameTable* table);
void gcNameTableRetain(NameTable* table);
void gcNameTableRelease(NameTable* table, GlContext* gc);
bool gcRasterYFlipped(const GlContext* gc);
float gcRasterFlipHeight(const GlContext* gc);

// ---- the procedures a context installs (glcore, globjects)
int32_t gcCopyContextState(GlContext* gc, GlContext* source, uint32_t mask);
uint32_t gcCreateBufferRegion(GlContext* gc, uint32_t type);
void gcDeleteBufferRegion(GlContext* gc, uint32_t id);
BOOL gcSaveBufferRegion(GlContext* gc, uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height);
BOOL gcRestoreBufferRegion(GlContext* gc, uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t xSource, int32_t ySource);
BOOL gcBindTexImage(GlContext* gc, DrawableDevice* drawable, HANDLE handle, int32_t index);
BOOL gcReleaseTexImage(GlContext* gc, DrawableDevice* drawable, int32_t index);
void gcValidateArraysDrawArrays(GLenum mode, GLint first, GLsizei count);
void gcValidateArraysDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices);
void gcValidateArraysDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei primcount);
void gcValidateArraysDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                           GLsizei primcount);

// ---- make-current steps of the display lists and the vertex path
void dlLoseCurrentLists(GlContext* gc);
void vcComputeConsumedAttributes(GlContext* gc);
// Points the thread's fast entries back at the plain entry stubs
// (immediate/vc_vertex_cache.h).
void vcRestoreFastEntries();

// ---- the WGL layer: the number of contexts current at once
extern int32_t icdMakeCurrentCount;

// ---- the back end (hw/device)
// Fills the hardware function table with its defaults.
void gcInitHwFunctionTable(HwFunctionTable* table);
// ZTGDW_OGL_DISABLEVERTEXCACHING: non-zero keeps the vertex cache off.
extern uint32_t hwDisableVertexCaching;
// While 0 every GL context keeps its flag 0x2 set.
extern uint32_t hwContextFlagAllowance;
// The adapter as a GL context sees it (hw/device/hw_adapter_view.cpp); every
// one takes a null adapter. The video memory in bytes (0 without adapter).
uint32_t hwAdapterVideoMemorySize(const AdapterRecord* adapter);
// Sets the bytes the vertex cache may use on the adapter.
void hwSetAdapterVertexCacheBudget(AdapterRecord* adapter, uint32_t bytes);
// Non-zero while the adapter is in its full-screen mode.
uint32_t hwAdapterExclusiveMode(const AdapterRecord* adapter);
// The adapter's context operations, when it installed them: its strings and
// limits into `limits`; and the back end's part of a new context, 0 when
// that failed (1 when the adapter has no such operation).
void hwAdapterGetCapabilities(AdapterRecord* adapter, GlContext* gc, GlLimits* limits);
int32_t hwAdapterCreateContext(AdapterRecord* adapter, GlContext* gc);

}  // namespace zticd
