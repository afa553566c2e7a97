// Emitters that work on sampled values and on the inputs that carry
// texture-unit values: each rebuilds the program from a saved copy,
// writing its prologue and input sequences first and its sample sequences
// after the samples it flags, with the jumps and state fixups following.
#include "compiler/patch/sc_patch_sample.h"

#include <cstring>

#include "compiler/driver/sc_compile.h"
#include "compiler/patch/sc_patch_rebuild.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/patch/sc_state_fixups.h"

namespace zticd {

namespace {

constexpr uint32_t kSignedRangeRecord = 0x40;
constexpr uint32_t kFirstRecordEntry = 32;
constexpr uint32_t kZero = 0;
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kMinusHalf = 0xBF000000;
constexpr uint32_t kTwo = 0x40000000;
constexpr uint32_t kSampleBit55 = 55;
constexpr uint32_t kGamma = 0x400CCCCD;  // 2.2
constexpr uint32_t kUsageTexCoord = 31;
constexpr uint32_t kPendingSamples = 16;

const ScInputRecord* recordsOf(const ScCompileState* s) {
  return reinterpret_cast<const ScInputRecord*>(s->inputRecords);
}

// The register of input record k (component 0 of input entry 32 + k), or
// false when the entry has none.
bool recordRegister(const ScCompileState* s, uint32_t k, uint32_t* reg) {
  const uint32_t e = kFirstRecordEntry + k;
  if (e >= kScInputMapEntries || !(s->inputMap.header.presence >> e & 1)) return false;
  const ScMapEntry* entry = s->inputMap.entries[e];
  if (!entry || entry->component[0].link < 0) return false;
  *reg = static_cast<uint32_t>(entry->component[0].link);
  return true;
}

// True with its register when input record k's unit is in the 128-bit
// set.
bool flaggedRecord(const ScCompileState* s, uint32_t k, const uint32_t* units, uint32_t* reg) {
  const uint32_t unit = recordsOf(s)[k].usageIndex;
  // The range test comes first because the set has four words: a unit of 128 or more would index
  // past them. The register is written only when the result is true.
  return unit < 128 && scUnitInSet(units, unit) && recordRegister(s, k, reg);
}

uint32_t recordCount(const ScCompileState* s) { return s->inputRecords ? s->inputRecordCount : 0; }

// The component of v's vector `step` places on.
uint32_t componentAfter(uint32_t v, uint32_t step) { return (v & ~3u) + ((v + step) & 3); }

// The component mask of a sample's result: bits 61-62 above bits 47-48.
uint32_t sampleMask(ScCodeWord w) { return scWordBits(w, 61, 2) * 4 + scWordBits(w, kScWordResultKind, 2); }

// The weights of the YCbCr to RGB conversion: rows of (Y, Cb, Cr, offset)
// for R, G and B, then the offsets and scales of the signed range.
constexpr uint32_t kYuvToRgbConstants[16] = {0x3F95A025, 0x3FCD17B6, 0xBF5FCBBB, 0x00000000, 0x3F95A025, 0xBF50EF9C,
                                             0x3F081B5F, 0xBEC95E58, 0x3F95A025, 0x00000000, 0xBF8AF5EE, 0x40019BEC,
                                             0xBF000000, 0x40000000, 0xBF000000, 0x40000000};
constexpr uint32_t kSpecialValue14 = 14;

// The per-unit sequence: three literal words that the draw-time fixups
// fill with the unit's vector, then its arithmetic on the value.
constexpr ScCodeWord kUnitSequence[17] = {
    scMakeWord(0x00000000, 0x003F0240), scMakeWord(0x00000000, 0x003F02C0), scMakeWord(0x00000000, 0x003F0340),
    scMakeWord(0x00000003, 0x003E0078), scMakeWord(0x04081200, 0x00110200), scMakeWord(0x04081601, 0x00110280),
    scMakeWord(0x04081A02, 0x00110300), scMakeWord(0x00000004, 0x003E0078), scMakeWord(0x0A081604, 0x00110200),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x08081A04, 0x00110200), scMakeWord(0x00000005, 0x003E0078),
    scMakeWord(0x04082204, 0x00110200), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x80082A04, 0x0010038D),
    scMakeWord(0x0000000F, 0x003E0078), scMakeWord(0x80000007, 0x00200397),
};
constexpr uint32_t kUnitScale = 0x3B000000;  // 1/128
constexpr uint32_t kUnitFlagsFirst = 9;

