// The per-draw chip-image dump.
#include "hw/draw/hw_draw_dump.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "cil/alloc_manager.h"
#include "cil/cil_device.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "hw/device/hw_context.h"

namespace zticd {

// The directory gets no separator of its own: prefix "out" with draw 7 gives "outDRAW0007.IMG".
// Four digits are a minimum, so draw 12345 gives "DRAW12345.IMG".
bool hwFormatDumpName(char (&name)[kHwDumpNameBytes], const char* directory, uint32_t drawCount) {
  name[0] = '\0';
  if (!directory) return false;
  // The setting field is at most kHwDumpNameBytes long and may lack its
  // terminator: read no further than that.
  const size_t length = strnlen(directory, kHwDumpNameBytes);
  // snprintf returns the length the whole name needs, terminator excluded, so a result of 260 or
  // more means the name was cut.
  const int written = std::snprintf(name, sizeof(name), "%.*sDRAW%04u.IMG", static_cast<int>(length), directory,
                                    drawCount);
  // A name cut short would write some other file: refuse it instead.
  if (written <= 0 || static_cast<uint32_t>(written) >= sizeof(name)) {
    name[0] = '\0';
    return false;
  }
  return true;
}

bool hwWriteDumpFile(const char* name, const void* bytes, uint32_t size) {
  // Null bytes are accepted only with size 0, which leaves an empty file.
  if (!name || !name[0] || (!bytes && size)) return false;
  HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  DWORD written = 0;
  // A short write counts as failure too, but the partial file stays on disk.
  const bool ok = size == 0 || (WriteFile(file, bytes, size, &written, nullptr) && written == size);
  CloseHandle(file);
  return ok;
}

void hwDumpCommandBuffer(uint32_t drawCount, HwContext* hw) {
  if (!hw || !hw->device.settings.ZTGDW_DumpChipImagePerDraw) return;
  // Runs before the name and buffer checks, so the submit happens even when no file is written.
  cilFlushAndSubmit(&hw->device);
  char name[kHwDumpNameBytes];
  const bool named = hwFormatDumpName(name, hw->device.settings.ZTGSZ_ChipImage_Command_Dump_Path, drawCount);
  CilAllocRecord* buffer = hw->stateBuffer;
  if (!buffer) return;  // the kernel keeps the buffer: no image of ours
  uint32_t size = cilChipClassOf(&hw->device) == kCilChipClass14 ? kHwChipImageBytesClass14 : kHwChipImageBytes;
  // A smaller buffer limits the image: 0x2000 bytes give 0x2000, not 0x3000. A recorded size of 0
  // sets no limit.
  if (buffer->size && buffer->size < size) size = buffer->size;
  if (buffer->allocation) {
    MmLockRequest lock = {};
    lock.allocation = buffer->allocation;
    if (mmLock(hw->cmContext, &lock) < 0 || !lock.cpuAddress) return;
    hw->stateBufferCpu = lock.cpuAddress;
    if (named) hwWriteDumpFile(name, hw->stateBufferCpu, size);
    SvcAllocation* allocation = buffer->allocation;
    // The request takes a count and an array of allocations; the local pointer serves as an array
    // of one.
    MmUnlockRequest unlock = {1, &allocation};
    mmUnlock(hw->cmContext, &unlock);
    // The address holds only while the lock does, so it is cleared with the unlock.
    hw->stateBufferCpu = nullptr;
  } else if (buffer->mapped && named) {
    hwWriteDumpFile(name, buffer->mapped, size);
  }
}

}  // namespace zticd
