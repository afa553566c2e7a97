// The state modules of a GL context, in the order their initialisers run.
// A module adds its line here; gcInitState and gcFreeState run the table.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gc_layer_calls.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

constexpr uint32_t kContextBufferBytes = 4096;
constexpr float kPointSizeMaxDefault = 100.0f;

// Values every context starts with that need no memory.
int32_t initCoreDefaults(GlContext* gc) {
  // Assigns the whole word, so a flag set before this module runs is lost. The one bit left set
  // makes the first gcMakeCurrent size the viewport and scissor to the drawable; that call then
  // clears it.
  gc->flags = kGcFlagNoMakeCurrentYet;
  gc->renderMode = GL_RENDER;
  for (float& c : gc->currentColor) c = 1.0f;
  gc->currentSecondaryColor[0] = gc->currentSecondaryColor[1] = gc->currentSecondaryColor[2] = 0.0f;
  gc->currentSecondaryColor[3] = 1.0f;
  gc->currentIndex = 1.0f;
  for (uint32_t& hint : gc->hints) hint = GL_DONT_CARE;
  gc->derivativeHint = GL_DONT_CARE;
  gc->depthWriteMask = 1;
  gc->depthFunc = GL_LESS;
  gc->depthClear = 1.0f;
  gc->depthRange[0] = 0.0f;
  gc->depthRange[1] = 1.0f;
  gc->fogCoordSource = GL_FRAGMENT_DEPTH;
  gc->fogMode = GL_EXP;
  gc->fogDensity = 1.0f;
  gc->fogEnd = 1.0f;
  gc->pointSize = 1.0f;
  gc->pointSizeMin = 0.0f;
  gc->pointSizeMax = kPointSizeMaxDefault;
  gc->pointFadeThreshold = 1.0f;
  // Only the constant factor is written. The linear and quadratic ones keep what the record
  // already held; GL's initial value for both is 0.
  gc->pointDistanceAttenuation[0] = 1.0f;
  gc->pointSpriteOrigin = GL_UPPER_LEFT;
  gc->lineWidth = 1.0f;
  gc->lineStippleRepeat = 1;
  gc->lineStipplePattern = 0xFFFF;
  gc->accumClearExtra = 1.0f;
  // Reads the visual, which therefore has to be in the context before the modules run.
  // gcMakeCurrent chooses the buffers again when the adapter information asks for a reset.
  gc->drawBuffer = gc->drawBufferAttrib = gc->visual.doubleBuffer ? GL_BACK : GL_FRONT;
  gc->readBuffer = gc->readBufferAttrib = gc->drawBuffer;
  return 1;
}

// Feedback and selection start cleared, with the name-stack storage: one
// word per name of the final GL_MAX_NAME_STACK_DEPTH.
int32_t initFeedbackSelection(GlContext* gc) {
  // The limits must be filled in before this runs. A depth of 64 gives 256 bytes; a limit of 0 or
  // below still gives one word, so a negative value never reaches the unsigned cast.
  const int32_t depth = gc->limits.maxNameStackDepth > 0 ? gc->limits.maxNameStackDepth : 1;
  gc->selectBuffer = gc->services.alloc(gc, static_cast<uint32_t>(depth) * sizeof(uint32_t));
  return gc->selectBuffer ? 1 : 0;
}

// The feedback pointer is only cleared, since this module allocates nothing for it.
void freeFeedbackSelection(GlContext* gc) {
  gc->services.free(gc, gc->selectBuffer);
  gc->selectBuffer = nullptr;
  gc->feedbackBuffer = nullptr;
}

// The context buffer: without it the context still works, and the first
// glGetError reports GL_OUT_OF_MEMORY.
int32_t initContextBuffer(GlContext* gc) {
  gc->contextBuffer = gc->services.alloc(gc, kContextBufferBytes);
  // The latch keeps the first error, so one recorded earlier in the creation stays in place of
  // this one.
  if (!gc->contextBuffer) gcSetContextError(gc, GL_OUT_OF_MEMORY);
  return 1;
}

