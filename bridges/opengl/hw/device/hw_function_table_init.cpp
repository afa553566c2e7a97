// Which back-end operation each slot of a context's HwFunctionTable holds.
// One list, slot by slot; a slot missing from it keeps the GL core's
// default. The compiler checks each entry: the slot number against the
// member's place in the table, and the operation's type against the slot's.
#include <cstddef>

#include "hw/device/hw_backend_ops.h"
#include "hw/device/hw_caps.h"
#include "hw/buffers/hw_buffer_objects.h"
#include "hw/draw/hw_capture_flush.h"
#include "hw/buffers/hw_buffer_regions.h"
#include "hw/pixels/hw_clears.h"
#include "hw/present/hw_present.h"
#include "hw/draw/hw_draw_slots.h"
#include "hw/present/hw_drawables.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "hw/device/hw_context.h"
#include "hw/queries/hw_counters.h"
#include "hw/device/hw_adapter_queries.h"
#include "hw/device/hw_make_current.h"
#include "hw/textures/hw_textures.h"
#include "hw/textures/hw_texture_copies.h"
#include "hw/programs/hw_arb_programs.h"
#include "hw/state/hw_validate_state.h"
#include "hw/draw/hw_transform_feedback.h"
#include "hw/draw/hw_vertex_capture.h"
#include "context/gl_context.h"

