// The display adapter stand-in: PCI configuration space (identity, BARs,
// capabilities, expansion ROM), an MMIO register file with byte, 16- and
// 32-bit access and per-register hooks, the VGA registers (also reached at
// MMIO 0x8000 + port), local video memory and an interrupt line. An adapter
// joins the kernel stand-in when it is created: its BARs enter the physical
// address space, its configuration space the PCI bus, its VGA ports the port
// space (primary adapter only), and its ROM the legacy window at 0xC0000
// (primary adapter only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ntddk/ntddk.h"

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

// What a test or the simulator chooses about a board. The default is one
// discrete adapter of the first chip family, behind a root port on bus 0.
struct AdapterBoard {
  uint16_t vendorId = 0x5A74;
  uint16_t deviceId = 0x9045;
  uint16_t subsystemVendorId = 0x5A74;
  uint16_t subsystemId = 0x0001;
  uint8_t revision = 0x01;
  uint32_t classCode = 0x030000;  // display controller, VGA compatible
  uint64_t memorySize = 256ull << 20;  // local video memory in bytes
  // BAR layout: BAR0 the MMIO register file, BAR1 the video memory
  // (prefetchable; its size is the memory size rounded up to a power of two).
  uint32_t mmioBase = 0xFD000000u;
  uint32_t mmioSize = 0x80000u;
  uint32_t videoMemoryBase = 0xC0000000u;
  uint32_t romSize = 0x10000u;  // expansion ROM size (power of two)
  // PCI location; with a root port the adapter sits on its secondary bus.
  uint8_t bus = 1;
  uint8_t device = 0;
  bool behindRootPort = true;
  uint8_t rootPortDevice = 1;  // on bus 0, function 0
  // The host bridge at bus 0, device 0.
  uint16_t hostBridgeVendorId = 0x7A5A;
  uint16_t hostBridgeDeviceId = 0x0001;
  uint16_t hostBridgeSubsystemVendorId = 0x7A5A;
  uint16_t hostBridgeSubsystemId = 0x0001;
  // PCI Express link: lanes and speeds (1 = 2.5 GT/s, 2 = 5 GT/s).
  uint8_t linkWidth = 16;
  uint8_t linkSpeed = 1;
  uint8_t maxLinkSpeed = 2;
  uint8_t rootPortMaxLinkSpeed = 2;
  uint32_t interruptVector = 16;
  uint8_t interruptIrql = 8;
  bool primary = true;  // owns the legacy VGA ports and ROM window
};

struct ZtAdapter;

// Register spaces. MMIO offsets are bytes into BAR0; the VGA spaces are
// indexed by register index (sequencer 0x3C4/0x3C5, CRTC 0x3D4/0x3D5 or
// 0x3B4/0x3B5, graphics controller 0x3CE/0x3CF); kAdapterVgaPort is the plain
// port space 0x3B0-0x3DF (misc output, DAC and the index ports).
enum AdapterRegSpace : uint32_t {
  kAdapterMmio = 0,
  kAdapterVgaSeq = 1,
  kAdapterVgaCrtc = 2,
  kAdapterVgaGfx = 3,
  kAdapterVgaPort = 4,
};

// Hooks run on every access that overlaps their range, with the access's
// offset and size (1, 2 or 4). A read hook gets the stored value and returns
// what the access reads; a write hook gets the stored and the written value
// and returns what is stored (return newValue to store it unchanged).
typedef uint32_t (*AdapterReadHook)(void* context, ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset,
                                    uint32_t size, uint32_t stored);
typedef uint32_t (*AdapterWriteHook)(void* context, ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset,
                                     uint32_t size, uint32_t stored, uint32_t newValue);

ZTPLAT_API AdapterBoard adapterDefaultBoard();
// Creates an adapter and joins it to the kernel stand-in; null when its
// ranges, ports or PCI location conflict with an existing adapter or the
// board is unusable (zero memory, BARs above 4 GB).
ZTPLAT_API ZtAdapter* adapterCreate(const AdapterBoard& board);
ZTPLAT_API void adapterDestroy(ZtAdapter* adapter);
// The first adapter, created with the default board when none exists.
ZTPLAT_API ZtAdapter* adapterDefault();
ZTPLAT_API uint32_t adapterCount();
ZTPLAT_API ZtAdapter* adapterAt(uint32_t index);
ZTPLAT_API const AdapterBoard& adapterBoard(const ZtAdapter* adapter);

