// The draw encoders, the adapter's encoder tables, the choice of the next
// draw's encoder and the load of the draw's parameters.
#include "hw/draw/hw_draw_encoders.h"

#include <algorithm>
#include <cstring>

#include "context/gl_context.h"
#include "cil/cil_resource_lock.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"

namespace zticd {

namespace {

constexpr uint32_t kGlTriangles = 4, kGlQuads = 7, kGlQuadStrip = 8, kGlPolygon = 9;
constexpr uint32_t kGlTrianglesAdjacency = 0xC, kGlTriangleStripAdjacency = 0xD;
constexpr uint32_t kGlFrontAndBack = 0x408;
constexpr uint32_t kGlLine = 0x1B01, kGlFill = 0x1B02;
constexpr uint32_t kGlFlat = 0x1D00;
constexpr uint32_t kGlRender = 0x1C00;
constexpr uint32_t kGlUnsignedByte = 0x1401, kGlUnsignedInt = 0x1405;
constexpr uint32_t kGlModes = 14;

// Header constants (primitive code and instanced bit still clear).
constexpr uint32_t kSequential = 0x8800000c;
constexpr uint32_t kSequentialStrip = 0x8800000e;
constexpr uint32_t kSequentialPolygon = 0x8820000e;
constexpr uint32_t kBound = 0x88000014;
constexpr uint32_t kBoundStrip = 0x88000016;
constexpr uint32_t kBoundPolygon = 0x88200016;
constexpr uint32_t kBound32 = 0x4;   // added: form 6 instead of 5
constexpr uint32_t kInline16 = 0x4;  // form 1
constexpr uint32_t kInline32 = 0x8;  // form 2
constexpr uint32_t kStripBit = 0x2;
constexpr uint32_t kEdgeListBit = 0x200000;
constexpr uint32_t kOpcode = 0x88000000;

// The fan bracket: register 2 of group 23 around a row-0 triangle fan.
constexpr uint32_t kFanBracketHeader = 0x25005c08;

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

inline void put(HwContext* hw, uint32_t word) { *hw->cmdCursor++ = word; }

inline uint32_t codeBits(uint32_t code) { return code << 22; }

void sequential(GlContext* gc, uint32_t code, uint32_t header) {
  HwContext* hw = hwOf(gc);
  const DrawParameters& p = hw->drawParameters;
  const bool instanced = p.drawInstances > 1;
  put(hw, header | codeBits(code) | (instanced ? 1u : 0u));
  put(hw, p.drawFirst);
  put(hw, p.drawCount);
  if (instanced) put(hw, p.drawInstances);
}

void bound(GlContext* gc, uint32_t code, uint32_t header) {
  HwContext* hw = hwOf(gc);
  const DrawParameters& p = hw->drawParameters;
  const bool instanced = p.drawInstances > 1;
  put(hw, (header + (p.drawIndexSize == 4 ? kBound32 : 0u)) | codeBits(code) | (instanced ? 1u : 0u));
  put(hw, 0);
  put(hw, p.drawCount);
  if (instanced) put(hw, p.drawInstances);
}

void fanBracketOpen(HwContext* hw) {
  put(hw, kFanBracketHeader);
  put(hw, 0xFFFFFFFFu);
}
void fanBracketClose(HwContext* hw) {
  put(hw, kFanBracketHeader);
  put(hw, 0);
}

// The index value at draw position k of the CPU copy of the indices.
inline uint32_t indexAt(const DrawParameters& p, uint32_t k) {
  const uint8_t* base = static_cast<const uint8_t*>(p.drawIndices);
  if (p.drawIndexSize == 1) return base[k];
  if (p.drawIndexSize == 2) {
    uint16_t v;
    std::memcpy(&v, base + 2 * static_cast<size_t>(k), 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, base + 4 * static_cast<size_t>(k), 4);
  return v;
}

// Writes inline entries: two 16-bit entries per word, the earlier in the
// lower half, or one 32-bit entry per word.
struct EntryWriter {
  HwContext* hw;
  bool wide;
  bool half = false;
  uint32_t low = 0;
  void add(uint32_t v) {
    if (wide) {
      put(hw, v);
    } else if (!half) {
      low = v & 0xFFFF;
      half = true;
    } else {
      put(hw, low | (v & 0xFFFF) << 16);
      half = false;
    }
  }
  void end() {
    if (half) put(hw, low);
    half = false;
  }
};

// The vertex number or index value of draw position k.
inline uint32_t entryAt(const DrawParameters& p, bool indexed, uint32_t k) {
  return indexed ? indexAt(p, k) : p.drawFirst + k;
}

// True when some entry of positions [0, n) exceeds `limit`: such lists go in
// 32-bit entries, so no vertex number is cut to 16 bits.
bool anyEntryAbove(const DrawParameters& p, bool indexed, uint32_t n, uint32_t limit) {
  if (!n) return false;
  if (!indexed) return p.drawFirst + (n - 1) > limit || p.drawFirst + (n - 1) < p.drawFirst;
  if (p.drawIndexSize == 1 && limit >= 0xFF) return false;
  for (uint32_t k = 0; k < n; ++k)
    if (indexAt(p, k) > limit) return true;
  return false;
}

void quadsAsTriangles(GlContext* gc, bool indexed) {
  HwContext* hw = hwOf(gc);
  const DrawParameters& p = hw->drawParameters;
  if (indexed && !p.drawIndices) return;
  const uint32_t n = p.drawCount;
  const bool wide = indexed ? p.drawIndexSize == 4 : anyEntryAbove(p, false, n, 0xFFFF);
  for (uint32_t start = 0; start < n; start += kHwQuadTriangleSplit) {
    const uint32_t run = std::min(kHwQuadTriangleSplit, n - start);
    const uint32_t quads = run / 4;
    if (!quads) break;
    put(hw, kOpcode | kStripBit | (wide ? kInline32 : kInline16) | codeBits(4) | (6 * quads) << 5);
    EntryWriter w{hw, wide};
    for (uint32_t q = 0; q < quads; ++q) {
      const uint32_t k = start + 4 * q;
      const uint32_t a = entryAt(p, indexed, k), b = entryAt(p, indexed, k + 1);
      const uint32_t c = entryAt(p, indexed, k + 2), d = entryAt(p, indexed, k + 3);
      w.add(a);
      w.add(b);
      w.add(c);
      w.add(a);
      w.add(c);
      w.add(d);
    }
    w.end();
  }
}

// The six draw positions of triangle i of a strip with adjacency of t
// triangles: first, adjacent of edge 1-2, second, adjacent of edge 2-3,
// third, adjacent of edge 3-1 (0-based positions).
void adjacencyPositions(uint32_t i, uint32_t t, uint32_t out[6]) {
  // Vertices and adjacent vertices as numbered from 1.
  uint32_t v1, v2, v3, a12, a23, a31;
  if (t == 1) {
    v1 = 1, v2 = 3, v3 = 5, a12 = 2, a23 = 6, a31 = 4;
  } else if (i == 0) {
    v1 = 1, v2 = 3, v3 = 5, a12 = 2, a23 = 7, a31 = 4;
  } else if (i == t - 1) {
    if (i & 1)
      v1 = 2 * i + 3, v2 = 2 * i + 1, v3 = 2 * i + 5, a12 = 2 * i - 1, a23 = 2 * i + 4, a31 = 2 * i + 6;
    else
      v1 = 2 * i + 1, v2 = 2 * i + 3, v3 = 2 * i + 5, a12 = 2 * i - 1, a23 = 2 * i + 6, a31 = 2 * i + 4;
  } else if (i & 1) {
    v1 = 2 * i + 3, v2 = 2 * i + 1, v3 = 2 * i + 5, a12 = 2 * i - 1, a23 = 2 * i + 4, a31 = 2 * i + 7;
  } else {
    v1 = 2 * i + 1, v2 = 2 * i + 3, v3 = 2 * i + 5, a12 = 2 * i - 1, a23 = 2 * i + 7, a31 = 2 * i + 4;
  }
  const uint32_t ordered[6] = {v1, a12, v2, a23, v3, a31};
  for (int j = 0; j < 6; ++j) out[j] = ordered[j] - 1;
}

// Triangles of a strip with adjacency per packet: the count field holds
// 65,535 entries, so longer strips go in packets of 10,922 triangles.
constexpr uint32_t kAdjacencyTrianglesPerPacket = kHwInlineEntryLimit / 6;

void triangleStripAdjacency(GlContext* gc, bool indexed) {
  HwContext* hw = hwOf(gc);
  const DrawParameters& p = hw->drawParameters;
  // Fewer than six positions make no triangle: nothing is drawn.
  if (p.drawCount < 6) return;
  if (indexed && !p.drawIndices) return;
  const uint32_t t = p.drawCount / 2 - 2;
  const bool wide = indexed ? p.drawIndexSize == 4 : anyEntryAbove(p, false, p.drawCount, 0xFFFF);
  for (uint32_t first = 0; first < t; first += kAdjacencyTrianglesPerPacket) {
    const uint32_t run = std::min(kAdjacencyTrianglesPerPacket, t - first);
    put(hw, kOpcode | (wide ? kInline32 : kInline16) | codeBits(11) | (6 * run) << 5);
    EntryWriter w{hw, wide};
    for (uint32_t i = first; i < first + run; ++i) {
      uint32_t positions[6];
      adjacencyPositions(i, t, positions);
      for (uint32_t k : positions) w.add(entryAt(p, indexed, k));
    }
    w.end();
  }
}

// An edge-flag list: one entry per position with the flag in the top bit
// (set when the edge flag of the position's vertex is false), in runs of
// `split` positions when the draw has more than `single`. The flag belongs
// to the vertex the entry names, not to the position: an index list names
// vertices in any order, and one position may repeat a vertex (the merged
// triangles of a multi-draw hold more positions than there are flags).
void edgeFlagList(GlContext* gc, bool indexed, uint32_t code, uint32_t stripBit, uint32_t single, uint32_t split) {
  HwContext* hw = hwOf(gc);
  const DrawParameters& p = hw->drawParameters;
  if (indexed && !p.drawIndices) return;
  uint32_t n = p.drawCount;
  // A polygon is never split; the count field bounds it.
  if (!split) n = std::min(n, kHwInlineEntryLimit);
  // The index keeps 15 bits beside the flag in 16-bit entries: larger
  // values go in 32-bit entries.
  const bool wide = (indexed && p.drawIndexSize == 4) || anyEntryAbove(p, indexed, n, 0x7FFF);
  const uint32_t flagBit = wide ? 0x80000000u : 0x8000u;
  const uint32_t runLength = split && n > single ? split : std::max(n, 1u);
  for (uint32_t start = 0; start < n; start += runLength) {
    const uint32_t run = std::min(runLength, n - start);
    put(hw, kOpcode | kEdgeListBit | stripBit | (wide ? kInline32 : kInline16) | codeBits(code) | run << 5);
    EntryWriter w{hw, wide};
    for (uint32_t k = start; k < start + run; ++k) {
      const uint32_t entry = entryAt(p, indexed, k);
      const uint64_t vertex = indexed ? entry : k;
      const bool flag = !p.drawEdgeFlags || p.drawEdgeFlags[vertex * p.drawEdgeFlagStride] != 0;
      w.add(entry | (flag ? 0u : flagBit));
    }
    w.end();
  }
}

// Quads per packet of a quad strip's edge-flag list: four entries each, in
// packets the count field holds.
constexpr uint32_t kStripQuadsPerPacket = kHwEdgeQuadSplit / 4;

// A quad strip as an edge-flag quad list: quad k of the strip takes its
// positions 2k + 2, 2k, 2k + 1, 2k + 3 (the strip's winding, and its last
// vertex 2k + 3 last, where flat shading reads a quad's colour), so its four
// sides are the quad's sides and no diagonal. GL gives a strip no edge
// flags: every side is drawn, the side that quad k shares with quad k + 1
// (the one from its fourth position) once, by the later quad.
void quadStripEdgeList(GlContext* gc, bool indexed) {
  HwContext* hw = hwOf(gc);
  const DrawParameters& p = hw->drawParameters;
  if (indexed && !p.drawIndices) return;
  const uint32_t n = p.drawCount & ~1u;
  if (n < 4) return;
  const uint32_t quads = n / 2 - 1;
  const bool wide = (indexed && p.drawIndexSize == 4) || anyEntryAbove(p, indexed, n, 0x7FFF);
  const uint32_t flagBit = wide ? 0x80000000u : 0x8000u;
  for (uint32_t first = 0; first < quads; first += kStripQuadsPerPacket) {
    const uint32_t run = std::min(kStripQuadsPerPacket, quads - first);
    put(hw, kOpcode | kEdgeListBit | kStripBit | (wide ? kInline32 : kInline16) | codeBits(7) | (4 * run) << 5);
    EntryWriter w{hw, wide};
    for (uint32_t q = first; q < first + run; ++q) {
      const uint32_t k = 2 * q;
      w.add(entryAt(p, indexed, k + 2));
      w.add(entryAt(p, indexed, k));
      w.add(entryAt(p, indexed, k + 1));
      w.add(entryAt(p, indexed, k + 3) | (q + 1 < quads ? flagBit : 0u));
    }
    w.end();
  }
}

bool isPolygonMode(uint32_t mode) {
  return (mode >= kGlTriangles && mode <= kGlPolygon) || mode == kGlTrianglesAdjacency ||
         mode == kGlTriangleStripAdjacency;
}

const AdapterInfo* adapterInfoOf(const HwContext* hw) { return hw->adapter ? hw->adapter->info : nullptr; }

// The element size of the bound index buffer: bytes are widened to 16 bits.
uint32_t boundIndexSize(uint32_t indexType) { return indexType == kGlUnsignedInt ? 4 : 2; }

}  // namespace

void hwEncodeDrawPoints(GlContext* gc) { sequential(gc, 1, kSequential); }
void hwEncodeDrawLines(GlContext* gc) { sequential(gc, 2, kSequential); }
void hwEncodeDrawLineLoop(GlContext* gc) { sequential(gc, 0, kSequential); }
void hwEncodeDrawLineStrip(GlContext* gc) { sequential(gc, 15, kSequential); }
void hwEncodeDrawTriangles(GlContext* gc) { sequential(gc, 4, kSequential); }
void hwEncodeDrawTriangleStrip(GlContext* gc) { sequential(gc, 13, kSequentialStrip); }
void hwEncodeDrawTriangleFan(GlContext* gc) {
  fanBracketOpen(hwOf(gc));
  sequential(gc, 14, kSequentialStrip);
  fanBracketClose(hwOf(gc));
}
void hwEncodeDrawTriangleFanPlain(GlContext* gc) { sequential(gc, 14, kSequentialStrip); }
void hwEncodeDrawQuads(GlContext* gc) { sequential(gc, 7, kSequentialStrip); }
void hwEncodeDrawQuadStrip(GlContext* gc) { sequential(gc, 8, kSequentialStrip); }
void hwEncodeDrawPolygon(GlContext* gc) { sequential(gc, 14, kSequentialPolygon); }
void hwEncodeDrawLinesAdjacency(GlContext* gc) { sequential(gc, 9, kSequential); }
void hwEncodeDrawLineStripAdjacency(GlContext* gc) { sequential(gc, 10, kSequential); }
void hwEncodeDrawTrianglesAdjacency(GlContext* gc) { sequential(gc, 11, kSequential); }

void hwEncodeIndexedPoints(GlContext* gc) { bound(gc, 1, kBound); }
void hwEncodeIndexedLines(GlContext* gc) { bound(gc, 2, kBound); }
void hwEncodeIndexedLineLoop(GlContext* gc) { bound(gc, 0, kBound); }
void hwEncodeIndexedLineStrip(GlContext* gc) { bound(gc, 15, kBound); }
void hwEncodeIndexedTriangles(GlContext* gc) { bound(gc, 4, kBound); }
void hwEncodeIndexedTriangleStrip(GlContext* gc) { bound(gc, 13, kBoundStrip); }
void hwEncodeIndexedTriangleFan(GlContext* gc) {
  fanBracketOpen(hwOf(gc));
  bound(gc, 14, kBoundStrip);
  fanBracketClose(hwOf(gc));
}
void hwEncodeIndexedTriangleFanPlain(GlContext* gc) { bound(gc, 14, kBoundStrip); }
void hwEncodeIndexedQuads(GlContext* gc) { bound(gc, 7, kBoundStrip); }
void hwEncodeIndexedQuadStrip(GlContext* gc) { bound(gc, 8, kBoundStrip); }
void hwEncodeIndexedPolygon(GlContext* gc) { bound(gc, 14, kBoundPolygon); }
void hwEncodeIndexedLinesAdjacency(GlContext* gc) { bound(gc, 9, kBound); }
void hwEncodeIndexedLineStripAdjacency(GlContext* gc) { bound(gc, 10, kBound); }
void hwEncodeIndexedTrianglesAdjacency(GlContext* gc) { bound(gc, 11, kBound); }

void hwEncodeQuadsAsTriangles(GlContext* gc) { quadsAsTriangles(gc, false); }
void hwEncodeIndexedQuadsAsTriangles(GlContext* gc) { quadsAsTriangles(gc, true); }
void hwEncodeTriangleStripAdjacency(GlContext* gc) { triangleStripAdjacency(gc, false); }
void hwEncodeIndexedTriangleStripAdjacency(GlContext* gc) { triangleStripAdjacency(gc, true); }
void hwEncodeEdgeFlagTriangles(GlContext* gc) {
  edgeFlagList(gc, false, 4, 0, kHwEdgeTriangleSplit, kHwEdgeTriangleSplit);
}
void hwEncodeIndexedEdgeFlagTriangles(GlContext* gc) {
  edgeFlagList(gc, true, 4, 0, kHwEdgeTriangleSplit, kHwEdgeTriangleSplit);
}
void hwEncodeEdgeFlagQuads(GlContext* gc) { edgeFlagList(gc, false, 7, kStripBit, kHwInlineEntryLimit, kHwEdgeQuadSplit); }
void hwEncodeIndexedEdgeFlagQuads(GlContext* gc) {
  edgeFlagList(gc, true, 7, kStripBit, kHwInlineEntryLimit, kHwEdgeQuadSplit);
}
void hwEncodeEdgeFlagQuadStrip(GlContext* gc) { quadStripEdgeList(gc, false); }
void hwEncodeIndexedEdgeFlagQuadStrip(GlContext* gc) { quadStripEdgeList(gc, true); }
void hwEncodeEdgeFlagPolygon(GlContext* gc) { edgeFlagList(gc, false, 14, kStripBit, 0, 0); }
void hwEncodeIndexedEdgeFlagPolygon(GlContext* gc) { edgeFlagList(gc, true, 14, kStripBit, 0, 0); }

// Row 0 and row 1 (edge flags), each without and with indices.
extern const HwDrawEncoder hwDrawEncoderTable[56] = {
    // row 0, without indices
    hwEncodeDrawPoints, hwEncodeDrawLines, hwEncodeDrawLineLoop, hwEncodeDrawLineStrip, hwEncodeDrawTriangles,
    hwEncodeDrawTriangleStrip, hwEncodeDrawTriangleFan, hwEncodeDrawQuads, hwEncodeDrawQuadStrip,
    hwEncodeDrawPolygon, hwEncodeDrawLinesAdjacency, hwEncodeDrawLineStripAdjacency,
    hwEncodeDrawTrianglesAdjacency, hwEncodeTriangleStripAdjacency,
    // row 0, indexed
    hwEncodeIndexedPoints, hwEncodeIndexedLines, hwEncodeIndexedLineLoop, hwEncodeIndexedLineStrip,
    hwEncodeIndexedTriangles, hwEncodeIndexedTriangleStrip, hwEncodeIndexedTriangleFan, hwEncodeIndexedQuads,
    hwEncodeIndexedQuadStrip, hwEncodeIndexedPolygon, hwEncodeIndexedLinesAdjacency,
    hwEncodeIndexedLineStripAdjacency, hwEncodeIndexedTrianglesAdjacency, hwEncodeIndexedTriangleStripAdjacency,
    // row 1, without indices
    hwEncodeDrawPoints, hwEncodeDrawLines, hwEncodeDrawLineLoop, hwEncodeDrawLineStrip, hwEncodeEdgeFlagTriangles,
    hwEncodeDrawTriangleStrip, hwEncodeDrawTriangleFanPlain, hwEncodeEdgeFlagQuads, hwEncodeEdgeFlagQuadStrip,
    hwEncodeEdgeFlagPolygon, hwEncodeDrawLinesAdjacency, hwEncodeDrawLineStripAdjacency,
    hwEncodeDrawTrianglesAdjacency, hwEncodeTriangleStripAdjacency,
    // row 1, indexed
    hwEncodeIndexedPoints, hwEncodeIndexedLines, hwEncodeIndexedLineLoop, hwEncodeIndexedLineStrip,
    hwEncodeIndexedEdgeFlagTriangles, hwEncodeIndexedTriangleStrip, hwEncodeIndexedTriangleFanPlain,
    hwEncodeIndexedEdgeFlagQuads, hwEncodeIndexedEdgeFlagQuadStrip, hwEncodeIndexedEdgeFlagPolygon,
    hwEncodeIndexedLinesAdjacency, hwEncodeIndexedLineStripAdjacency, hwEncodeIndexedTrianglesAdjacency,
    hwEncodeIndexedTriangleStripAdjacency,
};

// GL_QUADS and GL_QUAD_STRIP, without and with indices, in both rows; the
// GL_QUAD_STRIP entries are never chosen.
extern const HwDrawEncoder hwQuadTriangleTable[8] = {
    hwEncodeQuadsAsTriangles, nullptr, hwEncodeIndexedQuadsAsTriangles, nullptr,
    hwEncodeQuadsAsTriangles, nullptr, hwEncodeIndexedQuadsAsTriangles, nullptr,
};

void hwChooseDrawEncoder(GlContext* gc, HwContext* hw) {
  DrawParameters& p = hw->drawParameters;
  const DrawDescription& r = gc->drawDescription;
  const uint32_t mode = gc->currentDrawMode;
  const bool bothFill = gc->polygonFrontMode == kGlFill && gc->polygonBackMode == kGlFill;
  const uint8_t indexed = r.indexCount != 0;
  // Outside fill mode a quad's diagonal is no side of it: quads and quad
  // strips take the edge-flag row (the chip draws their four sides) also
  // without flags.
  const uint8_t edgeRow = !bothFill && (r.edgeFlags != nullptr || mode == kGlQuads || mode == kGlQuadStrip);
  // Quads as triangles number their vertices in 16 bits: a draw without
  // indices of more than 65,536 vertices keeps its quads.
  const bool numbered = indexed || r.vertexCount <= r.firstVertex || r.vertexCount - r.firstVertex <= 0x10000;
  const uint8_t quads = numbered && hwQuadsAsTrianglesWanted(gc) ? 1 : 0;
  if (indexed != p.drawIndexed) hw->drawEncoderDirty |= kHwEncoderIndexForm;
  if (edgeRow != p.edgeFlagRow) hw->drawEncoderDirty |= kHwEncoderEdgeRow;
  if (quads != p.quadTriangles) hw->drawEncoderDirty |= kHwEncoderQuadTriangles;
  // The edge-flag state is read with the polygon modes: a change of it
  // chooses again.
  const uint8_t outlinesOnly = gc->polygonFrontMode == kGlLine && gc->polygonBackMode == kGlLine &&
                               !gc->currentEdgeFlag && !r.edgeFlags;
  if (outlinesOnly != p.outlinesHidden) hw->drawEncoderDirty |= kHwEncoderOutlines;
  p.drawIndexed = indexed;
  p.edgeFlagRow = edgeRow;
  p.quadTriangles = quads;
  p.outlinesHidden = outlinesOnly;
  if (!hw->drawEncoderDirty) return;

  HwDrawEncoder encoder = nullptr;
  const AdapterInfo* info = adapterInfoOf(hw);
  const auto* table = info ? static_cast<const HwDrawEncoder*>(info->drawEncoderTable) : nullptr;
  const auto* quadTable = info ? static_cast<const HwDrawEncoder*>(info->quadTriangleTable) : nullptr;
  const bool cullsAll = gc->enables.cullFace && gc->cullFaceMode == kGlFrontAndBack;
  if (outlinesOnly && (mode == kGlTriangles || mode == kGlQuads || mode == kGlPolygon)) {
    encoder = nullptr;
  } else if (cullsAll && isPolygonMode(mode)) {
    encoder = nullptr;
  } else if (table && mode < kGlModes) {
    // Chips without encoder tables never reach an encoder: they draw nothing.
    encoder = table[mode + 14 * indexed + 28 * edgeRow];
    if (quads && quadTable && mode == kGlQuads) encoder = quadTable[(mode - kGlQuads) + 2 * indexed + 4 * edgeRow];
    p.encoderChosen = 1;
    p.hwRasterises = gc->renderMode == kGlRender ? 1 : 0;
  }
  gc->hw.device.drawEncoder = encoder ? encoder : hwNoop1;
  hw->drawEncoderDirty = 0;
}

void hwLoadDrawParameters(HwContext* hw, GlContext* gc) {
  // A lock the last draw kept is given back before a new one is taken.
  hwReleaseDrawIndices(hw);
  DrawParameters& p = hw->drawParameters;
  const DrawDescription& r = gc->drawDescription;
  const uint32_t mode = gc->currentDrawMode;
  p.drawFlatShade = gc->shadeModel == kGlFlat ? 1 : 0;
  p.drawEdgeFlagStride = r.edgeFlagStride ? r.edgeFlagStride : 1;
  // Without indices the draw's positions count from its first vertex.
  p.drawEdgeFlags = r.edgeFlags && !r.indexCount ? r.edgeFlags + uint64_t{r.firstVertex} * p.drawEdgeFlagStride
                                                 : r.edgeFlags;
  p.drawInstances = gc->instanceCount ? gc->instanceCount : 1;
  gc->instanceCount = 1;
  p.drawFirst = 0;
  p.drawIndices = nullptr;
  if (!r.indexCount) {
    p.drawIndexSize = 0;
    p.drawCount = r.vertexCount > r.firstVertex ? r.vertexCount - r.firstVertex : 0;
  } else {
    p.drawIndexSize = boundIndexSize(r.indexType);
    uint32_t count = r.indexCount;
    if (const HwBufferBinding* b = hw->indexBuffer) {
      // Only the whole indices between the binding's offset and the end of
      // the buffer are drawn.
      const uint64_t room = b->size > hw->indexBase ? (uint64_t{b->size} - hw->indexBase) / p.drawIndexSize : 0;
      count = static_cast<uint32_t>(std::min<uint64_t>(count, room));
    }
    p.drawCount = count;
    if (p.edgeFlagRow || p.quadTriangles || mode == kGlTriangleStripAdjacency) {
      if (r.indexPointer) {
        p.drawIndices = static_cast<const uint8_t*>(r.indexPointer) + r.indexOffset;
      } else if (r.indexBuffer && *r.indexBuffer) {
        HwBufferLock lock = {*r.indexBuffer, kCilLockReadOnly, nullptr, 0};
        if (hwLockBuffer(hw, &lock) && lock.address) {
          p.drawIndices = static_cast<const uint8_t*>(lock.address) + r.indexOffset;
          p.drawIndexLock = *r.indexBuffer;
        }
      }
      if (r.indexType == kGlUnsignedByte) p.drawIndexSize = 1;
    }
  }
  HwDrawParams& d = hw->draw;
  d.primitive = mode;
  d.count = p.drawCount;
  d.indexSize = r.indexCount ? p.drawIndexSize : 0;
  d.edgeFlagRow = p.edgeFlagRow;
  d.quadsAsTriangles = p.quadTriangles;
}

void hwReleaseDrawIndices(HwContext* hw) {
  DrawParameters& p = hw->drawParameters;
  if (!p.drawIndexLock) return;
  const HwBufferUnlock unlock = {p.drawIndexLock, 0};
  hwUnlockBuffer(hw, &unlock);
  p.drawIndexLock = nullptr;
  p.drawIndices = nullptr;
}

}  // namespace zticd
