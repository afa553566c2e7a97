// The table through which the GL core reaches the hardware back end: 211
// words inside every GL context. The GL core writes a default into every
// word at context creation (gcInitHwFunctionTable); the back end then
// overwrites the slots it implements. Three words are data the back end
// fills (drawEncoder, hwContext, drawFlag).
//
// The first 21 slots are the device procedures (DeviceProcs). The software
// rasteriser's hook table has the same record, so the context's active
// device-procedure pointer can point at either.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zticd {

struct GlContext;
struct GlLimits;
struct HwContext;
struct QueryObject;
struct CounterObject;
struct TextureObject;
struct GlslProgramObject;
struct UniformStorageHandle;
struct BufferObject;
struct FramebufferObject;
struct RenderbufferObject;
struct BufferRegion;
struct RegionRect;
struct DrawableDevice;
struct DrawableBuffer;
struct SurfaceBufferDesc;
struct AfsShaderObject;
struct EvsShaderObject;
struct ArbProgramObject;
struct HwBuffer;

// The two buffers a cached batch keeps in video memory: the record that
// releaseArrayObject takes with kind 1 (it destroys both and clears them).
struct HwBatchBuffers {
  HwBuffer* vertexBuffer;
  HwBuffer* indexBuffer;
};

// The four kinds of default.
enum HwDefaultKind : uint8_t {
  kHwReturnsOne,   // ignores its arguments and returns 1
  kHwReturnsZero,  // ignores its arguments and returns 0
  kHwNoop,         // ignores its arguments and returns nothing
  kHwNull,         // no function: callers test the word before calling it
};

// Slot signatures. Slots whose arguments are fixed by later callers take
// the GL context only until those callers give them their exact type; the
// default then follows the new type without further change.
using HwProc = void (*)(GlContext* gc);
using HwClearProc = void (*)(GlContext* gc, uint32_t mask);
using HwClearBufferProc = void (*)(GlContext* gc, uint32_t buffer, int32_t drawbuffer, const void* value);
using HwClearBufferfiProc = void (*)(GlContext* gc, uint32_t buffer, int32_t drawbuffer, float depth, int32_t stencil);
using HwIntProc = int32_t (*)(GlContext* gc);
using HwLoseCurrentProc = int32_t (*)(GlContext* gc, int32_t flush);
using HwVersionStringsProc = void (*)(GlContext* gc, GlLimits* limits);
using HwQueryAdapterValueProc = uint8_t (*)(GlContext* gc, uint32_t value, int32_t set);
using HwReleaseArrayObjectProc = int32_t (*)(GlContext* gc, void* cacheEntry, int32_t flags);
// The draw slots: preparation with the primitive mode; the release of a
// holder of a video-memory copy; a record's own hook with an argument.
using HwDrawModeProc = void (*)(GlContext* gc, uint32_t mode);
// The immediate batch's segment flush; `final` ends the primitive.
using HwFlushBatchProc = void (*)(GlContext* gc, uint8_t final);
// Whether a GLSL program object holds built hardware code.
using HwHasProgramProc = uint8_t (*)(GlContext* gc, GlslProgramObject* program);
// A GLSL program's hardware code: build (built, when not null, says whether
// new code was made), free, and let go of it in this context.
using HwBuildGlslProgramProc = void (*)(GlContext* gc, GlslProgramObject* program, uint8_t* built);
using HwGlslProgramProc = void (*)(GlContext* gc, GlslProgramObject* program);
// Uniform storage of GLSL programs: a hardware record {resource, byte size}
// of a new constant buffer (null on failure), its release (null ignored),
// and the upload of a handle's dirty registers.
using HwCreateUniformStorageProc = void* (*)(GlContext* gc, uint32_t bytes);
using HwReleaseUniformStorageProc = void (*)(GlContext* gc, void* record);
using HwUpdateUniformStorageProc = void (*)(GlContext* gc, UniformStorageHandle* handle);
using HwReleaseHolderProc = void (*)(GlContext* gc, void* holder);
using HwArrayHookProc = void (*)(void* record, uintptr_t argument);
using HwGetAdapterInfoProc = void (*)(GlContext* gc, uint32_t* info);
using HwOutProc = void (*)(GlContext* gc, void* out);
// A shared-object lookup: 0 found, 4 no such object (or not usable), 5 level
// out of range.
using HwLookupProc = int32_t (*)(GlContext* gc, void* request);
using HwCounterCountProc = uint32_t (*)();
// ARB programs: assemble the program's text (true when it assembled), bind
// it (the back end's record is made on first use), free the record a slot
// holds and clear the slot.
using HwArbProgramStringProc = int32_t (*)(GlContext* gc, ArbProgramObject* program);
using HwArbBindProgramProc = int32_t (*)(GlContext* gc, ArbProgramObject* program, int32_t flags);
using HwArbDeleteProgramProc = void (*)(GlContext* gc, void** record);
using HwCounterInfoProc = const void* (*)(uint32_t index);
using HwQueryProc = void (*)(GlContext* gc, QueryObject* query);
using HwCounterProc = void (*)(GlContext* gc, CounterObject* counter);
using HwCounterValueProc = void (*)(GlContext* gc, uint32_t pname, void* params);
using HwQueryResultProc = void (*)(GlContext* gc, uint32_t pname, QueryObject* query);
// Writes the list (when not null) and returns the count of values.
using HwImplementationValueProc = int32_t (*)(GlContext* gc, uint32_t* list);
// Pixel operations: the device procedures (true when done), the bracket
// around each operation (1 draw, 2 read, 3 copy, 4 bitmap), accumulation,
// the readability of a bound read framebuffer, and the transform-feedback
// hooks around the pixel path's own drawing.
using HwDrawPixelsProc = uint8_t (*)(GlContext* gc, int32_t width, int32_t height, uint32_t format, uint32_t type,
                                     const void* pixels);
