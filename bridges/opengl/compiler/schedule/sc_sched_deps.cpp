// The pairwise dependence test of machine instructions and the issue
// distance of a flow dependence. The test runs its rule groups in the order
// flow, order, anti, unit and answers with the first rule that binds.
#include "compiler/encode/sc_code_output.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/schedule/sc_sched.h"

namespace zticd {

namespace {

// Two operands that both lack a register file compare equal on this value, so a bare file
// comparison is not enough. readsWhatIsWritten and orderRules rule it out before they rely on a
// match.
constexpr uint32_t kNoFile = 0xFFFFFFFF;
constexpr uint32_t kOutputLastCode = 0x3F49FF;
constexpr uint32_t kLoopRegister = 7;
constexpr uint32_t kWordScratchLoadA = 0x82435039;
constexpr uint32_t kWordScratchLoadB = 0x8243503A;
constexpr uint32_t kWordWholeReader = 0x82431035;
constexpr uint32_t kWordTextureFetchPlain = 0x80131F30;
constexpr uint32_t kFieldUnitFirst = 0x1300;
constexpr uint32_t kFieldUnitLast = 0x1303;
constexpr uint32_t kFieldEmitFirst = 0x1000;
constexpr uint32_t kFieldEmitLast = 0x1002;

uint32_t field(const ScMachineInstr* m) { return m->opcodeWord & kScOpField; }
bool has(const ScMachineInstr* m, uint32_t bits) { return (m->opcodeWord & bits) != 0; }
// Adjacency is directional and refers to the current instruction list: b has to be the very next
// instruction after a. Rules that use it bind a couple only while nothing stands between the two.
bool follows(const ScMachineInstr* a, const ScMachineInstr* b) { return a->next == b; }
bool inRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }
bool emitField(const ScMachineInstr* m) { return inRange(field(m), kFieldEmitFirst, kFieldEmitLast); }
bool unitField(const ScMachineInstr* m) { return inRange(field(m), kFieldUnitFirst, kFieldUnitLast); }
bool textureField(uint32_t f) { return inRange(f, 0x1F00, 0x1F7F); }
bool wholeForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }

bool indexed(const ScMachineInstr* m) { return (m->flags & kScInstrIndexed) != 0; }
bool indexedWriter(const ScMachineInstr* m) { return indexed(m) && (m->flags & kScInstrIndexedWrite); }
// An indexed instruction that carries both the read and the write flag counts as a writer only, so
// no instruction is in both classes.
bool indexedReader(const ScMachineInstr* m) {
  return indexed(m) && (m->flags & kScInstrIndexedRead) && !(m->flags & kScInstrIndexedWrite);
}
bool indexableIndexed(const ScMachineInstr* m) { return has(m, kScOpIndexable) && indexed(m); }
bool writesResult(const ScMachineInstr* m) { return has(m, kScOpResult); }

// The register file of an operand kind: 0 general, 1 predicate, 2 address,
// 3 the fifth kind; none for constants and literals.
uint32_t fileOfKind(uint32_t kind) {
  switch (kind) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 2;
    case 5:
      return 3;
    default:
      return kNoFile;
  }
}
uint32_t resultFile(const ScMachineInstr* m) { return fileOfKind(m->result.kind); }

// Sources 0 and 1 each have a presence bit in the opcode word. Source 2 has none here and is
// judged by the opcode field lying at or below the three-source limit.
bool sourcePresent(const ScMachineInstr* m, uint32_t k) {
  if (k == 0) return has(m, kScOpSource0);
  if (k == 1) return has(m, kScOpSource1);
  return field(m) <= kScOpThreeSourceField;
}

// Steps k components on from a code and wraps inside its group of four, so it never reaches the
// next register. Code 6 with k = 3 gives 4 | (9 & 3) = 5, not 9.
uint32_t componentOf(uint32_t code, uint32_t k) { return (code & ~3u) | ((code + k) & 3u); }

bool inOutputRange(uint32_t code) { return code >= kScOutputMapBase && code <= kOutputLastCode; }

