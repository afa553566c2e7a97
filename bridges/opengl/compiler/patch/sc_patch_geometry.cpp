// Generated geometry programs. Vertex v of the input primitive lies in
// registers v x P .. v x P + P - 1 (P the per-vertex register count rounded
// up to 4) and output register i is register i, so vertex 0 is in place
// for its emission; the others are moved there one register at a time.
#include "compiler/patch/sc_patch_geometry.h"

#include <cstring>

#include "compiler/encode/sc_code_words.h"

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

constexpr uint32_t kContinuityWords = 23;
// Vertex 1's coordinate components rewritten from their difference to
// vertex 0's: fractional parts, adds, compares and multiply-adds with the
// literals 0.0 and 1.0. The narrow form's scratch registers 0-4 follow the
// input vertices; the wide form keeps them in registers 60-63.
constexpr ScCodeWord kContinuityNarrow[kContinuityWords] = {
    0x0027001000F00200, 0x003E007800000000, 0x0027009000F00201, 0x003E007800000000, 0x003E007800000004,
    0x0011010004F80201, 0x1E3F00C000000000, 0x003E007800000005, 0x0010008E00F80602, 0x0027009500000200,
    0x1E3F00403F800000, 0x003E007800000005, 0x0011018000F80202, 0x0011000004F80202, 0x003E007800000005,
    0x0007018080F80203, 0x0027001500000201, 0x003E007800000004, 0x0010008E0AF80E02, 0x003E007800000005,
    0x0007010080F80E02, 0x003E007800000005, 0x0011008000F80A01,
};
constexpr ScCodeWord kContinuityWide[kContinuityWords] = {
    0x00271E1000F00200, 0x003E007800000000, 0x00271E9000F00201, 0x003E007800000000, 0x003E007800000004,
    0x00111F0004F8F23D, 0x1E3F1EC000000000, 0x003E007800000005, 0x0010008E00F8F63E, 0x00271E950000023C,
    0x1E3F1E403F800000, 0x003E007800000005, 0x00111F8000F8F23E, 0x00111E0004F8F23E, 0x003E007800000005,
    0x00071F8080F8F23F, 0x00271E150000023D, 0x003E007800000004, 0x0010008E0AF8FE3E, 0x003E007800000005,
    0x00071F0080F8FE3E, 0x003E007800000005, 0x0011008000F8FA3C,
};
constexpr uint32_t kUsageTexCoord = 5;
constexpr uint32_t kWideScratch = 60;
constexpr uint32_t kNarrowLimit = 60;

// Words that keep their write mask: the literal load, the wait and one
// other operation.
bool keepsMask(ScCodeWord w) {
  const uint32_t op = scWordOperation(w);
  return op == 0x132B || op == 0x1F80 || op == 0x1FF0;
}

// The coordinate components of an input entry that continuity rewrites:
// the valid ones from the first valid one on, within the key's group for
// the entry's set.
uint32_t continuityMask(const ScMapEntry* e, const uint32_t* key) {
  uint32_t mask = 0;
  int32_t first = -1;
  for (uint32_t c = 0; c < 4; ++c) {
    if (!(e->component[c].flags & kScComponentUsed)) continue;
    if (first < 0) first = static_cast<int32_t>(c);
    mask |= 1u << c;
  }
  if (first < 0 || e->component[first].usage != kUsageTexCoord) return 0;
  uint32_t set = e->component[first].flags >> 10;
  if (set >= 12) set -= 12;
  if (set >= 8) return 0;
  return mask & (key[3] >> (4 * set) & 0xF);
}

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

