// The engine's 3D packets: one-dword command words, draws, the back end's
// draw lists (sequential, bound-index and inline-index forms) and draw
// triggers (logged with a copy of the register file they fire with and the
// target addresses they reference), and the inline memory write. Register
// writes themselves run in command_processor.cpp; their stores are noted
// here for the trace.
#include <algorithm>
#include <cstdio>

#include "adapter_engine.h"
#include "draw_pipeline.h"

namespace ztplat {

namespace {

// Counts draws, not bytes: each record holds a copy of the whole register file (32 x 256 dwords,
// 32 KiB), so a full log keeps 8 MiB of registers. Further draws still execute but leave no record
// until adapterClearDrawLog makes room.
constexpr size_t kDrawLogCapacity = 256;
constexpr size_t kStoreLogCapacity = 1u << 18;
// isCommandWord masks this bit out, so top bytes 0x54 and 0xD4 both pass as command words; the bit
// alone decides whether the word also fires a draw trigger.
constexpr uint32_t kTriggerBit = 0x80000000u;
// Draw-list header bit 21: a polygon, or a list whose entries carry edge flags.
constexpr uint32_t kPolygonBit = 0x200000u;

// 0x55004802 keeps the two-dword form the paging buffers give it (the
// images write a zero behind it).
bool isCommandWord(uint32_t w) { return (w & 0x7F000000u) == 0x54000000u; }
bool isDraw(uint32_t w) { return (w >> 24) == 0x09; }
// The low 16 bits hold the number of data dwords less one: 0x41440003 carries four, giving six
// dwords with the header and the target address.
bool isMemoryWrite(uint32_t w) { return (w & 0xFFFF0000u) == 0x41440000u; }

// The back end's draw packets: opcode 0x22 in bits 31-26 and a known index
// form in bits 4-2.
constexpr uint32_t kListInline16 = 1, kListInline32 = 2, kListSequential = 3, kListBound16 = 5, kListBound32 = 6;
uint32_t listForm(uint32_t w) { return (w >> 2) & 7; }
uint32_t listInlineCount(uint32_t w) { return (w >> 5) & 0xFFFF; }
// Forms 0, 4 and 7 are refused here, which is why the default case of drawListLength can assume a
// sequential or bound-index list.
bool isDrawList(uint32_t w) {
  if ((w >> 26) != 0x22) return false;
  const uint32_t form = listForm(w);
  return form == kListInline16 || form == kListInline32 || form == kListSequential || form == kListBound16 ||
         form == kListBound32;
}
// Two 16-bit entries share a dword, so an odd count rounds up: five entries take three dwords,
// four with the header. The forms without inline entries carry start and count, plus an instance
// count when bit 0 is set.
uint32_t drawListLength(uint32_t w) {
  switch (listForm(w)) {
    case kListInline16: return 1 + (listInlineCount(w) + 1) / 2;
    case kListInline32: return 1 + listInlineCount(w);
    default: return 3 + (w & 1);
  }
}

uint32_t reg(const AdapterEngine* e, uint32_t group, uint32_t index) { return e->registers[group * 256 + index]; }

// An address that does not translate is still recorded, as kGpuUnmapped. For local memory the
// location is the GPU address itself, otherwise the physical address.
void addReference(AdapterEngine* e, AdapterDraw* d, uint32_t role, uint64_t address) {
  AdapterGpuReference r{role, address, kGpuUnmapped, 0};
  uint64_t physical = 0;
  uint8_t* local = nullptr;
  if (adapterEngineTranslate(e, address, &physical, &local)) {
    r.place = local ? kGpuLocal : kGpuSystem;
    r.location = local ? address : physical;
  }
  d->references.push_back(r);
}

// What the targets of the register file reference as the draw fires.
void collectReferences(AdapterEngine* e, AdapterDraw* d) {
  // A target is listed only while bit 0 of its enable register is set. Colour bases drop their low
  // six bits.
  for (uint32_t i = 0; i < 8; ++i)
    if (reg(e, 22, 105 + i) & 1) addReference(e, d, kRefColour0 + i, reg(e, 22, 31 + i) & ~0x3Fu);
  // The depth and stencil bases are 18-bit counts of 16 KiB units: 0x123 in 7:11 gives address
  // 0x48C000.
  if (reg(e, 7, 10) & 1) addReference(e, d, kRefDepth, uint64_t{reg(e, 7, 11) & 0x3FFFF} << 14);
  if (reg(e, 7, 8) & 1) addReference(e, d, kRefStencil, uint64_t{reg(e, 7, 7) & 0x3FFFF} << 14);
  if (reg(e, 6, 8) & 1) addReference(e, d, kRefDepthAux, uint64_t{reg(e, 6, 7) & 0x3FFFF} << 14);
}

// `operands` must hold three dwords for the packet and list kinds, and may be null for a trigger,
// whose fields come from the command word alone. A full log returns without a sign, so callers
// compare the log's size before and after.
void recordDraw(AdapterEngine* e, const AdapterCommand& c, AdapterDrawKind kind, const uint32_t* operands) {
  if (e->draws.size() >= kDrawLogCapacity) return;
  AdapterDraw d{};
  d.kind = kind;
  d.source = c.source;
  d.position = c.position;
  d.word = c.word;
  if (kind == kDrawPacket || kind == kDrawList) {
    d.start = operands[0];
    d.count = operands[1];
    d.instances = operands[2];
  } else {
    d.group = (c.word >> 10) & 0x1F;
    d.index = (c.word >> 2) & 0xFF;
    d.op = c.word & 3;
    d.flags = (c.word >> 16) & 0xFF;
  }
  // Copied before the draw executes, so the record keeps the state the draw fired with whatever is
  // written to the registers later.
  d.registers.assign(e->registers.begin(), e->registers.end());
  collectReferences(e, &d);
  e->draws.push_back(std::move(d));
}

// A draw list: its operands, or its inline entries read from the stream.
void runDrawList(AdapterEngine* e, uint64_t address, uint32_t length, AdapterCommand* c) {
  const uint32_t w = c->word;
  const uint32_t form = listForm(w);
  // The instance count starts at 1 because a packet with bit 0 clear has no dword to overwrite it.
  uint32_t operands[3] = {0, 0, 1};
  std::vector<uint32_t> entries;
  if (form == kListInline16 || form == kListInline32) {
    operands[1] = listInlineCount(w);
    entries.reserve(operands[1]);
    for (uint32_t i = 1; i < length; ++i) {
      uint32_t v = 0;
      if (!adapterEngineRead32(e, address + 4ull * i, &v)) {
        adapterEngineStop(e, kEngineCallUnmapped, "packet words unreadable");
        return;
      }
      if (form == kListInline32) {
        entries.push_back(v);
      } else {
        entries.push_back(v & 0xFFFF);
        // With an odd count the upper half of the last dword is padding: for five entries the
        // third dword supplies only the fifth.
        if (entries.size() < operands[1]) entries.push_back(v >> 16);
      }
    }
  } else {
    for (uint32_t i = 0; i + 1 < length; ++i) {
      if (!adapterEngineRead32(e, address + 4ull * (i + 1), &operands[i])) {
        adapterEngineStop(e, kEngineCallUnmapped, "packet words unreadable");
        return;
      }
    }
  }
  c->kind = kCmdDraw;
  c->a = operands[0];
  c->b = operands[1];
  c->c = operands[2];
  adapterEngineLog(e, *c);
  // The draw ends the current block's life: the next announcement may replace it. The block's
  // address stays as it is, so this draw can still use it.
  e->vertexTextureOpen = true;
  const size_t before = e->draws.size();
  recordDraw(e, *c, kDrawList, operands);
  AdapterDraw* record = e->draws.size() == before ? nullptr : &e->draws.back();
  if (!e->discardDraws) {
    if (form == kListSequential) adapterStreamOutput(e, operands[0], operands[1]);
    DrawCall call;
    call.primitive = (w >> 22) & 0xF;
    call.form = form;
    call.first = form == kListInline16 || form == kListInline32 ? 0 : operands[0];
    call.count = operands[1];
    call.instances = (w & 1) ? operands[2] : 1;
    // Borrowed, not copied: `entries` has to stay intact until the draw returns, so it is moved
    // into the record only afterwards.
    call.inlineIndices = entries.data();
    call.polygon = (w & kPolygonBit) != 0;
    // The edge flag is the top bit of an inline entry, so its position follows the entry's width.
    if (call.polygon && form == kListInline16) call.edgeFlagBit = 0x8000u;
    if (call.polygon && form == kListInline32) call.edgeFlagBit = 0x80000000u;
    adapter3dExecuteDraw(e, call, record);
  }
  // `record` points into e->draws; appending to that vector between taking the pointer and this
  // last use could leave it dangling.
  if (!record) return;
  record->primitive = (w >> 22) & 0xF;
  record->form = form;
  record->indices = std::move(entries);
}

}  // namespace

// The four header patterns cannot overlap (top bytes 0x54 or 0xD4, 0x09, 0x88 to 0x8B, 0x41), so
// the order of the tests does not matter.
uint32_t adapter3dPacketLength(uint32_t w) {
  if (isCommandWord(w)) return 1;
  if (isDraw(w)) return 4;
  if (isDrawList(w)) return drawListLength(w);
  if (isMemoryWrite(w)) return 2 + (w & 0xFFFF) + 1;
  return 0;
}

// True means only that the header was recognised; a packet that fails part-way also returns true
// and reports through adapterEngineStop.
bool adapter3dRunPacket(AdapterEngine* e, uint64_t address, uint32_t length, AdapterCommand* c) {
  const uint32_t w = c->word;
  if (isCommandWord(w)) {
    c->kind = (w & kTriggerBit) ? kCmdDraw : kCmdCommandWord;
    // For 0x54401001 this gives group 4, index 0, and c = 0x4001: operation 1 in the low bits,
    // flags 0x40 from bit 8 up.
    c->a = (w >> 10) & 0x1F;
    c->b = (w >> 2) & 0xFF;
    c->c = (w & 3) | ((w >> 16) & 0xFF) << 8;
    adapterEngineLog(e, *c);
    adapterDepthAutoClearNoteCommand(e, w);
    if (w & kTriggerBit) {
      const size_t before = e->draws.size();
      recordDraw(e, *c, kDrawTrigger, nullptr);
      // In the clear modes a trigger clears the rectangle of the bound
      // targets; other triggers are recorded only.
      const uint32_t mode = reg(e, 0, 0);
      if (mode == 52 || mode == 53) adapter3dExecuteClear(e, e->draws.size() == before ? nullptr : &e->draws.back());
    }
    return true;
  }
  if (isDrawList(w)) {
    runDrawList(e, address, length, c);
    return true;
  }
  if (!isDraw(w) && !isMemoryWrite(w)) return false;
  uint32_t operands[3] = {};
  // The length bound matters for a memory write of a single dword, which is three dwords long and
  // has no third operand.
  for (uint32_t i = 0; i < 3 && i + 1 < length; ++i) {
    if (!adapterEngineRead32(e, address + 4ull * (i + 1), &operands[i])) {
      adapterEngineStop(e, kEngineCallUnmapped, "packet words unreadable");
      return true;
    }
  }
  if (isDraw(w)) {
    c->kind = kCmdDraw;
    c->a = operands[0];
    c->b = operands[1];
    c->c = operands[2];
    adapterEngineLog(e, *c);
    e->vertexTextureOpen = true;
    const size_t before = e->draws.size();
    recordDraw(e, *c, kDrawPacket, operands);
    if (e->discardDraws) return true;
    // The draw packet: its primitive code in bits 0-3, vertices from
    // `start` in sequence.
    DrawCall call;
    call.primitive = w & 0xF;
    call.first = operands[0];
    call.count = operands[1];
    call.instances = operands[2];
    adapter3dExecuteDraw(e, call, e->draws.size() == before ? nullptr : &e->draws.back());
    return true;
  }
  c->kind = kCmdMemoryWrite;
  c->a = operands[0];
  c->b = length - 2;
  adapterEngineLog(e, *c);
  // The whole target is checked before the first dword is stored.
  if ((c->a & 3) || !adapterEngineRangeMapped(e, c->a, 4ull * c->b)) {
    char text[96];
    std::snprintf(text, sizeof(text), "memory write of %u dwords to unmapped GPU address 0x%08x", c->b, c->a);
    adapterEngineStop(e, kEngineTransferUnmapped, text);
    return true;
  }
  // Only the target was checked beforehand: if the source becomes unreadable part-way, the dwords
  // already written stay.
  for (uint32_t i = 0; i < c->b; ++i) {
    uint32_t v = 0;
    if (!adapterEngineRead32(e, address + 4ull * (2 + i), &v)) {
      adapterEngineStop(e, kEngineCallUnmapped, "memory-write data unreadable");
      return true;
    }
    adapterEngineWrite32(e, uint64_t{c->a} + 4ull * i, v);
  }
  return true;
}

// Tagged with the log's current size, the index the packet's own entry takes while the log has
// room, so stores must be noted before the packet is logged. Flat index 5639 splits into group 22,
// index 7.
void adapter3dNoteStore(AdapterEngine* e, uint32_t flatIndex, uint32_t value, uint32_t mask) {
  if (e->registerStores.size() >= kStoreLogCapacity) return;
  e->registerStores.push_back(
      {static_cast<uint32_t>(e->log.size()), flatIndex / 256, flatIndex % 256, value, mask});
}

std::vector<AdapterDraw> adapterDrawLog(ZtAdapter* adapter) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return {};
  std::lock_guard g(e->lock);
  return e->draws;
}

