// The vertex-fetch register words of the streams and the index buffer, and
// the allocation references placed on their address words.
#include "hw/draw/hw_vertex_input.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

// One allocation reference in the form the tests compare. The defaulted equality covers all five
// fields, so an expected list has to match in order as well as in content.
struct Ref {
  uint32_t driverId;
  uint32_t slotOffset;  // slot value minus the kind's base
  uint32_t word;        // dword of the command words
  uint32_t allocationOffset;
  uint32_t flags;
  bool operator==(const Ref&) const = default;
};
std::vector<Ref> refs;
// Start of the buffer being emitted into. It has to be set before an emission, because
// recordReference subtracts it from a reference's location to get the dword index.
const uint32_t* refBase;
// Stands in for the command context's reference callback. Subtracting the kind's base from the
// slot lets a test name the stream number directly: stream 3's base address is kind 14, slot 3.
uint32_t recordReference(CmContext*, const CmReference* r) {
  refs.push_back({r->driverId, r->slot - cmSlotBase(r->driverId), static_cast<uint32_t>(r->location - refBase),
                  r->allocationOffset, r->flags});
  return 0;
}

class HwVertexInputTest : public HwStateFixture {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    cm_ = static_cast<CmContext*>(std::calloc(1, sizeof(CmContext)));
    cm_->referenceAllocation = recordReference;
    cm_->engines[0].patchList = patches_;
    cm_->engines[0].patchShadow = shadow_;
    // Size and room both match the 16 entries of patches_ and shadow_; enlarge all of them
    // together.
    cm_->engines[0].patchListSize = 16;
    cm_->engines[0].patchRoom = 16;
    cm_->engines[0].patchBase = reinterpret_cast<uint8_t*>(buffer_);
    hw_->cmContext = cm_;
    // A non-null placeholder for the allocation handle. recordReference does not look at the
    // allocation, so the tests compare offsets and flags instead.
    alloc_.allocation = reinterpret_cast<SvcAllocation*>(&alloc_);
    rewind();
  }
  void TearDown() override {
    std::free(cm_);
    HwStateFixture::TearDown();
  }
  // Empties the words, references and null patches, but leaves stream bindings, formats and flush
  // state alone, so those carry over from one emission to the next within a test.
  void rewind() {
    std::memset(buffer_, 0, sizeof buffer_);
    hw_->cmdStart = hw_->cmdCursor = buffer_;
    refBase = buffer_;
    refs.clear();
    cm_->engines[0].patchCount = 0;
    hwStateNeighbourCalls.clear();
  }
  // Runs one emission with exactly the given dirty masks, where bit n stands for stream n, and
  // returns the words between the buffer's start and the cursor. In control, bit 0 selects the
  // index buffer and bit 1 the index base. It also checks that the emission consumed every mask.
  Words emit(uint32_t control, uint16_t formats, uint16_t buffers, uint16_t offsets, uint16_t pairs) {
    rewind();
    hw_->dirty.vertexInputDirty = control;
    hw_->dirty.vertexStreamDirty[0] = formats;
    hw_->dirty.vertexStreamDirty[1] = buffers;
    hw_->dirty.vertexStreamDirty[2] = offsets;
    hw_->dirty.vertexStreamDirty[3] = pairs;
    hwEmitVertexInput(hw_);
    EXPECT_EQ(hw_->dirty.vertexInputDirty, 0u);
    for (uint16_t m : hw_->dirty.vertexStreamDirty) EXPECT_EQ(m, 0u);
    return Words(static_cast<const uint32_t*>(buffer_), static_cast<const uint32_t*>(hw_->cmdCursor));
  }
  // Null references: {kind, slot, byte offset of the position}.
  std::vector<std::array<uint32_t, 3>> patches() const {
    std::vector<std::array<uint32_t, 3>> out;
    for (uint32_t i = 0; i < cm_->engines[0].patchCount; ++i)
      out.push_back({patches_[i].DriverId, patches_[i].Value - cmSlotBase(patches_[i].DriverId),
                     patches_[i].PatchOffset});
    return out;
  }
  CmContext* cm_ = nullptr;
  PatchLocation patches_[16] = {};
  uint32_t shadow_[16] = {};
  CilAllocRecord alloc_ = {};
  uint32_t buffer_[512] = {};
};

// With nothing dirty, even the closing 0x54005C01 is left out.
TEST_F(HwVertexInputTest, CleanBlockWritesNothing) { EXPECT_EQ(emit(0, 0, 0, 0, 0), Words{}); }

