// Clears: glClear, glClearBuffer* and glClearBufferfi reach the chip layer's
// view clear with the bound colour, depth and stencil views, each clear
// value already packed into its surface's format, the channel write masks
// and the clear rectangle; the accumulation buffer is cleared the same way.
#pragma once

#include <cstdint>

#include "chip/cil_clear_views.h"

namespace zticd {

struct GlContext;
struct HwContext;
struct CilViewDesc;

// Clear mask bits (as in GL).
constexpr uint32_t kHwClearColourBit = 0x4000;
constexpr uint32_t kHwClearDepthBit = 0x100;
constexpr uint32_t kHwClearStencilBit = 0x400;
constexpr uint32_t kHwClearAccumBit = 0x200;

// The draw-buffer index that names every draw buffer.
constexpr int32_t kHwAllDrawBuffers = 8;

// What a clear clears with.
struct HwClearValues {
  const uint32_t* colour;  // four raw words (floats, or integers for integer formats); null: none
  float depth;
  int32_t stencil;
};

// Slots 130-132.
void hwClear(GlContext* gc, uint32_t mask);
void hwClearBuffer(GlContext* gc, uint32_t buffer, int32_t drawBuffer, const void* value);
void hwClearBufferfi(GlContext* gc, uint32_t buffer, int32_t drawBuffer, float depth, int32_t stencil);

// The common clear: a bound draw framebuffer's attachments, else the
// drawable's buffers; drawBuffer 8 clears every draw buffer.
void hwClearSurfaces(GlContext* gc, uint32_t mask, const uint32_t* colour, int32_t drawBuffer, float depth,
                     int32_t stencil);
void hwClearDrawable(GlContext* gc, HwContext* hw, uint32_t mask, const HwClearValues& values, int32_t drawBuffer);
void hwClearFramebufferObject(GlContext* gc, HwContext* hw, uint32_t mask, const HwClearValues& values,
                              int32_t drawBuffer);
void hwClearColorTargets(GlContext* gc, HwContext* hw, const uint32_t colour[4], int32_t drawBuffer);
void hwClearDepth(GlContext* gc, HwContext* hw, float depth);
void hwClearStencil(GlContext* gc, HwContext* hw, int32_t stencil);
// Clears an accumulation surface (format code 2 or 10) to the GL
// accumulation clear colour.
void hwClearAccumulation(GlContext* gc, HwContext* hw, CilViewDesc* accumulation);

// The clear rectangle of a surface of width x height: the whole surface
// without the scissor test, else the scissor box clamped to the surface (y
// measured from the bottom for an upside-down window drawable). *whole is
// set when the rectangle spans exactly width x height.
CilRect hwClearRectangle(const GlContext* gc, uint32_t width, uint32_t height, bool* whole);

// Packs four raw clear words for a surface's chip format code into the
// 16-byte value the chip layer writes; clamp: the context's colour clamping
// is in force. Formats without a packing give 0.
void hwPackClearValue(uint32_t format, const uint32_t raw[4], bool clamp, uint32_t packed[4]);
// IEEE 754 binary16 by truncation, with the clear's saturation rules.
uint16_t hwFloatToHalf(float value);

}  // namespace zticd
