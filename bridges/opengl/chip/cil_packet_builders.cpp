// Packet templates, chip limits and the packet builders.
#include "chip/cil_packet_builders.h"

#include <cstring>

#include "cil/cil_packets.h"
#include "cil/cm_context.h"

namespace zticd {

namespace {

// Fills the device's template and limit tables and appends register packets to a caller's dword
// cursor. Builders that take a cursor advance it past what they write and check no bounds, so the
// caller must have reserved enough room. Colour and depth targets come either from words prepared
// in a view or straight from a resource's subresource and slice records. Allocation references are
// recorded at the cursor just before the packet they belong to, so moving one without the other
// would attach it to the wrong dword. The builders share the device's prepared control words and
// its fence counters.
inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }
// Takes two dwords, header then value, which is why a reference recorded just before a call uses
// index 1 for the value.
inline void reg(uint32_t** cursor, uint32_t address, uint32_t value) {
  put(cursor, cilRegHeader(address));
  put(cursor, value);
}

bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }

bool wideFamily(const CilDevice* device) {
  const uint32_t family = device->clientKind;
  return family == 0x40000 || family == 0x90000 || family == 0x90001;
}

// Device command words by role (the prepared control words).
enum : uint32_t {
  kW1408 = 21, kW1804 = 22, kW1802 = 23, kW1803 = 24, kW1808 = 25, kW1C04 = 26, kW1C03 = 28, kW5803 = 30,
  kW0802 = 32, kW0801 = 33,
};
inline uint32_t word(const CilDevice* device, uint32_t role) { return device->controlWords[role]; }

struct TemplateAt {
  uint8_t index;
  uint32_t word;
};
// Headers sit at fixed indices, and the gaps after them are room for their values. A header with
// 0x2400 on top has one value, 0x2401 two and 0x2403 four: 0x24031c28 at index 29 owns 30 to 33,
// and the next header is at 34. An entry moved without its gap would overlap its neighbour.
constexpr TemplateAt kTemplates[] = {
    {0, 0x2400587c},  {2, 0x2400589c},  {4, 0x240059a4},  {6, 0x240059c4},  {8, 0x240059e4},  {10, 0x240058bc},
    {12, 0x240058dc}, {14, 0x240058fc}, {16, 0x2400591c}, {18, 0x24005920}, {20, 0x54001408}, {21, 0x54001803},
    {22, 0x54001808}, {23, 0x54001c03}, {24, 0x2401181c}, {27, 0x24001c18}, {29, 0x24031c28}, {34, 0x24001c40},
    {36, 0x24021c1c}, {40, 0x24001400}, {42, 0x24001800}, {44, 0x24001814}, {46, 0x24001c00}, {48, 0x24001c10},
    {50, 0x24001c04}, {52, 0x24005868}, {54, 0x2400586c}, {56, 0x24005804}, {58, 0x24011404}, {61, 0x54001c04},
    {62, 0x54001804}, {63, 0xd4401001},
};
constexpr uint32_t kUploadSequence[15] = {0x240159a4, 0,          0,          0x24006804, 0xFFFFFFFF,
                                          0x24016808, 0xFFFFFFFF, 0xFFFFFFFF, 0x24006810, 0xFFFFFFFF,
                                          0x11F0A780, 0,          0x00500040, 0,          0x00000010};
// The sequence must end exactly at the end of the template table; a longer one would make the copy
// in cilInitPacketTemplates run past it.
static_assert(kCilTplUploadSequence + 15 == kCilPacketTemplateDwords);

// The last entry is a filler: cilInitChipLimits puts the word that was there before back over it.
constexpr uint32_t kChipLimits[23] = {8,  16,  4,  4,  8,  320, 256, 16,      16,      128,  224, 16,
                                      16, 256, 40, 16, 6,  16,  0x20000, 0x20000, 8192, 8192, 0};

