// The display adapter stand-in: configuration space, BAR decoding into the
// kernel stand-in's physical address space, the MMIO register file with its
// hooks, the VGA registers, video memory, the ROM and the interrupt line.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "adapter_control.h"
#include "adapter_engine.h"
#include "command_window.h"
#include "display_connectors.h"
#include "hd_audio_codec.h"
#include "ntos_control.h"

namespace ztplat {

namespace {

// Models a PCI display adapter in memory and plugs it into the simulated kernel. adapterCreate
// checks the board description, fills the configuration spaces, ROM and registers, attaches the
// PCI functions and registers the address ranges; adapterDestroy takes all that down again.
// Register traffic arrives through the ops handlers or the adapterReg calls, is sorted into VGA
// ports or plain MMIO, and passes the hooks on its way to the stored bytes. Configuration writes
// to the adapter also move its mapped ranges. One recursive lock per adapter guards this state,
// while a separate lock guards the list of live adapters.
constexpr uint32_t kVgaWindow = 0x8000;  // VGA port p is at MMIO 0x8000 + p
constexpr uint16_t kVgaFirstPort = 0x3B0;
// The window covers ports 0x3B0 to 0x3DF.
constexpr uint16_t kVgaPortCount = 0x30;
constexpr uint64_t kLegacyRomBase = 0xC0000;
constexpr uint32_t kLegacyRomSize = 0x10000;

// Covers offsets first to first + count - 1 of one register space. Either function may be null,
// but adapterAddHook refuses a hook with neither.
struct Hook {
  uint32_t id;
  AdapterRegSpace space;
  uint32_t first;
  uint32_t count;
  AdapterReadHook read;
  AdapterWriteHook write;
  void* context;
};

struct ConfigSpace {
  uint8_t bytes[256] = {};
  // A clear bit makes configWrite keep the stored bit; adapterPciConfigPoke ignores the mask.
  uint8_t writable[256] = {};  // bit mask of software-writable bits per byte
};

}  // namespace

struct ZtAdapter {
  AdapterBoard board;
  // Recursive because hooks run with it held and receive the adapter, so they can call the
  // adapterReg functions from inside an access.
  std::recursive_mutex lock;
  ConfigSpace config;
  ConfigSpace bridge;  // the root port (when behind one)
  ConfigSpace host;    // the host bridge (when this adapter attached it)
  bool ownsHostBridge = false;
  uint32_t bar1Size = 0;
  std::vector<uint8_t> rom;
  // Filled just for a primary board. While it is non-empty, detach takes the legacy ROM range to
  // be registered.
  std::vector<uint8_t> legacyRom;
  std::vector<uint8_t> mmio;
  uint8_t* vram = nullptr;
  uint64_t decodedMmio = 0;  // physical bases registered now (0 = none)
  uint64_t decodedVram = 0;
  uint8_t seq[256] = {}, crtc[256] = {}, gfx[256] = {};
  // Indexed by port number minus 0x3B0. The index, data and DAC ports handled in vgaReadByte and
  // vgaWriteByte keep their state in the other fields.
  uint8_t ports[kVgaPortCount] = {};
  uint8_t seqIndex = 0, crtcIndex = 0, gfxIndex = 0;
  // The controllers' colour tables behind the DAC ports: IGA1's, IGA2's.
  uint8_t palette[2][768] = {};
  uint32_t dacReadIndex = 0, dacWriteIndex = 0, dacReadComponent = 0, dacWriteComponent = 0;
  // The display engines' packet buffers behind the palette ports: sequencer
  // 0x47 bits 0-2 of 4-7 select buffer 0-3, the write index its slot.
  std::vector<uint8_t> packetBuffers[4][8];
  // Kept in order of registration, which decides the hook that answers a read and the order in
  // which write hooks run.
  std::vector<Hook> hooks;
  // Starts at 1 because adapterAddHook returns 0 for a refused hook.
  uint32_t nextHookId = 1;
  // The kernel side is handed pointers to these tables, so they must live at least as long as the
  // registrations.
  NtosRegisterOps mmioOps;
  NtosPortOps portOps;
  NtosPciOps pciOps, bridgeOps, hostOps;
};

namespace {

std::mutex& listLock() {
  // Allocated once and not destroyed at exit, so static destructors elsewhere can still take the
  // lock.
  static std::mutex* m = new std::mutex;
  return *m;
}

// Callers hold listLock while they use the returned vector.
std::vector<ZtAdapter*>& adapters() {
  static std::vector<ZtAdapter*>* v = new std::vector<ZtAdapter*>;
  return *v;
}

// Sets the value and its write mask together. Leaving the mask out makes the field read-only, even
// if an earlier step had opened those bytes.
void put16(ConfigSpace& c, uint32_t offset, uint16_t value, uint16_t writable = 0) {
  std::memcpy(c.bytes + offset, &value, 2);
  std::memcpy(c.writable + offset, &writable, 2);
}

void put32(ConfigSpace& c, uint32_t offset, uint32_t value, uint32_t writable = 0) {
  std::memcpy(c.bytes + offset, &value, 4);
  std::memcpy(c.writable + offset, &writable, 4);
}

uint32_t get32(const ConfigSpace& c, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, c.bytes + offset, 4);
  return v;
}

uint32_t configRead(const ConfigSpace& c, uint32_t offset, void* buffer, uint32_t length) {
  if (offset >= 256 || !buffer) return 0;
  // Transfers stop at the end of the 256-byte space: 4 bytes asked for at offset 0xFE give 2.
  uint32_t n = std::min<uint32_t>(length, 256 - offset);
  std::memcpy(buffer, c.bytes + offset, n);
  return n;
}

uint32_t configWrite(ConfigSpace& c, uint32_t offset, const void* buffer, uint32_t length) {
  if (offset >= 256 || !buffer) return 0;
  uint32_t n = std::min<uint32_t>(length, 256 - offset);
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t mask = c.writable[offset + i];
    // Takes masked bits from the input and keeps the rest. This is also what makes BAR sizing
    // work: with 64 KB of MMIO the BAR0 mask is 0xFFFF0000, so writing all ones sets just the
    // address bits that a 64 KB window can vary.
    c.bytes[offset + i] = static_cast<uint8_t>((c.bytes[offset + i] & ~mask) | (in[i] & mask));
  }
  return n;
}