// PCI configuration space (256 bytes) as software sees it: reads and
// writes follow the registers' writable bits and BAR sizing. The bridge form
// reaches the bridge above the adapter (its root port, else the host bridge).
// Results are byte counts.
ZTPLAT_API uint32_t adapterPciConfigRead(ZtAdapter* adapter, uint32_t offset, void* buffer, uint32_t length);
ZTPLAT_API uint32_t adapterPciConfigWrite(ZtAdapter* adapter, uint32_t offset, const void* buffer, uint32_t length);
ZTPLAT_API uint32_t adapterBridgeConfigRead(ZtAdapter* adapter, uint32_t offset, void* buffer, uint32_t length);
ZTPLAT_API uint32_t adapterBridgeConfigWrite(ZtAdapter* adapter, uint32_t offset, const void* buffer, uint32_t length);
// Sets configuration bytes regardless of writable bits (what the hardware
// itself changes, e.g. the link status).
ZTPLAT_API void adapterPciConfigPoke(ZtAdapter* adapter, uint32_t offset, const void* data, uint32_t length);
// Capability offsets in the adapter's configuration space.
constexpr uint32_t kAdapterPcieCapOffset = 0x40;
constexpr uint32_t kAdapterPmCapOffset = 0x80;
constexpr uint32_t kAdapterMsiCapOffset = 0xC0;

// The expansion ROM image (the default one has the ROM signature, the
// identity and an empty body). Reads beyond the image read zero bytes.
ZTPLAT_API uint32_t adapterRomRead(ZtAdapter* adapter, uint32_t offset, void* buffer, uint32_t length);
ZTPLAT_API void adapterSetRomImage(ZtAdapter* adapter, const void* image, uint32_t length);

// Register access as the driver sees it (hooks run) and raw access to the
// stored values (no hooks). Sizes 1, 2 or 4; offsets out of range read 0 and
// drop writes.
ZTPLAT_API uint32_t adapterRegRead(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size);
ZTPLAT_API void adapterRegWrite(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size, uint32_t value);
ZTPLAT_API uint32_t adapterRegPeek(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size);
ZTPLAT_API void adapterRegPoke(ZtAdapter* adapter, AdapterRegSpace space, uint32_t offset, uint32_t size, uint32_t value);
// Returns a hook id (> 0), 0 when the arguments are unusable.
ZTPLAT_API uint32_t adapterAddHook(ZtAdapter* adapter, AdapterRegSpace space, uint32_t first, uint32_t count,
                                   AdapterReadHook readHook, AdapterWriteHook writeHook, void* context);
ZTPLAT_API void adapterRemoveHook(ZtAdapter* adapter, uint32_t hookId);
// The 256-entry DAC palette of IGA1, 3 bytes (red, green, blue; 6 or 8
// bits as written) per entry.
ZTPLAT_API const uint8_t* adapterPalette(ZtAdapter* adapter);
// The same table of controller 0 (IGA1) or 1 (IGA2); null for another.
ZTPLAT_API const uint8_t* adapterLut(ZtAdapter* adapter, uint32_t controller);
// A display engine's packet buffer (InfoFrames, ELD): with sequencer 0x47
// bits 0-2 at 4-7 the palette ports reach buffer 4-7 instead of the
// palette; a write-index write picks slot (0-7) and empties it, data writes
// fill it top down, so the last byte written is byte 0 of the packet.
ZTPLAT_API std::vector<uint8_t> adapterPacketBuffer(ZtAdapter* adapter, uint32_t select, uint32_t slot);
// The unsolicited-response control (bit 7 enabled, bits 0-5 the tag) that
// the audio driver set in HD-audio codec 4 or 8; 0 until set.
ZTPLAT_API void adapterSetCodecUnsolicited(ZtAdapter* adapter, uint32_t codec, uint32_t control);

// Local video memory and the physical addresses of the BARs.
ZTPLAT_API uint8_t* adapterVideoMemory(ZtAdapter* adapter);
ZTPLAT_API uint64_t adapterVideoMemorySize(ZtAdapter* adapter);
ZTPLAT_API uint64_t adapterMmioPhysical(ZtAdapter* adapter);
ZTPLAT_API uint64_t adapterVideoMemoryPhysical(ZtAdapter* adapter);

