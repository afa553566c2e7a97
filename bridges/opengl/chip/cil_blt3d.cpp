// The 3D-engine blit: a private working copy of the descriptor, the
// sampling formats and staging copies it needs, one draw per array slice,
// the extra passes of linked surfaces (separate stencil, auxiliary surfaces,
// pending companion data, edge margins) and the copy back from a staging
// target.
#include <cstring>

#include "chip/cil_blt3d.h"
#include "chip/cil_companions.h"
#include "cil/cil_device.h"
#include "chip/cil_packet_builders.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_slot_pool.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_tags.h"
#include "cil/profile_lookup.h"
#include "chip/cil_buffer_copy.h"
#include "chip/cil_blt.h"
#include "chip/cil_clear_views.h"

namespace zticd {

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kOutOfMemory = static_cast<HRESULT>(0x8007000E);

constexpr uint32_t kSystemMemory = 1;  // placement of system-memory resources
// A depth copy stages whichever side lacks this bit, and a wide surface without it is staged too
// when it is the target.
constexpr uint32_t kLayoutTiled = 1u << 3;
constexpr uint32_t kLayoutUserMemory = 1u << 5;
constexpr uint32_t kLayoutBlocks = 1u << 6;
// Pixels of such a surface go in pairs, so cilBlt3dSliceRects rounds its boxes outward to even
// columns.
constexpr uint32_t kLayoutPixelPairs = 1u << 7;
constexpr uint32_t kLayoutWide = 1u << 9;
constexpr uint32_t kLayoutSrgb = 1u << 10;
// When either side carries this bit, both sides are viewed through one format and no conversion
// takes place.
constexpr uint32_t kLayoutSameFormat = 1u << 15;
constexpr uint32_t kLayoutNarrowCopy = 1u << 28;
constexpr uint32_t kStateClearedState = 1u << 18;
constexpr uint32_t kSubGpuWritten = 0x2;
// A target subresource with this bit has its margin filled by cilBlt3dPadEdges once its pixels are
// drawn.
constexpr uint32_t kSubMargin = 0x80;
// Two depth surfaces must agree in this bit to be copied without re-encoding; when both have it
// set, their pending companion data is copied as well.
constexpr uint32_t kSubDepthLayout = 0x100;
constexpr uint32_t kSubAuxValid = 1u << 21;
constexpr uint32_t kCapsWideStaging = 0x300;
constexpr uint32_t kCapsWideFormats = 0x3000000;
constexpr uint32_t kCopyFlags = kCilBltFormatsDiffer;  // a plain copy: bit 4 only
constexpr uint32_t kStagingSystemTarget = 0x200;

// The format blit table, 8 bytes per CIL format code.
struct FormatBltEntry {
  uint8_t renderable;
  uint8_t pad[3];
  // The format that both sides are viewed as when a copy needs no conversion; a format without a
  // mapping holds its own code here.
  uint32_t copyFormat;
};
static_assert(sizeof(FormatBltEntry) == 8);
// Codes from 160 up lie outside the table: they count as not renderable and are their own copy
// format.
constexpr uint32_t kFormatBltCount = 160;

struct FormatBltTable {
  FormatBltEntry e[kFormatBltCount];
};
// Built at compile time in three steps: each format first maps to itself, then the renderable
// ranges are marked, then the copy mappings overwrite the identity. Unlisted formats therefore
// stay unrenderable and unmapped.
constexpr FormatBltTable makeFormatBltTable() {
  FormatBltTable t = {};
  for (uint32_t f = 0; f < kFormatBltCount; ++f) t.e[f].copyFormat = f;
  // First and last code of each range, both inclusive, so {54, 54} marks one format.
  const uint16_t renderable[][2] = {{2, 4},     {6, 8},     {10, 14},   {16, 19},   {23, 26},   {28, 39},
                                    {41, 44},   {49, 52},   {54, 54},   {56, 59},   {61, 65},   {80, 88},
                                    {104, 107}, {112, 113}, {150, 154}, {156, 158}};
  for (const auto& r : renderable)
    for (uint32_t f = r[0]; f <= r[1]; ++f) t.e[f].renderable = 1;
  struct Copy {
    uint16_t first, last, to;
  };
  // Every format in the third column is itself renderable and maps to itself, so one lookup is
  // enough and a mapped format passes the renderable test in cilBlt3dPrepare. Keep both properties
  // when adding a row.
  const Copy copies[] = {
      {1, 1, 112},    {5, 5, 112},    {70, 71, 112},  {76, 77, 112},  {139, 139, 112}, {142, 142, 112},
      {2, 2, 3},      {4, 4, 3},      {9, 9, 3},      {15, 15, 3},    {72, 75, 3},     {78, 79, 3},
      {93, 93, 3},    {128, 128, 3},  {140, 141, 3},  {143, 143, 3},  {6, 6, 7},       {8, 8, 7},
      {129, 129, 7},  {10, 10, 12},   {13, 14, 12},   {108, 108, 12}, {130, 130, 12},  {16, 16, 17},
      {18, 18, 17},   {20, 22, 17},   {131, 131, 17}, {133, 133, 17}, {26, 26, 25},    {106, 106, 25},
      {111, 111, 25}, {134, 134, 25}, {27, 27, 42},   {40, 41, 42},   {43, 43, 42},    {45, 47, 42},
      {53, 53, 42},   {67, 67, 42},   {104, 105, 42}, {123, 123, 42}, {125, 125, 42},  {144, 144, 42},
      {146, 147, 42}, {149, 149, 42}, {152, 153, 42}, {29, 29, 28},   {31, 32, 30},    {110, 110, 30},
      {135, 135, 30}, {34, 34, 36},   {37, 38, 36},   {109, 109, 36}, {145, 145, 36},  {51, 52, 50},
      {137, 137, 50}, {54, 54, 57},   {58, 59, 57},   {68, 69, 57},   {90, 90, 57},    {115, 115, 57},
      {136, 136, 57}, {55, 55, 56},   {91, 91, 56},   {121, 121, 56}, {127, 127, 56},  {63, 64, 62},
      {89, 89, 62},   {92, 92, 62},   {132, 132, 62}, {138, 138, 62}, {94, 94, 88},    {107, 107, 80},
      {150, 150, 80}, {117, 117, 49}, {120, 120, 35}, {126, 126, 61}, {148, 148, 81},  {151, 151, 81},
  };
  for (const Copy& c : copies)
    for (uint32_t f = c.first; f <= c.last; ++f) t.e[f].copyFormat = c.to;
  return t;
}
constexpr FormatBltTable kFormatBlt = makeFormatBltTable();

// The stencil sampling format of a stencil surface's format. Placeholder:
// the per-format table is the device set-up's; every stencil surface is
// sampled as its 8-bit form.
uint32_t stencilSamplingFormat(uint32_t) { return 62; }

// Gives null for a null resource, a missing array or an index out of range, so lookups such as
// subOf(auxOf(dst), tn) can be chained without checks in between.
CilSubresource* subOf(CilResource* r, uint32_t n) {
  return r && r->subresources && n < r->subresourceCount ? &r->subresources[n] : nullptr;
}
// A slice index past the end falls back to record 0, and a slice count of zero is read as one.
// Surfaces whose slices share a single record thus work with any slice number.
CilSliceRecord* sliceOf(CilResource* r, uint32_t n, uint32_t slice) {
  CilSubresource* s = subOf(r, n);
  if (!s || !s->slices) return nullptr;
  const uint32_t count = s->sliceCount ? s->sliceCount : 1;
  return &s->slices[slice < count ? slice : 0];
}
// A missing subresource reads as having no flags set, so a nonzero result proves that it exists.
uint32_t subFlags(CilResource* r, uint32_t n) {
  const CilSubresource* s = subOf(r, n);
  return s ? s->flags : 0;
}
bool carriesDepth(const CilResource* r) { return r && (r->usage & kCilUsageDepth); }
bool carriesDepthOrStencil(const CilResource* r) { return r && (r->usage & (kCilUsageDepth | kCilUsageStencil)); }
// The depth class sits in layout bits 19 to 22, with 0 meaning none. A layout of 0x200000 gives
// class 4, which samplingFormatOfDepth turns into format 45.
uint32_t depthClassOf(const CilResource* r) { return r ? (r->layout >> 19) & 0xF : 0; }
CilResource* stencilOf(CilResource* r) { return r && r->depthGroup ? r->depthGroup->stencil : nullptr; }
CilResource* auxOf(CilResource* r) { return r && r->depthGroup ? r->depthGroup->summary : nullptr; }
CilAllocRecord* pendingOf(CilResource* r) { return r && r->depthGroup ? r->depthGroup->autoClear : nullptr; }
int32_t widthOf(const CilBltBox& b) { return b.right - b.left; }
int32_t heightOf(const CilBltBox& b) { return b.bottom - b.top; }
// Compares only the two-dimensional extent; front and back are ignored. A mirrored box never
// matches, because its left or top is not 0.
bool coversWhole(CilResource* r, uint32_t n, const CilBltBox& b) {
  const CilSubresource* s = subOf(r, n);
  return s && b.left == 0 && b.top == 0 && b.right == static_cast<int32_t>(s->width) &&
         b.bottom == static_cast<int32_t>(s->height);
}
uint32_t samplingFormatOfDepth(uint32_t depthClass) {
  if (depthClass == 2) return 55;
  if (depthClass == 4 || depthClass == 5) return 45;
  if (depthClass == 8 || depthClass == 9) return 40;
  return 0;
}
uint32_t capsOf(const CilDevice* device) { return device->caps ? device->caps->flags : 0; }

// The staging copies a blit made release themselves on every path; a cached
// staging copy of the resource stays.
void releaseStaging(CilDevice* device, const CilBltDesc* desc, CilBltDesc* work) {
  // A side is destroyed only if it is neither the caller's resource nor that resource's cached
  // staging copy. Afterwards both pointers return to the caller's resources, so a second call
  // destroys nothing.
  if (work->source && work->source != desc->source && (!desc->source || work->source != desc->source->linked))
    cilDestroyStagingResource(device, work->source);
  if (work->target && work->target != desc->target && (!desc->target || work->target != desc->target->linked))
    cilDestroyStagingResource(device, work->target);
  work->source = desc->source;
  work->target = desc->target;
}

// May hand back the resource's cached copy in r->linked, so callers compare against it before
// destroying anything. The output is written only on success.
HRESULT makeStaging(CilDevice* device, CilResource* r, uint32_t n, uint16_t flags, CilResource** out) {
  CilStagingRequest request = {};
  request.source = r;
  request.subresource = n;
  request.kind = 2;
  request.flags = flags;
  const HRESULT status = cilCreateStagingResource(device, &request, 0);
  if (status < 0) return status;
  *out = request.staging;
  return 0;
}

// A failed step: nothing is copied back, the staging copies made for the
// blit are released.
HRESULT failed(const CilBltDesc* desc, CilDevice* device, CilBltDesc* work, HRESULT status) {
  releaseStaging(device, desc, work);
  return status;
}

}  // namespace