// Appends a state fixup of the per-unit vector; false when the variant's
// array is full.
bool addUnitFixup(ScCompileState* s, const ScPatchContext* p, uint32_t index, uint32_t unit, uint32_t signedRange) {
  // The patch context's fixupCount is the capacity of the array. The caller turns a refusal into
  // kScPatchOverrun, since literals without a fixup would stay at zero when drawing.
  ScCompiledShader* v = s->result;
  if (!v->stateFixups || v->stateFixupCount >= p->fixupCount) return false;
  // Marked as moved: the copy that follows must not move it again.
  v->stateFixups[v->stateFixupCount++] = {kScFixupUnitVector, index, 3, 1, unit, signedRange};
  return true;
}

// The per-unit sequence on value v; after a sample its arithmetic words
// wait for the result.
void unitSequence(ScPatchWriter& out, uint32_t v, uint32_t t, bool afterSample) {
  // The caller has registered its fixup at this index, so the three literal words must stay first
  // in the sequence.
  const uint32_t first = out.at;
  for (ScCodeWord w : kUnitSequence) out.put(w);
  // After an overrun the words patched below may lie past the last one written, so nothing more is
  // touched; the emitter reports the failure.
  if (out.overrun) return;
  if (afterSample)
    for (uint32_t i = 4; i <= 6; ++i) out.code[first + i] = scSetWordBits(out.code[first + i], kScWordFlag54, 1, 1);
  // The value 0-3 wraps within its vector; scratch 4-6; constants 8-11.
  uint32_t lows[8] = {8, 4, 0, 1, 2, 3};
  uint32_t highs[8] = {11, 6, 0, 1, 2, 3};
  // Offsets are unsigned and may wrap to stand for a negative step: t - 8 with t = 4 moves
  // constant 8 down to 4. For a value at register 6, operands 0 to 3 become 6, 7, 4 and 5.
  uint32_t offsets[8] = {t - 8, t + 9 - 4};
  for (uint32_t i = 0; i < 4; ++i) offsets[2 + i] = componentAfter(v, i) - i;
  scRenumberByRanges(out.code + first, out.code + out.at, lows, highs, offsets, 6);
}

