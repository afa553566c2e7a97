// Scaling and rotation choices. A source that is not the device's native
// size can be shown 1:1, centred, stretched, or stretched keeping its
// aspect; which of these a device offers follows from its native and
// largest modes and from how its view lists the source size.
#include "vidpn_scaling.h"

#include "adapter_context.h"
#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "device_context.h"
#include "mode_list.h"
#include "view_mode_lists.h"

namespace {

// Decides how a source size is shown on a device of another size. ZtgmChooseCenterExpandMode tests
// the device's stored centre/expand word through supports() and replaces a choice that no longer
// holds; ZtgmRecommendPathScaling reads that word to fill a path's transformation, while
// ZtgmComputePathScalingSupport works from the pinned sizes instead. ZtgmComputeIgaScalerStates
// turns committed sizes into one state per display controller, and ZtgmSetDeviceScalingSizes must
// run after it because it reads those states. The rotation helpers touch no adapter state.
constexpr uint32_t kChipKorvu = 14;
constexpr uint32_t kExtendedScaling = 0x80000000u;
constexpr uint32_t kScalingCapsExpand = 0x400;
constexpr uint32_t kScalingCapsFixed = 0x40;
constexpr uint32_t kAllScalings = 0xF;
enum class Test { Aspect, Full, Centre };

// One body serves the three public tests so that they agree on the reference mode n: the preferred
// mode, or the largest one when the source does not fit. The size test gives a first answer, the
// view's mode flags may overrule it, and the device's mode list must then confirm that n can be
// driven.
BOOLEAN supports(Test test, AdapterContext* adapter, uint32_t w, uint32_t h, uint32_t refresh, uint32_t device,
                 uint32_t samm, uint32_t multiPath) {
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  if (!c) return FALSE;
  // With this feature bit a size the device lists itself is shown as it is, so no scaling is
  // offered for it.
  if ((adapter->featureByte & kFeatureEdidModeOnlyIdentity) && ZtgmIsResolutionInDeviceModeList(adapter, device, w, h))
    return FALSE;
  ZtMode n{};
  ZtgmCopyDevicePreferredMode(adapter, device, &n);
  // On this chip, two paths at once hold the reference mode to the adapter's scaled maximum; the
  // same limit is applied again after the fallback to the largest mode.
  const bool limit = adapter->genericChipId == kChipKorvu && (samm || multiPath);
  if (limit) ZtgmFindLargestModeWithin(adapter, device, adapter->maxScaledWidth, adapter->maxScaledHeight, &n, nullptr);
  // A source larger than the preferred mode in either direction is measured against the largest
  // mode instead.
  if (n.width < w || n.height < h) {
    ZtgmGetDeviceLargestMode(adapter, device, &n);
    if (limit)
      ZtgmFindLargestModeWithin(adapter, device, adapter->maxScaledWidth, adapter->maxScaledHeight, &n, nullptr);
  }
  bool result = false;
  switch (test) {
    // Cross products compare the aspects without division. For n = 1920x1080, a 1024x768 source
    // gives 1105920 against 1474560, so aspect scaling applies; 1280x720 gives 1382400 on both
    // sides, so it does not and a full stretch suffices.
    case Test::Aspect: result = !(n.height * w == n.width * h || w > 1600 || h > 1200); break;
    case Test::Full: result = !((n.width == w && n.height == h) || w > 1600 || h > 1200); break;
    // The sum rules out the equal size: 1920x1080 in 1920x1080 fits, but 3000 < 3000 fails, as
    // there is no border to centre in.
    case Test::Centre: result = n.width >= w && n.height >= h && w + h < n.width + n.height; break;
  }
  ZtMode found{};
  const bool inView = ZtgmFindAdapterViewMode(adapter, w, h, 0, device, &found) != 0;
  bool checkNative = test != Test::Full;
  // A custom mode of the view is always stretched, even past the 1600x1200 bound, and needs no
  // confirmation from the device's list. Custom is tested before CEA, so a mode with both flags
  // counts as custom.
  if (inView && (found.modeFlags & kModeFlagCustom)) {
    result = test == Test::Full;
    checkNative = false;
  } else if (inView && (found.modeFlags & kModeFlagCea)) {
    result = false;
    checkNative = false;
  } else if (test == Test::Full) {
    // A full stretch of a size the view does not list skips the list check; aspect and centring
    // are checked in either case.
    checkNative = inView;
  }
  if (result && checkNative) {
    ZtMode* modes = nullptr;
    uint32_t count = 0;
    ZtgmGetDeviceModeList(adapter, device, &modes, &count);
    // The probe keeps the size of n but takes the requested refresh, because the device will run
    // its own size at that rate. A refresh of 0 stands for no request and uses the rate of n.
    ZtMode probe = n;
    probe.refresh = refresh ? refresh : n.refresh;
    result = ZtgmIsModeInList(adapter, modes, count, &probe, refresh == 0, TRUE) != 0;
  }
  // A CRT needs the expand capability for all three tests, and a TV is refused whatever the sizes
  // gave.
  if (device == kDevCrt || device == kDevCrt2) return result && (c->scalingCaps & kScalingCapsExpand) ? TRUE : FALSE;
  if (device == kDevTv) return FALSE;
  return result ? TRUE : FALSE;
}

}  // namespace

