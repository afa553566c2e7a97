// The shrink state of a device. A device that needs no scaling gets, when
// it takes custom modes, a window computed from the target; a scaled
// device of the shrink-adjust set gets an adjustable window a quarter of
// its native width wide; any other scaled device a window equal to the
// source. The float work runs inside a saved floating-point state.
#include "shrink_state.h"

#include <cstring>

#include "adapter_context.h"
#include "device_context.h"
#include "mode_set.h"
#include "stub_modes.h"
#include "ztgm_os.h"

namespace {

constexpr uint32_t kOptionFixedStep = 0x1000;

uint32_t roundSteps(float x) { return static_cast<uint32_t>(x + 0.5f); }

// The native size the window is measured in.
uint32_t nativeOf(AdapterContext*, const DeviceContext* c) { return c->nativeSize; }

void stepCounts(ShrinkState& s) {
  s.hRangeSteps = roundSteps(static_cast<float>(s.hRange) / s.hStep);
  s.hPositionSteps = roundSteps(static_cast<float>(s.hPosition - s.hStart) / s.hStep);
  s.vRangeSteps = roundSteps(static_cast<float>(s.vRange) / s.vStep);
  s.vPositionSteps = roundSteps(static_cast<float>(s.vPosition - s.vStart) / s.vStep);
}

void customCase(AdapterContext* a, const ZtSetModeParam* p, DeviceContext* c) {
  if (!c->customModesEnabled || !c->nativeSize) return;
  ShrinkState& s = c->scaling.shrink;
  s = ShrinkState{};
  const uint32_t w = p->targetWidth, h = p->targetHeight;
  if (!w || !h) return;
  s.baseWidth = w;
  s.baseHeight = h;
  s.hSize = s.hPosition = w;
  s.vSize = s.vPosition = h;
  ZtgmComputeHorizontalStep(a, p, c);
  s.hRange = s.hSize - s.hStart;
  s.vRange = s.hRange * h / w;
  s.vStart = s.vSize - s.vRange;
  if (s.vStart > s.vPosition) {
    s.vStart = s.vPosition;
    s.vRange = s.vSize - s.vPosition;
  }
  s.vStep = static_cast<float>(h) * s.hStep / static_cast<float>(w);
  if (a->featureFlags & kOptionFixedStep) s.hStep = s.vStep = 2.0f;
  if (s.hStep <= 0.0f || s.vStep <= 0.0f) return;
  stepCounts(s);
  s.hStepsLeft = s.hRangeSteps - s.hPositionSteps;
  s.vStepsLeft = s.vRangeSteps - s.vPositionSteps;
}

void adjustableCase(AdapterContext* a, DeviceContext* c, uint32_t native) {
  ShrinkState& s = c->scaling.shrink;
  const uint32_t w = native >> 16, h = native & 0xFFFF;
  if (!w || !h) return;
  s.baseWidth = s.hSize = w;
  s.baseHeight = s.vSize = h;
  s.hRange = (w / 4) & ~31u;
  if (native == (720u << 16 | 480)) s.hRange = (s.hRange + 95) / 96 * 96;
  s.hStart = w - s.hRange;
  s.hStep = static_cast<float>(s.hRange / 8);
  s.vRange = s.hRange * h / w;
  s.vStart = h - s.vRange;
  s.vStep = static_cast<float>(s.vRange / 8);
  s.hRangeSteps = s.vRangeSteps = 8;
  s.hPositionSteps = s.vPositionSteps = 6;
  if (native == (640u << 16 | 480)) {
    s.vPositionSteps = 7;
    s.hPositionSteps = (c->tvFormat == 0 || c->tvFormat == 4) ? 7 : 6;
  }
  s.hPosition = s.hStart + static_cast<uint32_t>(s.hStep * static_cast<float>(s.hPositionSteps));
  s.vPosition = s.vStart + static_cast<uint32_t>(s.vStep * static_cast<float>(s.vPositionSteps));
  if (a->featureFlags & kOptionFixedStep) s.hStep = s.vStep = 2.0f;
  if (s.hStep <= 0.0f || s.vStep <= 0.0f) return;
  stepCounts(s);
}

}  // namespace

void ZtgmComputeHorizontalStep(AdapterContext* a, const ZtSetModeParam* p, DeviceContext* c) {
  ShrinkState& s = c->scaling.shrink;
  const uint32_t d = s.hSize - s.hPosition;
  float step = 0.0f;
  uint32_t limit = 16;
  if (d == 0) {
    step = static_cast<float>(s.hSize / 8);
    limit = 8;
  } else {
    step = static_cast<float>(d);
  }
  if (p->targetWidth == 720) {
    const ViewInfo& v = a->views[c->viewIndex < kViewCount ? c->viewIndex : 0];
    if (v.lastRequest[2] >= 720 && v.lastRequest[3] >= p->targetHeight) step /= 3.0f;
    if (c->customModesEnabled) step = 64.0f;
  }
  for (uint32_t halvings = 1; step / 2.0f >= 10.0f && halvings < limit; halvings *= 2) step /= 2.0f;
  uint32_t n = 0;
  while (static_cast<uint32_t>(step * static_cast<float>(n)) < s.hPosition / 8) ++n;
  s.hStart = static_cast<uint32_t>(static_cast<float>(s.hPosition) - step * static_cast<float>(n));
  s.hStep = step;
  uint32_t widest = 0;
  for (uint32_t i = 0; c->biosModes && i < c->biosModeCount; ++i) {
    if (c->biosModes[i].width >= p->targetWidth) break;
    if (c->biosModes[i].width > widest) widest = c->biosModes[i].width;
  }
  const uint32_t o = widest + 8 > s.hStart ? widest + 8 : s.hStart;
  s.hStart = o <= s.hSize ? s.hSize - ((s.hSize - o) / 8) * 8 : s.hSize;
}

void ZtgmComputeScaling(AdapterContext* a, const ZtSetModeParam* p, DeviceContext* c) {
  if (!a || !p || !c) return;
  KFLOATING_SAVE save{};
  PVOID area = &save;
  const bool saved = ZtgmSaveFloatingPointState(&area) == STATUS_SUCCESS;
  const uint32_t native = nativeOf(a, c);
  const DeviceScaling& sc = c->scaling;
  const bool custom = (a->featureByte & kFeatureSwShrinkForCustomMode)
                          ? (!sc.needsScaling || !native || sc.shrinking)
                          : (!sc.needsScaling || !native);
  if (custom) {
    customCase(a, p, c);
  } else if (a->shrinkAdjustDevices & c->deviceType) {
    adjustableCase(a, c, native);
  } else {
    ShrinkState& s = c->scaling.shrink;
    s.baseWidth = s.hSize = s.hStart = p->sourceWidth;
    s.baseHeight = s.vSize = s.vStart = p->sourceHeight;
  }
  if (saved) ZtgmRestoreFloatingPointState(area);
}