constexpr uint32_t kNullSlotKinds[] = {65, 66, 67, 68, 69, 74, 75, 80};

// Advances the engine's counter and records the new number as its flush value: a counter at 7
// leaves both at 8.
void nextFence(CilDevice* device, uint32_t engine) {
  device->flushValue[engine] = ++device->fenceValue[engine];
}

void waitAndFlush14(CilDevice* device, uint32_t engine, uint32_t** cursor) {
  nextFence(device, engine);
  cilEmitEngineWaitClass14(device, engine, cursor);
  cilEmitEngineFlushClass14(device, engine, cursor);
}

void syncWords(CilDevice* device, uint32_t flags, uint32_t** at) {
  const bool c14 = isClass14(device);
  // On class 14 flag 8 pulls in 2 and 4, so a request of 8 runs as 0xE and engines 3 and 4 are
  // handled before 5 and 8.
  if (c14 && (flags & 8)) flags |= 6;
  if (flags & 1) {
    put(at, word(device, kW1408));
    put(at, word(device, kW1803));
    put(at, word(device, kW1804));
  }
  if (flags & 2) {
    cilEmitPendingSync(device, at);
    put(at, word(device, kW1808));
    put(at, word(device, kW1C03));
    put(at, word(device, kW1C04));
    if (c14) {
      waitAndFlush14(device, 3, at);
      waitAndFlush14(device, 4, at);
    }
  }
  if (flags & 4) put(at, word(device, kW5803));
  if (flags & 8) {
    // Engine 5 is waited on and flushed before the two control words below, engine 8 after them.
    // Class 14 also repeats engine 5 after them, each time with a new fence number.
    if (c14) {
      waitAndFlush14(device, 5, at);
    } else {
      cilEmitEngineWait(device, 5, at);
      cilEmitEngineFlush(device, 5, at);
    }
    put(at, word(device, kW0802));
    put(at, word(device, kW0801));
    if (c14) {
      waitAndFlush14(device, 5, at);
      waitAndFlush14(device, 8, at);
    } else {
      cilEmitEngineWait(device, 8, at);
      cilEmitEngineFlush(device, 8, at);
    }
  }
}

// A slice past the count falls back to the first record instead of failing; null means that the
// subresource has no records at all.
const CilSliceRecord* sliceOf(const CilSubresource* s, uint32_t slice) {
  if (!s || !s->slices) return nullptr;
  return &s->slices[slice < s->sliceCount ? slice : 0];
}

}  // namespace

void cilInitPacketTemplates(CilDevice* device) {
  uint32_t* t = device->packetTemplates;
  // The value slots between headers, and index 66 on devices without the 0x300 capability bits,
  // rely on this zeroing.
  std::memset(t, 0, sizeof(device->packetTemplates));
  for (const TemplateAt& e : kTemplates) t[e.index] = e.word;
  t[64] = 0x54401001;
  t[65] = 0x54005840;
  if (device->caps && (device->caps->flags & 0x300)) t[66] = 0x2400581c;
  std::memcpy(&t[kCilTplUploadSequence], kUploadSequence, sizeof(kUploadSequence));
  // The companion fill's command template is the same sequence: its ten
  // set-up dwords, then the 2D fill packet of 64-byte units.
  static_assert(sizeof(device->fillTemplate) == sizeof(kUploadSequence));
  std::memcpy(device->fillTemplate, kUploadSequence, sizeof(kUploadSequence));
  // A partial companion fill waits for engine 5 first: its wait (group 22,
  // value 1) and its flush.
  static constexpr uint32_t kEngine5Sync[5] = {0x55000008, 1, 0x55360004, 1, 0x18040000};
  std::memcpy(device->engine5SyncWords, kEngine5Sync, sizeof(kEngine5Sync));
}

