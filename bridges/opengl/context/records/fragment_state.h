// Per-fragment tests and framebuffer-write state of a GL context: stencil,
// alpha, blend, logic op, clear values, colour masks, colour clamping,
// sample coverage and the window-system draw and read buffers. The depth
// function, depth write mask, clear depth, clear accumulation colour, index
// mask, hints and the last glDrawBuffer / glReadBuffer arguments are fields
// of the context record itself.
// The records the GL context holds; the functions are declared in
// "glcore/fragment_state.h".
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

constexpr int kGcDrawBuffers = 8;

// One face of the stencil state.
struct StencilFaceState {
  uint32_t func;
  int32_t ref;
  uint32_t valueMask;
  uint32_t failOp;
  uint32_t depthFailOp;
  uint32_t depthPassOp;
  uint32_t writeMask;
};
static_assert(sizeof(StencilFaceState) == 7 * 4);

struct FragmentState {
  StencilFaceState effectiveStencil[2];  // front, back: the pair the last validation chose
  StencilFaceState stencilFront;         // separate-stencil state
  StencilFaceState stencilBack;
  StencilFaceState twoSideFront;         // two-side stencil state
  StencilFaceState twoSideBack;
  int32_t clearStencil;
  uint32_t activeStencilFace;            // GL_FRONT or GL_BACK
  uint32_t alphaFunc;
  float alphaRef;                        // unclamped
  uint32_t blendEquationRgb;
  uint32_t blendEquationAlpha;
  uint32_t blendSrcRgb;
  uint32_t blendDstRgb;
  uint32_t blendSrcAlpha;
  uint32_t blendDstAlpha;
  float blendColor[4];                   // unclamped
  uint32_t logicOp;
  union {
    float f[4];
    int32_t i[4];                        // the integer clear-colour entries
  } clearColor;
  float clearIndex;
  uint8_t colorMasks[kGcDrawBuffers][4];  // red, green, blue, alpha; 1 = write
  uint32_t pendingColorMasks;            // buffer i: bits 4i .. 4i + 3
  uint32_t appliedColorMasks;
  uint32_t vertexClamp;                  // GL_TRUE, GL_FALSE or GL_FIXED_ONLY
  uint32_t fragmentClamp;
  uint32_t readClamp;
  float sampleCoverageValue;
  uint8_t sampleCoverageInvert;
  uint32_t drawBuffers[kGcDrawBuffers];  // effective window-system draw buffers
  uint32_t effectiveReadBuffer;
};

// Bit of VertexBatch::pendingStateFlags: the pending colour masks differ
// from the applied ones.
constexpr uint16_t kGcPendingColorMasks = 0x10;

}  // namespace zticd
