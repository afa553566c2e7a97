// Primitive assembly of unclipped batches: each mode's calls of the point,
// line and triangle routines with their vertices, provoking vertex and edge
// flags; indexed batches; the batch binding and the unpacking of a vertex.
#include "sw_batch_support.h"

namespace zticd {
namespace {

// Each test puts a batch into the context's swInput, draws it in one mode and compares the
// recorded calls of the point, line and triangle routines with an expected list; pixels are not
// compared. A draw goes through two hooks in order: prepareDraw, then drawEncoder, which runs the
// assembly. Several tests also look at sw->drawPrimitive, the routine chosen from mode, indices,
// clip codes and polygon modes. Index count, edge flags and polygon modes stay in the context
// between draws, so a test that reuses it must reset them. The unpacking test skips the hooks and
// calls the bind and fetch functions directly.
class SwAssembly : public SwBatchFixture {};

// Vertices that do not complete a primitive are dropped: 5 vertices of lines use 4, 6 vertices of
// quads use 4. The provoking vertex is the last one of each line, triangle or quad, but vertex 0
// for a polygon.
TEST_F(SwAssembly, EachModeCutsTheBatchIntoItsPrimitives) {
  struct Row {
    const char* what;
    uint32_t mode, n;
    std::vector<uint8_t> flags;  // empty: none
    std::vector<SwCall> want;
  };
  // In a T, flag i belongs to the edge from its i-th vertex to the next, the third closing the
  // triangle. A shared edge is outlined once, by the later triangle: in the strip, edge 1-2 has
  // flag 0 in {0, 1, 2} and flag 1 in {2, 1, 3}. Diagonals of quads are 0 on both sides. The
  // polygon's flags 1 0 1 1 1 reach only its outer edges: {0, 2, 3} keeps vertex 2's flag for edge
  // 2-3 and has 0 for its two inner edges.
  const Row rows[] = {
      {"points", GL_POINTS, 2, {}, {P(0, 0), P(1, 1)}},
      {"5 vertices of lines: two segments", GL_LINES, 5, {}, {L(0, 1, 1), L(2, 3, 3)}},
      {"line strip", GL_LINE_STRIP, 3, {}, {L(0, 1, 1), L(1, 2, 2)}},
      {"line strip of one vertex", GL_LINE_STRIP, 1, {}, {}},
      {"line loop of two: there and back", GL_LINE_LOOP, 2, {}, {L(0, 1, 1), L(1, 0, 0)}},
      {"line loop of three", GL_LINE_LOOP, 3, {}, {L(0, 1, 1), L(1, 2, 2), L(2, 0, 0)}},
      {"7 vertices of triangles: two", GL_TRIANGLES, 7, {},
       {T({0, 1, 2}, {1, 1, 1}, 2), T({3, 4, 5}, {1, 1, 1}, 5)}},
      {"triangle strip V0..V4", GL_TRIANGLE_STRIP, 5, {},
       {T({0, 1, 2}, {1, 0, 1}, 2), T({2, 1, 3}, {1, 1, 0}, 3), T({2, 3, 4}, {1, 1, 1}, 4)}},
      {"triangle fan", GL_TRIANGLE_FAN, 4, {}, {T({0, 1, 2}, {1, 1, 0}, 2), T({0, 2, 3}, {1, 1, 1}, 3)}},
      {"fan of two", GL_TRIANGLE_FAN, 2, {}, {}},
      {"6 vertices of quads: one quad without its diagonal", GL_QUADS, 6, {},
       {T({0, 1, 3}, {1, 0, 1}, 3), T({1, 2, 3}, {1, 1, 0}, 3)}},
      {"7 vertices of quad strip: two quads", GL_QUAD_STRIP, 7, {},
       {T({0, 1, 3}, {1, 1, 0}, 3), T({2, 0, 3}, {1, 0, 0}, 3), T({2, 3, 5}, {1, 1, 0}, 5),
        T({4, 2, 5}, {1, 0, 1}, 5)}},
      {"quad strip of three", GL_QUAD_STRIP, 3, {}, {}},
      {"polygon of five with flags 1 0 1 1 1", GL_POLYGON, 5, {1, 0, 1, 1, 1},
       {T({0, 1, 2}, {1, 0, 0}, 0), T({0, 2, 3}, {0, 1, 0}, 0), T({0, 3, 4}, {0, 1, 1}, 0)}},
      {"polygon of two", GL_POLYGON, 2, {}, {}},
      {"triangles keep the batch's flags", GL_TRIANGLES, 3, {0, 1, 0}, {T({0, 1, 2}, {0, 1, 0}, 2)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    numbered(row.n);
    // Without this, the flags of an earlier row would still apply. A null pointer makes every
    // outer edge count as flagged.
    if (!row.flags.empty()) edgeFlags(row.flags);
    else gc->drawDescription.edgeFlags = nullptr;
    EXPECT_EQ(draw(row.mode), row.want);
    EXPECT_EQ(sw->provokingVertex, nullptr) << "it means nothing once the routine returns";
  }
}

TEST_F(SwAssembly, IndexedBatchesTakeVerticesAndEdgeFlagsByNumber) {
  numbered(4);
  edgeFlags({1, 0, 1, 0});
  // The flags follow the indices: the second triangle 2, 1, 3 takes flags[2], flags[1], flags[3] =
  // 1, 0, 0.
  const std::vector<SwCall> want = {T({0, 1, 2}, {1, 0, 1}, 2), T({2, 1, 3}, {1, 0, 0}, 3)};
  indexed(std::vector<uint8_t>{0, 1, 2, 2, 1, 3}, GL_UNSIGNED_BYTE);
  EXPECT_EQ(draw(GL_TRIANGLES), want) << "1-byte indices";
  indexed(std::vector<uint16_t>{0, 1, 2, 2, 1, 3}, GL_UNSIGNED_SHORT);
  EXPECT_EQ(draw(GL_TRIANGLES), want) << "2-byte indices";
  indexed(std::vector<uint32_t>{0, 1, 2, 2, 1, 3}, GL_UNSIGNED_INT);
  EXPECT_EQ(draw(GL_TRIANGLES), want) << "4-byte indices";
  // Row 14 is GL_TRIANGLES (4) plus 10 for an indexed batch.
  EXPECT_EQ(sw->drawPrimitive, swPrimitiveTable[14]);
  // A draw whose range starts at vertex 10: the batch holds vertices 10 on.
  gc->drawDescription.firstVertex = 10;
  // Indices count from firstVertex, so 13, 12, 11 name batch vertices 3, 2, 1. Edge flags are
  // still looked up by the unshifted index: flags[13] = 0 lands on the triangle's first edge.
  indexed(std::vector<uint16_t>{13, 12, 11}, GL_UNSIGNED_SHORT);
  std::vector<uint8_t> flags(14, 1);
  flags[13] = 0;
  edgeFlags(flags);
  EXPECT_EQ(draw(GL_TRIANGLES), (std::vector<SwCall>{T({3, 2, 1}, {0, 1, 1}, 1)}));
  // An index past the batch reads its last vertex, not memory beyond it.
  gc->drawDescription.firstVertex = 0;
  gc->drawDescription.edgeFlags = nullptr;
  // An indexed line loop closes on its first index.
  indexed(std::vector<uint8_t>{3, 1, 2}, GL_UNSIGNED_BYTE);
  EXPECT_EQ(draw(GL_LINE_LOOP), (std::vector<SwCall>{L(3, 1, 1), L(1, 2, 2), L(2, 3, 3)}));
  // The batch has 4 vertices, so index 9 is held to vertex 3.
  indexed(std::vector<uint16_t>{0, 9}, GL_UNSIGNED_SHORT);
  EXPECT_EQ(draw(GL_LINES), (std::vector<SwCall>{L(0, 3, 3)}));
}

TEST_F(SwAssembly, TheChoiceFollowsTheClipCodes) {
  // Every vertex left of the view volume: nothing, and no RF_PRIMITIVE.
  numbered(3, {0x1, 0x9, 0x1});
  EXPECT_TRUE(draw(GL_TRIANGLES).empty());
  EXPECT_EQ(sw->drawPrimitive, nopArgBytes4);
  EXPECT_EQ(sw->rasterFlags & RF_PRIMITIVE, 0u);
  // With all codes zero the batch needs no clipping, and the routine comes from the unclipped
  // table.
  numbered(3);
  draw(GL_TRIANGLES);
  EXPECT_EQ(sw->drawPrimitive, swPrimitiveTable[4]);
  EXPECT_EQ(sw->rasterFlags & RF_PRIMITIVE, RF_PRIMITIVE);
  struct Row {
    uint32_t mode, front, back;
    bool indexed;
    int row;
  };
  // In these rows the table index is the mode, plus 10 if the batch is indexed, plus 20 if a face
  // of a polygon mode is GL_LINE: the polygon gives 9 + 10 + 20 = 39. GL_POINT with GL_FILL adds
  // nothing, so the quad strip stays at 8.
  const Row rows[] = {{GL_TRIANGLES, GL_FILL, GL_FILL, false, 4},  {GL_TRIANGLES, GL_FILL, GL_LINE, false, 24},
                      {GL_POLYGON, GL_LINE, GL_POINT, true, 39},   {GL_POINTS, GL_POINT, GL_POINT, true, 10},
                      {GL_QUAD_STRIP, GL_POINT, GL_FILL, false, 8}};
  for (const Row& r : rows) {
    // One vertex has a code and the others none: the AND is 0 but the OR is not, which selects the
    // clipping table.
    numbered(4, {0, 0x2, 0, 0});
    gc->polygonFrontMode = r.front, gc->polygonBackMode = r.back;
    // The index count outlives a row; left set, it would make the quad strip after two indexed
    // rows look indexed.
    if (r.indexed) indexed(std::vector<uint16_t>{0, 1, 2, 3}, GL_UNSIGNED_SHORT);
    else gc->drawDescription.indexCount = 0;
    draw(r.mode);
    EXPECT_EQ(sw->drawPrimitive, swClipPrimitiveTable[r.row]) << r.row;
  }
  // No batch: nothing is chosen.
  gc->swInput.ready = 0;
  // The last row left a clipping routine in drawPrimitive, so this also checks that a draw without
  // a batch replaces it.
  EXPECT_TRUE(draw(GL_TRIANGLES).empty());
  EXPECT_EQ(sw->drawPrimitive, nopArgBytes0);
}

TEST_F(SwAssembly, OutlinesRestartTheStipple) {
  gc->polygonBackMode = GL_LINE;
  numbered(6);
  // Expected counts for 6 vertices: separate triangles restart for each triangle and separate
  // lines for each segment, strips once. The quads give one whole quad, whose two triangles share
  // a single restart.
  struct Row {
    uint32_t mode;
    int restarts;
  };
  // A recording triangle routine that counts stipple restarts.
  static int restarts;
  // Starting at 1 means that a restart is counted only if the assembly itself clears the field.
  sw->stippleContinues = 1;
  for (const Row& r : {Row{GL_TRIANGLES, 2}, Row{GL_TRIANGLE_STRIP, 1}, Row{GL_QUADS, 1}, Row{GL_LINES, 3},
                       Row{GL_LINE_STRIP, 1}}) {
    restarts = 0;
    calls.clear();
    gc->swHooks.prepareDraw(gc.get(), r.mode);
    // The counting routines go in between the two hooks, so they are in place when drawEncoder
    // assembles. Each sets the field back to 1, so a following call counts only after another
    // clear. The lambdas capture nothing, which is why the counter is static.
    sw->polygonRoutine = [](GlContext* g, SwVertex*, SwVertex*, SwVertex*) {
      if (!g->swContext->stippleContinues) ++restarts;
      g->swContext->stippleContinues = 1;
    };
    sw->lineRoutine = [](GlContext* g, SwVertex*, SwVertex*) {
      if (!g->swContext->stippleContinues) ++restarts;
      g->swContext->stippleContinues = 1;
    };
    gc->swHooks.drawEncoder(gc.get());
    EXPECT_EQ(restarts, r.restarts) << r.mode;
  }
}

// Unpacking: position and 1/w, colours, point size, fog, texture sets with
// their missing components, two-sided back colours.
TEST_F(SwAssembly, AVertexIsUnpackedFromItsLayout) {
  // x y z 1/w | size | colour | secondary | back colour | back secondary | fog | t0 (s) | t1 (s t) | t2 (s t r q)
  floats = {10, 20, 0.25f, 0.5f,  // position
            3,                    // point size
            1, 0, 0, 1,           // colour
            0, 1, 0, 1,           // secondary colour
            0, 0, 1, 1,           // back colour
            1, 0, 1, 0,           // back secondary colour
            0.75f,                // fog
            7, 8, 9, 4, 5, 6, 7};
  SwVertexInput& in = gc->swInput;
  std::memset(in.present, 0, sizeof in.present);
  // Byte offsets into the floats above, in slot order: point size, colour, secondary, back colour,
  // back secondary, fog, then three texture sets. The position takes bytes 0 to 15, and the 29
  // floats make the stride of 116.
  const uint32_t offsets[] = {16, 20, 36, 52, 68, 84, 88, 92, 100};
  for (int s = 0; s < 9; ++s) in.present[s] = 1, in.offsets[s] = offsets[s];
  in.textureComponents[0] = 1, in.textureComponents[1] = 2, in.textureComponents[2] = 4;
  in.stride = 116;
  in.layoutFlags = 0x4 | 0x20 | 0x40 | 0x80 | 0x2000 | (3 << 8) | (3 << 16) | (0 << 18) | (2 << 20);
  setCodes({}, 1);
  struct Row {
    const char* what;
    uint8_t lighting, twoSide, fog;
    float back[4], backSecondary[4], fogCoord;
  };
  const Row rows[] = {
      {"two-sided lighting", 1, 1, 1, {0, 0, 1, 1}, {1, 0, 1, 0}, 0.75f},
      {"one-sided: back colours are the front ones", 1, 0, 0, {1, 0, 0, 1}, {0, 1, 0, 1}, -1.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gc->enables.lighting = r.lighting, gc->lighting.twoSide = r.twoSide, gc->enables.fog = r.fog;
    ASSERT_TRUE(swBindVertexBatch(gc.get()));
    // The mask is the same for both rows: lighting, two-sidedness and fog change what the fetch
    // stores, not the bound attributes.
    EXPECT_EQ(sw->attributeMask, 0x1u | 0x2 | 0x4 | 0x8 | 0x10 | 0xE0 | (1u << 15) | (3u << 17));
    SwVertex v;
    // A marker value: with fog off the fetch leaves the field alone, so the second row expects -1
    // back.
    v.fogCoord = -1.0f;
    swFetchVertex(gc.get(), in.vertices, &v, 0);
    EXPECT_EQ(v.edgeFlag, 0);
    // w is the reciprocal of the stored 1/w: 1 / 0.5 = 2.
    EXPECT_EQ(std::vector<float>({v.x, v.y, v.z, v.invW, v.w, v.pointSize}),
              std::vector<float>({10, 20, 0.25f, 0.5f, 2.0f, 3}));
    EXPECT_EQ(v.color, v.frontColor);
    EXPECT_EQ(v.secondaryColor, v.frontSecondaryColor);
    EXPECT_EQ(std::vector<float>(v.frontColor, v.frontColor + 4), std::vector<float>({1, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(v.frontSecondaryColor, v.frontSecondaryColor + 4), std::vector<float>({0, 1, 0, 1}));
    EXPECT_EQ(std::vector<float>(v.backColor, v.backColor + 4), std::vector<float>(r.back, r.back + 4));
    EXPECT_EQ(std::vector<float>(v.backSecondaryColor, v.backSecondaryColor + 4),
              std::vector<float>(r.backSecondary, r.backSecondary + 4));
    EXPECT_EQ(v.fogCoord, r.fogCoord);
    EXPECT_EQ(std::vector<float>(v.texCoord[0], v.texCoord[0] + 4), std::vector<float>({7, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(v.texCoord[1], v.texCoord[1] + 4), std::vector<float>({8, 9, 0, 1}));
    EXPECT_EQ(std::vector<float>(v.texCoord[2], v.texCoord[2] + 4), std::vector<float>({4, 5, 6, 7}));
  }
  // Without secondary colour: (0, 0, 0, 1); without colour: white.
  in.present[1] = in.present[2] = 0;
  // The batch is bound again because the fetch works from what the binding recorded, not from the
  // changed layout.
  ASSERT_TRUE(swBindVertexBatch(gc.get()));
  SwVertex v;
  swFetchVertex(gc.get(), in.vertices, &v, 1);
  EXPECT_EQ(v.edgeFlag, 1);
  EXPECT_EQ(v.pointSize, 3.0f);
  EXPECT_EQ(std::vector<float>(v.frontSecondaryColor, v.frontSecondaryColor + 4), std::vector<float>({0, 0, 0, 1}));
  EXPECT_EQ(std::vector<float>(v.frontColor, v.frontColor + 4), std::vector<float>({1, 1, 1, 1}));
  // Eight units of coordinates are all fetched.
  for (int u = 0; u < 8; ++u) in.present[6 + u] = 1, in.offsets[6 + u] = 16, in.textureComponents[u] = 4;
  ASSERT_TRUE(swBindVertexBatch(gc.get()));
  swFetchVertex(gc.get(), in.vertices, &v, 1);
  EXPECT_EQ(sw->attributes.textureSets, 8);
  EXPECT_EQ(v.texCoord[7][0], 3.0f);
  // A copy's colour pointers designate its own colours.
  SwVertex copy;
  // A plain member-wise copy would leave the pointers aimed at v's arrays.
  swCopyVertex(&copy, &v);
  EXPECT_EQ(copy.color, copy.frontColor);
  EXPECT_EQ(copy.secondaryColor, copy.frontSecondaryColor);
}

// An indexed batch draws as its plain twin: the same vertices stored in
// reverse order and indexed from the last to the first, for every mode, with
// and without clip codes, filled and outlined.
TEST_F(SwAssembly, IndexedBatchesDrawAsTheirPlainTwins) {
  // The first vertex, at x = -50, lies left of the viewport set below and is the one with code
  // 0x1.
  const std::vector<std::vector<float>> p = {{-50, 50}, {50, 0}, {100, 50}, {50, 100}, {0, 90}, {20, 20}};
  const std::vector<uint32_t> clipped = {0x1, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> flags = {1, 0, 1, 1, 0, 1};
  gc->viewport = {0, 0, 100, 100};
  gc->depthRange[1] = 1.0f;
  // The transform is derived from the viewport and depth range, so it is recomputed after both are
  // set.
  swUpdateViewportTransform(sw->workArea, gc.get());
  for (uint32_t mode = GL_POINTS; mode <= GL_POLYGON; ++mode) {
    for (uint32_t polygonMode : {GL_FILL, GL_LINE}) {
      for (bool clip : {false, true}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << " polygon mode " << std::hex << polygonMode << " clip "
                                        << clip);
        gc->polygonFrontMode = polygonMode;
        positions(p, clip ? clipped : std::vector<uint32_t>{});
        edgeFlags(flags);
        // The previous pass ended with an indexed batch; its count must be cleared for the plain
        // draw.
        gc->drawDescription.indexCount = 0;
        const std::vector<SwCall> plain = draw(mode);
        std::vector<std::vector<float>> reversed(p.rbegin(), p.rend());
        std::vector<uint32_t> codes(clipped.rbegin(), clipped.rend());
        positions(reversed, clip ? codes : std::vector<uint32_t>{});
        edgeFlags(std::vector<uint8_t>(flags.rbegin(), flags.rend()));
        // Codes and flags are reversed along with the positions, so index 5 finds p[0] with its
        // own code and flag.
        indexed(std::vector<uint16_t>{5, 4, 3, 2, 1, 0}, GL_UNSIGNED_SHORT);
        const std::vector<SwCall> viaIndices = draw(mode);
        // Two empty lists would match without testing anything, and the equal sizes keep the loop
        // below in range.
        ASSERT_FALSE(plain.empty());
        ASSERT_EQ(viaIndices.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) {
          // Positions are compared rather than vertex numbers, which differ between the twins by
          // design.
          EXPECT_EQ(viaIndices[i].x, plain[i].x) << i;
          EXPECT_EQ(viaIndices[i].y, plain[i].y) << i;
          EXPECT_EQ(viaIndices[i].edge, plain[i].edge) << i;
        }
      }
    }
  }
}

// The middle vertex belongs to both segments, so the second must carry the values of V1 and V2 at
// its two ends, 0.1 and 0.2, not one value for both.
TEST_F(SwAssembly, SmoothLineStripsCarryEachVertexsColour) {
  positions({{0, 0}, {1, 0}, {2, 0}});
  const std::vector<SwCall> got = draw(GL_LINE_STRIP);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].red, (std::vector<float>{0.1f, 0.2f})) << "green to blue: the second segment from V1 to V2";
}

}  // namespace
}  // namespace zticd