namespace zticd {

// X(slot, member, operation)
#define ZT_HW_BACKEND_OPS(X) \
  X(0, device.makeCurrent, hwMakeCurrent) \
  X(1, device.loseCurrent, hwLoseCurrent) \
  X(2, device.destroyContext, hwDestroyContext) \
  X(3, device.shareLists, hwShareLists) \
  X(4, device.chooseVersionStrings, hwChooseVersionStrings) \
  X(6, device.flushVertexBatch, hwFlushVertexBatch) \
  X(7, device.drawPixels, hwNoPixelPath) \
  X(8, device.readPixels, hwReadPixels) \
  X(9, device.copyPixels, hwNoPixelPath) \
  X(10, device.bitmap, hwBitmap) \
  X(11, device.spare1, hwNoop2) \
  X(12, device.attachDrawable, hwAttachDrawable) \
  X(13, device.drawableNotify, hwNoop1) \
  X(14, device.updateDrawReadBuffers, hwUpdateDrawReadBuffers) \
  X(15, device.markStateDirty, hwMarkStateDirty) \
  X(16, device.spare2, hwNoop2) \
  X(17, device.enumWindowMonitors, hwEnumWindowMonitors) \
  X(19, device.prepareDraw, hwPrepareDraw) \
  X(20, device.selectDrawEncoder, hwSelectDrawEncoder) \
  X(21, prepareInstance, hwPrepareInstance) \
  X(22, finishDraws, hwFinishDraws) \
  X(23, submitDraws, hwSubmitDraws) \
  X(26, beginPixelOp, hwBeginPixelOp) \
  X(27, endPixelOp, hwEndPixelOp) \
  X(28, rasterPosBegin, hwRasterPosBegin) \
  X(29, rasterPosEnd, hwRasterPosEnd) \
  X(30, validateState, hwValidateState) \
  X(31, releaseVertexArrayResource, hwReleaseVertexArrayResource) \
  X(32, callArrayHook, hwCallArrayHook) \
  X(33, drawBufferChanged, hwDrawBuffer) \
  X(34, drawBuffer, hwDrawBuffer) \
  X(35, readBuffer, hwReadBuffer) \
  X(37, pixelStoreChanged, hwNoop1) \
  X(38, pixelTransferChanged, hwNoop1) \
  X(39, pixelMapChanged, hwNoop2) \
  X(40, pixelZoomChanged, hwNoop1) \
  X(41, enableChangedA, hwNoop1) \
  X(42, enableChangedB, hwNoop1) \
  X(46, enableChangedF, hwNoop1) \
  X(47, enableChangedG, hwNoop1) \
  X(48, enableChangedH, hwNoop1) \
  X(66, bindTexture, hwBindTexture) \
  X(67, releaseTexture, hwReleaseTexture) \
  X(68, getTexParameter, hwGetTexParameter) \
  X(69, validateTexture, hwValidateTexture) \
  X(70, spare6, hwNoop8) \
  X(71, spare7, hwNoop5) \
  X(72, getImplementationValue, hwGetImplementationValue) \
  X(73, texImageHook, hwTexImagePrepare) \
  X(74, texImage1D, hwTexImage1D3D) \
  X(75, texImage2D, hwTexImage2D) \
  X(76, texImage3D, hwTexImage1D3D) \
  X(77, compressedTexImage1D, hwNoop3) \
  X(78, compressedTexImage2D, hwTexImage2D) \
  X(79, compressedTexImage3D, hwNoop3) \
  X(80, copyTexImage1D, hwCopyTexImage1D) \
  X(81, copyTexImage2D, hwCopyTexImage2D) \
  X(82, texSubImage1D, hwTexSubImage1D) \
  X(83, texSubImage2D, hwTexSubImage2D) \
  X(84, texSubImage3D, hwTexSubImage3D) \
  X(85, compressedTexSubImage1D, hwNoop6) \
  X(86, compressedTexSubImage2D3D, hwCompressedTexSubImage) \
  X(87, compressedTexSubImageSpare, hwCompressedTexSubImage1D) \
  X(88, copyTexSubImage1D, hwCopyTexSubImage1D) \
  X(89, copyTexSubImage2D, hwCopyTexSubImage2D) \
  X(90, copyTexSubImage3D, hwCopyTexSubImage3D) \
  X(91, activeTextureChanged, hwNoop2) \
  X(92, clientStateChanged, hwNoop2) \
  X(93, texImageUpdate, hwTexImageUpdate) \
  X(95, spare9, hwNoop3) \
  X(96, spare10, hwNoop6) \
  X(97, spare11, hwNoop4) \
  X(98, histogram, hwNoop5) \
  X(99, resetHistogram, hwNoop2) \
  X(100, minmax, hwNoop4) \
  X(102, convolutionFilter1D, hwNoopFilter) \
  X(103, convolutionFilter2D, hwNoopFilter) \
  X(104, separableFilter2D, hwNoopSeparableFilter) \
  X(105, copyConvolutionFilter, hwNoop6) \
  X(106, convolutionParameter, hwNoop7) \
  X(107, bindBuffer, hwBindBuffer) \
  X(108, bufferData, hwBufferData) \
  X(109, bufferSubData, hwBufferSubData) \
  X(110, mapBuffer, hwMapBuffer) \
  X(111, unmapBuffer, hwUnmapBuffer) \
  X(112, deleteBuffer, hwDeleteBuffer) \
  X(113, getBufferSubData, hwGetBufferSubData) \
  X(114, copyBufferSubData, hwCopyBufferSubData) \
  X(115, mapBufferRange, hwMapBufferRange) \
  X(116, spare12, hwNoop2) \
  X(121, syncBufferForMap, hwSyncBufferForMap) \
  X(122, beginQuery, hwBeginQuery) \
  X(123, endQuery, hwEndQuery) \
  X(124, getQueryResult, hwGetQueryResult) \
  X(125, deleteQuery, hwDeleteQuery) \
  X(126, beginConditionalRender, hwBeginConditionalRender) \
  X(127, endConditionalRender, hwEndConditionalRender) \
  X(128, flush, hwFlush) \
  X(129, finish, hwFlush) \
  X(130, clear, hwClear) \
  X(131, clearBuffer, hwClearBuffer) \
  X(132, clearBufferfi, hwClearBufferfi) \
  X(133, accum, hwAccum) \
  X(134, programString, hwProgramString) \
  X(135, bindProgram, hwBindProgram) \
  X(136, deleteProgram, hwDeleteProgram) \
  X(137, validateGlslProgram, glslHwValidateProgram) \
  X(138, buildGlslProgram, glslHwBuildProgram) \
  X(139, hasGlslProgram, glslHwHasProgram) \
  X(140, deleteGlslProgram, glslHwDeleteProgram) \
  X(141, releaseGlslProgram, glslHwReleaseProgram) \
  X(142, createUniformStorage, hwCreateUniformStorage) \
  X(143, releaseUniformStorage, hwReleaseUniformStorage) \
  X(144, updateUniformStorage, hwUpdateUniformStorage) \
  X(145, buildFragmentShaderATI, afsHwBuildShader) \
  X(146, freeVertexShaderEXT, evsHwFreeShader) \
  X(147, resetFragmentShaderATI, afsHwResetFragmentShader) \
  X(148, endFragmentShaderATI, afsHwEndFragmentShader) \
  X(149, passTexCoordATI, afsHwPassTexCoord) \
  X(150, sampleMapATI, afsHwSampleMap) \
  X(151, colorFragmentOp1ATI, afsHwColorFragmentOp1) \
  X(152, colorFragmentOp2ATI, afsHwColorFragmentOp2) \
  X(153, colorFragmentOp3ATI, afsHwColorFragmentOp3) \
  X(154, alphaFragmentOp1ATI, afsHwAlphaFragmentOp1) \
  X(155, alphaFragmentOp2ATI, afsHwAlphaFragmentOp2) \
  X(156, alphaFragmentOp3ATI, afsHwAlphaFragmentOp3) \
  X(157, setFragmentShaderConstantATI, afsHwSetFragmentShaderConstant) \
  X(158, resetVertexShaderEXT, evsHwResetVertexShader) \
  X(159, endVertexShaderEXT, evsHwEndVertexShader) \
  X(160, buildVertexShaderEXT, evsHwBuildShader) \
  X(161, freeVertexShaderEXT2, evsHwFreeShader) \
  X(162, swizzleEXT, evsHwSwizzle) \
  X(163, writeMaskEXT, evsHwWriteMask) \
  X(164, genSymbolsEXT, evsHwGenSymbols) \
  X(165, bindLightParameterEXT, evsHwBindLightParameter) \
  X(166, bindMaterialParameterEXT, evsHwBindMaterialParameter) \
  X(167, bindTexGenParameterEXT, evsHwBindTexGenParameter) \
  X(168, bindTextureUnitParameterEXT, evsHwBindTextureUnitParameter) \
  X(169, bindParameterEXT, evsHwBindParameter) \
  X(170, setLocalConstantEXT, evsHwSetLocalConstant) \
  X(171, bindDrawFramebuffer, hwBindDrawFramebuffer) \
  X(172, bindReadFramebuffer, hwBindReadFramebuffer) \
  X(173, createRenderbufferStorage, hwCreateRenderbufferStorage) \
  X(174, releaseRenderbuffer, hwReleaseRenderbuffer) \
  X(175, validateRenderbuffer, hwValidateRenderbuffer) \
  X(176, blitFramebuffer, hwBlitFramebuffer) \
  X(177, framebufferAttachmentChanged, hwTextureAttachmentChanged) \
  X(178, framebufferAttachmentChanged2, hwRenderbufferAttachmentChanged) \
  X(179, copyDispatch, hwCheckFramebufferStatus) \
  X(180, newBufferRegion, hwNewBufferRegion) \
  X(181, deleteBufferRegion, hwDeleteBufferRegion) \
  X(182, readBufferRegion, hwReadBufferRegion) \
  X(183, drawBufferRegion, hwDrawBufferRegion) \
  X(184, queryAdapterValue, hwQueryAdapterValue) \
  X(185, bindTexImage, hwBindTexImage) \
  X(186, releaseTexImage, hwReleaseTexImage) \
  X(187, texBuffer, hwTexBuffer) \
  X(188, lockSurfaceForSoftware, hwLockSurfaceForSoftware) \
  X(189, unlockSurfaceForSoftware, hwUnlockSurfaceForSoftware) \
  X(190, releaseArrayObject, hwReleaseArrayObject) \
  X(191, copyTexNotify, hwNoop1) \
  X(192, getAdapterInfo, hwGetAdapterInfo) \
  X(194, chooseTexFormatPair, hwChooseTexFormatPair) \
  X(195, getNumOfCounters, hwGetNumOfCounters) \
  X(196, getCounterInfo, hwGetCounterInfo) \
  X(197, spare18, hwNoop2) \
  X(198, releaseCounter, hwReleaseCounter) \
  X(199, beginCounter, hwBeginCounter) \
  X(200, endCounter, hwEndCounter) \
  X(201, getCounter, hwGetCounter) \
  X(202, counterValue, hwGetCounterValue) \
  X(203, beginTransformFeedback, hwBeginTransformFeedback) \
  X(204, endTransformFeedback, hwEndTransformFeedback) \
  X(205, transformFeedbackHookA, hwTransformFeedbackPreDraw) \
  X(206, transformFeedbackHookB, hwTransformFeedbackPostDraw) \
  X(207, getSharingAdapter, hwGetSharingAdapter) \
  X(208, lookupSharedBuffer, hwLookupSharedBuffer) \
  X(209, lookupSharedTexture, hwLookupSharedTexture) \
  X(210, lookupSharedRenderbuffer, hwLookupSharedRenderbuffer)

// The check multiplies the slot number by the pointer size, so it holds for 32-bit and 64-bit
// builds alike: clear, slot 130, must sit at byte 1040 with 8-byte pointers and at byte 520 with
// 4-byte ones. This works only while everything in the table before a slot, the nested device part
// included, is pointer-sized and unpadded. The op argument is ignored here; its type is tested
// where the table is filled. The message joins both names, as in "clear is slot 130".
#define ZT_HW_CHECK_SLOT(slot, member, op) \
  static_assert(offsetof(HwFunctionTable, member) == (slot) * sizeof(void*), #member " is slot " #slot);
// Expands to one assertion per entry and generates no code. A member added to or removed from the
// record shifts everything behind it, so the build stops at the first listed slot after the change
// instead of calls landing in a neighbouring slot. Numbers absent from the list, such as 18 or 49
// to 65, have no assertion of their own, but the listed slots on both sides fix how much room they
// take. Slot 5 is filled by hand, which is why it gets a separate assertion below.
ZT_HW_BACKEND_OPS(ZT_HW_CHECK_SLOT)
#undef ZT_HW_CHECK_SLOT
static_assert(offsetof(HwFunctionTable, device.drawEncoder) == 5 * sizeof(void*));

// The digit in these names counts all parameters, the context included, so hwNoop1 takes the
// context alone and hwNoop8 takes it plus seven words. One body per parameter list is needed
// because a function pointer of another type does not convert to the slot's type without a cast,
// and the fill uses none. Listing one of these is not the same as leaving a slot out: the slot
// then does nothing whatever its default was.
void hwNoop1(GlContext*) {}
// Serves slots that pass one word besides the context, for instance pixelMapChanged and
// activeTextureChanged.
void hwNoop2(GlContext*, uint32_t) {}
// Both compressedTexImage1D and compressedTexImage3D end here, so those calls have no effect in
// the back end, while the 2D form goes to hwTexImage2D.
void hwNoop3(GlContext*, uint32_t, uint32_t) {}
void hwNoop4(GlContext*, uint32_t, uint32_t, uint32_t) {}
// Shared by histogram and spare7. One function can stand in several slots as long as their
// signatures are identical.
void hwNoop5(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void hwNoop6(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
// convolutionParameter is the one slot that uses this form; the listed slots from 98 to 106 all
// lead to empty functions.
void hwNoop7(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void hwNoop8(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
// The filter slots end in a pointer, which the numbered forms cannot accept, since those take
// nothing but 32-bit words after the context. The pointer is not read, so its value does not
// matter.
void hwNoopFilter(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*) {}
// Separable filters bring two pointers, one more than hwNoopFilter accepts, hence a form of its
// own for slot 104.
void hwNoopSeparableFilter(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*, const void*) {}

// Overwrites the listed slots in place and leaves the others as it finds them, so
// gcInitHwFunctionTable has to run on the table first: run afterwards, it would put the defaults
// back over these operations. The table must not be null. Filling again stores the same
// operations, but it also drops a draw encoder selected in the meantime.
void hwFillFunctionTable(HwFunctionTable* table) {
  // No draw routine is pending in a new context.
  table->device.drawEncoder = nullptr;
// Becomes a plain store, for instance table->clear = &hwClear, and a dotted member reaches into
// the nested part, as in table->device.makeCurrent = &hwMakeCurrent. There is deliberately no
// cast: an operation whose parameters or result differ from the slot's fails to compile here, and
// a cast would turn that into a bad call at run time. The slot number plays no part in the store.
#define ZT_HW_INSTALL(slot, member, op) table->member = &op;
  // The stores and the assertions above come from the same list, so an entry cannot be installed
  // without its position being checked. A new operation therefore needs just its line in the list
  // and a declaration in one of the included headers.
  ZT_HW_BACKEND_OPS(ZT_HW_INSTALL)
#undef ZT_HW_INSTALL
}

// The table is embedded in the context, not pointed to, so each context has its own copy and
// replacing a slot in one context leaves the others unchanged.
void hwInitFunctionTable(GlContext* gc) { hwFillFunctionTable(&gc->hw); }

}  // namespace zticd
