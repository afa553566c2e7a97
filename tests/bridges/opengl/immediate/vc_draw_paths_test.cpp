// The draw paths as the back end's draw slots see them: the description of
// an immediate batch and of client arrays, the draw mode and its dirty bits,
// the primitive checks, the skip flags, and the write-back of held-back
// current values.
#include "glcore/gl_object_records.h"
#include "globjects/client_arrays.h"
#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

int gValidations = 0;
void countValidation(GlContext*) { ++gValidations; }
// The cached-batch pair: the mode of the selection and the submissions.
int gSelected = 0;
void recordSelect(GlContext* gc, uint32_t mode) {
  ++gSelected;
  recordPrepareDraw(gc, mode);
}
void noSubmit(GlContext*) {}

class VcDrawPathsTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    gc_ = current();
    ASSERT_NE(gc_, nullptr);
    gValidations = 0;
    gc_->hw.validateState = countValidation;
    gc_->hw.device.selectDrawEncoder = recordSelect;
    gc_->hw.submitDraws = noSubmit;
    gSelected = 0;
    gc_->clientArrays.draw = {};
  }
  void TearDown() override {
    gc_->clientArrays.draw = {};
    ImmediateTest::TearDown();
  }
  void flush() { zticd::glFlush(); }
};

TEST_F(VcDrawPathsTest, ImmediateBatchIsDescribedAsOneBufferInVertexOrder) {
  zticd::glEnable(GL_TEXTURE_2D);  // texture unit 0 is consumed
  zticd::glBegin(GL_TRIANGLES);
  for (int i = 0; i < 3; ++i) {
    zticd::glColor4ub(0x10, 0x20, 0x30, 0x40);
    zticd::glTexCoord2f(0.5f, 0.25f);
    zticd::glVertex3f(1.0f, 2.0f, 3.0f);
  }
  zticd::glEnd();
  flush();
  ASSERT_EQ(draws(), 1u);
  const DrawDescription& d = gc_->drawDescription;
  EXPECT_EQ(d.kind, 0u);
  EXPECT_EQ(d.bufferCount, 1u);
  EXPECT_EQ(d.vertexCount, 3u);
  EXPECT_EQ(d.firstVertex, 0u);
  EXPECT_EQ(d.indexCount, 0u);
  EXPECT_EQ(d.allInBuffers, 0u);
  EXPECT_EQ(d.edgeFlags, nullptr);
  EXPECT_EQ(d.drawObject, nullptr);
  EXPECT_EQ(d.attributeMask & 0x109u, 0x109u);  // position, colour, texture unit 0
  // Six words a vertex: the packed colour one word, the texture coordinate
  // two, the position three.
  const DrawBufferRecord& r = d.buffers[0];
  EXPECT_EQ(r.stride, 24u);
  EXPECT_EQ(r.vertexBuffer, nullptr);
  ASSERT_EQ(r.streamCount, 3u);
  struct Expected {
    uint8_t attribute;
    int32_t components, elementBytes;
    uint32_t type;
    uint8_t normalized;
  };
  const Expected expected[] = {
      {3, 4, 4, GL_UNSIGNED_BYTE, 1},  // the one-word colour
      {8, 2, 8, GL_FLOAT, 0},
      {0, 3, 12, GL_FLOAT, 0},
  };
  int32_t offset = 0;
  for (uint32_t k = 0; k < r.streamCount; ++k) {
    const StreamDescriptor& s = r.streams[k];
    // Descriptors follow the vertex: each starts where the last ended.
    const Expected* e = nullptr;
    for (const Expected& x : expected)
      if (x.attribute == s.attribute) e = &x;
    ASSERT_NE(e, nullptr) << "attribute " << int(s.attribute);
    EXPECT_EQ(s.offset, offset) << k;
    EXPECT_EQ(s.offset, static_cast<int32_t>(gc_->batch.streams[s.attribute].offset * 4)) << k;
    EXPECT_EQ(s.buffer, 0u);
    EXPECT_EQ(s.components, e->components) << k;
    EXPECT_EQ(s.elementBytes, e->elementBytes) << k;
    EXPECT_EQ(s.type, e->type) << k;
    EXPECT_EQ(s.normalized, e->normalized) << k;
    EXPECT_EQ(s.integer, 0u);
    offset += e->attribute == 3 ? 4 : e->components * 4;
  }
  EXPECT_EQ(offset, 24);
}

