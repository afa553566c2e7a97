// The vertex streams of a draw on a context without a command context: the
// thread slot's upload ring is host memory kept mapped, so the streams, the
// conversions and the index buffer can be read back directly.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/buffers/hw_buffers.h"
#include "hw/draw/hw_draw_slots.h"
#include "hw/draw/hw_vertex_input.h"
#include "hw/draw/hw_vertex_streams.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kRingBytes = 4096;

class HwVertexStreamBuilderTest : public HwStateFixture {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    info_ = static_cast<AdapterInfo*>(std::calloc(1, sizeof(AdapterInfo)));
    adapter_.info = info_;
    info_->streamBuffers[0] = &pair_;
    hw_->adapter = &adapter_;
    gc_->lastOwnerSlot[1] = 0;
    for (HwBuffer* b : {&ring_, &indexRing_}) {
      b->storageSize = b->remaining = kRingBytes;
      b->dynamicFlag = 1;
    }
    ring_.bindKind = kHwBindVertexData;
    indexRing_.bindKind = kHwBindIndexData;
    ring_.mappedAddress = ringMemory_.data();
    indexRing_.mappedAddress = indexMemory_.data();
    for (int32_t a = 0; a < 16; ++a) hw_->attributeElements[a] = a;
    hw_->attributeElements[16] = -1;
  }
  void TearDown() override {
    std::free(info_);
    HwStateFixture::TearDown();
  }
  DrawBufferRecord& group(uint32_t g, uint32_t stride, const void* data) {
    DrawDescription& d = gc_->drawDescription;
    if (d.bufferCount <= g) d.bufferCount = g + 1;
    DrawBufferRecord& r = d.buffers[g];
    r.stride = stride;
    r.data = data;
    return r;
  }
  static void attribute(DrawBufferRecord& g, uint32_t attr, uint32_t size, uint32_t type, bool normalized,
                        bool integer, uint32_t offset) {
    g.streams[g.streamCount++] = {0, static_cast<uint8_t>(attr), static_cast<int32_t>(offset), static_cast<int32_t>(size), 0, type, normalized, integer};
  }
  void clientDraw(uint32_t first, uint32_t end) {
    DrawDescription& d = gc_->drawDescription;
    d.kind = kDrawKindClientArrays;
    d.firstVertex = first;
    d.vertexCount = end;
  }
  // Group 0 with `stride` bytes a vertex, its data in a buffer object's storage.
  DrawBufferRecord& bufferGroup(uint32_t stride) {
    vertices_.storageSize = 4096;
    vertexSlot_ = &vertices_;
    DrawBufferRecord& g = group(0, stride, nullptr);
    g.vertexBuffer = &vertexSlot_;
    gc_->drawDescription.allInBuffers = 1;
    return g;
  }
  template <typename T>
  std::vector<T> ringAt(uint32_t offset, size_t count) {
    std::vector<T> v(count);
    std::memcpy(v.data(), ringMemory_.data() + offset, count * sizeof(T));
    return v;
  }

  AdapterRecord adapter_ = {};
  AdapterInfo* info_ = nullptr;
  HwBuffer ring_ = {}, indexRing_ = {};
  HwStreamBufferPair pair_ = {&ring_, &indexRing_, 0, nullptr};
  std::vector<uint8_t> ringMemory_ = std::vector<uint8_t>(kRingBytes);
  std::vector<uint8_t> indexMemory_ = std::vector<uint8_t>(kRingBytes);
  HwBuffer vertices_ = {};
  HwBuffer* vertexSlot_ = nullptr;
};

