// Resource data update: routine choice, the staging allocation and the four
// upload routines.
#include "chip/cil_resource_update.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "cil/alloc_thunks.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_layout.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "cil/os/os_memory.h"

namespace zticd {

namespace {

// Writes a run of bytes into a GPU allocation by adding commands to a command stream.
// cilUpdateResourceData picks a route from size, kind and alignment, makes a staging allocation
// for large data, reserves room when the caller passes no cursor, and calls one of four routines
// through kRoutines. The routines advance the shared cursor and use the sync helpers, which raise
// the device's fence values and keep bits in deferredSync so that deferred updates do not repeat a
// sync. A staging allocation made here is handed over for release only after the commands that
// read it are written.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
// A multiple of 64, so later pieces keep the alignment of the first. Shifted left by 4 in the
// packet header it stays below bit 28 and leaves the opcode bits alone.
constexpr uint32_t kCopyPiece = 0xFFFC0;
// 16320 is 255 * 64, or 4080 dwords. Whole lines therefore keep a line address on its 64-byte
// boundary.
constexpr uint32_t kLine4 = 16320;  // bytes of a 2D line of dwords
// 127 * 64 bytes, or 4064 elements, so the same 64-byte rule holds for 16-bit copies.
constexpr uint32_t kLine2 = 8128;   // bytes of a 2D line of 16-bit elements
constexpr uint32_t kMaxRows = 4095;
constexpr uint32_t kFastClearBit = 1u << 18;
constexpr uint32_t kStagingKind = 2;
constexpr uint32_t kStagingPlacement = 4;
// CPU-visible (the bytes go in through a lock) and an allocation of its own,
// which can go alone once its copy has run.
constexpr uint32_t kStagingFlags = 0x40 | 0x10;
constexpr uint32_t kLockForWrite = 0x82;

// Nothing checks the end of the buffer; the room must have been reserved before.
inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }

bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }
uint32_t capsOf(const CilDevice* device) { return device->caps ? device->caps->flags : 0; }

// Ties an address word of the stream to its allocation. Callers pass the location of the word they
// are about to write, and a record that is null or has no allocation adds nothing.
void reference(CilDevice* device, uint32_t kind, uint32_t* location, const CilAllocRecord* record, uint32_t write,
               uint32_t offset) {
  if (record && record->allocation)
    cmAddAllocationRef(device->cmContext, kind, location, record->allocation, 0, write, offset, 0);
}

void bumpFence(CilDevice* device, uint32_t engine) { device->flushValue[engine] = ++device->fenceValue[engine]; }

void waitEngine(CilDevice* device, uint32_t engine, uint32_t** cursor) {
  if (isClass14(device))
    cilEmitEngineWaitClass14(device, engine, cursor);
  else
    cilEmitEngineWait(device, engine, cursor);
}

// Kind 5: fence, wait and the flush of its class.
void syncEngine5(CilDevice* device, uint32_t** cursor) {
  bumpFence(device, 5);
  waitEngine(device, 5, cursor);
  if (isClass14(device)) {
    cilEmitEngineFlushClass14(device, 5, cursor);
  } else {
    put(cursor, 0x18040000);
    device->flushPending &= ~0x20u;
  }
}

// Before the copy-engine and inline-write routines.
void preSync(CilDevice* device, const CilUpdateRequest* q, bool always, uint32_t** cursor) {
  // `always` overrides both the missing sync flag and the deferral below.
  if (!(q->flags & kCilUpdateSync) && !always) return;
  // Of a series of deferred requests only the first emits the engine 5 sync: it sets bit 0 of
  // deferredSync, and later ones return here while that bit stays set.
  if ((q->flags & kCilUpdateSync) && (q->flags & kCilUpdateDeferSync) && !always) {
    if (device->deferredSync & 1) return;
    device->deferredSync |= 1;
  }
  syncEngine5(device, cursor);
}

// Emits no commands. It only notes in bit 1 that a 2D routine ran with a deferred sync; bit 0
// belongs to preSync.
void preSync2D(CilDevice* device, const CilUpdateRequest* q) {
  if ((q->flags & kCilUpdateSync) && (q->flags & kCilUpdateDeferSync)) device->deferredSync |= 2;
}