// A mode list that cannot be read counts as not holding the size.
ULONG ZtgmIsResolutionInDeviceModeList(AdapterContext* adapter, uint32_t device, uint32_t width, uint32_t height) {
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  if (ZtgmGetDeviceModeList(adapter, device, &modes, &count) != STATUS_SUCCESS) return 0;
  return ZtgmIsSizeInModeList(modes, count, width, height);
}

BOOLEAN ZtgmSupportsAspectScaling(AdapterContext* adapter, const ZtModeList*, uint32_t w, uint32_t h, uint32_t refresh,
                                  uint32_t device, uint32_t samm, uint32_t multiPath) {
  return adapter ? supports(Test::Aspect, adapter, w, h, refresh, device, samm, multiPath) : FALSE;
}
BOOLEAN ZtgmSupportsFullScaling(AdapterContext* adapter, const ZtModeList*, uint32_t w, uint32_t h, uint32_t refresh,
                                uint32_t device, uint32_t samm, uint32_t multiPath) {
  return adapter ? supports(Test::Full, adapter, w, h, refresh, device, samm, multiPath) : FALSE;
}
BOOLEAN ZtgmSupportsCentering(AdapterContext* adapter, const ZtModeList*, uint32_t w, uint32_t h, uint32_t refresh,
                              uint32_t device, uint32_t samm, uint32_t multiPath) {
  return adapter ? supports(Test::Centre, adapter, w, h, refresh, device, samm, multiPath) : FALSE;
}