// The conversion of value v (component mask m) from YCbCr to RGB with the
// constants at t; `sample` is the index of the sample word just copied
// when the value is its result.
void yuvToRgb(ScPatchWriter& out, uint32_t v, uint32_t m, bool signedRange, int64_t sample, uint32_t t) {
  const uint32_t vector = v & ~3u;
  // The matrix overwrites three components. When the mask lacks one of them, that register may
  // belong to something else, so the work is done on a scratch vector at t + 20 and the masked
  // components alone are copied back.
  const bool gather = (m & 7) != 7 || (v & 3) == 3;
  if (gather) {
    if (sample >= 0) {
      ScCodeWord& w = out.code[sample];
      // The sample itself is redirected to the scratch vector and its mask set to the first three
      // components (bits 47, 48 and 61 on, 62 off), which saves the moves that an input needs. The
      // fourth is not sampled, as it becomes 1.0 below.
      w = scSetWordBits(w, kScWordResultKind, 2, 3);
      w = scSetWordBits(scSetWordBits(w, 62, 1, 0), 61, 1, 1);
      w = scSetWordBits(w, kScWordResult, 8, t + 20);
    } else {
      for (uint32_t j = 0; j < 4; ++j) out.put(scMoveWord(t + 20 + j, componentAfter(v, j)));
      out.put(scWaitWord(5));
    }
  }
  const uint32_t first = out.at;
  for (ScCodeWord w : kScColourMatrix) out.put(w);
  if (out.overrun) return;
  // The first matrix word reads the sampled value, so it carries the flag that makes it wait for
  // the sample.
  if (sample >= 0) out.code[first] = scSetWordBits(out.code[first], kScWordFlag54, 1, 1);
  // Constants and their scratch 8-21; the value 4-7 after scratch 0-3.
  uint32_t lows[6] = {8, 0, 4, 5, 6, 7};
  uint32_t highs[6] = {21, 3, 4, 5, 6, 7};
  uint32_t offsets[6] = {t - 8, t + 16, 0, 0, 0, 0};
  uint32_t count = 6;
  if (gather) {
    // Widening the scratch range to 0-7 sends the value's operands 4-7 to t + 20 to t + 23, behind
    // the matrix scratch at t + 16 to t + 19. With the count at 2, the per-component ranges are
    // ignored.
    highs[1] = 7;
    count = 2;
  } else {
    for (uint32_t i = 0; i < 4; ++i) offsets[2 + i] = componentAfter(v, i) - (4 + i);
  }
  scRenumberByRanges(out.code + first, out.code + out.at, lows, highs, offsets, count);
  const uint32_t alpha = gather ? t + 23 : componentAfter(v, 3);
  if (m & 8) out.put(scLiteralWord(alpha, kOne));
  out.put(scWaitWord(5));
  if (gather) {
    // Components outside the mask are left alone, so the registers beside a partial sample keep
    // their contents.
    for (uint32_t j = 0; j < 4; ++j)
      if (m >> j & 1) out.put(scMoveWord(componentAfter(v, j), t + 20 + j));
    out.put(scWaitWord(5));
  }
  if (!signedRange) return;
  // Expands 0..1 to -1..1 by adding -0.5 and then doubling: 0.75 becomes 0.25 and then 0.5. The
  // additions for all components come first, so that one wait serves the three of them.
  for (uint32_t j = 0; j < 3; ++j) {
    const uint32_t c = vector + ((v + j) & 3);
    if (m >> j & 1) out.put(scAddWord(c, c, (c & 3) == (t & 3) ? t + 14 : t + 12));
  }
  out.put(scWaitWord(3));
  for (uint32_t j = 0; j < 3; ++j) {
    const uint32_t c = vector + ((v + j) & 3);
    if (m >> j & 1) out.put(scMultiplyWord(c, c, (c & 3) == (t & 3) ? t + 15 : t + 13));
  }
  out.put(scWaitWord(5));
}

// Raises the colour components of v's vector in mask m to the power 2.2,
// with t as the exponent's register.
void gammaDecode(ScPatchWriter& out, uint32_t v, uint32_t mask, uint32_t t) {
  // A power is the exponential of the scaled logarithm, so 0.5 becomes about 0.218. The exponent
  // is loaded on each call, which means a caller has to reserve t but need not prepare it.
  out.put(scLiteralWord(t, kGamma));
  out.put(scWaitWord(4));
  // The fourth component is skipped even when the mask holds it: alpha is not gamma-encoded.
  for (uint32_t j = 0; j < 3; ++j) {
    if (!(mask >> j & 1)) continue;
    const uint32_t c = componentAfter(v, j);
    out.put(scLogWord(c, c));
    out.put(scWaitWord(5));
    out.put(scMultiplyWord(c, c, t));
    out.put(scWaitWord(5));
    out.put(scExpWord(c, c));
    out.put(scWaitWord(5));
  }
}

// Swaps the first two components through b and sets the third to 1.0 when the mask has it; the
// fourth is untouched. With mask 15, (0.2, 0.7, 0.4, 0.9) becomes (0.7, 0.2, 1.0, 0.9).
void exchange(ScPatchWriter& out, uint32_t v, uint32_t b, uint32_t mask) {
  const uint32_t next = componentAfter(v, 1);
  out.put(scMoveWord(b, v));
  out.put(scMoveWord(v, next));
  // The last move of the swap reads b, so b must have been written by then.
  out.put(scWaitWord(5));
  out.put(scMoveWord(next, b));
  if (mask & 4) out.put(scLiteralWord(componentAfter(v, 2), kOne));
  out.put(scWaitWord(5));
}

}  // namespace