void postSync(CilDevice* device, const CilUpdateRequest* q, bool twoD, uint32_t** cursor) {
  // Deferred requests emit nothing here; the bits in deferredSync are what remains of them.
  if (!(q->flags & kCilUpdateSync) || (q->flags & kCilUpdateDeferSync)) return;
  // The 2D routines emit no engine 5 sync before their work, so it is done here, ahead of the
  // engine 8 fence.
  if (twoD) {
    put(cursor, device->controlWords[30]);  // 0x54005803
    syncEngine5(device, cursor);
  }
  bumpFence(device, 8);
  waitEngine(device, 8, cursor);
  if (isClass14(device))
    cilEmitEngineFlushClass14(device, 8, cursor);
  else
    cilEmitEngineFlush(device, 8, cursor);
}

// Keeps the 2D engine's byte mask and writes it only when it changes.
struct MaskState {
  uint32_t current;
  // False until the first write, so the first blit sends its mask even if it equals the initial
  // value of current.
  bool known;
};
void setMask(MaskState* state, uint32_t mask, uint32_t** cursor) {
  if (state->known && state->current == mask) return;
  put(cursor, 0x25006804);
  put(cursor, mask);
  state->current = mask;
  state->known = true;
}

// Masks off the bytes before the first wanted one: skip 1 gives 0xFFFFFF00. skip must stay below
// 4, because a shift by 32 is undefined.
uint32_t leadMask(uint32_t skip) { return 0xFFFFFFFFu << (8 * skip); }
// Keeps the low bytes: 3 gives 0x00FFFFFF. Four or more is a case of its own to avoid the shift by
// 32. Both masks combine for a run inside one dword: skip 1 with 2 bytes gives 0xFFFFFF00 &
// 0x00FFFFFF = 0x00FFFF00.
uint32_t trailMask(uint32_t bytes) { return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }

// One side of a 2D copy: the allocation offset of its current line and the
// element position in it.
struct Side {
  const CilAllocRecord* record;
  // Stays a multiple of 64: it starts rounded down and moves by whole lines.
  uint32_t line;
  // Counted in elements of 2 or 4 bytes, not in bytes.
  uint32_t position;
};

// Pitch in the low 16 bits, format in bits 16-23: 16320 with format 80 gives 0x00503FC0.
uint32_t formatWord(uint32_t pitch, uint32_t format) { return (pitch & 0xFFFF) | (format & 0xFF) << 16; }

uint32_t* writeEntries(const CilUpdateRequest* q, CilDevice* device, uint32_t descriptorBase, uint32_t* cursor,
                       bool withReferences);

// Tests sourceFlags, not flags: the same value 0x200 in flags means a deferred sync.
bool viewSource(const CilUpdateRequest* q) { return (q->sourceFlags & kCilUpdateViewSource) != 0; }

constexpr uint32_t kViewCompanionFlag = 0x4000;
constexpr uint32_t kResourceAlternateFlag = 0x1;  // state bit 0: views read the alternate allocation
constexpr uint32_t kWideViewCaps = 0x300;
constexpr uint32_t kWideViewTexels = 8192;

// Writes dwords [first, first + count) of the request's descriptor table;
// an entry's reference goes with its first dword.
void writeDescriptorDwords(CilDevice* device, const CilUpdateRequest* q, uint32_t first, uint32_t count,
                           uint32_t** cursor) {
  // A private copy limited to 16 bytes makes the entry writer produce exactly one entry per call.
  CilUpdateRequest one = *q;
  one.byteCount = 16;
  const uint32_t end = first + count;
  for (uint32_t d = first; d < end;) {
    // Splits the range at entry borders. With first 6 and count 4, dwords 2-3 of entry 1 come
    // first, then dwords 0-1 of entry 2.
    const uint32_t entry = d / 4, inEntry = d % 4;
    const uint32_t take = std::min(4 - inEntry, end - d);
    if (inEntry == 0) {
      // The entry starts here: write it whole and keep what is wanted (the
      // rest is written over by what follows).
      uint32_t* at = *cursor;
      // Four words are written even when fewer are kept, so up to three words beyond the range are
      // touched and must lie in reserved room.
      cilWriteViewDescriptors(&one, device, entry, at);
      *cursor = at + take;
    } else {
      // The reference went with the entry's first dword already.
      uint32_t scratch[4];
      // The scratch array is on the stack, so recording a reference to a place in it would be
      // meaningless.
      writeEntries(&one, device, entry, scratch, false);
      std::memcpy(*cursor, scratch + inEntry, take * 4u);
      *cursor += take;
    }
    d += take;
  }
}