// Gives the smallest power of two that holds v, capped at 2 GB so that it fits 32 bits: 0x18000000
// becomes 0x20000000.
uint32_t roundUpPow2(uint64_t v) {
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return static_cast<uint32_t>(std::min<uint64_t>(p, 0x80000000ull));
}

// Fills all three spaces from the board, including a root port or host bridge that may not get
// attached. It reads bar1Size, so adapterCreate has to set that first.
void buildConfig(ZtAdapter* a) {
  const AdapterBoard& b = a->board;
  ConfigSpace& c = a->config;
  put16(c, 0x00, b.vendorId);
  put16(c, 0x02, b.deviceId);
  // Memory decoding starts enabled, so the first updateDecode maps both BARs without a driver
  // having written anything.
  put16(c, 0x04, 0x0007, 0x0407);  // I/O, memory, bus master on; interrupt disable writable
  put16(c, 0x06, 0x0010);          // capability list
  c.bytes[0x08] = b.revision;
  c.bytes[0x09] = static_cast<uint8_t>(b.classCode);
  c.bytes[0x0A] = static_cast<uint8_t>(b.classCode >> 8);
  c.bytes[0x0B] = static_cast<uint8_t>(b.classCode >> 16);
  c.writable[0x0C] = 0xFF;
  c.writable[0x0D] = 0xFF;
  // The mask formed from the size relies on mmioSize being a power of two, which adapterCreate
  // checks.
  put32(c, 0x10, b.mmioBase, ~(b.mmioSize - 1));
  // Bit 3 marks the BAR prefetchable. It lies outside the write mask, and address readers strip it
  // with the other low bits.
  put32(c, 0x14, b.videoMemoryBase | 0x8, ~(a->bar1Size - 1));
  put16(c, 0x2C, b.subsystemVendorId);
  put16(c, 0x2E, b.subsystemId);
  put32(c, 0x30, 0, (~(b.romSize - 1) & 0xFFFFF800u) | 1u);
  // Head of the capability chain: PCI Express, then power management, then MSI, whose next pointer
  // stays 0 and ends the list.
  c.bytes[0x34] = kAdapterPcieCapOffset;
  c.bytes[0x3C] = static_cast<uint8_t>(b.interruptVector);
  c.writable[0x3C] = 0xFF;
  c.bytes[0x3D] = 1;
  // PCI Express capability.
  const uint32_t e = kAdapterPcieCapOffset;
  c.bytes[e] = 0x10;
  c.bytes[e + 1] = kAdapterPmCapOffset;
  put16(c, e + 0x02, 0x0002);
  put16(c, e + 0x08, 0x0000, 0xFFFF);  // device control
  // Speed goes in bits 0-3 and width in bits 4-9: speed 2 with 16 lanes gives 0x102. Link status
  // below packs the negotiated values the same way.
  put32(c, e + 0x0C, (b.maxLinkSpeed & 0xFu) | (uint32_t(b.linkWidth & 0x3F) << 4));
  put16(c, e + 0x10, 0x0000, 0xFFFF);  // link control
  put16(c, e + 0x12, static_cast<uint16_t>((b.linkSpeed & 0xF) | ((b.linkWidth & 0x3F) << 4)));
  put16(c, e + 0x30, b.maxLinkSpeed & 0xF, 0xFFFF);  // link control 2 (target speed)
  // Power management capability.
  const uint32_t p = kAdapterPmCapOffset;
  c.bytes[p] = 0x01;
  c.bytes[p + 1] = kAdapterMsiCapOffset;
  put16(c, p + 0x02, 0x0003);
  put16(c, p + 0x04, 0x0000, 0x0003);
  // Message-signalled interrupts, 64-bit layout.
  const uint32_t m = kAdapterMsiCapOffset;
  c.bytes[m] = 0x05;
  // Announces 64-bit addressing, which puts the message data at offset 0x0C; of this word, just
  // the enable bit can be written.
  put16(c, m + 0x02, 0x0080, 0x0001);
  put32(c, m + 0x04, 0, 0xFFFFFFFC);
  put32(c, m + 0x08, 0, 0xFFFFFFFF);
  put16(c, m + 0x0C, 0, 0xFFFF);

  ConfigSpace& r = a->bridge;
  put16(r, 0x00, b.hostBridgeVendorId);
  // One above the host bridge's id, so the two functions do not share a device id.
  put16(r, 0x02, static_cast<uint16_t>(b.hostBridgeDeviceId + 1));
  put16(r, 0x04, 0x0007, 0x0547);
  put16(r, 0x06, 0x0010);
  r.bytes[0x0B] = 0x06;
  r.bytes[0x0A] = 0x04;
  r.bytes[0x0E] = 0x01;  // PCI-to-PCI bridge
  r.bytes[0x18] = 0;
  // Primary bus 0, with the secondary and subordinate bus both the adapter's own: the port leads
  // to that single bus.
  r.bytes[0x19] = b.bus;
  r.bytes[0x1A] = b.bus;
  r.bytes[0x34] = 0x40;
  // Opens the rest of the space first; the later steps close single fields again. Run after them,
  // this loop would make link capabilities and link status writable.
  for (uint32_t i = 0x44; i < 0x100; ++i) r.writable[i] = 0xFF;
  r.bytes[0x40] = 0x10;
  put16(r, 0x42, 0x0042);  // root port
  for (uint32_t i = 0x44; i < 0x48; ++i) r.writable[i] = 0;
  // The port advertises 16 lanes whatever the adapter's width; the negotiated width appears in
  // link status at 0x52.
  put32(r, 0x4C, (b.rootPortMaxLinkSpeed & 0xFu) | (16u << 4));
  put16(r, 0x50, 0, 0xFFFF);
  put16(r, 0x52, static_cast<uint16_t>((b.linkSpeed & 0xF) | ((b.linkWidth & 0x3F) << 4)));
  put16(r, 0x70, b.rootPortMaxLinkSpeed & 0xF, 0xFFFF);

  ConfigSpace& h = a->host;
  put16(h, 0x00, b.hostBridgeVendorId);
  put16(h, 0x02, b.hostBridgeDeviceId);
  put16(h, 0x04, 0x0006, 0x0006);
  r.bytes[0x0B] = 0x06;
  h.bytes[0x0B] = 0x06;
  put16(h, 0x2C, b.hostBridgeSubsystemVendorId);
  put16(h, 0x2E, b.hostBridgeSubsystemId);
}