bool cilBlt3dRenderable(uint32_t format) {
  return format < kFormatBltCount && kFormatBlt.e[format].renderable;
}
uint32_t cilBlt3dCopyFormat(uint32_t format) {
  return format < kFormatBltCount ? kFormatBlt.e[format].copyFormat : format;
}

// Settles the depth handling first, then the formats, then the staging copies, since each step
// depends on the one before. On failure it has already released any staging copy it made, so the
// caller only frees the descriptor. A nonzero bypassOk lets a system-memory source be read in
// place.
HRESULT cilBlt3dPrepare(const CilBltDesc* desc, CilDevice* device, CilBltDesc* work, uint32_t bypassOk) {
  *work = *desc;
  CilResource* src = work->source;
  CilResource* dst = work->target;
  if (!src || !dst) return static_cast<HRESULT>(0x80070057);
  uint32_t flags = cilBltFlags(work);
  uint32_t flags2 = cilBltFlags2(work);
  const uint32_t sn = work->sourceSubresource, tn = work->targetSubresource;

  if (carriesDepth(src) || carriesDepth(dst)) {
    const uint32_t dc = depthClassOf(src);
    // Depth data can be carried over as it is only when both sides have the same nonzero class and
    // the same depth layout bit, and the boxes are unscaled and cover both subresources. Anything
    // else becomes a depth copy, which samples and rewrites the values.
    const bool keep = dc != 0 && dc == depthClassOf(dst) &&
                      ((subFlags(src, sn) ^ subFlags(dst, tn)) & kSubDepthLayout) == 0 &&
                      widthOf(work->sourceBox) == widthOf(work->targetBox) &&
                      heightOf(work->sourceBox) == heightOf(work->targetBox) && coversWhole(src, sn, work->sourceBox) &&
                      coversWhole(dst, tn, work->targetBox);
    if (!keep) flags |= kCilBltDepthCopy;
    CilSubresource* targetAux = subOf(auxOf(dst), tn);
    // The target's auxiliary surface counts as valid only if this blit also copies valid source
    // contents into it. Otherwise its flag is cleared, because the old contents would no longer
    // match the new depth.
    if (keep && (subFlags(auxOf(src), sn) & kSubAuxValid) && auxOf(dst)) {
      flags2 |= kCilBlt2AuxPass;
      if (targetAux) targetAux->flags |= kSubAuxValid;
    } else if (targetAux) {
      targetAux->flags &= ~kSubAuxValid;
    }
    const CilSubresource* ss = subOf(src, sn);
    // Extends the copy to the full allocated extent, padding included. With a width of 100 and a
    // pitch of 128 elements, both right edges become 128. The boxes are known to start at 0,0
    // here, since only a whole-surface copy gets past the depth-copy test.
    if (!(flags & kCilBltDepthCopy) && ss && (ss->flags & kSubDepthLayout) &&
        (ss->width < ss->pitchInElements || ss->height < ss->alignedHeight)) {
      flags2 |= kCilBlt2SecondSize;
      work->sourceBox.right = work->targetBox.right = static_cast<int32_t>(ss->pitchInElements);
      work->sourceBox.bottom = work->targetBox.bottom = static_cast<int32_t>(ss->alignedHeight);
    }
  }

  uint32_t sf = src->format, tf = dst->format;
  if (!(flags & kCilBltDepthCopy)) {
    const bool sameSize = widthOf(work->sourceBox) == widthOf(work->targetBox) &&
                          heightOf(work->sourceBox) == heightOf(work->targetBox);
    if ((src->layout & kLayoutSameFormat) || (dst->layout & kLayoutSameFormat) || (flags & kCilBltFormatsDiffer)) {
      // One format for both sides: the target's, or the source's when only
      // the target asks for it.
      const bool takeSource = (dst->layout & kLayoutSameFormat) && !(src->layout & kLayoutSameFormat);
      sf = tf = takeSource ? src->format : dst->format;
      flags |= kCilBltFormatsDiffer;
    } else if (src->bitsPerElement == 64 && ((src->layout ^ dst->layout) & kLayoutBlocks)) {
      const bool sourceBlocks = src->layout & kLayoutBlocks;
      sf = sourceBlocks ? 12 : 112;
      tf = sourceBlocks ? 112 : 12;
    } else if (!carriesDepthOrStencil(src) && !carriesDepthOrStencil(dst) && sf == tf) {
      // An unscaled copy may use the mapped copy format, so format 2 is moved as 3. A scaled copy
      // keeps its real format if that is renderable and neither side is sRGB.
      if (sameSize || !cilBlt3dRenderable(sf) || ((src->layout | dst->layout) & kLayoutSrgb)) {
        sf = tf = cilBlt3dCopyFormat(sf);
      }
      // Overrides the format chosen just above by element size alone: 32 bits become 42 and 16
      // bits become 57. Colour fills keep the earlier choice.
      if (device->osVersion >= 0x600 && (src->layout & kLayoutNarrowCopy) && !(flags & kCilBltColourFill)) {
        if (src->bitsPerElement == 32) sf = tf = 42;
        else if (src->bitsPerElement == 16) sf = tf = 57;
      }
    } else if (sf != tf) {
      // Matches a pair of formats in either direction.
      auto either = [&](uint32_t a, uint32_t b) { return (sf == a && tf == b) || (sf == b && tf == a); };
      if (either(67, 146) || either(67, 42) || either(67, 43)) {
        sf = tf = 42;
      } else {
        if (tf == 126) tf = 61;
        if (flags & kCilBltSrgbAsLinear) {
          if (sf == 29) sf = 28;
          if (tf == 29) tf = 28;
        } else {
          if (sf == 148) sf = 81;
          if (tf == 148) tf = 81;
        }
      }
    }
    // Formats such as 66, neither renderable nor mapped to a renderable one, are refused here. No
    // staging copy exists yet, so a plain return leaks nothing. Depth copies skip the test: their
    // formats 55, 45 and 40 are not marked renderable and would fail it.
    if (!cilBlt3dRenderable(tf)) return kFail;
  } else {
    // A depth copy renders into tiled surfaces only; the sampling formats
    // follow the depth encoding.
    const uint32_t dc = depthClassOf(carriesDepth(src) ? src : dst);
    sf = tf = samplingFormatOfDepth(dc);
  }
  work->sourceViewFormat = sf;
  work->targetViewFormat = tf;
  work->flags = static_cast<uint64_t>(flags2) << 32 | flags;

  // Staging copies of the sides the 3D engine cannot use as they are.
  const uint32_t caps = capsOf(device);
  const bool depthCopy = flags & kCilBltDepthCopy;
  // The bypass and the target-as-texture flag lift only the system-memory condition. A source that
  // meets one of the other three is staged regardless.
  const bool stageSource =
      (depthCopy && !(src->layout & kLayoutTiled)) ||
      (src->placement == kSystemMemory && !bypassOk && !(flags2 & kCilBlt2TargetAsTexture)) ||
      ((src->layout & kLayoutWide) && !(src->layout & kLayoutTiled) && (caps & kCapsWideStaging)) ||
      (sf == 112 && !(src->layout & kLayoutTiled) && (caps & kCapsWideFormats));
  const bool stageTarget = (depthCopy && !(dst->layout & kLayoutTiled)) || dst->placement == kSystemMemory ||
                           ((dst->layout & kLayoutWide) && !(dst->layout & kLayoutTiled));
  if (stageSource) {
    CilResource* staging = nullptr;
    HRESULT status = makeStaging(device, src, sn, 0, &staging);
    if (status < 0) return status;
    CilBltDesc fill = {};
    fill.source = src;
    fill.sourceSubresource = sn;
    fill.target = staging;
    fill.targetSubresource = sn;
    // Both boxes are the caller's source box, so pixels keep their coordinates in the staging copy
    // and work->sourceBox stays valid for it.
    fill.sourceBox = fill.targetBox = desc->sourceBox;
    fill.flags = kCopyFlags;
    status = cilBltDispatch(device, &fill);
    if (status < 0) {
      // The new copy is not yet in work->source, so releaseStaging could not find it and it must
      // be destroyed here, unless it is the cached one.
      if (staging != src->linked) cilDestroyStagingResource(device, staging);
      return status;
    }
    work->source = staging;
  }
  // From here on the draws go to the staging copy, and cilBlt3dFinish copies the target box back
  // to the real target.
  if (stageTarget) {
    CilResource* staging = nullptr;
    const uint16_t kindBits = dst->placement == kSystemMemory ? kStagingSystemTarget : 0;
    const HRESULT status = makeStaging(device, dst, tn, kindBits, &staging);
    if (status < 0) {
      // The source may already have been staged above, so it is released before leaving.
      releaseStaging(device, desc, work);
      return status;
    }
    work->target = staging;
  }

  CilSubresource* ts = subOf(work->target, tn);
  // Looks at work->target, which may be the staging copy, because that is the surface the draws
  // will write.
  if ((work->target->state & kStateClearedState) && ts && (ts->flags & kSubGpuWritten)) {
    CilViewDesc view = {};
    view.kind = kCilViewRenderTarget;
    view.resource = work->target;
    view.dimension = 2;
    view.subresource = tn;
    view.mipCount = 1;
    view.sliceCount = 1;
    view.format = work->targetViewFormat;
    CilViewRequest request = {kCilViewModeBlit, 0, &view};
    cilBuildRenderTargetView(device, &request);
    // Recorded again as a whole-surface fast clear with the value it holds.
    CilClearDesc clear = {};
    clear.colorViews[0] = &view;
    clear.flags = kCilClearColour | kCilClearWhole | kCilClearRecordOnly | kCilClearPrepacked;
    clear.writeMasks[0] = 15;
    if (ts->slices) std::memcpy(clear.packedColors[0], ts->slices[0].clearValues, sizeof(clear.packedColors[0]));
    const HRESULT status = cilClearViews(device, &clear);
    if (status < 0) {
      releaseStaging(device, desc, work);
      return status;
    }
  }
  return 0;
}

