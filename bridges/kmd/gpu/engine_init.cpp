// Engine initialisation: direct register writes through the BCI command
// window with the FIFO space wait, the state-block layout, the default-state
// image and its load, the built-in tables, and chip 14's form through the
// ring with its fence-buffer handshakes.
#include "gpu/engine_init.h"

#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/vram_layout.h"
#include "gpu/gart_buffers.h"
#include "gpu/ring_buffer.h"

namespace {

constexpr uint32_t kChipKorvu = 14;
constexpr uint32_t kChip16 = 16;
constexpr UCHAR kPort80InitStart = 0x40;
constexpr UCHAR kPort80InitSlotCleared = 0x41;
constexpr uint32_t kLargeLocalMemory = 0x20000000;  // 512 MB
constexpr uint32_t kRingControlBytes = 64;
constexpr uint32_t kSmallLocalRingBytes = 0x10000;
constexpr uint32_t kRingSizeFieldMask = 0x03FFF000;

bool isKorvu(const AdapterContext* adapter) { return adapter->genericChipId == kChipKorvu; }

volatile ULONG* mmio(AdapterContext* adapter, uint32_t offset) {
  return reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset);
}
uint32_t readMmio(AdapterContext* adapter, uint32_t offset) {
  return adapter->mmioBase ? READ_REGISTER_ULONG(mmio(adapter, offset)) : 0;
}
void writeMmio(AdapterContext* adapter, uint32_t offset, uint32_t value) {
  if (adapter->mmioBase) WRITE_REGISTER_ULONG(mmio(adapter, offset), value);
}

// One burst of dwords through the command window, from its base address.
// The FIFO entries it takes come off the free count.
struct BciBurst {
  AdapterContext* adapter;
  uint32_t count;
  void put(uint32_t value) {
    if (adapter->mmioBase)
      WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + kBciWindowOffset) + count, value);
    ++count;
  }
  void padTo4() {
    while (count % 4) put(0);
  }
  ~BciBurst() {
    uint32_t& free = adapter->engineInit.bciFifoFree;
    free = free > count ? free - count : 0;
  }
};

const uint16_t* layoutSizes(const AdapterContext* adapter, uint32_t first) {
  if (isKorvu(adapter)) return kStateBlockSizesChip14;
  return first ? kStateBlockSizesFirst : kStateBlockSizesFinal;
}

uint32_t slotBytes(const AdapterContext* adapter) {
  return isKorvu(adapter) ? kDefaultStateSlotBytesChip14 : kDefaultStateSlotBytes;
}

// The four low nibbles of the engine's revision value.
uint32_t revisionValue(const AdapterContext* adapter) { return adapter->revision32 == 0 ? 0x333321u : 3u; }

uint32_t gartBlockValue1(const AdapterContext* adapter) {
  const int32_t h = ZtgmHighestSetBit(adapter->videoMemorySize >> 20);
  return 0xFFFFF201u | (static_cast<uint32_t>(h - 5) & 7) << 5;
}
uint32_t gartBlockValue5(const AdapterContext* adapter) {
  return 1u | ((((adapter->gartTableSize + adapter->pageTableSize) >> 2) - 2) & 0xFFFFF) << 12;
}

// Slot 0 built with the current layout and copied into slots 1-15.
void buildDefaultStateImage(AdapterContext* adapter) {
  ZtgmGartBufferSet& set = adapter->gartBuffers;
  if (!set.defaultStateCpu) return;
  const uint32_t bytes = slotBytes(adapter);
  uint32_t* slot = reinterpret_cast<uint32_t*>(set.defaultStateCpu);
  ZtgmBuildDefaultStateSlot(adapter, slot, revisionValue(adapter));
  for (uint32_t s = 1; s < kDefaultStateSlots; ++s) std::memcpy(set.defaultStateCpu + s * bytes, slot, bytes);
  adapter->engineInit.defaultStateValid = 1;
}

void clearSlot0(AdapterContext* adapter) {
  ZtgmWritePort80Code(adapter, kPort80InitStart);
  if (adapter->gartBuffers.defaultStateCpu) std::memset(adapter->gartBuffers.defaultStateCpu, 0, slotBytes(adapter));
  ZtgmWritePort80Code(adapter, kPort80InitSlotCleared);
}