TEST_F(HwVertexStreamBuilderTest, UnfetchableAttributesAreConvertedIntoStreamsOfTheirOwn) {
  struct Case {
    const char* what;
    uint32_t type, size;
    bool normalized, integer;
    std::vector<uint8_t> bytes;  // one vertex
    uint32_t format;             // of the converted stream
    std::vector<uint32_t> words;  // the converted values' bits
  };
  auto f = [](float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
  };
  auto doubles = [](std::initializer_list<double> v) {
    std::vector<uint8_t> b(v.size() * 8);
    std::memcpy(b.data(), std::data(v), b.size());
    return b;
  };
  auto word = [](uint32_t w) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &w, 4);
    return b;
  };
  const Case cases[] = {
      {"three doubles narrowed", 0x140A, 3, false, false, doubles({0.5, -2.0, 3.25}), 6, {f(0.5f), f(-2.0f), f(3.25f)}},
      {"four doubles", 0x140A, 4, true, false, doubles({1, 0, 0.25, 1}), 2, {f(1), f(0), f(0.25f), f(1)}},
      {"integer doubles widened", 0x140A, 2, false, true, doubles({7.0, -3.0}), 18, {7, 0xFFFFFFFDu}},
      {"four integer doubles", 0x140A, 4, false, true, doubles({1, 2, 3, -4}), 4, {1, 2, 3, 0xFFFFFFFCu}},
      // 10-10-10-2 signed normalised: fields 511, -512, 0 and -1.
      {"packed signed normalised", 0x140E, 4, true, false, word(511u | (512u << 10) | (0u << 20) | (3u << 30)), 2,
       {f(1023.0f / 1023.0f), f(-1023.0f / 1023.0f), f(1.0f / 1023.0f), f(-1.0f / 3.0f)}},
      // The same fields as integers: the 2-bit field is signed as well.
      {"packed signed integers", 0x140E, 4, false, true, word(511u | (512u << 10) | (0u << 20) | (3u << 30)), 4,
       {511, 0xFFFFFE00u, 0, 0xFFFFFFFFu}},
      {"packed signed integers, positive top field", 0x140E, 4, false, true, word(1u | (1u << 30)), 4, {1, 0, 0, 1}},
      {"packed unsigned integers", 0x140D, 3, false, true, word(1023u | (5u << 10) | (512u << 20)), 8, {1023, 5, 512}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gc_->drawDescription = {};
    ring_.writeCursor = 0;
    ring_.remaining = kRingBytes;
    ring_.mappedAddress = ringMemory_.data();
    std::vector<uint8_t> data = c.bytes;
    const uint32_t stride = static_cast<uint32_t>(data.size());
    data.insert(data.end(), c.bytes.begin(), c.bytes.end());  // a second, equal vertex
    DrawBufferRecord& g = group(0, stride, data.data());
    attribute(g, 3, c.size, c.type, c.normalized, c.integer, 0);
    clientDraw(0, 2);
    hwSetupVertexStreams(gc_, hw_);
    ASSERT_EQ(gc_->noDraw, 0);
    // Element 3 reads stream 0 from offset 0; the stream is 4 bytes per
    // component in the ring.
    EXPECT_EQ(hw_->streamFormats[3].format, c.format << 16 | 0);
    EXPECT_EQ(hw_->elementOffsets[3], 0u);
    EXPECT_EQ(hw_->streamFormats[3].stride, 0u);  // the element's offset word
    EXPECT_EQ(hw_->streamBindings[0].control, 4 * c.size);
    EXPECT_EQ(hw_->streamBindings[0].buffer, &ring_.binding);
    const uint32_t offset = hw_->streamBindings[0].offset;
    std::vector<uint32_t> want = c.words;
    want.insert(want.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(ringAt<uint32_t>(offset, want.size()), want);
    // A converted stream clears the shortcut.
    EXPECT_EQ(hw_->streamShortcut, 0);
  }
}

// The vertex stage applies no fixup: a native format is fetched from the
// copied vertices, and every format that needs a fixup (three components
// read as four, the scaled shorts) is converted into a float stream of its
// own. No fixup word is set, so nothing re-keys the vertex stage.
TEST_F(HwVertexStreamBuilderTest, FormatsThatNeedAFixupAreConvertedBesideTheNativeOnes) {
  const int16_t data[8] = {1, 2, 3, 0, 4, 5, 0, 0};
  DrawBufferRecord& g = group(0, 16, data);
  attribute(g, 3, 4, 0x1402, true, false, 0);    // a normalised short colour: 13, fetched
  attribute(g, 2, 3, 0x1402, true, false, 0);    // a normalised short normal: 13 with fixup 0x4000
  attribute(g, 0, 2, 0x1402, false, false, 8);   // a short position: 109
  attribute(g, 5, 1, 0x1403, false, false, 12);  // an unsigned short fog coordinate: 108 with 0xC008
  clientDraw(0, 1);
  hwSetupVertexStreams(gc_, hw_);
  ASSERT_EQ(gc_->noDraw, 0);
  EXPECT_EQ(hw_->streamFormats[3].format, 13u << 16 | 0);
  EXPECT_EQ(hw_->streamFormats[2].format, 6u << 16 | 1);
  EXPECT_EQ(hw_->streamFormats[0].format, 16u << 16 | 2);
  EXPECT_EQ(hw_->streamFormats[5].format, 41u << 16 | 3);
  for (int e : {0, 2, 3, 5}) EXPECT_EQ(hw_->elementOffsets[e], 0u) << e;
  EXPECT_EQ(hw_->streamBindings[0].control, 16u);
  EXPECT_EQ(hw_->streamBindings[1].control, 12u);
  EXPECT_EQ(hw_->streamBindings[2].control, 8u);
  EXPECT_EQ(hw_->streamBindings[3].control, 4u);
  // One vertex of a client array: its last attribute's end, 14 bytes, in 16.
  EXPECT_EQ(ringAt<int16_t>(hw_->streamBindings[0].offset, 7), std::vector<int16_t>(data, data + 7));
  EXPECT_EQ(ringAt<float>(hw_->streamBindings[1].offset, 3),
            (std::vector<float>{static_cast<float>(3 / 65535.0), static_cast<float>(5 / 65535.0),
                                static_cast<float>(7 / 65535.0)}));
  EXPECT_EQ(ringAt<float>(hw_->streamBindings[2].offset, 2), (std::vector<float>{4, 5}));
  EXPECT_EQ(ringAt<float>(hw_->streamBindings[3].offset, 1), (std::vector<float>{0}));
  for (uint32_t w : hw_->fixupWords) EXPECT_EQ(w, 0u);
  EXPECT_EQ(hw_->dirty.vertexInputDirty & kHwInputFixupsChanged, 0u);
}

TEST_F(HwVertexStreamBuilderTest, AConvertedAttributeTheRingRefusesDrawsNothing) {
  const int16_t data[4] = {1, 2, 3, 0};
  DrawBufferRecord& g = group(0, 8, data);
  attribute(g, 2, 3, 0x1402, true, false, 0);  // fixup 0x4000: converted
  clientDraw(0, 1);
  ring_.remaining = 0;
  ring_.storageSize = 0;
  hwSetupVertexStreams(gc_, hw_);
  EXPECT_EQ(gc_->noDraw, 1);
  for (uint32_t w : hw_->fixupWords) EXPECT_EQ(w, 0u);
}

// Client vertices of an indexed draw lie where the indices find them.
TEST_F(HwVertexStreamBuilderTest, IndexedClientVerticesArePlacedAtTheirIndices) {
  struct Case {
    const char* what;
    uint32_t first, end;  // the range the GL side knows; 0 and 0: none
  } cases[] = {{"a known range", 2, 5}, {"no range: the indices give it", 0, 0}};
  float vertices[6][3];
  for (int v = 0; v < 6; ++v)
    for (int c = 0; c < 3; ++c) vertices[v][c] = static_cast<float>(10 * v + c);
  const uint16_t indices[3] = {2, 3, 4};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gc_->drawDescription = {};
    gc_->noDraw = 0;
    ring_.writeCursor = 0;
    ring_.remaining = kRingBytes;
    std::memset(ringMemory_.data(), 0xEE, kRingBytes);
    DrawBufferRecord& g = group(0, 12, vertices);
    attribute(g, 0, 3, 0x1406, false, false, 0);
    clientDraw(c.first, c.end);
    DrawDescription& d = gc_->drawDescription;
    d.indexCount = 3;
    d.indexType = 0x1403;
    d.indexPointer = indices;
    hwSetupVertexStreams(gc_, hw_);
    EXPECT_EQ(gc_->noDraw, 0);
    EXPECT_EQ(d.firstVertex, 2u);
    EXPECT_EQ(d.vertexCount, 5u);
    EXPECT_EQ(ring_.writeCursor, 60u) << "room for vertices 0 to 4";
    ASSERT_EQ(hw_->streamBindings[0].buffer, &ring_.binding);
    const uint32_t r = hw_->streamBindings[0].offset;
    EXPECT_EQ(ringAt<float>(r + 24, 9),
              (std::vector<float>{20, 21, 22, 30, 31, 32, 40, 41, 42}));
    EXPECT_EQ(ringMemory_[r + 23], 0xEE) << "vertices before the first are not copied";
  }
}