// Edits the words in place. No word moves, so neither a saved copy nor any change to the fixups is
// needed.
int32_t scEmitClearSampleBit55(ScFinalizeContext*, ScCompileState*, ScPatchContext* p, uint32_t) {
  ScCodeWord* code = scPatchCode(p);
  for (uint32_t k = 0; k < p->words; ++k)
    if (scIsSampleClassOp(scWordOperation(code[k]))) code[k] = scSetWordBits(code[k], kSampleBit55, 1, 0);
  return 0;
}

// Flagged inputs have their first component moved into the second and replaced by zero before the
// program starts; samples of flagged units get their own sequence right behind them. The units
// come from the 128-bit set at key word 8.
int32_t scEmitCoordinateMove(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t* units = &s->result->key[8];
  const uint32_t words = p->words;
  // Taken before the loop because p->trackedIndex is overwritten on the way; comparing with the
  // updated value could match a second, later word.
  const uint32_t tracked = p->trackedIndex;
  const ScCodeWord* saved = scSavePatchCode(p);
  ScPatchWriter out = scPatchWriterAt(p, 0);
  for (uint32_t k = 0; k < recordCount(s); ++k) {
    uint32_t v = 0;
    if (!flaggedRecord(s, k, units, &v)) continue;
    // The move has to precede the literal, which overwrites its source.
    out.put(scMoveWord(v + 1, v));
    out.put(scLiteralWord(v, kZero));
    out.put(scWaitWord(5));
  }
  for (uint32_t k = 0; k < words; ++k) {
    const ScCodeWord w = saved[k];
    scMoveFixups(s, k, out.at);
    out.put(w);
    if (scIsSampleClassOp(scWordOperation(w)) && scUnitInSet(units, scTextureUnitBit(w))) {
      const uint32_t result = scWordBits(w, kScWordResult, 8);
      if (scWordBits(w, 48, 1)) out.put(scSetWordBits(scMoveWord(result + 1, result), kScWordFlag54, 1, 1));
      if (scWordBits(w, 62, 1)) out.put(scLiteralWord(result, kZero));
      out.put(scWaitWord(5));
    }
    if (tracked == k) p->trackedIndex = out.at - 1;
  }
  p->words = out.at;
  scClearFixupMarks(s);
  return out.overrun ? kScPatchOverrun : 1;
}

// Inputs flagged as signed range are expanded from 0..1 to -1..1 in a prologue, as (x - 0.5) x 2.
// The program's own words follow unchanged, so one common shift is enough for everything that
// points into them.
int32_t scEmitSignedInputExpansion(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t units = s->result->key[7];
  // The first scalar register past the temporaries: three vectors in use give t = 12. The
  // constants take t to t + 3, which the added vector in tempCount covers.
  const uint32_t t = p->tempCount * 4;
  const uint32_t words = p->words;
  const ScCodeWord* saved = scSavePatchCode(p);
  ScPatchWriter out = scPatchWriterAt(p, 0);
  out.put(scLiteralWord(t, kMinusHalf));
  out.put(scLiteralWord(t + 1, kMinusHalf));
  out.put(scLiteralWord(t + 2, kTwo));
  out.put(scLiteralWord(t + 3, kTwo));
  out.put(scWaitWord(3));
  const ScInputRecord* records = recordsOf(s);
  for (uint32_t k = 0; k < recordCount(s); ++k) {
    uint32_t v = 0;
    if (!(records[k].flags & kSignedRangeRecord) || records[k].usageIndex >= 32 ||
        !(units >> records[k].usageIndex & 1) || !recordRegister(s, k, &v))
      continue;
    v += p->inputRegisterOffset;
    // A constant on the component's own position is read from its twin.
    for (uint32_t j = 0; j < 4; ++j) out.put(scAddWord(v + j, v + j, ((v + j) & 3) == 0 ? t + 1 : t));
    out.put(scWaitWord(2));
    for (uint32_t j = 0; j < 4; ++j) out.put(scMultiplyWord(v + j, v + j, ((v + j) & 3) == 2 ? t + 3 : t + 2));
    out.put(scWaitWord(5));
  }
  const uint32_t added = out.at;
  // This copy relies on the save made before the prologue, which has already overwritten the start
  // of the code area.
  for (uint32_t k = 0; k < words; ++k) out.put(saved[k]);
  p->words = out.at;
  p->tempCount += 1;
  p->trackedIndex += added;
  scShiftFixups(s, added);
  return out.overrun ? kScPatchOverrun : 0;
}

