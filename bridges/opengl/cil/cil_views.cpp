// Render-target views and the view-format tables.
//
// Resource fields as the views read them: the layout flags are the derived
// flags (0x2 paired surface, 0x8 tiled); a paired colour surface's second
// plane is the colour group's sample resource, its companion mode the
// group's sample pattern (7: none) and its border buffer the group's table;
// a subresource's size word is its size in units and its layout word its
// pitch in tiles; the multisample mode is the sample count.
#include "cil/cil_views.h"

#include <cstring>

namespace zticd {

// Packs a render-target view into a fixed-size block of dwords made of a short header and register
// packets. The builder gathers the surface's state from the resource, its subresource, slice and
// colour group, looks up format and sample values in the tables here, and appends packets through
// a small writer. It moves the writer to fixed positions between groups, so a packet left out
// leaves zeros and the later ones keep their places.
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

// Indexed by sample count 0 to 8: counts 0 and 1 share entry 1, count 2 gives 0, count 4 gives 3
// and count 8 gives 7.
const uint8_t kCilSampleModeIndex[9] = {1, 1, 0, 2, 3, 4, 5, 6, 7};
static_assert(sizeof(kCilSampleModeIndex) == 9);

const uint32_t kCilSamplePatternA[8] = {0x88888888, 0xeaa26e26, 0xf1bd7935, 0xd7935f1b,
                                        0xe699633b, 0xdac2574f, 0xbda51801, 0xfe807c24};
static_assert(sizeof(kCilSamplePatternA) / sizeof(uint32_t) == 8);

// Runs parallel to kCilSamplePatternA, so one index selects both; unpaired surfaces use row 0.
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

// No format is in both class lists, so the order in which cilFormatClass tests them does not
// matter.
constexpr uint8_t kClass1Formats[] = {11, 24, 28, 29, 35, 45, 46, 49, 55, 56, 60, 61, 65, 66, 68, 69, 80, 81, 82,
                                      83, 84, 85, 86, 88, 89, 91, 92, 117, 120, 121, 122, 124, 126, 127, 144, 149,
                                      150, 151};
static_assert(sizeof(kClass1Formats) == 38);
constexpr uint8_t kClass2Formats[] = {13, 31, 37, 51, 58, 63, 106, 107};
static_assert(sizeof(kClass2Formats) == 8);
// Render-target formats that set flags bit 1.
constexpr uint8_t kFlag1Formats[] = {24, 25, 26, 82, 83, 84, 85, 86, 88};
static_assert(sizeof(kFlag1Formats) == 9);

// The length comes from the array type, so a list can grow without a separate count to update.
template <size_t N>
bool inList(const uint8_t (&list)[N], uint32_t format) {
  for (uint8_t f : list)
    if (f == format) return true;
  return false;
}

constexpr uint32_t kPaired = 0x2;
constexpr uint32_t kTiled = 0x8;

// Appends at `at` without checking bounds: `reg` takes two dwords and `masked` three, so the block
// must have room for both the fixed positions and what follows them.
struct Writer {
  uint32_t* words;
  uint32_t at;
  void put(uint32_t w) { words[at++] = w; }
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

// A slice past the end falls back to slice 0. The result is null when there is no slice table, and
// users of the record must allow for that.
const CilSliceRecord* sliceOf(const CilSubresource* s, uint32_t slice) {
  if (!s || !s->slices) return nullptr;
  return &s->slices[slice < s->sliceCount ? slice : 0];
}

uint32_t baseAddress(const CilResource* r, const CilSliceRecord* slice) {
  const uint32_t base = r && r->allocations ? r->allocations[0].addressWord : 0;
  return base + (slice ? slice->byteOffset : 0);
}

// The fields fill bits 9 to 28, leaving bits 0-8 to the slice count and bit 29 to the linear flag.
// Logs 2 and 1 with x 3 and y 0 give 0x19400.
uint32_t placement(const CilSliceRecord* r) {
  if (!r) return 0;
  return (r->log2Width & 7) << 9 | (r->log2Height & 7) << 12 | (r->x & 0x7F) << 15 | (r->y & 0x7F) << 22;
}

}  // namespace

uint32_t cilFormatClass(uint32_t format) {
  if (inList(kClass1Formats, format)) return 1;
  if (inList(kClass2Formats, format)) return 2;
  return 0;
}

HRESULT cilBuildRenderTargetView(CilDevice* device, const CilViewRequest* request) {
  CilViewDesc* view = request->view;
  // Positions skipped further down rely on this clearing to read as zero.
  std::memset(view->words, 0, kCilRenderTargetViewDwords * sizeof(uint32_t));
  const CilResource* res = view->resource;
  const bool paired = (res->layout & kPaired) != 0;
  const bool tiled = (res->layout & kTiled) != 0;
  const uint32_t comp = paired ? 1 : 0;
  const CilColourGroup* group = res->colourGroup;
  const uint32_t mode = group ? group->samplePattern : 7;
  // Without a group `mode` is 7: `m2` becomes 0 while `mode & 3` is 3, so the two are not
  // interchangeable in the registers below.
  const uint32_t m2 = mode == 7 ? 0 : (mode & 3);
  // Counts above 8 are treated as 0 to stay inside the nine-entry index table.
  const uint32_t sampleMode = res->sampleCount <= 8 ? res->sampleCount : 0;
  const uint32_t s = paired ? kCilSampleModeIndex[sampleMode] : 0;
  const bool class14 = cilChipClassOf(device) == kCilChipClass14;
  // Only index 1 has a second pattern and pair; class 14, and creation with sub-mode 11, keep the
  // A tables even there.
  const bool setA = class14 || (request->mode == kCilViewModeCreate && request->subMode == 11);
  const uint32_t p = (!setA && s == 1) ? kCilSamplePatternB1 : kCilSamplePatternA[s];
  const uint32_t* q = (!setA && s == 1) ? kCilSamplePairB1 : kCilSamplePairA[s];
  const uint32_t format = view->format;
  const uint32_t cls = cilFormatClass(format);
  const CilSubresource* sub = res->subresources ? &res->subresources[view->subresource] : nullptr;
  const CilSliceRecord* r = sliceOf(sub, view->firstSlice);

  uint32_t* w = view->words;
  // Bit 0 is the pairing, bit 1 the format flag, bits 2-3 the class, and the bits per pixel start
  // at bit 4. Unpaired format 24 is flagged, of class 1 and 32 bits wide, which gives 0x206.
  w[0] = comp | (inList(kFlag1Formats, format) ? 2u : 0u) | cls << 2 |
         (format < kCilFormatCount ? uint32_t{kCilViewBitsPerPixel[format]} : 0u) << 4;
  w[4] = 63;
  w[5] = 17;
  w[6] = 46;
  Writer out{w, 7};
  out.reg(0x587c, baseAddress(res, r) & ~0x3Fu);
  uint32_t pitch = 0;
  // A tiled surface uses its width, or the slice's power-of-two width when its size is 0, or 1
  // without a slice. A linear one counts in 64-byte units, so a row of 5120 bytes gives 80.
  if (sub) pitch = tiled ? (sub->sizeInUnits ? sub->width : (r ? 1u << r->log2Width : 1u)) : sub->rowPitch / 64;
  out.reg(0x589c, pitch & 0x1FFF);
  // The replacement number goes only into the register; class, flag and bits per pixel were looked
  // up with the original format.
  const uint32_t written = format == 150 ? 80 : format == 151 ? 81 : format;
  const uint32_t srgb = cilFormatIsClass29(format) ? 1 : 0;
  // In back-end mode the mask leaves out bits 20-21, where the class sits.
  out.masked(0x59a4, (1 | (written & 0xFF) << 1 | srgb << 9 | cls << 20) & ~0x01800000u,
             request->mode == kCilViewModeBackEnd ? 0x018003ffu : 0x01b003ffu);
  // The count is stored less one: one slice gives 0, while a count of 0 would wrap to 0x1FF.
  out.reg(0x59c4, ((view->sliceCount - 1) & 0x1FF) | placement(r) | (tiled ? 0 : 1u << 29));
  out.reg(0x59e4, sub ? sub->sizeInUnits & 0xFFFFFF : 0);
  const CilResource* aux = paired && group ? group->samples : nullptr;
  if (aux) {
    const CilSubresource* auxSub = aux->subresources ? &aux->subresources[view->subresource] : nullptr;
    const CilSliceRecord* ar = sliceOf(auxSub, view->firstSlice);
    out.reg(0x58bc, baseAddress(aux, ar) & ~0x3FFFu);
    // The second plane packs x and y below the logs, unlike `placement`, so that helper cannot be
    // used here.
    const uint32_t auxPlace = ar ? ((ar->x & 0x7F) | (ar->y & 0x7F) << 7 | (ar->log2Width & 7) << 14 |
                                    (ar->log2Height & 7) << 17)
                                 : 0;
    out.reg(0x58dc, auxPlace | (auxSub ? (auxSub->pitchInTiles & 0x3FF) << 21 : 0));
    out.reg(0x58fc, auxSub ? auxSub->sizeInUnits & 0x1FFF : 0);
  }
  // Sets the position whether or not the second-plane packets were written.
  out.at = kCilRtvSteps8;
  out.masked(0x0e84, comp << 10 | (mode & 3) << 11, 0x1c00);
  out.masked(0x1400, comp | (mode & 3) << 1 | (s & 7) << 16, 0x70007);
  out.masked(0x2000, comp << 14 | (mode & 3) << 15, 0x1c000);
  if (!class14) out.masked(0x2400, comp << 20 | (mode & 3) << 21, 0x700000);
  // Makes up for the packet class 14 leaves out above.
  out.at = 36;
  out.put(0x54001408);
  out.put(0x54001803);
  out.masked(0x1814, comp << 4 | m2 << 5, 0x70);
  out.put(0x54001804);
  out.masked(0x1c00, comp << 5 | m2 << 6 | comp << 8, 0x1e0);
  uint32_t v5804 = comp | (mode & 3) << 1;
  if (device->settings.ZTGDW_DisableMeridal4SmallTrianglePerfFix) v5804 |= 0x40000000;
  // The bit is set when the subresource flag is absent. It is in the mask only for paired
  // surfaces, so unpaired ones do not select it.
  if (paired && sub && !(sub->flags & 0x8)) v5804 |= 8;
  out.masked(0x5804, v5804, 0x40000007u | (paired ? 8u : 0u));
  out.put(0x54001808);
  out.put(0x54001c03);
  out.masked(0x1c40, (s & 7) << 7, 0x380);
  out.put(0x54001c04);
  out.reg(0x143c, p);
  out.reg(0x2088, p);
  if (!class14) out.reg(0x2444, p);
  // Another fixed position, as one of the pattern packets is skipped on class 14.
  out.at = 60;
  out.reg(0x1834, p);
  out.reg(0x1c4c, p);
  out.reg(0x1c50, q[0]);
  out.reg(0x1c54, q[1]);
  out.reg(0x5a18, p);
  if (paired) {
    uint32_t border = 0, borderSize = 0;
    const CilAllocRecord* table = group ? group->msaaTable : nullptr;
    // Without the flag or the table both registers are still written, as zero. The address is in
    // 32-byte and the size in 8-byte units: address 0x10000 with offset 0x40 gives 0x802.
    if (sub && (sub->flags & 0x4) && table && table->entries) {
      const CilTableEntry& e = table->entries[view->subresource];
      border = ((table->addressWord + e.offset) >> 5) & 0x7FFFFFF;
      borderSize = (e.size >> 3) & 0x3FFFF;
    }
    out.reg(0x591c, border);
    out.reg(0x5920, borderSize);
  }
  return 0;
}

}  // namespace zticd
