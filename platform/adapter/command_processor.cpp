// The adapter's command processor: the command FIFO behind MMIO 0x10000, the
// ring between the read offset and the tail, calls into DMA buffers by GPU
// address through local memory and the GART, register writes into the
// engine's register file, flush packets, fence writes and the interrupt they
// raise. It runs only when a test, the graphics-kernel stand-in or the
// simulator asks (adapterRunCommands), and every command it runs is logged.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "adapter_engine.h"
#include "ntos_control.h"

namespace ztplat {

namespace {

constexpr uint32_t kFifoWindow = 0x10000;
constexpr uint32_t kFifoWindowBytes = 0x10000;
constexpr uint32_t kEngineStatusGeneric = 0x3009C;
constexpr uint32_t kEngineStatusKorvu = 0x3005C;
constexpr uint32_t kKorvuRead = 0x30048;
constexpr uint32_t kKorvuTail = 0x3004C;
constexpr uint32_t kKorvuSize = 0x30050;
constexpr uint32_t kKorvuBase = 0x30054;
constexpr uint32_t kCommandsStart = 64;
// A range packet (cache flush or invalidate) naming register 10:18: the
// vertex stage's texture descriptors. It announces the block the stage
// reads when it directly follows the flush of engine group 22: the five
// dwords 0x55000008, v, 0x55360004, v, 0x18040000, or the one-dword
// class-14 flush 0x4403xxxx. Within a cache flush sequence (the paging
// flush) it follows another range packet and names no block.
constexpr uint32_t kVertexTextureRange = 0x56002848;
constexpr uint32_t kAnnouncingFlushGroup = 22;
constexpr uint32_t kAnnouncingFlushMask = 0xFFFF0000, kAnnouncingFlush = 0x44030000;
constexpr uint32_t kMaxDepth = 4;
constexpr size_t kLogCapacity = 1u << 16;
constexpr uint32_t kFenceInterrupt = 0x8000;
constexpr uint32_t kFenceStatus2 = 0x4;
constexpr uint32_t kEngineResetRegister = 0x8524;
constexpr uint32_t kEngineResetBit = 0x8000;
// Dwords of 2D work per run of the command processor (one pumped step of
// the graphics kernel, a millisecond of virtual time): 1 MB.
constexpr uint64_t kWorkPerRun = 1u << 18;

std::mutex& tableLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::map<ZtAdapter*, std::unique_ptr<AdapterEngine>>& table() {
  static auto* t = new std::map<ZtAdapter*, std::unique_ptr<AdapterEngine>>;
  return *t;
}

inline void logCommand(AdapterEngine* e, const AdapterCommand& c) {
  if (e->log.size() < kLogCapacity) e->log.push_back(c);
}

void stop(AdapterEngine* e, uint32_t code, const std::string& text) {
  if (e->status) return;
  e->status = code;
  e->statusText = text;
  adapterRegPoke(e->adapter, kAdapterMmio, e->korvu ? kEngineStatusKorvu : kEngineStatusGeneric, 4,
                 0x80000000u | code);
}

bool translateGart(AdapterEngine* e, uint64_t address, uint64_t* physical);

// Local memory is the common case and takes no call; the GART walk is out of line.
inline bool translate(AdapterEngine* e, uint64_t address, uint64_t* physical, uint8_t** local) {
  if (address + 4 <= e->localSize) {
    *local = e->vram + address;
    return true;
  }
  *local = nullptr;
  return translateGart(e, address, physical);
}

bool translateGart(AdapterEngine* e, uint64_t address, uint64_t* physical) {
  if (!e->gartEntries || address < e->gartGpuBase) return false;
  const uint64_t index = (address - e->gartGpuBase) / 4096 + e->gartFirstSystem;
  if (index >= e->gartEntries) return false;
  uint32_t entry = 0;
  if (e->gartLocalTable) {
    if (e->gartTable + index * 4 + 4 > e->localSize) return false;
    std::memcpy(&entry, e->vram + e->gartTable + index * 4, 4);
    if (!(entry & 0x4)) return false;
  } else if (!ntosPhysicalRead(e->gartTable + index * 4, &entry, 4) || !(entry & 0x4)) {
    return false;
  }
  *physical = (uint64_t{(entry >> 4) & 0xFFFFF} << 12) | (uint64_t{(entry >> 24) & 0xF} << 32);
  *physical += address & 0xFFF;
  return true;
}

// The engine reads and writes memory in whole 32-bit words, as the chip's
// memory interface does: a processor that reads a fence, a query result or
// a sync word never sees half of a store, and a word the engine stores is
// ordered after everything the engine wrote before it (release), so that
// the processor's acquire read of a fence sees the work it fences.
inline bool read32(AdapterEngine* e, uint64_t address, uint32_t* value) {
  if (address & 3) return false;
  uint64_t physical = 0;
  uint8_t* local = nullptr;
  if (!translate(e, address, &physical, &local)) return false;
  if (local) {
    *value = __atomic_load_n(reinterpret_cast<const uint32_t*>(local), __ATOMIC_ACQUIRE);
    return true;
  }
  return ntosPhysicalRead(physical, value, 4);
}

bool write32(AdapterEngine* e, uint64_t address, uint32_t value) {
  if (address & 3) return false;
  uint64_t physical = 0;
  uint8_t* local = nullptr;
  if (!translate(e, address, &physical, &local)) return false;
  if (local) {
    __atomic_store_n(reinterpret_cast<uint32_t*>(local), value, __ATOMIC_RELEASE);
    return true;
  }
  return ntosPhysicalWrite(physical, &value, 4);
}

// Every byte of [address, address + bytes) reaches memory: each page the
// range touches and its last dword translate.
bool rangeMapped(AdapterEngine* e, uint64_t address, uint64_t bytes) {
  if (bytes == 0) return true;
  const uint64_t end = address + bytes;
  if (end < address) return false;
  uint64_t physical = 0;
  uint8_t* local = nullptr;
  for (uint64_t page = address & ~uint64_t{0xFFF}; page < end; page += 4096) {
    if (!translate(e, page < address ? address : page, &physical, &local)) return false;
  }
  return translate(e, (end - 1) & ~uint64_t{3}, &physical, &local);
}

// Host bytes behind a dword-aligned GPU address, up to the end of its page.
uint8_t* hostBytes(AdapterEngine* e, uint64_t address, uint32_t* span) {
  *span = 4096 - static_cast<uint32_t>(address & 0xFFF);
  uint64_t physical = 0;
  uint8_t* local = nullptr;
  if (!translate(e, address, &physical, &local)) return nullptr;
  if (local) {
    const uint64_t left = e->localSize - address;
    if (left < *span) *span = static_cast<uint32_t>(left);
    return local;
  }
  return static_cast<uint8_t*>(ntosPhysicalToHost(physical, *span));
}

// The DMA copy packet: the dword form (bit 2) moves whole dwords, the byte
// form any run of bytes, first to last.
bool isTransfer(uint32_t w) { return (w & 0xFF00000Bu) == 0x30000000u; }
bool isDwordTransfer(uint32_t w) { return (w & 4u) != 0; }
void runTransfer(AdapterEngine* e, const uint32_t* words, AdapterCommand* c) {
  c->kind = kCmdTransfer;
  c->a = words[1];
  c->b = words[2];
  c->c = (words[0] >> 4) & 0xFFFFF;
  logCommand(e, *c);
  char text[128];
  if (isDwordTransfer(words[0]) && ((c->a | c->b | c->c) & 3)) {
    std::snprintf(text, sizeof(text), "copy of 0x%x bytes from 0x%08x to 0x%08x is not dword aligned", c->c, c->a,
                  c->b);
    stop(e, kEngineTransferUnmapped, text);
    return;
  }
  if (!rangeMapped(e, c->a, c->c) || !rangeMapped(e, c->b, c->c)) {
    std::snprintf(text, sizeof(text), "copy of 0x%x bytes from 0x%08x to 0x%08x reaches unmapped memory", c->c, c->a,
                  c->b);
    stop(e, kEngineTransferUnmapped, text);
    return;
  }
  // A page at a time where both sides have host bytes behind them.
  uint64_t from = c->a, to = c->b;
  for (uint32_t left = c->c; left;) {
    uint32_t fromSpan = 0, toSpan = 0;
    const uint8_t* p = hostBytes(e, from, &fromSpan);
    uint8_t* q = hostBytes(e, to, &toSpan);
    const uint32_t n = std::min(left, std::min(fromSpan, toSpan));
    if (p && q) {
      std::memmove(q, p, n);
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        uint64_t fromPhysical = 0, toPhysical = 0;
        uint8_t* fromLocal = nullptr;
        uint8_t* toLocal = nullptr;
        uint8_t v = 0;
        const uint64_t f = from + i, t = to + i;
        if (!translate(e, f & ~uint64_t{3}, &fromPhysical, &fromLocal) ||
            !translate(e, t & ~uint64_t{3}, &toPhysical, &toLocal))
          break;
        if (fromLocal)
          v = fromLocal[f & 3];
        else
          ntosPhysicalRead(fromPhysical + (f & 3), &v, 1);
        if (toLocal)
          toLocal[t & 3] = v;
        else
          ntosPhysicalWrite(toPhysical + (t & 3), &v, 1);
      }
    }
    from += n;
    to += n;
    left -= n;
  }
}

// A run of dwords the processor reads packets from.
struct Stream {
  AdapterCommandSource source;
  uint64_t base;      // GPU address of dword 0
  uint32_t dwords;    // dwords readable from base
  uint64_t position;  // what the log names dword 0 (ring offset or GPU address)
};

// Data dwords after a register-write header: count values, or with bit 0
// set count (value, mask) pairs.
// The context save and load words of the kernel's context-switch lists
// (the Korvu forms beside them); the address word follows each.
constexpr uint32_t kContextSave = 0x28008000u;
constexpr uint32_t kContextSaveKorvu = 0x29000000u;
constexpr uint32_t kContextLoad = 0x25000003u;
constexpr uint32_t kContextLoadKorvu = 0x29800000u;

uint32_t registerWriteData(uint32_t w) {
  const uint32_t count = ((w >> 16) & 0xFF) + 1;
  return (w & 1) ? 2 * count : count;
}

// The n-th register of a write that starts at (block, index), wrapping as
// the file does: only the bits set in the mask change.
constexpr uint32_t kGartOffsetRegister = 2 * 256 + 199;

void storeRegister(AdapterEngine* e, uint32_t block, uint32_t index, uint32_t n, uint32_t value, uint32_t mask) {
  const uint32_t flat = (block * 256 + index + n) % e->registers.size();
  uint32_t& r = e->registers[flat];
  r = (r & ~mask) | (value & mask);
  // The engine's GART registers (block 2, 199 and 200): the table's offset
  // in local memory (bits 6 and up, in 32-byte units) and, with bit 0 of
  // the second, its entry count less two in bits 12-31. Korvu's first word
  // holds a physical address instead and is left to the control interface.
  if (flat == kGartOffsetRegister + 1 && (r & 1) && !e->korvu) {
    ++e->gartSerial;
    e->gartLocalTable = true;
    e->gartTable = uint64_t{e->registers[kGartOffsetRegister] >> 6} << 5;
    e->gartEntries = ((r >> 12) & 0xFFFFF) + 2;
    e->gartFirstSystem = 0;
    e->gartGpuBase = e->localSize;
  }
  adapter3dNoteStore(e, flat, value, mask);
  adapterDepthAutoClearNoteStore(e);
  adapter2dNoteStore(e, flat);
}

// Dwords a packet takes, from its header (0 = unknown packet too short to tell).
uint32_t packetLength(uint32_t w, bool* known) {
  *known = true;
  if (w == 0) return 1;
  if (const uint32_t n = adapter3dPacketLength(w)) return n;
  if (isTransfer(w)) return 3;
  if (adapter2dIsBlit(w)) return adapter2dBlitLength(w);
  if (adapter2dIsFlip(w)) return 2;
  if ((w & 0xFFC00000u) == 0x00400000u) return (w & 0x3FFFFFu) + 1;
  switch (w >> 25) {
    case 0x10: return 2;  // call
    case 0x12:
      if (w == 0x24207402u) return 2;  // chip 14: context image pointer
      return 1 + registerWriteData(w);
    case 0x14: return 2;
    case 0x16: return 4;  // ring base
    case 0x1A: return 1;
    default: break;
  }
  switch (w >> 24) {
    case 0x18: return 1;
    case 0x43: return 4;
    case 0x44: return 1;
    case 0x48: return 1;  // a state-select word: counter snapshot kind, the stages' state written
    case 0x4C:
    case 0x4D: return 2;
    case 0x51: return 2;  // counter or predicate: the word and an address
    case 0x54: return 1;
    case 0x55: return w == 0x55000008u ? 5 : 2;
    case 0x56: return 3;  // cache flush or invalidate of a range: address, mask
    default: break;
  }
  *known = false;
  return 1 + ((w >> 16) & 0xFF);
}

bool runStream(AdapterEngine* e, const Stream& s, uint32_t depth);

// A 2D command with its pixels in the stream: the data dwords its count word
// (the last of `length`) adds, when the count word lies within `left` dwords.
bool addInlineData(AdapterEngine* e, uint64_t address, uint32_t w, uint32_t left, uint32_t* length) {
  if (w == 0x55000008u) {
    // The five dwords of a flush (the wait pair and 0x18040000) only when
    // the flush follows; an engine wait alone is two packets of two dwords
    // (0x55000008, value; 0x55200004 | group << 16, value), and what comes
    // after it is a packet of its own.
    uint32_t third = 0, fifth = 0;
    if (left < 5 || !read32(e, address + 8, &third) || !read32(e, address + 16, &fifth) || (third >> 24) != 0x55 ||
        fifth != 0x18040000u)
      *length = 2;
    return true;
  }
  if (!adapter2dIsInline(w) || *length > left) return true;
  uint32_t count = 0;
  if (!read32(e, address + 4ull * (*length - 1), &count)) return false;
  *length += adapter2dInlineDwords(count);
  return true;
}

bool write64(AdapterEngine* e, uint64_t address, uint64_t value) {
  return write32(e, address, static_cast<uint32_t>(value)) && write32(e, address + 4, static_cast<uint32_t>(value >> 32));
}

// A counter word and the address it reports to. Bit 23 marks a predicate
// (conditional rendering), which only reads. Bits 22-21 say what is stored:
// 01 opens a counted query (bits 9-0 its sequence) and stores the counter;
// 11 closes it: the samples counted meanwhile are added and the whole
// 32-byte record is written from the address on (begin value, end value at
// byte 16, completion word 1 at byte 28); any other form stores the
// counter and the completion word 12 bytes on.
void runCounter(AdapterEngine* e, const uint32_t* words, AdapterCommand* c) {
  const uint32_t w = words[0];
  c->a = words[1];
  // Bit 15 marks the stream-output offset arithmetic of a reload, which the
  // stand-in leaves to the stored position (see stream_output.cpp).
  if (w & 0x808000u) {
    c->kind = kCmdState;
    logCommand(e, *c);
    return;
  }
  c->kind = kCmdCounter;
  const uint32_t form = (w >> 21) & 3;
  const uint32_t sequence = w & 0x3FF;
  bool ok = true;
  if (form == 1) {
    e->sequenceBegin[sequence] = e->sampleCounter;
    c->b = static_cast<uint32_t>(e->sampleCounter);
    ok = write64(e, c->a, e->sampleCounter);
  } else if (form == 3) {
    e->sampleCounter += e->querySamples;
    c->b = static_cast<uint32_t>(e->sampleCounter);
    c->c = 1;
    ok = write64(e, c->a, e->sequenceBegin[sequence]) && write64(e, uint64_t{c->a} + 8, 0) &&
         write64(e, uint64_t{c->a} + 16, e->sampleCounter) && write32(e, uint64_t{c->a} + 24, 0) &&
         write32(e, uint64_t{c->a} + 28, 1);
  } else {
    c->b = static_cast<uint32_t>(e->sampleCounter);
    c->c = 1;
    ok = write64(e, c->a, e->sampleCounter) && write32(e, uint64_t{c->a} + 8, 0) &&
         write32(e, uint64_t{c->a} + 12, 1);
  }
  logCommand(e, *c);
  if (!ok) {
    char text[96];
    std::snprintf(text, sizeof(text), "counter write to unmapped GPU address 0x%08x", c->a);
    stop(e, kEngineCallUnmapped, text);
  }
}

// Runs one packet of `length` dwords at dword `at` of the stream.
void runPacket(AdapterEngine* e, const Stream& s, uint32_t at, uint32_t length, bool known, uint32_t depth) {
  uint32_t words[8] = {};
  for (uint32_t i = 0; i < length && i < 8; ++i) {
    if (!read32(e, s.base + 4ull * (at + i), &words[i])) {
      stop(e, s.source == kFromRing ? kEngineRingUnreadable : kEngineCallUnmapped, "command words unreadable");
      return;
    }
  }
  const uint32_t w = words[0];
  AdapterCommand c{kCmdUnknown, s.source, s.position + 4ull * at, w, 0, 0, 0};
  // What ran before this packet (for the announcement below); this packet
  // becomes the previous one of the next.
  const uint32_t previousWord = e->previousWord, previousFlushGroup = e->previousFlushGroup;
  e->previousWord = w;
  e->previousFlushGroup = w == 0x55000008u && length == 5 ? (words[2] >> 16) & 0x1F : 0xFFu;
  if (!known) {
    c.a = length;
    logCommand(e, c);
    return;
  }
  if (adapter3dRunPacket(e, s.base + 4ull * at, length, &c)) return;
  if (w == 0) {
    c.kind = kCmdNop;
  } else if (w == kContextSave || w == kContextSaveKorvu) {
    // The context's register file and announced block into its image.
    c.kind = kCmdState;
    c.a = words[1];
    e->contextImages[c.a] = {e->registers, e->vertexTextureBlock, e->vertexTextureOpen};
  } else if (w == kContextLoad || w == kContextLoadKorvu) {
    // An image a save wrote comes back whole; any other (the default
    // image of a context's first submission) leaves the file as it is.
    c.kind = kCmdState;
    c.a = words[1];
    const auto image = e->contextImages.find(c.a);
    if (image != e->contextImages.end()) {
      const std::array<uint32_t, 32 * 256>& saved = image->second.registers;
      // Blocks of 64 registers that match are passed over whole; the others
      // are stored register by register, in order.
      constexpr uint32_t kBlock = 64;
      for (uint32_t b = 0; b < saved.size(); b += kBlock) {
        if (std::memcmp(&saved[b], &e->registers[b], kBlock * sizeof(uint32_t)) == 0) continue;
        for (uint32_t r = b; r < b + kBlock; ++r)
          if (saved[r] != e->registers[r]) storeRegister(e, r / 256, r % 256, 0, saved[r], ~0u);
      }
      e->vertexTextureBlock = image->second.vertexTextureBlock;
      e->vertexTextureOpen = image->second.vertexTextureOpen;
    }
  } else if ((w & 0xFFC00000u) == 0x00400000u) {
    c.kind = kCmdSkip;
    c.a = length;
  } else if ((w >> 25) == 0x10) {
    c.kind = kCmdCall;
    c.a = words[1];
    c.b = ((w >> 2) & 0x1FFFFF) + 1;
    if (!e->resuming) logCommand(e, c);
    if (depth >= kMaxDepth) {
      stop(e, kEngineNestedTooDeep, "calls nested too deep");
      return;
    }
    uint32_t probe = 0;
    const uint64_t last = uint64_t{c.a} + 4ull * (c.b - 1);
    if (!read32(e, c.a, &probe) || !read32(e, last, &probe)) {
      char text[96];
      std::snprintf(text, sizeof(text), "call of %u dwords at unmapped GPU address 0x%08x", c.b, c.a);
      stop(e, kEngineCallUnmapped, text);
      return;
    }
    runStream(e, Stream{kFromBuffer, c.a, c.b, c.a}, depth + 1);
    return;
  } else if ((w >> 25) == 0x12 && w != 0x24207402u) {
    c.kind = kCmdRegisterWrite;
    c.a = (w >> 10) & 0x1F;
    c.b = (w >> 2) & 0xFF;
    const uint32_t step = (w & 1) ? 2 : 1;
    // The first eight dwords were read above; they are read again only if a
    // store of this packet changed how the stream's addresses translate.
    const uint32_t serial = e->gartSerial;
    for (uint32_t i = 1; i + step <= length; i += step) {
      uint32_t v = 0, m = ~0u;
      if (i + step <= 8 && serial == e->gartSerial) {
        v = words[i];
        if (step == 2) m = words[i + 1];
      } else if (!read32(e, s.base + 4ull * (at + i), &v) ||
                 (step == 2 && !read32(e, s.base + 4ull * (at + i + 1), &m))) {
        stop(e, kEngineCallUnmapped, "register values unreadable");
        return;
      }
      // Bit 1: the value word is the GPU address of the value.
      if ((w & 2) && !read32(e, v, &v)) {
        stop(e, kEngineCallUnmapped, "register value address unmapped");
        return;
      }
      if (i == 1) c.c = v;
      storeRegister(e, c.a, c.b, (i - 1) / step, v, m);
    }
    if (s.source == kFromFifo && c.a == 0 && c.b == 0x32) {
      e->tail = c.c;
      c.kind = kCmdTail;
    }
  } else if ((w >> 25) == 0x16) {
    c.kind = kCmdRingBase;
    c.a = words[1];
    uint32_t control[3] = {};
    bool ok = true;
    for (uint32_t i = 0; i < 3; ++i) ok = ok && read32(e, uint64_t{c.a} + 4 * i, &control[i]);
    if (!ok || (control[2] & 0x03FFF000u) == 0) {
      stop(e, kEngineRingUnreadable, "ring base unreadable");
    } else {
      e->ringGpu = c.a;
      e->ringBytes = control[2] & 0x03FFF000u;
      e->readOffset = e->tail = control[0] < e->ringBytes ? control[0] : kCommandsStart;
      e->ringKnown = true;
    }
  } else if ((w >> 24) == 0x43) {
    c.kind = kCmdFence;
    c.a = words[1];
    c.b = words[2];
    c.c = words[3];
    const bool ok = write32(e, c.a, c.b) && (e->korvu || write32(e, uint64_t{c.a} + 4, c.c));
    logCommand(e, c);
    if (!ok) {
      stop(e, kEngineCallUnmapped, "fence write to an unmapped GPU address");
      return;
    }
    if (w & kFenceInterrupt) adapterEngineRaise(e, 0, kFenceStatus2);
    return;
  } else if ((w >> 24) == 0x51) {
    runCounter(e, words, &c);
    return;
  } else if (isTransfer(w)) {
    runTransfer(e, words, &c);
    return;
  } else if (adapter2dIsBlit(w)) {
    adapter2dRunBlit(e, s.base + 4ull * at, words, &c);
  } else if (adapter2dIsFlip(w)) {
    adapter2dRunFlip(e, words, &c);
    return;
  } else if ((w >> 24) == 0x4D && adapterStreamOutStore(e, w, words[1])) {
    c.kind = kCmdState;
    c.a = words[1];
  } else if (w == kVertexTextureRange && length == 3) {
    // The range of the vertex stage's texture descriptors: the stage reads
    // them from there. Of the announcements between two draws the first is
    // the vertex stage's (its state goes out before the geometry stage's).
    c.kind = kCmdState;
    c.a = words[1];
    const bool announces = previousFlushGroup == kAnnouncingFlushGroup ||
                           (previousWord & kAnnouncingFlushMask) == kAnnouncingFlush;
    if (announces && e->vertexTextureOpen) {
      e->vertexTextureBlock = words[1];
      e->vertexTextureOpen = false;
    }
  } else if ((w >> 24) == 0x44) {
    c.kind = kCmdSync;
  } else if (w == 0x55000008u && (words[2] >> 24) == 0x55 && words[4] == 0x18040000u) {
    c.kind = kCmdFlush;
    c.a = (words[2] >> 16) & 0x1F;
    c.b = words[1];
  } else {
    c.kind = kCmdState;
    if (length > 1) c.a = words[1];
  }
  logCommand(e, c);
}

// Runs every packet of a DMA buffer or list.
bool runStream(AdapterEngine* e, const Stream& s, uint32_t depth) {
  uint32_t at = e->resuming && depth < e->resumeAt.size() ? e->resumeAt[depth] : 0;
  while (at < s.dwords && !e->status) {
    uint32_t w = 0;
    if (!read32(e, s.base + 4ull * at, &w)) {
      stop(e, kEngineCallUnmapped, "buffer word unreadable");
      return false;
    }
    bool known = true;
    uint32_t length = packetLength(w, &known);
    if (!addInlineData(e, s.base + 4ull * at, w, s.dwords - at, &length)) {
      stop(e, kEngineCallUnmapped, "buffer word unreadable");
      return false;
    }
    if (length > s.dwords - at) {
      char text[96];
      std::snprintf(text, sizeof(text), "packet 0x%08x of %u dwords runs past the buffer at 0x%08llx", w, length,
                    static_cast<unsigned long long>(s.position + 4ull * at));
      stop(e, kEngineLengthPastBuffer, text);
      return false;
    }
    runPacket(e, s, at, length, known, depth);
    if (e->yielded) {
      if (depth < e->resumeAt.size()) e->resumeAt[depth] = at;
      return false;
    }
    at += length;
  }
  return !e->status;
}

void publishReadOffset(AdapterEngine* e) {
  if (e->korvu) adapterRegPoke(e->adapter, kAdapterMmio, kKorvuRead, 4, e->readOffset);
}

// One packet of the ring at the read offset.
void runRingPacket(AdapterEngine* e) {
  const uint32_t at = e->readOffset;
  uint32_t w = 0;
  if (!read32(e, uint64_t{e->ringGpu} + at, &w)) {
    stop(e, kEngineRingUnreadable, "ring unreadable");
    return;
  }
  bool known = true;
  uint32_t length = packetLength(w, &known);
  const uint32_t left = (e->ringBytes - at) / 4;
  if (!addInlineData(e, uint64_t{e->ringGpu} + at, w, left, &length)) {
    stop(e, kEngineRingUnreadable, "ring unreadable");
    return;
  }
  if (length > left) {
    char text[96];
    std::snprintf(text, sizeof(text), "packet 0x%08x of %u dwords runs past the ring end at 0x%x", w, length, at);
    stop(e, kEngineLengthPastBuffer, text);
    return;
  }
  const Stream ring{kFromRing, e->ringGpu, e->ringBytes / 4, 0};
  runPacket(e, ring, at / 4, length, known, 1);
  e->resuming = false;
  if (e->status || e->yielded) return;
  e->readOffset = at + 4 * length;
  if (e->readOffset >= e->ringBytes) e->readOffset = kCommandsStart;
  publishReadOffset(e);
}

// Command FIFO: words collect per burst; complete packets run at once.
void fifoWord(AdapterEngine* e, uint32_t offset, uint32_t value) {
  if (offset == 0 || offset != e->fifoNext) {
    e->fifo.clear();
    e->fifoNext = 0;
  }
  e->fifo.push_back(value);
  e->fifoNext = offset + 4;
  for (;;) {
    if (e->fifo.empty()) return;
    bool known = true;
    uint32_t length = packetLength(e->fifo[0], &known);
    if (length > e->fifo.size()) return;
    if (adapter2dIsInline(e->fifo[0])) length += adapter2dInlineDwords(e->fifo[length - 1]);
    if (length > e->fifo.size()) return;
    // Run the packet from a private copy so that the log names FIFO words.
    std::vector<uint32_t> packet(e->fifo.begin(), e->fifo.begin() + length);
    e->fifo.erase(e->fifo.begin(), e->fifo.begin() + length);
    AdapterCommand c{kCmdUnknown, kFromFifo, (e->fifoNext / 4) - e->fifo.size() - length, packet[0], 0, 0, 0};
    const uint32_t w = packet[0];
    if (!known) {
      c.a = length;
      logCommand(e, c);
    } else if (w == 0 || (w & 0xFFC00000u) == 0x00400000u) {
      c.kind = w ? kCmdSkip : kCmdNop;
      logCommand(e, c);
    } else if ((w >> 25) == 0x12) {
      c.kind = kCmdRegisterWrite;
      c.a = (w >> 10) & 0x1F;
      c.b = (w >> 2) & 0xFF;
      const uint32_t step = (w & 1) ? 2 : 1;
      for (uint32_t i = 1; i + step <= length; i += step)
        storeRegister(e, c.a, c.b, (i - 1) / step, packet[i], step == 2 ? packet[i + 1] : ~0u);
      c.c = length > 1 ? packet[1] : 0;
      if (c.a == 0 && c.b == 0x32) {
        e->tail = c.c;
        c.kind = kCmdTail;
      }
      logCommand(e, c);
    } else if ((w >> 25) == 0x16) {
      c.kind = kCmdRingBase;
      c.a = packet[1];
      uint32_t control[3] = {};
      bool ok = true;
      for (uint32_t i = 0; i < 3; ++i) ok = ok && read32(e, uint64_t{c.a} + 4 * i, &control[i]);
      logCommand(e, c);
      if (!ok || (control[2] & 0x03FFF000u) == 0) {
        stop(e, kEngineRingUnreadable, "ring base unreadable");
      } else {
        e->ringGpu = c.a;
        e->ringBytes = control[2] & 0x03FFF000u;
        e->readOffset = e->tail = control[0] < e->ringBytes ? control[0] : kCommandsStart;
        e->ringKnown = true;
      }
    } else {
      c.kind = kCmdState;
      logCommand(e, c);
    }
  }
}

uint32_t fifoHook(void* context, ZtAdapter*, AdapterRegSpace, uint32_t offset, uint32_t size, uint32_t,
                  uint32_t value) {
  auto* e = static_cast<AdapterEngine*>(context);
  std::lock_guard g(e->lock);
  if (size == 4) fifoWord(e, offset - kFifoWindow, value);
  return value;
}

uint32_t korvuRingHook(void* context, ZtAdapter*, AdapterRegSpace, uint32_t offset, uint32_t, uint32_t,
                       uint32_t value) {
  auto* e = static_cast<AdapterEngine*>(context);
  std::lock_guard g(e->lock);
  switch (offset) {
    case kKorvuRead: e->readOffset = value; break;
    case kKorvuTail: e->tail = value; break;
    case kKorvuSize: e->ringBytes = value & 0x03FFF000u; break;
    case kKorvuBase:
      e->ringGpu = value & ~0xFFFu;
      e->ringKnown = true;
      break;
    default: break;
  }
  return value;
}

}  // namespace