uint32_t* writeEntries(const CilUpdateRequest* q, CilDevice* device, uint32_t descriptorBase, uint32_t* cursor,
                       bool withReferences) {
  const auto* views = static_cast<CilViewDesc* const*>(q->source);
  // An entry is 16 bytes and a remainder is dropped: 40 bytes give 2 entries.
  const uint32_t entries = q->byteCount / 16;
  const uint32_t caps = capsOf(device);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t index = descriptorBase + i;
    const uint32_t slot = q->descriptorSlotBase + index;
    // A null source array counts as an array of missing views.
    const CilViewDesc* view = views ? views[index] : nullptr;
    uint32_t* entry = cursor;
    if (!view) {
      if (withReferences) cmAddPatchRef(device->cmContext, q->descriptorSlotKind, entry, slot);
      cursor[0] = 0x10000000;
      cursor[1] = cursor[2] = cursor[3] = 0;
      cursor += 4;
      continue;
    }
    const CilResource* resource = view->resource;
    // With the companion flag the reference goes to the samples resource of the colour group,
    // while the descriptor words still come from the view itself.
    if (resource && (view->words[0] & kViewCompanionFlag) && resource->colourGroup && resource->colourGroup->samples)
      resource = resource->colourGroup->samples;
    // Read after the switch above, so the state of the resource actually referenced decides.
    const bool alternate = resource && (resource->state & kResourceAlternateFlag);
    const CilAllocRecord* record = nullptr;
    if (resource && resource->allocations)
      record = alternate && resource->allocationRecordCount > 1 ? &resource->allocations[1] : &resource->allocations[0];
    if (withReferences && record && record->allocation)
      cmAddAllocationRef(device->cmContext, q->descriptorSlotKind, entry, record->allocation, slot, 0, 0, 0);
    uint32_t w0 = view->words[kCilTexA], w1 = view->words[kCilTexW], w2 = view->words[kCilTexD],
             w3 = view->words[kCilTexE];
    // A 1D view too wide for one line is described as rows of 8192 texels.
    if ((caps & kWideViewCaps) && view->dimension == 1 && view->width1D > kWideViewTexels) {
      w0 = (w0 & 0xD7FFFFFFu) | 0x10000000u;
      // Puts the row count, rounded up, in the bits from 16 on. For a width of 10000: 80000 +
      // 0xFFF8 = 0x23878, and masking leaves 0x22000, which is 2 rows plus bit 13.
      w1 = ((view->width1D * 8 + 0xFFF8u) & ~0xDFFFu) | 0x2000u;
      w3 = (w3 & ~0x1FFFu) | (view->words[0] & 0xF80u);
    }
    // Changes the local word only; the view keeps its bit for use with the first allocation.
    if (alternate) w3 &= ~(1u << 18);
    cursor[0] = w0;
    cursor[1] = w1;
    cursor[2] = w2;
    cursor[3] = w3;
    cursor += 4;
  }
  return cursor;
}

}  // namespace

uint32_t* cilWriteViewDescriptors(const CilUpdateRequest* request, CilDevice* device, uint32_t descriptorBase,
                                  uint32_t* cursor) {
  return writeEntries(request, device, descriptorBase, cursor, true);
}

