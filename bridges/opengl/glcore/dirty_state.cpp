/*
 * Applies whole-record operations to a context's dirty bits: mark everything, empty everything,
 * and check that the summary bits agree with the detail. The GL and software sides share one
 * layout, so one helper marks or checks a side and the public functions call it for both, handling
 * programMatrixMask separately because it lies outside the sides.
 */
#include "glcore/dirty_state.h"

#include <cstring>

namespace zticd {

namespace {

void markSideAll(GcDirtySide& side, int clipPlaneCount, int lightCount) {
  for (uint32_t& w : side.words) w = 0xFFFFFFFFu;
  uint32_t planes = clipPlaneCount >= 32 ? 0xFFFFu : ((1u << clipPlaneCount) - 1u) & 0xFFFFu;
  // The low bits stand for the plane equations and the shifted copy for the enables, so six planes
  // give 0x3F in both places.
  side.words[6] = planes | (planes << kGcDirty6ClipEnableShift);
  for (auto& unit : side.unitWords) unit[0] = unit[1] = 0xFFFFFFFFu;
  side.unitMask = kGcDirtyTextureUnits >= 64 ? ~uint64_t{0} : (uint64_t{1} << kGcDirtyTextureUnits) - 1;
  // Word 5 holds one bit per light word: only lights that exist are marked,
  // so the validation never walks past the light words.
  if (lightCount < 0) lightCount = 0;
  if (lightCount > kGcDirtyLights) lightCount = kGcDirtyLights;
  side.words[5] = (1u << lightCount) - 1u;
  for (int i = 0; i < kGcDirtyLights; ++i) side.lightWords[i] = i < lightCount ? 0xFFFFFFFFu : 0u;
}

bool sideConsistent(const GcDirtySide& side) {
  for (int k = 1; k < kGcDirtyWordCount; ++k) {
    if (side.words[k] != 0 && (side.words[0] & (1u << k)) == 0) return false;
  }
  for (int u = 0; u < kGcDirtyTextureUnits; ++u) {
    if ((side.unitWords[u][0] | side.unitWords[u][1]) == 0) continue;
    if ((side.unitMask & (uint64_t{1} << u)) == 0 || (side.words[0] & kGcDirty0Units) == 0) return false;
  }
  for (int i = 0; i < kGcDirtyLights; ++i) {
    if (side.lightWords[i] != 0 && (side.words[5] & (1u << i)) == 0) return false;
  }
  return true;
}

}  // namespace

void gcMarkAllStateDirty(GcDirtyState& state, int clipPlaneCount, int lightCount) {
  markSideAll(state.gl, clipPlaneCount, lightCount);
  markSideAll(state.sw, clipPlaneCount, lightCount);
  state.programMatrixMask = 0xFFFFFFFFu;
}

void gcClearDirty(GcDirtyState& state) { std::memset(&state, 0, sizeof(state)); }

bool gcDirtySummaryConsistent(const GcDirtyState& state) {
  // This mask has its summary in GL word 8; sideConsistent then checks that word 8 is itself
  // announced in word 0.
  if (state.programMatrixMask != 0 && (state.gl.words[8] & kGcDirty8ProgramMatrices) == 0) return false;
  return sideConsistent(state.gl) && sideConsistent(state.sw);
}

}  // namespace zticd