// The fixed offsets written here need no bounds check because adapterCreate refuses ROMs smaller
// than 0x800 bytes.
void buildRom(ZtAdapter* a) {
  a->rom.assign(a->board.romSize, 0);
  std::vector<uint8_t>& rom = a->rom;
  rom[0] = 0x55;
  rom[1] = 0xAA;
  // The size in 512-byte blocks must fit one byte: 64 KB gives 128, while 128 KB would give 256
  // and is held at 255.
  rom[2] = static_cast<uint8_t>(std::min<uint32_t>(a->board.romSize / 512, 255));
  rom[0x18] = 0x1C;  // offset of the PCI data structure
  std::memcpy(&rom[0x1C], "PCIR", 4);
  std::memcpy(&rom[0x20], &a->board.vendorId, 2);
  std::memcpy(&rom[0x22], &a->board.deviceId, 2);
  rom[0x26] = 0x18;  // structure length
  rom[0x2D] = static_cast<uint8_t>(a->board.classCode);
  rom[0x2E] = static_cast<uint8_t>(a->board.classCode >> 8);
  rom[0x2F] = static_cast<uint8_t>(a->board.classCode >> 16);
  uint16_t blocks = static_cast<uint16_t>(a->board.romSize / 512);
  std::memcpy(&rom[0x2C], &blocks, 2);
  rom[0x35] = 0x80;  // last image
}

// The sequencer address pair the video BIOS leaves at POST (registers 0x94
// to 0x9B): the start of its own area at the top of video memory (the last
// 256 KB) and the end of that area. Each 30-bit address is spread over four
// registers: bits 25-27 in bits 5-7 of the first, bits 5-8 in bits 4-7 and
// bits 28-29 in bits 0-1 of the second, bits 9-16 and 17-24 in the last two.
void seedSequencerAddresses(ZtAdapter* a) {
  const uint64_t top = a->board.memorySize;
  // The mask keeps bits 5-29, the ones the registers can hold, so addresses are in 32-byte steps.
  // With 256 MB the pair is 0x0FFC0000 and 0x0FFFFFE0.
  const uint32_t first = static_cast<uint32_t>(top > 0x40000 ? top - 0x40000 : 0) & 0x3FFFFFE0u;
  const uint32_t second = static_cast<uint32_t>(top - 0x20) & 0x3FFFFFE0u;
  const uint8_t registers[2][4] = {{0x94, 0x96, 0x97, 0x98}, {0x95, 0x99, 0x9A, 0x9B}};
  const uint32_t values[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    const uint32_t v = values[i];
    // For 0x0FFC0000 the four registers 0x94, 0x96, 0x97 and 0x98 become 0xE0, 0x00, 0x00 and
    // 0xFE; for 0x0FFFFFE0 registers 0x95, 0x99, 0x9A and 0x9B become 0xE0, 0xF0, 0xFF and 0xFF.
    a->seq[registers[i][0]] = static_cast<uint8_t>(((v >> 25) & 7u) << 5);
    a->seq[registers[i][1]] = static_cast<uint8_t>(((v >> 5) & 0xFu) << 4 | ((v >> 28) & 3u));
    a->seq[registers[i][2]] = static_cast<uint8_t>(v >> 9);
    a->seq[registers[i][3]] = static_cast<uint8_t>(v >> 17);
  }
}

// The negotiated link width as the chip reports it in the MMIO byte at
// 0x8052: 0x00 for 16 lanes, 0x10 one, 0x40 four, 0x80 eight, with bit 0 set
// once the link is trained.
void seedLinkWidth(ZtAdapter* a) {
  constexpr uint32_t kLinkWidthRegister = 0x8052;
  if (a->mmio.size() <= kLinkWidthRegister) return;
  uint8_t code = 0;
  switch (a->board.linkWidth) {
    case 1: code = 0x10; break;
    case 4: code = 0x40; break;
    case 8: code = 0x80; break;
    // Widths without a code of their own read like 16 lanes.
    default: code = 0x00; break;
  }
  // Four lanes read back as 0x41.
  a->mmio[kLinkWidthRegister] = static_cast<uint8_t>(code | 1);
}

void refreshLegacyRom(ZtAdapter* a) {
  if (a->legacyRom.empty()) return;
  // Rewrites the buffer in place, because its address is registered as the physical range at
  // 0xC0000 and a reallocation would leave that range pointing at freed memory. A shorter image is
  // followed by zeros, a longer one is cut at 64 KB.
  std::fill(a->legacyRom.begin(), a->legacyRom.end(), 0);
  std::memcpy(a->legacyRom.data(), a->rom.data(), std::min<size_t>(a->rom.size(), a->legacyRom.size()));
}

// Makes the physical ranges follow BAR0/BAR1 and the memory-decode bit.
void updateDecode(ZtAdapter* a) {
  // With memory decoding off both bases become 0, which the code below treats as not mapped.
  const bool decode = (a->config.bytes[0x04] & 0x02) != 0;
  uint64_t mmioBase = decode ? (get32(a->config, 0x10) & ~0xFu) : 0;
  uint64_t vramBase = decode ? (get32(a->config, 0x14) & ~0xFu) : 0;
  if (mmioBase != a->decodedMmio) {
    if (a->decodedMmio) ntosUnregisterPhysicalRange(a->decodedMmio);
    // Cleared before the new attempt, so a failed registration is remembered as unmapped and a
    // later configuration write tries again.
    a->decodedMmio = 0;
    if (mmioBase && ntosRegisterPhysicalRange(mmioBase, a->board.mmioSize, a->mmio.data(), &a->mmioOps, a)) {
      a->decodedMmio = mmioBase;
    }
  }
  if (vramBase != a->decodedVram) {
    if (a->decodedVram) ntosUnregisterPhysicalRange(a->decodedVram);
    a->decodedVram = 0;
    // Registered without handlers, unlike the MMIO range, so video memory accesses bypass the
    // hooks and the adapter lock.
    if (vramBase && ntosRegisterPhysicalRange(vramBase, a->board.memorySize, a->vram, nullptr, nullptr)) {
      a->decodedVram = vramBase;
    }
  }
}

