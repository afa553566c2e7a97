// The back end's record per GL context (HwContext), the command contexts it
// submits through (one per adapter, one per adapter and thread slot), the
// context-state buffer the kernel driver saves the chip state in, and the
// application feature flags chosen by the device's profile id.
//
// Groups that later modules own (dirty words and register shadows, draw
// parameters, shader states, fixed-function state) are kept here as the
// words this module initialises; their modules extend them in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "chip/cil_state_blocks.h"
#include "cil/alloc_thunks.h"
#include "cil/cil_device.h"
#include "cil/cm_context.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/driver/sc_shader_stage.h"
#include "context/icd_services.h"
#include "context/records/hw_capture_records.h"
#include "ffshader/ffe_fragment_state.h"
#include "ffshader/ffe_emulation_textures.h"
#include "ffshader/ffe_program_select.h"
#include "ffshader/ffe_shader_cache.h"
#include "ffshader/ffe_draw_constants.h"
#include "hw/draw/hw_draw_encoders.h"
#include "hw/draw/hw_draw_stages.h"
#include "hw/device/hw_driver.h"
#include "hw/pixels/hw_pixel_ops.h"
#include "hw/queries/hw_queries.h"
#include "hw/state/hw_state_records.h"
#include "hw/textures/hw_unit_textures.h"