void cilInitChipLimits(CilChipCaps* limits, CilDevice* device) {
  // Saved because the copy below covers all 23 entries, and this one belongs to whoever filled it
  // earlier.
  const uint32_t word22 = limits->limits[22];
  std::memcpy(limits->limits, kChipLimits, sizeof(kChipLimits));
  limits->limits[22] = word22;
  const uint32_t chipClass = cilChipClassOf(device);
  limits->word25 = 2;
  if (chipClass == kCilChipClass14) {
    // The low five flag bits end as 0x1B on class 14 and as 0x04 on other classes; the higher bits
    // are kept in both cases.
    limits->flags = (limits->flags & ~0x1Fu) | 0x1B;
    limits->texelPrefetchCount = 0;
    limits->word26 = 31;
    return;
  }
  limits->flags = (limits->flags & ~0x1Bu) | 0x4;
  limits->texelPrefetchCount = 16;
  limits->word26 = chipClass == kCilChipClass13 ? 48 : 47;
}

void cilEmitRestoreDefaultMode(CilDevice* device, uint32_t** cursor) {
  cilEmitPendingSync(device, cursor);
  put(cursor, word(device, kW1408));
  put(cursor, word(device, kW1803));
  put(cursor, word(device, kW1808));
  put(cursor, word(device, kW1C03));
  if (isClass14(device)) put(cursor, word(device, kW5803));
  reg(cursor, 0x0000, wideFamily(device) ? 60 : 61);
  put(cursor, word(device, kW1C04));
  put(cursor, word(device, kW1804));
  ++device->modeRestoreCount;
  // Records an entry at the cursor for each listed slot kind, among them the kinds the target
  // builders use (65, 66, 68, 74, 75 and 80). It adds no dwords here, and without a command
  // context the step is skipped while the words above are still emitted.
  if (device->cmContext)
    for (uint32_t kind : kNullSlotKinds) cmAddPatchRef(device->cmContext, kind, *cursor, 0);
}

void cilEmitSyncByFlags(CilDevice* device, uint32_t flags, uint32_t** cursor) {
  // With a cursor the words go into the caller's reservation. Without one the function reserves up
  // to 47 dwords itself and commits those used; if that fails it emits nothing and leaves the
  // fence counters as they were.
  if (cursor) {
    syncWords(device, flags, cursor);
    return;
  }
  uint32_t* start = nullptr;
  CmSpaceRequest request = {0, 47, 0, 0, &start, {0, 0}};
  if (!device->cmContext || cmReserveSpace(device->cmContext, &request) < 0 || !start) return;
  uint32_t* at = start;
  syncWords(device, flags, &at);
  CmSpaceRequest commit = {0, static_cast<uint32_t>(at - start), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &commit);
}

