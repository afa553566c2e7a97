// Engine initialisation: the register writes through the BCI command window
// (the chip's memory-mapped burst command interface) or, on chip 14, the
// ring; the layout of the engine's state blocks; the 3D default-state image
// in local memory and the built-in shader programs and constant tables;
// the context-switch command words of the submission path.
#pragma once

#include <cstdint>

#include <ntddk/ntddk.h>

struct AdapterContext;

constexpr uint32_t kStateBlockCount = 32;
constexpr uint32_t kContextSwitchWords = 45;
// The BCI command window, from the MMIO base; its FIFO status and the
// engine's progress word.
constexpr uint32_t kBciWindowOffset = 0x10000;
constexpr uint32_t kBciFifoStatusRegister = 0x48D1C;
constexpr uint32_t kEngineProgressRegister = 0x3009C;
constexpr uint32_t kBciFifoEntries = 512;
// FIFO reads at an unchanged level before the progress word is compared.
constexpr uint32_t kBciStallReads = 65536;
// Adapter flag (`flags`): the engine was (re)initialised; the next
// submission completes it.
constexpr uint32_t kAdapterFlagEngineReinit = 0x2;
// Chip 14's fence-buffer handshakes: polls before every further poll resets
// the engine, the pause between polls (microseconds) and how long, in 100 ns
// units of the system time, a handshake waits in all (101 ms: about ten
// resets after the first 1,000 polls).
constexpr uint32_t kFencePollsBeforeReset = 1000;
constexpr uint32_t kFencePollMicroseconds = 100;
constexpr int64_t kFencePollLimit = 1010000;

struct ZtgmEngineInitState {
  uint32_t bciFifoFree;                       // free FIFO entries as last read
  uint16_t stateBlockTable[kStateBlockCount];  // end offset (dwords) of each state block
  uint8_t defaultStateValid;                  // slot 0 built and copied to slots 1-15
  uint32_t engineModeWord;                    // block 0 index 36
  uint32_t contextSwitchWords[kContextSwitchWords];
  uint32_t fencePollTimeouts;                 // handshakes given up at the bound
  uint32_t bciStalls;                         // FIFO waits ended by the stall check
};

// Register-write header of the chip: n values to consecutive registers of a
// block from a first index.
constexpr uint32_t ZtgmBciHeader(uint32_t block, uint32_t index, uint32_t values) {
  return 0x24000000u | ((values - 1) & 0xFF) << 16 | (block & 0x1F) << 10 | (index & 0xFF) << 2;
}

NTSTATUS ZtgmEmitEngineInitTable(AdapterContext* adapter);
NTSTATUS ZtgmEmitEngineInitTableKorvu(AdapterContext* adapter);
void ZtgmWaitBciFifoSpace(AdapterContext* adapter, uint32_t dwords);
void ZtgmEmitStateBlockLayout(AdapterContext* adapter, uint32_t first);
uint32_t* ZtgmGetStateBlock(uint32_t* slot, const uint16_t* stateBlockTable, uint32_t k);
int32_t ZtgmHighestSetBit(uint32_t x);
void ZtgmResetRing(AdapterContext* adapter);
void ZtgmInitContextSwitchWords(AdapterContext* adapter);
// Engine initialisation as every caller runs it: on chip 14 the table, the
// warm-up blit and the table again. Sets kAdapterFlagEngineReinit.
NTSTATUS ZtgmReinitializeEngine(AdapterContext* adapter);

// ---------------------------------------------------------------- tables
// State-block sizes in dwords: first layout, final layout, chip 14.
extern const uint16_t kStateBlockSizesFirst[kStateBlockCount];
extern const uint16_t kStateBlockSizesFinal[kStateBlockCount];
extern const uint16_t kStateBlockSizesChip14[kStateBlockCount];
// One built-in table copied into the shader area at a dword offset.
struct ZtgmBuiltinTable {
  uint32_t dwordOffset;
  uint32_t dwords;
  const uint32_t* words;
};
// Twenty tables; the first goes to two places.
constexpr uint32_t kBuiltinTableCount = 21;
extern const ZtgmBuiltinTable kBuiltinTables[kBuiltinTableCount];
extern const ZtgmBuiltinTable kBuiltinTablesChip14[kBuiltinTableCount];
// The 16-dword fix-up of chip 16 revision 0 and block 19's 128 defaults.
extern const uint32_t kChip16Rev0Fixup[16];
extern const uint32_t kBlock19Defaults[128];
// Writes the default-state values into slot 0 laid out by the table.
void ZtgmBuildDefaultStateSlot(AdapterContext* adapter, uint32_t* slot, uint32_t chipRevisionValue);

// Neighbours: ring commit and flush sequence of the submission code, the
// engine's soft reset of the recovery code.
void ZtgmAdvanceRing(AdapterContext* adapter, uint32_t dwords);
void ZtgmEmitFlushSequence(AdapterContext* adapter);
void ZtgmSoftResetEngine(AdapterContext* adapter);