namespace zticd {

struct DrawableDevice;

struct AdapterRecord;
struct CilViewDesc;
struct CilQuerySlot;
struct HwResource;
struct OsHashTable;
struct AdapterInfo;
struct GlContext;
struct ProfileRecord;

constexpr uint32_t kHwMaxEngines = 2;

// Feature bits this module and its neighbours test.
constexpr uint32_t kHwFeatureFeatureBuffer = 0x400000;
constexpr uint32_t kHwFeatureNoVideoHeap = 0x80000000;
// The chip-class flags that allow the feature buffer.
constexpr uint32_t kHwChipFlagsFeatureBuffer = 0x300;

// The values the register emission compares the state with before it writes.
struct HwStateCache {
  uint8_t flagByte;
  uint8_t pad[3];
  uint32_t wordOne;
  uint32_t wordZero;
  uint32_t values[6];
  uint16_t shortValues[4];  // 0xFFFF: unknown
};

// The sampler state last sent, per group, shader stage (vertex, geometry,
// pixel) and sampler; -1: unknown.
constexpr int kHwSamplerCacheGroups = 4;
constexpr int kHwShaderStages = 3;
constexpr int kHwStageSamplers = 16;

// A register-write template {count, header, value, mask}.
struct HwRegWriteTemplate {
  uint32_t count;
  uint32_t header;
  uint32_t value;
  uint32_t mask;
};

// A pattern texture of a rasteriser emulation: its view (descriptor words
// kCilTexA-kCilTexE) and its own sampler record.
struct HwEmulationTexture {
  CilViewDesc* view;
  SamplerRecord sampler;
  HwResource* resource;  // the texture's resource block, null while none exists
};

// The draw whose command words the emission reserves room for.
struct HwDrawParams {
  uint32_t primitive;      // GL primitive
  uint32_t count;          // vertices or indices
  uint32_t indexSize;      // bytes per index; 0: not indexed
  uint8_t edgeFlagRow;     // the draw uses the encoder's edge-flag row
  uint8_t quadsAsTriangles;
  uint8_t pad[2];
};

// The first fields repeat HwContextHead (hw_driver.h) in its order, so that
// the set-up and teardown of the device, the state buffer and the command
// context run on the adapter's context (a head only) and on a GL context's
// alike (hwHeadOf).
// What readModes holds of an application framebuffer's read side: its
// integer-format byte and whether its depth and stencil views are one object.
constexpr int kHwReadModeInteger = 0;
constexpr int kHwReadModeOneObject = 1;
constexpr uint8_t kHwNoAttachmentSlot = 0xFF;

struct HwContext {
  // 1. The command context in use: the thread slot's while current, the
  // adapter's otherwise.
  CmContext* cmContext;
  // 2. The context's chip-interface device; device.cmContext == cmContext.
  CilDevice device;
  // 3. A copy of the GL context's service table (the template for the
  // adapter context).
  IcdServiceTable services;
  // 4. The context-state buffer: negative id = none; the allocation record
  // when allocated here, the kernel's size word when the kernel supplied it.
  int32_t stateBufferId;
  CilAllocRecord* stateBuffer;
  uint32_t stateBufferKernelSize;
  // 5.
  HwAppFeatures* appFeatures;
  // 6. Engines: each block is the engine's cursor block while bound.
  uint32_t engineCount;
  uint32_t engineMask;
  uint32_t splitWord;
  HwEngineBlock engineBlocks[kHwMaxEngines];
  // 7. Only with feature flag 0x400000 (made at first make-current).
  CilAllocRecord* featureBuffer;
  uint32_t featureBufferTag;  // 0x510c2400
  // 8.
  int32_t adapterIndex;
  AdapterRecord* adapter;
  HwSplitState split;
  // End of the head.
  uint8_t chipReady;  // the first make-current has initialised the chip state
  uint8_t sharedLockHeld;  // holds a reference of HwSharedStateLock
  uint8_t pad8[2];
  // 9. Hardware dirty words and register shadows, draw parameters, bindings.
  GlDirtyState dirty;
  HwStateCache stateCache;
  int32_t samplerCaches[kHwSamplerCacheGroups][kHwShaderStages][kHwStageSamplers];
  uint32_t drawEncoderDirty;  // 31: every draw encoder must be chosen again
  uint32_t drawState[7];
  uint32_t noBlendTarget;
  uint32_t noDitherTarget;
  uint32_t colorTargetMask;
  // The default state image (made once, at first make-current).
  CilAllocRecord stateImage;
  uint32_t stateImageWord;   // cleared by the class-14 image set-up
  uint32_t contextStateWord;  // bit 0: the default state has still to be sent
  uint32_t class14Word;       // cleared by the class-14 image set-up
  // 10-11. Shader compiler options and shader states (not built yet).
  void* compileOptions;
  void* shaderStates;
  void* vertexShaderState;
  void* geometryShaderState;
  void* pixelShaderState;
  void* class14Scratch;  // chip class 14: 4096 bytes shared by the states
  // The stage records (vertex, geometry, pixel) with their constant memory,
  // the finalisation record they share, the scratch buffer of all programs
  // and the context register block the stage linkage fills in.
  HwShaderStage shaderStages[3];
  ScFinalizeContext finalizeContext;
  ScScratchBlock scratchBlock;
  uint8_t contextRegisterBlock[kCilContextRegisterBlockBytes];
  uint8_t programInUse;  // a GLSL program is in use (set by the shader front ends)
  uint8_t pad11[3];
  // 12. Pipeline modes and the bound hardware programs of the EXT, ATI and
  // ARB kinds (bound by the program translation).
  uint32_t vertexPipelineMode;
  void* geometryShaderBinding;
  uint32_t fragmentPipelineMode;
  uint8_t pipelineFlags[2];
  uint8_t pad12[2];
  HwPipelineModes previousPipelineModes;
  int32_t pipelineWords[3];  // -1
  uint8_t pipelineBytes[3];
  uint8_t pad12b;
  HwRegWriteTemplate regWriteTemplates[2];  // {3, 0x25002C01, 0, 0x7FFFFFFF}
  float half[6];  // 0.5
  float one;      // 1.0
  void* boundVertexShaderExt;
  void* boundFragmentShaderAti;
  void* boundVertexProgram;
  void* boundFragmentProgram;
  HwFixedFunctionKeys ffeKeys;
  FfeVertexState ffeVertex;  // the fixed-function vertex key, cache and constant bookkeeping
  // 13. Derived state of the dirty-state mapping.
  OutputStateKey outputKey;
  uint32_t featureFlags;
  PixelVariantKey variantKey;
  HwStageControl vertexStageControl;
  HwStageControl geometryStageControl;
  HwStageControl pixelStageControl;
  SamplerRecord samplers[kHwTextureUnits];
  void* unitTextureView[kHwTextureUnits];
  float rectScale[kHwTextureUnits][4];    // 1/width, 1/height, 0, 1
  uint64_t pixelConstantDirty[5];          // bit r: pixel constant register r (0-319)
  ClipPlaneRecord eyeClipPlanes[kHwClipPlanes];
  ClipPlaneRecord programClipPlanes[kHwClipPlanes];
  uint32_t clipPlanesToTransform;          // planes waiting for the clip-space transform
  uint32_t primitiveCode;
  uint8_t rasterizerDiscard;
  uint8_t polygonStippleAllSet;            // every bit of the polygon stipple pattern is set
  uint8_t stageChange;                     // 0x1 vertex shader rebound, 0x2 adjacency class changed
  uint8_t pad13;
  // 14. Output merger: the output-state cache and the image in force, the
  // render-target bindings the emitters read, the command cursor.
  OsHashTable* outputStateCache;
  uint32_t outputStateIndex;               // kHwNoOutputState before the first draw
  uint32_t outputEntryFlags;               // bit 0 alpha override, bit 1 colour writes allowed
  uint8_t depthSenseInverted;
  uint8_t depthOnlyHint;
  uint8_t blendIsIdentity;
  uint8_t separateStencil;
  uint8_t alphaTestSuppressed;
  uint8_t pad14[3];
  uint32_t outputMode;                     // 7: no colour output
  uint32_t targetsBound;
  uint32_t targetsToRefresh;
  uint8_t colorMaskCopies[kHwColorTargets];
  CilViewDesc* colorTargetViews[kHwColorTargets];
  uint32_t targetDrawBuffer[kHwColorTargets];  // the draw buffer index each target serves
  CilViewDesc* depthStencilView;
  CilViewDesc* stencilView;
  uint32_t renderTargetWidth;
  uint32_t renderTargetHeight;
  uint8_t yFlip;
  uint8_t pad14b[3];
  uint32_t depthStencilClass;              // format class of the depth view (7: none)
  uint8_t noDitherChip;                    // the chip cannot dither
  uint8_t pad14c[3];
  OutputStateEntry outputScratch;          // the image of a key the full cache cannot take
  uint32_t* cmdStart;
  uint32_t* cmdCursor;
  // 15. Rasteriser: the three emulation pattern textures (kept by the
  // fixed-function emulation), the pixel stage's 256-byte descriptor block
  // they are bound into on chip class 14, the chip information code of the
  // adapter (82 takes four offset units per depth step).
  HwEmulationTexture polygonStippleTexture;
  HwEmulationTexture lineStippleTexture;
  HwEmulationTexture smoothPointTexture;
  CilAllocRecord* pixelDescriptorBlock;
  uint32_t chipInformationCode;
  // 16. Vertex input: the stream records and the index buffer.
  StreamBinding streamBindings[kHwVertexStreams];
  StreamFormat streamFormats[kHwVertexStreams];
  HwBufferBinding* indexBuffer;  // null: none
  uint32_t indexBase;
  uint8_t indexBufferPending;
  uint8_t pad16[3];
  // 17. Register-state emission. The draw the emission measures, the flags
  // of the device the chip layer does not keep yet, the per-draw marker,
  // pending query writes and the multi-engine bookkeeping.
  HwDrawParams draw;
  uint8_t pipelineFlushPending;
  uint8_t contextBufferMarker;   // a timestamp marker follows every draw's state
  uint8_t constantSlotReset;     // the stage constant slots must be cleared once
  uint8_t depthOnlyHintFlags;    // 1 shader writes depth only, 2 image hint, 4 forced write
  uint32_t depthClampWord;       // bits 0-1: the two depth-clamp flags
  uint8_t depthClampOverride;
  uint8_t depthClampSuppressed;
  uint8_t alphaOverrideActive;   // the alpha-test override is in force
  uint8_t colorWritesLast;       // the output entry's colour-writes flag of the last draw
  uint32_t writtenColorTargets;  // the pixel shader state's mask of written colour targets
  uint32_t alphaOverrideTargets; // bit t: target t's format needs the alpha override
  uint32_t markerHeader;
  uint32_t markerValue;
  CilAllocRecord* markerAllocation;
  uint32_t contextBufferValue;
  uint8_t transformFeedbackActive;
  uint8_t multiEngine;
  uint8_t engineChange;
  uint8_t pad17;
  uint32_t savedEngineMask;
  CilQuerySlot* queryBeginSlot;  // a deferred counter's sample for the next draw
  CilQuerySlot* queryEndSlot;
  void* drawBindingTable;        // the chip layer's binding table of the draw
  HwEmulationTexture bitmapPatternTexture;
  // 18. Shader stages: the constant files of the assembly and fixed-function
  // paths with their per-buffer dirty-register masks, the stage companion
  // masks (constant blocks to bind again; pixel inputs to retype), the
  // chip's VMI setting.
  uint32_t vertexConstantFile[256][4];
  uint32_t pixelConstantFile[256][4];
  uint16_t vertexConstantBufferDirty[kHwConstantBuffers];
  uint16_t pixelConstantBufferDirty[kHwConstantBuffers];
  uint16_t vertexBlocksToBind;
  uint16_t geometryBlocksToBind;
  uint16_t pixelBlocksToBind;
  uint16_t pixelInputsToRetype;
  uint8_t vmiSetting;  // ZTGDW_OGL_VMI
  uint8_t pad18[3];
  // 19. Draw encoders: what the chosen encoder reads of the draw.
  DrawParameters drawParameters;
  // 20. Shader stages of a draw.
  HwDrawStages drawStages;
  // 21. Stage constant blocks: the GL buffer bindings of each stage (vertex,
  // geometry, pixel) and each stage's texture-size table buffer.
  HwStageBufferBinding stageBufferBindings[kHwShaderStages][kHwStageBufferBindings];
  CilAllocRecord textureSizeBuffer[kHwShaderStages];
  // Chip class 14: the border colours of the 16 sampler slots, each packed
  // for every format into a 256-byte entry.
  uint32_t borderColorTable[kHwStageSlots][64];
  // 22. Transform feedback: the stream output the geometry emission writes.
  HwStreamOutRecord streamOut;
  // 23. GPU-write ordering: the write sequence counter, the last sequence
  // flushed, the last stream-output sequence waited for.
  uint32_t writeSequence;
  uint32_t lastFlushedSequence;
  uint32_t lastStreamOutWaitSequence;
  // 24. Vertex streams of a draw: the byte offset of each element, the
  // vertex stage's fixup words, its attribute-to-element map (-1: not
  // read; 0-15 the conventional attributes, 16-31 the generic ones), the
  // stream shortcut, the elements of the three inputs beyond them (32 the
  // point size, 33 and 34 colours 2 and 3, which only a pass-through stage
  // reads: element + 1, 0 when not read), the index element size.
  uint32_t elementOffsets[16];
  uint32_t fixupWords[8];
  int32_t attributeElements[32];
  uint8_t streamShortcut;
  uint8_t extraInputElements[3];
  uint32_t indexElementSize;
  // 25. Render-target bindings of the drawables beyond the output merger's
  // above: what changed since the last draw bound them (bit t colour slot t,
  // 0x100 depth, 0x200 stencil), the depth-stencil format, the third and
  // fourth mode bytes, the drawable's present word, the read targets with
  // their read modes and the depth and stencil flags of the output key.
  uint32_t targetsChanged;
  uint32_t depthStencilFormat;
  uint8_t targetModeC;
  uint8_t targetModeD;
  uint8_t depthTargetChanged;
  uint8_t stencilBound;
  uint8_t depthContentsValid;
  uint8_t pad25[3];
  uint32_t presentWord;
  CilViewDesc* readColorView;
  CilViewDesc* readDepthView;
  CilViewDesc* readStencilView;
  uint32_t readModes[3];
  uint32_t colorDirtyMasks[2];  // bit t: colour slot t rebound
  // Application framebuffers: for each colour attachment the draw-buffer
  // slot that draws into it (kHwNoAttachmentSlot for none), and whether the
  // bound depth and stencil views are one depth-stencil object.
  uint8_t attachmentSlots[kHwColorTargets];
  uint8_t drawDepthStencilOneObject;
  // 26. Clears: bit t colour target t; kCilClearDepth and kCilClearStencil.
  uint32_t clearedTargets;
  uint32_t clearedMask;
  // 27. Vertex capture: the vertex stage's outputs (the stage translator
  // fills them), the capture's stream-output declaration and binding, the
  // layout the read-back built, the first rasteriser-discard byte.
  HwVertexOutputs vertexOutputs;
  HwStreamOutDeclEntry captureDecl[kHwVertexOutputRegisters];
  uint32_t captureDeclCount;
  uint32_t captureStride;
  uint8_t captureStreamOut;      // the capture's stream output is enabled
  uint8_t streamOutDiscard;      // first rasteriser-discard byte
  uint8_t captureLinked;         // the linkage carries the capture's stream output
  uint8_t captureHalf;           // the half of the capture buffer the last capture took
  HwBuffer* captureBinding;      // bound for stream output; null: none
  uint32_t captureBindingStride;
  uint32_t captureBindingOffset;
  uint32_t captureBindingSize;
  HwCaptureLayout captureLayout;
  // 28. Transform feedback.
  HwTransformFeedbackState tf;
  // 29. Immediate batch flush: the video-memory capture buffer (kept and
  // grown across batches) and the vertices captured since the last final
  // draw.
  HwBuffer* batchCapture;
  uint32_t capturedVertices;
  // The numbers 0 to vertexNumberCount - 1 as floats, the stream of a
  // vertex program that reads gl_VertexID (made at its first draw).
  HwBuffer* vertexNumbers;
  uint32_t vertexNumberCount;
  // The stream the last prepared draw bound the instance's number to; -1
  // when it bound none or its vertex data found no room.
  int32_t instanceNumberStream;
  // 30. The context-state buffer's CPU address while the chip-image dump
  // holds it locked; null otherwise.
  void* stateBufferCpu;
  // 31. Queries: the ended and the submitted list.
  HwQueryLists queryLists;
  // 32. The read-back of the pixel operation in progress.
  HwPixelRead pixelRead;
  HwBitmapTexture* bitmapCache;
  uint32_t bitmapCacheCount;
  // 33. What the mapping reads of each texture unit (filled by
  // gcTextureUnitState).
  HwTextureUnitState unitStates[kHwTextureUnits];
  HwBoundTexture unitTextures[kHwTextureUnits];
  // 34. The drawable whose surfaces' views are bound as the draw targets
  // (none while a framebuffer object's are), and its surface count then.
  DrawableDevice* windowTargetsOf;
  uint32_t windowTargetsGeneration;
  // 35. The fixed-function fragment state: the fragment key and the pixel
  // program cache with its constants.
  FfeFragmentState ffeFragment;
  // 36. Set when a bound program raised the scratch request: the state
  // emission re-creates the scratch buffer (hw_scratch.h).
  uint32_t scratchDirty;
  // 37. What the per-draw program selection records beside the modes.
  FfeProgramSelection programSelection;
  // 38. The emulation textures' own state: the stipple rows last uploaded
  // and whether the textures were created.
  FfeEmulationTextureState emulationTextures;
  // 39. The shader compiler's request options that `compileOptions` points
  // at (hw_compile_options.h).
  ScCompileOptions compileOptionsBlock;
  // 40. The program-parameter upload's derived values (hw_arb_state.h).
  HwArbDerivedValues arbDerived;
  // 41. Rebuilds of the context register block's linkage, and the rebuild
  // last appended to a command buffer (hw_linkage_emit.h).
  uint32_t linkageBuilds;
  uint32_t linkageEmitted;
  // 42. The linkage blocks by linkage key (compiler/patch/sc_stage_linkage.h),
  // created on the first linkage.
  OsHashTable* linkageCache;
  // 43. Set by a depth or stencil clear: the next draw runs the chip layer's
  // depth/stencil refresh even when it binds neither, so that a fast clear
  // the clear recorded is loaded before the draw.
  uint8_t depthStencilRefreshPending;
  // 44. The device's count of 3D-engine blit draws at the last draw: when a
  // blit ran since, the next draw resends the whole state (a blit loads the
  // default state image over it).
  uint64_t blt3dDrawsSeen;
  // 45. The drawable whose surfaces' views are bound as the read targets
  // (none while a framebuffer object's are), and its surface count then.
  DrawableDevice* readTargetsOf;
  uint32_t readTargetsGeneration;
  // 46. The clip-space planes as the finalisation record reads them: a
  // pointer to the five words of each of `programClipPlanes`.
  const uint32_t* clipPlaneWords;
  // 47. The kept read-back images of glReadPixels (colour or depth, and a
  // separate stencil) with their sizes, and the kept block of the
  // user-memory resource that describes one: reused by later reads, freed
  // with the context (hwReleaseReadImages).
  void* readImages[2];
  uint32_t readImageBytes[2];
  void* readImageResource;
  // 48. The device's count of returns to the default mode at the last draw:
  // when a clear batch ran since, its slice state wrote the depth, stencil
  // and blend registers, and the next draw sends its output image again and
  // refreshes depth and stencil.
  uint64_t modeRestoresSeen;
};

#define ZT_HW_HEAD_FIELD(name) \
  static_assert(offsetof(HwContext, name) == offsetof(HwContextHead, name), #name " lies as in the head")
ZT_HW_HEAD_FIELD(cmContext);
ZT_HW_HEAD_FIELD(device);
ZT_HW_HEAD_FIELD(services);
ZT_HW_HEAD_FIELD(stateBufferId);
ZT_HW_HEAD_FIELD(stateBuffer);
ZT_HW_HEAD_FIELD(stateBufferKernelSize);
ZT_HW_HEAD_FIELD(appFeatures);
ZT_HW_HEAD_FIELD(engineCount);
ZT_HW_HEAD_FIELD(engineMask);
ZT_HW_HEAD_FIELD(splitWord);
ZT_HW_HEAD_FIELD(engineBlocks);
ZT_HW_HEAD_FIELD(featureBuffer);
ZT_HW_HEAD_FIELD(split);
ZT_HW_HEAD_FIELD(featureBufferTag);
ZT_HW_HEAD_FIELD(adapterIndex);
ZT_HW_HEAD_FIELD(adapter);
#undef ZT_HW_HEAD_FIELD
static_assert(offsetof(HwContext, chipReady) >= sizeof(HwContextHead), "the head ends before chipReady");

inline HwContextHead* hwHeadOf(HwContext* hw) { return reinterpret_cast<HwContextHead*>(hw); }

// Creates the HwContext of a GL context into slot 18 (hw.hwContext). A
// failed device set-up fails the creation: nothing stays and the slot stays
// null, so no context is ever made current over an uninitialised device.
// TRUE on success.
int32_t hwCreateContext(GlContext* gc);
// Frees everything of the context's HwContext and clears slot 18; TRUE.
int32_t hwDestroyContext(GlContext* gc);
// Sets up the device of a GL context's HwContext, or (gc null) of the
// adapter context. TRUE or FALSE; on FALSE what was made stays for
// hwFreeContextMemory.
BOOL hwSetupContextDevice(GlContext* gc, HwContextHead* hw);
// Gets the context-state buffer: from the kernel, else allocated here.
BOOL hwInitContextMemory(HwContextHead* hw);
// Frees the state buffer, the device and the per-engine tables; safe on a
// partly set-up context.
void hwFreeContextMemory(HwContextHead* hw);
// The feature words of a profile id (0 and 0 for ids not in the table),
// before the chip-class adjustment.
void hwFeatureFlagsOf(uint32_t profileId, uint32_t* flags, uint32_t* secondWord);
// Sets the context's feature words from its device's profile and chip class.
void hwDecideAppFeatures(HwContextHead* hw);
// Submits the current buffer; with the multi-GPU switch on, every GPU too.
void hwSubmitAndFlush(HwContextHead* hw);
uint32_t cmMakeRegWriteHeader25(uint32_t count, uint32_t group, uint32_t index);

// The process-wide counter of context-state buffer ids (starts at 1).
extern uint32_t hwStateBufferCounter;
// The process-wide counted lock of state shared by every context (texture
// validation in the dirty-state mapping).
extern IcdLock HwSharedStateLock;
// The process-wide multi-GPU switch: every submission also flushes all GPUs.
extern uint32_t hwMultiGpuSwitch;

// ------------------------------------------------------------ command contexts
// Creates command context `index` of the adapter into *slot. FALSE when the
// allocation or the kernel contexts fail; *slot then holds what was made
// (null after a failed allocation) for cmDestroyContext.
BOOL cmCreateContext(uint32_t index, AdapterRecord* adapter, CmContext** slot);
// Destroys the context in *slot (if any), clears the slot; returns its index.
uint32_t cmDestroyContext(CmContext** slot);
// The thread slot's command context, created at the lowest free index when
// it has none. Null when every index 1-255 is taken or the creation fails
// (the index is then free again).
CmContext* cmGetThreadContext(int32_t threadSlot, AdapterRecord* adapter);
// Releases a thread slot's command context (and its index).
void cmReleaseThreadContext(int32_t threadSlot, AdapterRecord* adapter);
// Gives a command context index back to the adapter's table.
void hwFreeContextIndex(AdapterInfo* ac, uint32_t index);
void cmBindContext(CmContext* cm, HwContextHead* hw);
void cmUnbindContext(CmContext* cm, HwContextHead* hw);
void cmBindAdapterContext(HwContextHead* hw);
void cmResetEngines(CmContext* cm);
void cmInstallTimestampCallbacks(CmContext* cm);
// The fence callbacks of a command context (hw_fences.cpp): forwards to the
// GPU sync objects of the adapter's chip-interface device. hwInstallFences
// installs them and creates one fence object per engine (FALSE when one
// cannot be made); hwRemoveFences destroys the fence objects.
void* hwFenceCreate(CmContext* cm, uint32_t engine);
void hwFenceEmit(CmContext* cm, void* fence, uint32_t valueLow, uint32_t valueHigh, uint32_t** cursor);
uint32_t hwFenceReached(CmContext* cm, void* fence, uint32_t valueLow, uint32_t valueHigh);
uint64_t hwFenceCompleted(CmContext* cm, void* fence);
void hwFenceDestroy(CmContext* cm, void* fence);
BOOL hwInstallFences(CmContext* cm);
void hwRemoveFences(CmContext* cm);
void cmRemoveTimestampQueries(CmContext* cm);
// The refill callback: kinds 0 (a buffer opens), 1 (synchronise),
// 2 (table size). Always 1.
uint32_t cmRefillBuffer(CmContext* cm, CmBufferEvent* request);
// The process-wide table-size count answered for request kind 2.
extern uint32_t cmTableSizeCount;

// ------------------------------------------------------------ services
// True when the quads of the current draw are drawn as triangle lists.
bool hwQuadsAsTrianglesWanted(GlContext* gc);
// Marks the whole hardware state for resending.
void hwInvalidateHardwareState(HwContext* hw);
struct HwAccumSaveRecord {
  uint8_t multisample;
  uint8_t pad[3];
  uint32_t error;
  uint32_t program;
};
void hwAccumSaveState(GlContext* gc, HwAccumSaveRecord* save);
void hwAccumSetupState(GlContext* gc);
void hwAccumRestoreState(GlContext* gc, const HwAccumSaveRecord* save);
// Builds the chip's default state image once per context.
void hwUploadDefaultStateImage(HwContext* hw);

}  // namespace zticd
