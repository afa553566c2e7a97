// The draw encoders: the one command packet that makes the chip draw, per
// GL primitive mode and index form, written after the draw's state. Most
// modes go to the chip as they are; triangle strips with adjacency, quads
// drawn as triangles and edge-flag lists are rewritten on the CPU into
// inline index lists. The encoder of the next draw sits in function-table
// slot 5 (drawEncoder), chosen from the adapter's two encoder tables.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwBuffer;
struct HwContext;

// What the encoders read of the draw (the HwContext's cmdStart, cmdCursor
// and drawEncoderDirty complete it). Filled by hwLoadDrawParameters or by
// the capture passes.
struct DrawParameters {
  uint8_t encoderChosen;  // a table entry was chosen
  uint8_t hwRasterises;   // the render mode is GL_RENDER
  uint8_t edgeFlagRow;    // the draw uses the edge-flag row of the encoder table
  uint8_t drawIndexed;
  uint8_t quadTriangles;  // GL_QUADS are drawn as triangles
  uint8_t outlinesHidden; // every side of a polygon in line mode is hidden by the edge-flag state
  uint8_t pad0[2];
  // The flag of each vertex the draw numbers (0 = false; null: none): of
  // vertex v at v x drawEdgeFlagStride, vertex 0 being the draw's first
  // vertex for a draw without indices and vertex 0 of the arrays for an
  // indexed one.
  const uint8_t* drawEdgeFlags;
  const void* drawIndices;       // CPU address of the indices the CPU encoders read
  uint32_t drawIndexSize;        // 1, 2 or 4 bytes per index
  uint32_t drawFirst;
  uint32_t drawCount;            // vertices, or indices of an indexed draw
  uint8_t drawFlatShade;
  uint8_t pad1[3];
  uint32_t drawInstances;        // above 1 the packet is instanced
  uint32_t drawEdgeFlagStride;   // bytes between two vertices' edge flags
  // The index buffer held locked for drawIndices (null: none); released by
  // hwReleaseDrawIndices once the encoder ran.
  HwBuffer* drawIndexLock;
};

// encoderDirty bits the choice sets itself.
constexpr uint32_t kHwEncoderIndexForm = 0x1;
constexpr uint32_t kHwEncoderEdgeRow = 0x10;
constexpr uint32_t kHwEncoderQuadTriangles = 0x20;
constexpr uint32_t kHwEncoderOutlines = 0x40;

// Packet limits of the CPU-built lists.
constexpr uint32_t kHwQuadTriangleSplit = 43688;   // vertices per quads-as-triangles packet
constexpr uint32_t kHwEdgeTriangleSplit = 65535;   // positions per edge-flag triangle packet
constexpr uint32_t kHwEdgeQuadSplit = 65532;       // positions per edge-flag quad packet
constexpr uint32_t kHwInlineEntryLimit = 65535;    // entries the packet's count field holds

// The adapter's tables: entry = GL mode + 14 when indexed + 28 for the
// edge-flag row; the quad table: (mode - GL_QUADS) + 2 when indexed + 4 for
// the edge-flag row (only the GL_QUADS entries are ever chosen).
using HwDrawEncoder = void (*)(GlContext* gc);
extern const HwDrawEncoder hwDrawEncoderTable[56];
extern const HwDrawEncoder hwQuadTriangleTable[8];

void hwChooseDrawEncoder(GlContext* gc, HwContext* hw);
void hwLoadDrawParameters(HwContext* hw, GlContext* gc);
// Releases the index lock hwLoadDrawParameters took for the CPU encoders.
void hwReleaseDrawIndices(HwContext* hw);

// Sequential packets (form 3).
void hwEncodeDrawPoints(GlContext* gc);
void hwEncodeDrawLines(GlContext* gc);
void hwEncodeDrawLineLoop(GlContext* gc);
void hwEncodeDrawLineStrip(GlContext* gc);
void hwEncodeDrawTriangles(GlContext* gc);
void hwEncodeDrawTriangleStrip(GlContext* gc);
void hwEncodeDrawTriangleFan(GlContext* gc);         // between the fan bracket
void hwEncodeDrawTriangleFanPlain(GlContext* gc);    // the edge-flag row's fan
void hwEncodeDrawQuads(GlContext* gc);
void hwEncodeDrawQuadStrip(GlContext* gc);
void hwEncodeDrawPolygon(GlContext* gc);
void hwEncodeDrawLinesAdjacency(GlContext* gc);
void hwEncodeDrawLineStripAdjacency(GlContext* gc);
void hwEncodeDrawTrianglesAdjacency(GlContext* gc);
// Bound index buffer packets (form 5 or 6).
void hwEncodeIndexedPoints(GlContext* gc);
void hwEncodeIndexedLines(GlContext* gc);
void hwEncodeIndexedLineLoop(GlContext* gc);
void hwEncodeIndexedLineStrip(GlContext* gc);
void hwEncodeIndexedTriangles(GlContext* gc);
void hwEncodeIndexedTriangleStrip(GlContext* gc);
void hwEncodeIndexedTriangleFan(GlContext* gc);
void hwEncodeIndexedTriangleFanPlain(GlContext* gc);
void hwEncodeIndexedQuads(GlContext* gc);
void hwEncodeIndexedQuadStrip(GlContext* gc);
void hwEncodeIndexedPolygon(GlContext* gc);
void hwEncodeIndexedLinesAdjacency(GlContext* gc);
void hwEncodeIndexedLineStripAdjacency(GlContext* gc);
void hwEncodeIndexedTrianglesAdjacency(GlContext* gc);
// Lists built on the CPU (inline forms 1 and 2).
void hwEncodeQuadsAsTriangles(GlContext* gc);
void hwEncodeIndexedQuadsAsTriangles(GlContext* gc);
void hwEncodeTriangleStripAdjacency(GlContext* gc);
void hwEncodeIndexedTriangleStripAdjacency(GlContext* gc);
void hwEncodeEdgeFlagTriangles(GlContext* gc);
void hwEncodeIndexedEdgeFlagTriangles(GlContext* gc);
void hwEncodeEdgeFlagQuads(GlContext* gc);
void hwEncodeIndexedEdgeFlagQuads(GlContext* gc);
void hwEncodeEdgeFlagQuadStrip(GlContext* gc);
void hwEncodeIndexedEdgeFlagQuadStrip(GlContext* gc);
void hwEncodeEdgeFlagPolygon(GlContext* gc);
void hwEncodeIndexedEdgeFlagPolygon(GlContext* gc);

}  // namespace zticd
