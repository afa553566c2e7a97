// Pixel program replication. Issue groups are written R times, each copy
// renumbered onto its own registers; flow, jumps and the moves into the
// other file are written once, and the waits shrink by the issue slots that
// the extra copies fill.
#include "compiler/patch/sc_patch_replicate.h"

#include "compiler/patch/sc_patch_rebuild.h"

namespace zticd {

namespace {

constexpr uint32_t kEndOrFlow[2] = {0x80201F90, 0x8100102D};
constexpr uint32_t kJumps[4] = {0x81061800, 0x81061900, 0x83061A00, 0x83061B00};
constexpr uint32_t kMoveOpcode = 0xD003132A;
constexpr uint32_t kWaitOpcode = 0x80201FF0;
constexpr uint32_t kLongLatencyFirst = 0xC0031300;  // reciprocal, square-root reciprocal,
constexpr uint32_t kLongLatencyLast = 0xC0031303;   // logarithm, exponential
constexpr uint32_t kWaitKeptBit = 34;
constexpr uint32_t kTemporary = 2;
constexpr uint32_t kThirdFile = 0;
constexpr uint32_t kOtherFile = 1;
// The output table keeps 16 entries per copy, so its size sets the largest copy count that still
// has a row for each copy.
constexpr uint32_t kMaxCopies = kScReplicatedOutputEntries / 16;
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);

// The opcode word of a word. A jump's operation bits below the high five
// hold part of its distance: jumps are told by those five alone.
uint32_t opcodeOf(ScCodeWord w) {
  const uint32_t op = scWordOperation(w);
  // Field 0x1937 gives index 0x19 - 0x18 = 1, so a jump maps to the same key whatever distance it
  // holds.
  if (op >= 0x1800 && op <= 0x1BFF) return kJumps[(op >> 8) - 0x18];
  return scOpcodeWordForField(op);
}

bool isOneOf(uint32_t opcode, const uint32_t* list, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (list[i] == opcode) return true;
  return false;
}

// With A = 4, I = 1 and R = 4, temporary 0 of copy 2 becomes 0 + 1 x 2 = 2 and temporary 1 becomes
// 1 + 3 x 2 + 1 x 3 = 10: the inputs of the four copies fill 0-3 and the rest 4-15, without
// overlap. Registers of the remaining kinds keep their number and are shared by the copies.
uint32_t moved(uint32_t reg, uint32_t kind, uint32_t k, uint32_t R, uint32_t A, uint32_t I, uint32_t E) {
  if (kind == kTemporary) return reg < I ? reg + I * k : reg + (A - I) * k + I * (R - 1);
  if (kind == kThirdFile) return reg >= 1 && reg <= E ? reg + E * k : reg + E * (R - 1);
  return reg;
}

ScCodeWord field(ScCodeWord w, uint32_t at, uint32_t kindAt, uint32_t k, uint32_t R, uint32_t A, uint32_t I,
                 uint32_t E) {
  const uint32_t kind = scWordBits(w, kindAt, 2);
  return scSetWordBits(w, at, 8, moved(scWordBits(w, at, 8), kind, k, R, A, I, E) & 0xFF);
}

// The distance is an 18-bit two's complement number counted from the jump's own index: 0x3FFFF
// gives -1, and 0x1FFFF is the longest forward step, 131071.
int32_t signedDistance(ScCodeWord w) {
  const uint32_t d = scWordBits(w, kScWordJumpDistance, 18);
  return (d & 0x20000) ? static_cast<int32_t>(d) - 0x40000 : static_cast<int32_t>(d);
}

}  // namespace

ScCodeWord scReplicateRegisters(ScCodeWord w, uint32_t k, uint32_t R, uint32_t A, uint32_t I, uint32_t E) {
  const uint32_t op = scWordOperation(w);
  if (scIsAluClassOp(op)) {
    // A sample's result is a temporary whatever bits 47-48 hold.
    if (scIsSampleClassOp(op))
      w = scSetWordBits(w, kScWordResult, 8, moved(scWordBits(w, kScWordResult, 8), kTemporary, k, R, A, I, E) & 0xFF);
    else
      w = field(w, kScWordResult, kScWordResultKind, k, R, A, I, E);
  }
  if (scHasSource0(op)) w = field(w, kScWordSource0, kScWordSource0Kind, k, R, A, I, E);
  if (scHasSource1(op)) w = field(w, kScWordSource1, kScWordSource1Kind, k, R, A, I, E);
  if (scHasSource2(op)) w = field(w, kScWordSource2, kScWordSource2Kind, k, R, A, I, E);
  if (k > 0) w = scSetWordBits(w, kScWordFlag54, 1, 0);
  return w;
}