// Writes all eight colour slots and returns true only if the auxiliary table registers 0x591c and
// 0x5920 were written too. targets->slice is counted from the view's own first slice; at 0 the
// prepared view words are used as they are, otherwise address and placement are worked out again
// from the slice record.
bool cilEmitColorTargets(CilDevice* device, const CilTargetSet* targets, uint32_t** cursor) {
  const CilViewDesc* borderView = nullptr;
  for (uint32_t i = 0; i < 8; ++i) {
    const CilViewDesc* view = targets->views[i];
    if (!view) {
      // An empty slot still gets a zero address; skipping it would leave the register's earlier
      // target in place.
      reg(cursor, 0x587c + 4 * i, 0);
      continue;
    }
    const CilResource* res = view->resource;
    const uint32_t* v = view->words;
    const bool paired = (v[0] & 1) != 0;
    const uint32_t slice = targets->slice;
    uint32_t subIndex = view->subresource;
    uint32_t sliceIndex = view->firstSlice;
    // For dimension 4 the slice picks a record inside one subresource. For other dimensions it
    // steps whole mip chains: subresource 3 with 10 mips and slice 2 gives 23.
    if (view->dimension == 4)
      sliceIndex += slice;
    else
      subIndex += slice * res->mipLevels;
    const CilSubresource* sub = res->subresources ? &res->subresources[subIndex] : nullptr;
    const CilSliceRecord* r = sliceOf(sub, sliceIndex);
    const uint32_t offset = r ? r->byteOffset : 0;
    const uint32_t base = res->allocations ? res->allocations[0].addressWord : 0;
    if (device->cmContext && res->allocations && res->allocations[0].allocation)
      cmAddAllocationRef(device->cmContext, 74, *cursor, res->allocations[0].allocation, i, 1, offset, 1);
    reg(cursor, 0x587c + 4 * i, slice ? (base + offset) & ~0x3Fu : v[kCilRtvAddress]);
    reg(cursor, 0x589c + 4 * i, v[kCilRtvPitch]);
    // The slice records carry no fast-clear values: the enable stays clear.
    reg(cursor, 0x59a4 + 4 * i, (v[kCilRtvFormat] & ~0x43C00u) | (targets->writeMasks[i] & 0xFu) << 10);
    // The mask used for other slices keeps bits 0-8 and 29-31 of the view's word. The record fills
    // the rest: log2Width at 9, log2Height at 12, x at 15, y at 22. For x 3, y 1, log2Width 0 and
    // log2Height 4 those fields make 0x41C000.
    uint32_t place = v[kCilRtvPlacement];
    if (slice && r)
      place = (place & 0xE00001FFu) | (r->x & 0x7F) << 15 | (r->y & 0x7F) << 22 | (r->log2Width & 7) << 9 |
              (r->log2Height & 7) << 12;
    reg(cursor, 0x59c4 + 4 * i, place);
    reg(cursor, 0x59e4 + 4 * i, v[kCilRtvSize]);
    if (!paired) continue;
    // The auxiliary surface is indexed with the same subresource and slice as the colour surface,
    // so both must be laid out with the same numbering.
    const CilResource* aux = res->colourGroup ? res->colourGroup->samples : nullptr;
    const CilSubresource* auxSub = aux && aux->subresources ? &aux->subresources[subIndex] : nullptr;
    const CilSliceRecord* ar = sliceOf(auxSub, sliceIndex);
    const uint32_t auxOffset = ar ? ar->byteOffset : 0;
    const uint32_t auxBase = aux && aux->allocations ? aux->allocations[0].addressWord : 0;
    if (device->cmContext && aux && aux->allocations && aux->allocations[0].allocation)
      cmAddAllocationRef(device->cmContext, 75, *cursor, aux->allocations[0].allocation, i, 1, auxOffset, 1);
    reg(cursor, 0x58bc + 4 * i, slice ? (auxBase + auxOffset) & ~0x3FFFu : v[kCilRtvAuxAddress]);
    // Same fields as the colour placement but in another order: x at 0, y at 7, log2Width at 14,
    // log2Height at 17. Bits 20-31 stay as the view prepared them.
    uint32_t auxPlace = v[kCilRtvAuxPlacement];
    if (slice && ar)
      auxPlace = (auxPlace & 0xFFF00000u) | (ar->x & 0x7F) | (ar->y & 0x7F) << 7 | (ar->log2Width & 7) << 14 |
                 (ar->log2Height & 7) << 17;
    reg(cursor, 0x58dc + 4 * i, auxPlace);
    reg(cursor, 0x58fc + 4 * i, v[kCilRtvAuxSize]);
    // There is one pair of table registers for all targets, so the first paired view supplies it.
    if (!borderView) borderView = view;
  }
  if (!borderView) return false;
  const CilResource* res = borderView->resource;
  const CilSubresource* sub = res->subresources ? &res->subresources[borderView->subresource] : nullptr;
  const CilAllocRecord* table = res->colourGroup ? res->colourGroup->msaaTable : nullptr;
  // The table is programmed only while the subresource has flag 0x8, the second-plane-only mode;
  // otherwise the caller gets false and the two registers are left untouched.
  if (!sub || !(sub->flags & 0x8) || !table || !table->entries) return false;
  const CilTableEntry& e = table->entries[borderView->subresource];
  uint32_t size = e.size;
  // Widens the range from one entry to as many as the view has slices: 4096 with 6 slices is
  // 24576, written as 3072 after the shift.
  if (targets->scaleBorderBySlices) size *= borderView->sliceCount;
  if (device->cmContext && table->allocation)
    cmAddAllocationRef(device->cmContext, 80, *cursor, table->allocation, 0, 1, e.offset, 1);
  reg(cursor, 0x591c, (table->addressWord + e.offset) >> 5);
  reg(cursor, 0x5920, (size >> 3) & 0x3FFFF);
  return true;
}