// Swaps the first two components of flagged inputs in a prologue and of flagged samples right
// after each sample. Both use the same scratch register b, in a vector added past the temporaries.
int32_t scEmitComponentExchange(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t units = s->result->key[6];
  const uint32_t b = p->tempCount * 4;
  const uint32_t words = p->words;
  const uint32_t tracked = p->trackedIndex;
  const ScCodeWord* saved = scSavePatchCode(p);
  ScPatchWriter out = scPatchWriterAt(p, 0);
  const ScInputRecord* records = recordsOf(s);
  for (uint32_t k = 0; k < recordCount(s); ++k) {
    uint32_t v = 0;
    // The range test guards the shift, which is undefined for a count of 32 or more.
    if (records[k].usageIndex >= 32 || !(units >> records[k].usageIndex & 1) || !recordRegister(s, k, &v)) continue;
    exchange(out, v + p->inputRegisterOffset, b, 15);
  }
  for (uint32_t k = 0; k < words; ++k) {
    const ScCodeWord w = saved[k];
    scMoveFixups(s, k, out.at);
    out.put(w);
    // A swap needs both of the first two components, so samples that do not write the pair are
    // left as they are.
    if (scIsSampleClassOp(scWordOperation(w)) && (units >> scWordBits(w, kScWordUnit, 5) & 1) &&
        scWordBits(w, kScWordResultKind, 2) == 3) {
      // The exchange begins with plain moves that carry no wait flag, so these waits for the
      // sample's result have to come before it.
      out.put(scOtherWaitWord());
      out.put(scFlaggedWaitWord());
      exchange(out, scWordBits(w, kScWordResult, 8), b, sampleMask(w));
    }
    if (tracked == k) p->trackedIndex = out.at - 1;
  }
  p->words = out.at;
  p->tempCount += 1;
  scClearFixupMarks(s);
  return out.overrun ? kScPatchOverrun : 0;
}


// Loads the conversion constants once at the start, converts flagged inputs next and then each
// flagged sample directly behind its word. The constants at t must survive the whole program,
// which is why they live past its temporaries.
int32_t scEmitYuvToRgb(ScFinalizeContext* fc, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t units = s->result->key[5];
  const uint32_t t = p->tempCount * 4;
  const ScInputRecord* records = recordsOf(s);
  const uint32_t inputs = recordCount(s);
  auto flagged = [&](uint32_t k) { return records[k].usageIndex < 32 && (units >> records[k].usageIndex & 1); };
  const ScCompileOptions* options = fc && fc->options ? fc->options : s->options;
  // With this origin and no input records, there is no record to tell the signed range; bit 33 of
  // each sample word tells it instead.
  const bool special14 = inputs == 0 && options && options->programOrigin == kSpecialValue14;
  uint32_t constants = 12;
  // yuvToRgb reads t + 12 to t + 15 for signed values. Whatever passes it signedRange as true must
  // therefore also raise this count to 16, or those registers would be read without having been
  // loaded.
  for (uint32_t k = 0; k < inputs; ++k)
    if (flagged(k) && (records[k].flags & kSignedRangeRecord)) constants = 16;
  if (special14) constants = 16;
  const uint32_t words = p->words;
  const uint32_t tracked = p->trackedIndex;
  const ScCodeWord* saved = scSavePatchCode(p);
  ScPatchWriter out = scPatchWriterAt(p, 0);
  for (uint32_t i = 0; i < constants; ++i) out.put(scLiteralWord(t + i, kYuvToRgbConstants[i]));
  for (uint32_t k = 0; k < inputs; ++k) {
    uint32_t v = 0;
    if (!flagged(k) || !recordRegister(s, k, &v)) continue;
    yuvToRgb(out, v + p->inputRegisterOffset, 15, (records[k].flags & kSignedRangeRecord) != 0, -1, t);
  }
  for (uint32_t k = 0; k < words; ++k) {
    ScCodeWord w = saved[k];
    scMoveFixups(s, k, out.at);
    const bool sample = scIsSampleClassOp(scWordOperation(w)) && (units >> scWordBits(w, kScWordUnit, 5) & 1);
    bool signedRange = false;
    if (sample && special14) {
      signedRange = scWordBits(w, 33, 1) != 0;
      // The bit has been read as a marker and is removed before the sample is written out.
      w = scSetWordBits(w, 33, 1, 0);
    }
    out.put(w);
    // yuvToRgb may rewrite the sample at out.at - 1. After an overrun that index would name some
    // earlier word, hence the test.
    if (sample && !out.overrun)
      yuvToRgb(out, scWordBits(w, kScWordResult, 8), sampleMask(w), signedRange, out.at - 1, t);
    if (tracked == k) p->trackedIndex = out.at - 1;
  }
  p->words = out.at;
  // Six vectors: constants at t to t + 15, matrix scratch at t + 16 to t + 19 and the gathered
  // value at t + 20 to t + 23.
  p->tempCount += 6;
  scClearFixupMarks(s);
  return out.overrun ? kScPatchOverrun : 0;
}

