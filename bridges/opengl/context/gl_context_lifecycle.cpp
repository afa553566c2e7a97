// Creation and destruction of GL contexts, the error latch, and the no-op
// dispatch of threads without a context. The dummy context that every thread
// without a current context holds is created here too: it has the service
// table, the procedures and the dispatch copies, and no GL state.
#include <cstring>

#include "context/gc_layer_calls.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"

namespace zticd {

float gcUnitFloat255[256];
float gcThirds[4];
float gcUnitFloat1023[1024];
IcdLock gcSharedObjectLock = {};

namespace {

// Set until the first gcCreate of the process has built the process tables.
bool processTablesPending = true;

constexpr uint32_t kCacheMinimumVideoMemory = 0x8000000;  // 128 MB
constexpr uint32_t kCacheSmallAdapterReserve = 0x4400000;

void fillProcTable(GcProcTable* procs) {
  *procs = GcProcTable{};
  procs->destroy = gcDestroy;
  procs->loseCurrent = gcLoseCurrent;
  procs->makeCurrent = gcMakeCurrent;
  procs->shareLists = gcShareLists;
  procs->copyContextState = gcCopyContextState;
  procs->setDrawables = gcSetDrawables;
  procs->releaseDrawables = gcReleaseDrawables;
  procs->notify = gcNotify;
  procs->setMultithreadState = gcSetMultithreadState;
  procs->handleModeChange = gcHandleModeChange;
  procs->setContextAttributes = gcSetContextAttributes;
  procs->queryAdapterValue = gcQueryAdapterValue;
  procs->getAdapterInfo = gcGetAdapterInfo;
  procs->getSharingAdapter = gcGetSharingAdapter;
  procs->lookupSharedBuffer = gcLookupSharedBuffer;
  procs->lookupSharedTexture = gcLookupSharedTexture;
  procs->lookupSharedRenderbuffer = gcLookupSharedRenderbuffer;
  procs->createBufferRegion = reinterpret_cast<GcProc>(&gcCreateBufferRegion);
  procs->deleteBufferRegion = reinterpret_cast<GcProc>(&gcDeleteBufferRegion);
  procs->saveBufferRegion = reinterpret_cast<GcProc>(&gcSaveBufferRegion);
  procs->restoreBufferRegion = reinterpret_cast<GcProc>(&gcRestoreBufferRegion);
  procs->bindTexImage = reinterpret_cast<GcProc>(&gcBindTexImage);
  procs->releaseTexImage = reinterpret_cast<GcProc>(&gcReleaseTexImage);
}

// The vertex-cache decision at creation: on for a double-buffered visual on
// an adapter with at least 128 MB of video memory, unless the setting turns
// it off; the adapter's cache budget then follows from its memory size.
void decideVertexCache(GlContext* gc) {
  AdapterRecord* adapter = gc->services.adapter;
  uint32_t size = hwAdapterVideoMemorySize(adapter);
  if (size < kCacheMinimumVideoMemory || !gc->visual.doubleBuffer || hwDisableVertexCaching) return;
  gc->batch.vertexCacheOn = 1;
  gc->batch.vertexCacheAllowed = 1;
  gc->batch.vertexCacheReplay = 1;
  // Twice the memory size, held at the largest word for adapters of 2 GB
  // and more instead of wrapping round to a tiny budget.
  uint64_t budget = size == kCacheMinimumVideoMemory ? size - kCacheSmallAdapterReserve : uint64_t{size} * 2;
  hwSetAdapterVertexCacheBudget(adapter, budget > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(budget));
}

// Dispatch copies of a real context, after every state module is set up.
void installContextDispatch(GlContext* gc) {
  gc->dispatch[kDispatchB] = gcImmediateTable;
  gc->dispatch[kDispatchA] = gcImmediateTable;
  gc->dispatch[kDispatchC] = gcImmediateTable;
  gc->dispatch[kDispatchCompile] = gcSaveTable;
  gcInstallCurrentValueVertexPath(gc->dispatch[kDispatchA].slots);
  if (gc->batch.vertexCacheOn) {
    gcInstallRecordingVertexPath(gc->dispatch[kDispatchB].slots);
  } else {
    gcInstallImmediateVertexPath(gc->dispatch[kDispatchB].slots);
    gc->dispatch[kDispatchA].slots[kGlSlotBegin] = reinterpret_cast<GlProc>(&imBegin);
  }
  gcInstallComparingVertexPath(gc->dispatch[kDispatchC].slots);
  gc->inBeginDispatchOffset = gcDispatchOffset(kDispatchB);
  gcSetActiveDispatch(gc, kDispatchA);
}

// Frees what a real context owns on the GL side (everything but the back
// end's and the software rasteriser's contexts). Every pointer is cleared,
// so running it again frees nothing twice.
void freeGlSide(GlContext* gc) {
  // A context going away draws nothing more. What its batch still holds was
  // left by a release that did not flush (the one at process detach) or by
  // a glBegin without glEnd; flushing it now would draw through state that
  // the modules below free one by one (unbinding a texture flushes).
  gc->batch.DeferredMode = kDeferredNone;
  gc->services.free(gc, gc->limits.extensionString);
  gc->limits.extensionString = nullptr;
  gc->limits.extensionCount = 0;
  gcFreeState(gc);
  vcUnbindSlotBuffers(gc);
  if (gc->batch.firstCacheBlock) vcDetachCache(gc);
  for (void*& buffer : gc->scratch) {
    gc->services.free(gc, buffer);
    buffer = nullptr;
  }
}

void releaseSharedLock(GlContext* gc) {
  if (!gc->sharedLockHeld) return;
  gc->services.deleteLock(&gcSharedObjectLock);
  gc->sharedLockHeld = 0;
}

// Undoes a creation that failed part-way.
GlContext* failCreate(GlContext* gc, bool backEndCreated) {
  freeGlSide(gc);
  if (backEndCreated && gc->hw.device.destroyContext) gc->hw.device.destroyContext(gc);
  if (gc->swContext) swDestroyContext(gc);
  releaseSharedLock(gc);
  gc->services.free(gc, gc);
  return nullptr;
}

}  // namespace

void gcInitProcessTables() {
  // Each factor is rounded to single precision first, and so is each product.
  const float factor255 = 1.0f / 255.0f;
  const float factor1023 = 1.0f / 1023.0f;
  for (int i = 0; i < 256; ++i) gcUnitFloat255[i] = static_cast<float>(i) * factor255;
  gcThirds[0] = 0.0f;
  gcThirds[1] = 1.0f / 3.0f;
  gcThirds[2] = 2.0f / 3.0f;
  gcThirds[3] = 1.0f;
  for (int i = 0; i < 1024; ++i) gcUnitFloat1023[i] = static_cast<float>(i) * factor1023;
  gcInitSaveTable();
  processTablesPending = false;
}

void gcInitLimits(GlLimits* limits) {
  limits->vendor = "";
  limits->renderer = "";
  limits->version = "1.1";
  limits->shadingLanguageVersion = "";
  limits->maxLights = 8;
  limits->maxClipPlanes = 6;
  limits->maxTextureUnits = 8;
  limits->maxTextureCoords = 8;  // coordinate sets: one per fixed-function unit
  limits->maxViewportWidth = 8192;
  limits->maxViewportHeight = 8192;
  limits->pointSizeRange[0] = 1.0f;
  limits->pointSizeRange[1] = 1.0f;
  limits->lineWidthRange[0] = 1.0f;
  limits->lineWidthRange[1] = 1.0f;
  limits->lineWidthGranularity = 0.125f;
  limits->maxModelviewStackDepth = 32;
  limits->maxNameStackDepth = kGcNameStackDefaultDepth;
  limits->maxProjectionStackDepth = 2;
  limits->maxTextureStackDepth = 2;
  limits->maxColorMatrixStackDepth = 2;
  limits->maxProgramMatrixStackDepth = 1;
  limits->maxDrawBuffers = 8;
  limits->maxVertexAttribs = 16;
  limits->limitAfterMaxLights = 32;
  limits->maxTextureLodBias = 2;
  for (int32_t& word : limits->limitsAfterMaxPixelMapTable) word = 3;
  limits->vertexProgram.wordAfterParameters = 16;
  limits->fragmentProgram.wordAfterParameters = 10;
  limits->limitAfterMaxRenderbufferSize = 1024;
  limits->maxElementsVertices = 32;
  limits->maxElementsIndices = 0xFFFF;
}

int32_t gcBuildExtensionString(GlContext* gc) {
  uint32_t bytes = 1;
  uint32_t count = 0;
  for (int i = 0; i < gcExtensionCount; ++i) {
    if (!gcExtensionTable[i].enabled) continue;
    bytes += static_cast<uint32_t>(strlen(gcExtensionTable[i].name)) + 1;
    ++count;
  }
  char* text = static_cast<char*>(gc->services.alloc(gc, bytes));
  if (!text) return 0;
  char* end = text;
  for (int i = 0; i < gcExtensionCount; ++i) {
    if (!gcExtensionTable[i].enabled) continue;
    size_t length = strlen(gcExtensionTable[i].name);
    memcpy(end, gcExtensionTable[i].name, length);
    end += length;
    *end++ = ' ';
  }
  *end = '\0';
  gc->limits.extensionString = text;
  gc->limits.extensionCount = count;
  return 1;
}

GlContext* gcCreate(const IcdServiceTable* serviceTemplate, const Visual* visual) {
  GlContext* gc = static_cast<GlContext*>(serviceTemplate->calloc(nullptr, 1, sizeof(GlContext)));
  if (!gc) return nullptr;
  gc->services = *serviceTemplate;
  if (visual) gc->visual = *visual;
  gc->lastOwnerSlot[0] = -1;
  gc->lastOwnerSlot[1] = -1;
  fillProcTable(&gc->procs);
  if (processTablesPending) gcInitProcessTables();
  // A dummy context (no IcdContext) gets no GL state; its thread attach
  // gives it the no-op dispatch.
  if (!serviceTemplate->icdContext) return gc;

  gc->batch.frameNumber = 1;
  decideVertexCache(gc);

  gcInitLimits(&gc->limits);
  AdapterRecord* adapter = gc->services.adapter;
  hwAdapterGetCapabilities(adapter, gc, &gc->limits);

  gcInitTextureParamDefaults(gc);
  gcInitBufferParamDefaults(gc);
  if (!gcInitState(gc)) return failCreate(gc, false);
  if (!swInstallHooks(gc)) return failCreate(gc, false);
  gcInitHwFunctionTable(&gc->hw);
  if (!hwAdapterCreateContext(adapter, gc)) return failCreate(gc, false);
  if (!gcBuildExtensionString(gc)) return failCreate(gc, true);

  gc->services.initLock(&gcSharedObjectLock);
  gc->sharedLockHeld = 1;

  uint32_t info[2] = {0, 0};
  gc->hw.getAdapterInfo(gc, info);
  if (info[0] & kHwInfoCacheOff) {
    gc->batch.vertexCacheOn = 0;
    gc->batch.vertexCacheAllowed = 0;
  }
  if (info[0] & kHwInfoNoCacheReplay) gc->batch.vertexCacheReplay = 0;

  installContextDispatch(gc);
  gc->deviceProcs = &gc->hw.device;
  return gc;
}

int32_t gcDestroy(GlContext* gc) {
  if (gc->services.icdContext) {
    freeGlSide(gc);
    // The back end and the software rasteriser may refuse; the context then
    // stays (its GL-side state is already released and stays released).
    if (gc->hw.device.destroyContext && !gc->hw.device.destroyContext(gc)) return 0;
    if (gc->swHooks.destroyContext && !gc->swHooks.destroyContext(gc)) return 0;
    releaseSharedLock(gc);
  }
  gc->services.free(gc, gc);
  return 1;
}

void gcSetError(uint32_t code) {
  GlContext* gc = gcCurrent();
  if (gc) gcSetContextError(gc, code);
}

void gcFlushDeferredBatch(GlContext* gc) {
  switch (gc->batch.DeferredMode) {
    case kDeferredListBatch: dlFlushPendingBatch(gc); break;
    case kDeferredImmediateOpen: vcFlushBatch(gc); break;
    default: break;
  }
}

void gcInstallNoopDispatch() {
  GlContext* gc = gcCurrent();
  if (!gc) return;
  // Every thread without a context shares the dummy context: write copy B
  // only when it does not hold the no-op table yet, so that threads calling
  // through it never see it rewritten.
  if (memcmp(&gc->dispatch[kDispatchB], &gcNoopTable, sizeof(GlDispatchTable)) != 0)
    gc->dispatch[kDispatchB] = gcNoopTable;
  if (gc->activeDispatchOffset != gcDispatchOffset(kDispatchB)) gcSetActiveDispatch(gc, kDispatchB);
}

}  // namespace zticd
