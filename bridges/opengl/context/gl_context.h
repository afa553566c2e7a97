// The GL context record. It starts with the service table; the dispatch copies
// and the byte offset of the active one follow. Later modules add their state
// areas behind these fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "context/gc_diagnostics.h"
#include "context/icd_services.h"
#include "context/records/afs_records.h"
#include "context/records/arb_programs.h"
#include "context/records/attrib_stack.h"
#include "context/records/buffer_objects.h"
#include "context/records/client_arrays.h"
#include "context/records/client_attrib_stack.h"
#include "context/records/dirty_state.h"
#include "context/records/dl_records.h"
#include "context/records/evaluators.h"
#include "context/records/evs_records.h"
#include "context/records/fragment_state.h"
#include "context/records/framebuffer_objects.h"
#include "context/records/gc_state_records.h"
#include "context/records/hw_capture_records.h"
#include "context/records/hw_function_table.h"
#include "context/records/lighting_state.h"
#include "context/records/perf_counters.h"
#include "context/records/pixel_state.h"
#include "context/records/query_objects.h"
#include "context/records/raster_position.h"
#include "context/records/render_mode.h"
#include "context/records/texture_records.h"
#include "context/records/transform_feedback.h"
#include "context/records/vc_draw_paths.h"
#include "context/records/vc_validate_state.h"
#include "context/records/vertex_batch_records.h"
#include "context/visual.h"
#include "dispatch/gl_dispatch.h"