// The frame-buffer aperture as the CPU sees it through the chip's sixteen
// unswizzling ranges (MMIO 0x48C00 + 8 i start word, 0x48C04 + 8 i end word,
// 0x48C80 + 4 i control word): inside a range whose control word names a
// tiled surface the bytes appear in linear rows of the range's width, at
// the surface's bytes per element; elsewhere as stored. Offsets are bytes
// into local memory; false when [offset, offset + size) leaves it or a
// range names a layout the chip cannot show.
ZTPLAT_API bool adapterApertureRead(ZtAdapter* adapter, uint64_t offset, void* out, uint64_t size);
ZTPLAT_API bool adapterApertureWrite(ZtAdapter* adapter, uint64_t offset, const void* in, uint64_t size);

// The interrupt line: requests an interrupt on the adapter's vector; the
// service routine runs at the next pump of the kernel stand-in.
ZTPLAT_API void adapterRaiseInterrupt(ZtAdapter* adapter);

// Writes the translated resource list of the adapter (BAR0 and BAR1 as
// memory descriptors with the BAR flag, the VGA ports of a primary adapter,
// the interrupt) into the buffer. Returns the bytes needed; writes nothing
// when the buffer is too small.
ZTPLAT_API uint32_t adapterBuildResourceList(ZtAdapter* adapter, CM_RESOURCE_LIST* buffer, uint32_t bytes);

