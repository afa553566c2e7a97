// The report written after a GPU timeout (and answered to the graphics
// kernel's debug-information request), and the boot register snapshot.
#pragma once

#include <cstdint>

#include "adapter_context.h"
#include "ztgm_os.h"

// Where report lines go: appended behind the zero-terminated text of the
// buffer (when pointer and size are set) and written at the file's current
// position (when the handle is set).
// A buffer that once had no room for a line takes no later line either.
struct ZtgmTdrDumpSink {
  char* buffer;
  uint32_t size;
  HANDLE file;
  uint8_t bufferFull;
};

constexpr uint32_t kTdrLineBytes = 256;
constexpr uint32_t kBootSnapshotBytes = 3104;

BOOLEAN ZtgmWriteTdrDump(AdapterContext* adapter, ZtgmTdrDumpSink* sink);
// Dumps the DMA buffers of the context whose buffer did not complete.
void ZtgmDumpDmaBuffers(AdapterContext* adapter, ZtgmTdrDumpSink* sink);
BOOLEAN ZtgmDumpDmaBuffer(AdapterContext* adapter, ZtgmTdrDumpSink* sink, const TdrDmaBufferRecord* record);
BOOLEAN ZtgmDumpPrint(ZtgmTdrDumpSink* sink, PCSTR format, ...) __attribute__((format(printf, 2, 3)));
BOOLEAN ZtgmDumpHexBytes(ZtgmTdrDumpSink* sink, const uint8_t* bytes, uint32_t length, uint32_t labelBase);
BOOLEAN ZtgmDumpHexDwords(ZtgmTdrDumpSink* sink, const uint32_t* dwords, uint32_t lengthBytes, uint32_t labelBase);
BOOLEAN ZtgmDumpDebugBus(AdapterContext* adapter, ZtgmTdrDumpSink* sink);
BOOLEAN ZtgmDumpSensorHistory(AdapterContext* adapter, ZtgmTdrDumpSink* sink);
BOOLEAN ZtgmFormatTimeStamp(PSTR text, SIZE_T size, int64_t systemTime);
BOOLEAN ZtgmDumpAppendA(PSTR text, SIZE_T size, PCSTR format, ...) __attribute__((format(printf, 3, 4)));
// The physical address a GART entry points at; FALSE for an index outside
// the GART or a chip whose entries are not kept.
BOOLEAN ZtgmGetGartEntryAddress(AdapterContext* adapter, uint32_t index, uint64_t* physical);
void ZtgmCollectDbgInfoNoOp(AdapterContext* adapter);
