// Render-target views and the view-format tables.
//
// Resource fields as the views read them: the layout flags are the derived
// flags (0x2 paired surface, 0x8 tiled); a paired colour surface's second
// plane is the colour group's sample resource, its companion mode the
// group's sample pattern (7: none) and its border buffer the group's table;
// a subresource's size word is its size in units and its layout word its
// pitch in tiles; the multisample mode is the sample count.
#include "chip/cil_views.h"

#include <cstring>

namespace zticd {

// Indexed by format number. Readers compare with kCilFormatCount first and use 0 bits for larger
// values.
const uint8_t kCilViewBitsPerPixel[kCilFormatCount] = {
    8,   4,  128, 128, 128, 4,  96, 96, 96, 8,  64,  64, 64, 64, 64, 8,   // 0-15
    64,  64, 64,  32,  64,  64, 64, 32, 32, 32, 32,  32, 32, 32, 32, 32,  // 16-31
    32,  32, 32,  32,  32,  32, 32, 32, 32, 32, 32,  32, 32, 32, 32, 32,  // 32-47
    8,   16, 16,  16,  16,  32, 16, 16, 16, 16, 16,  16, 24, 8,  8,  8,   // 48-63
    8,   8,  1,   32,  16,  16, 4,  4,  8,  8,  8,   8,  4,  4,  8,  8,   // 64-79
    32,  32, 16,  16,  16,  16, 16, 32, 32, 8,  16,  16, 8,  128, 32, 8,  // 80-95
    16,  16, 16,  16,  32,  32, 64, 32, 32, 32, 32,  32, 64, 32, 32, 32,  // 96-111
    64,  32, 8,   16,  16,  16, 8,  32, 32, 16, 24,  32, 24, 32, 8,  16,  // 112-127
    128, 96, 64,  64,  8,   64, 32, 32, 16, 16, 8,   4,  8,  8,  4,  8,   // 128-143
    32,  32, 32,  32,  24,  32, 32, 32, 32, 32,                           // 144-153
};
static_assert(sizeof(kCilViewBitsPerPixel) == 154);

// Indexed by sample count from 0 to 8. A count of 4 gives 3 and a count of 8 gives 7, while 0 and
// 1 both give 1.
const uint8_t kCilSampleModeIndex[9] = {1, 1, 0, 2, 3, 4, 5, 6, 7};
static_assert(sizeof(kCilSampleModeIndex) == 9);

// Indexed by the result of cilSampleIndexOf, not by the sample count. The pair table below uses
// the same index, so their rows must stay in step.
const uint32_t kCilSamplePatternA[8] = {0x88888888, 0xeaa26e26, 0xf1bd7935, 0xd7935f1b,
                                        0xe699633b, 0xdac2574f, 0xbda51801, 0xfe807c24};
static_assert(sizeof(kCilSamplePatternA) / sizeof(uint32_t) == 8);

const uint32_t kCilSamplePairA[8][2] = {
    {0, 0},
    {0x0028b288, 0x0008b28c},
    {0x0048b488, 0x0000308c},
    {0x006db288, 0x00003924},
    {0x000db488, 0x000db08a},
    {0x0009b488, 0x000a40a4},
    {0x00699488, 0x00003924},
    {0x0048b488, 0x0000348c},
};
static_assert(sizeof(kCilSamplePairA) / sizeof(uint32_t) == 16);

namespace {

// No format is in both class lists, so the order of the tests in cilFormatClass doesn't affect the
// result.
constexpr uint8_t kClass1Formats[] = {11, 24, 28, 29, 35, 45, 46, 49, 55, 56, 60, 61, 65, 66, 68, 69, 80, 81, 82,
                                      83, 84, 85, 86, 88, 89, 91, 92, 117, 120, 121, 122, 124, 126, 127, 144, 149,
                                      150, 151};
static_assert(sizeof(kClass1Formats) == 38);
constexpr uint8_t kClass2Formats[] = {13, 31, 37, 51, 58, 63, 106, 107};
static_assert(sizeof(kClass2Formats) == 8);
// Render-target formats that set flags bit 1.
constexpr uint8_t kFlag1Formats[] = {24, 25, 26, 82, 83, 84, 85, 86, 88};
static_assert(sizeof(kFlag1Formats) == 9);

template <size_t N>
bool inList(const uint8_t (&list)[N], uint32_t format) {
  for (uint8_t f : list)
    if (f == format) return true;
  return false;
}

constexpr uint32_t kPaired = 0x2;
constexpr uint32_t kTiled = 0x8;

// Appends packets to a view's word array with no bound of its own. Builders move at directly to
// reach a fixed slot, and the words they pass over keep the zeros from the builder's memset.
struct Writer {
  uint32_t* words;
  uint32_t at;
  void put(uint32_t w) { words[at++] = w; }
  // Takes two words, where masked takes three. The fixed offsets in the builders depend on these
  // sizes.
  void reg(uint32_t address, uint32_t value) {
    put(cilRegHeader(address));
    put(value);
  }
  void masked(uint32_t address, uint32_t value, uint32_t mask) {
    put(cilMaskedHeader(address));
    put(value);
    put(mask);
  }
};

// An out-of-range slice falls back to record 0 instead of null, unlike the helper of the same name
// in cil_view_resolve.cpp.
const CilSliceRecord* sliceOf(const CilSubresource* s, uint32_t slice) {
  if (!s || !s->slices) return nullptr;
  return &s->slices[slice < s->sliceCount ? slice : 0];
}

// Only the first allocation is used. Missing allocations count as address 0, and a null slice adds
// no offset.
uint32_t baseAddress(const CilResource* r, const CilSliceRecord* slice) {
  const uint32_t base = r && r->allocations ? r->allocations[0].addressWord : 0;
  return base + (slice ? slice->byteOffset : 0);
}

uint32_t placement(const CilSliceRecord* r) {
  if (!r) return 0;
  // Packs above the 9-bit slice count of register 0x59c4. log2Width 2, log2Height 1, x 3 and y 1
  // give 0x400 + 0x1000 + 0x18000 + 0x400000 = 0x419400.
  return (r->log2Width & 7) << 9 | (r->log2Height & 7) << 12 | (r->x & 0x7F) << 15 | (r->y & 0x7F) << 22;
}

}  // namespace

uint32_t cilFormatClass(uint32_t format) {
  if (inList(kClass1Formats, format)) return 1;
  if (inList(kClass2Formats, format)) return 2;
  return 0;
}

namespace {

bool paired(const CilResource* r) { return r && (r->layout & kPaired); }

struct Patterns {
  uint32_t p;
  const uint32_t* q;
};

// Table A serves all indices except 1, which uses the separate B1 set unless the chip is class 14
// or the view is created with subMode 11.
Patterns patternsOf(const CilDevice* device, const CilViewRequest* request, uint32_t s) {
  const bool setA = cilChipClassOf(device) == kCilChipClass14 ||
                    (request->mode == kCilViewModeCreate && request->subMode == 11);
  if (!setA && s == 1) return {kCilSamplePatternB1, kCilSamplePairB1};
  return {kCilSamplePatternA[s & 7], kCilSamplePairA[s & 7]};
}

// Steps shared by the render-target and depth-stencil views: the companion
// state of units 0x0e84 to 0x5804 (24 dwords; the 0x2400 packet stays zero
// on class 14).
void sharedCompanionState(Writer& out, const CilDevice* device, uint32_t comp, uint32_t mode, uint32_t s,
                          uint32_t extra5804, uint32_t extraMask5804) {
  // Mode 7 means no companion, yet its low two bits are 3. The registers 0x1814 and 0x1c00 get 0
  // for it, while the others take the raw low bits.
  const uint32_t m2 = mode == 7 ? 0 : (mode & 3);
  const uint32_t start = out.at;
  // With comp 1 and mode 2 the value is 0x400 + 0x1000 = 0x1400, inside the mask 0x1c00.
  out.masked(0x0e84, comp << 10 | (mode & 3) << 11, 0x1c00);
  out.masked(0x1400, comp | (mode & 3) << 1 | (s & 7) << 16, 0x70007);
  out.masked(0x2000, comp << 14 | (mode & 3) << 15, 0x1c000);
  if (cilChipClassOf(device) != kCilChipClass14) out.masked(0x2400, comp << 20 | (mode & 3) << 21, 0x700000);
  // Four masked packets fill 12 words. Setting the position explicitly keeps the later packets in
  // place when class 14 leaves the fourth one out.
  out.at = start + 12;
  out.put(0x54001408);
  out.put(0x54001803);
  out.masked(0x1814, comp << 4 | m2 << 5, 0x70);
  out.put(0x54001804);
  out.masked(0x1c00, comp << 5 | m2 << 6 | comp << 8, 0x1e0);
  uint32_t v5804 = comp | (mode & 3) << 1 | extra5804;
  // Bit 30 is in the mask whether or not the setting is on, so the packet also carries the 0 when
  // it is off.
  if (device->settings.ZTGDW_DisableMeridal4SmallTrianglePerfFix) v5804 |= 0x40000000;
  out.masked(0x5804, v5804, 0x40000007u | extraMask5804);
}

// The pattern registers (16 dwords; 0x2444 stays zero on class 14).
void patternRegisters(Writer& out, const CilDevice* device, const Patterns& pq) {
  const uint32_t start = out.at;
  out.reg(0x143c, pq.p);
  out.reg(0x2088, pq.p);
  if (cilChipClassOf(device) != kCilChipClass14) out.reg(0x2444, pq.p);
  // Three register writes take six words, so this keeps the layout fixed when class 14 omits
  // 0x2444.
  out.at = start + 6;
  out.reg(0x1834, pq.p);
  out.reg(0x1c4c, pq.p);
  out.reg(0x1c50, pq.q[0]);
  out.reg(0x1c54, pq.q[1]);
  out.reg(0x5a18, pq.p);
}

// The index isn't compared with the subresource count, so it must already be valid for the
// resource. For a null resource or array the result is null.
const CilSubresource* subOf(const CilResource* r, uint32_t index) {
  return r && r->subresources ? &r->subresources[index] : nullptr;
}

// Slice record words 3, 4, 1, 2 in bits 0-2, 3-5, 6-12 and 13-19.
uint32_t depthPlacement(const CilSliceRecord* r) {
  if (!r) return 0;
  // Same fields as placement but in a different layout: log2Width 2, log2Height 1, x 3 and y 1
  // give 2 + 8 + 0xC0 + 0x2000 = 0x20CA.
  return (r->log2Width & 7) | (r->log2Height & 7) << 3 | (r->x & 0x7F) << 6 | (r->y & 0x7F) << 13;
}

}  // namespace

// 7 stands for a resource without a colour group. The sampled view adds 1 and keeps two bits,
// which turns 7 into 0.
uint32_t cilColourModeOf(const CilResource* resource) {
  return resource && resource->colourGroup ? resource->colourGroup->samplePattern : 7;
}

uint32_t cilDepthModeOf(const CilResource* resource) {
  return resource && resource->depthGroup ? resource->depthGroup->samplePattern : 7;
}

// An unpaired resource gives 0 whatever its sample count, and so does a count above 8, which would
// run past the table.
uint32_t cilSampleIndexOf(const CilResource* resource) {
  if (!paired(resource)) return 0;
  return resource->sampleCount <= 8 ? kCilSampleModeIndex[resource->sampleCount] : 0;
}

// Finds the surfaces a depth view has to address. r must not be null, since its usage is read
// before any check.
CilDepthSurfaces cilDepthSurfacesOf(const CilResource* r) {
  CilDepthSurfaces out = {};
  const CilResource* depth = (r->usage & kCilUsageDepth) ? r : nullptr;
  // A resource without stencil usage can still bring a stencil surface through its depth group.
  const CilResource* stencil = (r->usage & kCilUsageStencil) ? r : (r->depthGroup ? r->depthGroup->stencil : nullptr);
  out.paired = paired(r);
  // For a paired resource both surfaces are replaced by the sample planes of their own groups. A
  // surface without a group becomes null, and the builder then leaves its registers out or zero.
  if (out.paired) {
    depth = depth && depth->depthGroup ? depth->depthGroup->samples : nullptr;
    stencil = stencil && stencil->depthGroup ? stencil->depthGroup->samples : nullptr;
  }
  out.depth = depth;
  out.stencil = stencil;
  // Taken after the swap above, so for a paired resource the companion belongs to the sample plane
  // and not to the owner.
  out.companion = depth && depth->depthGroup ? depth->depthGroup->summary : nullptr;
  return out;
}

// Fills the view's words with ready-made register packets at fixed positions. Optional parts leave
// zeros behind, so a given register stays at the same index in each view. Resource, subresource,
// slices and format have to be set in the view beforehand.
HRESULT cilBuildRenderTargetView(CilDevice* device, const CilViewRequest* request) {
  CilViewDesc* view = request->view;
  std::memset(view->words, 0, kCilRenderTargetViewDwords * sizeof(uint32_t));
  const CilResource* res = view->resource;
  const bool isPaired = paired(res);
  const bool tiled = (res->layout & kTiled) != 0;
  const uint32_t comp = isPaired ? 1 : 0;
  const CilColourGroup* group = res->colourGroup;
  const uint32_t mode = cilColourModeOf(res);
  const uint32_t s = cilSampleIndexOf(res);
  const Patterns pq = patternsOf(device, request, s);
  const uint32_t format = view->format;
  const uint32_t cls = cilFormatClass(format);
  const CilSubresource* sub = subOf(res, view->subresource);
  // The view addresses its first slice; the remaining ones are described only by the count in
  // 0x59c4.
  const CilSliceRecord* r = sliceOf(sub, view->firstSlice);

  uint32_t* w = view->words;
  w[0] = comp | (inList(kFlag1Formats, format) ? 2u : 0u) | cls << 2 |
         (format < kCilFormatCount ? uint32_t{kCilViewBitsPerPixel[format]} : 0u) << 4;
  w[4] = 63;
  w[5] = 17;
  w[6] = 46;
  Writer out{w, 7};
  out.reg(0x587c, baseAddress(res, r) & ~0x3Fu);
  uint32_t pitch = 0;
  // Linear surfaces give their pitch in units of 64 bytes, so a row pitch of 4096 becomes 64.
  // Tiled ones give the width, or the block width from the slice record when the size is 0.
  if (sub) pitch = tiled ? (sub->sizeInUnits ? sub->width : (r ? 1u << r->log2Width : 1u)) : sub->rowPitch / 64;
  out.reg(0x589c, pitch & 0x1FFF);
  // Formats 150 and 151 are written as 80 and 81, but the class, flag and bit-size lookups still
  // use the view's own number.
  const uint32_t written = format == 150 ? 80 : format == 151 ? 81 : format;
  const uint32_t srgb = cilFormatIsClass29(format) ? 1 : 0;
  // The back-end mask lacks bits 20 and 21, which hold the format class, so that mode leaves the
  // class out of the update.
  out.masked(0x59a4, (1 | (written & 0xFF) << 1 | srgb << 9 | cls << 20) & ~0x01800000u,
             request->mode == kCilViewModeBackEnd ? 0x018003ffu : 0x01b003ffu);
  // The count is stored minus one, so a view must have at least one slice; 0 would wrap to 511.
  // Bit 29 marks a linear surface.
  out.reg(0x59c4, ((view->sliceCount - 1) & 0x1FF) | placement(r) | (tiled ? 0 : 1u << 29));
  out.reg(0x59e4, sub ? sub->sizeInUnits & 0xFFFFFF : 0);
  const CilResource* aux = isPaired && group ? group->samples : nullptr;
  // Only a paired resource whose colour group has a sample plane fills these six words. The plane
  // address is cut to a multiple of 16 KB, against 64 bytes for the main surface.
  if (aux) {
    const CilSubresource* auxSub = subOf(aux, view->subresource);
    const CilSliceRecord* ar = sliceOf(auxSub, view->firstSlice);
    out.reg(0x58bc, baseAddress(aux, ar) & ~0x3FFFu);
    const uint32_t auxPlace = ar ? ((ar->x & 0x7F) | (ar->y & 0x7F) << 7 | (ar->log2Width & 7) << 14 |
                                    (ar->log2Height & 7) << 17)
                                 : 0;
    out.reg(0x58dc, auxPlace | (auxSub ? (auxSub->pitchInTiles & 0x3FF) << 21 : 0));
    out.reg(0x58fc, auxSub ? auxSub->sizeInUnits & 0x1FFF : 0);
  }
  // Returns to a fixed slot so the shared state lands at the same index with or without the second
  // plane.
  out.at = kCilRtvSteps8;
  // For paired surfaces bit 3 is in the mask in both cases, so the packet can clear it as well as
  // set it.
  const bool bit3 = isPaired && sub && !(sub->flags & 0x8);
  sharedCompanionState(out, device, comp, mode, s, bit3 ? 8u : 0u, isPaired ? 8u : 0u);
  out.put(0x54001808);
  out.put(0x54001c03);
  out.masked(0x1c40, (s & 7) << 7, 0x380);
  out.put(0x54001c04);
  patternRegisters(out, device, pq);
  // These four words exist only for paired surfaces. Without a border table, or with subresource
  // flag 0x4 clear, the registers are still written, as 0.
  if (isPaired) {
    uint32_t border = 0, borderSize = 0;
    const CilAllocRecord* table = group ? group->msaaTable : nullptr;
    if (sub && (sub->flags & 0x4) && table && table->entries) {
      const CilTableEntry& e = table->entries[view->subresource];
      // The address is in units of 32 bytes and the size in units of 8: a sum of 0x10040 gives
      // 0x802, and a size of 64 gives 8.
      border = ((table->addressWord + e.offset) >> 5) & 0x7FFFFFF;
      borderSize = (e.size >> 3) & 0x3FFFF;
    }
    out.reg(0x591c, border);
    out.reg(0x5920, borderSize);
  }
  return 0;
}

// Builds a view in caller-provided storage, overwriting all of it. slices must be at least 1,
// because the builder stores the count minus one.
void cilBuildTemporaryDepthView(CilDevice* device, CilResource* r, uint32_t n, uint32_t slices, CilViewDesc* view) {
  *view = {};
  view->kind = kCilViewDepthStencil;
  view->resource = r;
  // Matches the dimension codes used by the sampled view: 3 for an array, 2 for a single surface.
  view->dimension = r->arraySize > 1 ? 3 : 2;
  view->subresource = n;
  view->mipCount = 1;
  view->sliceCount = slices;
  view->format = r->format;
  const CilViewRequest request = {kCilViewModeCreate, 0, view};
  cilBuildDepthStencilView(device, &request);
}

// Lays out depth, companion and stencil packets in fixed slots, each group followed by a jump to
// the next slot. A missing surface therefore leaves zeros and doesn't shift the groups after it.
HRESULT cilBuildDepthStencilView(CilDevice* device, const CilViewRequest* request) {
  CilViewDesc* view = request->view;
  std::memset(view->words, 0, kCilDepthStencilViewDwords * sizeof(uint32_t));
  const CilResource* res = view->resource;
  const CilDepthSurfaces surfaces = cilDepthSurfacesOf(res);
  const uint32_t comp = surfaces.paired ? 1 : 0;
  const uint32_t s = cilSampleIndexOf(res);
  const CilResource* d = surfaces.depth;
  const CilResource* t = surfaces.stencil;
  const CilResource* h = surfaces.companion;
  // Relies on a slice count of at least 1. The 0x1c2c group shifts this value without masking it,
  // so a count of 0 would spill ones into all its upper bits.
  const uint32_t slices = (view->sliceCount - 1);

  uint32_t* w = view->words;
  w[0] = comp;
  w[2] = 33;
  w[3] = 73;
  Writer out{w, 4};
  out.masked(0x1800, 0, 0);
  out.put(0x54001408);
  out.put(0x54001803);
  if (d) {
    const CilSubresource* hs = subOf(h, view->subresource);
    const uint32_t hAddress = h ? baseAddress(h, sliceOf(hs, 0)) : 0;
    const uint32_t hWidth = hs ? hs->width : 0;
    const uint32_t hSize = hs ? hs->sizeInUnits : 0;
    out.put(cilRegHeader(0x181c, 2));
    out.put((hAddress >> 14) & 0x3FFFF);
    // The width is rounded up to units of 8 and placed from bit 1: 100 gives 107 >> 2 = 26, which
    // is 13 units shifted left by one.
    out.put(1 | (((hWidth + 7) >> 2) & 0xfe) | (hSize & 0x3FFF) << 8 | (slices & 0x1FF) << 23);
  }
  out.at = 12;
  out.put(0x54001804);
  out.put(0x54001808);
  out.put(0x54001c03);
  uint32_t encodingValue = 0;
  if (d) {
    // Layout bits 19 to 22 select the encoding: 2 maps to 1, 4 and 5 map to 2, and the rest map to
    // 0. The same value is used again for register 0x5870 below.
    const uint32_t encoding = (d->layout >> 19) & 0xF;
    encodingValue = encoding == 2 ? 1 : (encoding == 4 || encoding == 5) ? 2 : 0;
    const CilSubresource* ds = subOf(d, view->subresource);
    const CilSliceRecord* dr = sliceOf(ds, 0);
    out.reg(0x1c18, encodingValue);
    out.masked(0x1c28, ds ? (ds->pitchInTiles & 0x7F) << 1 : 0, 0xfe);
    out.put(cilRegHeader(0x1c2c, 3));
    out.put((baseAddress(d, dr) >> 14) & 0x3FFFF);
    out.put((ds ? ds->sizeInUnits & 0x3FFFF : 0) | slices << 18);
    out.put(depthPlacement(dr));
    // The sample index shares this register with the depth flag, so it is written only when a
    // depth surface exists.
    out.masked(0x1c40, (ds && (ds->flags & 0x100) ? 1u : 0u) | s << 7, 0x39f);
  }
  out.at = 27;
  // Back-end mode leaves these words zero when there is no stencil. The other modes write the
  // registers with 0.
  if (t || request->mode != kCilViewModeBackEnd) {
    const CilSubresource* ts = subOf(t, view->subresource);
    const CilSliceRecord* tr = sliceOf(ts, 0);
    out.reg(0x1c1c, t ? (baseAddress(t, tr) >> 14) & 0x3FFFF : 0);
    out.masked(0x1c20, ts ? (ts->pitchInTiles & 0x3F) << 1 | (ts->sizeInUnits & 0x3FFFF) << 7 : 0, 0x1fffffe);
    out.reg(0x1c24, t ? depthPlacement(tr) : 0);
  }
  out.at = 34;
  out.put(0x54001c04);
  if (d) out.reg(0x5870, encodingValue);
  out.at = 37;
  // The 24 shared words and the 16 pattern words follow directly from slot 37, so their order
  // can't be swapped.
  sharedCompanionState(out, device, comp, cilDepthModeOf(res), s, 0, 0);
  patternRegisters(out, device, patternsOf(device, request, s));
  return 0;
}

namespace {

// Formats without an entry map to themselves, so it can be applied to any format.
uint32_t linearCounterpart(uint32_t format) {
  switch (format) {
    case 29: return 28;
    case 71: return 70;
    case 73: return 72;
    case 75: return 74;
    case 150: return 80;
    case 151: return 81;
    default: return format;
  }
}

}  // namespace

// The resource's word 10 is its sample-quality word (the descriptor's
// eleventh word, owner first).
HRESULT cilBuildShaderResourceView(CilDevice* device, const CilViewRequest* request) {
  // Builds the four texture words in locals, because later steps replace bits that earlier ones
  // set, and stores them at the end.
  CilViewDesc* view = request->view;
  std::memset(view->words, 0, kCilTextureViewDwords * sizeof(uint32_t));
  const CilResource* res = view->resource;
  const bool class14 = cilChipClassOf(device) == kCilChipClass14;
  const bool isPaired = paired(res);
  const uint32_t format = view->format;
  const uint32_t bpp = format < kCilFormatCount ? kCilViewBitsPerPixel[format] : 0;
  const bool srgb = cilFormatIsClass29(format);
  const bool srgbInShader = device->settings.ZTGDW_SRGB_2_PS != 0;
  const uint32_t word10 = res->sampleQuality;
  // The low bit of the sample-quality word takes 2 off the width, height and depth stored below.
  const uint32_t v = (word10 & 1) ? 2 : 0;
  const CilSubresource* sub = subOf(res, view->subresource);
  uint32_t flags = bpp << 4;
  uint32_t a = 0, wh = 0, d = 0, e = 0;
  // With the setting on, the counterpart format is written and flag bit 13 notes the conversion.
  // Otherwise the format stays, apart from 150 and 151, and bit 30 of d is set further down.
  if (srgbInShader) {
    a |= (linearCounterpart(format) & 0x7F) << 20;
    if (srgb) flags |= 1u << 13;
  } else {
    a |= ((format == 150 ? 80 : format == 151 ? 81 : format) & 0x7F) << 20;
  }
  const uint32_t base = res->allocations ? res->allocations[0].addressWord : 0;
  a |= (base >> 14) & 0x3FFFF;
  const bool plainSampling = (res->state & 0x800000) || (word10 & 0x80);
  // Only creation redirects a paired resource to its sample plane. Flag bit 14 records this, and
  // the depth and stencil steps below as well as cilResolveViewSubresources rely on it.
  if (request->mode == kCilViewModeCreate && isPaired && !plainSampling) {
    const CilResource* plane = res->colourGroup ? res->colourGroup->samples : nullptr;
    const uint32_t planeBase = plane && plane->allocations ? plane->allocations[0].addressWord : 0;
    flags |= 1u << 14;
    a = (a & ~0x3FFFFu) | ((planeBase >> 14) & 0x3FFFF);
    // A mode of 2 is stored as 3, and the no-companion value 7 becomes 0.
    d |= 1u << 25 | ((cilColourModeOf(res) + 1) & 3) << 23;
  }
  uint32_t aType = 0, fType = 0;
  switch (view->dimension) {
    case 1: aType = 0; fType = 1; break;
    // A single slice and an array get different type codes, so the slice count matters here as
    // well as in the size field.
    case 2: aType = view->sliceCount == 1 ? 1 : 5; fType = view->sliceCount == 1 ? 2 : 7; break;
    case 3:
      if (view->sliceCount == 1) {
        aType = 2;
        fType = isPaired ? 4 : 3;
      } else {
        aType = 6;
        fType = isPaired ? 9 : 8;
      }
      if (isPaired) d |= 1u << 12;
      break;
    case 4: aType = 3; fType = 5; break;
    case 5: aType = view->sliceCount == 1 ? 4 : 7; fType = view->sliceCount == 1 ? 6 : 10; break;
    default: break;
  }
  a |= aType << 27;
  flags |= fType;
  if (res->layout & 0x2000) e |= 1u << 20;
  if (sub && (sub->flags & 0x100)) {
    e |= 1u << 18;
    if (class14) e |= 1u << 15;
  }
  if (!(res->layout & kTiled)) {
    // Bit 31 marks a linear surface, and the low 13 bits of e carry its pitch in units of 64
    // bytes.
    a |= 1u << 31;
    e |= (sub ? sub->rowPitch / 64 : 0) & 0x1FFF;
  }
  const uint32_t mips = res->mipLevels ? res->mipLevels : 1;
  // The subresource index is split into array slice and level. With 10 levels, 23 is slice 2,
  // level 3. Slices above 127 need two more bits in a: slice 130 stores 2 in e and 1 in a.
  const uint32_t slice = view->subresource / mips;
  e |= (slice & 0x7F) << 25;
  a |= ((slice >> 7) & 3) << 18;
  e |= (view->subresource % mips & 0xF) << 21;
  d |= (res->arraySize & 0x7F) << 14;
  // A volume's depth takes 12 bits and would overlap the upper array-size bits at 10 and 11, so
  // those are stored only for the other dimensions.
  if (view->dimension == 4)
    d |= (res->depth - v) & 0xFFF;
  else
    d |= (view->sliceCount & 0x3FF) | ((res->arraySize >> 7) & 3) << 10;
  d |= ((view->mipCount - 1) & 0xF) << 26;
  if (srgb && !srgbInShader) d |= 1u << 30;
  d |= (word10 & 1) << 31;
  if (res->mipLevels > 1) a |= 1u << 30;
  // A 1D width can exceed one field, so it is split at 14 bits. On chips other than class 14,
  // 20000 texels with v = 0 give 3616 low and 1 high, which is 0x00010E20.
  if (view->dimension == 1) {
    const uint32_t texels = view->width1D;
    const uint32_t high = class14 ? ((texels >> 14) - v) & 0x3FFF : (texels - v) >> 14;
    wh = ((texels - v) & 0x3FFF) | (high & 0xFFFF) << 16;
    // Replaces the pitch bits set above, so it must come after them. At 32 bits per texel the new
    // value is 512.
    if (texels > 8192 && (class14 || cilChipClassOf(device) == kCilChipClass16)) e = (e & ~0x1FFFu) | ((bpp * 16) & 0x1FFF);
  } else {
    wh = ((res->width - v) & 0xFFFF) | ((res->height - v) & 0xFFFF) << 16;
  }
  // On class 14 a stencil resource gets these bits only if the view was redirected to the sample
  // plane.
  if ((res->usage & kCilUsageStencil) && (!class14 || (flags & (1u << 14)))) {
    e |= 0x6000;
    flags |= 1u << 12;
  }
  // Runs after the stencil step on purpose: for a resource with both usages it keeps bit 14 and
  // clears the bit 13 that step set.
  if ((res->usage & kCilUsageDepth) && (flags & (1u << 14))) {
    e = (e | 1u << 14) & ~(1u << 13);
    flags |= 1u << 12;
  }
  uint32_t* w = view->words;
  w[0] = flags;
  w[8] = 4;
  w[kCilTexA] = a;
  w[kCilTexW] = wh;
  w[kCilTexD] = d;
  w[kCilTexE] = e;
  return 0;
}

}  // namespace zticd
