// Vertex patch emitters. Every one but the attribute conversion appends its
// block at the end of the code; the conversion puts a prologue in front and
// moves the program and its fixups down.
#include "compiler/patch/sc_patch_vertex.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include "compiler/encode/sc_code_words.h"
#include "compiler/patch/sc_state_fixups.h"

namespace zticd {

namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr int32_t kNoRoom = static_cast<int32_t>(0x80004005);
constexpr uint16_t kComponentWritten = 0x2;
constexpr uint16_t kComponentSpecial = 0x20;
constexpr uint32_t kUsagePointSize = 4;
constexpr uint32_t kUsageClipDistance = 20;
constexpr uint32_t kClipPlaneWords = 14;
constexpr uint32_t kPredicateBit57 = 57;
constexpr uint32_t kPredicateBit60 = 60;

constexpr ScCodeWord w(uint32_t low, uint32_t high) { return scMakeWord(low, high); }

constexpr ScCodeWord kClipPlaneTemplate[kClipPlaneWords] = {
    w(0x1300, 0x210216),     w(0x1700, 0x210396),     w(0x1B00, 0x210316),  w(0x1F00, 0x210296),
    w(0x1301, 0x210416),     w(0x5, 0x3E0078),        w(0x204, 0x80270215), w(0x81E00, 0x80110201),
    w(0x81A01, 0x80110201),  w(0x81602, 0x110201),    w(0x5, 0x3E0078),     w(0x204, 0x270295),
    w(0x5, 0x3E0078),        w(0xC0082203, 0x10202),
};
constexpr ScCodeWord kPointSizeTemplate[6] = {
    w(0x1300, 0x210216), w(0x5, 0x3E0078),    w(0x204, 0x270015),
    w(0x204, 0x270095),  w(0x204, 0x270115),  w(0x204, 0x270195),
};
constexpr ScCodeWord kDepthTemplate[9] = {
    w(0x0, 0x3F0040),      w(0x5, 0x3E0078), w(0x80080E02, 0x10008D), w(0x5, 0x3E0078),    w(0x0, 0x3F0040),
    w(0x0, 0x3F0040),      w(0x80E02, 0x10008D), w(0x5, 0x3E0078),    w(0x80080200, 0x110000),
};
constexpr uint32_t kDepthLow = 0x3F7FFF58;   // 0.99999
constexpr uint32_t kDepthHigh = 0x3F800054;  // 1.00001
constexpr ScCodeWord kPositionMove = w(0x1000200, 0x270015);

// Attribute conversions, template registers 0-3 the attribute and 4-7 a
// fresh temporary vector.
constexpr ScCodeWord kConvertScaled[4] = {w(0x20000200, 0x270014), w(0x20000201, 0x270094),
                                          w(0x20000202, 0x270114), w(0x20000203, 0x270194)};
constexpr ScCodeWord kConvertPlain[4] = {w(0x200, 0x270014), w(0x201, 0x270094), w(0x202, 0x270114),
                                         w(0x203, 0x270194)};
constexpr ScCodeWord kConvertSigned8D[15] = {
    w(0x0, 0x3F0340),        w(0x0, 0x3F03C0),        w(0x4, 0x3E0078),        w(0x206, 0x270215),
    w(0x207, 0x270295),      w(0x80081A00, 0x10008D), w(0x80081A01, 0x10010D), w(0x2, 0x3E0078),
    w(0x80081202, 0x10018D), w(0x80081203, 0x10020D), w(0x81E00, 0x2110000),   w(0x81E01, 0x4110080),
    w(0x2, 0x3E0078),        w(0x81602, 0x6110100),   w(0x81603, 0x8110180),
};
constexpr ScCodeWord kConvertBit4[10] = {
    w(0x0, 0x3F0340),        w(0x0, 0x3F03C0),      w(0x4, 0x3E0078),        w(0x206, 0x270215),
    w(0x207, 0x270295),      w(0x40081E00, 0x10003), w(0x40081E01, 0x10083), w(0x3, 0x3E0078),
    w(0x40081602, 0x10102),  w(0x40081603, 0x10182),
};
constexpr ScCodeWord kConvertBit5[7] = {
    w(0x0, 0x3F0340),        w(0x0, 0x3F0240),        w(0x4, 0x3E0078),        w(0x80081A00, 0x110000),
    w(0x80081A01, 0x110080), w(0x80081202, 0x110100), w(0x80081203, 0x110180),
};
constexpr ScCodeWord kDefaultsFloat[3] = {w(0x3F800000, 0x3F01C0), w(0x0, 0x3F0140), w(0x0, 0x3F00C0)};
constexpr ScCodeWord kDefaultsInteger[3] = {w(0x1, 0x3F01C0), w(0x0, 0x3F0140), w(0x0, 0x3F00C0)};
constexpr uint32_t kAttributeDescriptorWord = 19;
constexpr uint32_t kAttributes = 16;
constexpr uint32_t kVertexStage = 0;

ScCodeWord* codeOf(ScPatchContext* p) { return p->scratch + p->budget; }

// Room for n more words and the end word.
bool hasRoom(const ScPatchContext* p, uint32_t n) { return p->scratch && p->words + n + 1 <= p->budget; }

ScCodeWord* append(ScPatchContext* p, const ScCodeWord* words, uint32_t n) {
  ScCodeWord* at = codeOf(p) + p->words;
  std::memcpy(at, words, n * sizeof(ScCodeWord));
  p->words += n;
  return at;
}

uint32_t setField(ScCodeWord* word, uint32_t first, uint32_t value) {
  *word = scSetWordBits(*word, first, 8, value);
  return value;
}

// The register of component c of an output entry.
uint32_t registerOf(const ScCompileState* s, int32_t entry, uint32_t c) {
  if (entry < 0 || !s->outputMap.entries[entry]) return 0;
  return static_cast<uint32_t>(s->outputMap.entries[entry]->component[c].link);
}

uint32_t floatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The component of usage 20 with its valid bit clear in an entry that has
// usage 20, or null.
ScMapComponent* freeClipDistanceComponent(ScCompileState* s) {
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    ScMapEntry* entry = s->outputMap.entries[e];
    if (!entry || !(s->outputMap.header.presence >> e & 1)) continue;
    bool clipDistances = false;
    for (const ScMapComponent& c : entry->component) clipDistances = clipDistances || c.usage == kUsageClipDistance;
    if (!clipDistances) continue;
    for (ScMapComponent& c : entry->component)
      if (!(c.flags & kScComponentUsed)) return &c;
  }
  return nullptr;
}

}  // namespace

