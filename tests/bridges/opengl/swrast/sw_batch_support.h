// A software context with a literal batch of transformed vertices in the
// back end's hand-over record, and point, line and triangle routines that
// record what the primitive routines hand them.
#pragma once

#include <string>
#include <vector>

#include "sw_test_support.h"
#include "swrast/sw_clip.h"
#include "swrast/sw_primitives.h"
#include "swrast/sw_vertex.h"

namespace zticd {

// One call of a point, line or triangle routine: its kind ('P', 'L', 'T'),
// the x of each vertex (the tests number vertices by x), each vertex's edge
// flag, the x of the provoking vertex (-1 for none) and the first vertex's
// red.
struct SwCall {
  char kind;
  std::vector<float> x;
  std::vector<int32_t> edge;
  float provoking;
  std::vector<float> y;
  std::vector<float> red;
};
inline bool operator==(const SwCall& a, const SwCall& b) {
  return a.kind == b.kind && a.x == b.x && a.edge == b.edge && a.provoking == b.provoking;
}
inline std::ostream& operator<<(std::ostream& o, const SwCall& c) {
  o << c.kind << "(";
  for (size_t i = 0; i < c.x.size(); ++i) o << (i ? " " : "") << c.x[i] << "/" << c.edge[i];
  return o << ") p" << c.provoking;
}

class SwBatchFixture : public SwFixture {
 protected:
  SwBatchFixture() {
    colorVisual(32, 0xFF0000, 0xFF00, 0xFF, 0, 0);
    install();
    batchCurrent = this;
    gc->renderMode = GL_FEEDBACK;  // nothing is locked
    gc->polygonFrontMode = gc->polygonBackMode = GL_FILL;
    gc->shadeModel = GL_SMOOTH;
    sw->pointRoutine = point;
    sw->lineRoutine = line;
    sw->polygonRoutine = triangle;
  }
  ~SwBatchFixture() override { batchCurrent = nullptr; }

  // A batch of position-and-colour vertices (layout 0x44, 32 bytes each).
  void positions(const std::vector<std::vector<float>>& p, const std::vector<uint32_t>& codes = {}) {
    floats.clear();
    for (size_t k = 0; k < p.size(); ++k) {
      const std::vector<float>& v = p[k];
      floats.insert(floats.end(), {v[0], v[1], v.size() > 2 ? v[2] : 0.5f, v.size() > 3 ? v[3] : 1.0f});
      floats.insert(floats.end(), {0.1f * static_cast<float>(k), 0.5f, 0.25f, 1.0f});
    }
    SwVertexInput& in = gc->swInput;
    in.layoutFlags = 0x44;
    std::memset(in.present, 0, sizeof in.present);
    in.present[1] = 1;
    in.offsets[1] = 16;
    in.stride = 32;
    setCodes(codes, static_cast<uint32_t>(p.size()));
  }
  // n vertices numbered by x: vertex k at (k, 10 + k).
  void numbered(uint32_t n, const std::vector<uint32_t>& codes = {}) {
    std::vector<std::vector<float>> p;
    for (uint32_t k = 0; k < n; ++k) p.push_back({static_cast<float>(k), 10.0f + static_cast<float>(k)});
    positions(p, codes);
  }
  void setCodes(const std::vector<uint32_t>& codes, uint32_t n) {
    clip = codes;
    clip.resize(n, 0);
    SwVertexInput& in = gc->swInput;
    in.vertices = reinterpret_cast<uint8_t*>(floats.data());
    in.clipCodes = clip.data();
    in.count = n;
    in.clipAnd = n ? 0xFFFFFFFFu : 0;
    in.clipOr = 0;
    for (uint32_t c : clip) in.clipAnd &= c, in.clipOr |= c;
    in.ready = 1;
  }
  void edgeFlags(const std::vector<uint8_t>& flags) {
    edges = flags;
    gc->drawDescription.edgeFlags = edges.data();
  }
  template <typename T>
  void indexed(const std::vector<T>& list, uint32_t type) {
    indexBytes.assign(reinterpret_cast<const uint8_t*>(list.data()),
                      reinterpret_cast<const uint8_t*>(list.data() + list.size()));
    gc->drawDescription.indexCount = static_cast<uint32_t>(list.size());
    gc->drawDescription.indexPointer = indexBytes.data();
    gc->drawDescription.indexType = type;
  }
  // The back end's hand-over: the draw slot, then the pending draw.
  std::vector<SwCall> draw(uint32_t mode) {
    calls.clear();
    gc->swHooks.prepareDraw(gc.get(), mode);
    sw->pointRoutine = point;
    sw->lineRoutine = line;
    sw->polygonRoutine = triangle;
    gc->swHooks.drawEncoder(gc.get());
    return calls;
  }

  static SwCall record(char kind, std::initializer_list<SwVertex*> v) {
    SwCall c{kind, {}, {}, -1.0f, {}, {}};
    for (SwVertex* p : v) {
      c.x.push_back(p->x);
      c.y.push_back(p->y);
      c.edge.push_back(p->edgeFlag);
      c.red.push_back(p->color[0]);
    }
    const SwVertex* pv = batchCurrent->sw->provokingVertex;
    if (pv) c.provoking = pv->x;
    return c;
  }
  static void point(GlContext*, SwVertex* v) { batchCurrent->calls.push_back(record('P', {v})); }
  static void line(GlContext*, SwVertex* a, SwVertex* b) { batchCurrent->calls.push_back(record('L', {a, b})); }
  static void triangle(GlContext*, SwVertex* a, SwVertex* b, SwVertex* c) {
    batchCurrent->calls.push_back(record('T', {a, b, c}));
  }

  static inline SwBatchFixture* batchCurrent = nullptr;
  std::vector<float> floats;
  std::vector<uint32_t> clip;
  std::vector<uint8_t> edges;
  std::vector<uint8_t> indexBytes;
  std::vector<SwCall> calls;
};

inline SwCall P(float a, float p) { return {'P', {a}, {1}, p, {}, {}}; }
inline SwCall L(float a, float b, float p) { return {'L', {a, b}, {1, 1}, p, {}, {}}; }
inline SwCall T(std::vector<float> x, std::vector<int32_t> e, float p) { return {'T', x, e, p, {}, {}}; }

}  // namespace zticd