AdapterEngine* adapterEngine(ZtAdapter* adapter) {
  std::lock_guard g(tableLock());
  auto it = table().find(adapter);
  return it == table().end() ? nullptr : it->second.get();
}

void adapterAttachEngine(ZtAdapter* adapter) {
  auto e = std::make_unique<AdapterEngine>(adapter);
  const AdapterBoard& b = adapterBoard(adapter);
  e->korvu = b.deviceId == 0x6122;
  e->localSize = b.memorySize;
  e->vram = adapterVideoMemory(adapter);
  e->gartGpuBase = b.memorySize;
  // At power-on the back end's write masks of the colour targets (22:41 + t
  // bits 10-13) let every channel through.
  for (uint32_t t = 0; t < 8; t++) e->registers[22 * 256 + 41 + t] = 0x3C00;
  const char* discard = std::getenv("ZT_ADAPTER_DISCARD_DRAWS");
  e->discardDraws = discard && *discard && std::strcmp(discard, "0") != 0;
  const char* threads = std::getenv("ZT_ADAPTER_THREADS");
  const unsigned long wanted = threads && *threads ? std::strtoul(threads, nullptr, 10) : 0;
  const unsigned cores = std::thread::hardware_concurrency();
  e->shaderThreads = static_cast<uint32_t>(std::clamp<unsigned long>(wanted ? wanted : cores ? cores : 1, 1, 64));
  AdapterEngine* raw = e.get();
  {
    std::lock_guard g(tableLock());
    table()[adapter] = std::move(e);
  }
  raw->hooks.push_back(adapterAddHook(adapter, kAdapterMmio, kFifoWindow, kFifoWindowBytes, nullptr, fifoHook, raw));
  if (raw->korvu)
    raw->hooks.push_back(adapterAddHook(adapter, kAdapterMmio, kKorvuRead, 16, nullptr, korvuRingHook, raw));
  adapterAttachInterrupts(raw);
  adapterAttachScanout(raw);
  adapterAttachCursorPlane(raw);
}