HRESULT cilCreateUploadStaging(CilUpdateRequest* q, CilDevice* device, CilAllocRecord* record) {
  cilRetireResources(device, 0);
  // Gives the staging data the target's position within 64 bytes: target offset 100 gives lead 36.
  // Copies from it then never need the 2D route for alignment reasons.
  const uint32_t lead = q->targetOffset % 64;
  *record = {};
  CilAllocDesc desc = {q->byteCount + lead, kStagingFlags, kStagingPlacement, kStagingKind, nullptr, record, 1, 0};
  HRESULT status = cilAllocGpuMemory(&desc, device);
  if (status < 0) return status;
  MmLockRequest lock = {};
  lock.allocation = record->allocation;
  lock.flags = kLockForWrite;
  status = mmLock(device->cmContext, &lock);
  // A lock that succeeds without an address also counts as a failure. The allocation is freed
  // here, since the request does not name it yet.
  if (status < 0 || !lock.cpuAddress) {
    cilFreeGpuMemory(record, device);
    return status < 0 ? status : kFail;
  }
  if (q->byteCount && q->source)
    std::memcpy(static_cast<uint8_t*>(lock.cpuAddress) + lead, static_cast<const uint8_t*>(q->source) + q->sourceOffset,
                q->byteCount);
  SvcAllocation* allocation = record->allocation;
  MmUnlockRequest unlock = {1, &allocation};
  mmUnlock(device->cmContext, &unlock);
  // The request changes only after everything has succeeded. sourceOffset had to keep its old
  // value until the copy above was done.
  q->staging = record;
  q->sourceOffset = lead;
  return 0;
}

HRESULT cilUploadByCopyEngine(CilDevice* device, CilUpdateRequest* q, uint32_t** cursor) {
  preSync(device, q, false, cursor);
  // A sync asked for only in sourceFlags is forced, so it ignores deferral.
  if (!(q->flags & kCilUpdateSync) && (q->sourceFlags & kCilUpdateSync)) preSync(device, q, true, cursor);
  const CilAllocRecord* staging = q->staging;
  const CilAllocRecord* target = q->target;
  // Mode 7 has bit 0 set and 3 in the bits above it, which gives kind 0x73; with bit 0 clear the
  // kind is 2.
  const uint32_t targetKind = (q->targetSlotMode & 1) ? 0x70u | ((q->targetSlotMode >> 1) & 0xF) : 2u;
  const bool dwordForm = isClass14(device) || (staging && (staging->flagsWord & 4)) || (target->flagsWord & 4);
  uint32_t from = q->sourceOffset, to = q->targetOffset;
  // Two million bytes become pieces of 1048512 and 951488; zero bytes emit no copy packet.
  for (uint32_t left = q->byteCount; left;) {
    const uint32_t piece = std::min(left, kCopyPiece);
    uint32_t* packet = *cursor;
    put(cursor, 0x30000000u | piece << 4 | (dwordForm ? 4u : 0u));
    // packet + 1 and packet + 2 are the source and target address words, and each is referenced
    // just before it is written.
    reference(device, 1, packet + 1, staging, 0, from);
    put(cursor, (staging ? staging->addressWord : 0) + from);
    reference(device, targetKind, packet + 2, target, 1, to);
    put(cursor, target->addressWord + to);
    from += piece;
    to += piece;
    left -= piece;
  }
  postSync(device, q, false, cursor);
  cmAddPatchRef(device->cmContext, 1, *cursor, 0);
  cmAddPatchRef(device->cmContext, targetKind, *cursor, 0);
  return 0;
}

