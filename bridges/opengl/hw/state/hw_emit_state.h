// The register-state emission in front of a draw: every dirty group in its
// fixed order into the command manager's staging area, the draw-level
// writes, the re-emission of address-bearing state after a new command
// buffer, then one copy into the command buffer with room for the draw.
// Also the command-space operations the other emitters use.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

// Stage codes.
constexpr uint32_t kHwStageVertex = 0xFFFE;
constexpr uint32_t kHwStageGeometry = 0xFFFD;
constexpr uint32_t kHwStagePixel = 0xFFFF;

// drawStateDirty bits handled by the emission.
constexpr uint32_t kHwDrawStateShader = 1u << 0;
constexpr uint32_t kHwDrawStateInterpolators = 1u << 2;
constexpr uint32_t kHwDrawStateInputCount = 1u << 3;
constexpr uint32_t kHwDrawStateBitmapPattern = 1u << 4;
constexpr uint32_t kHwDrawStateDepthClamp = 1u << 6;

// Slot kinds of the per-draw and timestamp markers.
constexpr uint32_t kHwSlotDrawMarker = 100;
constexpr uint32_t kHwSlotTimestampMarker = 99;
// Adapter feature flag of the per-draw marker.
constexpr uint32_t kHwFeatureDrawMarker = 0x400000;

void hwEmitState(GlContext* gc, HwContext* hw);

void hwReserveCommandSpace(HwContext* hw, uint32_t words);
void hwCommitCommandSpace(HwContext* hw);
void hwReserveDrawStaging(HwContext* hw);
void hwCopyStagedState(HwContext* hw, uint32_t staged, uint32_t extra);
// Before the staged words go into the command buffer: when a new command
// buffer began since the last draw (the mark is read and cleared) or the
// current engine lacks room for the staged words, `extra` more and one,
// writes the draw synchronisation and every address register of the draw
// bindings, references the bound targets again and re-emits every stage's
// texture bindings into the staging area.
void hwResyncDrawBindings(GlContext* gc, HwContext* hw, uint32_t extra);
uint32_t hwMeasureDrawWords(GlContext* gc, HwContext* hw);

void hwEmitDepthClampBit(HwContext* hw);
void hwEmitEarlyDepthBit(HwContext* hw);
void hwEmitOutputModeBits(HwContext* hw);
void hwEmitAlphaTestOverride(HwContext* hw, GlContext* gc);
void hwEmitDepthOnlyHint(HwContext* hw);
void hwClearStageConstantSlots(HwContext* hw, uint32_t stage);
void hwEmitTimestampMarker(HwContext* hw);

}  // namespace zticd