namespace zticd {

// Indices of the four dispatch copies.
enum GcDispatchCopy : int {
  kDispatchA = 0,        // outside glBegin/glEnd, and after every make-current
  kDispatchB = 1,        // inside glBegin/glEnd; the no-op table in the dummy context
  kDispatchC = 2,        // inside glBegin/glEnd while the vertex cache compares
  kDispatchCompile = 3,  // from glNewList to glEndList
};

struct DrawableDevice;
struct GcContextAttributes;

// Context procedures whose records come with their own modules take a
// generic pointer here; their modules give them their exact types.
using GcProc = void (*)();

// The procedures through which the WGL layer drives a GL context.
struct GcProcTable {
  int32_t (*destroy)(GlContext* gc);                                           // gcDestroy
  int32_t (*loseCurrent)(GlContext* gc, int32_t flush);                        // gcLoseCurrent
  int32_t (*makeCurrent)(GlContext* gc, int32_t threadSlot, void** threadStorage);  // gcMakeCurrent
  int32_t (*shareLists)(GlContext* gc, GlContext* source);                     // gcShareLists
  int32_t (*copyContextState)(GlContext* gc, GlContext* source, uint32_t mask);  // gcCopyContextState
  void (*setDrawables)(GlContext* gc, DrawableDevice* draw, DrawableDevice* read);  // gcSetDrawables
  void (*releaseDrawables)(GlContext* gc);                                     // gcReleaseDrawables
  void (*notify)(GlContext* gc, uint32_t events, int32_t flag);                // gcNotify
  void (*setMultithreadState)(GlContext* gc, int32_t running);                 // gcSetMultithreadState
  void (*handleModeChange)(GlContext* gc);                                     // gcHandleModeChange
  void (*setContextAttributes)(GlContext* gc, const GcContextAttributes* attributes);   // gcSetContextAttributes
  uint8_t (*queryAdapterValue)(GlContext* gc, uint32_t value, int32_t set);    // gcQueryAdapterValue
  GcProc bindTexImage;                                                         // gcBindTexImage
  GcProc releaseTexImage;                                                      // gcReleaseTexImage
  GcProc createBufferRegion;                                                   // gcCreateBufferRegion
  GcProc deleteBufferRegion;                                                   // gcDeleteBufferRegion
  GcProc saveBufferRegion;                                                     // gcSaveBufferRegion
  GcProc restoreBufferRegion;                                                  // gcRestoreBufferRegion
  void (*getAdapterInfo)(GlContext* gc, void* out);                            // gcGetAdapterInfo
  void (*getSharingAdapter)(GlContext* gc, void* out);                         // gcGetSharingAdapter
  int32_t (*lookupSharedBuffer)(GlContext* gc, void* out);                     // gcLookupSharedBuffer
  int32_t (*lookupSharedTexture)(GlContext* gc, void* out);                    // gcLookupSharedTexture
  int32_t (*lookupSharedRenderbuffer)(GlContext* gc, void* out);               // gcLookupSharedRenderbuffer
};
static_assert(sizeof(GcProcTable) == 23 * sizeof(void*));

// The four words the context-creation attributes hand to a context.
struct GcContextAttributes {
  int32_t majorVersion;
  int32_t minorVersion;
  int32_t contextFlags;
  int32_t shareWord;  // low byte: a share context was given
};

// The ARB program limits of one program kind (vertex or fragment).
struct GlProgramLimits {
  int32_t instructions;
  int32_t nativeInstructions;
  int32_t temporaries;
  int32_t nativeTemporaries;
  int32_t parameters;
  int32_t nativeParameters;
  int32_t wordAfterParameters;  // no GL query reads it here
  int32_t attribs;
  int32_t nativeAttribs;
  int32_t addressRegisters;
  int32_t nativeAddressRegisters;
  int32_t localParameters;
  int32_t envParameters;
  // Fragment programs only.
  int32_t aluInstructions;
  int32_t nativeAluInstructions;
  int32_t texInstructions;
  int32_t nativeTexInstructions;
  int32_t texIndirections;
  int32_t nativeTexIndirections;
};

// Strings and implementation limits of a context.
struct GlLimits {
  const char* vendor;
  const char* renderer;
  const char* version;
  const char* shadingLanguageVersion;
  char* extensionString;  // the GL_EXTENSIONS string, from the context's heap
  uint32_t extensionCount;
  int32_t maxLights;
  int32_t maxClipPlanes;
  int32_t maxTextureUnits;
  int32_t maxViewportWidth;
  int32_t maxViewportHeight;
  float pointSizeRange[2];
  float lineWidthRange[2];
  float lineWidthGranularity;
  int32_t maxModelviewStackDepth;
  int32_t maxProjectionStackDepth;
  int32_t maxTextureStackDepth;
  int32_t maxColorMatrixStackDepth;
  int32_t maxProgramMatrixStackDepth;
  int32_t maxDrawBuffers;
  int32_t maxVertexAttribs;
  uint8_t drawPixelsViaTexture;  // glDrawPixels may draw through a textured quad
  uint8_t copyPixelsViaTexture;  // glCopyPixels likewise
  // The limits below are the back end's (hwGetCapabilities); the words named
  // by their place have no GL query here.
  int32_t limitAfterMaxLights;
  int32_t maxTextureLodBias;  // GL_MAX_TEXTURE_LOD_BIAS, a whole number reported as a float
  float maxTextureMaxAnisotropy;
  int32_t maxTextureCoords;
  int32_t maxTextureSize;
  int32_t max3dTextureSize;
  int32_t maxRectangleTextureSize;
  int32_t maxCubeMapTextureSize;
  int32_t maxArrayTextureLayers;
  int32_t maxTextureBufferSize;
  int32_t maxVertexTextureImageUnits;
  int32_t maxGeometryTextureImageUnits;
  int32_t maxTextureImageUnits;
  int32_t maxCombinedTextureImageUnits;
  int32_t minProgramTexelOffset;
  int32_t maxProgramTexelOffset;
  int32_t maxTextureLevels;  // mipmap levels of the largest texture
  int32_t maxGeometryVaryingComponents;
  int32_t maxVertexVaryingComponents;
  int32_t maxVaryingComponents;
  int32_t maxGeometryUniformComponents;
  int32_t maxGeometryOutputVertices;
  int32_t maxGeometryTotalOutputComponents;
  int32_t maxVertexUniformComponents;
  int32_t maxFragmentUniformComponents;
  int32_t maxVertexBindableUniforms;
  int32_t maxFragmentBindableUniforms;
  int32_t maxGeometryBindableUniforms;
  int32_t maxBindableUniformSize;
  int32_t maxVertexUniformBlocks;
  int32_t maxGeometryUniformBlocks;
  int32_t maxFragmentUniformBlocks;
  int32_t maxCombinedUniformBlocks;
  int32_t maxUniformBufferBindings;
  int32_t maxUniformBlockSize;
  int32_t maxCombinedVertexUniformComponents;
  int32_t maxCombinedGeometryUniformComponents;
  int32_t maxCombinedFragmentUniformComponents;
  int32_t uniformBufferOffsetAlignment;
  int32_t subpixelBits;
  int32_t maxListNesting;
  int32_t maxEvalOrder;
  int32_t maxAttribStackDepth;
  int32_t maxClientAttribStackDepth;
  int32_t maxNameStackDepth;
  int32_t maxPixelMapTable;
  int32_t limitsAfterMaxPixelMapTable[3];
  GlProgramLimits vertexProgram;
  GlProgramLimits fragmentProgram;
  int32_t maxRenderbufferSize;
  int32_t limitAfterMaxRenderbufferSize;
  int32_t maxSamples;
  int32_t maxTransformFeedbackInterleavedComponents;
  int32_t maxTransformFeedbackSeparateComponents;
  int32_t maxTransformFeedbackSeparateAttribs;
  uint8_t flagsAfterTransformFeedback[3];
  int32_t lastLimit;
  int32_t maxElementsVertices;
  int32_t maxElementsIndices;
};

// The vertex cache's blocks of recorded batches.
constexpr int kVcCacheBlockEntries = 2000;
// Entry states.
constexpr uint32_t kVcEntryNew = 0;
constexpr uint32_t kVcEntryKeyed = 2;     // seen once: the key is stored
constexpr uint32_t kVcEntryRecorded = 4;  // the copies are held
constexpr uint32_t kVcEntryDropped = 16;  // over budget: unused until the cache is reset
struct HwBuffer;
struct VcCacheEntry {
  uint32_t mode;  // the batch's batchMode
  uint32_t vertexCount;
  uint32_t indexCount;
  uint32_t state;
  uint32_t recordBytes;  // sizes of the three copies
  uint32_t vertexBytes;
  uint32_t indexBytes;
  uint32_t frame;  // frameCounter of the last state change
  uint32_t attributeMask;
  uint32_t streamCount;
  uint8_t indexed;
  uint32_t stride;      // words
  uint32_t firstWord;   // word 0 of the vertex data
  uint32_t sampleWord;  // word stride x (vertex count - 1) + 1
  uint32_t carriedMode;
  uint32_t carriedCount;
  uint32_t carriedVertex[4];
  uint64_t signature;
  uint64_t layoutMask;
  VcStreamRecord* records;
  uint32_t* vertices;
  HwBuffer** vertexBuffer;  // handle words the back end fills when it keeps buffers
  uint16_t* indices;
  HwBuffer** indexBuffer;
  void** drawObject;
  uint32_t offsets[kVcAttributeCount];  // words
  uint32_t components[kVcAttributeCount];
};
struct VcCacheBlock {
  VcCacheBlock* next;
  VcCacheBlock* previous;
  uint32_t firstIndex;  // index of entries[0] in the frame's batch sequence
  int32_t lastUsed;     // highest entry index used, -1 when empty
  VcCacheEntry entries[kVcCacheBlockEntries];
};

// DeferredMode values.
enum GcDeferredMode : uint32_t {
  kDeferredNone = 0,
  kDeferredInBegin = 1,      // inside glBegin/glEnd
  kDeferredListBatch = 2,    // a display-list batch is pending
  kDeferredImmediateOpen = 3,  // an immediate batch is kept open
};

// The immediate-mode batch state and the vertex cache's control words.
struct VertexBatch {
  uint32_t DeferredMode;
  uint16_t pendingStateFlags;  // non-zero while the vertex path holds current values back
  float pendingNormal[3];      // held back while bit 0x4 is set
  float pendingColor[4];       // held back while bit 0x8 is set
  uint8_t vertexCacheOn;       // the recording path is installed
  uint8_t vertexCacheAllowed;
  uint8_t vertexCacheMtByte;   // cleared with the two above when multithreading starts
  uint8_t vertexCacheReplay;
  uint32_t frameNumber;        // starts at 1
  uint32_t frameBatches;       // batches in this frame
  uint32_t frameFlags;         // flags of this frame
  uint32_t statusFlags;        // value 8: a batch hit the cache
  uint32_t primitiveMode;      // primitive of the open batch
  uint8_t filledPrimitive;     // the open batch draws filled strip primitives
  uint32_t lastReplayFrame;
  uint32_t cacheBytes;         // bytes held by the cache
  VcCacheBlock* cacheCursor;
  uint64_t layoutMask;         // attributes of the batch's vertex layout
  uint64_t primitiveLayout;    // layout the open primitive's vertices follow; 0 until its first vertex
  uint8_t layoutFixed;         // the layout does not follow the attributes seen
  uint8_t vertexCacheUse[2];   // the cache may serve the current draw buffer
  // The batch proper (immediate/). primitiveState is DeferredMode,
  // pendingCurrent pendingStateFlags, latchedNormal and latchedColour
  // pendingNormal and pendingColor, cacheMode vertexCacheOn, and the glBegin
  // target's offset the context's inBeginDispatchOffset. Of the cache:
  // cacheEnabled is vertexCacheAllowed, listBuffers vertexCacheReplay,
  // frameCounter frameNumber, frameBatchIndex frameBatches, accumulatedFlags
  // statusFlags, lastHitFrame lastReplayFrame, cacheBlock cacheCursor.
  uint32_t drawCount;          // draws since the last frame boundary
  uint32_t indexCount;         // 16-bit indices in the index list
  uint32_t primitiveFirst;     // vertex number of the open primitive's first vertex
  uint32_t consumedMask;       // attributes the pipeline consumes
  uint32_t completeMask;       // consumedMask within the open primitive's mode mask
  uint32_t attributeMask;      // attributes the batch's vertices hold (bit 6: edge flags kept)
  uint32_t previousAttributeMask;
  uint32_t streamCount;        // attributes stored in the vertex
  uint64_t signature;          // one 6-bit layout code per stream, in layout order
  uint64_t pendingLayout;      // layout bits given since the last vertex
  uint8_t indexed;             // the batch draws through its index list
  uint8_t recording;           // the batch may be stored in the cache
  uint8_t missed;
  uint8_t comparing;
  uint32_t carriedMode;        // mode of the primitive carried into the batch, 0 when none
  uint32_t heldBack;           // vertices of the open primitive the last flush did not draw
  uint32_t carriedCount;       // vertices the last flush carried (0-3)
  uint32_t carriedVertex[4];   // their numbers in the flushed batch
  const GlProc* beginDispatchHeader;  // slots of the copy glBegin puts in force
  uint32_t batchMode;          // mode the batch is drawn with
  VcStreamRecord* recordStart;
  VcStreamRecord* recordBuffer;
  VcStreamRecord* recordCursor;
  uint32_t* vertexStart;       // the batch's first vertex
  uint32_t* vertexBuffer;      // the slot's vertex data
  uint32_t* vertexLimit;       // vertexBuffer + 0xFFD00 bytes
  uint32_t* vertexWrite;       // next free word
  uint32_t* layoutBase;        // first vertex of the open primitive
  uint32_t* vertexEnd;         // end of the slot's vertex data: no vertex is written past it
  uint16_t* indexBuffer;
  uint16_t* indexList;
  VcCacheBlock* firstCacheBlock;  // the slot's first block
  VcCacheEntry* cacheEntry;
  uint8_t cacheMayGrow;
  uint32_t cacheEntryLimit;
  uint32_t stride;             // words per vertex
  AttributeStream streams[kVcAttributeCount];
  uint32_t consumedOverride;   // 0 computed, 1 consumedOverrideMask, other values leave it
  uint32_t consumedOverrideMask;
  const GlProc* currentTableHeader;  // slots of the copy in force (also while a list is compiled)
  uint16_t fastPathCurrent;  // 0x4 / 0x8: an array fast path put the latched normal / colour into vertices
};

constexpr uint32_t kVcStatusReplayed = 0x8;  // frameFlags/statusFlags: a batch hit the cache

struct GcRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// Name spaces of a context. The first seven are shared by share-lists;
// framebuffers and renderbuffers are shared on their own; the rest stay
// with their context.
enum GcNameSpace : int {
  kNamesLists,
  kNamesTextures,
  kNamesBuffers,
  kNamesPrograms,
  kNamesGlslObjects,
  kNamesAtiFragmentShaders,
  kNamesExtVertexShaders,
  kNamesFramebuffers,
  kNamesRenderbuffers,
  kNamesVertexArrays,
  kNamesQueries,
  kNamesCounters,
  kGcNameSpaceCount,
};
constexpr int kGcSharedListNameSpaces = 7;

struct NameTable;
struct SwContext;
struct SwDrawableBuffers;
struct SwWorkArea;

// Bits of GlContext::flags.
constexpr uint32_t kGcFlagNoMakeCurrentYet = 0x1;
constexpr uint32_t kGcFlagAdapterFlag2 = 0x2;
constexpr uint32_t kGcFlagSingleBuffered = 0x80;  // the visual has no back buffer: drawing goes to the front
constexpr uint32_t kGcFlagLowColorDepth = 0x8000;
constexpr uint32_t kGcFlagNoDrawSurfaces = 0x20000;  // the draw drawable has no surfaces (set by make-current)

// Bits of GlContext::pendingChanges, set by gcNotify.
constexpr uint32_t kGcChangeDrawable = 0x01;
constexpr uint32_t kGcChangeMoved = 0x02;
constexpr uint32_t kGcChangeDevice = 0x04;
constexpr uint32_t kGcChangeSwap = 0x08;
constexpr uint32_t kGcChangeDrawableAfterSwap = 0x80;
constexpr uint32_t kGcChangeCacheOffRequest = 0x80000000u;

// Bits of the back end's adapter-information word.
constexpr uint32_t kHwInfoCacheOff = 0x2;
constexpr uint32_t kHwInfoResetDrawReadBuffers = 0x4;
constexpr uint32_t kHwInfoNoCacheReplay = 0x2000000;
constexpr uint32_t kHwInfoClearFlag2 = 0x10000000;

constexpr int kGcHintCount = 7;
constexpr int kGcScratchBuffers = 3;

struct GlContext {
  IcdServiceTable services;  // must stay first
  GcProcTable procs;
  DrawableDevice* readDevice;  // currentDevice of the bound read drawable
  DrawableDevice* drawDevice;  // currentDevice of the bound draw drawable
  Visual visual;
  GcContextAttributes attributes;  // requested version, flags and share word
  uint8_t forwardCompatible;
  GlLimits limits;