// Rebuilds the program in one pass over the saved copy while newIndex records where each old word
// went. That table then retargets the jumps, the fixups and the tracked index, and the result
// learns where the outputs of each copy lie.
int32_t scEmitReplication(ScFinalizeContext*, ScCompileState* s, ScPatchContext* p, uint32_t) {
  const uint32_t A = s->tempComponents;
  const uint32_t I = s->inputMap.header.componentCount;
  const uint32_t E = s->stateSource.thirdRegisterCount;
  // Without temporaries (or with more than one thread's share) the program
  // is left as it is.
  uint32_t R = A ? 16 / A : 1;
  // With A = 4 and E = 2, four copies would need 8 registers of the third file, more than 6, so
  // two copies are made instead.
  if (R * E > 6) R = 2;
  if (R < 2 || R > kMaxCopies) return 0;
  const uint32_t words = p->words;
  void* block = nullptr;
  // One entry more than there are words, because a jump or fixup may name the position just past
  // the last word. The allocation precedes every write, so a failure leaves the code as it was.
  if (s->options->allocate((words + 1) * 4, kScHostTag, &block) != 0 || !block) return kOutOfMemory;
  uint32_t* newIndex = static_cast<uint32_t*>(block);
  const ScCodeWord* saved = scSavePatchCode(p);
  ScPatchWriter out = scPatchWriterAt(p, 0);
  uint32_t groupStart = 0, groupLength = 0;
  auto flush = [&] {
    for (uint32_t c = 0; c < R; ++c)
      for (uint32_t i = 0; i < groupLength; ++i) {
        // The first copy's position stands for the group, so a jump to it runs all the copies.
        if (c == 0) newIndex[groupStart + i] = out.at;
        out.put(scReplicateRegisters(saved[groupStart + i], c, R, A, I, E));
      }
    groupLength = 0;
  };
  uint32_t slack = 0;
  bool afterWait = false;
  for (uint32_t k = 0; k < words; ++k) {
    const ScCodeWord w = saved[k];
    const uint32_t opcode = opcodeOf(w);
    const bool once = isOneOf(opcode, kEndOrFlow, 2) || isOneOf(opcode, kJumps, 4) ||
                      (opcode == kMoveOpcode && scWordBits(w, kScWordResultKind, 2) == kOtherFile);
    if (opcode == kWaitOpcode) {
      if (groupLength) flush();
      // A run of consecutive waits shares one slack of R - 1 slots. With R = 4, a wait of count 2
      // stands for 3 slots and is dropped, which uses the slack up, so a wait of count 5 right
      // after it stays 5; alone, it would shrink to 2.
      if (!afterWait) slack = R - 1;
      afterWait = true;
      // Recorded even for a wait that is dropped, so that a jump to it lands on the next word
      // written.
      newIndex[k] = out.at;
      const uint32_t before = k > 0 ? opcodeOf(saved[k - 1]) : 0;
      // Such a wait is copied whole and takes nothing from the slack. The word before it is looked
      // up in the saved program, not in the output.
      if (scWordBits(w, kWaitKeptBit, 1) || (before >= kLongLatencyFirst && before <= kLongLatencyLast)) {
        out.put(w);
        continue;
      }
      const uint32_t count = static_cast<uint32_t>(w & 0xFF);
      if (count + 1 <= slack) {
        slack -= count + 1;
        continue;
      }
      out.put((w & ~uint64_t{0xFF}) | (count - slack));
      slack = 0;
      continue;
    }
    afterWait = false;
    if (once) {
      if (groupLength) flush();
      newIndex[k] = out.at;
      out.put(w);
      continue;
    }
    if (!groupLength) groupStart = k;
    ++groupLength;
    if (!scWordBits(w, kScWordGroupLink, 1)) flush();
  }
  if (groupLength) flush();
  newIndex[words] = out.at;
  // Jumps keep their targets; the fixups follow their words.
  ScCodeWord* code = scPatchCode(p);
  for (uint32_t k = 0; k < words && !out.overrun; ++k) {
    const uint32_t opcode = opcodeOf(saved[k]);
    if (!isOneOf(opcode, kJumps, 4)) continue;
    const int64_t target = static_cast<int64_t>(k) + signedDistance(saved[k]);
    if (target < 0 || target > words) continue;
    // A jump from word 2 to word 10, now at 5 and 33, gets the distance 28. A backward one keeps
    // the low 18 bits of its negative value.
    const int64_t distance = static_cast<int64_t>(newIndex[target]) - newIndex[k];
    code[newIndex[k]] = scSetWordBits(code[newIndex[k]], kScWordJumpDistance, 18,
                                      static_cast<uint32_t>(distance) & 0x3FFFF);
  }
  // A new index can equal an old one that this loop reaches later; the moved marks keep a fixup
  // from moving twice, and they are cleared afterwards for the next emitter.
  for (uint32_t k = 0; k <= words; ++k) scMoveFixups(s, k, newIndex[k]);
  scClearFixupMarks(s);
  if (p->trackedIndex < words) p->trackedIndex = newIndex[p->trackedIndex];
  s->options->free(block);
  // The outputs of each copy.
  ScCompiledShader* v = s->result;
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    const ScMapEntry* entry = s->outputMap.entries[e];
    if (!entry || !(s->outputMap.header.presence >> e & 1)) continue;
    for (const ScMapComponent& c : entry->component) {
      if (!(c.flags & kScComponentUsed) || c.link < 0 || c.link >= 16) continue;
      const uint32_t r = static_cast<uint32_t>(c.link);
      // This is the placement that moved() gives temporaries; the two formulas must change
      // together, or the outputs would be looked for in the wrong registers.
      for (uint32_t j = 0; j < R; ++j)
        v->replicatedOutputs[16 * j + r] = static_cast<uint8_t>(r < I ? r + I * j : r + (A - I) * j + I * (R - 1));
    }
  }
  // Stored as half the copy count: 1 for two copies, 2 for four.
  v->replication = R / 2;
  p->words = out.at;
  p->inputCount *= R;
  p->outputCount *= R;
  p->tempCount *= R;
  return out.overrun ? kScPatchOverrun : 0;
}

}  // namespace zticd