// Returns whether the stored choice still held, not whether a scaling was found: FALSE can come
// with a newly chosen, usable word. Callers that need the choice must read centerExpandMode
// afterwards.
BOOLEAN ZtgmChooseCenterExpandMode(AdapterContext* adapter, const ZtModeList* list, uint32_t w, uint32_t h,
                                   uint32_t refresh, uint32_t device, uint32_t samm, uint32_t multiPath) {
  DeviceContext* c = adapter ? ZtgmGetDeviceContextFromDeviceType(adapter, device) : nullptr;
  if (!c) return FALSE;
  const uint32_t low = c->centerExpandMode & 0xFF;
  BOOLEAN result = FALSE;
  if (low == 0x01) {
    result = ZtgmIsResolutionInDeviceModeList(adapter, device, w, h) ? TRUE : FALSE;
    // The identity choice is honoured once per setting of this flag: the first call consumes it,
    // and the next call finds 0 and chooses afresh. The mask keeps the index within 16 entries.
    uint8_t& once = adapter->identityOnce[ZtgmDeviceBitToDeviceIndex(device) & 15];
    if (!once) result = FALSE;
    else once = 0;
  } else if (low == 0x82) {
    result = ZtgmSupportsFullScaling(adapter, list, w, h, refresh, device, samm, multiPath);
  } else if (low == 0x81) {
    result = ZtgmSupportsCentering(adapter, list, w, h, refresh, device, samm, multiPath);
  } else {
    result = ZtgmSupportsAspectScaling(adapter, list, w, h, refresh, device, samm, multiPath);
  }
  uint32_t word = c->centerExpandMode;
  if (!result) {
    // Preference order when the old choice fails: aspect (0x86), full (0x82), centred (0x81), then
    // identity (0x01). Without extended scaling, a device that supports both aspect and full gets
    // 0x82.
    uint32_t chosen = 0x01;
    if (ZtgmSupportsAspectScaling(adapter, list, w, h, refresh, device, samm, multiPath))
      chosen = !(adapter->featureFlags & kExtendedScaling) && ZtgmSupportsFullScaling(adapter, list, w, h, refresh,
                                                                                       device, samm, multiPath)
                   ? 0x82
                   : 0x86;
    else if (ZtgmSupportsFullScaling(adapter, list, w, h, refresh, device, samm, multiPath))
      chosen = 0x82;
    else if (ZtgmSupportsCentering(adapter, list, w, h, refresh, device, samm, multiPath))
      chosen = 0x81;
    // Just the low byte holds the choice; the upper bits of the word are carried over.
    word = (word & ~0xFFu) | chosen;
  }
  ZtMode found{};
  if (ZtgmFindAdapterViewMode(adapter, w, h, refresh, device, &found)) {
    // Forces the stretch choice by setting bits 7 and 1 and clearing bits 2 and 0, so 0x81 and
    // 0x86 both become 0x82. The CEA case replaces the whole word, upper bits included.
    if (found.modeFlags & kModeFlagCustom) word = (word | 0x82) & ~0x05u;
    else if (found.modeFlags & kModeFlagCea) word = 0x01;
  }
  c->centerExpandMode = word;
  return result;
}