// Zero is clamped to 1 here and does not select one thread per core; 200 becomes 64.
void adapterSetShaderThreads(ZtAdapter* adapter, uint32_t threads) {
  if (AdapterEngine* e = adapterEngine(adapter)) {
    std::lock_guard g(e->lock);
    e->shaderThreads = std::clamp<uint32_t>(threads, 1, 64);
  }
}

uint32_t adapterShaderThreads(ZtAdapter* adapter) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return 0;
  std::lock_guard g(e->lock);
  return e->shaderThreads;
}

// Register stores and the command log are left alone.
void adapterClearDrawLog(ZtAdapter* adapter) {
  if (AdapterEngine* e = adapterEngine(adapter)) {
    std::lock_guard g(e->lock);
    e->draws.clear();
    e->streamOutWrites.clear();
  }
}

std::vector<AdapterRegisterStore> adapterRegisterStores(ZtAdapter* adapter) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return {};
  std::lock_guard g(e->lock);
  return e->registerStores;
}

// `location` may be null and is left untouched when the address is unmapped. The returned place
// tells how to read it: a GPU address for local memory, a physical one for system memory.
AdapterGpuPlace adapterTranslateGpuAddress(ZtAdapter* adapter, uint64_t gpuAddress, uint64_t* location) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return kGpuUnmapped;
  std::lock_guard g(e->lock);
  uint64_t physical = 0;
  uint8_t* local = nullptr;
  if (!adapterEngineTranslate(e, gpuAddress, &physical, &local)) return kGpuUnmapped;
  if (location) *location = local ? gpuAddress : physical;
  return local ? kGpuLocal : kGpuSystem;
}

}  // namespace ztplat