TEST_F(VcDrawPathsTest, IndexedBatchDrawsItsIndexListWithTheIndexedMode) {
  primitive(GL_TRIANGLE_FAN, 4);
  flush();
  ASSERT_EQ(draws(), 1u);
  const DrawDescription& d = gc_->drawDescription;
  EXPECT_EQ(lastDraw().mode, static_cast<uint32_t>(GL_TRIANGLES));
  EXPECT_EQ(d.indexType, static_cast<uint32_t>(GL_UNSIGNED_SHORT));
  EXPECT_EQ(d.indexPointer, gc_->batch.indexList);
  EXPECT_EQ(d.indexBuffer, nullptr);
  EXPECT_EQ(d.indexOffset, 0u);
  EXPECT_EQ(d.indexCount, 6u);
  EXPECT_EQ(gc_->currentDrawMode, static_cast<uint32_t>(GL_TRIANGLES));
}

TEST_F(VcDrawPathsTest, ConsumedAttributesTheVerticesLackAreConstants) {
  zticd::glEnable(GL_LIGHTING);
  primitive(GL_TRIANGLES, 3);
  flush();
  ASSERT_EQ(draws(), 1u);
  // Lighting consumes the normal; the vertices hold none.
  EXPECT_NE(gc_->drawDescription.constantMask & 0x4u, 0u);
  EXPECT_EQ(gc_->drawDescription.constantMask & 0x41u, 0u);  // never position or edge flag
}

TEST_F(VcDrawPathsTest, ANewDrawModeMarksTheStateAndTheSameModeDoesNot) {
  primitive(GL_TRIANGLES, 3);
  flush();
  EXPECT_EQ(gValidations, 1);
  EXPECT_EQ(gc_->currentDrawMode, 4u);
  // Word 2 bit 0x80000000 with summary bit 0x4 reached the software side.
  EXPECT_NE(gc_->dirty.sw.words[2] & 0x80000000u, 0u);
  EXPECT_NE(gc_->dirty.sw.words[0] & 0x4u, 0u);
  primitive(GL_TRIANGLES, 3);
  flush();
  EXPECT_EQ(gValidations, 1) << "nothing changed";
  primitive(GL_POINTS, 1);
  flush();
  EXPECT_EQ(gValidations, 2);
  EXPECT_EQ(gc_->currentDrawMode, 0u);
  EXPECT_EQ(draws(), 3u);
}