int32_t scPositionOutputEntry(const ScCompileState* s) {
  if (s->special.flags & kScSpecialPositionOutput) return s->special.positionOutputEntry;
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    const ScMapEntry* entry = s->outputMap.entries[e];
    if (entry && (s->outputMap.header.presence >> e & 1) && (entry->component[0].flags & kScComponentUsed) &&
        entry->component[0].usage == 0)
      return static_cast<int32_t>(e);
  }
  return -1;
}

bool scUserClipReadsClipVertex(const ScCompileState* s) {
  return s->options && s->options->chipType == 0x40000 && (s->special.flags & kScSpecialOutput33) &&
         s->special.outputs[0].component;
}

ScMapEntry* scNewOutputEntry(ScCompileState* s, uint32_t* index) {
  ScOutputMap& map = s->outputMap;
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    if (map.header.presence >> e & 1) continue;
    if (!map.entries[e]) {
      void* item = scTakeMapItem(s->options->registerMapPool);
      if (!item) return nullptr;
      map.entries[e] = static_cast<ScMapEntry*>(item);
    }
    for (ScMapComponent& c : map.entries[e]->component) c = {0, 0, kScUsageNone, -1, -1, -1};
    map.header.presence |= uint64_t{1} << e;
    *index = e;
    return map.entries[e];
  }
  return nullptr;
}

void scClaimOutputComponent(ScMapComponent* c, uint32_t usage, uint32_t index, uint32_t reg) {
  c->flags = static_cast<uint16_t>(kScComponentUsed | kComponentWritten | kComponentSpecial | (index << 10));
  c->usage = usage;
  c->index0 = static_cast<int16_t>(index);
  c->link = static_cast<int32_t>(reg);
}

bool scAppendStateFixup(ScCompileState* s, const ScStateFixup& fixup) {
  ScCompiledShader* v = s->result;
  if (!v || !v->stateFixups || v->stateFixupCount >= s->patch.fixupCount) return false;
  v->stateFixups[v->stateFixupCount++] = fixup;
  return true;
}