const Hook* findHook(ZtAdapter* a, AdapterRegSpace space, uint32_t offset, uint32_t size) {
  for (const Hook& h : a->hooks) {
    // Two half-open ranges overlap when each starts before the other ends: a hook on 0x10-0x13
    // matches a 4-byte access at 0x12, since 0x12 < 0x14 and 0x10 < 0x16. The oldest match is
    // returned.
    if (h.space == space && offset < h.first + h.count && h.first < offset + size) return &h;
  }
  return nullptr;
}

uint32_t spaceSize(ZtAdapter* a, AdapterRegSpace space) {
  switch (space) {
    case kAdapterMmio: return static_cast<uint32_t>(a->mmio.size());
    case kAdapterVgaSeq:
    case kAdapterVgaCrtc:
    case kAdapterVgaGfx: return 256;
    // Port offsets are real port numbers, so this is the end of the range, 0x3E0, and not a count;
    // validAccess refuses the numbers below 0x3B0.
    case kAdapterVgaPort: return kVgaFirstPort + kVgaPortCount;
  }
  return 0;
}

// Does no upper bounds check; peek and poke call validAccess before using the pointer.
uint8_t* storage(ZtAdapter* a, AdapterRegSpace space, uint32_t offset) {
  switch (space) {
    case kAdapterMmio: return a->mmio.data() + offset;
    case kAdapterVgaSeq: return a->seq + offset;
    case kAdapterVgaCrtc: return a->crtc + offset;
    case kAdapterVgaGfx: return a->gfx + offset;
    case kAdapterVgaPort: return offset >= kVgaFirstPort ? a->ports + (offset - kVgaFirstPort) : nullptr;
  }
  return nullptr;
}

bool validAccess(ZtAdapter* a, AdapterRegSpace space, uint32_t offset, uint32_t size) {
  if (size != 1 && size != 2 && size != 4) return false;
  if (space == kAdapterVgaPort && offset < kVgaFirstPort) return false;
  // Added in 64 bits so that an offset near 0xFFFFFFFF cannot wrap and pass.
  return uint64_t(offset) + size <= spaceSize(a, space);
}

// Reads the stored bytes without hooks or port side effects. A refused access gives 0, the same as
// a register holding 0.
uint32_t peek(ZtAdapter* a, AdapterRegSpace space, uint32_t offset, uint32_t size) {
  if (!validAccess(a, space, offset, size)) return 0;
  uint32_t v = 0;
  std::memcpy(&v, storage(a, space, offset), size);
  return v;
}

void poke(ZtAdapter* a, AdapterRegSpace space, uint32_t offset, uint32_t size, uint32_t value) {
  if (!validAccess(a, space, offset, size)) return;
  std::memcpy(storage(a, space, offset), &value, size);
}

// A stored register read or written through the hooks.
uint32_t hookedRead(ZtAdapter* a, AdapterRegSpace space, uint32_t offset, uint32_t size) {
  if (!validAccess(a, space, offset, size)) return 0;
  uint32_t stored = peek(a, space, offset, size);
  const Hook* h = findHook(a, space, offset, size);
  // Just the one hook from findHook is asked. It receives the stored value and its return value
  // goes to the reader; the stored bytes are not changed here.
  return h && h->read ? h->read(h->context, a, space, offset, size, stored) : stored;
}

void hookedWrite(ZtAdapter* a, AdapterRegSpace space, uint32_t offset, uint32_t size, uint32_t value) {
  if (!validAccess(a, space, offset, size)) return;
  // Every write hook over the access runs, oldest first, each on what the
  // one before let through.
  for (size_t i = 0; i < a->hooks.size(); ++i) {
    // Copied, and the loop runs by index, because a write hook may add or remove hooks and so
    // reallocate the vector while it runs.
    const Hook h = a->hooks[i];
    if (h.space != space || offset >= h.first + h.count || h.first >= offset + size || !h.write) continue;
    value = h.write(h.context, a, space, offset, size, peek(a, space, offset, size), value);
  }
  // Stored after the last hook, so this value replaces anything a hook itself poked into the same
  // bytes.
  poke(a, space, offset, size, value);
}

// Sequencer 0x47 bits 0-1 select the table the DAC ports reach: 2 IGA2's,
// any other value IGA1's.
uint8_t* dacTable(ZtAdapter* a) { return a->palette[(a->seq[0x47] & 3) == 2 ? 1 : 0]; }

bool monoCrtc(uint16_t port) { return port == 0x3B4 || port == 0x3B5; }

// Index ports return the latched index, and data ports read the register it selects. The CRTC pair
// at 0x3B4 and 0x3D4 shares one index and one register array.
uint8_t vgaReadByte(ZtAdapter* a, uint16_t port) {
  switch (port) {
    case 0x3C4: return a->seqIndex;
    case 0x3C5: return static_cast<uint8_t>(hookedRead(a, kAdapterVgaSeq, a->seqIndex, 1));
    case 0x3B4:
    case 0x3D4: return a->crtcIndex;
    case 0x3B5:
    case 0x3D5: return static_cast<uint8_t>(hookedRead(a, kAdapterVgaCrtc, a->crtcIndex, 1));
    case 0x3CE: return a->gfxIndex;
    case 0x3CF: return static_cast<uint8_t>(hookedRead(a, kAdapterVgaGfx, a->gfxIndex, 1));
    // Miscellaneous output is written at 0x3C2 but read at 0x3CC, so the read is sent to the byte
    // stored for 0x3C2, hooks included.
    case 0x3CC: return static_cast<uint8_t>(hookedRead(a, kAdapterVgaPort, 0x3C2, 1));  // misc output
    case 0x3C8: return static_cast<uint8_t>(a->dacWriteIndex);
    case 0x3C9: {
      // Each entry is three bytes, and each read moves to the next one. After the third the index
      // advances, and entry 255 is followed by entry 0.
      uint8_t v = dacTable(a)[(a->dacReadIndex & 0xFF) * 3 + a->dacReadComponent];
      if (++a->dacReadComponent == 3) {
        a->dacReadComponent = 0;
        a->dacReadIndex = (a->dacReadIndex + 1) & 0xFF;
      }
      return v;
    }
    default: return static_cast<uint8_t>(hookedRead(a, kAdapterVgaPort, port, 1));
  }
}