// Pinned sizes narrow the answer step by step, and later steps overrule earlier ones: first the
// size comparison, then flagged modes of the adapter's list, then the device's largest mode. A
// return of 0 means no path to judge, or a target pinned without a source.
uint32_t ZtgmComputePathScalingSupport(AdapterContext* adapter, const D3DKMDT_VIDPN_PRESENT_PATH* path,
                                       const PathModeInfo* modes) {
  if (!adapter || !path) return 0;
  const uint32_t device = ZtgmTranslateDviDeviceBit(adapter, path->VidPnTargetId);
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  // A device with neither the fixed scaling capability nor a timing of its own can show the source
  // just as it is.
  if (!c || (!(c->scalingCaps & kScalingCapsFixed) && !(ZtgmGetTargetTimingPolicy(adapter, device, 0) & kPolicyOwnTiming)))
    return D3DKMDT_SCALING_SUPPORT_IDENTITY;
  const bool source = modes && modes->sourceFormat.PrimSurfSize.cx;
  const bool target = modes && modes->targetSignal.ActiveSize.cx;
  if (!source && !target) {
    ZTG_PRINT(1, "IDENTITY - no pinned target no pinned source\n");
    return kAllScalings;
  }
  if (!source) {
    ZTG_PRINT(0, "UNKNOWN - pinned target no pinned source, SHOULD NEVER HAPPEND\n");
    return 0;
  }
  const uint32_t sw = modes->sourceFormat.PrimSurfSize.cx, sh = modes->sourceFormat.PrimSurfSize.cy;
  // Stays in force when the source alone is pinned, since there is no target size to compare with
  // yet.
  uint32_t bits = kAllScalings;
  if (target) {
    const uint32_t tw = modes->targetSignal.ActiveSize.cx, th = modes->targetSignal.ActiveSize.cy;
    const bool extended = (adapter->featureFlags & kExtendedScaling) != 0;
    if (tw == sw && th == sh) {
      bits = D3DKMDT_SCALING_SUPPORT_IDENTITY;
      ZTG_PRINT(1, "IDENTITY - SourceSize.cx = %d, SourceSize.cy = %d\n", sw, sh);
    } else if (tw < sw || th < sh) {
      bits = D3DKMDT_SCALING_SUPPORT_STRETCHED;
      ZTG_PRINT(1, "Streched - SourceSize.cx:%d < SourceSize.cy:%d\n", sw, sh);
    } else {
      bits = D3DKMDT_SCALING_SUPPORT_STRETCHED | D3DKMDT_SCALING_SUPPORT_CENTERED |
             D3DKMDT_SCALING_SUPPORT_ASPECTRATIOCENTEREDMAX;
      // With extended scaling, 1024x768 on 1920x1080 keeps all three bits, while 1280x720 loses
      // the aspect bit because stretching already preserves its shape. Without extended scaling
      // the stretched bit alone is left for sources up to 1600x1200.
      if (!extended || sw * th == tw * sh) bits &= ~D3DKMDT_SCALING_SUPPORT_ASPECTRATIOCENTEREDMAX;
      if (sw > 1600 || sh > 1200) bits = D3DKMDT_SCALING_SUPPORT_CENTERED;
      else if (!extended) bits &= ~D3DKMDT_SCALING_SUPPORT_CENTERED;
      ZTG_PRINT(1, "SCALING - pinned source != target, Stretched = %d, AspectRatioCenteredMax=%d.\n",
                (bits & D3DKMDT_SCALING_SUPPORT_STRETCHED) ? 1 : 0,
                (bits & D3DKMDT_SCALING_SUPPORT_ASPECTRATIOCENTEREDMAX) ? 1 : 0);
    }
    const ZtModeList& list = adapter->adapterModes;
    for (uint32_t i = 0; i < list.count; ++i) {
      const ZtMode& m = list.modes[i];
      if (m.width != sw || m.height != sh) continue;
      // The bits are already identity here; the break is what counts, as it stops a custom entry
      // of the same size further down the list from turning them into stretched.
      if ((m.modeFlags & kModeFlagCea) && m.width != 640 && tw == sw && th == sh) {
        bits = D3DKMDT_SCALING_SUPPORT_IDENTITY;
        break;
      }
      if (m.modeFlags & kModeFlagCustom) {
        bits = D3DKMDT_SCALING_SUPPORT_STRETCHED;
        break;
      }
    }
  }
  ZtMode largest{};
  ZtgmGetDeviceLargestMode(adapter, device, &largest);
  // Overrules everything above: a source beyond what the device can show is offered every scaling.
  if ((device == kDevTv && (sw > 1024 || sh > 768)) || sw > largest.width || sh > largest.height) bits = kAllScalings;
  return bits;
}