// Sets the boxes for the slice numbers now in work. It starts from the caller's boxes each time,
// so one slice's offset never adds to the next. Sides without blocks or pixel pairs keep the box
// that cilBlt3dPrepare left.
void cilBlt3dSliceRects(CilBltDesc* work, const CilBltDesc* desc) {
  auto shift = [](CilResource* r, uint32_t n, uint32_t slice, const CilBltBox& from, CilBltBox* to) {
    if (!r || !(r->layout & (kLayoutBlocks | kLayoutPixelPairs))) return;
    CilBltBox b = from;
    // Left rounds down and right rounds up: columns 3 to 7 become 2 to 8, and a slice placed at x
    // = 16 then gives 18 to 24.
    if (r->layout & kLayoutPixelPairs) {
      b.left &= ~1;
      b.right = (b.right + 1) & ~1;
    }
    const CilSliceRecord* c = sliceOf(r, n, slice);
    const int32_t x = c ? static_cast<int32_t>(c->x) : 0, y = c ? static_cast<int32_t>(c->y) : 0;
    to->left = b.left + x;
    to->right = b.right + x;
    to->top = b.top + y;
    to->bottom = b.bottom + y;
  };
  shift(work->source, work->sourceSubresource, work->sourceSlice, desc->sourceBox, &work->sourceBox);
  shift(work->target, work->targetSubresource, work->targetSlice, desc->targetBox, &work->targetBox);
}