// The result code the test compares: an output component that a used
// output copy record stands for is compared as the register it copies.
uint32_t effectiveResult(const ScCompileState* s, const ScMachineInstr* m) {
  const uint32_t code = m->result.registerCode;
  const ScWorkspace* ws = s->workspace;
  if (resultFile(m) != 0 || !inOutputRange(code) || !ws || !ws->outputCopies || !ws->outputCopies->flag) return code;
  // Copy records are kept per component. In whole form a code names a full register, so base + 6
  // starts at record 24; in component form the same offset is record 6 itself.
  const uint32_t i = wholeForm(s) ? 4 * (code - kScOutputMapBase) : code - kScOutputMapBase;
  if (i >= kScOutputCopies) return code;
  const uint32_t first = i & ~3u;
  // One used record anywhere in the group of four switches the whole group to its copies. For
  // index 6, records 4 to 7 are searched, yet the answer is the source of record 6, whichever of
  // them was used.
  for (uint32_t r = first; r < first + 4; ++r)
    if (ws->outputCopies->records[r].used) return ws->outputCopies->records[i].source;
  return code;
}

// How many components an instruction covers, and whether component k of
// its result or of its source reads counts.
uint32_t componentCount(const ScCompileState* s, const ScMachineInstr* m) {
  // In whole form one code stands for the full register and the masks decide the overlap later.
  // Otherwise scalarComponent holds the count less one, so a value of 3 covers four components.
  return wholeForm(s) ? 1 : 1 + m->scalarComponent;
}
bool writesComponent(const ScCompileState* s, const ScMachineInstr* m, uint32_t k) {
  if (wholeForm(s) || !has(m, kScOpComponentSelect)) return true;
  // Result components are selected by bits 25 to 28 of flags3, while readsComponent takes its
  // selection from bits 16 to 19 of flags. Instructions without component select cover their full
  // count.
  return (m->flags3 >> (25 + k) & 1) != 0;
}
bool readsComponent(const ScCompileState* s, const ScMachineInstr* m, uint32_t k) {
  if (wholeForm(s) || !has(m, kScOpComponentSelect)) return true;
  return (m->flags >> (16 + k) & 1) != 0;
}
uint32_t sourceCount(const ScCompileState* s, const ScMachineInstr* m, uint32_t k) {
  // Source 0 of these two loads is a single component however many components the load itself
  // covers, so the general count would report overlaps with neighbouring registers.
  if (k == 0 && (m->opcodeWord == kWordScratchLoadA || m->opcodeWord == kWordScratchLoadB)) return 1;
  return componentCount(s, m);
}

// Writer W's result (code w) meets source k of reader R.
bool sourceMeetsResult(const ScCompileState* s, const ScMachineInstr* reader, uint32_t k, const ScMachineInstr* writer,
                       uint32_t w) {
  const uint32_t code = reader->sources[k].registerCode;
  const uint32_t nW = componentCount(s, writer), nR = sourceCount(s, reader, k);
  // Compares each written component with each one read. A writer at code 4 covering two components
  // holds 4 and 5; a one-component reader at code 5 meets it at i = 1, j = 0.
  for (uint32_t i = 0; i < nW; ++i) {
    if (!writesComponent(s, writer, i)) continue;
    for (uint32_t j = 0; j < nR; ++j) {
      if (!readsComponent(s, reader, j)) continue;
      if (componentOf(w, i) != componentOf(code, j)) continue;
      // In component form equal codes settle it. In whole form they only show the same register,
      // so the source selector must also pick a component that the writer writes.
      if (!wholeForm(s) || scSourceOverlapMask(k, reader, writer) != 0) return true;
    }
  }
  return false;
}

// Some source of R (2, 1, 0) in the result file of W meets W's result.
bool sourcesMeetResult(const ScCompileState* s, const ScMachineInstr* reader, const ScMachineInstr* writer, uint32_t w) {
  for (int32_t k = 2; k >= 0; --k) {
    const uint32_t p = static_cast<uint32_t>(k);
    if (!sourcePresent(reader, p) || fileOfKind(reader->sources[p].kind) != resultFile(writer)) continue;
    if (sourceMeetsResult(s, reader, p, writer, w)) return true;
  }
  return false;
}

// Component i of a (restricted to what `ma` writes unless `allA`) equals
// component j of b (restricted to what `mb` writes unless `allB`).
bool resultsMeet(const ScCompileState* s, const ScMachineInstr* ma, uint32_t a, bool allA, const ScMachineInstr* mb,
                 uint32_t b, bool allB) {
  const uint32_t nA = componentCount(s, ma), nB = componentCount(s, mb);
  for (uint32_t i = 0; i < nA; ++i) {
    if (!allA && !writesComponent(s, ma, i)) continue;
    for (uint32_t j = 0; j < nB; ++j) {
      if (!allB && !writesComponent(s, mb, j)) continue;
      if (componentOf(a, i) == componentOf(b, j)) return true;
    }
  }
  return false;
}

