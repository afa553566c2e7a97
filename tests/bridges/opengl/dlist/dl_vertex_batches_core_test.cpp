// Vertex batches of display lists, compiled and called through the driver's
// GL entry stubs: which glBegin/glEnd runs fold into batch nodes and how
// adjacent runs merge (read back from the list's threaded code), the index
// lists built at flattening, and what calling such a list draws and leaves
// in the current values.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridges/opengl/dlist/dl_code_words.h"
#include "bridges/opengl/immediate/immediate_test_support.h"
#include "dlist/dl_execute.h"
#include "dlist/dl_lists.h"
#include "dlist/dl_playback.h"
#include "dlist/dl_vertex_batches.h"
#include "glcore/name_table.h"

namespace zticd_test {
namespace {

using namespace zticd;

constexpr size_t kPtr = sizeof(void*);
// Bytes from the start of a batch header to its first vertex word. nodes() adds it to step over a
// batch, while the other helpers reach the same vertices as h + 1, so it has to equal
// sizeof(DlVertexBatch); if the header grows, this number must follow or the walk lands inside
// vertex data.
constexpr size_t kHeader = 384;

// Fixture for tests that compile a list and then read its threaded code directly. The code is a
// row of entries, each an execute-procedure pointer followed by that node's payload, ending at
// dlTerminator().
class DlVertexBatchTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    gc_ = current();
    ASSERT_NE(gc_, nullptr);
    // Tests compare the latch with 0 or with one expected error, so whatever the base setup left
    // there must be cleared first.
    gc_->errorLatch = 0;
  }
  DisplayList* list(GLuint name) { return dlLookupList(gc_->names[kNamesLists], name); }
  static uint32_t word(const uint8_t* at) { return dlCodeWord(at); }
  static DlExecuteProc pointer(const uint8_t* at) { return dlCodePointer(at); }
  // The list's code as one token per entry: "opN" for a node replayed one by
  // one, "batch mode n segments stride signature" for a vertex batch.
  std::vector<std::string> nodes(GLuint name) {
    std::vector<std::string> out;
    // A missing list and a list without code both give an empty vector, which is what cases
    // expecting {} compare with.
    const DisplayList* l = list(name);
    if (!l || !l->code) return out;
    // Payload bytes of the opcodes these tests record.
    const auto bytes = [](int op) -> int {
      // Sizes are in bytes and must match what the recorder writes, because the walk has no other
      // way to find the next entry. For example, op11 holds three floats, 12 bytes, and op159
      // holds a target and two floats, also 12.
      switch (op) {
        case 15: return 0;
        case 9: case 13: case 14: case 174: return 4;
        case 22: case 25: return 8;
        case 11: case 17: case 26: case 159: case 177: return 12;
        case 12: case 24: case 27: case 160: return 16;
        case 23: return 12;
        case 161: case 207: return 20;
        case 1: case 2: return 0;
        default: return -1;
      }
    };
    const uint8_t* p = l->code;
    // The bound ends the walk after 1000 entries if the terminator is never met.
    for (int guard = 0; guard < 1000; ++guard) {
      const DlExecuteProc fn = pointer(p);
      // The terminator has to be tested before the table search: a pointer not found in the table
      // is taken for a skip entry, and the walk would run on past the end.
      if (fn == dlTerminator()) return out;
      int op = -1;
      // Nodes store the procedure and not its number, so the opcode is recovered by searching the
      // execute table for the pointer.
      for (int k = 0; k < kDlExecuteOpcodes; ++k)
        if (dlExecuteTable[k] == fn) op = k;
      p += kPtr;
      if (op == 5) {
        // Payloads are multiples of 4 bytes, so entries may start halfway between 8-byte
        // boundaries. The header holds pointers and is read in place through a cast, hence the
        // check.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << "a batch header lies on an 8-byte boundary";
        const auto* h = reinterpret_cast<const DlVertexBatch*>(p);
        out.push_back("batch " + std::to_string(h->mode) + " " + std::to_string(h->vertexCount) + " " +
                      std::to_string(h->primitiveCount) + " " + std::to_string(h->stride) + " " +
                      std::to_string(h->signature));
        // Stride counts 4-byte words per vertex. Six vertices of stride 6 take 4 * 6 * 6 = 144
        // bytes after the 384 of the header.
        p += kHeader + 4u * h->stride * h->vertexCount;
        continue;
      }
      // Worked example with 8-byte pointers: a batch of three vertices of stride 3 ends 384 + 36 =
      // 420 bytes after its aligned header. A batch entry placed right there would have its header
      // at 428, off the boundary; a skip entry of 8 + 4 bytes moves that header to 440.
      if (op < 0) {  // the word skipped before a batch
        p += 4;
        continue;
      }
      out.push_back("op" + std::to_string(op));
      const int n = bytes(op);
      // Without a payload size the next entry can't be located, so the walk reports the opcode and
      // stops with the tokens gathered so far.
      if (n < 0) {
        ADD_FAILURE() << "opcode " << op << " not known to the test";
        return out;
      }
      p += n;
    }
    return out;
  }
  // The header of the first batch of list `name`.
  const DlVertexBatch* firstBatch(GLuint name) {
    // The list must exist and have code, since neither is checked here. The search looks at three
    // entries at most, stepping a pointer and one word each time, so it finds a batch at the start
    // of the code or behind skip entries; otherwise it returns null.
    const uint8_t* p = list(name)->code;
    for (int guard = 0; guard < 3; ++guard, p += kPtr + 4)
      if (pointer(p) == dlExecuteTable[5]) return reinterpret_cast<const DlVertexBatch*>(p + kPtr);
    return nullptr;
  }
  // Copies the words that follow the header, stride * vertexCount of them, all read as floats. A
  // packed colour in the layout would come out as the float with the same bits, so tests with
  // packed colours read the words as uint32_t instead.
  static std::vector<float> vertexFloats(const DlVertexBatch* h) {
    const auto* v = reinterpret_cast<const float*>(h + 1);
    return std::vector<float>(v, v + h->stride * h->vertexCount);
  }
  // Widens the 16-bit indices for comparison with the expected lists. A batch without an index
  // list gives an empty vector.
  static std::vector<uint32_t> indices(const DlVertexBatch* h) {
    if (!h->indexList) return {};
    return std::vector<uint32_t>(h->indexList, h->indexList + h->indexCount);
  }