void adapterDetachEngine(ZtAdapter* adapter) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return;
  adapterDetachInterrupts(e);
  for (uint32_t id : e->hooks) adapterRemoveHook(adapter, id);
  std::lock_guard g(tableLock());
  table().erase(adapter);
}

uint32_t adapterRunCommands(ZtAdapter* adapter, uint32_t limit) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return 0;
  std::lock_guard g(e->lock);
  uint32_t ran = 0;
  e->workLeft = e->workPerRun ? e->workPerRun : kWorkPerRun;
  while (ran < limit && e->ringKnown && !e->stalled && !e->status && e->readOffset != e->tail && e->ringBytes) {
    if (e->tail >= e->ringBytes || (e->tail & 3)) {
      stop(e, kEngineLengthPastBuffer, "tail outside the ring");
      break;
    }
    // A command left part-way in the last run is re-entered where it stopped.
    e->resuming = e->yielded;
    e->yielded = false;
    runRingPacket(e);
    if (e->yielded) break;
    ++ran;
  }
  return ran;
}

void adapterEngineNoteMmioWrite(ZtAdapter* adapter, uint32_t offset, uint32_t size, uint32_t value) {
  if (offset != kEngineResetRegister || size != 4 || !(value & kEngineResetBit)) return;
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return;
  std::lock_guard g(e->lock);
  // The engine drops its work: a stop, the FIFO burst, a command left
  // part-way and what the ring still held. The driver's restart brings the
  // ring back with a ring base packet; on Korvu the ring positions are the
  // driver's registers, which it programs again itself.
  e->status = 0;
  e->statusText.clear();
  e->fifo.clear();
  e->fifoNext = 0;
  e->yielded = false;
  e->resuming = false;
  e->resumeRow = 0;
  e->resumeAt.fill(0);
  if (!e->korvu) e->readOffset = e->tail;
  adapterRegPoke(adapter, kAdapterMmio, e->korvu ? kEngineStatusKorvu : kEngineStatusGeneric, 4, 0);
}