// The blocks below run from weakest to strongest, each overwriting both fields: the stored word,
// the large-source rule, a target smaller than the source, and last a custom mode. Their order
// must be kept.
void ZtgmRecommendPathScaling(AdapterContext* adapter, uint32_t device, const D3DKMDT_2DREGION* source,
                              const D3DKMDT_VIDEO_SIGNAL_INFO* target, BOOLEAN identity,
                              D3DKMDT_VIDPN_PRESENT_PATH_TRANSFORMATION* out) {
  if (!adapter || !out) return;
  if (!source || !target) {
    out->Scaling = D3DKMDT_VPPS_UNPINNED;
    out->ScalingSupport.Bits = kAllScalings;
    return;
  }
  if (identity) {
    out->Scaling = D3DKMDT_VPPS_IDENTITY;
    out->ScalingSupport.Bits = D3DKMDT_SCALING_SUPPORT_IDENTITY;
    return;
  }
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  // The mask drops bits 3 to 6, which play no part in the choice. Without a device context the
  // value is 0, which ends in the stretched default.
  const uint32_t low = c ? c->centerExpandMode & 0x87 : 0;
  out->ScalingSupport.Bits = D3DKMDT_SCALING_SUPPORT_CENTERED | D3DKMDT_SCALING_SUPPORT_STRETCHED |
                             D3DKMDT_SCALING_SUPPORT_ASPECTRATIOCENTEREDMAX;
  out->Scaling = low == 0x81 ? D3DKMDT_VPPS_CENTERED : D3DKMDT_VPPS_STRETCHED;
  if (low != 0x81 && low != 0x82 && low != 0x86) ZTG_PRINT(0, "Scaling caps not specified, take the default value\n");
  // 1600 wide or 1200 high is already enough here, so a 1600x900 source is centred unless a later
  // rule applies.
  if (source->cx >= 1600 || source->cy >= 1200) {
    out->ScalingSupport.Bits = D3DKMDT_SCALING_SUPPORT_CENTERED;
    out->Scaling = D3DKMDT_VPPS_CENTERED;
  }
  if (target->ActiveSize.cx < source->cx || target->ActiveSize.cy < source->cy) {
    out->ScalingSupport.Bits = D3DKMDT_SCALING_SUPPORT_STRETCHED;
    out->Scaling = D3DKMDT_VPPS_STRETCHED;
  }
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  if (ZtgmGetDeviceModeList(adapter, device, &modes, &count) == STATUS_SUCCESS)
    for (uint32_t i = 0; i < count; ++i)
      if (modes[i].width == source->cx && modes[i].height == source->cy && (modes[i].modeFlags & kModeFlagCustom)) {
        out->ScalingSupport.Bits = D3DKMDT_SCALING_SUPPORT_STRETCHED;
        out->Scaling = D3DKMDT_VPPS_STRETCHED;
      }
}

// Quarter turns 2 and 4 undo each other, the half turn 3 undoes itself, and unknown codes count as
// unrotated.
uint32_t ZtgmGetInverseRotation(AdapterContext*, uint32_t rotation) {
  switch (rotation) {
    case 2: return 4;
    case 3: return 3;
    case 4: return 2;
    default: return 1;
  }
}

// Only quarter turns swap the sides; 1 and 3 keep the size.
void ZtgmRotateSize(uint32_t rotation, uint32_t* width, uint32_t* height) {
  if ((rotation != 2 && rotation != 4) || !width || !height) return;
  const uint32_t w = *width;
  *width = *height;
  *height = w;
}

// The rectangle is left, top, right, bottom, and width and height are those of the space before
// the turn. In 800x600, rotation 2 takes (10, 20, 110, 70) to (20, 690, 70, 790). To undo it, pass
// the inverse rotation and the swapped size, 600x800.
void ZtgmRotateRect(uint32_t width, uint32_t height, uint32_t rotation, int32_t* r) {
  if (!r) return;
  const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  // Copied first, because the assignments below overwrite corners that later ones still need.
  const int32_t l = r[0], t = r[1], rt = r[2], b = r[3];
  switch (rotation) {
    case 2: r[0] = t, r[1] = w - rt, r[2] = b, r[3] = w - l; break;
    case 3: r[0] = w - rt, r[1] = h - b, r[2] = w - l, r[3] = h - t; break;
    case 4: r[0] = h - b, r[1] = l, r[2] = h - t, r[3] = rt; break;
    default: break;
  }
}

uint32_t ZtgmUtilityRotationToPath(AdapterContext*, uint32_t code) { return code >= 1 && code <= 3 ? code + 1 : 1; }

// ---------------------------------------------------------------- controller scaler states