  // Set in SetUp once the base fixture has made a context current; tests read the error latch, the
  // list names and the array copy routine through it.
  GlContext* gc_ = nullptr;
};

// Gives three vertices and no attributes, so a caller decides whether a colour belongs to the run.
// A different z per call keeps merged triangles apart in the data.
void triangle(float z) {
  zticd::glVertex3f(0, 0, z);
  zticd::glVertex3f(1, 0, z);
  zticd::glVertex3f(0, 1, z);
}

// One recording and the tokens nodes() must give for it. The recording is a plain function
// pointer, so its lambda can't capture anything.
struct FoldCase {
  const char* name;
  void (*record)();
  std::vector<std::string> nodes;
};

// The last number of a batch token is the signature: one 6-bit code per stream in layout order,
// position lowest. Position codes are 0, 1 and 2 for two, three and four components, and a colour
// of three floats is 3, so colour plus glVertex3f gives 3 << 6 | 1 = 193.
const FoldCase kFoldCases[] = {
    {"ColourOnceThreeVertices",
     [] {
       // One colour serves all three vertices: it is repeated in each, which makes the stride 3 +
       // 3 = 6.
       zticd::glBegin(GL_TRIANGLES);
       zticd::glColor3f(1, 0, 0);
       triangle(0);
       zticd::glEnd();
     },
     {"batch 4 3 1 6 193"}},
    {"TwoBackToBackTriangleRunsMerge",
     [] {
       for (int k = 0; k < 2; ++k) {
         zticd::glBegin(GL_TRIANGLES);
         zticd::glColor3f(1, 0, 0);
         triangle(static_cast<float>(k));
         zticd::glEnd();
       }
     },
     // A triangle list draws as one segment whatever was merged.
     {"batch 4 6 1 6 193"}},
    {"AColourBetweenRunsKeepsThemApart",
     [] {
       // Here the colour comes after glEnd, so it belongs to no run and stays an op11 node between
       // the batches. The batches hold positions only: stride 3, signature 1.
       for (int k = 0; k < 2; ++k) {
         zticd::glBegin(GL_TRIANGLES);
         triangle(static_cast<float>(k));
         zticd::glEnd();
         zticd::glColor3f(0, 1, 0);
       }
     },
     {"batch 4 3 1 3 1", "op11", "batch 4 3 1 3 1", "op11"}},
    {"LinesThenLineStripBecomeOneStrip",
     [] {
       // Modes 1 and 3 join under mode 3, GL_LINE_STRIP, with 4 + 3 = 7 vertices. Unlike merged
       // triangle lists, the result still counts two segments.
       zticd::glBegin(GL_LINES);
       for (int v = 0; v < 4; ++v) zticd::glVertex2f(static_cast<float>(v), 0);
       zticd::glEnd();
       zticd::glBegin(GL_LINE_STRIP);
       for (int v = 0; v < 3; ++v) zticd::glVertex2f(static_cast<float>(v), 1);
       zticd::glEnd();
     },
     {"batch 3 7 2 2 0"}},
    {"DifferentAttributesDoNotMerge",
     [] {
       // The layouts differ: position alone has stride 2 and signature 0, while normal and
       // position have stride 5 and signature 6 << 6 | 0 = 384. One batch has a single layout for
       // its vertices, so these stay two.
       zticd::glBegin(GL_POINTS);
       zticd::glVertex2f(0, 0);
       zticd::glEnd();
       zticd::glBegin(GL_POINTS);
       zticd::glNormal3f(0, 0, 1);
       zticd::glVertex2f(0, 0);
       zticd::glEnd();
     },
     {"batch 0 1 1 2 0", "batch 0 1 1 5 384"}},
    {"SevenTrianglesVerticesKeepSix",
     [] {
       // The seventh vertex completes no triangle and is dropped. The colour given just before it
       // goes with it: no op11 is left behind the batch.
       zticd::glBegin(GL_TRIANGLES);
       zticd::glColor3f(0, 0, 1);
       triangle(0);
       triangle(1);
       zticd::glColor3f(0, 1, 1);
       zticd::glVertex3f(5, 5, 5);
       zticd::glEnd();
     },
     {"batch 4 6 1 6 193"}},
    {"TwoTriangleVerticesVanishWithTheirColours",
     [] {
       // Two vertices make no triangle, so the whole run disappears, including both colours, and
       // the list has no nodes at all.
       zticd::glBegin(GL_TRIANGLES);
       zticd::glColor3f(1, 0, 0);
       zticd::glVertex3f(0, 0, 0);
       zticd::glColor3f(0, 1, 0);
       zticd::glVertex3f(1, 0, 0);
       zticd::glEnd();
     },
     {}},
    {"EdgeFlagIsNotFolded",
     [] {
       // A run that can't fold keeps one node per call: op9 for glBegin, op14 for the flag, op25
       // for glVertex2f and op15 for glEnd. Edge flags from an enabled array do get into a batch,
       // as a later test shows.
       zticd::glBegin(GL_POINTS);
       zticd::glEdgeFlag(GL_TRUE);
       zticd::glVertex2f(0, 0);
       zticd::glEnd();
     },
     {"op9", "op14", "op25", "op15"}},
    {"NormalTwiceInTheFirstVertexIsNotFolded",
     [] {
       // The calls before the first vertex define the layout, and a stream given twice there keeps
       // the run unfolded. In a later vertex a repeated attribute only replaces the earlier value.
       zticd::glBegin(GL_POINTS);
       zticd::glNormal3f(0, 0, 1);
       zticd::glNormal3f(0, 1, 0);
       zticd::glVertex2f(0, 0);
       zticd::glEnd();
     },
     {"op9", "op17", "op17", "op25", "op15"}},
    {"TextureUnitNineIsNotFolded",
     [] {
       zticd::glBegin(GL_POINTS);
       zticd::glMultiTexCoord2f(GL_TEXTURE0 + 9, 0, 0);
       zticd::glVertex2f(0, 0);
       zticd::glEnd();
     },
     {"op9", "op159", "op25", "op15"}},
    {"GenericAttributeZeroIsNotFolded",
     [] {
       // In compatibility GL generic attribute 0 stands for the vertex position, so it is not one
       // more attribute beside glVertex. The run stays as single nodes.
       zticd::glBegin(GL_POINTS);
       zticd::glVertexAttrib4f(0, 0, 0, 0, 1);
       zticd::glVertex2f(0, 0);
       zticd::glEnd();
     },
     {"op9", "op207", "op25", "op15"}},
    {"GenericAttributeSixteenIsNotFolded",
     [] {
       // One past the highest index that folds. Compiling still raises no error, since the test
       // also checks the latch.
       zticd::glBegin(GL_POINTS);
       zticd::glVertexAttrib4f(16, 0, 0, 0, 1);
       zticd::glVertex2f(0, 0);
       zticd::glEnd();
     },
     {"op9", "op207", "op25", "op15"}},
    {"GenericAttributeFifteenIsFolded",
     [] {
       // The highest generic index that folds: four attribute floats and two of position give
       // stride 6, and 49 * 64 = 3136.
       zticd::glBegin(GL_POINTS);
       zticd::glVertexAttrib4f(15, 0, 0, 0, 1);
       zticd::glVertex2f(0, 0);
       zticd::glEnd();
     },
     {"batch 0 1 1 6 3136"}},  // (34 + 15) << 6
    {"ALaterVertexWithANewAttributeIsNotFolded",
     [] {
       // The first vertex fixed a layout without colour. The second would need one more stream,
       // and the first has no value in the run to fill it with.
       zticd::glBegin(GL_POINTS);
       zticd::glVertex2f(0, 0);
       zticd::glColor3f(1, 1, 1);
       zticd::glVertex2f(1, 0);
       zticd::glEnd();
     },
     {"op9", "op25", "op11", "op25", "op15"}},
    {"AttributesAfterTheLastVertexAreNotFolded",
     [] {
       // The last colour has no vertex after it that could carry it into a batch, yet calling the
       // list must leave it current, so the run keeps its separate nodes.
       zticd::glBegin(GL_POINTS);
       zticd::glColor3f(1, 1, 1);
       zticd::glVertex2f(0, 0);
       zticd::glColor3f(1, 0, 1);
       zticd::glEnd();
     },
     {"op9", "op11", "op25", "op11", "op15"}},
    {"AVertexOfAnotherSizeIsNotFolded",
     [] {
       // Position size is part of the layout as well: two components and then three can't share
       // one stride, so op25 and op26 remain.
       zticd::glBegin(GL_POINTS);
       zticd::glVertex2f(0, 0);
       zticd::glVertex3f(1, 0, 0);
       zticd::glEnd();
     },
     {"op9", "op25", "op26", "op15"}},
    {"TextureCoordinatesOfThreeAndFour",
     [] {
       // Stride 3 + 4 + 3 = 10. The component count is part of a texture stream's code, so
       // coordinates of two on unit 0 have code 7 and those of three have 15.
       zticd::glBegin(GL_POINTS);
       zticd::glTexCoord3f(0, 0, 0);                    // 15
       zticd::glMultiTexCoord4f(GL_TEXTURE2, 0, 0, 0, 1);  // 25
       zticd::glVertex3f(0, 0, 0);                      // 1
       zticd::glEnd();
     },
     // (15 << 6 | 25) << 6 | 1
     {"batch 0 1 1 10 63041"}},
    {"EveryStreamKindInLayoutOrder",
     [] {
       // Words per vertex: 1 fog, 2 + 2 texture, 4 generic, 1 for the four colour bytes packed
       // together and 4 of position, 14 in all. Six codes need more than 32 bits, so this case
       // also shows that the signature is not cut to a 32-bit word.
       zticd::glBegin(GL_POINTS);
       zticd::glFogCoordf(1);                    // 33
       zticd::glTexCoord2f(0, 0);                // 7
       zticd::glMultiTexCoord2f(GL_TEXTURE1, 0, 0);  // 8
       zticd::glVertexAttrib4f(2, 0, 0, 0, 0);   // 36
       zticd::glColor4ub(1, 2, 3, 4);            // 5
       zticd::glVertex4f(0, 0, 0, 1);            // 2
       zticd::glEnd();
     },
     // (((((33 << 6 | 7) << 6 | 8) << 6 | 36) << 6 | 5) << 6 | 2
     {"batch 0 1 1 14 35553165634"}},
};

