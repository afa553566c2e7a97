// The operations that hwInitFunctionTable installs in a context's
// HwFunctionTable: the shared no-op entries, and every back-end operation
// by the name its slot gives it. Operations that do not exist yet are
// declared from the pending list and stand in as counting placeholders.
#pragma once

#include <cstdint>

#include "hw/buffers/hw_buffer_regions.h"
#include "hw/pixels/hw_clears.h"
#include "hw/surfaces/hw_framebuffers.h"
#include "hw/device/hw_function_table.h"
#include "hw/programs/hw_glsl_program.h"
#include "hw/pixels/hw_pixel_ops.h"
#include "hw/pixels/hw_pixel_transfers.h"
#include "hw/present/hw_present.h"
#include "hw/buffers/hw_uniform_storage.h"

namespace zticd {

// Fills a new context's table with the back end's operations; every slot the
// back end does not handle keeps the GL core's default. The same table for
// every adapter, chip class and profile. Slot 18 (the HwContext) is written
// by the context creation before this runs and is left alone.
void hwInitFunctionTable(GlContext* gc);
// The same, on a bare table (the context's table is gc->hw).
void hwFillFunctionTable(HwFunctionTable* table);

// The shared no-op entries, one per argument count: the context and up to
// seven 32-bit words, all ignored.
void hwNoop1(GlContext*);
void hwNoop2(GlContext*, uint32_t);
void hwNoop3(GlContext*, uint32_t, uint32_t);
void hwNoop4(GlContext*, uint32_t, uint32_t, uint32_t);
void hwNoop5(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t);
void hwNoop6(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
void hwNoop7(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
void hwNoop8(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
// The convolution-filter slots: the back end keeps no filter of its own.
void hwNoopFilter(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*);
void hwNoopSeparableFilter(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*, const void*);

// ATI_fragment_shader and EXT_vertex_shader operations: the symbol
// generation, swizzle and write-mask conversion live with the vertex
// shader's symbols in the shader front end; the translations into hardware
// shaders are ffshader/afs_translate.cpp (with the release of both kinds'
// hardware records) and ffshader/evs_translate.cpp, the state bindings
// (glBind*ParameterEXT) ffshader/evs_bindings.cpp.
int32_t afsHwBuildShader(GlContext* gc, AfsShaderObject* shader, int32_t flags);
void evsHwFreeShader(GlContext* gc, void* shader);
void afsHwResetFragmentShader(GlContext* gc, AfsShaderObject* shader);
int32_t afsHwEndFragmentShader(GlContext* gc, AfsShaderObject* shader);
void afsHwPassTexCoord(GlContext* gc, AfsShaderObject* shader, uint32_t dst, uint32_t coord, uint32_t swizzle);
void afsHwSampleMap(GlContext* gc, AfsShaderObject* shader, uint32_t dst, uint32_t interp, uint32_t swizzle);
void afsHwColorFragmentOp1(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMask,
                           uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1);
void afsHwColorFragmentOp2(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMask,
                           uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1, uint32_t a2, uint32_t r2,
                           uint32_t m2);
void afsHwColorFragmentOp3(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMask,
                           uint32_t dstMod, uint32_t a1, uint32_t r1, uint32_t m1, uint32_t a2, uint32_t r2,
                           uint32_t m2, uint32_t a3, uint32_t r3, uint32_t m3);
void afsHwAlphaFragmentOp1(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMod,
                           uint32_t a1, uint32_t r1, uint32_t m1);
void afsHwAlphaFragmentOp2(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMod,
                           uint32_t a1, uint32_t r1, uint32_t m1, uint32_t a2, uint32_t r2, uint32_t m2);
void afsHwAlphaFragmentOp3(GlContext* gc, AfsShaderObject* shader, uint32_t op, uint32_t dst, uint32_t dstMod,
                           uint32_t a1, uint32_t r1, uint32_t m1, uint32_t a2, uint32_t r2, uint32_t m2, uint32_t a3,
                           uint32_t r3, uint32_t m3);
void afsHwSetFragmentShaderConstant(GlContext* gc, AfsShaderObject* shader, uint32_t index, const float* value);
void evsHwResetVertexShader(GlContext* gc, EvsShaderObject* shader);
void evsHwEndVertexShader(GlContext* gc, EvsShaderObject* shader);
int32_t evsHwBuildShader(GlContext* gc, EvsShaderObject* shader, int32_t flags);
void evsHwSwizzle(GlContext* gc, uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t* first, uint32_t* second);
void evsHwWriteMask(uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t* mask);
uint32_t evsHwGenSymbols(GlContext* gc, EvsShaderObject* shader, uint32_t dataType, uint32_t storageType,
                         uint32_t range, uint32_t components);
uint32_t evsHwBindLightParameter(GlContext* gc, EvsShaderObject* shader, uint32_t light, uint32_t value);
uint32_t evsHwBindMaterialParameter(GlContext* gc, EvsShaderObject* shader, uint32_t face, uint32_t value);
uint32_t evsHwBindTexGenParameter(GlContext* gc, EvsShaderObject* shader, uint32_t coord, uint32_t value);
uint32_t evsHwBindTextureUnitParameter(GlContext* gc, EvsShaderObject* shader, uint32_t unit);
uint32_t evsHwBindParameter(GlContext* gc, EvsShaderObject* shader, uint32_t value);
void evsHwSetLocalConstant(GlContext* gc, EvsShaderObject* shader);

// Operations still pending.
#define HW_PENDING_OP(Name, Ret, types, result) Ret Name types;
#include "hw/pending/hw_ops_pending.inc"
#undef HW_PENDING_OP

// What the pending placeholders have been asked: how many calls, and the
// name of the last one.
struct HwPendingCalls {
  uint32_t count;
  const char* last;
};
extern HwPendingCalls hwPendingCalls;

}  // namespace zticd