HRESULT cilUploadBy2DCopy(CilDevice* device, CilUpdateRequest* q, uint32_t** cursor) {
  const CilAllocRecord* staging = q->staging;
  const CilAllocRecord* target = q->target;
  if (!staging) return kFail;
  // Must come before the subtractions below, which would wrap for an offset past the end. Such a
  // request copies nothing and still succeeds.
  if (q->sourceOffset > staging->size || q->targetOffset > target->size) return 0;
  uint32_t count = std::min({q->byteCount, staging->size - q->sourceOffset, target->size - q->targetOffset});
  // The set bits show where the two offsets disagree. Offsets 6 and 4 differ by 2 and need 16-bit
  // elements; 5 and 9 agree in the low two bits and can use dwords. An odd difference fits neither
  // and is refused before a command is written.
  const uint32_t differ = q->sourceOffset ^ q->targetOffset;
  if (differ & 1) return kCilUpdateOddOffsets;
  const uint32_t element = (differ & 3) ? 2 : 4;
  const uint32_t lineBytes = element == 4 ? kLine4 : kLine2;
  const uint32_t format = element == 4 ? 80 : 82;
  const uint32_t lineElements = lineBytes / element;
  Side src = {staging, q->sourceOffset & ~63u, (q->sourceOffset & 63) / element};
  Side dst = {target, q->targetOffset & ~63u, (q->targetOffset & 63) / element};
  // A short run gets a pitch that just covers it: offset 100 with 200 bytes gives 36 + 200 = 236.
  auto pitchOf = [lineBytes, count](uint32_t offset) { return std::min(lineBytes, (offset & 63) + count); };

  preSync2D(device, q);
  put(cursor, 0x25000424);
  put(cursor, 0);
  uint32_t* packet = *cursor;
  put(cursor, 0x25036830);
  reference(device, 2, packet + 1, target, 1, dst.line);
  put(cursor, target->addressWord + dst.line);
  put(cursor, formatWord(pitchOf(q->targetOffset), format));
  reference(device, 1, packet + 3, staging, 0, src.line);
  put(cursor, staging->addressWord + src.line);
  put(cursor, formatWord(pitchOf(q->sourceOffset), format));

  MaskState mask = {0, false};
  auto blit = [&](uint32_t byteMask, uint32_t width, uint32_t rows) {
    setMask(&mask, byteMask, cursor);
    put(cursor, 0x11CC2100);
    put(cursor, src.position);
    put(cursor, dst.position);
    put(cursor, (width & 0x1FFF) | (rows & 0x1FFF) << 13);
  };
  // Moves a side on by whole lines and writes its new line address.
  auto moveLine = [&](Side* side, bool isTarget, uint32_t lines, uint32_t left) {
    side->line += lines * lineBytes;
    side->position = 0;
    uint32_t* at = *cursor;
    put(cursor, isTarget ? 0x25016830 : 0x25016838);
    reference(device, isTarget ? 2 : 1, at + 1, side->record, isTarget ? 1 : 0, side->line);
    put(cursor, side->record->addressWord + side->line);
    // The pitch shrinks only when less than a line remains, so blits of several rows still find
    // the full line pitch.
    put(cursor, formatWord(std::min(lineBytes, left), format));
  };
  // The two sides may start at different positions and reach their line ends at different times,
  // so each is moved on its own.
  auto advance = [&](uint32_t elements, uint32_t left) {
    src.position += elements;
    dst.position += elements;
    if (src.position >= lineElements) moveLine(&src, false, 1, left);
    if (dst.position >= lineElements) moveLine(&dst, true, 1, left);
  };

  uint32_t left = count;
  // The source offset serves for both sides, because they agree in these low bits.
  const uint32_t skip = q->sourceOffset & (element - 1);
  if (skip && left) {
    // With dwords, skip 1 and 10 bytes left, take is 3 and the mask 0xFFFFFF00; both sides then
    // advance by one whole element.
    const uint32_t take = std::min(left, element - skip);
    blit(leadMask(skip) & trailMask(skip + take), 1, 1);
    left -= take;
    advance(1, left);
  }
  while (left >= element) {
    const uint32_t whole = left / element;
    // Only when both sides stand at a line start can whole rows go in one blit.
    if (src.position == 0 && dst.position == 0 && whole >= lineElements) {
      const uint32_t rows = std::min(whole / lineElements, kMaxRows);
      blit(0xFFFFFFFFu, lineElements, rows);
      left -= rows * lineBytes;
      moveLine(&dst, true, rows, left);
      moveLine(&src, false, rows, left);
      continue;
    }
    // Stops at whichever line end comes first, so a position never passes lineElements.
    const uint32_t run = std::min({whole, lineElements - src.position, lineElements - dst.position});
    blit(0xFFFFFFFFu, run, 1);
    left -= run * element;
    advance(run, left);
  }
  if (left) blit(trailMask(left), 1, 1);
  postSync(device, q, true, cursor);
  // Opens the byte mask again, since the last blit may have narrowed it.
  put(cursor, 0x25006804);
  put(cursor, 0xFFFFFFFF);
  return 0;
}