// A present file-0 source of R lies in the block W's indexed access names.
bool sourceInRange(const ScCompileState* s, const ScMachineInstr* reader, const ScMachineInstr* writer) {
  for (int32_t k = 2; k >= 0; --k) {
    const uint32_t p = static_cast<uint32_t>(k);
    if (!sourcePresent(reader, p) || fileOfKind(reader->sources[p].kind) != 0) continue;
    // The block is named by the writer's indexed access, so the writer is the instruction passed
    // in and the reader supplies only the code to look up.
    if (scIsConstantOperand(writer, s, reader->sources[p].registerCode)) return true;
  }
  return false;
}

bool conditioned(const ScMachineInstr* m) { return (m->predicates[kScInstrGuard].flags & 1) != 0; }

bool hasFlowTarget(const ScMachineInstr* m) { return m->useCount != 0 || m->targetBlock != -1; }

// Writer W (result code w) against a later or earlier reader R: the rules
// that the flow and the anti group share (step 7 and step 5).
bool readsWhatIsWritten(const ScCompileState* s, const ScMachineInstr* reader, const ScMachineInstr* writer,
                        uint32_t r, uint32_t w) {
  // Must come first: without it, a constant or literal source would match a result without a file
  // in sourcesMeetResult.
  if (resultFile(writer) == kNoFile) return false;
  if (sourcesMeetResult(s, reader, writer, w)) return true;
  // The result operand of an ordered write is treated here as something it reads. All its
  // components count, whatever it selects, and in whole form the writer has to write component 0.
  if (has(reader, kScOpOrderedWrite) && resultFile(reader) == resultFile(writer)) {
    if (resultsMeet(s, writer, w, false, reader, r, true) && (!wholeForm(s) || (writer->result.writeMask & 1)))
      return true;
  }
  if (resultFile(writer) == 0) {
    // Uses the raw register code and not w, because effectiveResult may have replaced an output
    // code by the register it copies, which could lie outside the output range.
    if (inOutputRange(writer->result.registerCode) && emitField(reader)) return true;
    if (indexedReader(reader) && scIsConstantOperand(reader, s, w)) return true;
  }
  return false;
}
bool readsWhatIndexedWrites(const ScCompileState* s, const ScMachineInstr* reader, const ScMachineInstr* writer) {
  // Only plain sources are compared with the block of the indexed write. An indexed reader or an
  // emit is taken to depend on it without a comparison, which may order more than needed but
  // misses no overlap between them.
  return sourceInRange(s, reader, writer) || indexedReader(reader) || emitField(reader);
}

// Here a stands before b. The early rules bind by instruction class alone; the later ones compare
// what a writes with what b reads, including registers that b uses through its guard or its
// opcode.
bool flowRules(const ScCompileState* s, const ScMachineInstr* a, const ScMachineInstr* b, uint32_t rA, uint32_t rB) {
  if (has(a, kScOpPairLead) && b->opcodeWord == kScWordPairTail && follows(a, b)) return true;
  if (has(a, kScOpPairFirst) && has(b, kScOpPairSecond) && follows(a, b)) return true;
  if (indexableIndexed(a) && indexableIndexed(b) && follows(a, b)) return true;
  if (has(a, kScOpOrderedWrite) && has(b, kScOpOrderedWrite) && follows(a, b)) return true;
  if (a->opcodeWord == kScWordIndexLoad && (indexableIndexed(b) || b->opcodeWord == kScWordIndexLoad)) return true;
  if (has(a, kScOpOrderedWrite) && has(b, kScOpOrderedRead)) return true;
  // Flow control with condition code 0 or 7 is not tested against ordinary results. Its guard is
  // still compared further down, and unitRules keeps it in order in any case.
  const bool endingFlow = has(b, kScOpFlowControl) && (b->conditionCode == 0 || b->conditionCode == 7);
  if (writesResult(a) && !indexedWriter(a) && !endingFlow) {
    if (readsWhatIsWritten(s, b, a, rB, rA)) return true;
  } else if (indexedWriter(a)) {
    if (readsWhatIndexedWrites(s, b, a)) return true;
  }
  // The guard predicate is not among the sources, so sourcesMeetResult cannot see it. Without this
  // test a predicate write could move past the instruction it controls.
  if (conditioned(b) && writesResult(a) && resultFile(a) == 1 &&
      a->result.registerCode == b->predicates[kScInstrGuard].value)
    return true;
  // A loop read is tied to register 7 of the address file by its opcode, not by its sources.
  // orderRules holds back a loop read anyway, but only a flow answer can give the pair a distance.
  return writesResult(a) && resultFile(a) == 2 && a->result.registerCode == kLoopRegister &&
         b->opcodeWord == kScWordLoopRead;
}