void vgaWriteByte(ZtAdapter* a, uint16_t port, uint8_t v) {
  (void)monoCrtc;
  switch (port) {
    case 0x3C4: a->seqIndex = v; break;
    case 0x3C5: hookedWrite(a, kAdapterVgaSeq, a->seqIndex, 1, v); break;
    case 0x3B4:
    case 0x3D4: a->crtcIndex = v; break;
    case 0x3B5:
    case 0x3D5: hookedWrite(a, kAdapterVgaCrtc, a->crtcIndex, 1, v); break;
    case 0x3CE: a->gfxIndex = v; break;
    case 0x3CF: hookedWrite(a, kAdapterVgaGfx, a->gfxIndex, 1, v); break;
    case 0x3C7:
      a->dacReadIndex = v;
      a->dacReadComponent = 0;
      break;
    case 0x3C8:
      a->dacWriteIndex = v;
      a->dacWriteComponent = 0;
      // Writing the index starts a new packet by emptying the chosen slot, so sequencer 0x47 has
      // to select the buffer beforehand. A value of 5 in its low three bits with index 2 clears
      // packetBuffers[1][2].
      if ((a->seq[0x47] & 7) >= 4) a->packetBuffers[(a->seq[0x47] & 7) - 4][v & 7].clear();
      break;
    case 0x3C9:
      // Packet bytes are appended to the slot and move neither the write index nor the component;
      // bytes past 256 are dropped.
      if ((a->seq[0x47] & 7) >= 4) {
        std::vector<uint8_t>& buffer = a->packetBuffers[(a->seq[0x47] & 7) - 4][a->dacWriteIndex & 7];
        if (buffer.size() < 256) buffer.push_back(v);
        break;
      }
      // Starting at index 10, three writes fill bytes 30, 31 and 32, and the index then becomes
      // 11.
      dacTable(a)[(a->dacWriteIndex & 0xFF) * 3 + a->dacWriteComponent] = v;
      if (++a->dacWriteComponent == 3) {
        a->dacWriteComponent = 0;
        a->dacWriteIndex = (a->dacWriteIndex + 1) & 0xFF;
      }
      break;
    default: hookedWrite(a, kAdapterVgaPort, port, 1, v); break;
  }
}

uint32_t vgaRead(ZtAdapter* a, uint16_t port, uint32_t size) {
  uint32_t v = 0;
  // Goes port by port, lowest byte first, so a 16-bit read at 0x3C4 returns the sequencer index in
  // the low byte and that register's value in the high byte.
  for (uint32_t i = 0; i < size; ++i) v |= uint32_t(vgaReadByte(a, static_cast<uint16_t>(port + i))) << (8 * i);
  return v;
}

void vgaWrite(ZtAdapter* a, uint16_t port, uint32_t size, uint32_t value) {
  // A 16-bit write to an index port writes the index, then the data.
  for (uint32_t i = 0; i < size; ++i) vgaWriteByte(a, static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
}

// The whole access must lie in the window: one byte at 0x3DF is accepted, two are not.
bool isVgaPort(uint32_t port, uint32_t size) { return port >= kVgaFirstPort && port + size <= kVgaFirstPort + kVgaPortCount; }

uint32_t mmioAccessRead(ZtAdapter* a, uint32_t offset, uint32_t size) {
  // Offset 0x83C5 acts as port 0x3C5. An access lying partly outside the VGA range is handled as
  // plain MMIO.
  if (offset >= kVgaWindow && isVgaPort(offset - kVgaWindow, size)) return vgaRead(a, static_cast<uint16_t>(offset - kVgaWindow), size);
  return hookedRead(a, kAdapterMmio, offset, size);
}

void mmioAccessWrite(ZtAdapter* a, uint32_t offset, uint32_t size, uint32_t value) {
  if (offset >= kVgaWindow && isVgaPort(offset - kVgaWindow, size)) {
    vgaWrite(a, static_cast<uint16_t>(offset - kVgaWindow), size, value);
    return;
  }
  // The command window is told before the hooks and the store, the engine after them, so the
  // engine finds the register already updated. Both receive the value as the caller wrote it, and
  // writes to the VGA ports reach neither.
  commandWindowNoteWrite(a, offset, size, value);
  hookedWrite(a, kAdapterMmio, offset, size, value);
  adapterEngineNoteMmioWrite(a, offset, size, value);
}

// Handlers given to the kernel stand-in.
uint32_t opsMmioRead(void* context, uint64_t offset, uint32_t size) {
  ZtAdapter* a = static_cast<ZtAdapter*>(context);
  std::lock_guard<std::recursive_mutex> guard(a->lock);
  return mmioAccessRead(a, static_cast<uint32_t>(offset), size);
}

void opsMmioWrite(void* context, uint64_t offset, uint32_t size, uint32_t value) {
  ZtAdapter* a = static_cast<ZtAdapter*>(context);
  std::lock_guard<std::recursive_mutex> guard(a->lock);
  mmioAccessWrite(a, static_cast<uint32_t>(offset), size, value);
}

uint32_t opsPortRead(void* context, uint16_t port, uint32_t size) {
  ZtAdapter* a = static_cast<ZtAdapter*>(context);
  std::lock_guard<std::recursive_mutex> guard(a->lock);
  // Ports outside the range read as all ones.
  return isVgaPort(port, size) ? vgaRead(a, port, size) : 0xFFFFFFFFu;
}

void opsPortWrite(void* context, uint16_t port, uint32_t size, uint32_t value) {
  ZtAdapter* a = static_cast<ZtAdapter*>(context);
  std::lock_guard<std::recursive_mutex> guard(a->lock);
  if (isVgaPort(port, size)) vgaWrite(a, port, size, value);
}

uint32_t opsPciRead(void* context, uint32_t offset, void* buffer, uint32_t length) {
  ZtAdapter* a = static_cast<ZtAdapter*>(context);
  std::lock_guard<std::recursive_mutex> guard(a->lock);
  return configRead(a->config, offset, buffer, length);
}

uint32_t opsPciWrite(void* context, uint32_t offset, const void* buffer, uint32_t length) {
  ZtAdapter* a = static_cast<ZtAdapter*>(context);
  std::lock_guard<std::recursive_mutex> guard(a->lock);
  uint32_t n = configWrite(a->config, offset, buffer, length);
  // Runs after every configuration write, still under the lock, so a changed BAR or command bit
  // takes effect before the write returns.
  updateDecode(a);
  return n;
}

uint32_t opsBridgeRead(void* context, uint32_t offset, void* buffer, uint32_t length) {
  ZtAdapter* a = static_cast<ZtAdapter*>(context);
  std::lock_guard<std::recursive_mutex> guard(a->lock);
  return configRead(a->bridge, offset, buffer, length);
}

uint32_t opsBridgeWrite(void* context, uint32_t offset, const void* buffer, uint32_t length) {
  ZtAdapter* a = static_cast<ZtAdapter*>(context);
  std::lock_guard<std::recursive_mutex> guard(a->lock);
  return configWrite(a->bridge, offset, buffer, length);
}

uint32_t opsHostRead(void* context, uint32_t offset, void* buffer, uint32_t length) {
  ZtAdapter* a = static_cast<ZtAdapter*>(context);
  std::lock_guard<std::recursive_mutex> guard(a->lock);
  return configRead(a->host, offset, buffer, length);
}

uint32_t opsHostWrite(void* context, uint32_t offset, const void* buffer, uint32_t length) {
  ZtAdapter* a = static_cast<ZtAdapter*>(context);
  std::lock_guard<std::recursive_mutex> guard(a->lock);
  return configWrite(a->host, offset, buffer, length);
}

// Undoes the address and port registrations. Zero bases and an empty legacyRom are skipped, so
// adapterCreate can also call it for a half-built adapter.
void detach(ZtAdapter* a) {
  if (a->decodedMmio) ntosUnregisterPhysicalRange(a->decodedMmio);
  if (a->decodedVram) ntosUnregisterPhysicalRange(a->decodedVram);
  a->decodedMmio = a->decodedVram = 0;
  if (!a->legacyRom.empty()) ntosUnregisterPhysicalRange(kLegacyRomBase);
  if (a->board.primary) ntosUnregisterPorts(kVgaFirstPort);
}

}  // namespace