class DlFoldTest : public DlVertexBatchTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(DlFoldTest, RunsFoldIntoTheseNodes) {
  zticd::glNewList(1, GL_COMPILE);
  GetParam().record();
  zticd::glEndList();
  // Runs that are dropped or left unfolded must not raise an error at compile time either.
  EXPECT_EQ(gc_->errorLatch, 0u);
  EXPECT_EQ(nodes(1), GetParam().nodes);
}

// Case names become test names, so they have to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Runs, DlFoldTest, ::testing::ValuesIn(kFoldCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DlVertexBatchTest, ABatchLaysOutItsVerticesWithValuesCarriedForward) {
  zticd::glNewList(1, GL_COMPILE);
  zticd::glBegin(GL_TRIANGLES);
  zticd::glColor3f(0.5f, 0.25f, 1);
  zticd::glVertex3f(1, 2, 3);
  zticd::glVertex3f(4, 5, 6);
  zticd::glColor3f(0, 1, 0);
  // Only the value standing when glVertex is called is stored, so the green set on the line before
  // never reaches the vertex data.
  zticd::glColor3f(1, 1, 0);  // replaces the one before in this vertex
  zticd::glVertex3f(7, 8, 9);
  zticd::glEnd();
  zticd::glEndList();
  const DlVertexBatch* h = firstBatch(1);
  ASSERT_NE(h, nullptr);
  // Bit 0 is the position and bit 3 the colour, the same numbers that index offsets and
  // components. Offsets count floats: colour starts at 0 and position follows at 3.
  EXPECT_EQ(h->attributeMask, 0x9u);
  EXPECT_EQ(h->streamCount, 2u);
  EXPECT_EQ(h->offsets[3], 0u);
  EXPECT_EQ(h->components[3], 3u);
  EXPECT_EQ(h->offsets[0], 3u);
  EXPECT_EQ(h->components[0], 3u);
  EXPECT_EQ(h->kinds, 0xAu);  // codes 1 and 3
  EXPECT_EQ(h->indexList, nullptr);
  // The second vertex was given no colour and repeats 0.5, 0.25, 1 from the first; the third has
  // its own.
  EXPECT_EQ(vertexFloats(h), (std::vector<float>{0.5f, 0.25f, 1, 1, 2, 3, 0.5f, 0.25f, 1, 4, 5, 6, 1, 1, 0, 7, 8, 9}));
}

