// Port-80 progress codes and the kernel log record.
#include "adapter_context.h"
#include "trace_log.h"
#include "ztgm_os.h"

// Writes progress codes to I/O port 0x80 when the adapter has that output enabled, and creates and
// frees the optional kernel log record that hangs off the adapter.
void ZtgmWritePort80Code(AdapterContext* adapter, UCHAR code) {
  // Code 0 would look like a cleared POST card; it is never written.
  if (!adapter || !adapter->port80Output || code == 0) return;
  WRITE_PORT_UCHAR(reinterpret_cast<PUCHAR>(static_cast<uintptr_t>(0x80)), code);
}

BOOLEAN ZtgmInitKmdLogging(AdapterContext* adapter) {
  ULONG enable = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("ZTGDW_EnableKmdLogging"), &enable) != 0) enable = 0;
  adapter->kmdLoggingEnable = enable;
  if (!enable) return FALSE;
  ZtgmKmdLogRecord* record =
      static_cast<ZtgmKmdLogRecord*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(ZtgmKmdLogRecord), ZTGM_POOL_TAG));
  if (!record) return FALSE;
  record->Capacity = 16;
  record->EntrySize = 16;
  // The pointer leads into the record itself, so one free releases both, and a byte copy of the
  // record would still point at the original's entries.
  record->Entries = record->EntryArea;
  adapter->kmdLogRecord = record;
  return TRUE;
}

BOOLEAN ZtgmFreeKmdLogging(AdapterContext* adapter) {
  if (adapter && adapter->kmdLoggingEnable && adapter->kmdLogRecord) {
    ZtgmFreePoolBlock(adapter->kmdLogRecord);
    adapter->kmdLogRecord = nullptr;
  }
  // Having nothing to free also counts as success.
  return TRUE;
}
