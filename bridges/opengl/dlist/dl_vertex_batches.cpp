// Folding glBegin/glEnd runs into vertex batches at glEndList. A run
// qualifies when its first vertex gives each attribute at most once, every
// later vertex gives only attributes the first one gave, and nothing but
// attribute and vertex nodes lies inside it; its vertices are then laid out
// in the first vertex's order with the position last, as the immediate
// vertex path lays them out.
#include "dlist/dl_vertex_batches.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "dlist/dl_arena.h"
#include "dlist/dl_execute.h"

namespace zticd {

namespace {

constexpr uint32_t kSlotPosition = 0;

// One attribute or position node as a stream: its code, slot, words and
// where its values start in the payload.
struct Stream {
  uint32_t code;
  uint32_t slot;
  uint32_t words;
  uint32_t valueOffset;
};

enum class NodeKind { kAttribute, kPosition, kOther };

uint32_t payloadWord(const DlNode* n, uint32_t i) {
  uint32_t v;
  std::memcpy(&v, dlNodePayload(const_cast<DlNode*>(n)) + 4 * i, 4);
  return v;
}

Stream texStream(uint32_t unit, uint32_t size, uint32_t valueOffset) {
  const uint32_t base = size == 2 ? 7 : size == 3 ? 15 : 23;
  return Stream{base + unit, 8 + unit, size, valueOffset};
}

// kOther for every node that ends a run's folding.
NodeKind classify(const DlNode* n, Stream* s) {
  switch (n->opcode) {
    case 25: *s = Stream{0, kSlotPosition, 2, 0}; return NodeKind::kPosition;
    case 26: *s = Stream{1, kSlotPosition, 3, 0}; return NodeKind::kPosition;
    case 27: *s = Stream{2, kSlotPosition, 4, 0}; return NodeKind::kPosition;
    case 11: *s = Stream{3, 3, 3, 0}; return NodeKind::kAttribute;
    case 12: *s = Stream{4, 3, 4, 0}; return NodeKind::kAttribute;
    case 13: *s = Stream{5, 3, 1, 0}; return NodeKind::kAttribute;
    case 17: *s = Stream{6, 2, 3, 0}; return NodeKind::kAttribute;
    case 177: *s = Stream{32, 4, 3, 0}; return NodeKind::kAttribute;
    case 174: *s = Stream{33, 5, 1, 0}; return NodeKind::kAttribute;
    case 22: *s = texStream(0, 2, 0); return NodeKind::kAttribute;
    case 23: *s = texStream(0, 3, 0); return NodeKind::kAttribute;
    case 24: *s = texStream(0, 4, 0); return NodeKind::kAttribute;
    case 159:
    case 160:
    case 161: {
      const uint32_t unit = payloadWord(n, 0) - GL_TEXTURE0;
      if (unit >= 8) return NodeKind::kOther;
      *s = texStream(unit, n->opcode - 157u, 1);
      return NodeKind::kAttribute;
    }
    case 207: {
      const uint32_t index = payloadWord(n, 0);
      if (index == 0 || index >= 16) return NodeKind::kOther;
      *s = Stream{34 + index, 16 + index, 4, 1};
      return NodeKind::kAttribute;
    }
    default: return NodeKind::kOther;
  }
}

// What the detection pass found in one run.
struct Run {
  DlNode* begin;
  DlNode* end;
  uint32_t count;
  DlVertexBatch header;
};

enum class Detect { kFolds, kAbandoned, kChainEnds };

// The first and later vertices of the run starting at run->begin. On
// kAbandoned, *resume is the node after the one that ended the attempt.
Detect detect(GlContext* gc, Run* run, DlNode** resume) {
  DlVertexBatch& h = run->header;
  std::memset(&h, 0, sizeof h);
  h.mode = payloadWord(run->begin, 0);
  h.primitiveCount = 1;
  DlNode* n = run->begin->next;
  if (h.mode > 13) return *resume = n, Detect::kAbandoned;
  Stream s;
  // The first vertex.
  for (;; n = n->next) {
    if (!n) return Detect::kChainEnds;
    const NodeKind kind = classify(n, &s);
    if (kind == NodeKind::kOther) return *resume = n->next, Detect::kAbandoned;
    if (h.attributeMask & (1u << s.slot)) return *resume = n->next, Detect::kAbandoned;
    h.offsets[s.slot] = h.stride;
    h.components[s.slot] = s.words;
    h.stride += s.words;
    h.attributeMask |= 1u << s.slot;
    h.kinds |= uint64_t{1} << s.code;
    h.signature = (h.signature << 6) | s.code;
    ++h.streamCount;
    if (kind == NodeKind::kPosition) break;
  }
  uint32_t count = 1;
  uint64_t vertexKinds = 0;
  for (n = n->next;; n = n->next) {
    if (!n) return Detect::kChainEnds;
    if (n->opcode == kDlOpEnd) break;
    const NodeKind kind = classify(n, &s);
    if (kind == NodeKind::kOther) return *resume = n->next, Detect::kAbandoned;
    vertexKinds |= uint64_t{1} << s.code;
    if (kind != NodeKind::kPosition) continue;
    if (vertexKinds & ~h.kinds) return *resume = n->next, Detect::kAbandoned;
    vertexKinds = 0;
    if (++count == kDlBatchMaxVertices && h.mode == GL_TRIANGLES) {
      // The rest of the run becomes a run of its own.
      DlNode* end = dlNodeNew(gc, kDlOpEnd, 0);
      DlNode* begin = end ? dlNodeNew(gc, kDlOpBegin, 4) : nullptr;
      if (!begin) return Detect::kChainEnds;
      const uint32_t triangles = GL_TRIANGLES;
      std::memcpy(dlNodePayload(begin), &triangles, 4);
      begin->next = n->next;
      end->next = begin;
      n->next = end;
      if (gc->dl.tail == n) gc->dl.tail = begin;
    }
  }
  if (vertexKinds != 0) return *resume = n->next, Detect::kAbandoned;
  run->end = n;
  run->count = count;
  return Detect::kFolds;
}

// Drops the vertices of the run that make no whole primitive; false when
// none remain (the run is gone).
bool trim(Run* run) {
  const uint32_t excess = dlModeExcess(run->header.mode, run->count);
  if (excess == 0) return true;
  const uint32_t keep = run->count - excess;
  DlNode* n = run->begin;
  if (keep != 0) {
    uint32_t positions = 0;
    for (n = n->next; positions < keep; n = n->next) {
      Stream s;
      if (n->opcode != kDlOpNop && classify(n, &s) == NodeKind::kPosition) ++positions;
      if (positions == keep) break;
    }
    n = n->next;
  }
  for (;; n = n->next) {
    n->opcode = kDlOpNop;
    if (n == run->end) break;
  }
  run->count = keep;
  return keep != 0;
}

// Lays out the run's vertices at `out` with the batch's offsets, and kills
// the run's nodes.
void fill(const Run& run, const DlVertexBatch& layout, float* out) {
  const uint32_t stride = layout.stride;
  uint32_t written = 0;  // slots given in the current vertex
  uint32_t vertex = 0;
  for (DlNode* n = run.begin;; n = n->next) {
    const bool last = n == run.end;
    if (n->opcode != kDlOpNop) {
      Stream s;
      const NodeKind kind = classify(n, &s);
      if (kind != NodeKind::kOther) {
        float* v = out + uint64_t{vertex} * stride;
        if (kind == NodeKind::kPosition) {
          // Values not given in this vertex persist from the one before.
          uint32_t missing = layout.attributeMask & ~written & ~(1u << kSlotPosition);
          for (; missing; missing &= missing - 1) {
            const uint32_t slot = static_cast<uint32_t>(__builtin_ctz(missing));
            std::memcpy(v + layout.offsets[slot], v - stride + layout.offsets[slot], 4 * layout.components[slot]);
          }
          written = 0;
          ++vertex;
        } else {
          written |= 1u << s.slot;
        }
        std::memcpy(v + layout.offsets[s.slot], dlNodePayload(n) + 4 * s.valueOffset, 4 * s.words);
      }
      n->opcode = kDlOpNop;
    }
    if (last) break;
  }
}

void releaseBatchNode(GlContext* gc, void* payload) { dlReleaseVertexBatch(gc, payload); }
void loseCurrentBatchNode(GlContext* gc, void* payload) { dlLoseCurrentVertexBatch(gc, payload); }

}  // namespace

uint32_t dlModeMinimum(uint32_t mode) {
  static constexpr uint8_t kMinimum[14] = {1, 2, 2, 2, 3, 3, 3, 4, 4, 3, 4, 4, 6, 6};
  return mode < 14 ? kMinimum[mode] : 0;
}

uint32_t dlModeExcess(uint32_t mode, uint32_t count) {
  if (count < dlModeMinimum(mode)) return count;
  switch (mode) {
    case GL_LINES:
    case GL_QUAD_STRIP: return count % 2;
    case GL_TRIANGLES: return count % 3;
    case GL_QUADS: return count % 4;
    default: return 0;
  }
}

bool dlModesMerge(uint32_t batchMode, uint32_t mode) {
  const auto line = [](uint32_t m) { return m == GL_LINES || m == GL_LINE_LOOP || m == GL_LINE_STRIP; };
  return batchMode == mode || (line(batchMode) && line(mode));
}

void dlBuildVertexBatches(GlContext* gc) {
  DlNode* created = nullptr;       // the last batch or continuation node made here
  DlVertexBatch* batch = nullptr;  // the header of its batch
  Run run;
  for (DlNode* n = gc->dl.head; n;) {
    if (n->opcode != kDlOpBegin) {
      n = n->next;
      continue;
    }
    run.begin = n;
    DlNode* resume = nullptr;
    const Detect found = detect(gc, &run, &resume);
    if (found == Detect::kChainEnds) return;
    if (found == Detect::kAbandoned) {
      n = resume;
      continue;
    }
    if (!trim(&run)) {
      n = run.end->next;
      continue;
    }
    const DlVertexBatch& h = run.header;
    const uint64_t vertexBytes = 4 * uint64_t{h.stride} * run.count;
    DlNode* node;
    float* out;
    if (created && created->next == run.begin && batch->vertexCount + run.count < kDlBatchMaxVertices &&
        batch->kinds == h.kinds && dlModesMerge(batch->mode, h.mode)) {
      node = dlNodeNew(gc, kDlOpContinuation, static_cast<uint32_t>(vertexBytes));
      if (!node) return;
      if (batch->mode != h.mode) batch->mode = GL_LINE_STRIP;
      batch->vertexCount += run.count;
      ++batch->primitiveCount;
      out = reinterpret_cast<float*>(dlNodePayload(node));
      fill(run, *batch, out);
    } else {
      node = dlNodeNew(gc, kDlOpVertexBatch, static_cast<uint32_t>(kDlBatchHeaderBytes + vertexBytes));
      if (!node) return;
      node->release = releaseBatchNode;
      node->loseCurrent = loseCurrentBatchNode;
      batch = reinterpret_cast<DlVertexBatch*>(dlNodePayload(node));
      std::memcpy(batch, &h, sizeof h);
      batch->vertexCount = run.count;
      out = reinterpret_cast<float*>(batch + 1);
      fill(run, *batch, out);
    }
    node->batchWord = h.mode;
    node->next = run.end->next;
    run.end->next = node;
    if (gc->dl.tail == run.end) gc->dl.tail = node;
    created = node;
    n = node->next;
  }
}

}  // namespace zticd
