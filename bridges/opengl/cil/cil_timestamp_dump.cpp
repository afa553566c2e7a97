// The per-draw timestamp dump: one CSV line per recorded draw with the GPU
// time between its begin and end timestamps.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "cil/cil_device.h"
#include "cil/cil_queries.h"
#include "cil/cil_slot_pool.h"
#include "cil/cm_context.h"
#include "cil/os/os_files.h"
#include "cil/os/os_memory.h"

namespace zticd {

// Submits the pending commands, then walks the recorded draws, waits for each pair of timestamps
// and appends their difference to a CSV file named after the frame. Each record's type indexes
// this table, so the order of the names must match the type numbers. The slots go back to the pool
// as they are read, and the list is freed at the end, so a dump consumes what was recorded.
const char* const kCilDrawTypeNames[kCilDrawTypeCount] = {
    "DrawIndexed",          "Indexed_POINTLIST",     "Indexed_LINELIST",       "Indexed_LINESTRIP",
    "Indexed_TRIANGLELIST", "Indexed_TRIANGLESTRIP", "Indexed_TRIANGLEFAN",    "Draw",
    "POINTLIST",            "LINELIST",              "LINESTRIP",              "TRIANGLELIST",
    "TRIANGLESTRIP",        "TRIANGLEFAN",           "DrawIndexed2",           "Indexed2_POINTLIST",
    "Indexed2_LINELIST",    "Indexed2_LINESTRIP",    "Indexed2_TRIANGLELIST",  "Indexed2_TRIANGLESTRIP",
    "Indexed2_TRIANGLEFAN", "Draw2",                 "Draw2_POINTLIST",        "Draw2_LINELIST",
    "Draw2_LINESTRIP",      "Draw2_TRIANGLELIST",    "Draw2_TRIANGLESTRIP",    "Draw2_TRIANGLEFAN",
    "Clear",                "Clear_D",               "Clear_Z",                "Clear_DZ",
    "Clear_S",              "Clear_DS",              "Clear_ZS",               "Clear_DZS",
    "PresentDrawIndexed",   "Draw",                  "DrawIndexedInstanced",   "DrawInstanced",
    "DrawAuto",             "ClearRT",               "ClearDS",                "Present",
    "DispatchIndexed",      "Dispatch",
};

namespace {

// The fixed text takes 15 characters, the frame number at most ten and the terminator one, so 26
// of the 32 extra bytes can be used.
constexpr uint32_t kNameBytes = kCilDumpPathSize + 32;

// Waits for the timestamp at byte 16 of a slot, then clears and returns the
// slot to the pool.
uint64_t takeTimestamp(CilDevice* device, uint32_t block, uint32_t slot) {
  CilSlotPool* pool = device->queryPool;
  uint8_t* at = nullptr;
  // A slot without an address counts as time 0, and the caller still writes its line.
  if (!cilSlotAddress(device, pool, block, slot, &at)) return 0;
  uint64_t value = 0;
  // Zero means the GPU has not written yet; the loop has no timeout.
  do {
    value = osReadChipValue64(at + 16);
  } while (value == 0);
  // Clearing must precede the unmap, and it lets the next user of the slot wait for a fresh value
  // instead of finding this one.
  std::memset(at, 0, pool->slotBytes);
  cilSlotUnmap(pool, device, block, &at);
  cilSlotFree(pool, block, slot);
  return value;
}

}  // namespace

void cilDumpTimestamps(CilDevice* device) {
  CilTimestampList* list = device->timestamps;
  if (!list) return;
  // Timestamp writes still sitting in an unsubmitted buffer would keep the wait below spinning
  // forever.
  cmSubmitBuffer(device->cmContext);
  // The path setting holds up to 259 characters: the joined name is bounded,
  // and a name that does not fit is not written at all.
  char name[kNameBytes];
  const char* path = device->settings.ZTGSZ_ChipImage_Command_Dump_Path;
  // The precision stops the read of `path` even without a terminator; frame 7 ends in
  // BRIDGE0007.CSV.
  const int length = std::snprintf(name, sizeof(name), "%.*sDUMP\\BRIDGE%04u.CSV", int(kCilDumpPathSize - 1), path,
                                   device->frameNumber);
  const bool nameFits = length > 0 && static_cast<uint32_t>(length) < sizeof(name);
  char line[128];
  // A negative or too large index ends the walk, and `n` limits it to `count` steps should the
  // links form a loop.
  for (int32_t i = list->head, n = 0; i >= 0 && static_cast<uint32_t>(i) < list->count &&
                                      static_cast<uint32_t>(n) < list->count;
       i = list->records[i].next, ++n) {
    const CilTimestampRecord& r = list->records[i];
    if (r.draw == 0 && nameFits) {
      std::snprintf(line, sizeof(line), "%s\r\n", "FrameNum,DrawNum,Type,TimeStamp");
      osAppendToFile(0, name, line);
    }
    // Both slots are taken even when no file can be written, so that they return to the pool.
    const uint64_t begin = takeTimestamp(device, r.beginBlock, r.beginSlot);
    const uint64_t end = takeTimestamp(device, r.endBlock, r.endSlot);
    const char* type = r.type < kCilDrawTypeCount ? kCilDrawTypeNames[r.type] : "";
    // The difference is in raw timestamp units: 100 and 350 give 250, and an end before its begin
    // prints as negative.
    std::snprintf(line, sizeof(line), "%d,%d,%s,%" PRId64 "\r\n", static_cast<int>(r.frame),
                  static_cast<int>(r.draw), type, static_cast<int64_t>(end - begin));
    if (nameFits) osAppendToFile(1, name, line);
  }
  osFreeMem(list->records);
  osFreeMem(list);
  // With the pointer cleared, another call returns early instead of using freed records.
  device->timestamps = nullptr;
}

}  // namespace zticd