TEST_F(VcDrawPathsTest, AFilledCacheEntryIsDrawnWithOnlyItsCountsRefreshed) {
  // The back end's handles of the entry: filled means a non-zero first word.
  uintptr_t filled = 1;
  uintptr_t empty = 0;
  HwBuffer* vertexHandle = reinterpret_cast<HwBuffer*>(&filled);
  HwBuffer* indexHandle = reinterpret_cast<HwBuffer*>(&filled);
  void* drawHandle = &filled;
  primitive(GL_TRIANGLE_FAN, 30);  // indexed: 84 indices
  flush();
  ASSERT_EQ(draws(), 1u);
  const uint64_t signature = gc_->drawDescription.signature;
  // An entry recorded from the same batch in an earlier frame.
  std::vector<uint32_t> words(lastDraw().words, lastDraw().words + 30 * lastDraw().stride);
  VcCacheEntry entry = {};
  entry.mode = GL_TRIANGLE_FAN;
  entry.vertexCount = 30;
  entry.indexCount = 84;
  entry.state = kVcEntryRecorded;
  entry.stride = lastDraw().stride;
  entry.signature = signature;
  entry.vertices = words.data();
  entry.vertexBuffer = &vertexHandle;
  entry.indexBuffer = &indexHandle;
  entry.drawObject = &drawHandle;
  // Draw path 1 stays for the same layout, and draws the entry as a whole
  // when its buffers are filled; another described layout falls back to
  // draw path 0 and describes the streams anew.
  const struct {
    const char* what;
    bool indexFilled;
    bool sameSignature;
    bool cachedPath;
    bool drawnAsWhole;
  } rows[] = {
      {"filled entry, same layout", true, true, true, true},
      {"index buffer not filled", false, true, true, false},
      {"another signature described", true, false, false, false},
  };
  for (const auto& row : rows) {
    indexHandle = reinterpret_cast<HwBuffer*>(row.indexFilled ? &filled : &empty);
    gc_->batch.cacheEntry = &entry;
    gc_->batch.frameBatches = 0;
    gc_->batch.cacheEntryLimit = 2000;
    gc_->batch.recording = 1;
    if (!row.sameSignature) gc_->drawDescription.signature = signature + 1;
    gc_->hw.drawFlag = 1;
    gSelected = 0;
    primitive(GL_TRIANGLE_FAN, 30);
    gc_->batch.recording = 1;
    flush();
    gc_->batch.cacheEntry = nullptr;
    const DrawDescription& d = gc_->drawDescription;
    EXPECT_EQ(gSelected, row.cachedPath ? 1 : 0) << row.what;
    EXPECT_EQ(gc_->hw.drawFlag, row.cachedPath ? 1u : 0u) << row.what;
    EXPECT_EQ(d.drawObject, row.drawnAsWhole ? &drawHandle : nullptr) << row.what;
    EXPECT_EQ(d.buffers[0].vertexBuffer, &vertexHandle) << row.what;
    EXPECT_EQ(d.indexBuffer, &indexHandle) << row.what;
    EXPECT_EQ(d.indexCount, 84u) << row.what;
    EXPECT_EQ(d.indexOffset, 0u) << row.what;
    EXPECT_EQ(d.indexPointer, gc_->batch.indexList) << row.what;
    EXPECT_EQ(d.signature, signature) << row.what;
    EXPECT_EQ(lastDraw().mode, static_cast<uint32_t>(GL_TRIANGLES)) << row.what;
  }
  gc_->hw.drawFlag = 0;
  gc_->batch.recording = 0;
}