// Attributes in a buffer keep their own formats; one that must be converted
// (a short position, 109) gets a float stream of its own in the ring while
// the native colour stays on the buffer's stream.
TEST_F(HwVertexStreamBuilderTest, BufferStreamsTakeEachAttributesOwnFormat) {
  DrawBufferRecord& g = bufferGroup(12);
  attribute(g, 0, 2, 0x1402, false, false, 0);  // a short position: converted
  attribute(g, 3, 4, 0x1401, true, false, 4);   // a normalised byte colour: 28
  clientDraw(0, 3);
  hwSetupVertexStreams(gc_, hw_);
  EXPECT_EQ(hw_->streamFormats[0].format, 16u << 16 | 1);
  EXPECT_EQ(hw_->elementOffsets[0], 0u);
  EXPECT_EQ(hw_->streamFormats[3].format, 28u << 16 | 0);
  EXPECT_EQ(hw_->elementOffsets[3], 4u);
  EXPECT_EQ(hw_->streamBindings[0].buffer, &vertices_.binding);
  EXPECT_EQ(hw_->streamBindings[1].buffer, &ring_.binding);
  EXPECT_EQ(hw_->streamBindings[1].control, 8u);
  EXPECT_EQ(hw_->streamShortcut, 0);
  // Float positions beside the colour are all fetched from the buffer.
  gc_->drawDescription = {};
  DrawBufferRecord& f = bufferGroup(12);
  attribute(f, 0, 2, 0x1406, false, false, 0);
  attribute(f, 3, 4, 0x1401, true, false, 8);
  clientDraw(0, 3);
  hwSetupVertexStreams(gc_, hw_);
  EXPECT_EQ(hw_->streamFormats[0].format, 16u << 16 | 0);
  EXPECT_EQ(hw_->streamFormats[3].format, 28u << 16 | 0);
  EXPECT_EQ(hw_->streamBindings[1].buffer, nullptr);
  EXPECT_EQ(hw_->streamShortcut, 1);
}