AdapterBoard adapterDefaultBoard() { return AdapterBoard(); }

ZtAdapter* adapterCreate(const AdapterBoard& board) {
  // The two sizes used for BAR masks must be powers of two, and MMIO needs at least 64 KB to hold
  // the VGA window. Both ranges must end within 4 GB because the BARs are 32-bit. A board sits on
  // bus 0 exactly when it has no root port above it.
  if (board.memorySize == 0 || board.mmioSize < 0x10000 || (board.mmioSize & (board.mmioSize - 1)) ||
      board.romSize < 0x800 || (board.romSize & (board.romSize - 1)) || board.device > 31 ||
      uint64_t(board.mmioBase) + board.mmioSize > 0x100000000ull ||
      uint64_t(board.videoMemoryBase) + board.memorySize > 0x100000000ull ||
      (!board.behindRootPort && board.bus != 0) || (board.behindRootPort && board.bus == 0)) {
    return nullptr;
  }
  std::unique_ptr<ZtAdapter> a(new ZtAdapter);
  a->board = board;
  a->bar1Size = roundUpPow2(board.memorySize);
  a->mmio.assign(board.mmioSize, 0);
  // Shared, so that a user view of a mapped range can alias it.
  void* vram = ::mmap(nullptr, board.memorySize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (vram == MAP_FAILED) return nullptr;
  a->vram = static_cast<uint8_t*>(vram);
  a->mmioOps = NtosRegisterOps{opsMmioRead, opsMmioWrite};
  a->portOps = NtosPortOps{opsPortRead, opsPortWrite};
  a->pciOps = NtosPciOps{opsPciRead, opsPciWrite};
  a->bridgeOps = NtosPciOps{opsBridgeRead, opsBridgeWrite};
  a->hostOps = NtosPciOps{opsHostRead, opsHostWrite};
  buildConfig(a.get());
  buildRom(a.get());
  seedSequencerAddresses(a.get());
  seedLinkWidth(a.get());
  ZtAdapter* raw = a.get();
  // Used once the PCI functions are attached; the two earlier failures clean up by hand. It unmaps
  // video memory but does not delete the adapter, which the unique_ptr still owns.
  auto fail = [&]() -> ZtAdapter* {
    detach(raw);
    ntosPciDetach(board.bus, board.device, 0);
    if (board.behindRootPort) ntosPciDetach(0, board.rootPortDevice, 0);
    if (raw->ownsHostBridge) ntosPciDetach(0, 0, 0);
    ::munmap(raw->vram, board.memorySize);
    return nullptr;
  };
  if (!ntosPciAttach(board.bus, board.device, 0, &raw->pciOps, raw)) {
    ::munmap(raw->vram, board.memorySize);
    return nullptr;
  }
  if (board.behindRootPort && !ntosPciAttach(0, board.rootPortDevice, 0, &raw->bridgeOps, raw)) {
    ntosPciDetach(board.bus, board.device, 0);
    ::munmap(raw->vram, board.memorySize);
    return nullptr;
  }
  // Failure is accepted here, as another adapter may already have attached function 0:0.0. The
  // result records who has to detach it.
  raw->ownsHostBridge = ntosPciAttach(0, 0, 0, &raw->hostOps, raw);
  updateDecode(raw);
  // A base of 0 counts as unmapped, so a board with either base at 0 is refused here.
  if (!raw->decodedMmio || !raw->decodedVram) return fail();
  if (board.primary) {
    if (!ntosRegisterPorts(kVgaFirstPort, kVgaPortCount, &raw->portOps, raw)) return fail();
    raw->legacyRom.assign(kLegacyRomSize, 0);
    refreshLegacyRom(raw);
    if (!ntosRegisterPhysicalRange(kLegacyRomBase, kLegacyRomSize, raw->legacyRom.data(), nullptr, nullptr)) {
      // Emptied so that detach does not unregister a range that was not registered.
      raw->legacyRom.clear();
      ntosUnregisterPorts(kVgaFirstPort);
      return fail();
    }
  }
  {
    std::lock_guard<std::mutex> guard(listLock());
    // From here the list owns the adapter, and adapterDestroy frees it.
    adapters().push_back(a.release());
  }
  adapterAttachEngine(raw);
  audioCodecsAttach(raw);
  return raw;
}

void adapterDestroy(ZtAdapter* adapter) {
  if (!adapter) return;
  {
    std::lock_guard<std::mutex> guard(listLock());
    auto it = std::find(adapters().begin(), adapters().end(), adapter);
    // The pointer is compared with the list and not dereferenced before this, so a stale or
    // repeated destroy does nothing as long as no new adapter has the same address.
    if (it == adapters().end()) return;
    adapters().erase(it);
  }
  // The attached parts go first, while registers and video memory still exist; the memory itself
  // is released last.
  adapterDetachEngine(adapter);
  audioCodecsForget(adapter);
  displayConnectorsForget(adapter);
  detach(adapter);
  commandWindowForget(adapter);
  ntosPciDetach(adapter->board.bus, adapter->board.device, 0);
  if (adapter->board.behindRootPort) ntosPciDetach(0, adapter->board.rootPortDevice, 0);
  if (adapter->ownsHostBridge) ntosPciDetach(0, 0, 0);
  ::munmap(adapter->vram, adapter->board.memorySize);
  delete adapter;
}

ZtAdapter* adapterDefault() {
  {
    std::lock_guard<std::mutex> guard(listLock());
    if (!adapters().empty()) return adapters().front();
  }
  // Called after the list lock is released, because adapterCreate takes that same non-recursive
  // lock. The result can be null if creation fails.
  return adapterCreate(adapterDefaultBoard());
}

uint32_t adapterCount() {
  std::lock_guard<std::mutex> guard(listLock());
  return static_cast<uint32_t>(adapters().size());
}

// Indexes follow creation order, and destroying an adapter shifts the later ones down.
ZtAdapter* adapterAt(uint32_t index) {
  std::lock_guard<std::mutex> guard(listLock());
  return index < adapters().size() ? adapters()[index] : nullptr;
}

const AdapterBoard& adapterBoard(const ZtAdapter* adapter) { return adapter->board; }

uint32_t adapterPciConfigRead(ZtAdapter* adapter, uint32_t offset, void* buffer, uint32_t length) {
  return opsPciRead(adapter, offset, buffer, length);
}

uint32_t adapterPciConfigWrite(ZtAdapter* adapter, uint32_t offset, const void* buffer, uint32_t length) {
  return opsPciWrite(adapter, offset, buffer, length);
}

uint32_t adapterBridgeConfigRead(ZtAdapter* adapter, uint32_t offset, void* buffer, uint32_t length) {
  if (adapter->board.behindRootPort) return opsBridgeRead(adapter, offset, buffer, length);
  // Without a root port the upstream bridge is the host bridge. It is reached through the kernel's
  // PCI access because a different adapter may own it.
  return ntosPciRead(0, 0, 0, offset, buffer, length);
}

uint32_t adapterBridgeConfigWrite(ZtAdapter* adapter, uint32_t offset, const void* buffer, uint32_t length) {
  if (adapter->board.behindRootPort) return opsBridgeWrite(adapter, offset, buffer, length);
  return ntosPciWrite(0, 0, 0, offset, buffer, length);
}

// Ignores the write masks, so read-only fields such as ids can be changed. The mapped ranges still
// follow the new contents.
void adapterPciConfigPoke(ZtAdapter* adapter, uint32_t offset, const void* data, uint32_t length) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  if (offset >= 256 || !data) return;
  std::memcpy(adapter->config.bytes + offset, data, std::min<uint32_t>(length, 256 - offset));
  updateDecode(adapter);
}

