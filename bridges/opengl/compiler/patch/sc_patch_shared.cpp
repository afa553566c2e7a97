// Patch emitters that every shader kind uses: the sample-wait copy, the
// rewrite of resource fetches that bounds their address, and the reserved
// constant-remapping slot.
#include "compiler/patch/sc_patch_shared.h"

#include "compiler/driver/sc_compile.h"
#include "compiler/patch/sc_final_assembly.h"
#include "compiler/patch/sc_patch_rebuild.h"

namespace zticd {

namespace {

constexpr uint32_t kFieldSampleNoWait = 0x1F30;
constexpr uint32_t kFieldFetch = 0x1F40;
constexpr uint32_t kFetchFieldMask = 0x1FF0;
constexpr uint32_t kOffsetField = 10;  // the fetch's 4-bit constant offset
constexpr uint32_t kAddressLimit = 0x1FFF;

// The first key word of the code-copy units by kind.
uint32_t codeCopyWord(uint32_t kind) {
  if (kind == kScKindPixel) return 12;
  if (kind == kScKindVertex) return 11;
  return 5;
}

// The tracked instruction follows its word: `tracked` is its index in the
// saved program.
void followTracked(ScPatchContext* p, uint32_t tracked, uint32_t k, uint32_t index) {
  if (tracked == k) p->trackedIndex = index;
}

// The bounding sequence in front of a fetch with 8-bit register fields.
void boundWide(ScPatchWriter& out, uint32_t s, uint32_t t, uint32_t offset) {
  const uint32_t c = (s & 3) == (t & 3) ? t + 1 : t;
  if (offset) {
    out.put(scLiteralWord(c, offset));
    out.put(scWaitWord(5));
    out.put(scAddWord(t + 1, s, c));
    out.put(scWaitWord(5));
    out.put(scLiteralWord(t, kAddressLimit));
    out.put(scWaitWord(5));
    out.put(scMakeWord(0x80200 + t + (t + 1) * 1024, 0x00170020 + t * 128));
    out.put(scWaitWord(5));
    return;
  }
  out.put(scOtherWaitWord());
  out.put(scLiteralWord(c, kAddressLimit));
  out.put(scWaitWord(5));
  out.put(scMakeWord(0x80200 + s + c * 1024, 0x00170020 + t * 128));
  out.put(scWaitWord(5));
  out.put(scMakeWord(0x3600 + s, 0x00210015 + (t + 1) * 128));
  out.put(scLiteralWord(t + 3, 0));
  out.put(scWaitWord(5));
}

// The same with 6-bit register fields.
void boundNarrow(ScPatchWriter& out, uint32_t s, uint32_t t, uint32_t offset) {
  const uint32_t h = (s & 3) != ((t - 2) & 3) ? t + 2 : t + 1;
  const uint32_t f = t + 1;
  if (offset) {
    out.put(scMakeWord(offset, 0x023F0040 + h * 128));
    out.put(scWaitWord(5));
    const uint32_t low = 0x86600 + s + h * 1024;
    out.put(scMakeWord(scWordLow(scSetWordBits(low, 10, 6, h)), 0x02110000 + f * 128));
    out.put(scWaitWord(5));
    out.put(scMakeWord(f + 0x80015600, 0x0420F01A + f * 128));
    out.put(scOtherWaitWord());
    return;
  }
  out.put(scMakeWord(s + 0x80015600, 0x0420F01A + f * 128));
  out.put(scOtherWaitWord());
  out.put(scMakeWord(s + 0x7FFE00, 0x0224FE20 + t * 128));
  out.put(scMakeWord(f + 0x3600, 0x0420F015 + t * 128));
  out.put(scMakeWord(0, 0x103F0040 + t * 128));
  out.put(scWaitWord(5));
}

}  // namespace

int32_t scEmitSampleWaitCopy(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t* keyUnits = &s->result->key[codeCopyWord(s->version >> 16)];
  const uint32_t* sampled = s->encode.usedUnits;
  const uint32_t words = p->words;
  const ScCodeWord* saved = scSavePatchCode(p);
  const uint32_t tracked = p->trackedIndex;
  ScPatchWriter out = scPatchWriterAt(p, 0);
  for (uint32_t k = 0; k < words; ++k) {
    const ScCodeWord w = saved[k];
    const uint32_t op = scWordOperation(w);
    scMoveFixups(s, k, out.at);
    const uint32_t unit = scTextureUnitBit(w);
    if (scIsSampleClassOp(op) && op != kFieldSampleNoWait && scUnitInSet(keyUnits, unit) &&
        scUnitInSet(sampled, unit)) {
      out.put(scSetWordBits(w, kScWordGroupLink, 1, 0));
      followTracked(p, tracked, k, out.at);
      // The wait word takes the place of the word that followed.
      if (k + 1 < words) {
        scMoveFixups(s, k + 1, out.at);
        followTracked(p, tracked, k + 1, out.at);
        ++k;
      }
      out.put(scWaitWord(0));
      continue;
    }
    out.put(w);
    followTracked(p, tracked, k, out.at);
  }
  p->words = out.at;
  scClearFixupMarks(s);
  return out.overrun ? kScPatchOverrun : 0;
}

int32_t scEmitResourceFetchRewrite(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  uint32_t marked[4] = {};
  for (uint32_t i = 0; s->resourceTable && i < s->resourceCount && i < 128; ++i)
    if (s->resourceTable[i].words[0] & kScResourceMarker) marked[i / 32] |= 1u << (i % 32);
  const bool narrow = (s->secondCompileFlags & 1) != 0;
  const uint32_t width = narrow ? 6 : 8;
  const uint32_t t = p->tempCount * 4;
  const uint32_t words = p->words;
  const ScCodeWord* saved = scSavePatchCode(p);
  const uint32_t tracked = p->trackedIndex;
  ScPatchWriter out = scPatchWriterAt(p, 0);
  for (uint32_t k = 0; k < words; ++k) {
    ScCodeWord w = saved[k];
    scMoveFixups(s, k, out.at);
    if ((scWordOperation(w) & kFetchFieldMask) == kFieldFetch && scUnitInSet(marked, scTextureUnitBit(w))) {
      const uint32_t source = scWordBits(w, kScWordSource0, width);
      const uint32_t offset = scWordBits(w, kOffsetField, 4);
      if (narrow)
        boundNarrow(out, source, t, offset);
      else
        boundWide(out, source, t, offset);
      if (offset) w = scSetWordBits(w, kOffsetField, 4, 0);
      w = scSetWordBits(w, kScWordSource0, width, t);
    }
    out.put(w);
    followTracked(p, tracked, k, out.at - 1);
  }
  p->tempCount += 1;
  p->words = out.at;
  scClearFixupMarks(s);
  return out.overrun ? kScPatchOverrun : 0;
}

// The constant-remapping slot is reserved: feature selection never picks
// it, and there is nothing to patch.
int32_t scEmitConstantRemap(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t) { return 0; }

}  // namespace zticd