using HwReadPixelsProc = uint8_t (*)(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height,
                                     uint32_t format, uint32_t type, void* pixels);
using HwCopyPixelsProc = uint8_t (*)(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height,
                                     uint32_t format);
using HwBitmapProc = void (*)(GlContext* gc, int32_t width, int32_t height, float xorig, float yorig, float xmove,
                              float ymove, const uint8_t* bitmap, void* unpackBuffer);
using HwBeginPixelOpProc = void (*)(GlContext* gc, uint32_t operation, uint32_t format, int32_t width, int32_t height);
using HwEndPixelOpProc = void (*)(GlContext* gc, uint32_t operation);
using HwAccumProc = void (*)(GlContext* gc, uint32_t op, float value);
// The software rasteriser's mapping of a drawable buffer (0 on success).
using HwSoftwareLockProc = int32_t (*)(GlContext* gc, SurfaceBufferDesc* buffer, uint32_t bufferCode, void** data,
                                       uint32_t* pitch);
using HwSoftwareUnlockProc = void (*)(GlContext* gc, SurfaceBufferDesc* buffer);
using HwCopyDispatchProc = uint8_t (*)(GlContext* gc, void* framebuffer);
using HwTransformFeedbackHookProc = void (*)(GlContext* gc, int32_t a, int32_t b);
using HwPixelMapProc = void (*)(GlContext* gc, uint32_t type);  // GL type of the values given
// Textures: told of a binding, release or deletion of an object; asked
// whether an object is resident; told of the active unit.
using HwTextureProc = void (*)(GlContext* gc, TextureObject* texture);
using HwTextureResidencyProc = int32_t (*)(GlContext* gc, TextureObject* texture);
using HwActiveTextureProc = void (*)(GlContext* gc, uint32_t unit);
// Texture images the GL side reads or hands over: bring the GL-side storage
// of a level up to date; a buffer texture attached (1) or detached (0); a
// drawable's colour buffer taken as, or given back from, a texture's image.
using HwTexImageUpdateProc = void (*)(GlContext* gc, TextureObject* texture, int32_t level);
using HwTexBufferProc = void (*)(GlContext* gc, TextureObject* texture, int32_t attach);
using HwBindTexImageProc = int32_t (*)(GlContext* gc, DrawableDevice* drawable, DrawableBuffer* buffer,
                                       TextureObject* texture);
using HwReleaseTexImageProc = int32_t (*)(GlContext* gc, TextureObject* texture);
// Texture images: a level (1D, 3D, read-back), a face and level (2D and
// compressed), the mip chain after the GL side set up its levels, the
// format/type pairs the back end converts itself, the updated regions and
// the copies from the read framebuffer (true when the back end copied).
using HwTexLevelProc = void (*)(GlContext* gc, TextureObject* texture, int32_t level);
using HwTexFaceLevelProc = void (*)(GlContext* gc, TextureObject* texture, int32_t face, int32_t level);
using HwTexImageHookProc = uint8_t (*)(GlContext* gc, TextureObject* texture, int32_t face, int32_t lastLevel);
using HwTexFormatPairProc = uint8_t (*)(GlContext* gc, uint32_t format, uint32_t type, uint32_t* word0,
                                        uint32_t* word1);
using HwTexSubImage1DProc = void (*)(GlContext* gc, TextureObject* texture, int32_t level, int32_t xoffset,
                                     int32_t width);
using HwTexSubImage2DProc = void (*)(GlContext* gc, TextureObject* texture, int32_t face, int32_t level,
                                     int32_t xoffset, int32_t yoffset, int32_t width, int32_t height);
using HwTexSubImage3DProc = void (*)(GlContext* gc, TextureObject* texture, int32_t level, int32_t xoffset,
                                     int32_t yoffset, int32_t zoffset, int32_t width, int32_t height, int32_t depth);