// Attribute 16 reads through attribute 0's element when the vertex stage
// gives it none of its own.
TEST_F(HwVertexStreamBuilderTest, AttributeSixteenFallsBackToTheElementOfAttributeZero) {
  const float data[2] = {1.0f, 2.0f};
  const struct {
    int32_t element16;
    int32_t element;
  } cases[] = {{-1, 0}, {9, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element16);
    gc_->drawDescription = {};
    ring_.writeCursor = 0;
    ring_.remaining = kRingBytes;
    hw_->attributeElements[16] = c.element16;
    DrawBufferRecord& g = group(0, 8, data);
    attribute(g, 16, 2, 0x1406, false, false, 0);
    clientDraw(0, 1);
    hwSetupVertexStreams(gc_, hw_);
    EXPECT_EQ(hw_->streamFormats[c.element].format, 16u << 16);
  }
  hw_->attributeElements[16] = -1;
}

TEST_F(HwVertexStreamBuilderTest, BufferStreamsWithCurrentValuesTakeNoShortcut) {
  DrawBufferRecord& g = bufferGroup(16);
  attribute(g, 0, 4, 0x1406, false, false, 0);
  DrawDescription& d = gc_->drawDescription;
  clientDraw(0, 3);
  hwSetupVertexStreams(gc_, hw_);
  ASSERT_EQ(hw_->streamShortcut, 1);
  // The same arrays with the colour from its current value in a GLSL
  // pipeline: a current-value stream, and no shortcut after it.
  gc_->arrayStreamsReusable = 1;
  hw_->vertexPipelineMode = kHwPipelineGlsl;
  d.constantMask = 0x8;
  hwSetupVertexStreams(gc_, hw_);
  EXPECT_EQ(hw_->streamBindings[0].buffer, &vertices_.binding);
  EXPECT_EQ(hw_->streamBindings[1].buffer, &ring_.binding);
  EXPECT_EQ(hw_->streamFormats[3].format, (2u << 16) | 1u);
  EXPECT_EQ(hw_->elementOffsets[3], 48u);
  EXPECT_EQ(hw_->streamShortcut, 0);
}

