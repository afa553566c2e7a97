// The timeout report: the adapter's identity, configuration space, clocks,
// fences, mode, display, power and flip state, the command-stream registers,
// the hardware debug bus and the clock and thermal history, then the DMA
// buffers of the context that hung. Also the boot register snapshot.
//
// The report leaves out what does not belong to the reader: no kernel
// addresses (the adapter is named by its slot in the adapter list) and no
// command buffers of other contexts.
#include "tdr_dump.h"

#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "adapter_lifecycle.h"
#include "adapter_steps.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "pci_config.h"

namespace {

constexpr uint32_t kPage = 4096;
constexpr uint32_t kCspFirst = 0x30000;
constexpr uint32_t kCspDwords = 102;
constexpr uint32_t kDebugBusSelector = 0x8A00;
constexpr uint32_t kDebugBusColumns = 11;
constexpr uint32_t kDebugBusRows = 8;
constexpr uint32_t kSnapshotMmioFirst = 0x8100;
// 128 dwords are 512 bytes, which from offset 0xA20 end exactly at kBootSnapshotBytes (2592 + 512
// = 3104). Raising this count means raising that size too.
constexpr uint32_t kSnapshotMmioDwords = 128;
constexpr uint32_t kDriverInternalVersion = 26;

[[maybe_unused]] bool gartKeptFor(const AdapterContext* adapter) {
  return adapter->familyDeviceId == 0x900F || adapter->familyDeviceId == 0x6122;
}

// Registers read 0 (and writes go nowhere) while the register block is not
// mapped: the adapter reached through the VGA ports only.
uint32_t readMmio(const AdapterContext* adapter, uint32_t offset) {
  if (!adapter->mmioBase) return 0;
  return READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset));
}

void writeMmio(const AdapterContext* adapter, uint32_t offset, uint32_t value) {
  if (adapter->mmioBase) WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(adapter->mmioBase + offset), value);
}

// Appends a formatted piece to a zero-terminated text of `size` bytes.
BOOLEAN appendV(PSTR text, SIZE_T size, PCSTR format, va_list args) {
  // The piece is formatted into a local line first, so a failure leaves the caller's text
  // unchanged.
  char line[kTdrLineBytes];
  if (ZtgmStringVFormatA(line, sizeof(line), format, args) != STATUS_SUCCESS) return FALSE;
  const SIZE_T used = strnlen(text, size);
  const SIZE_T length = strlen(line);
  // strnlen returns size when no terminator is found; testing that first keeps size - used from
  // being 0 or wrapping. The + 1 reserves the terminator: with size 8 and 5 characters used, 2
  // more fit and 3 are refused as a whole.
  if (used >= size || length + 1 > size - used) return FALSE;
  std::memcpy(text + used, line, length + 1);
  return TRUE;
}

// iga counts from 1, as the report prints it, while flipState is indexed from 0; passing 0 would
// read before the array. Report times are cut to their low 32 bits.
void dumpFlipController(AdapterContext* adapter, ZtgmTdrDumpSink* sink, uint32_t iga) {
  const TdrFlipState& f = adapter->flipState[iga - 1];
  ZtgmDumpPrint(sink, "IGA %u Flip Pending:                    0x%X\r\n", iga, f.pending);
  ZtgmDumpPrint(sink, "IGA %u Flip Requests:                   0x%X\r\n", iga, f.requests);
  ZtgmDumpPrint(sink, "IGA %u Flip Count:                      0x%X\r\n", iga, f.count);
  for (uint32_t n = 0; n < kTdrFlipSlots; ++n) {
    const TdrFlipSlot& s = f.slots[n];
    ZtgmDumpPrint(sink, "IGA %u MMIO Flip Source ID      [%d]:   0x%X\r\n", iga, n, s.sourceId);
    ZtgmDumpPrint(sink, "IGA %u MMIO Flip Target ID      [%d]:   0x%X\r\n", iga, n, s.targetId);
    ZtgmDumpPrint(sink, "IGA %u MMIO Last Requested Flip [%d]:   0x%X\r\n", iga, n, s.lastRequested);
    ZtgmDumpPrint(sink, "IGA %u MMIO Last Reported Flip  [%d]:   0x%X\r\n", iga, n, s.lastReported);
    ZtgmDumpPrint(sink, "IGA %u MMIO Flip on Mode Change [%d]:   0x%X\r\n", iga, n, s.flipOnModeChange);
    ZtgmDumpPrint(sink, "IGA %u MMIO Flip Report Time    [%d]:   0x%X\r\n", iga, n,
                  static_cast<uint32_t>(s.reportTime));
    ZtgmDumpPrint(sink, "IGA %u DMA Last Requested Flip  [%d]:   0x%X\r\n", iga, n, s.dmaLastRequested);
  }
}

