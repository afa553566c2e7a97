// Generated geometry programs. Vertex v of the input primitive lies in
// registers v x P .. v x P + P - 1 (P the per-vertex register count rounded
// up to 4) and output register i is register i, so vertex 0 is in place
// for its emission; the others are moved there one register at a time.
#include "compiler/sc_patch_geometry.h"

#include <cstring>

#include "compiler/sc_code_words.h"

namespace zticd {

namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kNoRoom = static_cast<int32_t>(0x80004005);
constexpr ScCodeWord kMove = 0x1E27001500000200;  // 6-bit register form
constexpr uint32_t kWideSource = 0x80000200;      // 8-bit source form
constexpr uint32_t kNarrowRegisters = 64;
constexpr uint32_t kPrimitiveShift = 22;

bool hasValid(const ScMapEntry* e) {
  for (const ScMapComponent& c : e->component)
    if (c.flags & kScComponentUsed) return true;
  return false;
}

// The record of entry e of a map, taken from the pool when missing.
ScMapEntry* entryOf(ScRegisterMapHeader* header, ScMapEntry** entries, uint32_t e, BlockPool* pool) {
  if (!entries[e]) {
    void* item = scTakeMapItem(pool);
    if (!item) return nullptr;
    entries[e] = static_cast<ScMapEntry*>(item);
  }
  header->presence |= uint64_t{1} << e;
  return entries[e];
}

void dropValid(ScMapEntry* e) {
  for (ScMapComponent& c : e->component) c.flags &= static_cast<uint16_t>(~kScComponentUsed);
}

ScCodeWord moveWord(uint32_t result, uint32_t source) {
  ScCodeWord w = scSetWordBits(kMove, kScWordResult, 6, result);
  if (source < kNarrowRegisters) return scSetWordBits(w, kScWordSource0, 6, source);
  return scMakeWord(kWideSource + source, scWordHigh(w));
}

struct Writer {
  ScCodeWord* code;
  ScPatchContext* p;
  bool full = false;
  void put(ScCodeWord w) {
    if (p->words + 1 >= p->budget) {
      full = true;
      return;
    }
    code[p->words++] = w;
  }
  void moves(uint32_t from, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) put(moveWord(i, from + i));
  }
  void emit() {
    put(scWaitWord(5));
    put(kScEmitVertexWord);
  }
};

}  // namespace

int32_t scBuildGeometryMaps(const ScFinalizeContext* fc, ScCompileState* s, uint32_t* count) {
  const ScCompileState* vertex = fc->vertexStage;
  if (!vertex) return kNoRoom;
  BlockPool* pool = s->options->registerMapPool;
  uint32_t k = 0;
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    const ScMapEntry* from = vertex->outputMap.entries[e];
    const bool written = from && (vertex->outputMap.header.presence >> e & 1) && hasValid(from);
    if (!written) {
      if (s->inputMap.entries[e]) dropValid(s->inputMap.entries[e]);
      if (s->outputMap.entries[e]) dropValid(s->outputMap.entries[e]);
      continue;
    }
    ScMapEntry* in = entryOf(&s->inputMap.header, s->inputMap.entries, e, pool);
    ScMapEntry* out = in ? entryOf(&s->outputMap.header, s->outputMap.entries, e, pool) : nullptr;
    if (!out) return kOutOfMemory;
    for (uint32_t c = 0; c < 4; ++c) {
      in->component[c] = from->component[c];
      in->component[c].link = static_cast<int32_t>(k);
      out->component[c] = in->component[c];
    }
    ++k;
  }
  const uint16_t rounded = static_cast<uint16_t>((k + 3) & ~3u);
  for (ScRegisterMapHeader* h : {&s->inputMap.header, &s->outputMap.header}) {
    h->componentCount = static_cast<uint16_t>(k);
    h->roundedComponentCount = rounded;
  }
  std::memcpy(s->special.outputs, vertex->special.outputs, sizeof s->special.outputs);
  s->special.positionOutputEntry = vertex->special.positionOutputEntry;
  s->special.pointSizeEntry = vertex->special.pointSizeEntry;
  s->special.fogEntry = vertex->special.fogEntry;
  *count = k;
  return 0;
}

int32_t scEmitPassThroughGeometryProgram(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t) {
  if (!p->scratch) return kNoRoom;
  uint32_t k = 0;
  if (const int32_t rc = scBuildGeometryMaps(fc, s, &k); rc != 0) return rc;
  const uint32_t P = (k + 3) & ~3u;
  const bool lines = (s->geometryInfo >> kPrimitiveShift & 0x3F) == kScLinesWithAdjacency;
  Writer out{p->scratch + p->budget, p};
  p->words = 0;
  if (lines) {
    out.moves(P, k);       // vertex 1
    out.emit();
    out.moves(2 * P, k);   // vertex 2
  } else {
    out.put(kScEmitVertexWord);  // vertex 0
    out.moves(2 * P, k);         // vertex 2
    out.emit();
    out.moves(4 * P, k);         // vertex 4
  }
  out.emit();
  out.put(kScEndPrimitiveWord);
  if (out.full) return kNoRoom;
  // The end word closes the program where assembly writes its own.
  out.code[p->words] = scEndWord();
  p->inputCount = P / 4;
  p->outputCount = k / 4;
  p->tempCount = lines ? P : (6 * P + 3) / 4;
  return 0;
}

}  // namespace zticd