void freeContextBuffer(GlContext* gc) {
  gc->services.free(gc, gc->contextBuffer);
  gc->contextBuffer = nullptr;
}

// Fills the release column of modules with nothing to give back, because the release loops call
// every row without a null test.
void releaseNothing(GlContext*) {}

// Adapts dlInitContext, which returns nothing, to the table's signature; this row can never stop a
// creation.
int32_t initDisplayLists(GlContext* gc) {
  dlInitContext(gc);
  return 1;
}

}  // namespace

// Row order is a dependency order: a module may use what the rows above it set up. The core
// defaults stay first because they overwrite the flags word.
const GcStateModule gcStateModules[] = {
    {"core defaults", initCoreDefaults, releaseNothing},
    {"feedback and selection", initFeedbackSelection, freeFeedbackSelection},
    {"name tables", gcInitNameTables, gcFreeNameTables},
    {"display lists", initDisplayLists, dlFreeContext},
    {"GLSL objects", glslInitContext, glslFinishContext},
    {"ATI fragment shaders", afsInitShaderState, afsReleaseShaderState},
    {"EXT vertex shaders", evsInitShaderState, evsReleaseShaderState},
    {"ARB programs", arbInitProgramState, arbReleaseProgramState},
    {"textures", gcInitTextureState, gcFreeTextureState},
    {"buffer objects", gcInitBufferObjectState, gcFreeBufferObjectState},
    {"vertex arrays", gcInitVertexArrayState, gcFreeVertexArrayState},
    {"framebuffer objects", gcInitFramebufferState, gcFreeFramebufferState},
    {"transform", gcInitTransformState, gcFreeTransformState},
    {"enables", gcInitEnableState, releaseNothing},
    {"polygon", gcInitPolygonState, releaseNothing},
    {"evaluators", gcInitEvaluatorState, gcFreeEvaluatorState},
    {"query objects", gcInitQueryState, gcReleaseQueryState},
    {"render mode", gcInitRenderModeState, gcReleaseRenderModeState},
    {"performance counters", gcInitCounterState, gcReleaseCounterState},
    {"stencil", gcInitStencilState, releaseNothing},
    {"fragment", gcInitFragmentState, releaseNothing},
    {"lighting", gcInitLightingState, releaseNothing},
    {"attribute stacks", gcInitAttribStacks, gcFreeAttribStacks},
    {"pixel state", gcInitPixelState, gcFreePixelState},
    {"pixel maps", gcInitPixelMaps, releaseNothing},
    {"client attribute stack", gcInitClientAttribStack, gcFreeClientAttribStack},
    {"context buffer", initContextBuffer, freeContextBuffer},
    {"software work area", swCreateWorkArea, swFreeWorkArea},
};
const int gcStateModuleCount = sizeof(gcStateModules) / sizeof(gcStateModules[0]);

int32_t gcInitState(GlContext* gc) {
  for (int i = 0; i < gcStateModuleCount; ++i) {
    if (gcStateModules[i].init(gc)) continue;
    // Starts at the failing module itself, so whatever it allocated before giving up is released
    // too. A failure at row 2 releases rows 2, 1 and 0; later rows never ran, and their releases
    // are not called.
    for (int j = i; j >= 0; --j) gcStateModules[j].release(gc);
    return 0;
  }
  gcMarkAllStateDirty(gc->dirty, gc->limits.maxClipPlanes, gc->limits.maxLights);
  return 1;
}

// Going backwards releases each module while the rows above it are still intact: the software work
// area goes first, and the name tables go after the object modules that follow them.
void gcFreeState(GlContext* gc) {
  for (int i = gcStateModuleCount - 1; i >= 0; --i) gcStateModules[i].release(gc);
}

}  // namespace zticd