using HwCompressedTexSubImageProc = void (*)(GlContext* gc, TextureObject* texture, int32_t face, int32_t level,
                                             int32_t xoffset, int32_t yoffset, int32_t width, int32_t height,
                                             int32_t imageSize);
using HwCopyTexImage1DProc = uint8_t (*)(GlContext* gc, TextureObject* texture, int32_t level, int32_t x, int32_t y);
using HwCopyTexImage2DProc = uint8_t (*)(GlContext* gc, TextureObject* texture, int32_t face, int32_t level,
                                         int32_t x, int32_t y);
using HwCopyTexSubImage1DProc = uint8_t (*)(GlContext* gc, TextureObject* texture, int32_t level, int32_t x,
                                            int32_t y, int32_t width, int32_t xoffset);
using HwCopyTexSubImage2DProc = uint8_t (*)(GlContext* gc, TextureObject* texture, int32_t face, int32_t level,
                                            int32_t x, int32_t y, int32_t width, int32_t height, int32_t xoffset,
                                            int32_t yoffset);
using HwCopyTexSubImage3DProc = uint8_t (*)(GlContext* gc, TextureObject* texture, int32_t level, int32_t x,
                                            int32_t y, int32_t width, int32_t height, int32_t xoffset,
                                            int32_t yoffset, int32_t zoffset);
// ATI_fragment_shader and EXT_vertex_shader: the shader object and the GL
// call's arguments in GL order. The build slots create the object's hardware
// record when it has none and return true when the binding changed; the
// free slot (both object kinds) frees the hardware record; the end slot of
// ATI shaders returns true when the definition can be built.
using HwAfsBuildProc = int32_t (*)(GlContext* gc, AfsShaderObject* shader, int32_t flags);
using HwFreeShaderProc = void (*)(GlContext* gc, void* shader);
using HwAfsProc = void (*)(GlContext* gc, AfsShaderObject* shader);
using HwAfsEndProc = int32_t (*)(GlContext* gc, AfsShaderObject* shader);
using HwAfsRoutingProc = void (*)(GlContext* gc, AfsShaderObject* shader, uint32_t dst, uint32_t source,
                                  uint32_t swizzle);
using HwAfsColorOp1Proc = void (*)(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst,
                                   uint32_t dstMask, uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1);
using HwAfsColorOp2Proc = void (*)(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst,
                                   uint32_t dstMask, uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1,
                                   uint32_t a2, uint32_t r2, uint32_t m2);
using HwAfsColorOp3Proc = void (*)(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst,
                                   uint32_t dstMask, uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1,
                                   uint32_t a2, uint32_t r2, uint32_t m2, uint32_t a3, uint32_t r3, uint32_t m3);
using HwAfsAlphaOp1Proc = void (*)(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst,
                                   uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1);
using HwAfsAlphaOp2Proc = void (*)(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst,
                                   uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1, uint32_t a2, uint32_t r2,
                                   uint32_t m2);
using HwAfsAlphaOp3Proc = void (*)(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst,
                                   uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1, uint32_t a2, uint32_t r2,
                                   uint32_t m2, uint32_t a3, uint32_t r3, uint32_t m3);
using HwAfsConstantProc = void (*)(GlContext* gc, AfsShaderObject* shader, uint32_t index, const float* value);
using HwEvsProc = void (*)(GlContext* gc, EvsShaderObject* shader);
using HwEvsBuildProc = int32_t (*)(GlContext* gc, EvsShaderObject* shader, int32_t flags);
// Four selectors into two triples of words (components, then masks).
using HwEvsSwizzleProc = void (*)(GlContext* gc, uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t* first,
                                  uint32_t* second);
using HwEvsWriteMaskProc = void (*)(uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t* mask);
// The first id of the block, or 0.
using HwEvsGenSymbolsProc = uint32_t (*)(GlContext* gc, EvsShaderObject* shader, uint32_t dataType,
                                         uint32_t storageType, uint32_t range, uint32_t components);
// A bound-parameter id, or 0 for a value the slot does not take.
using HwEvsBindProc = uint32_t (*)(GlContext* gc, EvsShaderObject* shader, uint32_t which, uint32_t value);
using HwEvsBindUnitProc = uint32_t (*)(GlContext* gc, EvsShaderObject* shader, uint32_t unit);
using HwEvsBindValueProc = uint32_t (*)(GlContext* gc, EvsShaderObject* shader, uint32_t value);
// Buffer objects: binding index 0 to 9 as the GL side numbers its targets.
using HwBindBufferProc = void (*)(GlContext* gc, BufferObject* buffer, uint32_t binding);
using HwBufferDataProc = uint8_t (*)(GlContext* gc, BufferObject* buffer, uint32_t binding, const void* data);
using HwBufferSubDataProc = uint8_t (*)(GlContext* gc, BufferObject* buffer, uint32_t binding, int32_t offset,
                                        int32_t size, const void* data);