std::vector<AdapterCommand> adapterExecutedCommands(ZtAdapter* adapter) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return {};
  std::lock_guard g(e->lock);
  return e->log;
}

void adapterClearExecutedCommands(ZtAdapter* adapter) {
  if (AdapterEngine* e = adapterEngine(adapter)) {
    std::lock_guard g(e->lock);
    e->log.clear();
    e->registerStores.clear();
  }
}

uint32_t adapterEngineRegister(ZtAdapter* adapter, uint32_t block, uint32_t index) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e || block >= 32 || index >= 256) return 0;
  std::lock_guard g(e->lock);
  return e->registers[block * 256 + index];
}

void adapterSetEngineStall(ZtAdapter* adapter, bool stalled) {
  if (AdapterEngine* e = adapterEngine(adapter)) {
    std::lock_guard g(e->lock);
    e->stalled = stalled;
  }
}

uint32_t adapterEngineStatus(ZtAdapter* adapter, std::string* text) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e) return 0;
  std::lock_guard g(e->lock);
  if (text) *text = e->statusText;
  return e->status;
}

void adapterResetEngine(ZtAdapter* adapter) {
  if (AdapterEngine* e = adapterEngine(adapter)) {
    std::lock_guard g(e->lock);
    e->status = 0;
    e->statusText.clear();
    e->fifo.clear();
    e->readOffset = e->tail;  // what was queued is dropped
    e->yielded = false;
    e->resuming = false;
    e->resumeRow = 0;
    e->sampleCounter = 0;
    publishReadOffset(e);
    adapterRegPoke(adapter, kAdapterMmio, e->korvu ? kEngineStatusKorvu : kEngineStatusGeneric, 4, 0);
  }
}