// ---------------------------------------------------------------- engine
// The command processor runs only when asked: it fetches from the ring
// between its read offset and the tail the driver last kicked (generic
// chips: a 64-byte control block, then commands; the ring base and tail come
// through the command FIFO at MMIO 0x10000; chip 14 (device 0x6122): MMIO
// 0x30054 base, 0x30050 size, 0x3004C tail, 0x30048 read offset), follows
// calls into DMA buffers by GPU address (local memory below its size, system
// memory through the GART), writes engine registers (a header with bit 0 set
// carries (value, mask) pairs: only the mask's bits change), records flush packets
// and performs fence writes (generic chips also write the ring offset that
// follows the fence into the next word). A fence write with bit 15 of its
// header raises interrupt status-2 bit 0x4. The DMA copy packet
// (0x30000004 | bytes << 4, source, target) copies whole dwords between GPU
// addresses, its byte form (0x30000000 | bytes << 4) any run of bytes at
// any address; the 2D engine's command words are described below. Either
// stops the engine with
// kEngineTransferUnmapped, before touching memory, when a byte of its source
// or target is not mapped. Words it does not know are
// recorded and skipped by the count in bits 23-16 of the header plus one.
// Counter words (0x51..., then an address; bit 23 set: a predicate, which
// writes nothing) store the sample counter at the address: bits 22-21 01
// open a counted query (sequence in bits 9-0), 11 close it and write the
// 32-byte record {begin, end at byte 16, completion word 1 at byte 28} from
// the address on, other forms write the counter and the completion word 12
// bytes on.
// Each close adds the samples set with adapterSetQuerySamples (default 0).
// A malformed stream stops the engine: the engine status register (MMIO
// 0x3009C, chip 14 0x3005C) then reads 0x80000000 OR the stop code.
enum AdapterCommandKind : uint32_t {
  kCmdCall = 1,
  kCmdRegisterWrite,
  kCmdSkip,
  kCmdFlush,
  kCmdFence,
  kCmdSync,
  kCmdState,  // one-word and two-word state commands of the context lists
  kCmdNop,
  kCmdUnknown,
  kCmdRingBase,
  kCmdTail,
  kCmdTransfer,  // DMA copy: a = source, b = target, c = bytes
  kCmdBlit,      // 2D engine: a = target, b = source (fills: the pattern), c = size word
  kCmdCounter,   // counter store: a = address, b = counter (low word), c = completion word written
  kCmdCommandWord,  // one-dword 3D command word (0x54...): a = group, b = index, c = op | flags << 8
  kCmdDraw,         // draw (0x0900000D or 0x88...: a = start, b = count, c = instances) or draw trigger (0xd4...: as a command word)
  kCmdMemoryWrite,  // inline memory write (0x41440000 | dwords - 1): a = target address, b = data dwords
  kCmdFlip,         // flip packet (0x61000001 | register << 16, start-address word): a = controller, b = the word
};
enum AdapterCommandSource : uint32_t { kFromRing = 0, kFromBuffer = 1, kFromFifo = 2 };
struct AdapterCommand {
  AdapterCommandKind kind;
  AdapterCommandSource source;
  uint64_t position;  // ring byte offset, GPU address of the word, or FIFO word index
  uint32_t word;      // the header
  uint32_t a, b, c;   // call: address, dwords; register write: block, index, first value;
                      // fence: address, value, fourth word; flush: type, value; skip: dwords
};
enum AdapterEngineStop : uint32_t {
  kEngineRunning = 0,
  kEngineCallUnmapped = 1,
  kEngineLengthPastBuffer = 2,
  kEngineNestedTooDeep = 3,
  kEngineRingUnreadable = 4,
  kEngineTransferUnmapped = 5,  // a copy or fill reaches outside mapped memory
  kEngineShaderStopped = 6,     // the shader core met a word it cannot run (the text names it)
};
// Runs the command processor until the ring is empty, the engine stops or
// stalls, or `limit` commands ran. Returns the commands run.
ZTPLAT_API uint32_t adapterRunCommands(ZtAdapter* adapter, uint32_t limit = 0xFFFFFFFFu);
ZTPLAT_API std::vector<AdapterCommand> adapterExecutedCommands(ZtAdapter* adapter);
ZTPLAT_API void adapterClearExecutedCommands(ZtAdapter* adapter);
ZTPLAT_API uint32_t adapterEngineRegister(ZtAdapter* adapter, uint32_t block, uint32_t index);
// A stalled engine fetches nothing until released.
ZTPLAT_API void adapterSetEngineStall(ZtAdapter* adapter, bool stalled);
// kEngine*; the text says why it stopped.
ZTPLAT_API uint32_t adapterEngineStatus(ZtAdapter* adapter, std::string* text = nullptr);
// Clears a stop and drops what was queued (the read offset moves to the
// tail) and zeroes the sample counter, as an engine reset does.
ZTPLAT_API void adapterResetEngine(ZtAdapter* adapter);
// Samples each counted query adds between its open and close.
ZTPLAT_API void adapterSetQuerySamples(ZtAdapter* adapter, uint64_t samples);
// A slower (or faster) chip: the dwords of 2D work it does per run of its
// command processor (a millisecond of virtual time); 0 gives back its own
// rate of 1 MB. A long command then takes as much virtual time for less
// work of the host.
ZTPLAT_API void adapterSetEngineThroughput(ZtAdapter* adapter, uint64_t dwordsPerRun);
ZTPLAT_API uint32_t adapterRingReadOffset(ZtAdapter* adapter);
ZTPLAT_API uint32_t adapterRingTail(ZtAdapter* adapter);
// Where the chip finds its GART: the table's physical address, its entry
// count, the index of the first system-memory entry and the GPU address
// that entry maps (the local memory size).
ZTPLAT_API void adapterSetGart(ZtAdapter* adapter, uint64_t tablePhysical, uint32_t entries, uint32_t firstSystemEntry,
                               uint64_t gpuBase);
// Reads or writes memory as the engine does; false when an address is not mapped.
ZTPLAT_API bool adapterGpuRead(ZtAdapter* adapter, uint64_t gpuAddress, void* buffer, uint32_t length);
ZTPLAT_API bool adapterGpuWrite(ZtAdapter* adapter, uint64_t gpuAddress, const void* buffer, uint32_t length);