namespace zticd {

int32_t scEmitTexCoordGeometryProgram(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t* key = fc->stages[1].lookupKey;
  if (!p->scratch || !key) return kNoRoom;
  uint32_t k = 0;
  if (const int32_t rc = scBuildGeometryMaps(fc, s, &k); rc != 0) return rc;
  const uint32_t P = (k + 3) & ~3u;
  const uint32_t n = (key[0] & 0x200) ? 2 : 3;
  const bool wide = P * n > kNarrowLimit;
  s->inputMultiplier = static_cast<uint8_t>(n);
  Writer out{p->scratch + p->budget, p};
  p->words = 0;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* entry = s->inputMap.entries[e];
    if (!entry || !(s->inputMap.header.presence >> e & 1)) continue;
    const uint32_t mask = continuityMask(entry, key);
    if (!mask) continue;
    const uint32_t reg = static_cast<uint32_t>(entry->component[0].link);
    if (p->words + 2 * kContinuityWords + 1 >= p->budget) return kNoRoom;
    ScCodeWord* b = out.code + p->words;
    std::memcpy(b, wide ? kContinuityWide : kContinuityNarrow, sizeof kContinuityNarrow);
    if (!wide) scRelocateRegisters(b, b + kContinuityWords, 0, 4, P * n, 1);
    b[0] = scSetWordBits(b[0], kScWordSource0, 6, reg);
    b[2] = scSetWordBits(b[2], kScWordSource0, 6, reg + P);
    b[22] = scSetWordBits(b[22], kScWordResult, 6, reg + P);
    b[23] = scSetWordBits(scSetWordBits(kMove, kScWordResult, 6, reg), kScWordSource0, 6, wide ? kWideScratch : P * n);
    for (uint32_t i = 0; i <= kContinuityWords; ++i)
      if (!keepsMask(b[i])) b[i] = scSetWordBits(b[i], kScWordWriteMask, 4, mask);
    p->words += kContinuityWords + 1;
    if (n == 3) {
      ScCodeWord* copy = out.code + p->words;
      std::memcpy(copy, b + 2, (kContinuityWords - 2) * sizeof(ScCodeWord));
      copy[0] = scSetWordBits(copy[0], kScWordSource0, 6, reg + 2 * P);
      copy[20] = scSetWordBits(copy[20], kScWordResult, 6, reg + 2 * P);
      p->words += kContinuityWords - 2;
    }
  }
  // The pass-through: vertex 0 is in place, the others are moved there.
  out.emit();
  for (uint32_t v = 1; v < n; ++v) {
    out.moves(v * P, k);
    out.emit();
  }
  out.put(kScEndPrimitiveWord);
  if (out.full) return kNoRoom;
  out.code[p->words] = scEndWord();
  p->inputCount = P / 4;
  p->outputCount = s->outputMap.header.roundedComponentCount / 4u;
  p->tempCount = wide ? 16 : (P * n + 4) / 4;
  return 0;
}

}  // namespace zticd

#include "compiler/patch/sc_patch_vertex.h"