// Runs once after all draws. A failed copy back does not stop the clean-up; its status is returned
// at the end.
HRESULT cilBlt3dFinish(const CilBltDesc* desc, CilDevice* device, CilBltDesc* work) {
  HRESULT status = 0;
  if (work->target != desc->target) {
    CilBltDesc back = {};
    back.source = work->target;
    back.sourceSubresource = work->targetSubresource;
    back.target = desc->target;
    back.targetSubresource = desc->targetSubresource;
    back.sourceBox = back.targetBox = desc->targetBox;
    back.flags = kCopyFlags;
    status = cilBltDispatch(device, &back);
  }
  CilResource* src = desc->source;
  CilResource* dst = desc->target;
  // Both tests must come before releaseStaging, which resets the pointers in work that they
  // compare.
  const bool sourceWasCached = src && work->source == src->linked && work->source != src;
  const bool targetWasCached = dst && work->target == dst->linked && work->target != dst;
  releaseStaging(device, desc, work);
  if (device->settings.ZTGDW_AvoidMemoryOverlap && sourceWasCached && src->linked) {
    cilDestroyStagingResource(device, src->linked);
    // Clearing the pointer keeps the next block, and later blits, from using the destroyed copy.
    src->linked = nullptr;
  }
  // A device without a profile reads as rule 0 and so is not exempt; only rule 342 keeps the
  // cached copies when the allocation manager is on.
  const uint32_t profile = device->profile ? device->profile->ruleId : 0;
  if (device->settings.ZTGDW_Allocation_Manager && profile != 342) {
    if (sourceWasCached && src->linked) {
      cilDestroyStagingResource(device, src->linked);
      src->linked = nullptr;
    }
    if (targetWasCached && dst->linked) {
      cilDestroyStagingResource(device, dst->linked);
      dst->linked = nullptr;
    }
  }
  return status;
}