TEST_F(DlVertexBatchTest, AHundredThousandTriangleVerticesSplitAtTheLimit) {
  zticd::glNewList(1, GL_COMPILE);
  zticd::glBegin(GL_TRIANGLES);
  // The cut falls between whole triangles: 65529 = 3 * 21843. Of the 34471 vertices left, 34470
  // make 11490 triangles and the last one is dropped.
  for (int v = 0; v < 100000; ++v) zticd::glVertex2f(static_cast<float>(v), 0);
  zticd::glEnd();
  zticd::glBegin(GL_POINTS);
  for (int v = 0; v < 70000; ++v) zticd::glVertex2f(static_cast<float>(v), 0);
  zticd::glEnd();
  zticd::glEndList();
  EXPECT_EQ(gc_->errorLatch, 0u);
  // The inserted glEnd/glBegin pair folds away with the runs; points are not split.
  EXPECT_EQ(nodes(1), (std::vector<std::string>{"batch 4 65529 1 2 0", "batch 4 34470 1 2 0", "batch 0 70000 1 2 0"}));
}

// Vertex count of a single run and the index list flattening must build for it; an empty list
// means the batch has a null indexList.
struct IndexCase {
  GLenum mode;
  int vertices;
  std::vector<uint32_t> indices;
};

TEST_F(DlVertexBatchTest, StripsFansLoopsAndQuadStripsGetTheirIndexLists) {
  // Every second strip triangle swaps its first two indices to keep the winding: 0 1 2, then 2 1
  // 3. Both halves of a quad-strip quad end in the same vertex, 3 for the first quad, and polygon
  // triangles all end in vertex 0; these are the vertices GL takes a flat-shaded colour from. A
  // loop adds the edge back to its start, even with two vertices.
  const IndexCase cases[] = {
      {GL_TRIANGLE_STRIP, 5, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {GL_TRIANGLE_STRIP, 7, {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 6}},
      {GL_QUAD_STRIP, 6, {0, 1, 3, 2, 0, 3, 2, 3, 5, 4, 2, 5}},
      {GL_TRIANGLE_FAN, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {GL_POLYGON, 5, {1, 2, 0, 2, 3, 0, 3, 4, 0}},
      {GL_LINE_LOOP, 4, {0, 1, 1, 2, 2, 3, 3, 0}},
      {GL_LINE_LOOP, 2, {0, 1, 1, 0}},
      {GL_LINE_STRIP, 3, {0, 1, 1, 2}},
      {GL_QUADS, 8, {}},
      {GL_TRIANGLES, 6, {}},
      {GL_LINES, 4, {}},
      {GL_POINTS, 2, {}},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.mode);
    zticd::glNewList(1, GL_COMPILE);
    zticd::glBegin(c.mode);
    for (int v = 0; v < c.vertices; ++v) zticd::glVertex2f(static_cast<float>(v), 0);
    zticd::glEnd();
    zticd::glEndList();
    // Fetched anew in each round, because compiling list 1 again replaces the former list and its
    // code.
    const DlVertexBatch* h = firstBatch(1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(indices(h), c.indices);
    // A batch of one segment has no table of segment starts, with or without an index list.
    EXPECT_EQ(h->primitiveData, nullptr);
  }
}

TEST_F(DlVertexBatchTest, MergedSegmentsKeepTheirOwnModesAndStarts) {
  zticd::glNewList(1, GL_COMPILE);
  zticd::glBegin(GL_LINES);
  for (int v = 0; v < 4; ++v) zticd::glVertex2f(static_cast<float>(v), 0);
  zticd::glEnd();
  zticd::glBegin(GL_LINE_STRIP);
  for (int v = 0; v < 3; ++v) zticd::glVertex2f(static_cast<float>(v), 1);
  zticd::glEnd();
  zticd::glBegin(GL_LINE_LOOP);
  for (int v = 0; v < 3; ++v) zticd::glVertex2f(static_cast<float>(v), 2);
  zticd::glEnd();
  zticd::glEndList();
  const DlVertexBatch* h = firstBatch(1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->mode, static_cast<uint32_t>(GL_LINE_STRIP));
  EXPECT_EQ(h->primitiveCount, 3u);
  // Each segment is indexed by its own mode from its own first vertex: pairs for vertices 0 to 3,
  // a strip over 4 to 6 and a loop over 7 to 9 that closes with 9, 7.
  EXPECT_EQ(indices(h), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 9, 7}));
  EXPECT_EQ(h->primitiveData, nullptr) << "lines draw through their index list";
  // With stride 2, floats 14 and 15 are x and y of vertex 7, the first of the loop; y = 2 shows
  // that it came from the third run.
  EXPECT_EQ(vertexFloats(h)[14], 0.0f);
  EXPECT_EQ(vertexFloats(h)[15], 2.0f);

  // Strips of several segments also note where each segment starts.
  zticd::glNewList(2, GL_COMPILE);
  // Segments of unequal length, so that a start or a count taken from the wrong segment shows up.
  for (int k : {4, 3}) {
    zticd::glBegin(GL_TRIANGLE_STRIP);
    for (int v = 0; v < k; ++v) zticd::glVertex2f(static_cast<float>(v), static_cast<float>(k));
    zticd::glEnd();
  }
  zticd::glEndList();
  h = firstBatch(2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->primitiveCount, 2u);
  // The second strip starts over at vertex 4 with normal winding, and no triangle joins the two
  // strips.
  EXPECT_EQ(indices(h), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
  ASSERT_NE(h->primitiveData, nullptr);
  ASSERT_NE(h->primitiveCounts, nullptr);
  const auto* v = reinterpret_cast<const float*>(h + 1);
  EXPECT_EQ(h->primitiveData[0], v);
  // Starts are pointers into the batch's own vertex words: the second segment lies 4 vertices * 2
  // floats further on. They are valid only as long as the list's code.
  EXPECT_EQ(h->primitiveData[1], v + 8);
  EXPECT_EQ((std::vector<uint32_t>(h->primitiveCounts, h->primitiveCounts + 2)), (std::vector<uint32_t>{4, 3}));
}

// ---- calling a list of batches ----

TEST_F(DlVertexBatchTest, CallingABatchDrawsItsVertices) {
  zticd::glNewList(1, GL_COMPILE);
  zticd::glBegin(GL_TRIANGLES);
  zticd::glColor3f(1, 0, 0);
  triangle(0.5f);
  zticd::glEnd();
  zticd::glEndList();
  // Flushing here sends out whatever is still pending, so that a draw counted after the call can
  // only come from the list. The second flush does the same for the list's own draw.
  zticd::glFlush();
  const uint32_t before = draws();
  zticd::glCallList(1);
  zticd::glFlush();
  ASSERT_EQ(draws(), before + 1);
  // Records are numbered from 0, so the count taken before the call is the index of the first new
  // record.
  const VcDrawRecord& r = draw(before);
  EXPECT_EQ(r.mode, static_cast<uint32_t>(GL_TRIANGLES));
  EXPECT_EQ(r.vertexCount, 3u);
  EXPECT_EQ(r.signature, 193u);
  float v[6];
  // Stride counts words, so stride * 2 is where the third vertex starts: red, then position 0, 1,
  // 0.5.
  std::memcpy(v, &r.words[r.stride * 2], sizeof v);
  EXPECT_EQ((std::vector<float>(v, v + 6)), (std::vector<float>{1, 0, 0, 0, 1, 0.5f}));
  EXPECT_EQ(gc_->errorLatch, 0u);
}

// The attribute call to record, the state to query after the list was called, and the components
// expected; the length of value decides how many are compared.
struct CurrentCase {
  const char* name;
  void (*lastVertex)();
  GLenum query;
  std::vector<float> value;
};

TEST_F(DlVertexBatchTest, ACalledBatchLeavesTheCurrentValuesOfItsLastVertex) {
  // Components a batch doesn't store come back with GL's defaults: a colour of three gets alpha 1,
  // and texture coordinates of two become 0.5, 0.25, 0, 1. Packed bytes return as fractions of
  // 255.
  const CurrentCase cases[] = {
      {"colour", [] { zticd::glColor3f(1, 0, 0); }, GL_CURRENT_COLOR, {1, 0, 0, 1}},
      {"packed colour", [] { zticd::glColor4ub(255, 0, 0, 255); }, GL_CURRENT_COLOR, {1, 0, 0, 1}},
      {"packed colour of other bytes", [] { zticd::glColor4ub(0, 255, 0, 0); }, GL_CURRENT_COLOR, {0, 1, 0, 0}},
      {"colour of four", [] { zticd::glColor4f(0.5f, 0.25f, 0.125f, 0.75f); }, GL_CURRENT_COLOR,
       {0.5f, 0.25f, 0.125f, 0.75f}},
      {"texture coordinates of two", [] { zticd::glTexCoord2f(0.5f, 0.25f); }, GL_CURRENT_TEXTURE_COORDS,
       {0.5f, 0.25f, 0, 1}},
      {"texture coordinates of three", [] { zticd::glTexCoord3f(0.5f, 0.25f, 2); }, GL_CURRENT_TEXTURE_COORDS,
       {0.5f, 0.25f, 2, 1}},
      {"normal", [] { zticd::glNormal3f(0, 0.5f, 0.25f); }, GL_CURRENT_NORMAL, {0, 0.5f, 0.25f}},
      {"fog coordinate", [] { zticd::glFogCoordf(3); }, GL_CURRENT_FOG_COORD, {3}},
  };
  for (const CurrentCase& c : cases) {
    SCOPED_TRACE(c.name);
    zticd::glNewList(1, GL_COMPILE);
    zticd::glBegin(GL_POINTS);
    // Given before the first vertex only; the second vertex, the last of the batch, has the value
    // because it was carried forward.
    c.lastVertex();
    zticd::glVertex2f(0, 0);
    zticd::glVertex2f(1, 0);
    zticd::glEnd();
    zticd::glEndList();
    ASSERT_NE(firstBatch(1), nullptr);
    // Values that differ from every case's.
    const bool setsTexCoords = c.query == GL_CURRENT_TEXTURE_COORDS;
    zticd::glColor4f(0.1f, 0.1f, 0.1f, 0.1f);
    zticd::glTexCoord4f(9, 9, 9, 9);
    zticd::glNormal3f(9, 9, 9);
    zticd::glFogCoordf(9);
    zticd::glCallList(1);
    // The buffer has room for the largest query, four floats. A normal writes three and a fog
    // coordinate one, so the rest is cut off before comparing.
    std::vector<float> got(4, -1.0f);
    zticd::glGetFloatv(c.query, got.data());
    got.resize(c.value.size());
    EXPECT_EQ(got, c.value);
    if (!setsTexCoords) {
      std::vector<float> coords(4);
      zticd::glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords.data());
      EXPECT_EQ(coords, (std::vector<float>{9, 9, 9, 9})) << "other current values stay";
    }
  }
}