void copyBuiltinTables(AdapterContext* adapter) {
  uint8_t* area = adapter->gartBuffers.shaderArea;
  if (!area) return;
  const ZtgmBuiltinTable* tables = isKorvu(adapter) ? kBuiltinTablesChip14 : kBuiltinTables;
  for (uint32_t i = 0; i < kBuiltinTableCount; ++i)
    std::memcpy(area + tables[i].dwordOffset * 4, tables[i].words, tables[i].dwords * 4);
}

// ---------------------------------------------------------------- chip 14
volatile uint32_t* fenceWord(AdapterContext* adapter) {
  return static_cast<volatile uint32_t*>(adapter->gartBuffers.fence.cpu);
}

// Polls the fence buffer's first dword for `value`; after the first
// kFencePollsBeforeReset polls every poll resets the engine. Gives up after
// kFencePollLimit and says so.
void pollFence(AdapterContext* adapter, uint32_t value, bool resetWhileWaiting) {
  volatile uint32_t* fence = fenceWord(adapter);
  LARGE_INTEGER start, now;
  ZtgmQuerySystemTime(&start);
  for (uint32_t polls = 0;; ++polls) {
    if (ZtgmReadChipWord(fence) == value) return;
    if (resetWhileWaiting && polls >= kFencePollsBeforeReset) ZtgmSoftResetEngine(adapter);
    ZtgmQuerySystemTime(&now);
    if (now.QuadPart - start.QuadPart >= kFencePollLimit) {
      ++adapter->engineInit.fencePollTimeouts;
      ZTG_PRINT(0, "ZtgmEmitEngineInitTable: engine did not write fence value %u (reads 0x%x)\n", value, ZtgmReadChipWord(fence));
      return;
    }
    KeStallExecutionProcessor(kFencePollMicroseconds);
  }
}

// The 8-dword handshake: the engine writes `value` into the fence buffer.
void fenceHandshake(AdapterContext* adapter, uint32_t value) {
  if (!fenceWord(adapter)) return;
  uint32_t* w = ZtgmReserveRingSpace(adapter, 8);
  if (!w) return;
  const uint32_t words[8] = {0x4300D801, static_cast<uint32_t>(adapter->gartBuffers.fence.gpuAddress), value, 0, 0, 0, 0, 0};
  std::memcpy(w, words, sizeof(words));
  const uint32_t saved = ZtgmReadChipWord(fenceWord(adapter));
  ZtgmAdvanceRing(adapter, 8);
  pollFence(adapter, value, false);
  ZtgmWriteChipWord(fenceWord(adapter), saved);
}

void useRing(AdapterContext* adapter, void* cpu, uint32_t gpuAddress, uint32_t bytes) {
  GpuRing& ring = adapter->gpu.ring;
  ring.base = static_cast<uint32_t*>(cpu);
  ring.gpuAddress = gpuAddress;
  ring.sizeDwords = bytes / 4;
}

// The ring of 64 system-memory pages (coherent); an earlier one is kept.
NTSTATUS useSystemRing(AdapterContext* adapter) {
  ZtgmGartBuffer& buffer = adapter->gartBuffers.ring;
  if (!buffer.mdl) {
    const NTSTATUS status = ZtgmAllocGartPages(kSystemRingBytes / kGartPageBytes, adapter, &buffer.gpuAddress,
                                               &buffer.cpu, &buffer.mdl, MmWriteCombined, TRUE);
    if (status != STATUS_SUCCESS) return status;
    buffer.size = kSystemRingBytes;
  }
  useRing(adapter, buffer.cpu, static_cast<uint32_t>(buffer.gpuAddress), kSystemRingBytes);
  return STATUS_SUCCESS;
}

}  // namespace

int32_t ZtgmHighestSetBit(uint32_t x) {
  for (int32_t bit = 31; bit >= 0; --bit) {
    if (x & (1u << bit)) return bit;
  }
  return -1;
}

uint32_t* ZtgmGetStateBlock(uint32_t* slot, const uint16_t* stateBlockTable, uint32_t k) {
  if (k == 0) return slot;
  return slot + stateBlockTable[k < kStateBlockCount ? k - 1 : kStateBlockCount - 1];
}