TEST_F(VcDrawPathsTest, GeometryProgramAndTransformFeedbackRefuseMismatchedModes) {
  GlslProgramObject program = {};
  program.kind = kGlslObjectProgram;
  program.name = 7;
  program.hasGeometryShader = 1;
  program.hasVertexShader = 1;
  const struct {
    const char* what;
    bool geometry;       // the program in use has a geometry stage
    uint32_t input;      // its input primitive type
    uint32_t output;     // its output type as of the last link
    bool vertexProgram;  // GL_VERTEX_PROGRAM_ARB enabled (without a GLSL program)
    uint32_t feedback;   // transform-feedback primitive mode, 0xFFFF none
    GLenum mode;
    bool drawn;
  } rows[] = {
      {"triangles into a triangles stage", true, 0x0004, 0x0005, false, 0xFFFF, GL_TRIANGLES, true},
      {"a fan into a triangles stage", true, 0x0004, 0x0005, false, 0xFFFF, GL_TRIANGLE_FAN, true},
      {"quads into a triangles stage", true, 0x0004, 0x0005, false, 0xFFFF, GL_QUADS, false},
      {"points into a triangles stage", true, 0x0004, 0x0005, false, 0xFFFF, GL_POINTS, false},
      {"points into a points stage", true, 0x0000, 0x0005, false, 0xFFFF, GL_POINTS, true},
      {"triangles into a points stage", true, 0x0000, 0x0005, false, 0xFFFF, GL_TRIANGLES, false},
      {"a line loop into a lines stage", true, 0x0001, 0x0005, false, 0xFFFF, GL_LINE_LOOP, true},
      {"a line strip into an adjacency stage", true, 0x000A, 0x0005, false, 0xFFFF, GL_LINE_STRIP, false},
      {"triangles into a stage of another type", true, 0x0005, 0x0005, false, 0xFFFF, GL_TRIANGLES, false},
      {"feedback of triangles from a strip-out stage", true, 0x0004, 0x0005, false, GL_TRIANGLES, GL_TRIANGLES, true},
      {"feedback of points from a strip-out stage", true, 0x0004, 0x0005, false, GL_POINTS, GL_TRIANGLES, false},
      {"feedback of points from a points-out stage", true, 0x0004, 0x0000, false, GL_POINTS, GL_TRIANGLES, true},
      {"feedback of lines from a line-strip-out stage", true, 0x0004, 0x0003, false, GL_LINES, GL_TRIANGLES, true},
      {"feedback of triangles from a line-strip-out stage", true, 0x0004, 0x0003, false, GL_TRIANGLES, GL_TRIANGLES, false},
      {"feedback of lines from a line strip, vertex program", false, 0, 0, true, GL_LINES, GL_LINE_STRIP, true},
      {"feedback of lines from triangles, vertex program", false, 0, 0, true, GL_LINES, GL_TRIANGLES, false},
      {"feedback of triangles from quads, vertex program", false, 0, 0, true, GL_TRIANGLES, GL_QUADS, true},
      {"feedback without a vertex program", false, 0, 0, false, GL_POINTS, GL_POINTS, false},
  };
  for (const auto& row : rows) {
    gc_->glslInUse = {};
    program.geometryInputType = row.input;
    // The program's own output type: the draw must use the linked one.
    program.geometryOutputType = row.output == 0x0005 ? 0x0000 : 0x0005;
    gc_->glsl.programOutputType = row.output;
    if (row.geometry) gc_->glslInUse = {&program, 1, 1, 0};
    gc_->enables.vertexProgram = row.vertexProgram;
    gc_->transformFeedback.active = row.feedback != 0xFFFF;
    gc_->transformFeedback.primitiveMode = row.feedback;
    gc_->errorLatch = 0;
    const uint32_t before = draws();
    const uint32_t counted = gc_->batch.drawCount;
    primitive(row.mode, row.mode == GL_POINTS ? 1 : row.mode == GL_QUADS ? 4 : 3);
    flush();
    EXPECT_EQ(draws() - before, row.drawn ? 1u : 0u) << row.what;
    EXPECT_EQ(gc_->batch.drawCount - counted, row.drawn ? 1u : 0u) << row.what;
    EXPECT_EQ(takeError(), row.drawn ? 0u : static_cast<uint32_t>(GL_INVALID_OPERATION)) << row.what;
  }
  gc_->glslInUse = {};
  gc_->transformFeedback.active = 0;
  gc_->enables.vertexProgram = 0;
}

TEST_F(VcDrawPathsTest, SkipFlagsCountTheDrawWithoutDrawingAndClearTheOneShotFlags) {
  const struct {
    uint32_t flags;
    bool drawn;
    uint32_t left;  // the flags after the draw
  } rows[] = {
      {0x400, false, 0},  {0x200, false, 0},          {0x600, false, 0},
      {0x2000, false, 0x2000}, {0x100000, false, 0x100000}, {0x200400, false, 0x200000},
      {0x80000, true, 0x80000},  // a texture-unit conflict still draws
      {0, true, 0},
  };
  for (const auto& row : rows) {
    const uint32_t keep = gc_->flags & ~0x37E600u & ~0x80000u;
    gc_->flags = keep | row.flags;
    const uint32_t before = draws();
    const uint32_t counted = gc_->batch.drawCount;
    primitive(GL_TRIANGLES, 3);
    flush();
    EXPECT_EQ(draws() - before, row.drawn ? 1u : 0u) << std::hex << row.flags;
    EXPECT_EQ(gc_->batch.drawCount - counted, 1u) << std::hex << row.flags;
    EXPECT_EQ(gc_->flags & (0x37E600u | 0x80000u), row.left) << std::hex << row.flags;
    gc_->flags = keep;
  }
}