TEST_F(DlVertexBatchTest, ABatchGivesItsColourToTheMaterialUnderColourMaterial) {
  zticd::glNewList(1, GL_COMPILE);
  zticd::glBegin(GL_POINTS);
  zticd::glColor3f(0.25f, 0.5f, 0.75f);
  zticd::glVertex2f(0, 0);
  zticd::glEnd();
  zticd::glEndList();
  // The tracked parameter is chosen before the enable, because enabling copies the current colour
  // into whatever is tracked at that moment.
  zticd::glColorMaterial(GL_FRONT, GL_DIFFUSE);
  zticd::glEnable(GL_COLOR_MATERIAL);
  // With tracking on, this turns the diffuse colour black, so the values read after the call can
  // only come from the batch.
  zticd::glColor3f(0, 0, 0);
  zticd::glCallList(1);
  float diffuse[4] = {};
  zticd::glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  EXPECT_EQ((std::vector<float>(diffuse, diffuse + 4)), (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));

  // A batch without colours leaves the material as it is.
  zticd::glNewList(2, GL_COMPILE);
  zticd::glBegin(GL_POINTS);
  zticd::glVertex2f(0, 0);
  zticd::glEnd();
  zticd::glEndList();
  // While colour material is on, the tracked parameter follows the current colour and not
  // glMaterial, hence the switch off around the first set. The test presumes no particular colour
  // afterwards: it reads the material back and asks only that the call leaves it the same.
  zticd::glDisable(GL_COLOR_MATERIAL);
  const float blue[4] = {0, 0, 1, 1};
  zticd::glMaterialfv(GL_FRONT, GL_DIFFUSE, blue);
  zticd::glEnable(GL_COLOR_MATERIAL);
  zticd::glMaterialfv(GL_FRONT, GL_DIFFUSE, blue);
  zticd::glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  const std::vector<float> before(diffuse, diffuse + 4);
  zticd::glCallList(2);
  zticd::glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  EXPECT_EQ((std::vector<float>(diffuse, diffuse + 4)), before);
}