// The buffer that did not complete: the oldest record past the current fence.
const TdrDmaBufferRecord* failingBuffer(const AdapterContext* adapter) {
  const TdrDmaBufferRecord* failing = nullptr;
  uint32_t best = 0;
  for (const TdrDmaBufferRecord* r = adapter->recordedDmaBuffers; r; r = r->next) {
    // The unsigned difference survives a wrap of the fence counter: with 0xFFFFFFFE completed, a
    // record with fence 1 is 3 ahead.
    const uint32_t ahead = r->fenceId - adapter->gpu.engine.lastCompletedDma;
    // Zero is the fence that just completed, and the upper half of the range means already passed:
    // with 10 completed, fence 8 gives 0xFFFFFFFE and is skipped.
    if (ahead == 0 || ahead >= 0x80000000u) continue;
    if (!failing || ahead < best) {
      failing = r;
      best = ahead;
    }
  }
  return failing;
}

}  // namespace

// The text must already be zero-terminated, since the new piece goes behind the existing one.
// FALSE means nothing was appended.
BOOLEAN ZtgmDumpAppendA(PSTR text, SIZE_T size, PCSTR format, ...) {
  va_list args;
  va_start(args, format);
  const BOOLEAN ok = appendV(text, size, format, args);
  va_end(args);
  return ok;
}

// The line is formatted once and then given to whichever targets the sink has, buffer first. It
// has to fit kTdrLineBytes including its terminator, so callers that assemble rows use a line
// array of the same size.
BOOLEAN ZtgmDumpPrint(ZtgmTdrDumpSink* sink, PCSTR format, ...) {
  char line[kTdrLineBytes];
  va_list args;
  va_start(args, format);
  const NTSTATUS formatted = ZtgmStringVFormatA(line, sizeof(line), format, args);
  va_end(args);
  if (formatted != STATUS_SUCCESS) return FALSE;
  const SIZE_T length = strlen(line);
  if (sink->buffer && sink->size) {
    // Without the sticky flag a short line could still fit after a longer one was dropped, leaving
    // an unnoticed gap in the text. Both returns in this block also come before the file write, so
    // with both targets set the file stops at the same line as the buffer.
    if (sink->bufferFull) return FALSE;
    const SIZE_T used = strnlen(sink->buffer, sink->size);
    if (used >= sink->size || length + 1 > sink->size - used) {
      sink->bufferFull = 1;
      return FALSE;
    }
    // The terminator is copied along, because the next call finds its append position by searching
    // for it. The buffer must therefore start out zero-terminated.
    std::memcpy(sink->buffer + used, line, length + 1);
  }
  // The file gets the characters without the terminator, and an empty line causes no write.
  if (sink->file && length) {
    if (!NT_SUCCESS(ZtgmWriteFileEx(sink->file, line, static_cast<ULONG>(length), nullptr))) return FALSE;
  }
  return TRUE;
}

// Prints a column header and rows of up to 16 bytes; a length of 0 prints not even the header.
// With 20 bytes and label base 0 the rows are 00000000 with 16 bytes and 00000010 with 4. The
// result is that of the last row alone.
BOOLEAN ZtgmDumpHexBytes(ZtgmTdrDumpSink* sink, const uint8_t* bytes, uint32_t length, uint32_t labelBase) {
  if (length == 0) return TRUE;
  ZtgmDumpPrint(sink, "########   #0 #1 #2 #3 #4 #5 #6 #7 #8 #9 #A #B #C #D #E #F\r\n");
  BOOLEAN ok = TRUE;
  for (uint32_t row = 0; row < length; row += 16) {
    char line[kTdrLineBytes] = {};
    ZtgmDumpAppendA(line, sizeof(line), "%08x  ", labelBase + row);
    const uint32_t end = length - row < 16 ? length : row + 16;
    for (uint32_t i = row; i < end; ++i) ZtgmDumpAppendA(line, sizeof(line), " %02x", bytes[i]);
    ok = ZtgmDumpPrint(sink, "%s\r\n", line);
  }
  return ok;
}