// Extends the last column and row of the target into its margin by drawing the surface onto
// itself. It calls cilBlt3dDraw directly, so padding cannot trigger more padding.
HRESULT cilBlt3dPadEdges(const CilBltDesc*, CilDevice* device, CilBltDesc* work) {
  CilResource* t = work->target;
  const CilSubresource* s = subOf(t, work->targetSubresource);
  if (!s) return 0;
  const int32_t unit = (t->layout & kLayoutBlocks) ? 4 : 1;
  // In elements, 3 grows to 4 and sizes above 4 grow to the next multiple of 8: 5 becomes 8 and 12
  // becomes 16, while 1, 2, 4 and 8 stay. Block surfaces scale by 4 and are divided back later,
  // which gives the same results.
  auto padded = [unit](uint32_t size) -> int32_t {
    const auto n = static_cast<int32_t>(size) * unit;
    if (n == 3 * unit) return 4 * unit;
    if (n > 4 * unit && n % (8 * unit)) return (n / (8 * unit) + 1) * 8 * unit;
    return n;
  };
  const auto w = static_cast<int32_t>(s->width) * unit, h = static_cast<int32_t>(s->height) * unit;
  const int32_t pw = padded(s->width), ph = padded(s->height);
  if (pw == w && ph == h) return 0;
  CilBltDesc pad = *work;
  pad.source = pad.target = t;
  pad.sourceSubresource = work->targetSubresource;
  pad.secondSource = nullptr;
  pad.flags = kCilBltSkipEdgeFill | kCilBltFormatsDiffer;
  pad.sourceViewFormat = work->targetViewFormat;
  pad.filterMode = 1;
  // A box with no depth still pads one slice.
  const int32_t first = work->targetBox.front, last = work->targetBox.back > first ? work->targetBox.back : first + 1;
  for (int32_t k = first; k < last; ++k) {
    pad.sourceSlice = pad.targetSlice = static_cast<uint32_t>(k);
    if (pw > w) {
      // For a width of 5 padded to 8, column 4 is stretched over columns 5 to 7.
      pad.sourceBox = {(w - unit) / unit, 0, w / unit, h / unit, k, k + 1};
      pad.targetBox = {w / unit, 0, pw / unit, h / unit, k, k + 1};
      const HRESULT status = cilBlt3dDraw(device, &pad, nullptr);
      if (status < 0) return status;
    }
    if (ph > h) {
      // The row is read across the padded width, so the corner is filled from the columns just
      // written. This pass must therefore follow the one for the right edge.
      pad.sourceBox = {0, (h - unit) / unit, pw / unit, h / unit, k, k + 1};
      pad.targetBox = {0, h / unit, pw / unit, ph / unit, k, k + 1};
      const HRESULT status = cilBlt3dDraw(device, &pad, nullptr);
      if (status < 0) return status;
    }
  }
  return 0;
}