// Runs the per-unit sequence on the inputs and samples of up to eight units, whose flags are bits
// 9-16 of key word 0. Each use writes its own literals and registers its own state fixup, so a
// unit sampled twice takes two entries.
int32_t scEmitUnitStateSequence(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t units = s->result->key[0] >> kUnitFlagsFirst & 0xFF;
  const uint32_t t = p->tempCount * 4;
  const ScInputRecord* records = recordsOf(s);
  const uint32_t words = p->words;
  const uint32_t tracked = p->trackedIndex;
  const ScCodeWord* saved = scSavePatchCode(p);
  ScPatchWriter out = scPatchWriterAt(p, 0);
  bool full = false;
  out.put(scLiteralWord(t, kUnitScale));
  out.put(scLiteralWord(t + 1, kUnitScale));
  out.put(scLiteralWord(t + 2, 0));
  out.put(scLiteralWord(t + 3, 0));
  for (uint32_t k = 0; k < recordCount(s); ++k) {
    uint32_t v = 0;
    const uint32_t unit = records[k].usageIndex;
    if (unit >= 8 || !(units >> unit & 1) || !recordRegister(s, k, &v)) continue;
    // The fixup has to be added before the sequence, while out.at is still the index of its first
    // literal. Once the array is full no more are added, and the emitter fails at the end.
    full = full || !addUnitFixup(s, p, out.at, unit, (records[k].flags & kSignedRangeRecord) ? 1 : 0);
    unitSequence(out, v + p->inputRegisterOffset, t, false);
  }
  for (uint32_t k = 0; k < words; ++k) {
    ScCodeWord w = saved[k];
    scMoveFixups(s, k, out.at);
    const uint32_t unit = scWordBits(w, kScWordUnit, 5);
    const bool sample = scIsSampleClassOp(scWordOperation(w)) && unit < 8 && (units >> unit & 1);
    // The sequence works on three components, so the sample is made to write them all; its fourth
    // stays as it was.
    if (sample) w = scSetWordBits(scSetWordBits(w, kScWordResultKind, 2, 3), 61, 1, 1);
    out.put(w);
    if (sample) {
      full = full || !addUnitFixup(s, p, out.at, unit, 0);
      unitSequence(out, scWordBits(w, kScWordResult, 8), t, true);
    }
    // For a flagged sample this is the last word of the added sequence, not the sample itself.
    if (tracked == k) p->trackedIndex = out.at - 1;
  }
  p->words = out.at;
  p->tempCount += 4;
  scClearFixupMarks(s);
  return out.overrun || full ? kScPatchOverrun : 0;
}