// ---------------------------------------------------------------- 3D
// The engine follows 3D command streams. Register writes (0x24000000 |
// masked << 24 | (count - 1) << 16 | group << 10 | index << 2; with bit 0 the
// values come as (value, mask) pairs) land in the register file of 32 groups
// of 256 registers (adapterEngineRegister(group, index)). One-dword command
// words (0x54...: bits 23-16 flags, 14-10 group, 9-2 index, 1-0 op) are logged as kCmdCommandWord. Draws are the draw packet
// 0x0900000D (then start, count, instance count) and the draw triggers
// (command words with bit 31 set, 0xd4...); each is logged as kCmdDraw and
// enters the draw log with a copy of the register file as it fires and the
// GPU addresses its targets reference, translated through local memory and
// the GART. The inline memory write (0x41440000 | dwords - 1, target address,
// data) stores its data; one that reaches unmapped memory stops the engine
// with kEngineTransferUnmapped before writing. Draws run through the 3D
// pipeline (README.md of this folder): their fragments reach the targets'
// memory, and a trigger in the clear modes (engine mode 52 or 53) clears.
// The draw packets of the back end (opcode 0x22 in bits 31-26: 0x88000000 |
// primitive << 22 | bit 21 | inline count << 5 | form << 2 | strip bit 1 |
// instanced bit 0) enter the draw log as kDrawList with their primitive
// (bits 25-22) and index form (bits 4-2): form 3 draws `count` vertices from
// `start`, forms 5 and 6 (16- and 32-bit indices of the bound index buffer)
// draw `count` indices (start holds the word after the header, 0), each with
// an instance count word when bit 0 is set (else 1); forms 1 and 2 carry
// `count` inline indices (bits 20-5), two 16-bit ones per dword, the earlier
// in the lower half, or one per dword, kept as written in `indices` (edge
// flags included). Other forms are unknown words.
enum AdapterDrawKind : uint32_t { kDrawPacket = 1, kDrawTrigger = 2, kDrawList = 3 };
// Where a GPU address leads.
enum AdapterGpuPlace : uint32_t { kGpuUnmapped = 0, kGpuLocal = 1, kGpuSystem = 2 };
// Roles of a draw's references: colour targets 0-7 (group 22 index 31 + i,
// while the target's format word, index 105 + i, has bit 0), the depth, stencil
// and auxiliary depth surfaces (group 7 index 11, 7 and group 6 index 7, each
// an address >> 14, while the register after it has bit 0).
enum AdapterReferenceRole : uint32_t {
  kRefColour0 = 0,  // + target
  kRefDepth = 8,
  kRefStencil = 9,
  kRefDepthAux = 10,
};
struct AdapterGpuReference {
  uint32_t role;  // AdapterReferenceRole
  uint64_t gpuAddress;
  AdapterGpuPlace place;
  uint64_t location;  // byte offset in local memory or system physical address
};
constexpr uint32_t kAdapterRegisterFileWords = 32 * 256;
struct AdapterDraw {
  AdapterDrawKind kind;
  AdapterCommandSource source;
  uint64_t position;
  uint32_t word;
  uint32_t start, count, instances;  // draw packet
  uint32_t group, index, op, flags;  // draw trigger
  std::vector<uint32_t> registers;   // the register file (group * 256 + index) as the draw fired
  std::vector<AdapterGpuReference> references;
  uint32_t primitive, form;        // draw list: header bits 25-22 and 4-2
  std::vector<uint32_t> indices;   // draw list, inline forms: the entries
  uint64_t fragments;              // fragments the draw wrote into its targets
  std::string stop;                // the line that stopped the draw, empty when it ran
};
// One register a write packet stored: the index of its command in the
// executed-command log, the register and the value and mask.
struct AdapterRegisterStore {
  uint32_t command;
  uint32_t group, index, value, mask;
};
ZTPLAT_API std::vector<AdapterDraw> adapterDrawLog(ZtAdapter* adapter);
ZTPLAT_API void adapterClearDrawLog(ZtAdapter* adapter);
// Debug builds: the registers the front end's decode of a draw read outside
// the ranges a kept decode is compared on (each such read may leave a kept
// decode stale), and in *first the first of them as group << 8 | index.
// Release builds count nothing.
ZTPLAT_API uint64_t adapterFrontStrayReads(ZtAdapter* adapter, uint32_t* first);
// The threads that shade the rows of a large triangle (the setting
// ZT_ADAPTER_THREADS gives the count at start, default the machine's
// cores), 1 to 64; the pixels a draw that runs to its end leaves do not
// depend on it.
ZTPLAT_API void adapterSetShaderThreads(ZtAdapter* adapter, uint32_t threads);
ZTPLAT_API uint32_t adapterShaderThreads(ZtAdapter* adapter);
// What a sequential draw list wrote into stream-output buffer 0: the
// buffer's base, the byte offset of the first vertex, the vertices written
// (16 bytes each: the position passed through unchanged).
struct AdapterStreamOutWrite {
  uint32_t base;
  uint32_t offset;
  uint32_t vertices;
};
ZTPLAT_API std::vector<AdapterStreamOutWrite> adapterStreamOutWrites(ZtAdapter* adapter);
// Every register store since the command log was last cleared (cleared with it).
ZTPLAT_API std::vector<AdapterRegisterStore> adapterRegisterStores(ZtAdapter* adapter);
// Where a GPU address leads, as the engine translates it.
ZTPLAT_API AdapterGpuPlace adapterTranslateGpuAddress(ZtAdapter* adapter, uint64_t gpuAddress, uint64_t* location);