using HwMapBufferProc = void* (*)(GlContext* gc, BufferObject* buffer);
using HwBufferResultProc = uint8_t (*)(GlContext* gc, BufferObject* buffer);
using HwBufferProc = void (*)(GlContext* gc, BufferObject* buffer);
using HwGetBufferSubDataProc = void (*)(GlContext* gc, BufferObject* buffer, int32_t offset, int32_t size,
                                        void* data);
using HwCopyBufferSubDataProc = uint8_t (*)(GlContext* gc, BufferObject* read, BufferObject* write,
                                            int32_t readOffset, int32_t writeOffset, int32_t size);
// Framebuffer and renderbuffer objects.
using HwBindFramebufferProc = void (*)(GlContext* gc, FramebufferObject* previous, FramebufferObject* next);
using HwRenderbufferProc = void (*)(GlContext* gc, RenderbufferObject* renderbuffer);
using HwRenderbufferResultProc = uint8_t (*)(GlContext* gc, RenderbufferObject* renderbuffer);
using HwBlitFramebufferProc = void (*)(GlContext* gc, int32_t srcX0, int32_t srcY0, int32_t srcX1, int32_t srcY1,
                                       int32_t dstX0, int32_t dstY0, int32_t dstX1, int32_t dstY1, uint32_t mask,
                                       uint32_t filter);
// Attachment index 10: depth and stencil together.
using HwTextureAttachmentProc = void (*)(GlContext* gc, FramebufferObject* framebuffer, uint32_t attachment,
                                         void* texture, int32_t level, int32_t face, int32_t layer, uint8_t layered);
using HwRenderbufferAttachmentProc = void (*)(GlContext* gc, FramebufferObject* framebuffer, uint32_t attachment,
                                              RenderbufferObject* renderbuffer);
// Buffer regions: rectangles are top-down {left, top, right, bottom}.
using HwBufferRegionResultProc = uint8_t (*)(GlContext* gc, BufferRegion* region);
using HwBufferRegionProc = void (*)(GlContext* gc, BufferRegion* region);
using HwBufferRegionCopyProc = void (*)(GlContext* gc, const RegionRect* source, const RegionRect* target,
                                        BufferRegion* region);