// The length is given in bytes and rounded down to whole dwords, and the labels count bytes too.
// The 408 bytes of the command-stream dump give 26 rows, the last one labelled 00030190 and
// holding the remaining 2 dwords.
BOOLEAN ZtgmDumpHexDwords(ZtgmTdrDumpSink* sink, const uint32_t* dwords, uint32_t lengthBytes, uint32_t labelBase) {
  const uint32_t count = lengthBytes / 4;
  BOOLEAN ok = TRUE;
  for (uint32_t first = 0; first < count; first += 4) {
    char line[kTdrLineBytes] = {};
    ZtgmDumpAppendA(line, sizeof(line), "%08x  ", labelBase + first * 4);
    const uint32_t end = count - first < 4 ? count : first + 4;
    for (uint32_t i = first; i < end; ++i) ZtgmDumpAppendA(line, sizeof(line), " %08x", dwords[i]);
    ok = ZtgmDumpPrint(sink, "%s\r\n", line);
  }
  return ok;
}

// Appends to the text, which must be zero-terminated on entry. The stamp ends in a blank, with a
// time part such as "14:07:09:042 ", and takes 24 characters with a four-digit year, well within
// the 64-byte arrays the callers use. The result covers the last piece only.
BOOLEAN ZtgmFormatTimeStamp(PSTR text, SIZE_T size, int64_t systemTime) {
  LARGE_INTEGER system, local;
  system.QuadPart = systemTime;
  ZtgmSystemTimeToLocalTime(&system, &local);
  TIME_FIELDS f{};
  ZtgmTimeToTimeFields(&local, &f);
  ZtgmDumpAppendA(text, size, "%04d/", f.Year);
  ZtgmDumpAppendA(text, size, "%02d/", f.Month);
  ZtgmDumpAppendA(text, size, "%02d ", f.Day);
  ZtgmDumpAppendA(text, size, "%02d:", f.Hour);
  ZtgmDumpAppendA(text, size, "%02d:", f.Minute);
  ZtgmDumpAppendA(text, size, "%02d:", f.Second);
  return ZtgmDumpAppendA(text, size, "%03d ", f.Milliseconds);
}

BOOLEAN ZtgmDumpDebugBus(AdapterContext* adapter, ZtgmTdrDumpSink* sink) {
  // The bus is read column by column but printed row by row, so all values are gathered before the
  // first line goes out.
  uint32_t values[kDebugBusRows][kDebugBusColumns];
  for (uint32_t c = 0; c < kDebugBusColumns; ++c) {
    for (uint32_t r = 0; r < kDebugBusRows; ++r) {
      // The selector must be written before the matching read. Column 2, row 3 writes 2 * 8 + 3 =
      // 19 and then reads 0x8A00 + 4 + 8 = 0x8A0C. The selector is left at its last value, and
      // without mapped registers the table is all zeros.
      writeMmio(adapter, kDebugBusSelector, c * 8 + r);
      values[r][c] = readMmio(adapter, kDebugBusSelector + 4 + 4 * c);
    }
  }
  ZtgmDumpPrint(sink, "*********Hardware Debug Bus Information*****\r\n");
  ZtgmDumpPrint(sink,
                "########        TLT      TLR      DLT      DLR      MAC      TLM      MSG      PMC      CIF     MISC"
                "      BIU\r\n");
  BOOLEAN ok = TRUE;
  for (uint32_t r = 0; r < kDebugBusRows; ++r) {
    char line[kTdrLineBytes] = {};
    ZtgmDumpAppendA(line, sizeof(line), "%08x  ", r);
    for (uint32_t c = 0; c < kDebugBusColumns; ++c) ZtgmDumpAppendA(line, sizeof(line), " %08x", values[r][c]);
    ok = ZtgmDumpPrint(sink, "%s\r\n", line);
  }
  return ok;
}