void ZtgmWaitBciFifoSpace(AdapterContext* adapter, uint32_t dwords) {
  if (isKorvu(adapter)) return;
  ZtgmEngineInitState& engine = adapter->engineInit;
  uint32_t sameLevelReads = 0, previousUsed = 0, savedProgress = 0;
  bool progressSaved = false;
  while (engine.bciFifoFree < dwords) {
    const uint32_t used = (readMmio(adapter, kBciFifoStatusRegister) >> 24) * 4;
    engine.bciFifoFree = used > kBciFifoEntries ? 0 : kBciFifoEntries - used;
    if (used != 0 && used == previousUsed) {
      if (++sameLevelReads >= kBciStallReads) {
        const uint32_t progress = readMmio(adapter, kEngineProgressRegister);
        if (progressSaved && progress == savedProgress) {
          ++engine.bciStalls;
          return;
        }
        savedProgress = progress;
        progressSaved = true;
        sameLevelReads = 0;
      }
    } else {
      sameLevelReads = 0;
    }
    previousUsed = used;
  }
}

void ZtgmEmitStateBlockLayout(AdapterContext* adapter, uint32_t first) {
  const bool korvu = isKorvu(adapter);
  const uint16_t* sizes = layoutSizes(adapter, first);
  uint16_t* table = adapter->engineInit.stateBlockTable;
  uint32_t words[48] = {};
  uint32_t n = 0;

  if (!korvu) {
    const uint32_t control = readMmio(adapter, 0x8540);
    const bool noSnoop = adapter->perChipLinkFlag && adapter->forceSnoopOn == 0;
    writeMmio(adapter, 0x8540, control | 1u | (noSnoop ? 0u : 0x4000000u));
  }
  words[n++] = korvu ? 0x241A0078u : 0x241700F4u;
  uint32_t s = 0;
  for (uint32_t k = 0; k < 16; ++k) {
    s += (sizes[2 * k] + 3u) & ~3u;
    table[2 * k] = static_cast<uint16_t>(s);
    s += (sizes[2 * k + 1] + 3u) & ~3u;
    table[2 * k + 1] = static_cast<uint16_t>(s);
    words[n++] = table[2 * k] | static_cast<uint32_t>(table[2 * k + 1]) << 16;
  }
  if (korvu) {
    words[n++] = s | s << 16;
    words[n++] = s | s << 16;
  }
  for (uint32_t j = 0; j < 8; ++j) {
    uint32_t packed = 0;
    for (uint32_t b = 0; b < 4; ++b) packed |= ((sizes[4 * j + b] - 1u) & 0xFF) << (8 * b);
    words[n++] = packed;
  }

  if (korvu) {
    uint32_t* ring = ZtgmReserveRingSpace(adapter, 48);
    if (!ring) return;
    while (n < 32) words[n++] = 0;  // one 0 value, then zeros to 32 dwords
    std::memcpy(ring, words, 32 * 4);
    ZtgmAdvanceRing(adapter, 32);
    return;
  }
  for (uint32_t i = 0; i < 4; ++i) words[n++] = 0x400000;
  ZtgmWaitBciFifoSpace(adapter, 40);
  BciBurst burst{adapter, 0};
  for (uint32_t i = 0; i < n; ++i) burst.put(words[i]);
  burst.padTo4();
}

void ZtgmResetRing(AdapterContext* adapter) {
  GpuRing& ring = adapter->gpu.ring;
  if (!ring.base || !ring.sizeDwords) return;
  const uint32_t bytes = ring.sizeDwords * 4;
  std::memset(ring.base, 0, bytes);
  ring.base[0] = kRingControlBytes;
  ring.base[1] = kRingControlBytes;
  ring.base[2] = bytes & kRingSizeFieldMask;
  ring.write = ring.base + kRingControlBytes / 4;
  ring.freeDwords = ring.sizeDwords - kRingControlBytes / 4;
  if (!isKorvu(adapter)) return;
  writeMmio(adapter, 0x300E4, 2);
  writeMmio(adapter, 0x30048, kRingControlBytes);
  writeMmio(adapter, 0x3004C, kRingControlBytes);
  writeMmio(adapter, 0x30050, bytes & kRingSizeFieldMask);
  const bool local = ring.gpuAddress < adapter->videoMemorySize;
  writeMmio(adapter, 0x30054, (ring.gpuAddress & ~0xFFFu) | 2u | (local ? 1u : 0u));
}