// Two streams share a format word, the odd one in the upper half, followed by a mask of the half
// being written. Format 0x00250003 becomes 0x25 | 3 << 12 | 0x800 = 0x3825, so stream 5 writes
// 0x38250000 under mask 0xF87F0000. The pair's header advances by 4 per pair, the stride and step
// headers by 4 per stream: 0x25005C40 + 4 * 5 = 0x25005C54.
TEST_F(HwVertexInputTest, StreamFormatsWriteThePairStrideAndStep) {
  struct Case {
    const char* name;
    uint16_t mask;
    Words want;
  } const cases[] = {
      // Stream 5: format 0x00250003, stride 20.
      {"stream 5 alone", 1u << 5,
       {0x25005C29, 0x38250000, 0xF87F0000, 0x25005C54, 20, 0x25005C94, 1, 0x54005C01}},
      // Stream 0: format 0x007F000F, stride 12; stream 1 then keeps stream 0's low half.
      {"streams 0 and 1", 0x3,
       {0x25005C21, 0xF87F, 0xF87F, 0x25005C40, 12, 0x25005C80, 1, 0x25005C21, 0x3825F87F, 0xF87F0000,
        0x25005C44, 16, 0x25005C84, 1, 0x54005C01}},
      {"stream 14", 1u << 14, {0x25005C3D, 0x800, 0xF87F, 0x25005C78, 0, 0x25005CB8, 1, 0x54005C01}},
  };
  hw_->streamFormats[0] = {0x007F000F, 12};
  hw_->streamFormats[1] = {0x00250003, 16};
  hw_->streamFormats[5] = {0x00250003, 20};
  // No two cases touch the same pair, so none depends on a half word left by another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(emit(0, c.mask, 0, 0, 0), c.want);
  }
}

// The limit is inclusive: 0x10002000 + 0x100 - 1 = 0x100020FF. The limit's reference is offset the
// same way, 0x40 + 0x100 - 1 = 0x13F. Stream 3 is the odd one of its pair, so its bound bit 0x8000
// moves up to 0x80000000.
TEST_F(HwVertexInputTest, StreamBuffersWriteBaseLimitAndBoundBit) {
  HwBufferBinding b = {0x10002000, 0x100, 0, &alloc_, 0x40, 0};
  hw_->streamBindings[3] = {&b, 0, 0, 1, {}};
  Words got = emit(0, 0, 1u << 3, 0, 0);
  EXPECT_EQ(got, (Words{0x25005CCC, 0x10002000, 0x25005D6C, 0x100020FF, 0x25005D45, 0x80000000, 0x80000000,
                        0x54005C01}));
  EXPECT_EQ(refs, (std::vector<Ref>{{14, 3, 1, 0x40, 0}, {15, 3, 3, 0x13F, 0}}));
  EXPECT_EQ(hw_->streamBindings[3].pending, 0);
  EXPECT_TRUE(hwStateNeighbourCalls.empty());

  // Pending GPU writes (the binding's flags or the resource's record flags)
  // check the buffer's whole-resource record: a write newer than the last
  // flush asks for a flush, and the check clears the record's flags.
  CilResource resource = {};
  resource.dimension = kCilDimBuffer;
  resource.subresourceCount = 1;
  alloc_.resource = &resource;
  struct Case {
    uint32_t bindingFlags, recordFlags, sequence, flushed;
    uint32_t flushPending, lastFlushed;
  };
  // The write sequence is ahead of the flushed one in every row, so the flags decide: 0x1 or 0x20
  // on either side asks for a flush and advances lastFlushedSequence, while 0x2 or no flag leaves
  // both alone.
  const Case cases[] = {
      {0x1, 0, 7, 6, 0x20, 7},  {0x20, 0, 7, 6, 0x20, 7},  {0x2, 0, 9, 7, 0, 7},
      {0, 0x1, 12, 11, 0x20, 12}, {0, 0x20, 12, 11, 0x20, 12}, {0, 0, 14, 13, 0, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bindingFlags << " " << c.recordFlags);
    // The stream holds a pointer to b, so changing b here is enough without binding it again.
    b.resourceFlags = c.bindingFlags;
    resource.bufferWriteFlags = c.recordFlags;
    resource.bufferWriteSequence = c.sequence;
    hw_->lastFlushedSequence = c.flushed;
    hw_->device.flushPending = 0;
    emit(0, 0, 1u << 3, 0, 0);
    EXPECT_EQ(hw_->device.flushPending, c.flushPending);
    EXPECT_EQ(hw_->lastFlushedSequence, c.lastFlushed);
    if (c.flushPending) EXPECT_EQ(resource.bufferWriteFlags, 0u);
  }
  // resource is local to this test while alloc_ belongs to the fixture, so the pointer is dropped
  // before resource goes away.
  alloc_.resource = nullptr;
}