BOOLEAN ZtgmDumpSensorHistory(AdapterContext* adapter, ZtgmTdrDumpSink* sink) {
  ZtgmDumpPrint(sink, "*********TSensor History Information*****\r\n");
  ZtgmDumpPrint(sink, "### Time ###              Eclk   Iclk   Mclk   Lane    Vlt   Zone\r\n");
  // The whole array is printed in storage order, not sorted by time, and entries never filled
  // appear as they are stored.
  for (const TdrSensorHistoryEntry& e : adapter->sensorHistory) {
    char stamp[64] = {};
    ZtgmFormatTimeStamp(stamp, sizeof(stamp), e.time);
    char line[kTdrLineBytes] = {};
    ZtgmDumpAppendA(line, sizeof(line), "%s  ", stamp);
    for (int32_t v : {e.engineClock, e.internalClock, e.memoryClock, e.lanes, e.voltage})
      ZtgmDumpAppendA(line, sizeof(line), "%4d   ", v);
    ZtgmDumpAppendA(line, sizeof(line), "%4d   ", e.zone);
    ZtgmDumpPrint(sink, "%s\r\n", line);
  }
  return TRUE;
}


// Follows the buffer through the GART page by page, mapping one physical page at a time. FALSE
// means the dump stopped early; the lines printed up to then stay in the report.
BOOLEAN ZtgmDumpDmaBuffer(AdapterContext* adapter, ZtgmTdrDumpSink* sink, const TdrDmaBufferRecord* record) {
  ZtgmDumpPrint(sink, "\r\n");
  ZtgmDumpPrint(sink, "DMA Buffer:\r\n");
  ZtgmDumpPrint(sink, "FenceId: %x\r\n", record->fenceId);
  ZtgmDumpPrint(sink, "DMA Flags: %x\r\n", record->flags);
  ZtgmDumpPrint(sink, "Commands In DMA Buffer:\r\n");
  if (record->gpuAddress < adapter->videoMemorySize) return FALSE;  // not a GART address
  // GART addresses begin right behind video memory: with 0x10000000 bytes of it, address
  // 0x10002010 is page 2, offset 0x10. Taking the offset from the full address relies on the
  // memory size being a multiple of the page size.
  uint32_t page = (record->gpuAddress - adapter->videoMemorySize) / kPage;
  uint32_t offset = record->gpuAddress % kPage;
  uint32_t k = 0;
  char line[kTdrLineBytes] = {};
  bool first = true;
  while (k < record->lengthDwords) {
    uint64_t physical = 0;
    // Leaving here leaks no mapping, because the previous page was unmapped before the loop came
    // round again.
    if (!ZtgmGetGartEntryAddress(adapter, page, &physical)) return FALSE;
    // Only the first page can start at an offset. Offset 0x10 leaves (4096 - 16) / 4 = 1020
    // dwords, and the pages after it have 1024. The smaller of this and the rest of the buffer is
    // mapped, so no access runs past the page.
    const uint32_t room = (kPage - offset) / 4;
    const uint32_t dwords = record->lengthDwords - k < room ? record->lengthDwords - k : room;
    const auto* mapped = static_cast<const uint32_t*>(
        ZtgmMapIoSpace(static_cast<LONGLONG>(physical + offset), dwords * 4, MmNonCached));
    if (first) {
      ZTG_PRINT(0, "DmaBufferCpuAddress.HightPart == %x DmaBufferCpuAddress.LowPart == %x CpuBaseVirtualAddress = %p\n",
                static_cast<uint32_t>(physical >> 32), static_cast<uint32_t>(physical), mapped);
      first = false;
    }
    if (!mapped) {
      ZtgmDumpPrint(sink, "Mapping Address %x fails\r\n", static_cast<uint32_t>(physical));
      return FALSE;
    }
    // k runs on across pages while i restarts with each mapping. The line buffer lives outside the
    // page loop for the same reason: from offset 8 the first page holds 1022 dwords, so its last
    // two share a line with the first two of the next page.
    for (uint32_t i = 0; i < dwords; ++i, ++k) {
      if (k % 4 == 0) ZtgmDumpAppendA(line, sizeof(line), "#%08X ", record->gpuAddress + 4 * k);
      ZtgmDumpAppendA(line, sizeof(line), "%08X ", mapped[i]);
      // A line is printed after four dwords or at the end of the buffer, then emptied so that the
      // next append starts at its beginning.
      if (k % 4 == 3 || k + 1 == record->lengthDwords) {
        ZtgmDumpPrint(sink, "%s\r\n", line);
        line[0] = 0;
      }
    }
    // The unmap uses the same length as the mapping, so dwords must not change in between.
    ZtgmUnmapIoSpace(const_cast<uint32_t*>(mapped), dwords * 4);
    ++page;
    offset = 0;
  }
  return TRUE;
}