// Quads and triangles draw without index lists; their index rows are still
// those of lists of triangles.
TEST(DlSegmentIndices, QuadsAndTrianglesAppendTheirTriangles) {
  struct Case {
    GLenum mode;
    uint32_t first, count;
    std::vector<uint32_t> indices;
  };
  // A quad splits into two triangles that both end in its last vertex: starting at 2, vertices 2
  // to 5 give 2 3 5 and 3 4 5. Lines are copied as pairs, and points add nothing.
  const Case cases[] = {
      {GL_QUADS, 2, 8, {2, 3, 5, 3, 4, 5, 6, 7, 9, 7, 8, 9}},
      {GL_TRIANGLES, 1, 6, {1, 2, 3, 4, 5, 6}},
      {GL_LINES, 0, 4, {0, 1, 2, 3}},
      {GL_POINTS, 0, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The function writes into the caller's buffer at indexCount and moves the count on. The
    // longest case needs 1 + 12 entries, well within 64.
    uint16_t list[64] = {};
    DlVertexBatch h = {};
    h.indexList = list;
    h.indexCount = 1;  // appended after what is there
    dlAppendSegmentIndices(&h, c.first, c.count, c.mode);
    EXPECT_EQ(h.indexCount, 1 + c.indices.size());
    EXPECT_EQ(std::vector<uint32_t>(list + 1, list + h.indexCount), c.indices);
  }
}


// ---- array draws ----

class DlArrayDrawTest : public DlVertexBatchTest {
 protected:
  void SetUp() override {
    DlVertexBatchTest::SetUp();
    for (int v = 0; v < 8; ++v) {
      // Position component c of vertex v is 10 * v + c, so vertex 2 is 20, 21, 22. Its colour is
      // 0.25, 1.25, 2.25; eighths are exact in a float, so tests may compare with equality.
      for (int c = 0; c < 3; ++c) positions_[v][c] = static_cast<float>(10 * v + c);
      for (int c = 0; c < 3; ++c) colours_[v][c] = static_cast<float>(v) / 8 + static_cast<float>(c);
    }
    zticd::glVertexPointer(3, GL_FLOAT, 0, positions_);
    zticd::glEnableClientState(GL_VERTEX_ARRAY);
  }
  void TearDown() override {
    // These are GL calls, so they come before the base class takes down its own setup. Arrays
    // enabled beyond these three must be disabled by the test that enabled them.
    zticd::glDisableClientState(GL_VERTEX_ARRAY);
    zticd::glDisableClientState(GL_COLOR_ARRAY);
    zticd::glDisableClientState(GL_EDGE_FLAG_ARRAY);
    DlVertexBatchTest::TearDown();
  }
  // glVertexPointer and glColorPointer keep the address and not a copy, so the arrays are members
  // that last as long as the test.
  float positions_[8][3];
  float colours_[8][3];
};

struct ArrayCase {
  const char* name;
  void (*record)();
  std::vector<std::string> nodes;
  // A bad draw compiles into a node, op1 for GL_INVALID_VALUE or op2 for GL_INVALID_ENUM, and its
  // error appears only when the list is called.
  GLenum callError;  // what calling the list raises
};

const GLushort kThreeZeros[3] = {0, 0, 0};
const float kNormals[8][3] = {};

const ArrayCase kArrayCases[] = {
    {"SevenTriangleVerticesKeepSix", [] { zticd::glDrawArrays(GL_TRIANGLES, 0, 7); }, {"batch 4 6 1 3 1"}, 0},
    {"OneLineVertexRecordsNothing", [] { zticd::glDrawArrays(GL_LINES, 0, 1); }, {}, 0},
    {"ANegativeCountRecordsInvalidValue", [] { zticd::glDrawArrays(GL_LINES, 0, -1); }, {"op1"}, GL_INVALID_VALUE},
    {"AModeAbove13RecordsInvalidEnum", [] { zticd::glDrawArrays(14, 0, 3); }, {"op2"}, GL_INVALID_ENUM},
    {"WithoutTheVertexArrayNothing",
     [] {
       // Client-state calls take effect at once and are never compiled into a list, so they leave
       // no node. With colours but no positions the draw has no vertices to record.
       zticd::glDisableClientState(GL_VERTEX_ARRAY);
       zticd::glEnableClientState(GL_COLOR_ARRAY);
       zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
     },
     {}, 0},
    {"TwoDrawsMergeIntoOneBatch",
     [] {
       zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
       zticd::glDrawArrays(GL_TRIANGLES, 3, 3);
     },
     {"batch 4 6 1 3 1"}, 0},
    {"LinesAndLineLoopMergeAsAStrip",
     [] {
       // Mode 1 with two vertices and mode 2 with three give mode 3 with five vertices in two
       // segments, the same merging as for glBegin runs.
       zticd::glDrawArrays(GL_LINES, 0, 2);
       zticd::glDrawArrays(GL_LINE_LOOP, 2, 3);
     },
     {"batch 3 5 2 3 1"}, 0},
    {"ACommandBetweenDrawsKeepsThemApart",
     [] {
       zticd::glDrawArrays(GL_POINTS, 0, 1);
       zticd::glColor3f(1, 1, 1);
       zticd::glDrawArrays(GL_POINTS, 1, 1);
     },
     {"batch 0 1 1 3 1", "op11", "batch 0 1 1 3 1"}, 0},
    {"MultiDrawSkipsEmptyDraws",
     [] {
       // The draw of count 0 adds nothing and doesn't end the batch: 2 + 2 points, with vertex 1
       // present twice.
       const GLint firsts[3] = {0, 4, 1};
       const GLsizei counts[3] = {2, 0, 2};
       zticd::glMultiDrawArrays(GL_POINTS, firsts, counts, 3);
     },
     {"batch 0 4 1 3 1"}, 0},
    {"ElementsOfAFloatTypeRecordInvalidEnum",
     [] { zticd::glDrawElements(GL_TRIANGLES, 3, GL_FLOAT, kThreeZeros); }, {"op2"}, GL_INVALID_ENUM},
    {"ElementsOfANegativeCountRecordInvalidValue",
     [] { zticd::glDrawElements(GL_TRIANGLES, -3, GL_UNSIGNED_SHORT, kThreeZeros); }, {"op1"}, GL_INVALID_VALUE},
    {"ARangeEndingBeforeItsStartRecordsInvalidValue",
     [] { zticd::glDrawRangeElements(GL_POINTS, 5, 2, 3, GL_UNSIGNED_SHORT, kThreeZeros); }, {"op1"},
     GL_INVALID_VALUE},
    {"RepeatedIndicesGiveRepeatedVertices",
     [] { zticd::glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, kThreeZeros); }, {"batch 4 3 1 3 1"}, 0},
    {"MultiDrawElementsOfTwo",
     [] {
       // Both draws read index 0 three times, which gives six copies of vertex 0 in one batch;
       // equal vertices are not shared.
       const GLsizei counts[2] = {3, 3};
       const void* lists[2] = {kThreeZeros, kThreeZeros};
       zticd::glMultiDrawElements(GL_TRIANGLES, counts, GL_UNSIGNED_SHORT, lists, 2);
     },
     {"batch 4 6 1 3 1"}, 0},
    {"ArrayElementsInsideBeginEndFold",
     [] {
       // Inside glBegin/glEnd an array element acts like a colour call followed by a vertex call,
       // so the run folds into the usual signature 193.
       zticd::glEnableClientState(GL_COLOR_ARRAY);
       zticd::glBegin(GL_POINTS);
       zticd::glArrayElement(3);
       zticd::glArrayElement(4);
       zticd::glEnd();
     },
     {"batch 0 2 1 6 193"}, 0},
    {"ArrayElementOfNormalsAndEdgeFlags",
     [] {
       // Static, because the edge flag pointer stays set in the context after this lambda has
       // returned.
       static const GLboolean flags[8] = {};
       zticd::glNormalPointer(GL_FLOAT, 0, kNormals);
       zticd::glEnableClientState(GL_NORMAL_ARRAY);
       zticd::glEdgeFlagPointer(0, flags);
       zticd::glEnableClientState(GL_EDGE_FLAG_ARRAY);
       zticd::glArrayElement(1);
       // The fixture's TearDown doesn't turn off the normal array, so the case does it itself.
       zticd::glDisableClientState(GL_NORMAL_ARRAY);
     },
     {"op17", "op14", "op26"}, 0},
    {"ArrayElementsOutsideBeginEndStayAttributeNodes",
     [] {
       zticd::glEnableClientState(GL_COLOR_ARRAY);
       zticd::glArrayElement(3);
     },
     {"op11", "op26"}, 0},
};