// Flagged texture-coordinate inputs are decoded in a prologue. Samples are queued and decoded
// later, in one batch, so that work between a sample and the first use of its result can still go
// on.
int32_t scEmitGammaDecode(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  // Pixel programs keep their 128-bit unit set at another place in the key than the other kinds
  // do.
  const uint32_t* units = &s->result->key[(s->version >> 16) == kScKindPixel ? 20 : 7];
  const uint32_t t = p->tempCount * 4;
  const uint32_t words = p->words;
  const uint32_t tracked = p->trackedIndex;
  const ScCodeWord* saved = scSavePatchCode(p);
  ScPatchWriter out = scPatchWriterAt(p, 0);
  for (uint32_t k = 0; k < recordCount(s); ++k) {
    uint32_t v = 0;
    if (!flaggedRecord(s, k, units, &v)) continue;
    const ScMapEntry* entry = s->inputMap.entries[kFirstRecordEntry + k];
    uint32_t mask = 0;
    for (uint32_t j = 0; j < 4; ++j)
      if (entry->component[j].usage == kUsageTexCoord) mask |= 1u << j;
    if (mask & 7) gammaDecode(out, v, mask, t);
  }
  // Samples wait for their result: the sequences follow at the next word
  // that waits or branches, or at the end.
  uint32_t pendingRegister[kPendingSamples], pendingMask[kPendingSamples];
  uint32_t pending = 0;
  auto flush = [&] {
    for (uint32_t i = 0; i < pending; ++i) gammaDecode(out, pendingRegister[i], pendingMask[i], t);
    pending = 0;
  };
  for (uint32_t k = 0; k < words; ++k) {
    const ScCodeWord w = saved[k];
    const uint32_t op = scWordOperation(w);
    // The queue is emptied ahead of a word that waits for a sample, which may read the value, and
    // ahead of flow words, past which the decoding might be skipped or repeated. It comes before
    // scMoveFixups, so a jump to this word lands behind the decoding and does not run it.
    if (scWordBits(w, kScWordFlag54, 1) || (op >= 0x1800 && op <= 0x1D00)) flush();
    scMoveFixups(s, k, out.at);
    out.put(w);
    if (tracked == k) p->trackedIndex = out.at - 1;
    if (scIsSampleClassOp(op) && scUnitInSet(units, scTextureUnitBit(w)) && !scWordBits(w, kScWordGroupLink, 1) &&
        (sampleMask(w) & 7)) {
      // Emptying a full queue first keeps the index below 16; the new sample then starts the next
      // batch.
      if (pending == kPendingSamples) flush();
      pendingRegister[pending] = scWordBits(w, kScWordResult, 8);
      pendingMask[pending++] = sampleMask(w);
    }
  }
  flush();
  p->words = out.at;
  p->tempCount += 1;
  scClearFixupMarks(s);
  return out.overrun ? kScPatchOverrun : 0;
}

namespace {

// The coordinates offset by two constants of the units' state: the sample's
// set and its unit. Added directly, or (without the switch) read from the
// constant bank by an index loaded as 0 and added through scratch
// registers 4-7.
constexpr ScCodeWord kCoordinateOffset[4] = {
    scMakeWord(0x008C0200, 0x00110000), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x008C0200, 0x00110000),
    scMakeWord(0x00000005, 0x003E0078)};
constexpr ScCodeWord kCoordinateOffsetBanked[11] = {
    scMakeWord(0x00000000, 0x003F0340), scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x90000206, 0x0020821C),
    scMakeWord(0x90000206, 0x0020829C), scMakeWord(0x00000005, 0x003E007C), scMakeWord(0x00000200, 0x00270395),
    scMakeWord(0x00000005, 0x003E0078), scMakeWord(0x00081A05, 0x00510300), scMakeWord(0x00000005, 0x003E0078),
    scMakeWord(0x00081A04, 0x00110000), scMakeWord(0x00000005, 0x003E0078)};
constexpr uint32_t kCoordinateSampleField = 0x1F20;
constexpr uint32_t kUnitField = 22;   // 7 bits
constexpr uint32_t kSetField = 29;    // 4 bits
constexpr uint32_t kBankOperand = 10; // of the two banked reads: register, then bank x 4096
constexpr uint32_t kBankedReads[2] = {2, 3};