namespace {

// Checks for a missing table but not the index, which must be below the resource's subresource
// count.
const CilSubresource* subOf(const CilResource* r, uint32_t index) {
  return r && r->subresources ? &r->subresources[index] : nullptr;
}

// Missing allocations or a missing slice record each count as 0, so a surface without memory
// yields address 0.
uint32_t addressOf(const CilResource* r, const CilSliceRecord* slice) {
  return (r && r->allocations ? r->allocations[0].addressWord : 0) + (slice ? slice->byteOffset : 0);
}

// An allocation reference of the surface's first allocation for the dword
// `index` dwords past the cursor.
void reference(CilDevice* device, uint32_t kind, const CilResource* r, const CilSliceRecord* slice, uint32_t* at,
               uint32_t index) {
  if (!device->cmContext || !r || !r->allocations || !r->allocations[0].allocation) return;
  cmAddAllocationRef(device->cmContext, kind, at, r->allocations[0].allocation, 0, 1, slice ? slice->byteOffset : 0,
                     index);
}

// The depth and stencil order of the placement fields, unlike either colour order: log2Width at 0,
// log2Height at 3, x at 6, y at 13. For x 2, y 1, log2Width 0 and log2Height 4 the result is
// 0x20A0.
uint32_t depthPlacementOf(const CilSliceRecord* r) {
  if (!r) return 0;
  return (r->log2Width & 7) | (r->log2Height & 7) << 3 | (r->x & 0x7F) << 6 | (r->y & 0x7F) << 13;
}

}  // namespace