namespace zticd {

namespace {

// The clip-distance subroutine: the position's w into Q and G, the
// reciprocal of Q in place, G = w x 1/w, Q = 1.0 + G, then the emission
// and the return. Both distances are positive for a vertex of finite,
// nonzero w and not a number otherwise, so such vertices are clipped.
constexpr uint32_t kClipDistanceWords = 13;
constexpr ScCodeWord kClipDistanceSubroutine[kClipDistanceWords] = {
    0x1E21029A8003FE00, 0x003E007800000005, 0x0027000000000200, 0x003E007800000000, 0x1E21029A8003FE00,
    0x003E007800000005, 0x0011000080080200, 0x003F004000000000, 0x003E007800000005, 0x0011000000080200,
    0x003E007800000005, 0x0020000000000000, 0x0020001680000000,
};
constexpr uint32_t kUsageClipDistance = 20;
constexpr uint32_t kFloatOne = 0x3F800000;
constexpr uint32_t kNoUserClipPlanes = 0x2;  // of the second compile flags

ScCodeWord withRegisters(ScCodeWord w, int32_t result, int32_t source0, int32_t source1) {
  if (result >= 0) w = scSetWordBits(w, kScWordResult, 6, static_cast<uint32_t>(result));
  if (source0 >= 0) w = scSetWordBits(w, kScWordSource0, 6, static_cast<uint32_t>(source0));
  if (source1 >= 0) w = scSetWordBits(w, kScWordSource1, 6, static_cast<uint32_t>(source1));
  return w;
}

// Room for n more jump fixups: the list is copied into a larger block.
bool growJumpFixups(ScCompileState* s, uint32_t n) {
  ScPatchContext& p = s->patch;
  if (p.jumpFixupCount + n <= p.jumpFixupCapacity) return true;
  void* block = nullptr;
  const uint32_t capacity = p.jumpFixupCount + n;
  if (s->options->allocate(capacity * sizeof(ScJumpFixup), kScHostTag, &block) != 0 || !block) return false;
  if (p.jumpFixups) {
    std::memcpy(block, p.jumpFixups, p.jumpFixupCount * sizeof(ScJumpFixup));
    s->options->free(p.jumpFixups);
  }
  p.jumpFixups = static_cast<ScJumpFixup*>(block);
  p.jumpFixupCapacity = capacity;
  return true;
}

}  // namespace

int32_t scEmitClipDistanceOutputs(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  if (!p->scratch || p->words + kClipDistanceWords + 1 >= p->budget) return kNoRoom;
  s->secondCompileFlags &= ~kNoUserClipPlanes;
  if (p->clipDistanceRegister == 0) p->clipDistanceRegister = p->tempCount * 4;
  const uint32_t G = p->clipDistanceRegister;
  const uint32_t Q = G + 1;
  // 1. The two outputs.
  const uint32_t regs[2] = {G, Q};
  for (uint32_t i = 0; i < 2; ++i) {
    uint32_t index = 0;
    ScMapEntry* entry = scNewOutputEntry(s, &index);
    if (!entry) return kOutOfMemory;
    scClaimOutputComponent(&entry->component[0], kUsageClipDistance, i, regs[i]);
  }
  // 3. The emissions call the subroutine; its calls are kept as jumps so
  // that later emitters that move code keep their distances.
  ScCodeWord* code = p->scratch + p->budget;
  const uint32_t end = p->words;
  const uint32_t entry = end + 1;
  uint32_t calls = 0;
  for (uint32_t j = 0; j < end; ++j) calls += code[j] == kScEmitVertexWord;
  if (!growJumpFixups(s, calls)) return kOutOfMemory;
  for (uint32_t j = 0; j < end; ++j) {
    if (code[j] != kScEmitVertexWord) continue;
    code[j] = scSetWordBits(kScCallWord, kScWordJumpDistance, 18, (entry - j) & 0x3FFFF);
    p->jumpFixups[p->jumpFixupCount++] = {j, entry};
  }
  // 2. The program's own end word, then the subroutine.
  const int32_t position = scPositionOutputEntry(s);
  const int32_t w = position >= 0 && s->outputMap.entries[position]
                        ? s->outputMap.entries[position]->component[0].link
                        : 0;
  const int32_t g = static_cast<int32_t>(G), q = static_cast<int32_t>(Q);
  code[end] = scEndWord();
  ScCodeWord* sub = code + entry;
  std::memcpy(sub, kClipDistanceSubroutine, sizeof kClipDistanceSubroutine);
  sub[0] = withRegisters(sub[0], q, w, -1);
  sub[2] = withRegisters(sub[2], q, q, -1);
  sub[4] = withRegisters(sub[4], g, w, -1);
  sub[6] = withRegisters(sub[6], g, g, q);
  sub[7] = scMakeWord(kFloatOne, scWordHigh(withRegisters(sub[7], q, -1, -1)));
  sub[9] = withRegisters(sub[9], q, g, q);
  // 4.
  p->words += kClipDistanceWords + 1;
  p->outputCount += 2;
  p->maxOutputRegister += 2;
  p->clipDistanceRegister += 2;
  p->tempCount += 1;
  s->result->clipPlanesPresent = 1;
  return 0;
}

}  // namespace zticd