// The hung buffer only determines the owner; then every recorded buffer of that owner is dumped in
// list order, completed ones included. With no record past the current fence nothing is printed.
// ZtgmWriteTdrDump does not call this, so a caller that wants both calls both.
void ZtgmDumpDmaBuffers(AdapterContext* adapter, ZtgmTdrDumpSink* sink) {
  const TdrDmaBufferRecord* failing = failingBuffer(adapter);
  if (!failing) return;
  for (const TdrDmaBufferRecord* r = adapter->recordedDmaBuffers; r; r = r->next) {
    if (r->owner == failing->owner) ZtgmDumpDmaBuffer(adapter, sink, r);
  }
}

// Besides printing, this refreshes the adapter's current clock fields and writes the debug-bus
// selector. The results of the single prints are not collected: it returns TRUE even when the sink
// ran out of room.
BOOLEAN ZtgmWriteTdrDump(AdapterContext* adapter, ZtgmTdrDumpSink* sink) {
  ZtgmDumpPrint(sink, "*******************ZTG TDR Dump Info************************************\r\n");
  ZtgmDumpPrint(sink, "Driver Version:%s\r\n", "19.03.19h");
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  char stamp[64] = {};
  ZtgmFormatTimeStamp(stamp, sizeof(stamp), now.QuadPart);
  ZtgmDumpPrint(sink, "TDR at %s \r\n", stamp);
  ZtgmDumpPrint(sink, "TDR Count: 0x%x \r\n", adapter->tdrCount);
  ZtgmDumpPrint(sink, "the CRA7_C is 0x%02x\r\n", ZtgmCBiosReadReg(adapter, 8, 0xA7));

  ZtgmDumpPrint(sink, "PCI Config Data at Boot time: Bus:%d Dev:%d Fun:0\r\n", adapter->busNumber,
                adapter->pciDeviceNumber);
  ZtgmDumpHexBytes(sink, adapter->ownPciConfig, sizeof(adapter->ownPciConfig), 0);
  ZtgmDumpPrint(sink, "Pcie Root Port Config Data at Boot time: Bus:0 Dev:1 Fun:0\r\n");
  ZtgmDumpHexBytes(sink, adapter->rootPortConfig, sizeof(adapter->rootPortConfig), 0);
  // One array serves two dumps, first this adapter's configuration space and then the root port's,
  // so each must be printed before the next read overwrites it.
  uint8_t config[256] = {};
  ZtgmDumpPrint(sink, "PCI Config Data at TDR time: Bus:%d Dev:%d Fun:0\r\n", adapter->busNumber,
                adapter->pciDeviceNumber);
  ZtgmReadOwnPciCfgSpace(adapter, config);
  ZtgmDumpHexBytes(sink, config, sizeof(config), 0);
  ZtgmDumpPrint(sink, "Pcie Root Port Config Data at TDR time: Bus:0 Dev:1 Fun:0\r\n");
  for (uint32_t i = 0; i < sizeof(config); ++i)
    config[i] = ZtgmReadPciCfgByte(adapter, adapter->rootPortBus, adapter->rootPortDevice, adapter->rootPortFunction, i);
  ZtgmDumpHexBytes(sink, config, sizeof(config), 0);

  ZtgmDumpPrint(sink, "hAdapter: %u\r\n", adapter->listSlot);
  ZtgmDumpPrint(sink, "PCIDeviceID: 0x%X\r\n", adapter->deviceId);
  ZtgmDumpPrint(sink, "PCIVendorID: 0x%X\r\n", adapter->vendorId);
  ZtgmDumpPrint(sink, "PCISubSystemID: 0x%X\r\n", adapter->subsystemId);
  ZtgmDumpPrint(sink, "PCISubSystemVendorID: 0x%X\r\n", adapter->subsystemVendorId);
  ZtgmDumpPrint(sink, "ulDriverInternalVersion: %d\r\n", kDriverInternalVersion);
  ZtgmDumpPrint(sink, "ulChipRevision: %d\r\n", adapter->revisionByte);
  ZtgmDumpPrint(sink, "BiosVersionInfo: 0x%X\r\n", adapter->biosVersionWord);
  ZtgmDumpPrint(sink, "bMAMMPrimaryAdapter: 0x%X\r\n", adapter->primaryAdapter);
  ZtgmDumpPrint(sink, "AdapterMemorySize: 0x%X\r\n", adapter->videoMemorySize);
  ZtgmDumpPrint(sink, "ulAvailableAdapterMemorySize: 0x%X\r\n", adapter->availableMemory);
  ZtgmDumpPrint(sink, "ulMaxMclk: %d\r\n", adapter->ulMaxMclk);
  ZtgmDumpPrint(sink, "ulMaxEclk: %d\r\n", adapter->ulMaxEclk);
  ZtgmDumpPrint(sink, "ulMaxIclk: %d\r\n", adapter->ulMaxIclk);
  ULONG clock = 0;
  // ZtgmGetClock reports success as 0. If a read fails, the field keeps its earlier value and the
  // report prints that one.
  if (ZtgmGetClock(adapter, 0, &clock) == 0) adapter->ulCurrentMclk = clock;
  if (ZtgmGetClock(adapter, 4, &clock) == 0) adapter->ulCurrentEclk = clock;
  if (ZtgmGetClock(adapter, 5, &clock) == 0) adapter->ulCurrentIclk = clock;
  ZtgmDumpPrint(sink, "ulCurrentMclk: %d\r\n", adapter->ulCurrentMclk);
  ZtgmDumpPrint(sink, "ulCurrentEclk: %d\r\n", adapter->ulCurrentEclk);
  ZtgmDumpPrint(sink, "ulCurrentIclk: %d\r\n", adapter->ulCurrentIclk);
  ZtgmDumpPrint(sink, "current temperature: %d\r\n", adapter->thermal.currentTemperature);
  ZtgmDumpPrint(sink, "last fence ID when change clocks: %d\r\n", adapter->lastFenceIdClockChange);
  ZtgmDumpPrint(sink, "current FenceID: %d\r\n", adapter->gpu.engine.lastCompletedDma);

  const TdrDesktopMode& m = adapter->desktopMode;
  ZtgmDumpPrint(sink, "OSMode: %d * %d * %dbpp * %dHz\r\n", m.width, m.height, m.bitsPerPixel, m.refresh);
  ZtgmDumpPrint(sink, "OSMode: dmColorDeptchBit: 0x%X\r\n", m.colourDepth);
  ZtgmDumpPrint(sink, "OSMode: dmDisplayFlags:   0x%X\r\n", m.displayFlags);
  ZtgmDumpPrint(sink, "OSMode: SourceId:         0x%X\r\n", m.sourceId);
  ZtgmDumpPrint(sink, "OSMode: ScreenStride:     0x%X\r\n", m.stride);

  const TdrDisplayState& d = adapter->displayState;
  ZtgmDumpPrint(sink, "Device: ActivatedCaps:    0x%X\r\n", adapter->activatedCaps);
  ZtgmDumpPrint(sink, "Device: ConnectStatus:    0x%X\r\n", adapter->connectedDevices);
  ZtgmDumpPrint(sink, "Device: bBivistaMode:    0x%X\r\n", d.bivistaMode);
  ZtgmDumpPrint(sink, "Device: DisplayDevices:    0x%X\r\n", d.displayDevices);
  ZtgmDumpPrint(sink, "Device: DisplayOutsPreferred:    0x%X\r\n", d.displayOutsPreferred);
  ZtgmDumpPrint(sink, "Device: SAMM_DisplayOutsPreferred:    0x%X\r\n", d.sammDisplayOutsPreferred);
  ZtgmDumpPrint(sink, "Device: bSAMMEnabled:    0x%X\r\n", d.sammEnabled);
  ZtgmDumpPrint(sink, "Device: bIGA1Status:    0x%X\r\n", d.iga1Status);
  ZtgmDumpPrint(sink, "Device: bIGA2Status:    0x%X\r\n", d.iga2Status);

  const TdrPowerState& p = adapter->powerState;
  ZtgmDumpPrint(sink, "Power: SuspendOrHibInProgress:    0x%X\r\n", p.suspendOrHibInProgress);
  ZtgmDumpPrint(sink, "Power: bPowerSaveFeatureAvail:    0x%X\r\n", p.powerSaveFeatureAvail);
  ZtgmDumpPrint(sink, "Power: bBatteryPowerInUse:    0x%X\r\n", p.batteryPowerInUse);
  ZtgmDumpPrint(sink, "Power: ulCurrentPowerSaveSetting:    0x%X\r\n", p.currentPowerSaveSetting);
  ZtgmDumpPrint(sink, "Power: bVoltageScalingEnabled:    0x%X\r\n", p.voltageScalingEnabled);

  // Systems below this version get no flip section at all; the report continues with the
  // registers.
  if (adapter->osVersion >= 0x601) {
    for (uint32_t iga = 1; iga <= 2; ++iga) {
      ZtgmDumpPrint(sink, "Last Requested Flip Address:           0x%X\r\n", adapter->lastFlipAddress);
      ZtgmDumpPrint(sink, "Last Reported Flip Address:            0x%X\r\n", adapter->lastFlipAddress);
      dumpFlipController(adapter, sink, iga);
      if (iga == 1) ZtgmDumpPrint(sink, "\r\n\r\n");
    }
  }

  ZtgmDumpPrint(sink, "CSP Register Dump: \r\n");
  uint32_t csp[kCspDwords];
  // The registers are copied in one pass before printing, which keeps the reads close together.
  // With no register block mapped the rows appear as zeros instead of being left out.
  for (uint32_t i = 0; i < kCspDwords; ++i) csp[i] = readMmio(adapter, kCspFirst + 4 * i);
  ZtgmDumpHexDwords(sink, csp, sizeof(csp), kCspFirst);
  ZtgmDumpDebugBus(adapter, sink);
  ZtgmDumpPrint(sink, "3D: KMD 3DBltCount = 0x%X\r\n", adapter->blit3dCount);
  ZtgmDumpSensorHistory(adapter, sink);
  return TRUE;
}

