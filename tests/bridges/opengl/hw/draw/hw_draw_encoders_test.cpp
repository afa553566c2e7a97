// The draw encoders through the choice of slot 5 and the load of the draw
// parameters: every primitive mode's packet words, indexed and instanced
// forms, the fan bracket, quads as triangles, triangle strips with
// adjacency and edge-flag lists with their split points, the modes that
// draw nothing, and chips without encoder tables. Each case runs on chip
// class 13 and chip class 14.
#include "hw/draw/hw_draw_encoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cil/cil_resource.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_driver.h"
#include "compiler/driver/sc_shader_object.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

constexpr uint32_t kPoints = 0, kLines = 1, kLineLoop = 2, kLineStrip = 3, kTriangles = 4, kTriangleStrip = 5,
                   kFan = 6, kQuads = 7, kQuadStrip = 8, kPolygon = 9, kLinesAdj = 0xA, kLineStripAdj = 0xB,
                   kTrianglesAdj = 0xC, kTriangleStripAdj = 0xD;
constexpr uint32_t kUbyte = 0x1401, kUshort = 0x1403, kUint = 0x1405;
constexpr uint32_t kGlLine = 0x1B01, kGlFill = 0x1B02, kGlPoint = 0x1B00;

class HwDrawEncodersTest : public HwStateFixture, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    chip_.chipClass = GetParam();
    info_.chipClass = GetParam();
    info_.drawEncoderTable = hwDrawEncoderTable;
    info_.quadTriangleTable = hwQuadTriangleTable;
    adapter_.info = &info_;
    hw_->adapter = &adapter_;
    hw_->drawEncoderDirty = 0x1f;
    gc_->renderMode = 0x1C00;  // GL_RENDER
    gc_->currentEdgeFlag = 1;
    buffer_.assign(1 << 18, 0xDEADBEEF);
  }
  void TearDown() override {
    HwStateFixture::TearDown();
  }
  // Chooses and loads a draw of `count` vertices (no indices) or indices.
  void prepare(uint32_t mode, uint32_t count, const void* indices = nullptr, uint32_t indexType = kUshort) {
    // As the dirty-state mapping does when the primitive changes.
    if (gc_->currentDrawMode != mode) hw_->drawEncoderDirty |= 0x2;
    gc_->currentDrawMode = mode;
    DrawDescription& r = gc_->drawDescription;
    r.firstVertex = 3;
    r.vertexCount = 3 + (indices ? 0 : count);
    r.indexCount = indices ? count : 0;
    r.indexPointer = indices;
    r.indexType = indexType;
    hwChooseDrawEncoder(gc_, hw_);
    hwLoadDrawParameters(hw_, gc_);
  }
  Words encode() {
    hw_->cmdStart = hw_->cmdCursor = buffer_.data();
    gc_->hw.device.drawEncoder(gc_);
    return Words(buffer_.data(), hw_->cmdCursor);
  }
  Words draw(uint32_t mode, uint32_t count, const void* indices = nullptr, uint32_t indexType = kUshort) {
    prepare(mode, count, indices, indexType);
    return encode();
  }
  AdapterInfo info_ = {};
  AdapterRecord adapter_ = {};
  std::vector<uint32_t> buffer_;
};

INSTANTIATE_TEST_SUITE_P(ChipClasses, HwDrawEncodersTest, ::testing::Values(13u, 14u));

// A linear buffer whose one subresource lives in CPU memory (no chip
// allocation): the chip layer's lock hands back `bytes` itself and counts
// the lock on the resource and its allocation record.
struct CpuIndexBuffer {
  explicit CpuIndexBuffer(uint8_t* bytes) {
    slice.cpuAddress = bytes;
    sub.slices = &slice;
    sub.sliceCount = 1;
    resource.subresources = &sub;
    resource.subresourceCount = 1;
    resource.allocations = &record;
    resource.allocationRecordCount = 1;
    header.resource = &resource;
    buffer.resource = &header;
    slot = &buffer;
  }
  CilSliceRecord slice = {};
  CilSubresource sub = {};
  CilAllocRecord record = {};
  CilResource resource = {};
  HwResource header = {};
  HwBuffer buffer = {};
  HwBuffer* slot = nullptr;
};