TEST_F(VcDrawPathsTest, HeldBackNormalAndColourBecomeCurrentWithColourMaterial) {
  zticd::glEnable(GL_COLOR_MATERIAL);  // front and back, ambient and diffuse
  VertexBatch& b = gc_->batch;
  const float normal[3] = {0.0f, 0.0f, -1.0f};
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  std::memcpy(b.pendingNormal, normal, sizeof normal);
  std::memcpy(b.pendingColor, colour, sizeof colour);
  b.pendingStateFlags = 0x4 | 0x8;
  gc_->dirty.gl.words[4] = 0;
  vcApplyPendingCurrentValues(gc_);
  EXPECT_EQ(b.pendingStateFlags, 0u);
  EXPECT_EQ(std::vector<float>(gc_->currentNormal, gc_->currentNormal + 3), std::vector<float>(normal, normal + 3));
  EXPECT_EQ(std::vector<float>(gc_->currentColor, gc_->currentColor + 4), std::vector<float>(colour, colour + 4));
  EXPECT_EQ(std::vector<float>(gc_->lighting.front.diffuse, gc_->lighting.front.diffuse + 4),
            std::vector<float>(colour, colour + 4));
  EXPECT_EQ(std::vector<float>(gc_->lighting.back.ambient, gc_->lighting.back.ambient + 4),
            std::vector<float>(colour, colour + 4));
  EXPECT_EQ(gc_->dirty.gl.words[4] & 0x10C00u, 0x10C00u);  // front ambient, diffuse; back ambient
  // Only the normal: the colour and the material stay.
  zticd::glDisable(GL_COLOR_MATERIAL);
  const float other[3] = {1.0f, 0.0f, 0.0f};
  std::memcpy(b.pendingNormal, other, sizeof other);
  b.pendingColor[0] = 9.0f;
  b.pendingStateFlags = 0x4;
  vcApplyPendingCurrentValues(gc_);
  EXPECT_EQ(gc_->currentNormal[0], 1.0f);
  EXPECT_EQ(gc_->currentColor[0], 0.25f);
  EXPECT_EQ(b.pendingStateFlags, 0u);
}

// A display-list batch of positions with its vertex data behind the header.
struct ListBatch {
  DlVertexBatch header;
  float vertices[7][3];
};
ListBatch positionBatch(uint32_t mode, uint32_t vertices) {
  ListBatch l = {};
  l.header.mode = mode;
  l.header.attributeMask = 0x1;
  l.header.streamCount = 1;
  l.header.stride = 3;
  l.header.components[0] = 3;
  l.header.vertexCount = vertices;
  l.header.primitiveCount = 1;
  l.header.signature = 0x5A5A;
  for (uint32_t v = 0; v < 7; ++v)
    for (int c = 0; c < 3; ++c) l.vertices[v][c] = static_cast<float>(10 * v + c);
  return l;
}