  // Dispatch control. Offsets are byte distances from the start of the
  // context to slot 0 of a copy.
  uint32_t activeDispatchOffset;
  uint32_t savedDispatchOffset;    // saved by glNewList
  uint32_t inBeginDispatchOffset;  // copy B or C, chosen by the vertex cache
  GlDispatchTable dispatch[4];
  const GlProc* activeDispatch;    // slots of the active copy

  // GL state groups, in record order; later modules fill in their groups.
  uint32_t renderMode;
  float currentColor[4];
  float currentSecondaryColor[4];
  float currentIndex;
  float pointSize;
  float pointSizeMin;
  float pointSizeMax;
  float pointFadeThreshold;
  float pointDistanceAttenuation[3];
  uint32_t pointSpriteOrigin;
  float pointSizeRounded;  // integer part of size + 0.5
  float lineWidth;         // as requested
  float lineWidthSmooth;   // quantised to the width granularity
  int32_t lineWidthInteger;
  int32_t lineStippleRepeat;
  uint16_t lineStipplePattern;
  uint32_t fogCoordSource;
  uint32_t fogMode;
  float fogDensity;
  float fogEnd;
  float fogColor[4];
  float fogStart;
  float fogIndex;
  uint8_t depthWriteMask;
  uint32_t depthFunc;
  float depthClear;
  float accumClear[4];
  float accumClearExtra;
  GcRect viewport;
  float depthRange[2];
  float depthBounds[2];  // minimum, maximum
  GcRect scissor;
  ScissorRect scissorRect;
  float clipPlanes[kGcClipPlanes][4];  // eye-space equations
  uint32_t drawBuffer;
  uint32_t readBuffer;
  uint32_t drawBufferAttrib;  // the attribute-stack copies
  uint32_t readBufferAttrib;
  uint32_t colorIndexWriteMask;
  uint32_t hints[kGcHintCount];
  FragmentState fragment;  // stencil, alpha, blend, logic op, clears, masks, buffers
  LightingState lighting;  // lights, light model, materials, colour material
  AttribStack attribStack;  // glPushAttrib / glPopAttrib
  // Polygon state and the shade model.
  uint32_t polygonFrontMode;
  uint32_t polygonBackMode;
  uint32_t bothFacesFilled;
  uint32_t cullFaceMode;
  uint32_t frontFace;
  float polygonOffsetFactor;
  float polygonOffsetUnits;
  float polygonOffsetExtra;  // nothing here writes it
  uint8_t polygonStipple[kGcPolygonStippleBytes];
  uint32_t shadeModel;
  EnableGroup enables;
  uint32_t pendingFragmentEnables;
  uint32_t appliedFragmentEnables;
  uint8_t consumedAttributesStale;
  uint8_t clientArraysChanged;
  uint64_t enabledUnitsMask;  // bit u: unit u has a texture target enabled
  uint32_t activeTextureUnit;  // 0-47, written by glActiveTexture
  uint32_t newTextureDepthMode;  // depth-texture mode of new texture objects
  uint32_t arrayBufferBinding;   // name bound to GL_ARRAY_BUFFER
  GcDirtyState dirty;
  VertexBatch batch;
  TransformState transform;
  uint32_t listMode;             // non-zero while a display list is compiled
  void* feedbackBuffer;
  void* selectBuffer;
  void* contextBuffer;
  NameTable* names[kGcNameSpaceCount];
  uint8_t nameLockHeld;  // the name tables hold a reference of the shared-object lock
  uint32_t drawFramebufferName;  // 0: the default framebuffer
  uint32_t readFramebufferName;