int32_t scEmitUserClipPlane(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t slot) {
  const uint32_t plane = slot >> 16;
  if (plane > 5 || !hasRoom(p, kClipPlaneWords)) return kNoRoom;
  s->secondCompileFlags &= ~2u;
  const uint32_t S = s->tempComponents & ~3u;
  if (p->clipDistanceRegister == 0) p->clipDistanceRegister = S;
  const uint32_t Q = p->clipDistanceRegister;
  // The output component first: a failed allocation leaves the code alone.
  bool newEntry = false;
  ScMapComponent* component = freeClipDistanceComponent(s);
  if (!component) {
    uint32_t index = 0;
    ScMapEntry* entry = scNewOutputEntry(s, &index);
    if (!entry) return kOutOfMemory;
    component = &entry->component[0];
    newEntry = true;
  }
  scClaimOutputComponent(component, kUsageClipDistance, plane, Q);
  const uint32_t first = p->words;
  ScCodeWord* block = append(p, kClipPlaneTemplate, kClipPlaneWords);
  const int32_t position = scUserClipReadsClipVertex(s) ? s->special.outputs[0].entry : scPositionOutputEntry(s);
  uint32_t lows[6], highs[6], offsets[6];
  for (uint32_t c = 0; c < 4; ++c) {
    lows[c] = highs[c] = c;
    offsets[c] = registerOf(s, position, c) - c;
  }
  lows[4] = highs[4] = 4;
  offsets[4] = Q - 4;
  lows[5] = 5;
  highs[5] = 8;
  offsets[5] = S + 4;
  scRenumberByRanges(block, block + kClipPlaneWords, lows, highs, offsets, 6);
  if (!scAppendStateFixup(s, {1u << plane, first, 5, 0, 0, 0})) return kNoRoom;
  const uint32_t* record = fc->clipPlanes && *fc->clipPlanes ? *fc->clipPlanes + plane * 5 : nullptr;
  for (uint32_t k = 0; k < 5; ++k) scInlineConstant(block, block + kClipPlaneWords, k / 4, k % 4, record ? record[k] : 0);
  if (newEntry) {
    ++p->outputCount;
    p->maxOutputRegister += 4;
  }
  if (Q == s->tempComponents) p->tempCount += 4;
  ++p->clipDistanceRegister;
  s->result->clipPlanesPresent = 1;
  return 0;
}

int32_t scEmitPointSize(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t) {
  if (!hasRoom(p, 6)) return kNoRoom;
  s->secondCompileFlags &= ~2u;
  const uint32_t T = p->tempCount * 4;
  uint32_t index = 0;
  ScMapEntry* entry = scNewOutputEntry(s, &index);
  if (!entry) return kOutOfMemory;
  scClaimOutputComponent(&entry->component[0], kUsagePointSize, 0, T);
  s->special.pointSizeEntry = static_cast<uint8_t>(index);
  s->special.flags |= kScSpecialPointSize;
  p->pointSizeOutput = 1;
  const uint32_t first = p->words;
  ScCodeWord* block = append(p, kPointSizeTemplate, 6);
  scRelocateRegisters(block, block + 6, 0, 8, T, 0);
  float size = fc->pointSize ? *fc->pointSize : 0.0f;
  if (size == 0.0f) size = 1.0f;
  scInlineConstant(block, block + 6, 0, 0, floatBits(size));
  if (!scAppendStateFixup(s, {kScFixupPointSize, first, 1, 0, 0, 0})) return kNoRoom;
  ++p->outputCount;
  p->maxOutputRegister += 4;
  p->tempCount += 2;
  return 0;
}

int32_t scEmitDepthAdjustment(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  if (!hasRoom(p, 9)) return kNoRoom;
  s->secondCompileFlags &= ~2u;
  const int32_t position = scPositionOutputEntry(s);
  const uint32_t z = registerOf(s, position, 2);
  const uint32_t pw = registerOf(s, position, 3);
  const uint32_t R = p->tempCount * 4;
  ScCodeWord* b = append(p, kDepthTemplate, 9);
  setField(&b[0], kScWordResult, R);
  setField(&b[2], kScWordSource0, pw);
  setField(&b[2], kScWordSource1, R);
  for (uint32_t i : {4u, 5u}) {
    setField(&b[i], kScWordResult, R);
    b[i] = scSetWordBits(b[i], 0, 32, i == 4 ? kDepthLow : kDepthHigh);
    b[i] = scSetWordBits(b[i], kPredicateBit57, 1, 1);
    b[i] = scSetWordBits(b[i], kPredicateBit60, 1, i == 5);
  }
  setField(&b[6], kScWordSource0, z);
  setField(&b[6], kScWordSource1, pw);
  setField(&b[8], kScWordResult, z);
  setField(&b[8], kScWordSource0, z);
  setField(&b[8], kScWordSource1, R);
  p->tempCount += 1;
  return 0;
}