class DlArrayCaseTest : public DlArrayDrawTest, public ::testing::WithParamInterface<ArrayCase> {};

TEST_P(DlArrayCaseTest, DrawsRecordTheseNodes) {
  // Set for every case, but it has an effect only where the recording enables the colour array.
  zticd::glColorPointer(3, GL_FLOAT, 0, colours_);
  zticd::glNewList(1, GL_COMPILE);
  GetParam().record();
  zticd::glEndList();
  EXPECT_EQ(gc_->errorLatch, 0u) << "compiling raises nothing";
  EXPECT_EQ(nodes(1), GetParam().nodes);
  // The latch was still 0 after compiling, so an error found now was raised by the call.
  zticd::glCallList(1);
  EXPECT_EQ(gc_->errorLatch, GetParam().callError);
}

INSTANTIATE_TEST_SUITE_P(Arrays, DlArrayCaseTest, ::testing::ValuesIn(kArrayCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DlArrayDrawTest, TheListKeepsTheArraysAsTheyWereAtCompileTime) {
  zticd::glColorPointer(3, GL_FLOAT, 0, colours_);
  zticd::glEnableClientState(GL_COLOR_ARRAY);
  // Out of order and with a repeat, so the batch must follow the indices: vertex 2, vertex 0,
  // vertex 2 again.
  const GLubyte order[3] = {2, 0, 2};
  zticd::glNewList(1, GL_COMPILE);
  zticd::glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, order);
  zticd::glEndList();
  const std::vector<float> want = {colours_[2][0], colours_[2][1], colours_[2][2], 20, 21, 22,
                                   colours_[0][0], colours_[0][1], colours_[0][2], 0,  1,  2,
                                   colours_[2][0], colours_[2][1], colours_[2][2], 20, 21, 22};
  EXPECT_EQ(gc_->dl.arrayCopy != nullptr, true) << "float colour and position: a copy routine";
  // Overwrites every x after compiling. Both the stored batch and the draw below must still show
  // the old values, which proves the list holds its own copy.
  for (auto& p : positions_) p[0] = -1;
  const DlVertexBatch* h = firstBatch(1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->signature, 193u);
  EXPECT_EQ(vertexFloats(h), want);
  const uint32_t before = draws();
  zticd::glCallList(1);
  zticd::glFlush();
  ASSERT_EQ(draws(), before + 1);
  const VcDrawRecord& r = draw(before);
  std::vector<float> drawn(18);
  std::memcpy(drawn.data(), r.words, sizeof(float) * 18);
  EXPECT_EQ(drawn, want);
}