  HwFunctionTable hw;
  SwHookTable swHooks;
  SwContext* swContext;
  // The draw and read drawables' buffer records, set by the software
  // context when the context is made current; null before.
  SwDrawableBuffers* drawBufferRecord;
  SwDrawableBuffers* readBufferRecord;
  DeviceProcs* deviceProcs;  // &hw.device or &swHooks
  SwWorkArea* swWorkArea;

  // Zeroed at every make-current: scratch buffers of the back end's pixel paths.
  void* scratch[kGcScratchBuffers];

  // Word 0: thread slot of the last make-current; word 1: the same while
  // current, -1 after lose-current.
  int32_t lastOwnerSlot[2];
  uint32_t multithreadRunning;
  uint32_t flags;
  uint32_t errorLatch;  // the first GL error not yet read; 0 = none
  uint32_t pendingChanges;
  int32_t surfaceSerial;  // draw device's geometrySerial when the scissor rect was computed
  float yFlipOffset;
  uint8_t sharedLockHeld;  // this context holds a reference of the shared-object lock

  // Evaluators: maps, control points, grids and basis scratch.
  EvaluatorState evaluators;
  // Current normal and per-unit texture coordinates of the vertex path, as
  // the evaluators save and restore them around an evaluation.
  float currentNormal[3];
  float currentTexCoords[kGcEnableTextureUnits][4];
  // The rest of the current vertex values the attribute stack carries.
  float currentFogCoord;
  uint8_t currentEdgeFlag;  // TRUE at creation
  float currentGenericAttribs[kGcGenericAttribs][4];