uint32_t adapterRomRead(ZtAdapter* adapter, uint32_t offset, void* buffer, uint32_t length) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  if (!buffer || offset >= adapter->rom.size()) return 0;
  uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(adapter->rom.size()) - offset);
  std::memcpy(buffer, adapter->rom.data() + offset, n);
  return n;
}

void adapterSetRomImage(ZtAdapter* adapter, const void* image, uint32_t length) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  const uint8_t* p = static_cast<const uint8_t*>(image);
  // A null image empties the ROM whatever the length, and later reads return 0 bytes. The image
  // may differ in size from board.romSize; the ROM BAR mask is not recomputed.
  adapter->rom.assign(p, p + (image ? length : 0));
  refreshLegacyRom(adapter);
}

// Takes the same path as a driver access, side effects included: reading port 0x3C9 advances the
// palette position. The indexed VGA spaces are addressed directly and leave the latched indexes
// alone.
uint32_t adapterRegRead(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  if (space == kAdapterMmio) return mmioAccessRead(adapter, offset, size);
  if (space == kAdapterVgaPort) return isVgaPort(offset, size) ? vgaRead(adapter, static_cast<uint16_t>(offset), size) : 0;
  return hookedRead(adapter, space, offset, size);
}

void adapterRegWrite(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size, uint32_t value) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  if (space == kAdapterMmio) {
    mmioAccessWrite(adapter, offset, size, value);
  } else if (space == kAdapterVgaPort) {
    if (isVgaPort(offset, size)) vgaWrite(adapter, static_cast<uint16_t>(offset), size, value);
  } else {
    hookedWrite(adapter, space, offset, size, value);
  }
}

// A caller can hold this across several adapterReg calls to make them one step, since the same
// thread may lock it again.
std::recursive_mutex& adapterRegisterLock(ZtAdapter* adapter) { return adapter->lock; }

// For the port space this returns the byte stored for that port, so peeking at 0x3C5 does not
// follow the sequencer index.
uint32_t adapterRegPeek(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  return peek(adapter, space, offset, size);
}

// Stores without running hooks or informing the command window and the engine.
void adapterRegPoke(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size, uint32_t value) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  poke(adapter, space, offset, size, value);
}

uint32_t adapterAddHook(ZtAdapter* adapter, AdapterRegSpace space, uint32_t first, uint32_t count,
                        AdapterReadHook readHook, AdapterWriteHook writeHook, void* context) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  // A refused hook returns 0 and uses up no id.
  if (count == 0 || (!readHook && !writeHook) || uint64_t(first) + count > spaceSize(adapter, space)) return 0;
  uint32_t id = adapter->nextHookId++;
  adapter->hooks.push_back(Hook{id, space, first, count, readHook, writeHook, context});
  return id;
}

void adapterRemoveHook(ZtAdapter* adapter, uint32_t hookId) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  auto& hooks = adapter->hooks;
  hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.id == hookId; }), hooks.end());
}

// Points at the live 768-byte table, which later DAC writes change; no lock is taken.
const uint8_t* adapterPalette(ZtAdapter* adapter) { return adapter->palette[0]; }
const uint8_t* adapterLut(ZtAdapter* adapter, uint32_t controller) {
  return controller < 2 ? adapter->palette[controller] : nullptr;
}