void ZtgmCollectDbgInfoNoOp(AdapterContext*) {}

// The snapshot buffer must hold kBootSnapshotBytes. Each register type has its own fixed block,
// and whatever is not read keeps the caller's contents, so the buffer should be cleared beforehand
// if gaps are to read as zero.
void ZtgmSaveBootRegisters(AdapterContext* adapter, uint8_t* snapshot) {
  auto readSet = [&](UCHAR type, uint32_t base, uint32_t first, uint32_t last) {
    // The bounds are inclusive and the register index is also the offset in the block: type 7
    // starts at 0xC0 and so fills 0x2C0 to 0x2FF. The counter is 32 bits wide because an 8-bit one
    // would wrap at 0xFF and never end the loop.
    for (uint32_t i = first; i <= last; ++i) snapshot[base + i] = ZtgmCBiosReadReg(adapter, type, static_cast<UCHAR>(i));
  };
  readSet(1, 0x800, 0x00, 0xFF);
  readSet(0, 0x000, 0x00, 0xFF);
  readSet(10, 0x700, 0x00, 0xFF);
  readSet(7, 0x200, 0xC0, 0xFF);
  readSet(8, 0x100, 0x00, 0xD4);
  // Index 0xD5 is never read: the block is split into two ranges around it and a zero is stored in
  // its place. Merging the ranges would bring that read back.
  snapshot[0x100 + 0xD5] = 0;
  readSet(8, 0x100, 0xD6, 0xFF);
  // Only these two families have the blocks at 0x300 and 0x400 filled; for others those bytes stay
  // untouched.
  if (adapter->familyDeviceId == 0x900F || adapter->familyDeviceId == 0x6122) {
    readSet(13, 0x300, 0x00, 0xFF);
    readSet(14, 0x400, 0x00, 0xFF);
  }
  readSet(11, 0x900, 0x00, 0xFF);
  snapshot[0xA00] = ZtgmCBiosReadReg(adapter, 4, 0);
  if (!adapter->mmioBase) return;  // the register dwords keep what they held
  // Covers 0x8100 to 0x82FC in steps of 4. The copy by memcpy works at any alignment of the byte
  // buffer.
  for (uint32_t i = 0; i < kSnapshotMmioDwords; ++i) {
    const uint32_t v = readMmio(adapter, kSnapshotMmioFirst + 4 * i);
    std::memcpy(snapshot + 0xA20 + 4 * i, &v, 4);
  }
}