  // Query objects' active slots and conditional rendering.
  QueryState queries;

  // Feedback and selection buffers with the name stack (render mode is renderMode).
  FeedbackState feedback;
  SelectionState selection;

  // Performance counters' active slots.
  CounterState counters;

  // A primitive split by a material change or a full batch: vertices of the
  // open primitive already drawn, drawn by earlier splits, the batch
  // position where the first split began, and the glEnd entry that
  // gcEndAfterBatchFlush replaces meanwhile.
  uint32_t primitiveDrawnCount;
  uint32_t primitiveSplitTotal;
  uint32_t primitiveSplitStart;
  GlProc savedEndEntry;

  uint32_t listCallDepth;  // glCallList nesting (display lists); 0 when no list executes
  DlContextState dl;       // the rest of the display-list state
  RasterPosition rasterPos;
  TransformFeedbackState transformFeedback;
  GlslInUse glslInUse;
  GlslContextState glsl;
  // Pixel store, transfer, zoom and maps with the imaging records.
  PixelState pixel;
  ClientAttribStack clientAttribStack;  // glPushClientAttrib / glPopClientAttrib
  uint32_t contextProfile;  // 0 desktop OpenGL, 1 OpenGL ES 1.1, 2 OpenGL ES 2.0

  // Texture units: the objects bound on each, each unit's state with its
  // working parameter slots, the client-active coordinate set (0 to 7), and
  // the embedded default, proxy and template objects. The texture name
  // table is names[kNamesTextures]; the active unit is activeTextureUnit;
  // the units' change bits are dirty.gl.unitWords and dirty.gl.unitMask.
  TextureUnitBindings textureBindings[kTextureUnits];
  TextureUnitState textureUnits[kTextureUnits];
  uint32_t clientActiveTexture;
  TextureObject defaultTextures[kTextureKinds];
  TextureObject proxyTextures[kTextureKinds];
  TextureObject textureTemplate;
  uint32_t textureBufferBinding;  // name bound to GL_TEXTURE_BUFFER
  // Buffer objects: binding points, indexed bindings and the mirrors of the
  // element-array and texture-buffer bindings.
  BufferObjectState bufferObjects;
  uint32_t elementArrayBufferBinding;
  // Framebuffer and renderbuffer objects bound in this context.
  FramebufferState framebuffers;
  // The draw in progress, as the draw paths describe it to the back end.
  DrawDescription drawDescription;
  uint8_t arrayStreamsReusable;  // the array draws found the described streams still valid
  uint32_t currentDrawMode;      // the mode last handed to the back end
  GcValidationState validation;  // the shadow state and validation's own words
  uint32_t instanceCount;  // read and reset to 1 by each draw
  // The instance whose number a draw feeds gl_InstanceID with: an instanced
  // draw of a program that reads it is drawn once per instance; 0 otherwise.
  uint32_t instanceNumber;
  // The instance count of the draw being drawn instance by instance; 0
  // otherwise.
  uint32_t instancesDrawnApart;
  // Primitive restart: while it is on, an indexed draw starts its
  // primitives again after every index equal to primitiveRestartIndex.
  uint8_t primitiveRestart;
  uint32_t primitiveRestartIndex;
  uint8_t noDraw;          // the back end could not upload the draw's vertex data
  uint32_t lastPrimitiveMode;  // mode of the last draw described; GL_POINTS (0) at creation
  uint8_t multipleDrawTargets;  // the window draw buffers bind two or more targets
  // Client arrays, vertex array objects and the array draw in progress.
  ClientArrayState clientArrays;
  // The vertices the back end captured for feedback, selection and the
  // raster position, as the software rasteriser reads them.
  SwVertexInput swInput;
  // The GPUs whose results an occlusion query counts; 0: every GPU.
  uint32_t gpuMask;
  // GL_FRAGMENT_SHADER_DERIVATIVE_HINT: kept for glGet and the attribute
  // stack; the derivatives are the chip's whatever it holds.
  uint32_t derivativeHint;
  // The private texture the textured pixel path draws through (0 until its
  // first use) and the width, height and internal format of its last upload.
  uint32_t pixelPathTexture;
  int32_t pixelPathWidth;
  int32_t pixelPathHeight;
  uint32_t pixelPathInternalFormat;
  AfsContextState afs;  // ATI_fragment_shader objects and definition
  EvsContextState evs;  // EXT_vertex_shader objects, symbols and definition
  ArbProgramState arb;  // ARB vertex and fragment programs and their parameters
};

// The thread's current GL context, as the TEB's OpenGL context slot holds it.
inline GlContext* gcCurrent() { return static_cast<GlContext*>(ztCurrentTeb.glContext); }

inline uint32_t gcDispatchOffset(int copy) {
  return static_cast<uint32_t>(offsetof(GlContext, dispatch) + copy * sizeof(GlDispatchTable) +
                               offsetof(GlDispatchTable, slots));
}

// Creates a GL context from a service-table template and a visual; 0 when
// out of memory (nothing is then left allocated). A template whose
// IcdContext word is 0 gives a dummy context: no GL state, only the service
// table, the procedures and the dispatch copies.
GlContext* gcCreate(const IcdServiceTable* serviceTemplate, const Visual* visual);

// The context procedures (GcProcTable).
int32_t gcDestroy(GlContext* gc);
int32_t gcLoseCurrent(GlContext* gc, int32_t flush);
int32_t gcMakeCurrent(GlContext* gc, int32_t threadSlot, void** threadStorage);
int32_t gcShareLists(GlContext* gc, GlContext* source);
void gcSetDrawables(GlContext* gc, DrawableDevice* draw, DrawableDevice* read);
void gcReleaseDrawables(GlContext* gc);
void gcNotify(GlContext* gc, uint32_t events, int32_t flag);
void gcSetMultithreadState(GlContext* gc, int32_t running);
void gcHandleModeChange(GlContext* gc);
void gcSetContextAttributes(GlContext* gc, const GcContextAttributes* attributes);
uint8_t gcQueryAdapterValue(GlContext* gc, uint32_t value, int32_t set);
void gcGetAdapterInfo(GlContext* gc, void* out);
void gcGetSharingAdapter(GlContext* gc, void* out);
// Results of the shared-object lookups (the back end's, handed on unchanged).
constexpr int32_t kGcLookupFound = 0;
constexpr int32_t kGcLookupNotFound = 4;
constexpr int32_t kGcLookupLevelOutOfRange = 5;
int32_t gcLookupSharedBuffer(GlContext* gc, void* out);
int32_t gcLookupSharedTexture(GlContext* gc, void* out);
int32_t gcLookupSharedRenderbuffer(GlContext* gc, void* out);

// Applies the changes gcNotify left pending; called by make-current,
// lose-current and before every draw and pixel operation.
void gcApplyPendingChanges(GlContext* gc);

// Records a GL error in the calling thread's current GL context when its
// latch holds none: the first error wins until glGetError reads it.
void gcSetError(uint32_t code);
// Writes a raised GL error to the driver's error log (gcDiagnosticsToLog).
void gcLogError(GlContext* gc, uint32_t code);
// The same for a given context (creation code, whose context is not current).
inline void gcSetContextError(GlContext* gc, uint32_t code) {
  if (gcDiagnosticsToLog) gcLogError(gc, code);
  if (gc->errorLatch == 0) gc->errorLatch = code;
}

// Copy B of the calling thread's current GL context becomes the no-op table,
// and copy B the active copy.
void gcInstallNoopDispatch();

// Process-wide tables, built once at the first gcCreate.
void gcInitProcessTables();
extern float gcUnitFloat255[256];   // i / 255
// The pixel path's name of the same table.
inline float (&icdUbyteToFloatTable)[256] = gcUnitFloat255;
extern float gcThirds[4];           // 0, 1/3, 2/3, 1
extern float gcUnitFloat1023[1024]; // i / 1023

void gcInitLimits(GlLimits* limits);
// Builds the GL_EXTENSIONS string from the enabled extension records, each
// name followed by one blank; 0 when out of memory.
int32_t gcBuildExtensionString(GlContext* gc);

// The state modules: each initialiser runs in table order at context
// creation (0 when out of memory), each release in reverse order at
// destruction and after a failed creation. A release must leave its fields
// 0 so that running it again does nothing. Modules add their line to the
// table in gc_state_modules.cpp.
struct GcStateModule {
  const char* name;
  int32_t (*init)(GlContext* gc);
  void (*release)(GlContext* gc);
};
extern const GcStateModule gcStateModules[];
extern const int gcStateModuleCount;
// Runs every state module's initialiser, then marks all state dirty. 0 when
// one failed; the modules initialised before it are then released.
int32_t gcInitState(GlContext* gc);
void gcFreeState(GlContext* gc);

// Dispatch installation.
void gcInitSaveTable();
void gcInstallImmediateVertexPath(GlProc* slots);
void gcInstallRecordingVertexPath(GlProc* slots);
void gcInstallComparingVertexPath(GlProc* slots);
void gcInstallCurrentValueVertexPath(GlProc* slots);
// Writes the forward-compatible entries into a copy.
void gcInstallCoreTable(GlProc* slots);
// Turns the vertex cache off: the immediate vertex path on copy B and imBegin
// in copy A's Begin slot (not in a forward-compatible context).
void gcInstallCacheOffDispatch(GlContext* gc);
// The four validating draw entries into copy A.
void gcInstallValidatingDrawEntries(GlContext* gc);

// Process-wide state of the context procedures.
// While set, the first make-current with more than one context bound writes
// the driver's entry stubs into the thread's TEB fast-dispatch entries.
extern uint32_t gcFastEntryAllowance;
// The one shared-object lock of all contexts (reference-counted).
extern IcdLock gcSharedObjectLock;

// Holds the shared-object lock for a scope (none without a context). The
// objects of a share group are looked up and used under it: a texture,
// renderbuffer, framebuffer or buffer found by name stays what it was, and
// alive, until the scope ends, whatever another context's thread does. The
// lock is recursive, so the name and reference operations that take it
// themselves run inside the scope too.
class SharedObjectsGuard {
 public:
  explicit SharedObjectsGuard(GlContext* gc) : gc_(gc && gc->services.lock && gc->services.unlock ? gc : nullptr) {
    if (gc_) gc_->services.lock(&gcSharedObjectLock.cs);
  }
  ~SharedObjectsGuard() {
    if (gc_) gc_->services.unlock(&gcSharedObjectLock.cs);
  }
  SharedObjectsGuard(const SharedObjectsGuard&) = delete;
  SharedObjectsGuard& operator=(const SharedObjectsGuard&) = delete;