void adapterApplyColourTable(ZtAdapter* adapter, uint32_t controller, std::vector<uint32_t>* pixels) {
  if (controller > 1 || !pixels) return;
  uint8_t table[768];
  bool split = false;
  {
    // Copies the table and mode bits under the lock, so the pixel loop runs without blocking
    // register access and sees one consistent table.
    std::lock_guard<std::recursive_mutex> guard(adapter->lock);
    const uint8_t* seq = adapter->seq;
    // IGA1's table is on with SR1B bits 3-4 (CRT-class outputs) or SR19
    // bits 6-7 (the others), IGA2's with SR47 bits 3-4 or 6-7; SR1A bit 7
    // and SR1C bit 4 split them.
    const bool on = controller == 0 ? (seq[0x1B] & 0x18) || (seq[0x19] & 0xC0) : (seq[0x47] & 0xD8) != 0;
    // With the table off, pixels are left as they are.
    if (!on) return;
    split = controller == 0 ? (seq[0x1A] & 0x80) != 0 : (seq[0x1C] & 0x10) != 0;
    std::memcpy(table, adapter->palette[controller], sizeof(table));
  }
  // A split table holds the even entries of the controller's ramp in its
  // first half: channel value v is looked up at v / 2.
  const uint32_t shift = split ? 1 : 0;
  for (uint32_t& p : *pixels) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // The top byte is kept and each channel is looked up separately. Red 200 reads byte 600 of a
    // plain table, but entry 100, byte 300, of a split one.
    p = (p & 0xFF000000u) | uint32_t(table[(r >> shift) * 3]) << 16 | uint32_t(table[(g >> shift) * 3 + 1]) << 8 |
        table[(b >> shift) * 3 + 2];
  }
}

std::vector<uint8_t> adapterPacketBuffer(ZtAdapter* adapter, uint32_t select, uint32_t slot) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  if (select < 4 || select > 7) return {};
  const std::vector<uint8_t>& buffer = adapter->packetBuffers[select - 4][slot & 7];
  // Returned last byte first: writes of 1, 2, 3 come back as 3, 2, 1.
  return std::vector<uint8_t>(buffer.rbegin(), buffer.rend());
}
uint8_t* adapterVideoMemory(ZtAdapter* adapter) { return adapter->vram; }
uint64_t adapterVideoMemorySize(ZtAdapter* adapter) { return adapter->board.memorySize; }

// The address programmed in BAR0 without its flag bits, reported even while memory decoding is
// off.
uint64_t adapterMmioPhysical(ZtAdapter* adapter) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  return get32(adapter->config, 0x10) & ~0xFu;
}

uint64_t adapterVideoMemoryPhysical(ZtAdapter* adapter) {
  std::lock_guard<std::recursive_mutex> guard(adapter->lock);
  return get32(adapter->config, 0x14) & ~0xFu;
}

void adapterRaiseInterrupt(ZtAdapter* adapter) { ntosRequestInterrupt(adapter->board.interruptVector); }

uint32_t adapterBuildResourceList(ZtAdapter* adapter, CM_RESOURCE_LIST* buffer, uint32_t bytes) {
  const AdapterBoard& b = adapter->board;
  // Must equal the number of descriptors filled in below: MMIO, video memory and interrupt, plus
  // the legacy memory and ports of a primary board.
  const uint32_t count = b.primary ? 5 : 3;
  const uint32_t needed = static_cast<uint32_t>(offsetof(CM_RESOURCE_LIST, List[0].PartialResourceList.PartialDescriptors) +
                                                count * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR));
  // Returns the needed size without touching the buffer, so a caller can ask with null first and
  // call again with enough room.
  if (!buffer || bytes < needed) return needed;
  std::memset(buffer, 0, needed);
  buffer->Count = 1;
  CM_FULL_RESOURCE_DESCRIPTOR& full = buffer->List[0];
  // Interface type 5 is PCI.
  full.InterfaceType = 5;
  full.BusNumber = b.bus;
  full.PartialResourceList.Version = 1;
  full.PartialResourceList.Revision = 1;
  full.PartialResourceList.Count = count;
  CM_PARTIAL_RESOURCE_DESCRIPTOR* d = full.PartialResourceList.PartialDescriptors;
  auto memory = [&](CM_PARTIAL_RESOURCE_DESCRIPTOR& e, uint64_t start, uint32_t length, USHORT flags) {
    e.Type = CmResourceTypeMemory;
    e.ShareDisposition = CmResourceShareDeviceExclusive;
    e.Flags = flags;
    e.u.Memory.Start.QuadPart = static_cast<LONGLONG>(start);
    e.u.Memory.Length = length;
  };
  uint32_t i = 0;
  memory(d[i++], adapterMmioPhysical(adapter), b.mmioSize, CM_RESOURCE_MEMORY_READ_WRITE | CM_RESOURCE_MEMORY_BAR);
  memory(d[i++], adapterVideoMemoryPhysical(adapter), static_cast<uint32_t>(b.memorySize),
         CM_RESOURCE_MEMORY_PREFETCHABLE | CM_RESOURCE_MEMORY_BAR);
  if (b.primary) {
    // The index advances on the next line, after the exclusive sharing set by the helper is
    // changed to shared. The range is 0xA0000 to 0xBFFFF.
    memory(d[i], 0xA0000, 0x20000, CM_RESOURCE_MEMORY_READ_WRITE);
    d[i++].ShareDisposition = CmResourceShareShared;
    d[i].Type = CmResourceTypePort;
    d[i].ShareDisposition = CmResourceShareShared;
    d[i].Flags = CM_RESOURCE_PORT_IO;
    d[i].u.Port.Start.QuadPart = kVgaFirstPort;
    d[i++].u.Port.Length = kVgaPortCount;
  }
  // The interrupt comes last, at index 4 on a primary board and index 2 otherwise.
  d[i].Type = CmResourceTypeInterrupt;
  d[i].ShareDisposition = CmResourceShareShared;
  d[i].u.Interrupt.Level = b.interruptIrql;
  d[i].u.Interrupt.Vector = b.interruptVector;
  d[i].u.Interrupt.Affinity = 1;
  return needed;
}

}  // namespace ztplat