namespace {

constexpr uint32_t kCloneScaling = 0x20000000u;
constexpr uint32_t kScalerShrinkAdjusted = 0x80000001u;

// 1024x768 becomes 0x04000300; a height must fit in 16 bits or it would spill into the width.
uint32_t packedSize(const ZtMode& m) { return m.width << 16 | m.height; }

// The entry of the view's committed modes that belongs to the device: the
// first path's when the device is the view's first device, else the second's.
uint32_t pathEntryOf(const ViewInfo& view, uint32_t device) { return device == view.pathDevices[0] ? 0 : 1; }

// The timing policy picks the branch. For a fixed native device, 1024x768 on 1920x1080 gives 4
// when the centre/expand word is 0x82 or 0x86 and 0 when it is 0x81, since just the first two have
// bit 1 set.
uint32_t scalerStateOf(AdapterContext* adapter, uint32_t device, const DeviceContext* c) {
  if (adapter->featureByte & kFeaturePackedPixel) return 0;
  const ViewInfo& view = adapter->views[c->viewIndex < kViewCount ? c->viewIndex : 0];
  const uint32_t k = pathEntryOf(view, device);
  const ZtMode& s = view.committedModes[k];
  const ZtMode& t = view.committedTargets[k];
  const bool equal = s.width == t.width && s.height == t.height;
  const bool exceeds = s.width > t.width || s.height > t.height;
  const uint32_t policy = ZtgmGetTargetTimingPolicy(adapter, device, 0);
  if (policy & kPolicyFixedNative) {
    if (exceeds) return (policy & kPolicyOwnTiming) ? 1 : 2;
    return (c->centerExpandMode & 0x02) ? 4 : 0;
  }
  if (!(policy & kPolicyOwnTiming)) return exceeds ? 2 : 0;
  if (!equal) return 1;
  // The second path of a clone, with multi-path on and SAMM off, gets state 1 even at equal sizes.
  const bool cloneScaled = (adapter->featureFlags & kCloneScaling) && k != 0 && adapter->gpu.multiPathFlag &&
                           !adapter->gpu.sammFlag;
  if (cloneScaled) return 1;
  return (adapter->shrinkAdjustDevices & device) ? kScalerShrinkAdjusted : 0;
}

}  // namespace

// A controller without a device, or whose device has no context, keeps its former state.
void ZtgmComputeIgaScalerStates(AdapterContext* adapter) {
  if (!adapter) return;
  for (uint32_t i = 0; i < 2; ++i) {
    const uint32_t device = adapter->igaCurrentDevices[i];
    if (!device) continue;
    const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
    if (!c) continue;
    adapter->modeSet.igas[i].scalingState = scalerStateOf(adapter, device, c);
  }
}

void ZtgmSetDeviceScalingSizes(AdapterContext* adapter, uint32_t view, uint32_t devices) {
  if (!adapter || view >= kViewCount) return;
  const ViewInfo& v = adapter->views[view];
  // The test of bit itself ends the loop when device bit 31 is set, as the next shift leaves 0.
  for (uint32_t bit = 1; bit && bit <= devices; bit <<= 1) {
    if (!(devices & bit)) continue;
    DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
    if (!c || c->viewIndex != view) continue;
    const uint32_t k = pathEntryOf(v, bit);
    const IgaModeRecord& g = adapter->modeSet.igas[c->igaIndex ? 1 : 0];
    // Bit 0 also matches 0x80000001, so a shrink-adjusted device takes the controller's last set
    // sizes. States 0 and 4 store the source size twice.
    if (g.scalingState & 0x2) {
      c->scalingSourceSize = packedSize(v.committedModes[k]);
      c->scalingTargetSize = packedSize(v.committedTargets[k]);
    } else if (g.scalingState & 0x1) {
      // The sizes the controller was last set with.
      c->scalingSourceSize = g.lastSet.sourceWidth << 16 | g.lastSet.sourceHeight;
      c->scalingTargetSize = g.lastSet.targetWidth << 16 | g.lastSet.targetHeight;
    } else {
      c->scalingSourceSize = c->scalingTargetSize = packedSize(v.committedModes[k]);
    }
  }
}
