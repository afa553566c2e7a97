// The token builder's set-up: version tokens, the limits of the two known
// targets, the buffer size asked of the caller's allocator and where the
// cursors start.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "hw/programs/hw_token_builder.h"

namespace zticd {
namespace {

// An allocator record with room behind its first word, as the translators'
// are: it keeps the requests it saw.
struct RecordingAllocator {
  HwTokenAllocator head;
  bool fail;
  std::vector<std::pair<HwTokenAllocator*, uint32_t>> requests;
  std::vector<void*> blocks;
  ~RecordingAllocator() {
    for (void* b : blocks) std::free(b);
  }
};

void* recordingAlloc(HwTokenAllocator* allocator, uint32_t bytes) {
  auto* self = reinterpret_cast<RecordingAllocator*>(allocator);
  self->requests.emplace_back(allocator, bytes);
  if (self->fail) return nullptr;
  void* block = std::malloc(bytes);
  self->blocks.push_back(block);
  return block;
}

TEST(HwTokenBuilder, VersionTokenLimitsBufferAndCursorsPerTarget) {
  struct Case {
    uint32_t kind, major, minor;
    uint32_t token;
    uint32_t instructions, temporaries, address, constants, slot;
    uint32_t bufferBytes;
    uint32_t cursorOffset;  // bytes from the buffer's start
  } const cases[] = {
      {2, 2, 0, 0xFFFE0200, 256, 16, 256, 256, 20, 10560, 5120},
      {4, 2, 0, 0xFFFE0200, 256, 16, 256, 256, 20, 10560, 5120},
      {3, 1, 4, 0xFFFF0104, 14, 6, 8, 8, 20, 760, 160},
      {5, 1, 4, 0xFFFF0104, 14, 6, 8, 8, 20, 760, 160},
      // Other versions and kinds keep the caller's limits (7, 3, 2, 3, 5):
      // (7 + 3) x 5 + 320 = 370 bytes; 15 definition bytes round down to 12.
      {2, 3, 0, 0xFFFE0300, 7, 3, 2, 3, 5, 370, 12},
      {3, 2, 0, 0xFFFF0200, 7, 3, 2, 3, 5, 370, 12},
      {4, 0x1FF, 0x102, 0xFFFEFF02, 7, 3, 2, 3, 5, 370, 12},  // one byte each
      {1, 2, 0, 0, 7, 3, 2, 3, 5, 370, 12},
      {6, 1, 4, 0, 7, 3, 2, 3, 5, 370, 12},
      {0, 2, 0, 0, 7, 3, 2, 3, 5, 370, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SCOPED_TRACE(c.token);
    HwShaderTokenBuilder b;
    std::memset(&b, 0xA5, sizeof(b));
    b.instructionLimit = 7;
    b.temporaryCount = 3;
    b.addressLimit = 2;
    b.constantLimit = 3;
    b.slotBytes = 5;
    RecordingAllocator allocator = {{recordingAlloc}, false, {}, {}};
    uint32_t* start = hwInitShaderTokenBuilder(&b, &allocator.head, c.kind, c.major, c.minor, 0xC0FFEE11);
    EXPECT_EQ(b.versionToken, c.token);
    EXPECT_EQ(b.instructionLimit, c.instructions);
    EXPECT_EQ(b.temporaryCount, c.temporaries);
    EXPECT_EQ(b.addressLimit, c.address);
    EXPECT_EQ(b.constantLimit, c.constants);
    EXPECT_EQ(b.slotBytes, c.slot);
    EXPECT_EQ(b.shaderKind, c.kind);
    EXPECT_EQ(b.callerWord, 0xC0FFEE11u);
    EXPECT_EQ(b.counters[0], 0u);
    EXPECT_EQ(b.counters[1], 0u);
    EXPECT_EQ(b.bufferBytes, c.bufferBytes);
    ASSERT_EQ(allocator.requests.size(), 1u);
    EXPECT_EQ(allocator.requests[0].first, &allocator.head);
    EXPECT_EQ(allocator.requests[0].second, c.bufferBytes);
    ASSERT_NE(b.buffer, nullptr);
    EXPECT_EQ(b.buffer, allocator.blocks[0]);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(start) - reinterpret_cast<uint8_t*>(b.buffer),
              static_cast<std::ptrdiff_t>(c.cursorOffset));
    for (uint32_t* cursor : b.cursors) EXPECT_EQ(cursor, start);
  }
}

TEST(HwTokenBuilder, AFailedAllocationLeavesTheCursorsAndReturnsNull) {
  struct Case {
    uint32_t kind, major, minor;
    uint32_t instructions, constants, slot;  // caller's limits
    bool asked;                              // the allocator is called
    uint32_t bufferBytes;
  } const cases[] = {
      {2, 2, 0, 0, 0, 0, true, 10560},
      {3, 1, 4, 0, 0, 0, true, 760},
      // Limits whose buffer would not fit 32 bits: nothing is asked for.
      {1, 0, 0, 0x80000000u, 0x80000000u, 20, false, 0},
      {1, 0, 0, 0x10000000u, 0, 16, false, 0},
      // 0xFFFFFEBF + 320 = 0xFFFFFFFF bytes still fit; one more does not.
      {1, 0, 0, 0xFFFFFEBFu, 0, 1, true, 0xFFFFFFFFu},
      {1, 0, 0, 0xFFFFFEC0u, 0, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SCOPED_TRACE(c.instructions);
    HwShaderTokenBuilder b = {};
    b.instructionLimit = c.instructions;
    b.constantLimit = c.constants;
    b.slotBytes = c.slot;
    uint32_t sentinel[4];
    for (uint32_t*& cursor : b.cursors) cursor = sentinel;
    b.buffer = sentinel;
    RecordingAllocator allocator = {{recordingAlloc}, true, {}, {}};
    EXPECT_EQ(hwInitShaderTokenBuilder(&b, &allocator.head, c.kind, c.major, c.minor, 9), nullptr);
    EXPECT_EQ(b.buffer, nullptr);
    for (uint32_t* cursor : b.cursors) EXPECT_EQ(cursor, sentinel);
    EXPECT_EQ(allocator.requests.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(b.bufferBytes, c.bufferBytes);
  }
  EXPECT_EQ(hwInitShaderTokenBuilder(nullptr, nullptr, 2, 2, 0, 0), nullptr);
}

}  // namespace
}  // namespace zticd