HRESULT cilUploadInlineWrite(CilDevice* device, CilUpdateRequest* q, uint32_t** cursor) {
  preSync(device, q, false, cursor);
  const auto* data = static_cast<const uint8_t*>(q->source) + q->sourceOffset;
  // Data travels in pairs of dwords, so this routine needs a count that is a multiple of 8; the
  // route choice sends other sizes to the 2D form.
  uint32_t n = q->byteCount / 4;
  uint32_t to = q->targetOffset;
  auto packet = [&](uint32_t header, uint32_t at, const uint8_t* bytes, uint32_t dwords) {
    uint32_t* p = *cursor;
    put(cursor, header);
    reference(device, 100, p + 1, q->target, 1, at);
    put(cursor, q->target->addressWord + at);
    if (viewSource(q)) {
      writeDescriptorDwords(device, q, static_cast<uint32_t>(bytes - data) / 4, dwords, cursor);
      return;
    }
    std::memcpy(*cursor, bytes, dwords * 4u);
    *cursor += dwords;
  };
  const uint8_t* from = data;
  // 1024 dwords are 512 pairs, the most the 9-bit count field holds. The fixed header equals the
  // formula below: 511 << 1 | 1 = 0x3FF.
  while (n > 1023) {
    packet(0x414403FF, to, from, 1024);
    to += 4096;
    from += 4096;
    n -= 1024;
  }
  // Six dwords are 3 pairs, stored as 2, which gives header 0x41440005.
  if (n > 1) packet(0x41440001u | ((n / 2 - 1) & 0x1FF) << 1, to, from, n / 2 * 2);
  // Writes the start of the data to the start of the target once more, at most 4096 bytes. The
  // lower bound keeps units - 1 from wrapping, the upper one keeps the read inside the data.
  if ((capsOf(device) & kCilCapsDoubledAutoClear) && q->repeatLength >= 8 && q->repeatLength < q->byteCount) {
    const uint32_t units = std::min(q->repeatLength / 8, 512u);
    packet(0x41440001u | ((units - 1) & 0x1FF) << 1, q->targetOffset, data, units * 2);
  }
  postSync(device, q, false, cursor);
  return 0;
}