void adapterSetEngineThroughput(ZtAdapter* adapter, uint64_t dwordsPerRun) {
  if (AdapterEngine* e = adapterEngine(adapter)) {
    std::lock_guard g(e->lock);
    e->workPerRun = dwordsPerRun;
  }
}

void adapterSetQuerySamples(ZtAdapter* adapter, uint64_t samples) {
  if (AdapterEngine* e = adapterEngine(adapter)) {
    std::lock_guard g(e->lock);
    e->querySamples = samples;
  }
}

uint32_t adapterRingReadOffset(ZtAdapter* adapter) {
  AdapterEngine* e = adapterEngine(adapter);
  return e ? e->readOffset : 0;
}

uint32_t adapterRingTail(ZtAdapter* adapter) {
  AdapterEngine* e = adapterEngine(adapter);
  return e ? e->tail : 0;
}

void adapterSetGart(ZtAdapter* adapter, uint64_t tablePhysical, uint32_t entries, uint32_t firstSystemEntry,
                    uint64_t gpuBase) {
  if (AdapterEngine* e = adapterEngine(adapter)) {
    std::lock_guard g(e->lock);
    ++e->gartSerial;
    e->gartLocalTable = false;
    e->gartTable = tablePhysical;
    e->gartEntries = entries;
    e->gartFirstSystem = firstSystemEntry;
    e->gartGpuBase = gpuBase;
  }
}