// Writes the offset sequence that goes in front of one coordinate sample, taking its unit, set and
// coordinate register from the sample word.
void writeCoordinateOffset(const ScCompileState* s, ScPatchWriter& out, ScCodeWord sample, uint32_t t) {
  const uint32_t u = scWordBits(sample, kUnitField, 7);
  const uint32_t e = scWordBits(sample, kSetField, 4);
  const uint32_t s0 = scWordBits(sample, kScWordSource0, 8);
  // The component before the sample's first source, wrapping within the vector: register 5 gives
  // 4, and register 4 gives 7.
  const uint32_t c = (s0 & ~3u) | ((s0 - 1) & 3u);
  const uint32_t base = s->coordinateConstantBase;
  // Set constants lie 128 above the unit constants, and both indices wrap at 256. With base 16,
  // set 2 and unit 5 they are 146 and 21.
  const uint32_t constants[2] = {(base + e + 128) & 0xFF, (base + u) & 0xFF};
  const uint32_t first = out.at;
  if (s->options->unitStateSwitch) {
    for (ScCodeWord w : kCoordinateOffset) out.put(w);
    if (out.overrun) return;
    ScCodeWord* b = out.code + first;
    b[0] = scSetWordBits(b[0], kScWordSource1, 8, constants[0]);
    b[2] = scSetWordBits(b[2], kScWordSource1, 8, constants[1]);
    const uint32_t lows[1] = {0}, highs[1] = {0}, offsets[1] = {c};
    scRenumberByRanges(b, b + 4, lows, highs, offsets, 1);
    return;
  }
  for (ScCodeWord w : kCoordinateOffsetBanked) out.put(w);
  if (out.overrun) return;
  ScCodeWord* b = out.code + first;
  const uint32_t bank = s->options->unitStateBank & 0xF;
  for (uint32_t i = 0; i < 2; ++i) {
    ScCodeWord& w = b[kBankedReads[i]];
    // The operand bits are zero in the template, so OR is enough to fill them. Constant 21 in bank
    // 3 gives 21 + 4096 x 3 = 12309.
    w |= static_cast<uint64_t>(constants[i] + 4096 * bank) << kBankOperand;
    // Their results lie in the scratch registers, outside the temporaries.
    w = scSetWordBits(w, kScWordResult, 8, t + scWordBits(w, kScWordResult, 8) - 4);
  }
  // Register 0 of the template stands for the coordinate, and scratch 4-7 becomes t to t + 3.
  const uint32_t lows[2] = {0, 4}, highs[2] = {0, 7}, offsets[2] = {c, t - 4};
  scRenumberByRanges(b, b + 11, lows, highs, offsets, 2);
}

}  // namespace

// Puts the offset sequence before each flagged coordinate sample, since the sample must read the
// coordinate already offset. The units come from the 128-bit set at key word 28.
int32_t scEmitCoordinateSequence(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t* units = &s->result->key[28];
  const uint32_t words = p->words;
  const uint32_t tracked = p->trackedIndex;
  const uint32_t t = p->tempCount * 4;
  const ScCodeWord* saved = scSavePatchCode(p);
  ScPatchWriter out = scPatchWriterAt(p, 0);
  for (uint32_t k = 0; k < words; ++k) {
    const ScCodeWord w = saved[k];
    // Done before the sequence is written, so a jump to the sample enters at its offset and does
    // not bypass it.
    scMoveFixups(s, k, out.at);
    if (scWordOperation(w) == kCoordinateSampleField && scUnitInSet(units, scWordBits(w, kUnitField, 7)))
      writeCoordinateOffset(s, out, w, t);
    out.put(w);
    if (tracked == k) p->trackedIndex = out.at - 1;
  }
  p->words = out.at;
  // The direct form adds onto the coordinate itself; the banked form alone needs a scratch vector.
  if (!s->options->unitStateSwitch) p->tempCount += 1;
  scClearFixupMarks(s);
  return out.overrun ? kScPatchOverrun : 0;
}

}  // namespace zticd