HRESULT cilUploadInline2D(CilDevice* device, CilUpdateRequest* q, uint32_t** cursor) {
  preSync2D(device, q);
  const auto* data = static_cast<const uint8_t*>(q->source) + q->sourceOffset;
  const uint32_t lineDwords = kLine4 / 4;
  uint32_t line = q->targetOffset & ~63u;
  uint32_t position = (q->targetOffset & 63) / 4;
  put(cursor, 0x25000424);
  put(cursor, 0);
  uint32_t* p = *cursor;
  put(cursor, 0x25016830);
  reference(device, 2, p + 1, q->target, 1, line);
  put(cursor, q->target->addressWord + line);
  put(cursor, formatWord(kLine4, 80));

  MaskState mask = {0, false};
  auto blit = [&](uint32_t byteMask, uint32_t width, uint32_t rows, const uint8_t* bytes, uint32_t lane) {
    setMask(&mask, byteMask, cursor);
    const uint32_t dwords = width * rows;
    put(cursor, 0x11CC2600);
    put(cursor, position & 0xFFF);
    put(cursor, (width & 0x1FFF) | (rows & 0x1FFF) << 13);
    put(cursor, 0x14000000u | (dwords & 0x3FFFFFF));
    if (viewSource(q) && !lane) {
      writeDescriptorDwords(device, q, static_cast<uint32_t>(bytes - data) / 4, dwords, cursor);
    } else if (lane || dwords == 1) {
      // A partial dword is built in a zeroed word, with its bytes shifted to their lane; the byte
      // mask keeps the padding out of the target.
      uint32_t word = 0;
      std::memcpy(reinterpret_cast<uint8_t*>(&word) + lane, bytes, std::min<uint32_t>(4 - lane, 4));
      put(cursor, word);
    } else {
      std::memcpy(*cursor, bytes, dwords * 4u);
      *cursor += dwords;
    }
  };
  auto moveOn = [&](uint32_t dwords) {
    position += dwords;
    if (position < lineDwords) return;
    // A blit of several rows may pass many lines: two full rows from position 0 give 8160 dwords,
    // so line grows by 32640 and position returns to 0. Only the address is rewritten; the pitch
    // stays at a full line.
    line += (position / lineDwords) * kLine4;
    position %= lineDwords;
    uint32_t* at = *cursor;
    put(cursor, 0x25006830);
    reference(device, 2, at + 1, q->target, 1, line);
    put(cursor, q->target->addressWord + line);
  };

  uint32_t left = q->byteCount;
  const uint8_t* from = data;
  const uint32_t skip = q->targetOffset & 3;
  if (skip && left) {
    const uint32_t take = std::min(left, 4 - skip);
    uint8_t bytes[4] = {};
    std::memcpy(bytes, from, take);
    blit(leadMask(skip) & trailMask(skip + take), 1, 1, bytes, skip);
    from += take;
    left -= take;
    moveOn(1);
  }
  while (left >= 4) {
    uint32_t width, rows;
    // Single rows until the position is at a line start with a full line left; from position 9 at
    // most 4071 dwords fit.
    if (position > 0 || left < kLine4) {
      width = std::min(left / 4, lineDwords - position);
      rows = 1;
    } else {
      width = lineDwords;
      rows = std::min(left / kLine4, kMaxRows);
    }
    blit(0xFFFFFFFFu, width, rows, from, 0);
    from += width * rows * 4;
    left -= width * rows * 4;
    moveOn(width * rows);
  }
  if (left) {
    uint8_t bytes[4] = {};
    std::memcpy(bytes, from, left);
    blit(trailMask(left), 1, 1, bytes, 0);
  }
  postSync(device, q, true, cursor);
  put(cursor, 0x25006804);
  put(cursor, 0xFFFFFFFF);
  cmAddPatchRef(device->cmContext, 2, *cursor, 0);
  return 0;
}

namespace {

using UploadRoutine = HRESULT (*)(CilDevice*, CilUpdateRequest*, uint32_t**);
// Indexed by route: bit 0 selects the 2D engine, bit 1 data carried inside the command buffer. The
// order must match the route arithmetic in cilUpdateResourceData.
constexpr UploadRoutine kRoutines[4] = {cilUploadByCopyEngine, cilUploadBy2DCopy, cilUploadInlineWrite,
                                        cilUploadInline2D};

uint32_t reservationFor(uint32_t route, const CilUpdateRequest* q, HRESULT* refuse) {
  const uint32_t count = q->byteCount;
  const uint32_t differ = q->sourceOffset ^ q->targetOffset;
  switch (route) {
    // A dword count. One step per 512 KiB is more than the number of pieces of nearly 1 MiB, and
    // 30 more steps cover the syncs.
    case 0: return ((count >> 19) + 30) * 10;
    case 1:
      // 66830400 bytes is 4095 lines of 16320, the largest single blit. With equal alignment both
      // sides reach line starts together, so few blits are needed.
      if ((differ & 63) == 0) return (count / 66830400 + 12) * 12;
      if (differ & 1) {
        *refuse = kCilUpdateOddOffsets;
        return 0;
      }
      if (differ & 2) return count / kLine2 * 18 + 150;
      return count / kLine4 * 18 + 150;
    default: return ((q->repeatLength + count) >> 2) * 2 + 200;
  }
}

}  // namespace