bool adapterGpuRead(ZtAdapter* adapter, uint64_t gpuAddress, void* buffer, uint32_t length) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e || (gpuAddress & 3) || (length & 3)) return false;
  std::lock_guard g(e->lock);
  auto* out = static_cast<uint32_t*>(buffer);
  for (uint32_t i = 0; i < length / 4; ++i)
    if (!read32(e, gpuAddress + 4ull * i, &out[i])) return false;
  return true;
}

bool adapterGpuWrite(ZtAdapter* adapter, uint64_t gpuAddress, const void* buffer, uint32_t length) {
  AdapterEngine* e = adapterEngine(adapter);
  if (!e || (gpuAddress & 3) || (length & 3)) return false;
  std::lock_guard g(e->lock);
  const auto* in = static_cast<const uint32_t*>(buffer);
  for (uint32_t i = 0; i < length / 4; ++i)
    if (!write32(e, gpuAddress + 4ull * i, in[i])) return false;
  return true;
}

bool adapterEngineTranslate(AdapterEngine* e, uint64_t address, uint64_t* physical, uint8_t** local) {
  return translate(e, address, physical, local);
}
bool adapterEngineRead32(AdapterEngine* e, uint64_t address, uint32_t* value) { return read32(e, address, value); }
bool adapterEngineWrite32(AdapterEngine* e, uint64_t address, uint32_t value) { return write32(e, address, value); }
bool adapterEngineRangeMapped(AdapterEngine* e, uint64_t address, uint64_t bytes) {
  return rangeMapped(e, address, bytes);
}
void adapterEngineStop(AdapterEngine* e, uint32_t code, const char* text) { stop(e, code, text); }
void adapterEngineLog(AdapterEngine* e, const AdapterCommand& c) { logCommand(e, c); }

}  // namespace ztplat