NTSTATUS ZtgmEmitEngineInitTable(AdapterContext* adapter) {
  if (isKorvu(adapter)) return ZtgmEmitEngineInitTableKorvu(adapter);
  ZtgmEngineInitState& engine = adapter->engineInit;
  const ZtgmGartBufferSet& set = adapter->gartBuffers;
  clearSlot0(adapter);
  ZtgmEmitStateBlockLayout(adapter, 1);
  engine.engineModeWord = 0x30000000;

  const uint32_t registers[] = {
      0x24000000, 0x39,
      0x24000090, engine.engineModeWord,
      0x2400000C, static_cast<uint32_t>(set.fencePage3Physical),
      0x240000D0, static_cast<uint32_t>(set.fencePage4Physical),
      0x24000E94, 0x40,
      0x2400100C, 0x80000000,
      0x24001400, 0x20,
      0x24060B10, gartBlockValue1(adapter), 0, 0, (adapter->gartTableOffset >> 5) << 6, gartBlockValue5(adapter), 0, 0,
      0x24000B30, 0x80000001,
  };
  {
    ZtgmWaitBciFifoSpace(adapter, sizeof(registers) / 4);
    BciBurst burst{adapter, 0};
    for (uint32_t w : registers) burst.put(w);
    burst.padTo4();
  }

  ZtgmEmitStateBlockLayout(adapter, 0);
  buildDefaultStateImage(adapter);
  {
    ZtgmWaitBciFifoSpace(adapter, 4);
    BciBurst burst{adapter, 0};
    burst.put(0x25000003);
    burst.put(set.defaultStateOffset);
    burst.padTo4();
  }
  if (adapter->genericChipId == kChip16 && adapter->revision32 == 0) {
    ZtgmWaitBciFifoSpace(adapter, 20);
    BciBurst burst{adapter, 0};
    for (uint32_t w : kChip16Rev0Fixup) burst.put(w);
  }
  if (adapter->bciPowerEnable && adapter->bciPowerConfig) {
    ZtgmWaitBciFifoSpace(adapter, 8);
    BciBurst burst{adapter, 0};
    burst.put(0x24060174);
    const uint32_t values[7] = {adapter->bciPowerConfig,    adapter->bciSurgeCounts[0], adapter->bciSurgeCounts[1],
                                adapter->bciPowerValues[0], adapter->bciPowerValues[1], adapter->bciPowerValues[2],
                                adapter->bciPowerValues[3]};
    for (uint32_t v : values) burst.put(v);
  }
  copyBuiltinTables(adapter);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmEmitEngineInitTableKorvu(AdapterContext* adapter) {
  ZtgmGartBufferSet& set = adapter->gartBuffers;
  const bool large = adapter->videoMemorySize > kLargeLocalMemory;

  clearSlot0(adapter);
  // The local-memory ring; without one, the system-memory ring.
  GpuRing& ring = adapter->gpu.ring;
  if ((large || !ring.base) && adapter->ringMapped) {
    useRing(adapter, adapter->ringMapped, adapter->ringOffset, adapter->ringSize);
  } else if (!ring.base) {
    const NTSTATUS status = useSystemRing(adapter);
    if (status != STATUS_SUCCESS) return status;
  }
  ZtgmResetRing(adapter);
  ZtgmEmitStateBlockLayout(adapter, 1);

  uint32_t* w = ZtgmReserveRingSpace(adapter, 32);
  if (w) {
    const uint32_t localBase = static_cast<uint32_t>(adapter->apertureAddress);
    const uint32_t window[4] = {0, adapter->videoMemorySize & ~0x3FFFu, localBase >> 4, (localBase >> 12) << 4 | 5};
    const uint32_t words[32] = {
        0x24000000, 0x39, 0x24000E94, 0x40, 0x2400100C, 0x80000000, 0x24001400, 0x20,
        0x24040B10, gartBlockValue1(adapter), 0, 0, (localBase + adapter->gartTableOffset) >> 5, gartBlockValue5(adapter),
        0x240309F0, window[0], window[1], window[2], window[3],
        0x24030A00, window[0], window[1], window[2], window[3],
        0x24000B30, 1,
        0x29800000, set.defaultStateOffset,
        0x4300D801, static_cast<uint32_t>(set.fence.gpuAddress), 1, 0};
    std::memcpy(w, words, sizeof(words));
    buildDefaultStateImage(adapter);
    if (fenceWord(adapter)) {
      const uint32_t saved = ZtgmReadChipWord(fenceWord(adapter));
      ZtgmAdvanceRing(adapter, 32);
      pollFence(adapter, 1, true);
      ZtgmWriteChipWord(fenceWord(adapter), saved);
    } else {
      ZtgmAdvanceRing(adapter, 32);
    }
  }
  copyBuiltinTables(adapter);

  const uint32_t ringBytes = ring.sizeDwords * 4;
  if (!adapter->ringInPcieMemory || ringBytes > 0x3FFFF) {
    // The 64 KB ring's window is mapped at that size only without the
    // system-memory-ring option (4 KB with it).
    if (large && adapter->ringWindowMapped && !adapter->ringInPcieMemory) {
      useRing(adapter, adapter->ringWindowMapped, kVramRingWindowOffset, kSmallLocalRingBytes);
      ZtgmResetRing(adapter);
      fenceHandshake(adapter, 2);
    }
  } else {
    const NTSTATUS status = useSystemRing(adapter);
    if (status != STATUS_SUCCESS) return status;
    ZtgmResetRing(adapter);
    ZtgmEmitFlushSequence(adapter);
    fenceHandshake(adapter, 2);
  }
  writeMmio(adapter, 0x30128, 495);
  writeMmio(adapter, 0x30134, 1023);
  writeMmio(adapter, 0x30138, 1023);
  writeMmio(adapter, 0x3013C, 0);
  writeMmio(adapter, 0x30140, 1023);
  return STATUS_SUCCESS;
}

void ZtgmInitContextSwitchWords(AdapterContext* adapter) {
  const bool korvu = isKorvu(adapter);
  uint32_t* w = adapter->engineInit.contextSwitchWords;
  static const uint32_t kFirst[16] = {0x5400280E, 0x54003406, 0x54001408, 0x54001804, 0x54001802, 0x54001803,
                                      0x54001808, 0x54001C04, 0x54001C02, 0x54001C03, 0x54005803, 0x54000802,
                                      0x54000801, 0x54002C01, 0x34000002, 0x34000000};
  static const uint32_t kFlushes[16] = {0x55000008, 1, 0x55360004, 1, 0x18040000, 0x55000008, 1, 0x55220004,
                                        1,          0x18040000, 0x55000008, 1, 0x553D0004, 1, 0x18040000, 0x43205800};
  const uint32_t keep18 = w[18];
  std::memset(w, 0, kContextSwitchWords * 4);
  std::memcpy(w, kFirst, sizeof(kFirst));
  w[16] = korvu ? 0x29000000 : 0x28008000;
  w[17] = korvu ? 0x29800000 : 0x25000003;
  w[18] = korvu ? 0x24207402 : keep18;
  w[19] = korvu ? 0x4D837404 : 0x4C977400;
  const uint32_t middle[5] = {0, 0x4D010000, 0x54000810, 0x18000080, 0x18000100};
  std::memcpy(w + 20, middle, sizeof(middle));
  if (!korvu) std::memcpy(w + 25, kFlushes, sizeof(kFlushes));
  w[44] = korvu ? 0x4300D801 : 0x43008001;
}

// A failure of the first run is the result: the second run would find the
// ring the first one could not allocate missing again, or hide it.
NTSTATUS ZtgmReinitializeEngine(AdapterContext* adapter) {
  NTSTATUS status = ZtgmEmitEngineInitTable(adapter);
  if (status == STATUS_SUCCESS && isKorvu(adapter)) {
    ZtgmInitEngine2Context(adapter);
    status = ZtgmEmitEngineInitTable(adapter);
  }
  adapter->flags |= kAdapterFlagEngineReinit;
  return status;
}