TEST_F(VcDrawPathsTest, ListBatchOfSeveralStripsIsDrawnStripByStrip) {
  ListBatch l = positionBatch(GL_LINE_STRIP, 7);
  const void* data[3] = {l.vertices[0], l.vertices[2], l.vertices[5]};
  const uint32_t counts[3] = {2, 3, 2};
  l.header.primitiveData = data;
  l.header.primitiveCounts = counts;
  l.header.primitiveCount = 3;
  // A batch kept open is drawn first.
  primitive(GL_TRIANGLES, 3);
  ASSERT_EQ(draws(), 0u);
  vcDrawListBatch(gc_, &l.header);
  ASSERT_EQ(draws(), 4u);
  EXPECT_EQ(draw(0).vertexCount, 3u);
  const uint32_t expected[3][2] = {{2, 0}, {3, 20}, {2, 50}};  // vertices, first word
  for (uint32_t p = 0; p < 3; ++p) {
    const VcDrawRecord& r = draw(1 + p);
    EXPECT_EQ(r.mode, static_cast<uint32_t>(GL_LINE_STRIP)) << p;
    EXPECT_EQ(r.vertexCount, expected[p][0]) << p;
    EXPECT_EQ(r.indexCount, 0u) << p;
    EXPECT_EQ(r.stride, 3u) << p;
    EXPECT_EQ(word(r, 0, 0), static_cast<float>(expected[p][1])) << p;
    EXPECT_EQ(r.signature, 0x5A5Au) << p;
  }
  EXPECT_EQ(gc_->drawDescription.kind, 1u);
  EXPECT_EQ(gc_->hw.drawFlag, 0u);
  // No primitive at all: nothing.
  l.header.primitiveCount = 0;
  vcDrawListBatch(gc_, &l.header);
  EXPECT_EQ(draws(), 4u);
}

TEST_F(VcDrawPathsTest, ListBatchUsesItsIndicesForLinesOrFilledPolygons) {
  const uint16_t listIndices[6] = {0, 1, 2, 2, 1, 3};
  const struct {
    uint32_t mode;
    uint32_t filled;
    uint32_t drawMode;
    uint32_t indexCount;
  } rows[] = {
      {GL_LINE_STRIP, 0, GL_LINES, 6},
      {GL_TRIANGLE_STRIP, 1, GL_TRIANGLES, 6},
      {GL_TRIANGLE_STRIP, 0, GL_TRIANGLE_STRIP, 0},
  };
  for (const auto& row : rows) {
    ListBatch l = positionBatch(row.mode, 4);
    l.header.indexList = listIndices;
    l.header.indexCount = 6;
    gc_->bothFacesFilled = row.filled;
    const uint32_t before = draws();
    vcDrawListBatch(gc_, &l.header);
    ASSERT_EQ(draws(), before + 1) << row.mode;
    const VcDrawRecord& r = lastDraw();
    EXPECT_EQ(r.mode, row.drawMode) << row.mode;
    EXPECT_EQ(r.indexCount, row.indexCount) << row.mode;
    EXPECT_EQ(r.vertexCount, 4u) << row.mode;
    EXPECT_EQ(word(r, 3, 1), 31.0f) << row.mode;
    if (row.indexCount) EXPECT_EQ(indices(r), std::vector<uint16_t>(listIndices, listIndices + 6)) << row.mode;
    EXPECT_EQ(gc_->drawDescription.buffers[0].data, static_cast<const void*>(l.vertices)) << row.mode;
    // A context that does not replay cached batches keeps no back-end
    // buffers for list batches.
    EXPECT_EQ(gc_->drawDescription.buffers[0].vertexBuffer, nullptr) << row.mode;
    EXPECT_EQ(gc_->drawDescription.kind, 1u) << row.mode;
  }
  gc_->bothFacesFilled = 1;
}