int32_t scEmitPositionMove(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  if (!hasRoom(p, 1)) return kNoRoom;
  s->secondCompileFlags &= ~2u;
  const uint32_t z = registerOf(s, scPositionOutputEntry(s), 2);
  ScCodeWord* b = append(p, &kPositionMove, 1);
  setField(b, kScWordSource0, z);
  setField(b, kScWordResult, z);
  return 0;
}

namespace {

// Writes a conversion block at out, relocated to attribute register A and
// (when it names template registers 4-7) a fresh temporary vector; the
// literals go into the low halves of the named words.
struct Prologue {
  ScCodeWord* out;
  uint32_t length = 0;
  uint32_t capacity;
  bool put(ScPatchContext* p, const ScCodeWord* words, uint32_t n, uint32_t A, bool fresh,
           std::initializer_list<std::pair<uint32_t, uint32_t>> literals = {}) {
    if (length + n > capacity) return false;
    ScCodeWord* b = out + length;
    std::memcpy(b, words, n * sizeof(ScCodeWord));
    const uint32_t T = p->tempCount * 4;
    const uint32_t lows[2] = {0, 4}, highs[2] = {3, 7}, offsets[2] = {A, T - 4};
    scRenumberByRanges(b, b + n, lows, highs, offsets, fresh ? 2 : 1);
    for (auto [at, value] : literals) b[at] |= value;
    if (fresh) ++p->tempCount;
    length += n;
    return true;
  }
};

}  // namespace

int32_t scEmitAttributeConversion(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t* key = fc->stages[kVertexStage].lookupKey;
  if (!key || !p->scratch) return kNoRoom;
  // The prologue is built in the save area, then the program moves down.
  const uint32_t room = p->budget > p->words + 1 ? p->budget - p->words - 1 : 0;
  if (room == 0) return kNoRoom;
  Prologue pro{p->scratch, 0, room - 1};
  for (uint32_t a = 0; a < kAttributes; ++a) {
    const uint32_t d = key[kAttributeDescriptorWord + a / 2] >> (a % 2 * 16) & 0xFFFF;
    if (!d) continue;
    const uint32_t A = a * 4;
    bool ok = true;
    if (d & 0x1)
      ok = pro.put(p, kConvertScaled, 4, A, false);
    else if (d & 0x2)
      ok = pro.put(p, kConvertPlain, 4, A, false);
    else if (d & 0x4)
      ok = pro.put(p, kConvertSigned8D, 15, A, true, {{0, 0x43000000}, {1, 0xC3800000}});
    else if (d & 0x8) {
      ScCodeWord form[15];
      std::memcpy(form, kConvertSigned8D, sizeof form);
      // The compare form of the same operation: its low seven bits 0x0D become 0x0E.
      for (uint32_t i : {5u, 6u, 8u, 9u}) form[i] = scSetWordBits(form[i], 32, 7, 0x0E);
      ok = pro.put(p, form, 15, A, true, {{0, 0x43000000}, {1, 0x47800000}});
    }
    if (ok && (d & 0x10))
      ok = pro.put(p, kConvertBit4, 10, A, true, {{0, 0x30000000}, {1, 0x30800000}});
    else if (ok && (d & 0x20))
      ok = pro.put(p, kConvertBit5, 7, A, true, {{0, 0x2F800000}, {1, 0x2F800000}});
    if (ok && (d & 0x40)) {
      ScCodeWord form[11];
      std::memcpy(form, kConvertScaled, 4 * sizeof(ScCodeWord));
      std::memcpy(form + 4, kConvertBit5, 7 * sizeof(ScCodeWord));
      ok = pro.put(p, form, 11, A, true, {{4, 0x37800000}, {5, 0x37800000}});
    }
    const uint32_t n = d >> 14;
    if (ok && n) ok = pro.put(p, (d & 0x2000) ? kDefaultsInteger : kDefaultsFloat, n, A, false);
    if (!ok) return kNoRoom;
  }
  pro.out[pro.length++] = scWaitWord(5);
  const uint32_t shift = pro.length;
  ScCodeWord* code = codeOf(p);
  std::memmove(code + shift, code, p->words * sizeof(ScCodeWord));
  std::memcpy(code, pro.out, shift * sizeof(ScCodeWord));
  p->words += shift;
  scShiftFixups(s, shift);
  return 0;
}

}  // namespace zticd