HRESULT cilUpdateResourceData(CilUpdateRequest* q, CilDevice* device, uint32_t** cursor) {
  if (!q || !q->target || !device || !device->cmContext) return static_cast<HRESULT>(0x80070057u);
  CmContext* context = device->cmContext;
  const bool severalGpus = device->gpuCount > 1;
  CilAllocRecord ownStaging = {};
  bool owned = false;
  // Does nothing unless staging was made here. It also clears the staging fields, so a caller that
  // reuses the request must set sourceOffset again.
  auto releaseOwn = [&] {
    if (!owned) return;
    // The copy may still be ahead of the chip: the allocation goes once the
    // buffer that carries it has passed its fence.
    osFreeMem(ownStaging.instances);
    ownStaging.instances = nullptr;
    cilReleaseAfterBuffer(device, ownStaging.allocation);
    ownStaging.allocation = nullptr;
    q->staging = nullptr;
    q->sourceOffset = 0;
    owned = false;
  };

  uint32_t route = 0;
  if (!q->staging) {
    uint32_t limit = device->inlineUploadLimit & 0x3FFFFFFF;
    // Room is reserved before the choice, and the limit is then read again so that a change made
    // while reserving counts.
    if (q->byteCount <= limit && !cursor) {
      uint32_t* probe = nullptr;
      CmSpaceRequest room = {0, (q->byteCount / 4) * 2 + 200, 0, 0, &probe, {0, 0}};
      if (cmReserveSpace(context, &room) < 0) return kFail;
      limit = device->inlineUploadLimit & 0x3FFFFFFF;
    }
    if (q->byteCount <= limit || q->force2D) {
      route = 2;
    } else {
      const HRESULT status = cilCreateUploadStaging(q, device, &ownStaging);
      if (status < 0) {
        q->staging = nullptr;
        return status;
      }
      owned = true;
    }
  }
  const uint32_t kind = q->flags & 0xFF;
  // Adds the 2D bit to whichever source was chosen: 0 becomes 1 and 2 becomes 3.
  if (q->force2D || kind == 13 || kind == 18 || kind == 22) route |= 1;
  // Concerns staging supplied by the caller; staging made here already matches the target within
  // 64 bytes.
  if (route == 0 && ((q->sourceOffset ^ q->targetOffset) & 31)) route = 1;
  // Target offset 4 with 16 bytes goes to the 2D form, since the inline write takes only aligned
  // 8-byte units.
  if (route == 2 && ((q->targetOffset | q->byteCount) & 7)) route = 3;

  uint32_t* own = nullptr;
  uint32_t** at = cursor;
  if (!cursor) {
    HRESULT refuse = 0;
    const uint32_t dwords = reservationFor(route, q, &refuse);
    if (refuse < 0) {
      releaseOwn();
      return refuse;
    }
    CmSpaceRequest request = {0, dwords, 0, 0, &own, {0, 0}};
    if (cmReserveSpace(context, &request) < 0) {
      releaseOwn();
      return kFail;
    }
    at = &own;
  }
  uint32_t* start = *at;
  const bool unit0 = device->fastClearEnables[0] & kFastClearBit;
  const bool unit1 = device->fastClearEnables[1] & kFastClearBit;
  if (unit0 || unit1 || severalGpus) {
    put(at, device->controlWords[30]);  // 0x54005803
    if (unit0 || severalGpus) {
      // A masked write: value 0 under mask 0x40000 clears bit 18 alone. With several GPUs both
      // units are cleared whatever this device's copy says, but only those set in it are turned on
      // again below.
      put(at, 0x250059A5);
      put(at, 0);
      put(at, 0x40000);
    }
    if (unit1 || severalGpus) {
      put(at, 0x250059A9);
      put(at, 0);
      put(at, 0x40000);
    }
  }
  // The status is kept, not acted on, so the bits are restored and the words committed even after
  // a failure.
  const HRESULT status = kRoutines[route](device, q, at);
  if (unit0) {
    put(at, 0x250059A5);
    put(at, 0xFFFFFFFF);
    put(at, 0x40000);
  }
  if (unit1) {
    put(at, 0x250059A9);
    put(at, 0xFFFFFFFF);
    put(at, 0x40000);
  }
  if (!cursor) {
    // Commits only the words written, not the larger reservation. With a caller's cursor the
    // commit is the caller's task.
    CmSpaceRequest commit = {0, static_cast<uint32_t>(*at - start), 0, 0, nullptr, {0, 0}};
    cmCommitSpace(context, &commit);
  }
  releaseOwn();
  return status;
}

}  // namespace zticd
