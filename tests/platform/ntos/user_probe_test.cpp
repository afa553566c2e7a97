// ProbeForRead and ProbeForWrite: a range that is null, wraps or reaches
// past the user-space limit 0x7FFF0000 raises STATUS_ACCESS_VIOLATION; a
// misaligned one STATUS_DATATYPE_MISALIGNMENT; a length of 0 always passes.
#include <gtest/gtest.h>

#include <cstdint>

#include "ntddk/ntddk.h"

namespace {

NTSTATUS probe(bool write, uintptr_t address, SIZE_T length, ULONG alignment) {
  try {
    if (write) {
      ProbeForWrite(reinterpret_cast<void*>(address), length, alignment);
    } else {
      ProbeForRead(reinterpret_cast<const void*>(address), length, alignment);
    }
  } catch (const NtosRaisedStatus& raised) {
    return raised.status;
  }
  return STATUS_SUCCESS;
}

TEST(UserProbe, RangesOutsideUserSpaceRaise) {
  struct Row {
    uintptr_t address;
    SIZE_T length;
    ULONG alignment;
    NTSTATUS status;
  };
  const Row rows[] = {
      {0x10000, 0x1000, 1, STATUS_SUCCESS},
      {0x7FFEF000, 0x1000, 4, STATUS_SUCCESS},            // ends at the limit
      {0x7FFEF000, 0x1001, 1, STATUS_ACCESS_VIOLATION},  // one byte past it
      {0x7FFF0000, 1, 1, STATUS_ACCESS_VIOLATION},
      {0xFFFFFFF0u, 0x20, 1, STATUS_ACCESS_VIOLATION},
      {0, 4, 1, STATUS_ACCESS_VIOLATION},                 // null
      {UINTPTR_MAX - 8, 0x20, 1, STATUS_ACCESS_VIOLATION},  // wraps
      {0, 0, 1, STATUS_SUCCESS},                           // nothing to check
      {0xFFFFFFF0u, 0, 1, STATUS_SUCCESS},
      {0x10002, 8, 4, STATUS_DATATYPE_MISALIGNMENT},
      {0x10004, 8, 4, STATUS_SUCCESS},
  };
  for (const Row& row : rows) {
    for (bool write : {false, true}) {
      EXPECT_EQ(probe(write, row.address, row.length, row.alignment), row.status)
          << std::hex << row.address << " + " << row.length << (write ? " write" : " read");
    }
  }
}

}  // namespace
