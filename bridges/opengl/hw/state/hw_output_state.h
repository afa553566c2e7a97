// The output merger of a draw: the prepared register image chosen by the
// output-state key (a per-context cache from key to image), then the values
// whose dirty bits are set: multisample and coverage, colour masks,
// stencil, depth function and bounds, alpha test, blending and logic op,
// per-target control bits, and the colour, depth and stencil bindings.
#pragma once

#include <cstdint>

#include "hw/state/hw_state_records.h"

namespace zticd {

struct GlContext;
struct HwContext;
struct CilViewDesc;

constexpr uint32_t kHwOutputStateBuckets = 64;
constexpr uint32_t kHwOutputStateCapacity = 64;
// outputStateIndex before the first draw, and of an image built outside the
// full cache.
constexpr uint32_t kHwNoOutputState = 0xFFFFFFFFu;
constexpr uint32_t kHwOutputStateScratch = 0xFFFFFFFEu;

// Entry flags.
constexpr uint32_t kHwEntryAlphaOverride = 0x1;
constexpr uint32_t kHwEntryColorWrites = 0x2;
constexpr uint32_t kHwEntryDepthInverted = 0x8;
constexpr uint32_t kHwEntryDepthOnlyHint = 0x10;


// outputDirty bits.
constexpr uint32_t kHwOutColorMasks = 1u << 16;
constexpr uint32_t kHwOutDepthFunc = 1u << 17;
constexpr uint32_t kHwOutDepthBinding = 1u << 20;
constexpr uint32_t kHwOutStencilMask = 0xFE0u << 16;
constexpr uint32_t kHwOutDepthBounds = 1u << 28;
constexpr uint32_t kHwOutAlphaFunc = 1u << 29;
constexpr uint32_t kHwOutAlphaEnable = 1u << 30;
constexpr uint32_t kHwOutStencilBinding = 1u << 31;

// renderTargetDirty bit: the write-bit pass also opens the colour targets'
// format-word channel masks (22:105 + t bits 10-13) that a clear narrowed.
constexpr uint32_t kHwTargetChannelsDirty = 1u << 17;

// Creates and destroys the context's output-state cache.
void hwCreateOutputStateCache(HwContext* hw);
void hwDestroyOutputStateCache(HwContext* hw);

void hwEmitOutputState(GlContext* gc, HwContext* hw);
void hwEmitRenderTargets(GlContext* gc, HwContext* hw, GlDirtyState* dirty);
// A depth view and a stencil view of two surfaces of their own are bound
// (the window's depth and stencil buffers): the depth surface carries no
// stencil, neither in itself nor as a partner.
bool hwDepthAndStencilApart(const HwContext* hw);
// After a depth or stencil clear that no draw has followed yet: loads the
// depth unit with the clear values the clear left in the bound surfaces'
// slice records (the refresh the next draw would run first), so that a
// processor read of those surfaces, which expands their fast clears, writes
// the cleared values.
void hwLoadPendingDepthStencilClears(HwContext* hw);
void hwEmitMultisampleState(GlContext* gc, HwContext* hw);
void hwEmitColorMasks(GlContext* gc, HwContext* hw);
void hwEmitStencilState(GlContext* gc, HwContext* hw);
void hwEmitDepthFunc(GlContext* gc, HwContext* hw);
void hwEmitDepthBounds(GlContext* gc, HwContext* hw);
void hwEmitAlphaTest(GlContext* gc, HwContext* hw);
void hwEmitBlendState(GlContext* gc, HwContext* hw);
void hwEmitTargetClamp(GlContext* gc, HwContext* hw);
void hwEmitTargetWriteBits(GlContext* gc, HwContext* hw);

// The coverage mask of a sample-coverage value for n samples (before the
// per-surface replication); all ones when the coverage test is off.
uint32_t hwCoverageMask(uint32_t samples, float value, bool invert);
// The coverage register value for a surface of `surfaceSamples` samples.
uint32_t hwCoverageRegister(uint32_t mask, uint32_t surfaceSamples);
// Alpha reference and function code after the chip's reference adjustment.
void hwAdjustAlphaRef(uint32_t* reference, uint32_t* function);
uint32_t hwBlendFactorCode(uint32_t factor);
uint32_t hwBlendEquationCode(uint32_t equation);

// Register words: a masked write of one register and a plain write of
// `count` consecutive registers.
void hwPutMasked(uint32_t** cursor, uint32_t group, uint32_t index, uint32_t value, uint32_t mask);
void hwPutPlain(uint32_t** cursor, uint32_t group, uint32_t index, const uint32_t* values, uint32_t count);

}  // namespace zticd