TEST_F(VcDrawPathsTest, ListBatchWithFilledHandlesIsDrawnAsAWhole) {
  const uint16_t listIndices[6] = {0, 1, 1, 2, 2, 3};
  uintptr_t filled = 1;
  // Holders: one naming a buffer whose first word is set, one naming none.
  HwBuffer* filledHolder = reinterpret_cast<HwBuffer*>(&filled);
  HwBuffer* emptyHolder = nullptr;
  ListBatch l = positionBatch(GL_LINE_STRIP, 4);
  l.header.indexList = listIndices;
  l.header.indexCount = 6;
  l.header.vertexBuffer = &filledHolder;
  l.header.drawObject = &filled;
  vcDrawListBatch(gc_, &l.header);  // describes the layout
  const struct {
    bool indexFilled;
    void** drawObject;
  } rows[] = {{false, nullptr}, {true, &l.header.drawObject}};
  for (const auto& row : rows) {
    l.header.indexBuffer = row.indexFilled ? &filledHolder : &emptyHolder;
    gc_->hw.drawFlag = 1;
    gSelected = 0;
    vcDrawListBatch(gc_, &l.header);
    const DrawDescription& d = gc_->drawDescription;
    EXPECT_EQ(gSelected, 1) << row.indexFilled;
    EXPECT_EQ(d.drawObject, row.drawObject) << row.indexFilled;
    EXPECT_EQ(d.indexCount, 6u) << row.indexFilled;
    EXPECT_EQ(d.indexPointer, listIndices) << row.indexFilled;
    EXPECT_EQ(d.vertexCount, 4u) << row.indexFilled;
    EXPECT_EQ(lastDraw().mode, static_cast<uint32_t>(GL_LINES)) << row.indexFilled;
  }
  // The handles go into the description only when drawn as a whole (the
  // context replays no cached batches, so keeps no list buffers).
  EXPECT_EQ(gc_->drawDescription.indexBuffer, &filledHolder);
  gc_->hw.drawFlag = 0;
}

// Client arrays set directly in the array stand-in.
class VcClientArraysTest : public VcDrawPathsTest {
 protected:
  static ClientArray array(int32_t size, uint32_t type, uint32_t bytes, uint32_t stride, const void* pointer) {
    return {size, bytes, type, static_cast<int32_t>(stride), stride, 0, 0, pointer, 0};
  }
  void drawArrays(uint32_t end) {
    gc_->clientArrays.draw.indexCount = 0;
    gc_->clientArrays.draw.first = 0;
    gc_->clientArrays.draw.end = end;
    vcDrawClientArrays(GL_TRIANGLES, gc_);
  }
  float interleaved_[3][6] = {};
  float positions_[9] = {};
  float colours_[12] = {};
};

TEST_F(VcClientArraysTest, ArraysJoinABufferWithinOneStrideElseOpenTheirOwn) {
  VertexArrayObject& vao = *gc_->clientArrays.inForce;
  // Colour lies 12 bytes before position in the same vertex: one record,
  // sorted by start, offsets from the colour.
  vao.arrays[0] = array(3, GL_FLOAT, 12, 24, &interleaved_[0][3]);
  vao.arrays[3] = array(3, GL_FLOAT, 12, 24, &interleaved_[0][0]);
  vao.enabledMask = 0x9;
  drawArrays(3);
  ASSERT_EQ(draws(), 1u);
  const DrawDescription& d = gc_->drawDescription;
  EXPECT_EQ(d.kind, 2u);
  EXPECT_EQ(d.vertexCount, 3u);
  ASSERT_EQ(d.bufferCount, 1u);
  ASSERT_EQ(d.buffers[0].streamCount, 2u);
  EXPECT_EQ(d.buffers[0].data, &interleaved_[0][0]);
  EXPECT_EQ(d.buffers[0].stride, 24u);
  EXPECT_EQ(d.buffers[0].streams[0].attribute, 3u);
  EXPECT_EQ(d.buffers[0].streams[0].offset, 0);
  EXPECT_EQ(d.buffers[0].streams[1].attribute, 0u);
  EXPECT_EQ(d.buffers[0].streams[1].offset, 12);
  EXPECT_EQ(d.allInBuffers, 0u);
  EXPECT_EQ(gc_->hw.drawFlag, 0u);

  // Separate arrays: one record each, at offset 0 of its own data.
  vao.arrays[0] = array(3, GL_FLOAT, 12, 12, positions_);
  vao.arrays[3] = array(4, GL_FLOAT, 16, 16, colours_);
  drawArrays(3);
  ASSERT_EQ(draws(), 2u);
  ASSERT_EQ(d.bufferCount, 2u);
  EXPECT_EQ(d.buffers[0].data, positions_);
  EXPECT_EQ(d.buffers[0].stride, 12u);
  EXPECT_EQ(d.buffers[0].streams[0].offset, 0);
  EXPECT_EQ(d.buffers[0].streams[0].buffer, 0u);
  EXPECT_EQ(d.buffers[1].data, colours_);
  EXPECT_EQ(d.buffers[1].stride, 16u);
  EXPECT_EQ(d.buffers[1].streams[0].attribute, 3u);
  EXPECT_EQ(d.buffers[1].streams[0].buffer, 1u);
  EXPECT_EQ(d.buffers[1].streams[0].components, 4);
  EXPECT_EQ(d.buffers[1].streams[0].elementBytes, 16);
}