// Interrupt controller: status 1 (MMIO 0x8574) and status 2 (0x8578) latch
// the pending bits when the driver writes status 1; the line is raised while
// a pending bit is enabled (0x8508, 0x854C) and the master enable (bit 16 of
// 0x80C0) is set. 0x80C4 reads 1.
ZTPLAT_API void adapterRaiseStatus(ZtAdapter* adapter, uint32_t status1, uint32_t status2);
// A vertical-blank source per display controller (0 or 1) on the virtual
// clock: status-1 bit 0x1 or 0x4 every period; 0 stops it.
ZTPLAT_API void adapterSetVblankPeriod(ZtAdapter* adapter, uint32_t controller, uint32_t milliseconds);

// ---------------------------------------------------------------- 2D engine and scan-out
// The 2D engine runs the narrow (0x11...) and wide (0x59...) command words:
// bit 15 brings the target address and descriptor, bit 12 the source's, a
// copy (bit 8 without the pattern bits 10-7) a source point; a command
// without them uses the last ones named, by a command or by the registers
// 0x6830 and 0x6834 (target address and descriptor) and 0x6838 and 0x683C
// (source). A wide command with bits 13 and 11 reads host data from memory:
// bits 11-7 the source format (27 16-bit, 28 32-bit), with bits 6-5 = 3 two
// clip words follow (top << 16 | left, inclusive bottom << 16 | right; only
// pixels inside are written), then the target origin and size, a header
// with bit 31, the source address and row bytes | pitch << 16. A command
// (narrow or wide) with bit 13 and source format 11 (16-bit) or 12 (32-bit)
// in bits 11-7 carries its pixels in the stream: [the clip words], [target],
// origin, size, a count word (0x14000000 | data dwords in bits 25-0), then
// the rows of the rectangle's width; a count short of the rectangle stops
// the engine with kEngineLengthPastBuffer. Each pixel
// becomes the ROP3
// (bits 23-16) of the pattern (the 8x8 one-bit pattern of registers 0x6808
// and 0x680C: a set bit, row y & 7 in byte y & 7 from bit 7 down, takes the
// foreground colour of 0x6810, a clear one 0), the source and the target,
// under the plane mask of 0x6804; with bit 4 a source pixel whose bits under
// the key mask (0x6820) equal the key (0x6824) is left out. Descriptors:
// bit 24 tiled (16 KB tiles of 64 x 64 32-bit, 128 x 64 16-bit or
// 128 x 128 8-bit pixels, each tile row after row, tiles across the pitch),
// bits 23-16 the format (0x7E 8-bit; 0x52 and 0x55 16-bit; others 32-bit),
// bits 15-0 the pitch. The flip packet (0x61000001 | register << 16, then a
// start-address word) writes IGA1's (register 0x70) or IGA2's (0x6C) start
// address.
// Start addresses (MMIO 0x81C0 IGA1, 0x81B0 IGA2; address >> 2) take effect
// at once, or with bit 31 at the controller's next vertical blank on the
// virtual clock (every period of adapterSetVblankPeriod, 16 ms when none is
// set). The stride registers are 0x81C8 and 0x81B8: a linear pitch (a
// multiple of 64) or, with bit 31, a tiled surface of (bits 29-5) tile
// columns.
ZTPLAT_API uint64_t adapterScanoutAddress(ZtAdapter* adapter, uint32_t controller);
ZTPLAT_API uint32_t adapterScanoutStride(ZtAdapter* adapter, uint32_t controller);
// What a controller shows: width x height pixels of 8, 16 or 32 bits from its
// scan-out address and stride, row after row. False when a byte is not mapped.
ZTPLAT_API bool adapterReadScanout(ZtAdapter* adapter, uint32_t controller, uint32_t width, uint32_t height,
                                   uint32_t bitsPerPixel, std::vector<uint32_t>* pixels);