// No address words are written, and the two null references land in the patch list instead of
// reaching recordReference. The control value 0x123 stays out of the words because the mask covers
// just the bound bit, 0x8000.
TEST_F(HwVertexInputTest, UnboundStreamGetsNullReferencesAndOnlyItsBoundBit) {
  hw_->streamBindings[2] = {nullptr, 0x123, 0, 1, {}};
  EXPECT_EQ(emit(0, 0, 1u << 2, 0, 0), (Words{0x25005D45, 0, 0x8000, 0x54005C01}));
  EXPECT_TRUE(refs.empty());
  using P = std::array<uint32_t, 3>;
  EXPECT_EQ(patches(), (std::vector<P>{{14, 2, 0}, {15, 2, 0}}));
}

TEST_F(HwVertexInputTest, OffsetsAndPairControls) {
  hw_->streamBindings[0].offset = 0x40;
  hw_->streamBindings[7].offset = 0x1234;
  hw_->streamBindings[6].control = 0xABC;
  hw_->streamBindings[7].control = 0xF123;  // only 12 bits count
  EXPECT_EQ(emit(0, 0, 0, 0x81, 0), (Words{0x25005D00, 0x40, 0x25005D1C, 0x1234, 0x54005C01}));
  // Streams 6 and 7 share one register but get separate masked writes. 0xF123 is cut to 0x123 and
  // shifted to 0x1230000; mask 0xFFF0000 leaves the bound bit of the same register untouched.
  EXPECT_EQ(emit(0, 0, 0, 0, 0xC0), (Words{0x25005D4D, 0xABC, 0xFFF, 0x25005D4D, 0x1230000, 0xFFF0000, 0x54005C01}));
}

TEST_F(HwVertexInputTest, IndexBufferAndIndexBase) {
  HwBufferBinding b = {0x20000000, 0x1000, 0x20, &alloc_, 0, 0};
  hw_->indexBuffer = &b;
  hw_->indexBufferPending = 1;
  // The limit is again inclusive, 0x20000000 + 0x1000 - 1. The binding's 0x20 appears in neither
  // address.
  EXPECT_EQ(emit(1, 0, 0, 0, 0), (Words{0x25005C0C, 0x20000000, 0x25005DA0, 0x20000FFF, 0x54005C01}));
  EXPECT_EQ(refs, (std::vector<Ref>{{16, 0, 1, 0, 3}, {17, 0, 3, 0xFFF, 3}}));
  EXPECT_EQ(hw_->indexBufferPending, 0);
  EXPECT_TRUE(hwStateNeighbourCalls.empty());

  hw_->indexBuffer = nullptr;
  // The closing word still appears without an index buffer, since the block was dirty; the null
  // references are recorded as patches.
  EXPECT_EQ(emit(1, 0, 0, 0, 0), (Words{0x54005C01}));
  using P = std::array<uint32_t, 3>;
  EXPECT_EQ(patches(), (std::vector<P>{{16, 0, 0}, {17, 0, 0}}));

  // The index base alone: four words.
  hw_->indexBase = 77;
  // The index base is followed by a 0x54005C01 of its own, ahead of the one that closes the block.
  EXPECT_EQ(emit(2, 0, 0, 0, 0), (Words{0x25005C00, 77, 0x54005C01, 0x54005C01}));
}

// Every group is dirty at once, which pins their order. Register 0x25005D41 is written twice, for
// the bound bit and then for the control bits; the masks 0x80000000 and 0xFFF0000 do not overlap,
// so the second write keeps the first.
TEST_F(HwVertexInputTest, GroupsRunInOrder) {
  HwBufferBinding b = {0x1000, 0x10, 0, &alloc_, 0, 0};
  hw_->streamBindings[1] = {&b, 0x5, 0x8, 1, {}};
  hw_->streamFormats[1] = {0, 4};
  hw_->indexBuffer = &b;
  hw_->indexBase = 3;
  Words got = emit(3, 0x2, 0x2, 0x2, 0x2);
  EXPECT_EQ(got, (Words{0x25005C21, 0x8000000, 0xF87F0000, 0x25005C44, 4, 0x25005C84, 1,          // format
                        0x25005CC4, 0x1000, 0x25005D64, 0x100F, 0x25005D41, 0x80000000, 0x80000000,  // buffer
                        0x25005D04, 8,                                                              // offset
                        0x25005D41, 0x50000, 0xFFF0000,                                             // control
                        0x25005C0C, 0x1000, 0x25005DA0, 0x100F,                                     // index
                        0x25005C00, 3, 0x54005C01, 0x54005C01}));
}

}  // namespace
}  // namespace zticd