// Programs target 0 directly from a resource, with no view words. Without an auxiliary surface its
// three registers are not written and keep their values. The table registers are written whenever
// the resource has an entry table, without the flag 0x8 test of cilEmitColorTargets.
void cilEmitColorTarget0(CilDevice* device, const CilColorTargetRecord* target, uint32_t** cursor) {
  const CilResource* res = target->resource;
  const CilSubresource* sub = subOf(res, target->subresource);
  const CilSliceRecord* r = sliceOf(sub, target->slice);
  const bool tiled = (res->layout & 0x8) != 0;
  reference(device, 74, res, r, *cursor, 1);
  reg(cursor, 0x587c, addressOf(res, r) & ~0x3Fu);
  uint32_t pitch = 0;
  // A tiled level uses its width, or one block's width (1 << log2Width) when its size in units is
  // 0. A linear one uses the row pitch in 64-byte units: 5120 gives 80.
  if (sub) pitch = tiled ? (sub->sizeInUnits ? sub->width : (r ? 1u << (r->log2Width & 31) : 1u)) : sub->rowPitch >> 6;
  reg(cursor, 0x589c, pitch & 0x1FFF);
  reg(cursor, 0x59e4, sub ? sub->sizeInUnits & 0xFFFFFF : 0);
  const uint32_t place = r ? ((r->y & 0x7F) << 22 | (r->x & 0x7F) << 15 | (r->log2Height & 7) << 12 |
                              (r->log2Width & 7) << 9)
                           : 0;
  // Bit 29 marks a linear surface, one whose layout lacks bit 0x8.
  reg(cursor, 0x59c4, place | (tiled ? 0 : 1u << 29));
  // One run of eight values: target 0's format word, then seven zeros from the loop below that
  // clear those of targets 1 to 7. The header's count and the loop must stay in step.
  put(cursor, 0x240759a4);
  // A format set on the slice record wins over the resource's; 0 means no override.
  const uint32_t format = r && r->formatOverride ? r->formatOverride : res->format;
  // Bits 10-13 are set in both constants, so all four channels are written; layout bit 0x400 adds
  // only bit 9.
  put(cursor, ((res->layout & 0x400) ? 0x83E01u : 0x83C01u) | cilFormatClass(format) << 20 | (format & 0xFF) << 1);
  for (uint32_t i = 1; i < 8; ++i) put(cursor, 0);
  if (const CilResource* aux = target->aux) {
    const CilSubresource* auxSub = subOf(aux, target->auxSubresource);
    const CilSliceRecord* ar = sliceOf(auxSub, target->slice);
    reference(device, 75, aux, ar, *cursor, 1);
    reg(cursor, 0x58bc, addressOf(aux, ar) & ~0x3FFFu);
    const uint32_t auxPlace = ar ? ((ar->x & 0x7F) | (ar->y & 0x7F) << 7 | (ar->log2Width & 7) << 14 |
                                    (ar->log2Height & 7) << 17)
                                 : 0;
    reg(cursor, 0x58dc, auxPlace | (auxSub ? (auxSub->pitchInTiles & 0x3FF) << 21 : 0));
    reg(cursor, 0x58fc, auxSub ? auxSub->sizeInUnits & 0x1FFF : 0);
  }
  const CilAllocRecord* table = res->colourGroup ? res->colourGroup->msaaTable : nullptr;
  if (table && table->entries) {
    const CilTableEntry& e = table->entries[target->subresource];
    if (device->cmContext && table->allocation)
      cmAddAllocationRef(device->cmContext, 80, *cursor, table->allocation, 0, 1, e.offset, 1);
    reg(cursor, 0x591c, (table->addressWord + e.offset) >> 5);
    reg(cursor, 0x5920, (e.size >> 3) & 0x3FFFF);
  }
}

// Wraps the depth, stencil and companion registers in the pending sync and the control words
// before and after them. cilEmitDepthTargetFromResource emits none of these, so its caller has to
// order it. As with colour, slice 0 uses the prepared words and other slices recompute address and
// placement.
void cilEmitDepthTargetFromView(CilDevice* device, const CilViewDesc* view, uint32_t slice, uint32_t** cursor) {
  const CilResource* res = view->resource;
  const uint32_t subIndex = view->subresource + slice * res->mipLevels;
  const CilDepthSurfaces surfaces = cilDepthSurfacesOf(res);
  const uint32_t* v = view->words;
  cilEmitPendingSync(device, cursor);
  put(cursor, word(device, kW1408));
  put(cursor, word(device, kW1803));
  put(cursor, word(device, kW1808));
  put(cursor, word(device, kW1C03));
  if (const CilResource* aux = surfaces.companion) {
    const CilSliceRecord* ar = sliceOf(subOf(aux, subIndex), 0);
    reference(device, 65, aux, ar, *cursor, 1);
    put(cursor, 0x2401181c);
    put(cursor, slice ? (addressOf(aux, ar) >> 14) & 0x3FFFF : v[kCilDsvAux]);
    put(cursor, v[kCilDsvAux + 1]);
  } else {
    // Register 0x1820 holds the companion's enable in bit 0, so zero switches it off. The depth
    // and stencil branches do the same with 0x1c28 and 0x1c20.
    reg(cursor, 0x1820, 0);
  }
  if (const CilResource* depth = surfaces.depth) {
    const CilSliceRecord* dr = sliceOf(subOf(depth, subIndex), 0);
    // Index 4 because the address is the fifth dword from here: header, encoding, header, layout,
    // address. Any dword added in between must change it.
    reference(device, 66, depth, dr, *cursor, 4);
    put(cursor, 0x24001c18);
    put(cursor, v[kCilDsvEncoding]);
    put(cursor, 0x24031c28);
    put(cursor, v[kCilDsvLayout] | 1);
    put(cursor, slice ? (addressOf(depth, dr) >> 14) & 0x3FFFF : v[kCilDsvDepth]);
    put(cursor, v[kCilDsvDepth + 1]);
    put(cursor, slice ? depthPlacementOf(dr) : v[kCilDsvDepth + 2]);
    put(cursor, 0x24001c40);
    put(cursor, v[kCilDsvDepthState]);
  } else {
    reg(cursor, 0x1c28, 0);
  }
  if (const CilResource* stencil = surfaces.stencil) {
    const CilSliceRecord* tr = sliceOf(subOf(stencil, subIndex), 0);
    reference(device, 68, stencil, tr, *cursor, 1);
    put(cursor, 0x24021c1c);
    put(cursor, slice ? (addressOf(stencil, tr) >> 14) & 0x3FFFF : v[kCilDsvStencil]);
    put(cursor, v[kCilDsvStencilLayout] | 1);
    put(cursor, slice ? depthPlacementOf(tr) : v[kCilDsvStencilPlace]);
  } else {
    reg(cursor, 0x1c20, 0);
  }
  put(cursor, word(device, kW1C04));
  put(cursor, word(device, kW1804));
}