TEST_F(DlArrayDrawTest, ArraysOfOtherTypesAreConvertedByTheGenericFetch) {
  const GLshort shorts[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  const GLubyte bytes[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}};
  zticd::glVertexPointer(2, GL_SHORT, 0, shorts);
  zticd::glColorPointer(4, GL_UNSIGNED_BYTE, 0, bytes);
  zticd::glEnableClientState(GL_COLOR_ARRAY);
  zticd::glNewList(1, GL_COMPILE);
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  zticd::glEndList();
  // A null routine means no direct copy fits these array types, so each value goes through the
  // conversion.
  EXPECT_EQ(gc_->dl.arrayCopy, nullptr);
  const DlVertexBatch* h = firstBatch(1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->signature, 320u);  // packed colour, two-component position
  EXPECT_EQ(h->stride, 3u);
  const auto* w = reinterpret_cast<const uint32_t*>(h + 1);
  // Red is in the lowest byte and alpha in the highest: 255, 0, 0, 255 becomes 0xFF0000FF. With
  // stride 3, word 6 is the third vertex's colour, whose alpha 128 gives the leading 0x80.
  EXPECT_EQ(w[0], 0xFF0000FFu);
  EXPECT_EQ(w[6], 0x80FF0000u);
  const auto* v = reinterpret_cast<const float*>(h + 1);
  EXPECT_EQ((std::vector<float>{v[1], v[2], v[4], v[5], v[7], v[8]}), (std::vector<float>{1, 2, 3, 4, 5, 6}));

  // Signed colours with a negative component are clamped into the packed word.
  const GLbyte signedBytes[3][3] = {{127, -128, 0}, {127, -128, 0}, {127, -128, 0}};
  zticd::glColorPointer(3, GL_BYTE, 0, signedBytes);
  zticd::glNewList(3, GL_COMPILE);
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  zticd::glEndList();
  h = firstBatch(3);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->signature, 320u);
  // Word 3 is the second vertex's colour. Signed bytes map by (2c + 1) / 255, so 127 becomes FF,
  // -128 is negative and clamps to 00, and 0 becomes 1/255, byte 01. The missing alpha is FF.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(h + 1)[3], 0xFF0100FFu);
  // Back to the unsigned bytes, which the last list of this test draws with.
  zticd::glColorPointer(4, GL_UNSIGNED_BYTE, 0, bytes);

  // Texture coordinates of shorts on unit 0 and 1 go through the fetch too.
  const GLshort coords[3][2] = {{7, 8}, {9, 10}, {11, 12}};
  zticd::glDisableClientState(GL_COLOR_ARRAY);
  zticd::glVertexPointer(3, GL_FLOAT, 0, positions_);
  zticd::glTexCoordPointer(2, GL_SHORT, 0, coords);
  zticd::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  zticd::glNewList(4, GL_COMPILE);
  // Starts at vertex 1, so the batch holds rows 1 and 2 of both arrays. The shorts become floats
  // of the same value, without scaling.
  zticd::glDrawArrays(GL_POINTS, 1, 2);
  zticd::glEndList();
  zticd::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  zticd::glEnableClientState(GL_COLOR_ARRAY);
  h = firstBatch(4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->signature, 449u);
  EXPECT_EQ(gc_->dl.arrayCopy, nullptr);
  EXPECT_EQ(vertexFloats(h), (std::vector<float>{9, 10, 10, 11, 12, 11, 12, 20, 21, 22}));

  // Unsigned-byte colours of four with a float position: routine 321.
  zticd::glVertexPointer(3, GL_FLOAT, 0, positions_);
  zticd::glNewList(2, GL_COMPILE);
  zticd::glDrawArrays(GL_POINTS, 1, 2);
  zticd::glEndList();
  EXPECT_NE(gc_->dl.arrayCopy, nullptr);
  h = firstBatch(2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->signature, 321u);
  // The stride is 4 here, so words 0 and 4 are packed colours and the floats between them are
  // positions.
  w = reinterpret_cast<const uint32_t*>(h + 1);
  EXPECT_EQ(w[0], 0xFF00FF00u);
  v = reinterpret_cast<const float*>(h + 1);
  EXPECT_EQ((std::vector<float>{v[1], v[2], v[3], v[5], v[6], v[7]}), (std::vector<float>{10, 11, 12, 20, 21, 22}));
}

TEST_F(DlArrayDrawTest, TrianglesWithAnEdgeFlagArrayKeepTheirFlags) {
  const GLboolean flags[3] = {GL_TRUE, GL_FALSE, GL_TRUE};
  zticd::glEdgeFlagPointer(0, flags);
  zticd::glEnableClientState(GL_EDGE_FLAG_ARRAY);
  zticd::glNewList(1, GL_COMPILE);
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);  // a batch of its own: flags never merge
  zticd::glDrawArrays(GL_LINES, 0, 2);      // lines keep no flags
  zticd::glEndList();
  // (31 << 6) | 1
  EXPECT_EQ(nodes(1), (std::vector<std::string>{"batch 4 3 1 3 1985", "batch 4 3 1 3 1985", "batch 1 2 1 3 1"}));
  const DlVertexBatch* h = firstBatch(1);
  ASSERT_NE(h, nullptr);
  // Bit 6 marks edge flags beside bit 0 for the position. The stride stays 3 because the flags are
  // not among the vertex words but in an array of their own, one per vertex.
  EXPECT_EQ(h->attributeMask, 0x41u);
  ASSERT_NE(h->edgeFlags, nullptr);
  EXPECT_EQ((std::vector<int>(h->edgeFlags, h->edgeFlags + 3)), (std::vector<int>{1, 0, 1}));
  // Neither h nor its edgeFlags may be used after this.
  zticd::glDeleteLists(1, 1);  // the flags go with the list
}

}  // namespace
}  // namespace zticd_test