 private:
  GlContext* gc_;
};

// Makes a copy active: one store of the offset (and of the pointer that code
// re-dispatching a call uses), never a table rewrite.
inline void gcSetActiveDispatch(GlContext* gc, int copy) {
  gc->activeDispatchOffset = gcDispatchOffset(copy);
  gc->activeDispatch = gc->dispatch[copy].slots;
}

// Makes the copy at a dispatch offset active (offset and pointer).
inline void gcSetActiveDispatchOffset(GlContext* gc, uint32_t offset) {
  gc->activeDispatchOffset = offset;
  gc->activeDispatch = reinterpret_cast<const GlProc*>(reinterpret_cast<const char*>(gc) + offset);
}

// The writers of the active offset around glBegin/glEnd and display lists
// (gc_dispatch_switch.cpp). While a list is compiled (listMode non-zero) the
// Begin/End and vertex-cache switches leave the offset alone.
// glBegin: the in-Begin copy (copy B or C, as the vertex cache chose).
void gcSwitchToInBeginDispatch(GlContext* gc);
// glEnd, or the vertex cache with no primitive open: copy A.
void gcSwitchToOutsideDispatch(GlContext* gc);
// glNewList: saves the active offset, stores the list mode and makes the
// compile copy active.
void gcEnterCompileDispatch(GlContext* gc, uint32_t listMode);
// glEndList: clears the list mode and restores the offset saved at glNewList.
void gcLeaveCompileDispatch(GlContext* gc);

// Slot k of the active copy of a context.
inline GlProc gcActiveEntry(const GlContext* gc, int k) {
  const char* base = reinterpret_cast<const char*>(gc);
  return reinterpret_cast<const GlProc*>(base + gc->activeDispatchOffset)[k];
}
// The same, as the slot's function pointer type Fn.
template <typename Fn>
inline Fn gcActiveEntryAs(const GlContext* gc, int k) {
  return reinterpret_cast<Fn>(gcActiveEntry(gc, k));
}

// The first steps of the entry pattern of GL state setters: refuse inside
// glBegin/glEnd; false when refused (the error is recorded).
inline bool gcOutsideBegin(GlContext* gc) {
  if (gc->batch.DeferredMode == kDeferredInBegin || gc->dl.compiledBeginOpen) {
    gcSetContextError(gc, 0x502);  // GL_INVALID_OPERATION
    return false;
  }
  return true;
}
// Flushes a pending display-list batch or an open immediate batch; setters
// call it after their argument checks, so a failing call flushes nothing.
// The test of the mode is inline: most calls have nothing to flush.
void gcFlushDeferredBatch(GlContext* gc);
inline void gcFlushDeferred(GlContext* gc) {
  if (gc->batch.DeferredMode >= kDeferredListBatch) gcFlushDeferredBatch(gc);
}

}  // namespace zticd