void cilEmitDepthTargetFromResource(const CilResource* resource, CilDevice* device, uint32_t subIndex,
                                    uint32_t** cursor) {
  const CilDepthSurfaces surfaces = cilDepthSurfacesOf(resource);
  if (const CilResource* aux = surfaces.companion) {
    const CilSubresource* as = subOf(aux, subIndex);
    const CilSliceRecord* ar = sliceOf(as, 0);
    reference(device, 65, aux, ar, *cursor, 1);
    put(cursor, 0x2401181c);
    put(cursor, (addressOf(aux, ar) >> 14) & 0x3FFFF);
    const uint32_t width = as ? as->width : 0;
    // Rounds the width up to blocks of 8 and puts the count at bit 1: width 20 gives (27 >> 2) &
    // 0xFE = 6, that is 3 blocks. Bit 0 is the enable and the size starts at bit 8.
    put(cursor, 1 | (((width + 7) >> 2) & 0xFE) | ((as ? as->sizeInUnits : 0) & 0x3FFF) << 8);
  } else {
    reg(cursor, 0x1820, 0);
  }
  if (const CilResource* depth = surfaces.depth) {
    const CilSubresource* ds = subOf(depth, subIndex);
    const CilSliceRecord* dr = sliceOf(ds, 0);
    const uint32_t encoding = (resource->layout >> 19) & 0xF;
    // Encoding 2 is written as 1, 4 and 5 as 2, and all others as 0.
    const uint32_t value1 = encoding == 2 ? 1 : (encoding == 4 || encoding == 5) ? 2 : 0;
    // The sample count is used as an index only for paired surfaces with at most 8 samples;
    // everything else takes entry 0 of the table.
    const uint32_t mode = surfaces.paired && resource->sampleCount <= 8 ? resource->sampleCount : 0;
    reference(device, 66, depth, dr, *cursor, 4);
    put(cursor, 0x24001c18);
    put(cursor, value1);
    put(cursor, 0x24031c28);
    put(cursor, 1 | (ds ? (ds->pitchInTiles & 0x7F) << 1 : 0));
    put(cursor, (addressOf(depth, dr) >> 14) & 0x3FFFF);
    put(cursor, ds ? ds->sizeInUnits & 0x3FFFF : 0);
    put(cursor, depthPlacementOf(dr));
    put(cursor, 0x24001c40);
    put(cursor, uint32_t{kCilSampleModeIndex[mode]} << 7 | (ds && (ds->flags & 0x100) ? 1u : 0u));
  } else {
    reg(cursor, 0x1c28, 0);
  }
  if (const CilResource* stencil = surfaces.stencil) {
    const CilSubresource* ts = subOf(stencil, subIndex);
    const CilSliceRecord* tr = sliceOf(ts, 0);
    reference(device, 68, stencil, tr, *cursor, 1);
    put(cursor, 0x24021c1c);
    put(cursor, (addressOf(stencil, tr) >> 14) & 0x3FFFF);
    put(cursor, 1 | (ts ? (ts->pitchInTiles & 0x3F) << 1 | (ts->sizeInUnits & 0x3FFFF) << 7 : 0));
    put(cursor, depthPlacementOf(tr));
  } else {
    reg(cursor, 0x1c20, 0);
  }
}