TEST_F(HwVertexStreamBuilderTest, BufferStreamsTakeTheShortcutWhenTheArraysAreUnchanged) {
  HwBuffer vertices = {};
  vertices.storageSize = 4096;
  HwBuffer* slot = &vertices;
  DrawBufferRecord& g = group(0, 16, nullptr);
  g.vertexBuffer = &slot;
  attribute(g, 0, 4, 0x1406, false, false, 0);
  DrawDescription& d = gc_->drawDescription;
  d.allInBuffers = 1;
  clientDraw(2, 5);
  hwSetupVertexStreams(gc_, hw_);
  EXPECT_EQ(hw_->streamBindings[0].buffer, &vertices.binding);
  EXPECT_EQ(hw_->streamBindings[0].offset, 32u);  // stride x firstVertex
  EXPECT_EQ(hw_->streamShortcut, 1);
  EXPECT_EQ(ring_.writeCursor, 0u);  // nothing uploaded

  // The same arrays from another first vertex: only the offset changes.
  hw_->dirty = {};
  gc_->arrayStreamsReusable = 1;
  clientDraw(4, 6);
  hwSetupVertexStreams(gc_, hw_);
  EXPECT_EQ(hw_->streamBindings[0].offset, 64u);
  EXPECT_EQ(hw_->dirty.vertexStreamDirty[0], 0u);
  EXPECT_EQ(hw_->dirty.vertexStreamDirty[1], 0u);
  EXPECT_EQ(hw_->dirty.vertexStreamDirty[2], 1u);
  // An indexed draw streams from the start of the buffer.
  d.indexCount = 3;
  d.indexType = 0x1403;
  const uint16_t indices[3] = {0, 1, 2};
  d.indexPointer = indices;
  hwSetupVertexStreams(gc_, hw_);
  EXPECT_EQ(hw_->streamBindings[0].offset, 0u);
}