TEST_F(VcClientArraysTest, StrideRulesGiveConstantsFallbackAndTheGenericPosition) {
  VertexArrayObject& vao = *gc_->clientArrays.inForce;
  // An element wider than its stride: the fallback flag, nothing drawn.
  vao.arrays[0] = array(3, GL_FLOAT, 12, 8, positions_);
  vao.enabledMask = 0x1;
  drawArrays(3);
  EXPECT_EQ(gc_->clientArrays.draw.fallback, 1u);
  EXPECT_EQ(draws(), 0u);
  gc_->clientArrays.draw.fallback = 0;

  // A stride of 0 (an element of an unknown type): a constant.
  vao.arrays[0] = array(3, GL_FLOAT, 12, 12, positions_);
  vao.arrays[3] = array(4, 0x1234, 0, 0, colours_);
  vao.enabledMask = 0x9;
  drawArrays(3);
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(gc_->drawDescription.bufferCount, 1u);
  EXPECT_NE(gc_->drawDescription.constantMask & 0x8u, 0u);

  // Generic attribute 0 replaces the position array.
  vao.arrays[16] = array(4, GL_FLOAT, 16, 16, colours_);
  vao.enabledMask = 0x10001;
  drawArrays(3);
  ASSERT_EQ(draws(), 2u);
  ASSERT_EQ(gc_->drawDescription.bufferCount, 1u);
  EXPECT_EQ(gc_->drawDescription.buffers[0].streams[0].attribute, 16u);

  // No array at all: the skip flag 0x400, the draw counted but not drawn.
  vao.enabledMask = 0;
  const uint32_t counted = gc_->batch.drawCount;
  drawArrays(3);
  EXPECT_EQ(draws(), 2u);
  EXPECT_EQ(gc_->batch.drawCount, counted + 1);
  EXPECT_EQ(gc_->flags & 0x400u, 0u);  // one-shot: cleared by the skipped draw
}

TEST_F(VcClientArraysTest, UnchangedArraysOnlyRefreshTheRecordsData) {
  VertexArrayObject& vao = *gc_->clientArrays.inForce;
  vao.arrays[0] = array(3, GL_FLOAT, 12, 12, positions_);
  vao.enabledMask = 0x1;
  drawArrays(3);
  ASSERT_EQ(gc_->drawDescription.bufferCount, 1u);
  // The stream check found the arrays reusable; the pointer moved.
  gc_->arrayStreamsReusable = 1;
  vao.arrays[0].pointer = colours_;
  vao.arrays[0].effectiveStride = 16;  // not looked at again
  drawArrays(2);
  const DrawDescription& d = gc_->drawDescription;
  EXPECT_EQ(d.buffers[0].data, colours_);
  EXPECT_EQ(d.buffers[0].stride, 12u);
  EXPECT_EQ(d.vertexCount, 2u);
  EXPECT_EQ(draws(), 2u);
  gc_->arrayStreamsReusable = 0;
}

}  // namespace
}  // namespace zticd_test