TEST_P(HwDrawEncodersTest, EveryModeWritesItsSequentialPacket) {
  struct Case {
    uint32_t mode, count;
    Words words;
  };
  const Case cases[] = {
      {kPoints, 5, {0x8840000c, 0, 5}},
      {kLines, 6, {0x8880000c, 0, 6}},
      {kLineLoop, 4, {0x8800000c, 0, 4}},
      {kLineStrip, 7, {0x8bc0000c, 0, 7}},
      {kTriangles, 9, {0x8900000c, 0, 9}},
      {kTriangleStrip, 5, {0x8b40000e, 0, 5}},
      {kFan, 6, {0x25005c08, 0xFFFFFFFF, 0x8b80000e, 0, 6, 0x25005c08, 0}},
      {kQuads, 8, {0x89c0000e, 0, 8}},
      {kQuadStrip, 6, {0x8a00000e, 0, 6}},
      {kPolygon, 5, {0x8ba0000e, 0, 5}},
      {kLinesAdj, 8, {0x8a40000c, 0, 8}},
      {kLineStripAdj, 5, {0x8a80000c, 0, 5}},
      {kTrianglesAdj, 12, {0x8ac0000c, 0, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(draw(c.mode, c.count), c.words);
  }
}

TEST_P(HwDrawEncodersTest, IndexedModesWriteTheBoundIndexPacket) {
  static const uint16_t indices16[12] = {};
  static const uint32_t indices32[12] = {};
  struct Case {
    uint32_t mode, count, type;
    Words words;
  };
  const Case cases[] = {
      {kPoints, 3, kUshort, {0x88400014, 0, 3}},
      {kLines, 4, kUshort, {0x88800014, 0, 4}},
      {kLineLoop, 4, kUbyte, {0x88000014, 0, 4}},  // bytes are bound widened to 16 bits
      {kLineStrip, 4, kUint, {0x8bc00018, 0, 4}},
      {kTriangles, 6, kUint, {0x89000018, 0, 6}},
      {kTriangleStrip, 5, kUshort, {0x8b400016, 0, 5}},
      {kFan, 5, kUshort, {0x25005c08, 0xFFFFFFFF, 0x8b800016, 0, 5, 0x25005c08, 0}},
      {kQuads, 8, kUint, {0x89c0001a, 0, 8}},
      {kQuadStrip, 6, kUshort, {0x8a000016, 0, 6}},
      {kPolygon, 5, kUint, {0x8ba0001a, 0, 5}},
      {kLinesAdj, 4, kUshort, {0x8a400014, 0, 4}},
      {kLineStripAdj, 4, kUshort, {0x8a800014, 0, 4}},
      {kTrianglesAdj, 6, kUint, {0x8ac00018, 0, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const void* indices = c.type == kUint ? static_cast<const void*>(indices32) : indices16;
    EXPECT_EQ(draw(c.mode, c.count, indices, c.type), c.words);
  }
}

TEST_P(HwDrawEncodersTest, InstancedPacketsCarryTheCountAndResetIt) {
  static const uint32_t indices[6] = {};
  gc_->instanceCount = 5;
  EXPECT_EQ(draw(kTriangles, 9), (Words{0x8900000d, 0, 9, 5}));
  EXPECT_EQ(gc_->instanceCount, 1u);
  EXPECT_EQ(draw(kTriangles, 9), (Words{0x8900000c, 0, 9}));
  gc_->instanceCount = 3;
  EXPECT_EQ(draw(kTriangleStrip, 6, indices, kUint), (Words{0x8b40001b, 0, 6, 3}));
  gc_->instanceCount = 1;
  EXPECT_EQ(draw(kPoints, 2), (Words{0x8840000c, 0, 2}));
}

TEST_P(HwDrawEncodersTest, FanBracketOnlyWithoutEdgeFlags) {
  static const uint8_t flags[6] = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(draw(kFan, 6), (Words{0x25005c08, 0xFFFFFFFF, 0x8b80000e, 0, 6, 0x25005c08, 0}));
  gc_->polygonFrontMode = kGlLine;
  gc_->drawDescription.edgeFlags = flags;
  EXPECT_EQ(draw(kFan, 6), (Words{0x8b80000e, 0, 6}));
  static const uint16_t indices[6] = {};
  EXPECT_EQ(draw(kFan, 6, indices), (Words{0x8b800016, 0, 6}));
}

TEST_P(HwDrawEncodersTest, QuadsAsTriangles) {
  caps_.flags = 0x80000;
  static const uint8_t bytes[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  static const uint16_t shorts[4] = {0x100, 0x200, 0x300, 0xFFFF};
  static const uint32_t ints[4] = {0x10000, 0x20000, 3, 4};
  struct Case {
    uint32_t count;
    const void* indices;
    uint32_t type;
    Words words;
  };
  const Case cases[] = {
      {8, nullptr, 0, {0x89000186, 0x00010000, 0x00000002, 0x00030002, 0x00050004, 0x00040006, 0x00070006}},
      {6, nullptr, 0, {0x890000c6, 0x00010000, 0x00000002, 0x00030002}},  // a partial quad is dropped
      {8, bytes, kUbyte, {0x89000186, 0x00080009, 0x00090007, 0x00060007, 0x00040005, 0x00050003, 0x00020003}},
      {4, shorts, kUshort, {0x890000c6, 0x02000100, 0x01000300, 0xFFFF0300}},
      {4, ints, kUint, {0x890000ca, 0x10000, 0x20000, 3, 0x10000, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(draw(kQuads, c.count, c.indices, c.type), c.words);
  }
  // A smooth-shaded fill is needed: flat shading keeps the quads.
  gc_->shadeModel = 0x1D00;
  EXPECT_EQ(draw(kQuads, 8), (Words{0x89c0000e, 0, 8}));
}

TEST_P(HwDrawEncodersTest, QuadsAsTrianglesSplitEvery43688Vertices) {
  caps_.flags = 0x80000;
  struct Case {
    uint32_t count;
    std::vector<std::pair<uint32_t, uint32_t>> packets;  // {word position, header}
    uint32_t words;
  };
  const Case cases[] = {
      {43688, {{0, 0x891fff86}}, 1 + 32766},
      {43692, {{0, 0x891fff86}, {32767, 0x890000c6}}, 32767 + 4},
      {65536, {{0, 0x891fff86}, {32767, 0x89100086}}, 32767 + 1 + 16386},
      // Vertex numbers would pass 0xFFFF: the quads go to the chip as they are.
      {65540, {{0, 0x89c0000e}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const Words w = draw(kQuads, c.count);
    ASSERT_EQ(w.size(), c.words);
    for (const auto& [at, header] : c.packets) EXPECT_EQ(w[at], header) << at;
  }
  // The numbering continues across packets: quad 10,922 is vertices 43688-43691.
  const Words w = draw(kQuads, 43692);
  EXPECT_EQ(w[32768], 0xAAA9AAA8u);
  EXPECT_EQ(w[32769], 0xAAA8AAAAu);
  EXPECT_EQ(w[32770], 0xAAABAAAAu);
}

TEST_P(HwDrawEncodersTest, TriangleStripAdjacency) {
  static const uint8_t bytes[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  static const uint32_t ints[6] = {0x100000, 1, 2, 3, 4, 5};
  struct Case {
    uint32_t count;
    const void* indices;
    uint32_t type;
    Words words;
  };
  const Case cases[] = {
      {6, nullptr, 0, {0x8ac000c4, 0x00010000, 0x00050002, 0x00030004}},
      {7, nullptr, 0, {0x8ac000c4, 0x00010000, 0x00050002, 0x00030004}},
      {8, nullptr, 0, {0x8ac00184, 0x00010000, 0x00060002, 0x00030004, 0x00000004, 0x00050002, 0x00070006}},
      // first 0,1,2,6,4,3; middle (odd) 4,0,2,5,6,8; last (even) 4,2,6,9,8,7
      {10, nullptr, 0,
       {0x8ac00244, 0x00010000, 0x00060002, 0x00030004, 0x00000004, 0x00050002, 0x00080006, 0x00020004,
        0x00090006, 0x00070008}},
      {8, bytes, kUbyte, {0x8ac00184, 0x000b000a, 0x0010000c, 0x000d000e, 0x000a000e, 0x000f000c, 0x00110010}},
      {6, ints, kUint, {0x8ac000c8, 0x100000, 1, 2, 5, 4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(draw(kTriangleStripAdj, c.count, c.indices, c.type), c.words);
  }
}

TEST_P(HwDrawEncodersTest, TriangleStripAdjacencyBelowSixPositionsDrawsNothing) {
  static const uint16_t indices[5] = {};
  for (uint32_t count : {0u, 1u, 4u, 5u}) {
    SCOPED_TRACE(count);
    EXPECT_EQ(draw(kTriangleStripAdj, count), Words{});
    EXPECT_EQ(draw(kTriangleStripAdj, count, indices), Words{});
  }
}

// Each entry takes the edge flag of the vertex it names: position k of a
// draw without indices is vertex first + k, an index names its vertex.
TEST_P(HwDrawEncodersTest, EdgeFlagLists) {
  gc_->polygonFrontMode = kGlLine;
  std::vector<uint8_t> flags(0x12346, 1);
  // Vertices 3-7 (positions 0-4 from the first vertex, 3) and 17-21.
  for (uint32_t k = 0; k < 5; ++k) flags[3 + k] = flags[17 + k] = (k % 2) ? 0 : 1;
  flags[7] = flags[21] = 0;
  flags[1] = 0;
  flags[3] = 1;
  static const uint16_t shorts[5] = {17, 18, 19, 20, 21};
  static const uint32_t ints[4] = {0x12345, 1, 2, 3};
  gc_->drawDescription.edgeFlags = flags.data();
  struct Case {
    uint32_t mode, count;
    const void* indices;
    uint32_t type;
    Words words;
  };
  const Case cases[] = {
      {kTriangles, 3, nullptr, 0, {0x89200064, 0x80010000, 0x00000002}},
      {kTriangles, 3, shorts, kUshort, {0x89200064, 0x80120011, 0x00000013}},
      {kQuads, 4, nullptr, 0, {0x89e00086, 0x80010000, 0x80030002}},
      {kQuads, 4, ints, kUint, {0x89e0008a, 0x12345, 0x80000001, 2, 3}},
      {kPolygon, 5, nullptr, 0, {0x8ba000a6, 0x80010000, 0x80030002, 0x00008004}},
      {kPolygon, 5, shorts, kUshort, {0x8ba000a6, 0x80120011, 0x80140013, 0x00008015}},
      // Quad strips as quad lists: quad k at 2k + 2, 2k, 2k + 1, 2k + 3, the
      // vertices' flags unread; the side from the fourth position hidden in
      // every quad but the last (the next quad draws it). An odd vertex
      // completes no quad.
      {kQuadStrip, 6, nullptr, 0, {0x89e00106, 0x00000002, 0x80030001, 0x00020004, 0x00050003}},
      {kQuadStrip, 7, nullptr, 0, {0x89e00106, 0x00000002, 0x80030001, 0x00020004, 0x00050003}},
      {kQuadStrip, 5, shorts, kUshort, {0x89e00086, 0x00110013, 0x00140012}},
      {kQuadStrip, 4, ints, kUint, {0x89e0008a, 2, 0x12345, 1, 3}},
      {kQuadStrip, 3, nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(draw(c.mode, c.count, c.indices, c.type), c.words);
  }
  // Flags at a stride of 3 bytes: vertex v's flag at 3v.
  std::vector<uint8_t> strided(3 * 0x16, 0);
  for (uint32_t v = 0; v < 0x16; ++v) strided[3 * v] = flags[v];
  gc_->drawDescription.edgeFlags = strided.data();
  gc_->drawDescription.edgeFlagStride = 3;
  EXPECT_EQ(draw(kPolygon, 5), (Words{0x8ba000a6, 0x80010000, 0x80030002, 0x00008004}));
  EXPECT_EQ(draw(kPolygon, 5, shorts, kUshort), (Words{0x8ba000a6, 0x80120011, 0x80140013, 0x00008015}));
  gc_->drawDescription.edgeFlagStride = 0;
  gc_->drawDescription.edgeFlags = flags.data();
  // Modes without an edge-flag list keep their packets in the edge-flag row.
  EXPECT_EQ(draw(kTriangleStrip, 5), (Words{0x8b40000e, 0, 5}));
  EXPECT_EQ(draw(kLines, 4), (Words{0x8880000c, 0, 4}));
}

// Merged triangles repeat vertices: 3 (n - 2) positions of a strip's n
// vertices read the flags of those n vertices and no more.
TEST_P(HwDrawEncodersTest, RepeatedVerticesReadTheirOwnFlags) {
  gc_->polygonFrontMode = kGlLine;
  // Only vertices 0-4 have flags; the list has nine positions.
  const std::unique_ptr<uint8_t[]> flags(new uint8_t[5]{1, 0, 1, 1, 0});
  static const uint16_t strip[9] = {0, 1, 2, 2, 1, 3, 2, 3, 4};
  gc_->drawDescription.edgeFlags = flags.get();
  EXPECT_EQ(draw(kTriangles, 9, strip, kUshort),
            (Words{0x89200124, 0x80010000, 0x00020002, 0x00038001, 0x00030002, 0x00008004}));
}

TEST_P(HwDrawEncodersTest, EdgeFlagListsSplitIntoRunsOfTheirOwnPositions) {
  gc_->polygonFrontMode = kGlLine;
  std::vector<uint8_t> flags(100000, 1);
  flags[535] = 0;  // the vertex of the first position of the second triangle run
  std::vector<uint16_t> indices(100000);
  for (uint32_t k = 0; k < indices.size(); ++k) indices[k] = static_cast<uint16_t>(k % 1000);
  gc_->drawDescription.edgeFlags = flags.data();
  struct Case {
    uint32_t mode, count;
    uint32_t firstHeader, secondAt, secondHeader, secondFirstWord, words;
  };
  const Case cases[] = {
      // 65,535 and 34,465 entries; the odd first run ends with a half word.
      {kTriangles, 100000, 0x893fffe4, 32769, 0x8930d424, (535 | 536u << 16) | 0x8000, 32769 + 1 + 17233},
      // 65,532 and 4,468 entries.
      {kQuads, 70000, 0x89ffff86, 32767, 0x89e22e86, 532 | 533u << 16, 32767 + 1 + 2234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Words w = draw(c.mode, c.count, indices.data(), kUshort);
    ASSERT_EQ(w.size(), c.words);
    EXPECT_EQ(w[0], c.firstHeader);
    EXPECT_EQ(w[c.secondAt], c.secondHeader);
    EXPECT_EQ(w[c.secondAt + 1], c.secondFirstWord);
  }
  // The odd first run of triangles ends with its last entry alone: 65534 % 1000.
  const Words w = draw(kTriangles, 100000, indices.data(), kUshort);
  EXPECT_EQ(w[32768], 534u);
  // 65,535 positions stay in one packet.
  EXPECT_EQ(draw(kTriangles, 65535, indices.data(), kUshort).size(), 1u + 32768);
  EXPECT_EQ(draw(kQuads, 65535, indices.data(), kUshort)[0], 0x89ffffe6u);
}

TEST_P(HwDrawEncodersTest, EdgeFlagEntriesAboveFifteenBitsTakeThirtyTwoBits) {
  gc_->polygonFrontMode = kGlLine;
  std::vector<uint8_t> flags(0x8001, 1);
  flags[0x8000] = 0;
  static const uint16_t indices[3] = {0x8000, 1, 2};
  gc_->drawDescription.edgeFlags = flags.data();
  EXPECT_EQ(draw(kTriangles, 3, indices, kUshort), (Words{0x89200068, 0x80008000, 1, 2}));
  // Without indices: positions up to 0x7FFF fit 15 bits, one more does not.
  std::vector<uint8_t> many(3 + 0x8001, 1);  // from the first vertex, 3
  gc_->drawDescription.edgeFlags = many.data();
  const Words narrow = draw(kTriangles, 0x8000);
  EXPECT_EQ(narrow[0], 0x89300004u);
  EXPECT_EQ(narrow.back(), 0x7FFF7FFEu);
  const Words wide = draw(kTriangles, 0x8001);
  EXPECT_EQ(wide[0], 0x89300028u);
  EXPECT_EQ(wide.back(), 0x8000u);
}

TEST_P(HwDrawEncodersTest, ModesThatDrawNothing) {
  struct Case {
    uint32_t front, back;
    uint8_t cull, edgeFlag;
    uint32_t cullMode;
    std::vector<uint32_t> silent, drawing;
  };
  const Case cases[] = {
      // Outlines only and the current edge flag false: no edge is drawn.
      {kGlLine, kGlLine, 0, 0, 0x405, {kTriangles, kQuads, kPolygon},
       {kPoints, kLines, kLineStrip, kTriangleStrip, kFan, kQuadStrip, kTrianglesAdj}},
      // Culling both faces removes every polygon mode.
      {kGlFill, kGlFill, 1, 1, 0x408,
       {kTriangles, kTriangleStrip, kFan, kQuads, kQuadStrip, kPolygon, kTrianglesAdj, kTriangleStripAdj},
       {kPoints, kLines, kLineLoop, kLineStrip, kLinesAdj, kLineStripAdj}},
  };
  for (const Case& c : cases) {
    gc_->polygonFrontMode = c.front;
    gc_->polygonBackMode = c.back;
    gc_->enables.cullFace = c.cull;
    gc_->cullFaceMode = c.cullMode;
    gc_->currentEdgeFlag = c.edgeFlag;
    for (uint32_t mode : c.silent) {
      SCOPED_TRACE(mode);
      EXPECT_EQ(draw(mode, 6), Words{});
      EXPECT_EQ(gc_->hw.device.drawEncoder, &hwNoop1);
      EXPECT_EQ(hw_->drawEncoderDirty, 0u);
    }
    for (uint32_t mode : c.drawing) {
      SCOPED_TRACE(mode);
      // A quad strip draws its two quads as an edge-flag list outside fill
      // mode: a header and eight 16-bit entries.
      EXPECT_EQ(draw(mode, 6).size(), mode == kFan ? 7u : (mode == kQuadStrip && c.front == kGlLine) ? 5u : 3u);
    }
  }
  // Points and lines as polygon modes keep drawing with the edge flag true.
  gc_->enables.cullFace = 0;
  gc_->polygonFrontMode = gc_->polygonBackMode = kGlPoint;
  gc_->currentEdgeFlag = 1;
  EXPECT_EQ(draw(kTriangles, 3), (Words{0x8900000c, 0, 3}));
}

TEST_P(HwDrawEncodersTest, ChipsWithoutEncoderTablesNeverReachAnEncoder) {
  info_.drawEncoderTable = nullptr;
  info_.quadTriangleTable = nullptr;
  for (uint32_t mode : {kPoints, kTriangles, kQuads, kTriangleStripAdj}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(draw(mode, 6), Words{});
    EXPECT_EQ(gc_->hw.device.drawEncoder, &hwNoop1);
  }
  hw_->adapter = nullptr;
  EXPECT_EQ(draw(kTriangles, 3), Words{});
  // An unknown mode never indexes the table either.
  hw_->adapter = &adapter_;
  info_.drawEncoderTable = hwDrawEncoderTable;
  EXPECT_EQ(draw(14, 3), Words{});
}

void sentinelEncoder(GlContext*) {}

TEST_P(HwDrawEncodersTest, TheEncoderIsChosenAgainOnlyWhenSomethingChanged) {
  static const uint16_t indices[3] = {};
  static const uint8_t flags[3] = {1, 1, 1};
  prepare(kTriangles, 3);
  EXPECT_EQ(hw_->drawParameters.encoderChosen, 1u);
  EXPECT_EQ(hw_->drawParameters.hwRasterises, 1u);
  gc_->hw.device.drawEncoder = sentinelEncoder;
  prepare(kTriangles, 3);
  EXPECT_EQ(gc_->hw.device.drawEncoder, &sentinelEncoder) << "nothing changed";
  prepare(kTriangles, 3, indices);
  EXPECT_EQ(gc_->hw.device.drawEncoder, &hwEncodeIndexedTriangles) << "index form";
  gc_->hw.device.drawEncoder = sentinelEncoder;
  gc_->polygonBackMode = kGlLine;
  gc_->drawDescription.edgeFlags = flags;
  prepare(kTriangles, 3, indices);
  EXPECT_EQ(gc_->hw.device.drawEncoder, &hwEncodeIndexedEdgeFlagTriangles) << "edge-flag row";
  gc_->hw.device.drawEncoder = sentinelEncoder;
  gc_->drawDescription.edgeFlags = nullptr;
  gc_->polygonBackMode = kGlFill;
  caps_.flags = 0x80000;
  prepare(kQuads, 4);
  EXPECT_EQ(gc_->hw.device.drawEncoder, &hwEncodeQuadsAsTriangles) << "quads as triangles";
  // Only the quads-as-triangles choice changes (flat shading): that alone
  // chooses again.
  gc_->hw.device.drawEncoder = sentinelEncoder;
  gc_->shadeModel = 0x1D00;
  hw_->drawEncoderDirty = 0;
  hwChooseDrawEncoder(gc_, hw_);
  EXPECT_EQ(gc_->hw.device.drawEncoder, &hwEncodeDrawQuads);
  // The mapping's primitive bit forces a new choice.
  hw_->drawEncoderDirty = 0x2;
  gc_->currentDrawMode = kLines;
  hwChooseDrawEncoder(gc_, hw_);
  EXPECT_EQ(gc_->hw.device.drawEncoder, &hwEncodeDrawLines);
  // Feedback mode: chosen, but the chip does not rasterise.
  gc_->renderMode = 0x1C01;
  hw_->drawEncoderDirty = 0x2;
  hwChooseDrawEncoder(gc_, hw_);
  EXPECT_EQ(hw_->drawParameters.hwRasterises, 0u);
}

TEST_P(HwDrawEncodersTest, QuadTriangleChangeSetsItsDirtyBit) {
  struct Case {
    uint8_t before, edgeBefore, indexedBefore;
    uint32_t capsFlags;
    bool indexed, edge;
    uint32_t dirty;
  };
  static const uint8_t flags[4] = {1, 1, 1, 1};
  const Case cases[] = {
      {0, 0, 0, 0x80000, false, false, 0x20},
      {1, 0, 0, 0, false, false, 0x20},
      {0, 0, 0, 0, true, false, 0x1},
      {0, 0, 1, 0, false, false, 0x1},
      {0, 0, 0, 0, false, true, 0x10},
      {0, 1, 0, 0, false, false, 0x10},
      {0, 0, 0, 0, false, false, 0},
  };
  // Each flag that differs from the last draw's chooses again; with none the
  // slot keeps its encoder.
  for (const Case& c : cases) {
    hw_->drawParameters.quadTriangles = c.before;
    hw_->drawParameters.edgeFlagRow = c.edgeBefore;
    hw_->drawParameters.drawIndexed = c.indexedBefore;
    caps_.flags = c.capsFlags;
    gc_->polygonFrontMode = c.edge ? kGlLine : kGlFill;
    gc_->drawDescription.edgeFlags = c.edge ? flags : nullptr;
    gc_->drawDescription.indexCount = c.indexed ? 4 : 0;
    gc_->currentDrawMode = kQuads;
    hw_->drawEncoderDirty = 0;
    gc_->hw.device.drawEncoder = sentinelEncoder;
    hwChooseDrawEncoder(gc_, hw_);
    if (c.dirty)
      EXPECT_NE(gc_->hw.device.drawEncoder, &sentinelEncoder) << c.dirty;
    else
      EXPECT_EQ(gc_->hw.device.drawEncoder, &sentinelEncoder);
    EXPECT_EQ(hw_->drawEncoderDirty, 0u);
  }
}

TEST_P(HwDrawEncodersTest, LoadClampsTheIndexCountToTheBoundBuffer) {
  HwBufferBinding binding = {};
  hw_->indexBuffer = &binding;
  static const uint16_t indices[16] = {};
  struct Case {
    uint32_t size, offset, type, count, drawn;
  };
  const Case cases[] = {
      {64, 0, kUshort, 16, 16},  {64, 0, kUshort, 40, 32}, {64, 8, kUint, 40, 14},
      {64, 60, kUint, 5, 1},     {64, 62, kUint, 5, 0},    {64, 70, kUshort, 5, 0},
      {0xFFFFFFFF, 0, kUint, 0xFFFFFFFF, 0x3FFFFFFF},       {20, 0, kUbyte, 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    binding.size = c.size;
    hw_->indexBase = c.offset;
    prepare(kTriangles, c.count, indices, c.type);
    EXPECT_EQ(hw_->drawParameters.drawCount, c.drawn);
    EXPECT_EQ(hw_->drawParameters.drawIndexSize, c.type == kUint ? 4u : 2u);
    EXPECT_EQ(hw_->draw.count, c.drawn);
    EXPECT_EQ(hw_->draw.indexSize, c.type == kUint ? 4u : 2u);
    EXPECT_EQ(hw_->drawParameters.drawIndices, nullptr);  // the bound buffer is read by the chip
  }
}

TEST_P(HwDrawEncodersTest, CpuEncodersReadIndicesFromAClientPointerOrABufferLock) {
  static const uint8_t client[12] = {0, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12};
  gc_->drawDescription.indexOffset = 4;
  prepare(kTriangleStripAdj, 6, client, kUbyte);
  EXPECT_EQ(hw_->drawParameters.drawIndices, client + 4);
  EXPECT_EQ(hw_->drawParameters.drawIndexSize, 1u);
  EXPECT_EQ(hw_->draw.primitive, kTriangleStripAdj);
  EXPECT_EQ(encode(), (Words{0x8ac000c4, 0x00060005, 0x000a0007, 0x00080009}));

  // Indices in a buffer: read through a read-only lock, released afterwards.
  uint8_t locked[16] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6};
  CpuIndexBuffer indices(locked);
  gc_->drawDescription.indexBuffer = &indices.slot;
  gc_->currentDrawMode = kTriangleStripAdj;
  gc_->drawDescription.indexCount = 6;
  gc_->drawDescription.indexPointer = nullptr;
  hwChooseDrawEncoder(gc_, hw_);
  hwLoadDrawParameters(hw_, gc_);
  EXPECT_EQ(indices.resource.lockCount, 1u);
  EXPECT_EQ(indices.record.lockCount, 1u);
  EXPECT_EQ(indices.buffer.written, 0u);  // a read-only lock marks nothing written
  EXPECT_EQ(hw_->drawParameters.drawIndexLock, &indices.buffer);
  EXPECT_EQ(hw_->drawParameters.drawIndices, locked + 4);
  EXPECT_EQ(encode(), (Words{0x8ac000c4, 0x00020001, 0x00060003, 0x00040005}));
  hwReleaseDrawIndices(hw_);
  EXPECT_EQ(indices.resource.lockCount, 0u);
  EXPECT_EQ(indices.record.lockCount, 0u);
  EXPECT_EQ(hw_->drawParameters.drawIndexLock, nullptr);
  EXPECT_EQ(hw_->drawParameters.drawIndices, nullptr);
  hwReleaseDrawIndices(hw_);
  EXPECT_EQ(indices.resource.lockCount, 0u);

  // A buffer without a chip resource cannot be locked: no indices, and the
  // CPU encoder writes nothing.
  HwBuffer bare = {};
  HwBuffer* bareSlot = &bare;
  gc_->drawDescription.indexBuffer = &bareSlot;
  hwLoadDrawParameters(hw_, gc_);
  EXPECT_EQ(hw_->drawParameters.drawIndices, nullptr);
  EXPECT_EQ(hw_->drawParameters.drawIndexLock, nullptr);
  EXPECT_EQ(encode(), Words{});
  // A lock the chip layer refuses (a subresource it does not have) too.
  indices.resource.subresourceCount = 0;
  gc_->drawDescription.indexBuffer = &indices.slot;
  hwLoadDrawParameters(hw_, gc_);
  EXPECT_EQ(hw_->drawParameters.drawIndices, nullptr);
  EXPECT_EQ(indices.resource.lockCount, 0u);
  EXPECT_EQ(encode(), Words{});
}

TEST_P(HwDrawEncodersTest, LoadTakesTheShadeModelEdgeFlagsAndVertexCount) {
  static const uint8_t flags[40] = {1, 0, 1, 0};
  gc_->shadeModel = 0x1D00;
  gc_->drawDescription.edgeFlags = flags;
  gc_->drawDescription.firstVertex = 10;
  gc_->drawDescription.vertexCount = 17;
  gc_->drawDescription.indexCount = 0;
  gc_->currentDrawMode = kLines;
  hwLoadDrawParameters(hw_, gc_);
  EXPECT_EQ(hw_->drawParameters.drawFlatShade, 1u);
  // The flags of a draw without indices start at its first vertex.
  EXPECT_EQ(hw_->drawParameters.drawEdgeFlags, flags + 10);
  EXPECT_EQ(hw_->drawParameters.drawEdgeFlagStride, 1u);
  EXPECT_EQ(hw_->drawParameters.drawFirst, 0u);
  EXPECT_EQ(hw_->drawParameters.drawCount, 7u);
  EXPECT_EQ(hw_->drawParameters.drawInstances, 1u);
  EXPECT_EQ(hw_->draw.indexSize, 0u);
  gc_->drawDescription.edgeFlagStride = 3;
  hwLoadDrawParameters(hw_, gc_);
  EXPECT_EQ(hw_->drawParameters.drawEdgeFlags, flags + 30);
  EXPECT_EQ(hw_->drawParameters.drawEdgeFlagStride, 3u);
  gc_->drawDescription.edgeFlagStride = 0;
  gc_->drawDescription.vertexCount = 5;  // an end before the first vertex draws nothing
  hwLoadDrawParameters(hw_, gc_);
  EXPECT_EQ(hw_->drawParameters.drawCount, 0u);
}

TEST_P(HwDrawEncodersTest, ALockKeptByTheLastDrawIsGivenBackFirst) {
  uint8_t locked[16] = {};
  CpuIndexBuffer indices(locked);
  gc_->currentDrawMode = kTriangleStripAdj;
  gc_->drawDescription.indexCount = 6;
  gc_->drawDescription.indexType = kUshort;
  gc_->drawDescription.indexBuffer = &indices.slot;
  hwChooseDrawEncoder(gc_, hw_);
  hwLoadDrawParameters(hw_, gc_);
  EXPECT_EQ(indices.resource.lockCount, 1u);
  // The second load releases the first lock before it takes its own: one
  // lock held, not two.
  hwLoadDrawParameters(hw_, gc_);
  EXPECT_EQ(indices.resource.lockCount, 1u);
  EXPECT_EQ(indices.record.lockCount, 1u);
  EXPECT_EQ(hw_->drawParameters.drawIndices, locked);
  hwReleaseDrawIndices(hw_);
  EXPECT_EQ(indices.resource.lockCount, 0u);
  EXPECT_EQ(indices.record.lockCount, 0u);
}

}  // namespace
}  // namespace zticd