bool orderRules(const ScCompileState* s, const ScMachineInstr* a, const ScMachineInstr* b, uint32_t rA, uint32_t rB) {
  if (b->opcodeWord == kScWordLoopRead) return true;
  if (s->workspace && s->workspace->dynamicFlow && (hasFlowTarget(a) || hasFlowTarget(b))) return true;
  // Adjacent ordered writes have already been answered as flow; this catches those with other
  // instructions between them.
  if (has(a, kScOpOrderedWrite) && has(b, kScOpOrderedWrite)) return true;
  if (indexedWriter(a) && indexedWriter(b)) return true;
  // An indexed write may land on any register of its block, so a direct write into that block must
  // keep its place, on either side of it.
  if (indexedWriter(a) && writesResult(b) && resultFile(b) == 0 && scIsConstantOperand(a, s, b->result.registerCode))
    return true;
  if (indexedWriter(b) && writesResult(a) && resultFile(a) == 0 && scIsConstantOperand(b, s, a->result.registerCode))
    return true;
  if (a->opcodeWord == kScWordScratchStore || !writesResult(a) || !writesResult(b)) return false;
  if (resultFile(a) != resultFile(b) || resultFile(a) == kNoFile) return false;
  // Two writes to the same place must keep their order so that the last value survives. In whole
  // form the masks must also share a bit: 0x3 and 0xC are free, 0x3 and 0x6 meet on 0x2.
  if (!resultsMeet(s, a, rA, false, b, rB, false)) return false;
  return !wholeForm(s) || (a->result.writeMask & b->result.writeMask) != 0;
}

// The mirror of flowRules: a reads and b writes, so b must not overwrite a value before a has used
// it. The shared helpers are therefore called with the two instructions exchanged.
bool antiRules(const ScCompileState* s, const ScMachineInstr* a, const ScMachineInstr* b, uint32_t rA, uint32_t rB) {
  if (has(a, kScOpPairLead) && has(b, kScOpPairLead) && follows(a, b) &&
      (b->opcodeWord == kScWordPairTail || b->opcodeWord == 0xB28F0918 || b->opcodeWord == 0xB28F0910))
    return true;
  // No adjacency is asked for, so the second half of one pair stays ahead of the first half of any
  // later pair and the two cannot interleave.
  if (has(a, kScOpPairSecond) && has(b, kScOpPairFirst)) return true;
  // A new index must not be loaded before an earlier indexed access has used the old one.
  if (indexableIndexed(a) && b->opcodeWord == kScWordIndexLoad) return true;
  if (has(a, kScOpOrderedRead) && has(b, kScOpOrderedWrite)) return true;
  if (writesResult(b) && !indexedWriter(b)) {
    if (readsWhatIsWritten(s, a, b, rA, rB)) return true;
  } else if (indexedWriter(b)) {
    if (readsWhatIndexedWrites(s, a, b)) return true;
  }
  return conditioned(a) && writesResult(b) && resultFile(b) == 1 &&
         b->result.registerCode == a->predicates[kScInstrGuard].value;
}

bool barrierField(uint32_t f) { return f == 0x1F30 || f == 0x1FA0 || f == 0x1FB0; }