TEST_F(HwVertexStreamBuilderTest, CurrentValuesGoIntoAStreamOrTheFixedFunctionConstants) {
  const float position[3] = {1, 2, 3};
  gc_->currentColor[0] = 0.25f;
  gc_->currentColor[3] = 0.75f;
  gc_->currentNormal[0] = 0.5f;
  gc_->currentNormal[1] = -1.0f;
  gc_->currentNormal[2] = 0.25f;
  // The fixed-function constants go to the context's vertex constant file,
  // as context creation points them.
  hw_->ffeVertex.constants = hw_->vertexConstantFile;
  hw_->ffeVertex.constantDirty = hw_->vertexConstantBufferDirty;
  gc_->currentFogCoord = 0.5f;
  struct Case {
    const char* what;
    uint32_t pipeline, mask, features;
    bool stream;
    uint32_t element, offset;  // the element checked in the stream and its offset
  };
  const Case cases[] = {
      {"fixed function: constants", kHwPipelineFixed, 0x8, 0, false, 0, 0},
      {"fixed function, a generic attribute: a stream", kHwPipelineFixed, 0x10008, 0, true, 3, 48},
      {"a GLSL program: a stream", kHwPipelineGlsl, 0x8, 0, true, 3, 48},
      {"fixed function, the fog coordinate: a stream", kHwPipelineFixed, 0x20, 0, true, 5, 80},
      {"fixed function, profile bit 0x800000: a stream", kHwPipelineFixed, 0x8, 0x800000, true, 3, 48},
  };
  HwAppFeatures features = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    features.flags = c.features;
    hw_->appFeatures = c.features ? &features : nullptr;
    gc_->drawDescription = {};
    ring_.writeCursor = 0;
    ring_.remaining = kRingBytes;
    hw_->vertexPipelineMode = c.pipeline;
    hw_->streamBindings[1] = {};
    DrawBufferRecord& g = group(0, 12, position);
    attribute(g, 0, 3, 0x1406, false, false, 0);
    gc_->drawDescription.constantMask = c.mask;
    clientDraw(0, 1);
    hwSetupVertexStreams(gc_, hw_);
    if (!c.stream) {
      // The current colour is vertex constant 238; the normal (237) is not
      // a constant of this draw.
      EXPECT_EQ(hw_->vertexConstantFile[238][0], 0x3E800000u);
      EXPECT_EQ(hw_->vertexConstantFile[238][1], 0u);
      EXPECT_EQ(hw_->vertexConstantFile[238][2], 0u);
      EXPECT_EQ(hw_->vertexConstantFile[238][3], 0x3F400000u);
      EXPECT_EQ(hw_->vertexConstantBufferDirty[238 >> 4] >> (238 & 15) & 1u, 1u);
      EXPECT_EQ(hw_->vertexConstantFile[237][0], 0u);
      EXPECT_EQ(hw_->streamBindings[1].buffer, nullptr);
      std::memset(hw_->vertexConstantFile[238], 0, 16);
      continue;
    }
    EXPECT_EQ(hw_->vertexConstantFile[238][0], 0u) << "a stream carries the values";
    // Stream 1: 512 bytes of current values, attribute n at 16 n.
    ASSERT_EQ(hw_->streamBindings[1].buffer, &ring_.binding);
    EXPECT_EQ(hw_->streamFormats[c.element].format, 2u << 16 | 1);
    EXPECT_EQ(hw_->elementOffsets[c.element], c.offset);
    const std::vector<float> colour = ringAt<float>(hw_->streamBindings[1].offset + 48, 4);
    EXPECT_EQ(colour, (std::vector<float>{0.25f, 0, 0, 0.75f}));
    EXPECT_EQ(ringAt<float>(hw_->streamBindings[1].offset + 80, 4), (std::vector<float>{0.5f, 0, 0, 1.0f}));
    // Every current vector is in the stream: the normal at 32, with w 1.
    EXPECT_EQ(ringAt<float>(hw_->streamBindings[1].offset + 32, 4), (std::vector<float>{0.5f, -1.0f, 0.25f, 1.0f}));
    EXPECT_EQ(ring_.writeCursor, 12u + 512u);
    EXPECT_EQ(hw_->streamShortcut, 0);
  }
  hw_->appFeatures = nullptr;
}

TEST_F(HwVertexStreamBuilderTest, SizesFromApplicationValuesAreCheckedInSixtyFourBits) {
  // 0x10000 vertices of 0x10000 bytes: 4 GB, which 32 bits would wrap to 0.
  static uint8_t one[16];
  DrawBufferRecord& g = group(0, 0x10000, one);
  attribute(g, 0, 4, 0x1406, false, false, 0);
  gc_->drawDescription.kind = kDrawKindImmediate;
  gc_->drawDescription.vertexCount = 0x10000;
  hwSetupVertexStreams(gc_, hw_);
  EXPECT_EQ(gc_->noDraw, 1);
  EXPECT_EQ(ring_.writeCursor, 0u);
  EXPECT_EQ(ring_.storageSize, kRingBytes);
  // The largest index range ends at 0xFFFFFFFF: refused the same way.
  gc_->noDraw = 0;
  gc_->drawDescription.kind = kDrawKindClientArrays;
  g.stride = 16;
  gc_->drawDescription.vertexCount = 0xFFFFFFFFu;
  hwSetupVertexStreams(gc_, hw_);
  EXPECT_EQ(gc_->noDraw, 1);
}

TEST_F(HwVertexStreamBuilderTest, AContextThatCannotMakeItsBindingTableDrawsNothing) {
  // The fixture's context has no allocation service.
  ASSERT_EQ(gc_->services.calloc, nullptr);
  gc_->noDraw = 0;
  hwPrepareDraw(gc_, 4);
  EXPECT_EQ(gc_->noDraw, 1);
  EXPECT_EQ(hw_->drawBindingTable, nullptr);
  gc_->noDraw = 0;
  hwSelectDrawEncoder(gc_, 4);
  EXPECT_EQ(gc_->noDraw, 1);
}