// A 32-bit read also shows the controller's hardware cursor over the
// picture: CRTC 0x45 bit 0 on, bits 2-3 the image format (0 mono, 1 masked
// colour, 2 colour), the image at the GPU address 0x57 bit 0 << 29 | 0x54
// << 21 | 0x4C << 13 | 0x4D << 5 (64 rows; mono: 16 bytes a row, four
// 16-bit {AND, XOR} pairs, most significant bit of each byte first; the
// colour formats: 32 bits a pixel, 256 bytes a row), its top-left image
// pixel (0x4E, 0x4F) at screen position (0x46 << 8 | 0x47, 0x48 << 8 |
// 0x49). Each controller has its own cursor registers: sequencer 0x26 with
// low nibble 0xF reaches IGA2's, any other value IGA1's, which are the CRTC
// register file that adapterRegPeek reads.
constexpr uint8_t kAdapterCursorFirstRegister = 0x45;
constexpr uint32_t kAdapterCursorRegisterCount = 0x13;  // 0x45-0x57
// A cursor register of a controller's bank (0 outside 0x45-0x57).
ZTPLAT_API uint8_t adapterCursorRegister(ZtAdapter* adapter, uint32_t controller, uint8_t index);
// CRTC 0x67 is banked the same way: bit 2 of a controller's copy switches
// its video overlay engine on.
ZTPLAT_API bool adapterOverlayEngineOn(ZtAdapter* adapter, uint32_t controller);

// ---------------------------------------------------------------- display connectors
// The adapter's outputs as connectors: one per output bit (the board's
// device bits), of a kind, wired to a hot-plug port or to none. A monitor
// attached to a connector is sensed and answers DDC reads with its EDID;
// attaching or removing it latches the status-1 bit of the connector's
// hot-plug line (port 0 0x40000, 1 0x200000, 3 0x100000, 4 0x80000, 8
// 0x1000000, 9 0x2000000; other ports and analogue connectors have none).
enum AdapterConnectorKind : uint32_t {
  kAdapterConnectorCrt = 0,
  kAdapterConnectorLcd = 1,
  kAdapterConnectorDvi = 2,
  kAdapterConnectorHdmi = 3,
  kAdapterConnectorDisplayPort = 4,
  kAdapterConnectorTv = 5,
};
constexpr uint32_t kAdapterNoHotPlugPort = 0xFFFFFFFFu;
// Adds the connector of one output bit or rewires it; false for a value
// that is not one bit or a kind outside the list.
ZTPLAT_API bool adapterSetConnector(ZtAdapter* adapter, uint32_t output, uint32_t kind, uint32_t hpdPort);
// Attaches a monitor with `length` EDID bytes (0: a monitor without one) or
// takes it away; false when the output has no connector.
ZTPLAT_API bool adapterPlugMonitor(ZtAdapter* adapter, uint32_t output, const uint8_t* edid, uint32_t length);
ZTPLAT_API bool adapterUnplugMonitor(ZtAdapter* adapter, uint32_t output);
// A monitor already attached when the adapter powers on: sensed and on the
// DDC bus, no edge on the hot-plug line.
ZTPLAT_API bool adapterPowerOnMonitor(ZtAdapter* adapter, uint32_t output, const uint8_t* edid, uint32_t length);
// A monitor taken away while the adapter is off: no edge on the line.
ZTPLAT_API bool adapterPowerOffMonitor(ZtAdapter* adapter, uint32_t output);
ZTPLAT_API bool adapterMonitorSensed(ZtAdapter* adapter, uint32_t output);
// The status-1 bit of the connector's hot-plug line (0: none).
ZTPLAT_API uint32_t adapterConnectorHotPlugLine(ZtAdapter* adapter, uint32_t output);
ZTPLAT_API uint32_t adapterHotPlugLineBit(uint32_t hpdPort);
// Reads EDID bytes from `offset` over the connector's DDC bus; the bytes
// read (0 when no monitor answers; a read past the EDID stops at its end).
ZTPLAT_API uint32_t adapterDdcRead(ZtAdapter* adapter, uint32_t output, uint32_t offset, uint8_t* buffer,
                                   uint32_t length);

}  // namespace ztplat