// The unit group: 0 free, else the kind.
uint32_t unitRules(const ScMachineInstr* a, const ScMachineInstr* b, uint32_t* kind) {
  if (unitField(a) && unitField(b)) {
    *kind = kScDepUnit;
    return 1;
  }
  bool order = emitField(a) && emitField(b);
  order = order || (emitField(a) && b->opcodeWord == kScWordIndexLoad) ||
          (emitField(b) && a->opcodeWord == kScWordIndexLoad);
  order = order || (barrierField(field(a)) && barrierField(field(b)) && follows(a, b) &&
                    a->opcodeWord != kWordTextureFetchPlain);
  order = order || (a->opcodeWord == kScWordTextureBarrier && follows(a, b) &&
                    (textureField(field(b)) || field(b) == 0x1034) && (b->flags2 & kScInstr2StaysBehind));
  // A jump or flow control on either side orders the pair whatever the registers are, which keeps
  // other instructions from crossing it.
  order = order || field(a) == kScFieldJump || field(b) == kScFieldJump || has(a, kScOpFlowControl) ||
          has(b, kScOpFlowControl);
  // The kind is left unwritten here, so a caller may read it only after a nonzero return.
  if (!order) return 0;
  *kind = kScDepOrder;
  return 1;
}

// The consumer q comes before the producer p in the parameters, the reverse of scCheckDependence.
// The tests for zero run before the two distances, so an index load feeding an indexed emit gives
// 0, not 11.
uint32_t latency(uint32_t kind, const ScMachineInstr* q, const ScMachineInstr* p, bool textureUnit) {
  if (kind != kScDepFlow) return 0;
  // These are the couples that flowRules binds by adjacency alone; a distance here would force a
  // gap between halves that belong together.
  if (follows(p, q) && ((has(p, kScOpPairLead) && q->opcodeWord == kScWordPairTail) ||
                        (has(p, kScOpPairFirst) && has(q, kScOpPairSecond))))
    return 0;
  if (textureUnit ? scIsTextureUnitOp(field(p)) : scIsTextureOrInterpOp(p->opcodeWord)) return 0;
  if (has(p, kScOpOrderedWrite) || field(q) == kScFieldJump || emitField(q)) return 0;
  if (follows(p, q) && ((indexedWriter(p) && indexedReader(q)) ||
                        (has(p, kScOpOrderedRead) && has(q, kScOpOrderedRead))))
    return 0;
  if (p->opcodeWord == kScWordIndexLoad && indexableIndexed(q)) return 11;
  return 6;
}

}  // namespace

// Returns the components that the writer writes and the reader selects, or 0 if none. With reader
// mask 0x3 and selector 2, 2, 0, 1, only component 2 is read, giving 0x4; a writer mask of 0x6
// yields 0x4 and one of 0x3 yields 0.
uint32_t scSourceOverlapMask(uint32_t position, const ScMachineInstr* reader, const ScMachineInstr* writer) {
  const uint32_t writeMask = writer->result.writeMask;
  if (reader->opcodeWord == kWordWholeReader) return writeMask;
  const uint32_t f = field(reader);
  // For these forms the result mask does not tell which source components are used, so all four
  // selectors count.
  const bool all = has(reader, kScOpComponentSelect) || inRange(f, 0x803, 0x805) || f == 0x1FA0 || f == 0x1FB0 ||
                   reader->opcodeWord == kScWordTextureBarrier;
  const uint8_t* selector = reader->sources[position].selector;
  uint32_t read = 0;
  for (uint32_t k = 0; k < 4; ++k)
    if (all || (reader->result.writeMask >> k & 1)) read |= 1u << (selector[k] & 3);
  return read & writeMask;
}

// Expects a to stand before b. Flow has to be tested first because only that kind receives a
// distance: if a writes a register that b both reads and writes, answering order would lose the
// wait for the value.
uint32_t scCheckDependence(const ScCompileState* state, const ScMachineInstr* a, const ScMachineInstr* b,
                           uint32_t* kind) {
  const uint32_t rA = effectiveResult(state, a), rB = effectiveResult(state, b);
  if (flowRules(state, a, b, rA, rB)) {
    *kind = kScDepFlow;
    return 1;
  }
  if (orderRules(state, a, b, rA, rB)) {
    *kind = kScDepOrder;
    return 1;
  }
  if (antiRules(state, a, b, rA, rB)) {
    *kind = kScDepAnti;
    return 1;
  }
  return unitRules(a, b, kind);
}

uint32_t scFlowLatency(uint32_t kind, const ScMachineInstr* consumer, const ScMachineInstr* producer) {
  return latency(kind, consumer, producer, false);
}

// Differs from scFlowLatency only in how the producer is recognised as texture work: by its opcode
// field here, by the full opcode word there.
uint32_t scFlowLatencyAcross(uint32_t kind, const ScMachineInstr* consumer, const ScMachineInstr* producer) {
  return latency(kind, consumer, producer, true);
}

}  // namespace zticd