HRESULT cilBlt3d(CilDevice* device, const CilBltDesc* desc) {
  void* block = nullptr;
  if (osAllocMem(sizeof(CilBltDesc), kOsTagPool, &block) != kOsMemOk || !block) return kOutOfMemory;
  auto* work = static_cast<CilBltDesc*>(block);
  // Every early exit goes through here so that the working descriptor is freed.
  auto done = [&](HRESULT status) {
    osFreeMem(block);
    return status;
  };
  if (!device || !desc || !desc->source || !desc->target) return done(static_cast<HRESULT>(0x80070057));
  CilResource* source = desc->source;
  const CilSubresource* first = subOf(source, 0);
  // The source may be read in place only if it is user memory in a single allocation record of at
  // least 0x200000, with a row pitch that is a multiple of 64. The pointer tests come first
  // because the later terms index the array.
  const bool bypass = source->placement == kSystemMemory && (source->layout & kLayoutUserMemory) &&
                      source->allocations && source->allocations[0].allocation && source->allocationRecordCount == 1 &&
                      first && first->rowPitch % 64 == 0 && source->allocations[0].size >= 0x200000;

  HRESULT status = cilBlt3dPrepare(desc, device, work, bypass ? 1 : 0);
  if (status < 0) return done(status);
  // The target box alone sets the number of draws, and source slices advance in step: source front
  // 2 and target slices 0 to 3 exclusive pair 2 with 0, 3 with 1 and 4 with 2. An empty range
  // draws nothing.
  const int32_t slices = desc->targetBox.back - desc->targetBox.front;
  for (int32_t k = 0; k < slices; ++k) {
    work->sourceSlice = static_cast<uint32_t>(desc->sourceBox.front + k);
    work->targetSlice = static_cast<uint32_t>(desc->targetBox.front + k);
    cilBlt3dSliceRects(work, desc);
    status = cilBlt3dDraw(device, work, nullptr);
    if (status < 0) return done(failed(desc, device, work, status));
  }
  const uint32_t flags = cilBltFlags(work);
  // Waits until all slices are drawn, since the margin repeats their finished edge pixels, and
  // comes before the copy back.
  if (!(flags & kCilBltSkipEdgeFill) && (subFlags(work->target, work->targetSubresource) & kSubMargin)) {
    status = cilBlt3dPadEdges(desc, device, work);
    if (status < 0) return done(failed(desc, device, work, status));
  }

  CilResource* src = desc->source;
  CilResource* dst = desc->target;
  // The linked surfaces are looked up on the caller's resources, not on staging copies, which is
  // why desc is read again here.
  if (src != dst && carriesDepth(src) && carriesDepth(dst)) {
    CilResource* ss = stencilOf(src);
    CilResource* ts = stencilOf(dst);
    if (ss && ts) {
      CilBltDesc stencil = *work;
      stencil.source = ss;
      stencil.target = ts;
      stencil.secondSource = nullptr;
      stencil.sourceViewFormat = stencil.targetViewFormat = stencilSamplingFormat(ss->format);
      // Replaces the inherited flags, so the depth-copy and auxiliary bits of the main blit do not
      // reach the stencil draw.
      stencil.flags = kCilBltFormatsDiffer;
      status = cilBlt3dDraw(device, &stencil, nullptr);
      if (status < 0) return done(failed(desc, device, work, status));
      if (subFlags(ts, stencil.targetSubresource) & kSubMargin) {
        status = cilBlt3dPadEdges(desc, device, &stencil);
        if (status < 0) return done(failed(desc, device, work, status));
      }
    }
    CilResource* sa = auxOf(src);
    CilResource* ta = auxOf(dst);
    if ((cilBltFlags2(work) & kCilBlt2AuxPass) && sa && ta) {
      CilBltDesc aux = {};
      aux.source = sa;
      aux.target = ta;
      aux.sourceSubresource = work->sourceSubresource;
      aux.targetSubresource = work->targetSubresource;
      uint32_t auxFlags2 = 0;
      aux.sourceViewFormat = aux.targetViewFormat = stencilSamplingFormat(sa->format);
      const CilSubresource* as = subOf(sa, work->sourceSubresource);
      int32_t w = as ? static_cast<int32_t>(as->width) : 0, h = as ? static_cast<int32_t>(as->height) : 0;
      // Switches to the full allocated size when the surface has padding or spans two or more
      // units, so a width of 60 with a pitch of 64 is copied as 64.
      if (as && (as->width != as->pitchInElements || as->height != as->alignedHeight || as->sizeInUnits >= 2)) {
        w = static_cast<int32_t>(as->pitchInElements);
        h = static_cast<int32_t>(as->alignedHeight);
        auxFlags2 |= kCilBlt2SecondSize;
      }
      aux.sourceBox = aux.targetBox = {0, 0, w, h, 0, 1};
      aux.flags = static_cast<uint64_t>(auxFlags2) << 32 | kCilBltFormatsDiffer;
      status = cilBlt3dDraw(device, &aux, nullptr);
      if (status < 0) return done(failed(desc, device, work, status));
    }
    CilAllocRecord* sp = pendingOf(src);
    CilAllocRecord* tp = pendingOf(dst);
    const uint32_t sn = work->sourceSubresource, tn = work->targetSubresource;
    if (!(flags & kCilBltDepthCopy) && (subFlags(src, sn) & kSubDepthLayout) && (subFlags(dst, tn) & kSubDepthLayout) &&
        sp && tp) {
      // Each side as a buffer over its pending-work allocation.
      CilSubresource sideSub[2] = {};
      CilSliceRecord sideSlice[2] = {};
      CilResource side[2] = {};
      CilAllocRecord* records[2] = {sp, tp};
      // These descriptions live on the stack and borrow the allocation records, so they must not
      // be kept past the copy or destroyed as resources. Elements are 8 bits wide, which makes the
      // width equal to the record's size.
      for (int i = 0; i < 2; ++i) {
        sideSub[i].width = records[i]->size;
        sideSub[i].height = 1;
        sideSub[i].sliceCount = 1;
        sideSub[i].slices = &sideSlice[i];
        side[i].dimension = kCilDimBuffer;
        side[i].usage = kCilUsageBuffer40 | kCilUsageBuffer80;  // kind 8: a raw data buffer
        side[i].format = 61;
        side[i].bitsPerElement = 8;
        side[i].width = records[i]->size;
        side[i].height = side[i].depth = side[i].mipLevels = side[i].arraySize = 1;
        side[i].subresourceCount = 1;
        side[i].subresources = &sideSub[i];
        side[i].allocations = records[i];
        side[i].allocationRecordCount = side[i].allocationCount = 1;
      }
      CilBufferCopyRequest copy = {&side[0], &side[1], 0, 0, 0, 0, sp->size};
      status = cilCopyBufferRegion(device, &copy);
      if (status < 0) return done(failed(desc, device, work, status));
      cilEmitSyncByFlags(device, 12, nullptr);
      // Cannot be null: the condition above found a flag set on this subresource.
      CilSubresource* tsub = subOf(dst, tn);
      tsub->flags = (tsub->flags & ~kSubDepthLayout) | (subFlags(src, sn) & kSubDepthLayout);
      const CilSliceRecord* from = sliceOf(src, sn, 0);
      CilSliceRecord* to = sliceOf(dst, tn, 0);
      if (from && to) {
        // The copied data has meaning only together with the source's clear state, so the low two
        // flag bits and the clear values move with it. The target's other flag bits stay.
        to->clearFlags = (to->clearFlags & ~3u) | (from->clearFlags & 3u);
        std::memcpy(to->clearValues, from->clearValues, sizeof(to->clearValues));
      }
      cilMarkResourceWritten(dst, tn, device);
    }
  }

  status = cilBlt3dFinish(desc, device, work);
  osFreeMem(block);
  // The source was accepted for reading in place, so the recorded commands are submitted now
  // instead of waiting in the buffer.
  if (bypass && device->cmContext) {
    cmSubmitBuffer(device->cmContext);
    CilAllocRecord* records = dst->allocations;
    // The subresource's flags hold the index of its allocation record; it is checked against the
    // record count before use.
    const uint32_t index = (subFlags(dst, desc->targetSubresource) >> kCilSubAllocationShift) & kCilSubAllocationMask;
    if (records && index < dst->allocationRecordCount) cilTouchAllocations(device, &records[index], 1);
  }
  return status;
}

}  // namespace zticd