TEST_F(HwVertexStreamBuilderTest, NoUploadRingMeansNoDraw) {
  const float position[3] = {1, 2, 3};
  struct Case {
    const char* what;
    int32_t slot;
    bool vertexBuffer;
  };
  const Case cases[] = {{"a thread slot past the table", 256, true},
                        {"no thread slot", -1, true},
                        {"a pair without its vertex buffer", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gc_->drawDescription = {};
    gc_->noDraw = 0;
    gc_->lastOwnerSlot[1] = c.slot;
    pair_.vertexBuffer = c.vertexBuffer ? &ring_ : nullptr;
    DrawBufferRecord& g = group(0, 12, position);
    attribute(g, 0, 3, 0x1406, false, false, 0);
    clientDraw(0, 1);
    hwSetupVertexStreams(gc_, hw_);
    EXPECT_EQ(gc_->noDraw, 1);
    EXPECT_EQ(ring_.writeCursor, 0u);
  }
  pair_.vertexBuffer = &ring_;
}

TEST_F(HwVertexStreamBuilderTest, IndexBuffersBindTheSlotsBufferOrTheRing) {
  HwBuffer kept = {};
  kept.storageSize = 64;
  HwBuffer* slot = &kept;
  const uint32_t indices[3] = {5, 6, 7};
  DrawDescription& d = gc_->drawDescription;
  d.indexCount = 3;
  struct Case {
    const char* what;
    uint32_t type;
    HwBuffer** slot;
    const void* pointer;
    uint32_t indexOffset;
    const HwBufferBinding* buffer;
    uint32_t base, elementSize;
  };
  const Case cases[] = {
      {"a buffer object at its offset", 0x1405, &slot, nullptr, 8, &kept.binding, 8, 4},
      {"client indices without a slot go to the ring", 0x1405, nullptr, indices, 0, &indexRing_.binding, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hw_->dirty = {};
    d.indexType = c.type;
    d.indexBuffer = c.slot;
    d.indexPointer = c.pointer;
    d.indexOffset = c.indexOffset;
    hwSetupIndexBuffer(gc_, hw_);
    EXPECT_EQ(hw_->indexBuffer, c.buffer);
    EXPECT_EQ(hw_->indexBase, c.base);
    EXPECT_EQ(hw_->indexElementSize, c.elementSize);
    EXPECT_EQ(hw_->dirty.vertexInputDirty & 3u, 3u);
  }
  uint32_t copied[3] = {};
  std::memcpy(copied, indexMemory_.data(), sizeof(copied));
  EXPECT_EQ(std::vector<uint32_t>(copied, copied + 3), (std::vector<uint32_t>{5, 6, 7}));
  // 8-bit indices are widened to 16 bits in the ring.
  const uint8_t bytes[3] = {1, 200, 7};
  indexRing_.writeCursor = 0;
  indexRing_.remaining = kRingBytes;
  d.indexType = 0x1401;
  d.indexBuffer = nullptr;
  d.indexPointer = bytes;
  d.indexOffset = 0;
  hwSetupIndexBuffer(gc_, hw_);
  EXPECT_EQ(hw_->indexBuffer, &indexRing_.binding);
  EXPECT_EQ(hw_->indexElementSize, 2u);
  uint16_t widened[3] = {};
  std::memcpy(widened, indexMemory_.data() + hw_->indexBase, sizeof(widened));
  EXPECT_EQ(std::vector<uint16_t>(widened, widened + 3), (std::vector<uint16_t>{1, 200, 7}));
  // A draw without indices unbinds the index buffer once.
  d.indexCount = 0;
  hw_->dirty = {};
  hwSetupIndexBuffer(gc_, hw_);
  EXPECT_EQ(hw_->indexBuffer, nullptr);
  EXPECT_EQ(hw_->dirty.vertexInputDirty, kHwInputIndexBuffer);
  hw_->dirty = {};
  hwSetupIndexBuffer(gc_, hw_);
  EXPECT_EQ(hw_->dirty.vertexInputDirty, 0u);
}

}  // namespace
}  // namespace zticd