void cilEmitDepthStencilOverride(CilDevice* device, const CilDepthStencilOverride* request, uint32_t** cursor) {
  const uint32_t mode = request->mode;
  const uint32_t flagBit = request->flagBit;
  // Mode 7 counts as 0 in 0x1814 and 0x1c00, while 0x1400 still receives its low two bits. Mode 3
  // with flagBit 1 writes 7 to 0x1400, 0x70 to 0x1814 and 0x80E0 to 0x1c00; mode 7 with flagBit 0
  // writes 6, 0 and 0x8000. flagBit must be 0 or 1, since it is not masked here.
  const uint32_t m = mode == 7 ? 0 : (mode & 3);
  reg(cursor, 0x1400, ((mode << 1) & 6) | flagBit);
  reg(cursor, 0x1404, 0);
  cilEmitPendingSync(device, cursor);
  put(cursor, word(device, kW1408));
  put(cursor, word(device, kW1802));
  reg(cursor, 0x1814, (m * 2 | flagBit) << 4);
  reg(cursor, 0x1800, isClass14(device) ? 0x80000E : 14);
  reg(cursor, 0x1804, 0xFFFF);
  put(cursor, word(device, kW1804));
  put(cursor, word(device, kW1808));
  put(cursor, word(device, kW1C03));
  reg(cursor, 0x1c10, 0);
  reg(cursor, 0x1c00, ((m * 2 + 1024) | flagBit) << 5);
  reg(cursor, 0x1c04, 0);
  put(cursor, word(device, kW1C04));
  reg(cursor, 0x586c, 0);
}

// Emits up to three passes in the fixed order first, second, third, whatever the order of the
// parameters. With flagBit 1, mode 2, noDepthFlag 0 and the setting off, the base is 0xD and the
// passes write 0x1D, 0x2D and 0x40D.
void cilEmitClearPassSelect(CilDevice* device, uint32_t flagBit, uint32_t mode, uint32_t doThird, uint32_t doFirst,
                            uint32_t doSecond, uint32_t noDepthFlag, uint32_t** cursor) {
  const uint32_t bit30 = device->settings.ZTGDW_DisableMeridal4SmallTrianglePerfFix ? 0x40000000u : 0u;
  uint32_t value = (flagBit & 1) | (mode & 3) << 1 | (noDepthFlag ? 0u : 8u) | bit30;
  auto write = [&](uint32_t clear, uint32_t set) {
    // value carries over from pass to pass, so each one must clear the select bits of the other
    // two before setting its own.
    value = (value & ~(clear | 0x40000000u)) | set | bit30;
    reg(cursor, 0x5804, value);
    put(cursor, 0x54401001);
  };
  if (doFirst) write(0x420, 0x10);
  if (doSecond) {
    // Flag 4 puts one control word between the first two passes; it is needed only if the first
    // one ran.
    if (doFirst) cilEmitSyncByFlags(device, 4, cursor);
    write(0x410, 0x20);
  }
  if (doThird) write(0x30, 0x400);
}

}  // namespace zticd
