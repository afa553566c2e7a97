// The adapter's engine inside the stand-in: the command processor's state
// and the interrupt controller, shared by command_processor.cpp and
// interrupts.cpp. Not part of the control interface.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "adapter_control.h"

namespace ztplat {

struct AdapterVblankSource {
  KTIMER timer;
  KDPC dpc;
  ZtAdapter* adapter = nullptr;
  uint32_t controller = 0;
  bool running = false;
};

// The adapter's register lock. The engine shares it: register hooks run
// under it and call into the engine, and the engine reads and writes
// registers while it runs, so one lock keeps a single order.
std::recursive_mutex& adapterRegisterLock(ZtAdapter* adapter);

// What a display controller scans out: the GPU address shown, and one taken
// at the vertical blank due at pendingAt (100 ns ticks of the virtual clock).
struct AdapterScanout {
  uint64_t current = 0;
  uint64_t pending = 0;
  uint64_t pendingAt = 0;
  bool hasPending = false;
};

struct DrawScratch;

struct AdapterEngine {
  explicit AdapterEngine(ZtAdapter* owner) : adapter(owner), lock(adapterRegisterLock(owner)) {}
  ZtAdapter* adapter = nullptr;
  std::recursive_mutex& lock;
  bool korvu = false;
  uint64_t localSize = 0;
  uint8_t* vram = nullptr;  // the adapter's local memory, mapped for its lifetime
  uint32_t gartSerial = 0;  // counts changes of the GART registers
  // GART as the chip reads it.
  uint64_t gartTable = 0;
  uint32_t gartEntries = 0;
  uint32_t gartFirstSystem = 0;
  uint64_t gartGpuBase = 0;
  // The table lies in local memory at gartTable (set by the engine's GART
  // registers) rather than at a physical address (adapterSetGart).
  bool gartLocalTable = false;
  // The block of 16 texture descriptors (16 bytes each) the vertex stage
  // reads: the address of the first announcement of the block (a range
  // packet naming 10:18 right after the flush of engine group 22) since the
  // last draw. `vertexTextureOpen` says the next announcement replaces it;
  // later ones before the draw are the geometry stage's block.
  uint32_t vertexTextureBlock = 0;
  bool vertexTextureOpen = true;
  // Registers outside the kept decode's ranges that the front end's decode
  // read (debug builds): the count and the first, group << 8 | index.
  // While `frontDecoding` is set, the register reads count here.
  bool frontDecoding = false;
  mutable uint64_t frontStrayReads = 0;
  mutable uint32_t frontStrayFirst = 0;
  // The packet run before the current one: its first word, and the group a
  // five-dword flush (0x55000008 ... 0x18040000) named (else 0xFF).
  uint32_t previousWord = 0;
  uint32_t previousFlushGroup = 0xFF;
  // Ring.
  uint32_t ringGpu = 0;
  uint32_t ringBytes = 0;
  bool ringKnown = false;
  uint32_t readOffset = 0;
  uint32_t tail = 0;
  // Command FIFO: words of the current burst.
  std::vector<uint32_t> fifo;
  uint32_t fifoNext = 0;  // next expected window offset
  // Register file: 32 blocks of 256 registers.
  std::array<uint32_t, 32 * 256> registers{};
  // Context images: the register file as a context save left it, with the
  // vertex stage's announced block (no register holds it), by the image
  // address the save named; a load of that address brings them back.
  struct ContextImage {
    std::array<uint32_t, 32 * 256> registers;
    uint32_t vertexTextureBlock;
    bool vertexTextureOpen;
  };
  std::map<uint32_t, ContextImage> contextImages;
  // Counters: the samples each counted query adds, the running count and
  // the count each open sequence started from.
  uint64_t querySamples = 0;
  uint64_t sampleCounter = 0;
  std::array<uint64_t, 1024> sequenceBegin{};
  std::vector<AdapterCommand> log;
  // Work the chip does per run (dwords written or copied by 2D commands):
  // a rectangle larger than what is left stops part-way and goes on in the
  // next run from the recorded place, so that a long command takes time.
  uint64_t workLeft = 0;
  uint64_t workPerRun = 0;  // 0: the chip's own rate (adapterSetEngineThroughput)
  bool yielded = false;   // the last run stopped inside a command
  bool resuming = false;  // this run re-enters the command it stopped in
  std::array<uint32_t, 8> resumeAt{};  // per call depth: the packet to re-enter
  uint32_t resumeRow = 0;              // the rectangle's next row
  std::vector<uint32_t> blitLine;      // the 2D engine's row of source pixels, kept from blit to blit
  bool stalled = false;
  uint32_t status = 0;  // AdapterEngineStop
  std::string statusText;
  // Interrupt controller.
  uint32_t pending1 = 0;
  uint32_t pending2 = 0;
  AdapterVblankSource vblank[2];
  std::vector<uint32_t> hooks;
  // 3D streams (command_3d.cpp).
  std::vector<AdapterDraw> draws;
  std::vector<AdapterRegisterStore> registerStores;
  // The pipeline's programs, invocations and vertex store (draw_pipeline.cpp),
  // made at the first draw and kept.
  std::shared_ptr<DrawScratch> draw;
  // ZT_ADAPTER_DISCARD_DRAWS: draws are decoded, logged and recorded, and
  // then dropped (no vertex, pixel or stream-output work), as a chip that
  // runs them beside the processor would cost the driver nothing for them.
  bool discardDraws = false;
  // ZT_ADAPTER_THREADS: how many threads shade the rows of a large
  // triangle, as the chip spreads a draw's tiles over its shader units
  // (unset or 0: one per core of the machine; 1: the calling thread alone).
  // The pixels of a draw that runs to its end do not depend on it.
  uint32_t shaderThreads = 1;
  // Stream output (stream_output.cpp): each buffer's base and the bytes
  // written since it was set, and what each draw wrote into buffer 0.
  uint32_t streamOutBase[4] = {};
  uint32_t streamOutFilled[4] = {};
  std::vector<AdapterStreamOutWrite> streamOutWrites;
  // 2D engine (engine_2d.cpp): the target and source the last commands named.
  uint32_t blitTarget = 0;
  uint32_t blitTargetDescriptor = 0;
  uint32_t blitSource = 0;
  uint32_t blitSourceDescriptor = 0;
  // Scan-out of the two display controllers and their blank periods.
  AdapterScanout scanout[2];
  uint32_t vblankPeriodMs[2] = {0, 0};
  // IGA2's bank of the cursor registers and of its overlay engine register
  // (CRTC 0x67); IGA1's are the CRTC register file (cursor_plane.cpp).
  uint8_t iga2CursorRegs[kAdapterCursorRegisterCount] = {};
  uint8_t iga2OverlayEngine = 0;
  // Depth auto-clear (depth_auto_clear.cpp): two 7:4 ... command-word brackets
  // (0x54001c03 to 0x54001c04) in a row with no register written inside mark every
  // tile of the depth target bound then as cleared; a tile turns real (its
  // pixels hold the clear value 7:5) when a draw with 7:4 bit 4 set covers it.
  bool depthBracketOpen = false;
  bool depthBracketWrote = false;
  bool depthClearPending = false;
  uint64_t depthClearBase = 0;
  uint32_t depthClearPitchTiles = 0;
  std::vector<uint8_t> depthTileReal;
  // Empty brackets in a row so far: the second marks (the clear's own, then
  // the drain that opens the companion table's fill).
  uint32_t depthEmptyBrackets = 0;
  // Stencil auto-clear: 0x54001c08 inside the bracket, with a stencil
  // target bound (7:8 bit 0) and 7:4 bit 5 on, marks every tile of the
  // stencil target as cleared; a tile turns real (its bytes hold the clear
  // byte, 7:4 bits 8-15) when a draw with 7:4 bit 5 set covers it.
  bool stencilClearPending = false;
  uint64_t stencilClearBase = 0;
  uint32_t stencilClearPitchTiles = 0;
  std::vector<uint8_t> stencilTileReal;
};

AdapterEngine* adapterEngine(ZtAdapter* adapter);
// Called by adapterCreate and adapterDestroy.
void adapterAttachEngine(ZtAdapter* adapter);
void adapterDetachEngine(ZtAdapter* adapter);
// Latches status bits and raises the line when an enabled bit is pending.
void adapterEngineRaise(AdapterEngine* e, uint32_t status1, uint32_t status2);
void adapterAttachInterrupts(AdapterEngine* e);
// A write of the engine reset register (MMIO 0x8524): with the reset bit
// (bit 15) the engine drops what it was doing and waits for a restart.
void adapterEngineNoteMmioWrite(ZtAdapter* adapter, uint32_t offset, uint32_t size, uint32_t value);

// Memory as the engine reaches it (command_processor.cpp).
bool adapterEngineTranslate(AdapterEngine* e, uint64_t address, uint64_t* physical, uint8_t** local);
bool adapterEngineRead32(AdapterEngine* e, uint64_t address, uint32_t* value);
bool adapterEngineWrite32(AdapterEngine* e, uint64_t address, uint32_t value);
bool adapterEngineRangeMapped(AdapterEngine* e, uint64_t address, uint64_t bytes);
// 3D streams (command_3d.cpp). The length of a 3D packet from its header, 0
// when it is not one.
uint32_t adapter3dPacketLength(uint32_t w);
// Runs a 3D packet of `length` dwords at `address` and logs it into *c (whose
// source and position are set); false when the header is not a 3D packet.
bool adapter3dRunPacket(AdapterEngine* e, uint64_t address, uint32_t length, AdapterCommand* c);
// Notes one register store of the packet about to be logged.
void adapter3dNoteStore(AdapterEngine* e, uint32_t flatIndex, uint32_t value, uint32_t mask);
// Depth auto-clear (depth_auto_clear.cpp): command words and register
// stores as the engine runs them.
void adapterDepthAutoClearNoteCommand(AdapterEngine* e, uint32_t word);
void adapterDepthAutoClearNoteStore(AdapterEngine* e);
// The expansion pass (draw_raster.cpp): in a clear mode, 0x54401001 with
// 6:0 naming depth (bit 19) or stencil (bit 4) expansion makes the cleared
// tiles of the bound depth or stencil target inside the rectangle 5:1, 5:2
// real, as a draw with auto-clear on over them would.
void adapter3dExpandClearedTiles(AdapterEngine* e);
// Writes the positions of a sequential draw into stream-output buffer 0
// (while no stream-output map names a component).
void adapterStreamOutput(AdapterEngine* e, uint32_t first, uint32_t count);
// The stream-output map (group 11 indices 14-45) names a component and a
// buffer is enabled (11:0 bits 25-28): the vertex stage's outputs go out.
bool adapterStreamOutMapped(const AdapterEngine* e);
// Before and after the vertices of one draw through the map.
void adapterStreamOutBegin(AdapterEngine* e);
void adapterStreamOutEnd(AdapterEngine* e, uint32_t vertices);
// One vertex: the vertex stage's output registers (four words each).
// False when a buffer is full (the rest of the draw writes nothing more).
bool adapterStreamOutVertex(AdapterEngine* e, const uint32_t* outputs, uint32_t registers);
// A store of a stream-output register into memory (0x4D packet of group 11);
// false when the packet stores something else.
bool adapterStreamOutStore(AdapterEngine* e, uint32_t header, uint32_t address);
// Stops the engine (first stop wins).
void adapterEngineStop(AdapterEngine* e, uint32_t code, const char* text);
// Appends to the executed-command log (bounded).
void adapterEngineLog(AdapterEngine* e, const AdapterCommand& c);
void adapterDetachInterrupts(AdapterEngine* e);
// The 2D engine and scan-out (engine_2d.cpp).
bool adapter2dIsBlit(uint32_t w);
uint32_t adapter2dBlitLength(uint32_t w);
// A register store of the 2D block: indexes 12-15 name the target and the
// source of the commands that follow.
void adapter2dNoteStore(AdapterEngine* e, uint32_t flatIndex);
// A command whose pixels follow in the stream: its length above is the
// command and operands up to its count word, which adds the data dwords.
bool adapter2dIsInline(uint32_t w);
uint32_t adapter2dInlineDwords(uint32_t countWord);
// Runs the blit at GPU address `address` whose first words are `words`.
void adapter2dRunBlit(AdapterEngine* e, uint64_t address, const uint32_t* words, AdapterCommand* c);
bool adapter2dIsFlip(uint32_t w);
void adapter2dRunFlip(AdapterEngine* e, const uint32_t* words, AdapterCommand* c);
void adapterAttachScanout(AdapterEngine* e);
void adapterAttachCursorPlane(AdapterEngine* e);
// Draws the controller's hardware cursor over a picture read from its scan-out.
void adapterComposeCursorPlane(AdapterEngine* e, uint32_t controller, uint32_t width, uint32_t height,
                               uint32_t bitsPerPixel, std::vector<uint32_t>* pixels);
// Passes each channel of a 32-bit picture read from the controller's
// scan-out through the controller's colour table when the table is on
// (adapter.cpp).
void adapterApplyColourTable(ZtAdapter* adapter, uint32_t controller, std::vector<uint32_t>* pixels);

}  // namespace ztplat