// Slots whose feature the GL side handles alone: their callers pass the
// context and one to seven 32-bit words, which the back end ignores.
using HwNoop2Proc = void (*)(GlContext*, uint32_t);
using HwNoop3Proc = void (*)(GlContext*, uint32_t, uint32_t);
using HwNoop4Proc = void (*)(GlContext*, uint32_t, uint32_t, uint32_t);
using HwNoop5Proc = void (*)(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t);
using HwNoop6Proc = void (*)(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
using HwNoop7Proc = void (*)(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
using HwNoop8Proc = void (*)(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
// The convolution-filter notifications (slots 102-104): the filter's image
// as the application gave it, a whole pointer.
using HwFilterProc = void (*)(GlContext* gc, uint32_t target, uint32_t internalFormat, uint32_t width,
                              uint32_t format, uint32_t type, const void* data);
using HwSeparableFilterProc = void (*)(GlContext* gc, uint32_t target, uint32_t internalFormat, uint32_t width,
                                       uint32_t format, uint32_t type, const void* row, const void* column);
// The colour-table notifications (slots 50-65): by operation, then by table.
using HwColorTableProc = void (*)(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t width,
                                  uint32_t format, uint32_t type, const void* data);
using HwColorSubTableProc = void (*)(GlContext* gc, uint32_t target, int32_t start, int32_t count, uint32_t format,
                                     uint32_t type, const void* data);
using HwCopyColorTableProc = void (*)(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t x, int32_t y,
                                      int32_t width);
using HwCopyColorSubTableProc = void (*)(GlContext* gc, uint32_t target, int32_t start, int32_t x, int32_t y,
                                         int32_t width);

// X(slot, name, type, default kind), slots 0 to 20: the device procedures.
#define ZT_HW_DEVICE_SLOTS(X)                               \
  X(0, makeCurrent, HwIntProc, kHwReturnsOne)               \
  X(1, loseCurrent, HwLoseCurrentProc, kHwReturnsOne)       \
  X(2, destroyContext, HwIntProc, kHwReturnsOne)            \
  X(3, shareLists, HwProc, kHwNoop)                         \
  X(4, chooseVersionStrings, HwVersionStringsProc, kHwNull) \
  X(5, drawEncoder, HwProc, kHwNoop)                        \
  X(6, flushVertexBatch, HwFlushBatchProc, kHwNoop)         \
  X(7, drawPixels, HwDrawPixelsProc, kHwNoop)                         \
  X(8, readPixels, HwReadPixelsProc, kHwNoop)                         \
  X(9, copyPixels, HwCopyPixelsProc, kHwNoop)                         \
  X(10, bitmap, HwBitmapProc, kHwNoop)                            \
  X(11, spare1, HwNoop2Proc, kHwNoop)                            \
  X(12, attachDrawable, HwProc, kHwNoop)                    \
  X(13, drawableNotify, HwProc, kHwNoop)                    \
  X(14, updateDrawReadBuffers, HwProc, kHwNoop)             \
  X(15, markStateDirty, HwProc, kHwNoop)                    \
  X(16, spare2, HwNoop2Proc, kHwNoop)                            \
  X(17, enumWindowMonitors, HwProc, kHwNoop)                \
  X(18, hwContext, HwContext*, kHwNull)                     \
  X(19, prepareDraw, HwDrawModeProc, kHwNoop)               \
  X(20, selectDrawEncoder, HwDrawModeProc, kHwNull)

// Slots 21 to 210. Slot 21 prepares the next instance of a draw drawn
// instance by instance on the vertex data the first one placed (null: each
// instance is prepared whole).
#define ZT_HW_BACKEND_SLOTS(X)                                    \
  X(21, prepareInstance, HwDrawModeProc, kHwNull)                 \
  X(22, finishDraws, HwProc, kHwNoop)                             \
  X(23, submitDraws, HwProc, kHwNull)                             \
  X(24, spare4, HwProc, kHwNull)                                  \
  X(25, drawFlag, uintptr_t, kHwNull)                             \
  X(26, beginPixelOp, HwBeginPixelOpProc, kHwNoop)                            \
  X(27, endPixelOp, HwEndPixelOpProc, kHwNoop)                              \
  X(28, rasterPosBegin, HwProc, kHwNoop)                          \
  X(29, rasterPosEnd, HwProc, kHwNoop)                            \
  X(30, validateState, HwProc, kHwNoop)                           \
  X(31, releaseVertexArrayResource, HwReleaseHolderProc, kHwNoop)              \
  X(32, callArrayHook, HwArrayHookProc, kHwNull)                           \
  X(33, drawBufferChanged, HwProc, kHwNoop)                       \
  X(34, drawBuffer, HwProc, kHwNoop)                              \
  X(35, readBuffer, HwProc, kHwNoop)                              \
  X(36, spare5, HwProc, kHwNoop)                                  \
  X(37, pixelStoreChanged, HwProc, kHwNoop)                       \
  X(38, pixelTransferChanged, HwProc, kHwNoop)                    \
  X(39, pixelMapChanged, HwPixelMapProc, kHwNoop)                         \
  X(40, pixelZoomChanged, HwProc, kHwNoop)                        \
  X(41, enableChangedA, HwProc, kHwNoop)                          \
  X(42, enableChangedB, HwProc, kHwNoop)                          \
  X(43, enableChangedC, HwProc, kHwNoop)                          \
  X(44, enableChangedD, HwProc, kHwNoop)                          \
  X(45, enableChangedE, HwProc, kHwNoop)                          \
  X(46, enableChangedF, HwProc, kHwNoop)                          \
  X(47, enableChangedG, HwProc, kHwNoop)                          \
  X(48, enableChangedH, HwProc, kHwNoop)                          \
  X(49, enableChangedI, HwProc, kHwNoop)                          \
  X(50, colorTable, HwColorTableProc, kHwNoop)                    \
  X(51, colorTableReserved, HwProc, kHwNoop)                      \
  X(52, postConvColorTable, HwColorTableProc, kHwNoop)            \
  X(53, postMatrixColorTable, HwColorTableProc, kHwNoop)          \
  X(54, colorSubTable, HwColorSubTableProc, kHwNoop)              \
  X(55, colorSubTableReserved, HwProc, kHwNoop)                   \
  X(56, postConvColorSubTable, HwColorSubTableProc, kHwNoop)      \
  X(57, postMatrixColorSubTable, HwColorSubTableProc, kHwNoop)    \
  X(58, copyColorTable, HwCopyColorTableProc, kHwNoop)            \
  X(59, copyColorTableReserved, HwProc, kHwNoop)                  \
  X(60, postConvCopyColorTable, HwCopyColorTableProc, kHwNoop)    \
  X(61, postMatrixCopyColorTable, HwCopyColorTableProc, kHwNoop)  \
  X(62, copyColorSubTable, HwCopyColorSubTableProc, kHwNoop)      \
  X(63, copyColorSubTableReserved, HwProc, kHwNoop)               \
  X(64, postConvCopyColorSubTable, HwCopyColorSubTableProc, kHwNoop)\
  X(65, postMatrixCopyColorSubTable, HwCopyColorSubTableProc, kHwNoop)\
  X(66, bindTexture, HwTextureProc, kHwNoop)                      \
  X(67, releaseTexture, HwTextureProc, kHwNoop)                   \
  X(68, getTexParameter, HwTextureResidencyProc, kHwReturnsZero)  \
  X(69, validateTexture, HwTextureProc, kHwNull)                  \
  X(70, spare6, HwNoop8Proc, kHwNoop)                                  \
  X(71, spare7, HwNoop5Proc, kHwNoop)                                  \
  X(72, getImplementationValue, HwImplementationValueProc, kHwNull)               \
  X(73, texImageHook, HwTexImageHookProc, kHwNull)                            \
  X(74, texImage1D, HwTexLevelProc, kHwNoop)                              \
  X(75, texImage2D, HwTexFaceLevelProc, kHwNoop)                              \
  X(76, texImage3D, HwTexLevelProc, kHwNoop)                              \
  X(77, compressedTexImage1D, HwNoop3Proc, kHwNoop)                    \
  X(78, compressedTexImage2D, HwTexFaceLevelProc, kHwNoop)                    \
  X(79, compressedTexImage3D, HwNoop3Proc, kHwNoop)                    \
  X(80, copyTexImage1D, HwCopyTexImage1DProc, kHwNoop)                          \
  X(81, copyTexImage2D, HwCopyTexImage2DProc, kHwNoop)                          \
  X(82, texSubImage1D, HwTexSubImage1DProc, kHwNoop)                           \
  X(83, texSubImage2D, HwTexSubImage2DProc, kHwNoop)                           \
  X(84, texSubImage3D, HwTexSubImage3DProc, kHwNoop)                           \
  X(85, compressedTexSubImage1D, HwNoop6Proc, kHwNoop)                 \
  X(86, compressedTexSubImage2D3D, HwCompressedTexSubImageProc, kHwNoop)               \
  X(87, compressedTexSubImageSpare, HwProc, kHwNoop)              \
  X(88, copyTexSubImage1D, HwCopyTexSubImage1DProc, kHwNoop)                       \
  X(89, copyTexSubImage2D, HwCopyTexSubImage2DProc, kHwNoop)                       \
  X(90, copyTexSubImage3D, HwCopyTexSubImage3DProc, kHwNull)                       \
  X(91, activeTextureChanged, HwActiveTextureProc, kHwNoop)       \
  X(92, clientStateChanged, HwNoop2Proc, kHwNoop)                      \
  X(93, texImageUpdate, HwTexImageUpdateProc, kHwNoop)            \
  X(94, spare8, HwProc, kHwNoop)                                  \
  X(95, spare9, HwNoop3Proc, kHwNoop)                                  \
  X(96, spare10, HwNoop6Proc, kHwNoop)                                 \
  X(97, spare11, HwNoop4Proc, kHwNoop)                                 \
  X(98, histogram, HwNoop5Proc, kHwNoop)                               \
  X(99, resetHistogram, HwNoop2Proc, kHwNoop)                          \
  X(100, minmax, HwNoop4Proc, kHwNoop)                                 \
  X(101, resetMinmax, HwNoop2Proc, kHwNoop)                       \
  X(102, convolutionFilter1D, HwFilterProc, kHwNoop)                   \
  X(103, convolutionFilter2D, HwFilterProc, kHwNoop)                   \
  X(104, separableFilter2D, HwSeparableFilterProc, kHwNoop)                \
  X(105, copyConvolutionFilter, HwNoop6Proc, kHwNoop)                  \
  X(106, convolutionParameter, HwNoop7Proc, kHwNoop)                   \
  X(107, bindBuffer, HwBindBufferProc, kHwNoop)                             \
  X(108, bufferData, HwBufferDataProc, kHwNoop)                             \
  X(109, bufferSubData, HwBufferSubDataProc, kHwNoop)                          \
  X(110, mapBuffer, HwMapBufferProc, kHwNoop)                              \
  X(111, unmapBuffer, HwBufferResultProc, kHwReturnsZero)                  \
  X(112, deleteBuffer, HwBufferProc, kHwNoop)                           \
  X(113, getBufferSubData, HwGetBufferSubDataProc, kHwNoop)                       \
  X(114, copyBufferSubData, HwCopyBufferSubDataProc, kHwNull)                      \
  X(115, mapBufferRange, HwMapBufferProc, kHwNull)                         \
  X(116, spare12, HwNoop2Proc, kHwNull)                                \
  X(117, spare13, HwProc, kHwNull)                                \
  X(118, spare14, HwProc, kHwNull)                                \
  X(119, spare15, HwProc, kHwNull)                                \
  X(120, spare16, HwProc, kHwNull)                                \
  X(121, syncBufferForMap, HwBufferProc, kHwNull)                       \
  X(122, beginQuery, HwQueryProc, kHwNoop)                        \
  X(123, endQuery, HwQueryProc, kHwNoop)                          \
  X(124, getQueryResult, HwQueryResultProc, kHwNoop)              \
  X(125, deleteQuery, HwQueryProc, kHwNull)                       \
  X(126, beginConditionalRender, HwQueryProc, kHwNull)            \
  X(127, endConditionalRender, HwQueryProc, kHwNull)              \
  X(128, flush, HwProc, kHwNoop)                                  \
  X(129, finish, HwProc, kHwNoop)                                 \
  X(130, clear, HwClearProc, kHwNoop)                             \
  X(131, clearBuffer, HwClearBufferProc, kHwNull)                 \
  X(132, clearBufferfi, HwClearBufferfiProc, kHwNull)             \
  X(133, accum, HwAccumProc, kHwNoop)                                  \
  X(134, programString, HwArbProgramStringProc, kHwReturnsZero)   \
  X(135, bindProgram, HwArbBindProgramProc, kHwReturnsZero)      \
  X(136, deleteProgram, HwArbDeleteProgramProc, kHwNoop)         \
  X(137, validateGlslProgram, HwProc, kHwNoop)                    \
  X(138, buildGlslProgram, HwBuildGlslProgramProc, kHwNoop)       \
  X(139, hasGlslProgram, HwHasProgramProc, kHwReturnsZero)       \
  X(140, deleteGlslProgram, HwGlslProgramProc, kHwNoop)           \
  X(141, releaseGlslProgram, HwGlslProgramProc, kHwNull)          \
  X(142, createUniformStorage, HwCreateUniformStorageProc, kHwReturnsZero) \
  X(143, releaseUniformStorage, HwReleaseUniformStorageProc, kHwNoop) \
  X(144, updateUniformStorage, HwUpdateUniformStorageProc, kHwNoop) \
  X(145, buildFragmentShaderATI, HwAfsBuildProc, kHwNoop)                 \
  X(146, freeVertexShaderEXT, HwFreeShaderProc, kHwNoop)                    \
  X(147, resetFragmentShaderATI, HwAfsProc, kHwNoop)                 \
  X(148, endFragmentShaderATI, HwAfsEndProc, kHwReturnsZero)         \
  X(149, passTexCoordATI, HwAfsRoutingProc, kHwNoop)                        \
  X(150, sampleMapATI, HwAfsRoutingProc, kHwNoop)                           \
  X(151, colorFragmentOp1ATI, HwAfsColorOp1Proc, kHwNoop)                    \
  X(152, colorFragmentOp2ATI, HwAfsColorOp2Proc, kHwNoop)                    \
  X(153, colorFragmentOp3ATI, HwAfsColorOp3Proc, kHwNoop)                    \
  X(154, alphaFragmentOp1ATI, HwAfsAlphaOp1Proc, kHwNoop)                    \
  X(155, alphaFragmentOp2ATI, HwAfsAlphaOp2Proc, kHwNoop)                    \
  X(156, alphaFragmentOp3ATI, HwAfsAlphaOp3Proc, kHwNoop)                    \
  X(157, setFragmentShaderConstantATI, HwAfsConstantProc, kHwNoop)           \
  X(158, resetVertexShaderEXT, HwEvsProc, kHwNoop)                   \
  X(159, endVertexShaderEXT, HwEvsProc, kHwNoop)                     \
  X(160, buildVertexShaderEXT, HwEvsBuildProc, kHwNoop)                   \
  X(161, freeVertexShaderEXT2, HwFreeShaderProc, kHwNoop)                   \
  X(162, swizzleEXT, HwEvsSwizzleProc, kHwNoop)                             \
  X(163, writeMaskEXT, HwEvsWriteMaskProc, kHwNoop)                           \
  X(164, genSymbolsEXT, HwEvsGenSymbolsProc, kHwReturnsZero)                \
  X(165, bindLightParameterEXT, HwEvsBindProc, kHwReturnsZero)        \
  X(166, bindMaterialParameterEXT, HwEvsBindProc, kHwReturnsZero)     \
  X(167, bindTexGenParameterEXT, HwEvsBindProc, kHwReturnsZero)       \
  X(168, bindTextureUnitParameterEXT, HwEvsBindUnitProc, kHwReturnsZero)  \
  X(169, bindParameterEXT, HwEvsBindValueProc, kHwReturnsZero)             \
  X(170, setLocalConstantEXT, HwEvsProc, kHwNoop)                    \
  X(171, bindDrawFramebuffer, HwBindFramebufferProc, kHwNoop)                    \
  X(172, bindReadFramebuffer, HwBindFramebufferProc, kHwNoop)                    \
  X(173, createRenderbufferStorage, HwRenderbufferProc, kHwNoop)              \
  X(174, releaseRenderbuffer, HwRenderbufferProc, kHwNoop)                    \
  X(175, validateRenderbuffer, HwRenderbufferResultProc, kHwReturnsZero)         \
  X(176, blitFramebuffer, HwBlitFramebufferProc, kHwNoop)                        \
  X(177, framebufferAttachmentChanged, HwTextureAttachmentProc, kHwNull)           \
  X(178, framebufferAttachmentChanged2, HwRenderbufferAttachmentProc, kHwNull)          \
  X(179, copyDispatch, HwCopyDispatchProc, kHwNull)                           \
  X(180, newBufferRegion, HwBufferRegionResultProc, kHwReturnsZero)              \
  X(181, deleteBufferRegion, HwBufferRegionProc, kHwNoop)                     \
  X(182, readBufferRegion, HwBufferRegionCopyProc, kHwNoop)                       \
  X(183, drawBufferRegion, HwBufferRegionCopyProc, kHwNoop)                       \
  X(184, queryAdapterValue, HwQueryAdapterValueProc, kHwReturnsZero) \
  X(185, bindTexImage, HwBindTexImageProc, kHwReturnsZero)        \
  X(186, releaseTexImage, HwReleaseTexImageProc, kHwReturnsZero)  \
  X(187, texBuffer, HwTexBufferProc, kHwNull)                     \
  X(188, lockSurfaceForSoftware, HwSoftwareLockProc, kHwNull)     \
  X(189, unlockSurfaceForSoftware, HwSoftwareUnlockProc, kHwNull) \
  X(190, releaseArrayObject, HwReleaseArrayObjectProc, kHwReturnsZero) \
  X(191, copyTexNotify, HwProc, kHwNoop)                          \
  X(192, getAdapterInfo, HwGetAdapterInfoProc, kHwNoop)           \
  X(193, detachDrawables, HwProc, kHwNull)                        \
  X(194, chooseTexFormatPair, HwTexFormatPairProc, kHwNull)                    \
  X(195, getNumOfCounters, HwCounterCountProc, kHwNull)           \
  X(196, getCounterInfo, HwCounterInfoProc, kHwNull)              \
  X(197, spare18, HwNoop2Proc, kHwNull)                                \
  X(198, releaseCounter, HwCounterProc, kHwNull)                  \
  X(199, beginCounter, HwCounterProc, kHwNull)                    \
  X(200, endCounter, HwCounterProc, kHwNull)                      \
  X(201, getCounter, HwCounterProc, kHwNull)                      \
  X(202, counterValue, HwCounterValueProc, kHwNull)               \
  X(203, beginTransformFeedback, HwProc, kHwNull)                 \
  X(204, endTransformFeedback, HwProc, kHwNull)                   \
  X(205, transformFeedbackHookA, HwTransformFeedbackHookProc, kHwNull)                 \
  X(206, transformFeedbackHookB, HwTransformFeedbackHookProc, kHwNull)                 \
  X(207, getSharingAdapter, HwOutProc, kHwNull)                   \
  X(208, lookupSharedBuffer, HwLookupProc, kHwNull)                  \
  X(209, lookupSharedTexture, HwLookupProc, kHwNull)                 \
  X(210, lookupSharedRenderbuffer, HwLookupProc, kHwNull)

constexpr int kHwDeviceSlotCount = 21;
constexpr int kHwSlotCount = 211;

#define ZT_HW_FIELD(slot, name, type, kind) type name;

// The device procedures: slots 0 to 20 of the back end's table, and the
// whole of the software rasteriser's hook table.
struct DeviceProcs {
  ZT_HW_DEVICE_SLOTS(ZT_HW_FIELD)
};
using SwHookTable = DeviceProcs;

struct HwFunctionTable {
  DeviceProcs device;  // slots 0 to 20
  ZT_HW_BACKEND_SLOTS(ZT_HW_FIELD)
};

#undef ZT_HW_FIELD

static_assert(sizeof(DeviceProcs) == kHwDeviceSlotCount * sizeof(void*));
static_assert(sizeof(HwFunctionTable) == kHwSlotCount * sizeof(void*));
#define ZT_HW_CHECK_DEVICE(slot, name, type, kind) \
  static_assert(offsetof(DeviceProcs, name) == (slot) * sizeof(void*) && sizeof(type) == sizeof(void*));
#define ZT_HW_CHECK_BACKEND(slot, name, type, kind) \
  static_assert(offsetof(HwFunctionTable, name) == (slot) * sizeof(void*) && sizeof(type) == sizeof(void*));
ZT_HW_DEVICE_SLOTS(ZT_HW_CHECK_DEVICE)
ZT_HW_BACKEND_SLOTS(ZT_HW_CHECK_BACKEND)
#undef ZT_HW_CHECK_DEVICE
#undef ZT_HW_CHECK_BACKEND

}  // namespace zticd
