// Result-component dropping for pixel programs. Register file 0's value
// table is built afresh; a component-enable instruction's enabled result
// component whose value has no reader (not even a read after the program)
// loses its enable bit, in the sample-control word and in the copy of it
// the passes read. Whole-register (vector) form keeps one value per
// register, which does not say which components are read, so such programs
// are left alone.
//
// The projected fold: a sample whose coordinates are an interpolated
// input's components each multiplied by the reciprocal of one input
// component (RCP g; MUL d + j = input j x 1/g) takes those components
// as they are, with g in w, and divides by w itself (second flag bit 21,
// which the encoder writes into bit 55 of the scalar sample word). The
// fold takes the forms whose projected layout reads the divisor in w of
// their one coordinate register (every kind but cubes, arrays and cube
// arrays); the whole-register form's word has no projection bit, so its
// samples keep their division.
#include "compiler/optimise/sc_unused_components.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_dead_code.h"
#include "compiler/registers/sc_rename_values.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/translate/sc_sample_inputs.h"

namespace zticd {

namespace {

constexpr uint32_t kProjectedDone = 0x200000;  // flag word B: already handed to the fold
constexpr uint32_t kEnableShift = 25;
constexpr uint32_t kWordRcp = 0xC0031300;
constexpr uint32_t kWordMul = 0xD0070801;
constexpr uint32_t kWordMov = 0xD003132A;
constexpr uint32_t kSourceEnableShift = 16;
constexpr uint32_t kMultiWordSample = 0x400800;  // a set-up partner or a second coordinate word
constexpr uint32_t kMaxCollected = 16;

// Clears the enables of `m`'s result components nobody reads: true when
// one went.
bool dropUnread(ScCompileState* s, ScMachineInstr* m) {
  const ScRegFileState& t = *scCurrentTables(s);
  bool changed = false;
  for (uint32_t k = 0; k <= m->scalarComponent && k < 4; ++k) {
    const uint32_t bit = 1u << (kEnableShift + k);
    if (!(m->flags3 & bit)) continue;
    const int32_t e = scFindValue(s, scAdvanceCode(m->result.registerCode, k), m);
    if (e == -1 || t.entries[e].firstLink != -1) continue;
    // The encoder reads the sample-control word, the passes its copy.
    m->flags3 &= ~bit;
    m->textureDescriptor &= ~bit;
    changed = true;
  }
  return changed;
}


// The value of `code` that `reader` reads, when it reads exactly one; -1
// otherwise.
int32_t singleValueRead(ScCompileState* s, const ScMachineInstr* reader, uint32_t code) {
  const ScRegFileState& t = *scCurrentTables(s);
  int32_t found = -1;
  for (int32_t e = t.heads[code & 0xFF]; e != -1; e = t.entries[e].hashNext) {
    if (t.entries[e].code != code) continue;
    for (int32_t l = t.entries[e].firstLink; l != -1; l = t.links[l].nextOfEntry) {
      if (t.links[l].reader != reader) continue;
      if (found != -1 && found != e) return -1;
      found = e;
    }
  }
  return found;
}

// The value `def` writes into its result.
int32_t valueWritten(ScCompileState* s, const ScMachineInstr* def) {
  return scFindValue(s, def->result.registerCode, def);
}

bool plainOperand(const ScMachineOperand& o) { return o.kind == 0 && o.modifier == 0; }
bool plainResult(const ScMachineInstr* m) {
  return m->result.kind == 0 && m->result.modifier == 0 && m->result.shiftScale == 0 && m->scalarComponent == 0;
}

// The instructions the fold rewrites: the reciprocals of g and the
// multiplies by them.
struct Collected {
  ScMachineInstr* rcp[kMaxCollected];
  uint32_t rcpCount;
  ScMachineInstr* mul[kMaxCollected];
  uint32_t mulCount;
};

bool holds(ScMachineInstr* const* list, uint32_t count, const ScMachineInstr* m) {
  for (uint32_t i = 0; i < count; ++i)
    if (list[i] == m) return true;
  return false;
}

// True when every collected instruction comes before `sample` in its block.
bool inOneRunBefore(const ScBlock& block, const ScMachineInstr* sample, const Collected& c) {
  uint32_t seen = 0;
  for (const ScMachineInstr* m = block.firstMachineInstr; m && m != sample;
       m = m == block.lastMachineInstr ? nullptr : m->next)
    if (holds(c.rcp, c.rcpCount, m) || holds(c.mul, c.mulCount, m)) ++seen;
  return seen == c.rcpCount + c.mulCount;
}

// Collects the reciprocals of g's incoming value and their multiplies;
// false when a reader of either is not of the pattern.
bool collect(ScCompileState* s, const ScMachineInstr* sample, uint32_t g, uint32_t d, Collected* c) {
  const ScRegFileState& t = *scCurrentTables(s);
  const int32_t incoming = scFindValue(s, g, scOutsideProgram());
  if (incoming == -1) return false;
  c->rcpCount = c->mulCount = 0;
  for (int32_t l = t.entries[incoming].firstLink; l != -1; l = t.links[l].nextOfEntry) {
    ScMachineInstr* r = t.links[l].reader;
    if (!scIsRealInstr(r) || r->opcodeWord != kWordRcp || !plainOperand(r->sources[0]) || !plainResult(r))
      return false;
    if (holds(c->rcp, c->rcpCount, r)) continue;
    if (c->rcpCount == kMaxCollected) return false;
    c->rcp[c->rcpCount++] = r;
  }
  for (uint32_t i = 0; i < c->rcpCount; ++i) {
    const int32_t v = valueWritten(s, c->rcp[i]);
    if (v == -1) return false;
    for (int32_t l = t.entries[v].firstLink; l != -1; l = t.links[l].nextOfEntry) {
      ScMachineInstr* m = t.links[l].reader;
      if (!scIsRealInstr(m) || m->opcodeWord != kWordMul || !plainResult(m) || !plainOperand(m->sources[0]) ||
          !plainOperand(m->sources[1]) || !scIsInputMapCode(m->sources[0].registerCode) ||
          m->sources[1].registerCode != c->rcp[i]->result.registerCode)
        return false;
      if (holds(c->mul, c->mulCount, m)) continue;
      if (c->mulCount == kMaxCollected) return false;
      c->mul[c->mulCount++] = m;
    }
  }
  // A multiply into the coordinates feeds this sample only: another
  // sample of the same coordinates would read them undivided once the
  // multiply is a move.
  for (uint32_t i = 0; i < c->mulCount; ++i) {
    const ScMachineInstr* m = c->mul[i];
    if ((m->result.registerCode & ~3u) != (d & ~3u)) continue;
    const int32_t v = valueWritten(s, m);
    if (v == -1) return false;
    for (int32_t l = t.entries[v].firstLink; l != -1; l = t.links[l].nextOfEntry) {
      const ScMachineInstr* r = t.links[l].reader;
      if (r != sample) return false;
    }
  }
  return true;
}

}  // namespace

void scMakeMov(ScMachineInstr* m, uint32_t dest, uint32_t source) {
  m->opcodeWord = kWordMov;
  m->result.registerCode = dest;
  m->result.kind = 0;
  m->sources[0].registerCode = source;
  m->sources[0].kind = 0;
  m->sources[0].modifier = 0;
  for (int32_t& v : m->sources[0].valueIndex) v = -1;
  for (int32_t& v : m->sources[0].indices) v = -1;
  m->sources[1] = ScMachineOperand{};
  for (int32_t& v : m->sources[1].valueIndex) v = -1;
  for (int32_t& v : m->sources[1].indices) v = -1;
}

int32_t scFoldProjectedCoordinates(ScCompileState* s, ScMachineInstr* sample) {
  if (scIsWholeRegisterForm(s)) return 0;
  const uint32_t word = sample->opcodeWord;
  if (word != kScWordSample && word != kScWordSampleCompare) return 0;
  if ((sample->flags2 & kMultiWordSample) || sample->sources[0].kind != 0) return 0;
  // 1. The texture type of the sampler.
  const uint32_t r = sample->textureDescriptor >> 12 & 0x7F;
  const uint32_t sampler = sample->textureDescriptor >> 19 & 0xF;
  const bool model4 = (s->version >> 8 & 0xFF) >= 4;
  const uint32_t type = model4 ? (s->resourceTable && r < kScResourceEntries ? s->resourceTable[r].words[0] & 0xF : 0)
                               : (r < 16 ? s->samplerTypes[r] : 0);
  if (type == 0) return 0;
  // 2. The coordinates' first component is a multiply of an input by a
  // reciprocal of kind-0 register g.
  const ScRegFileState& t = *scCurrentTables(s);
  const uint32_t d = sample->sources[0].registerCode;
  const int32_t first = singleValueRead(s, sample, d);
  if (first == -1 || !scIsRealInstr(t.entries[first].def)) return 0;
  const ScMachineInstr* mul = t.entries[first].def;
  if (mul->opcodeWord != kWordMul || !scIsInputMapCode(mul->sources[0].registerCode)) return 0;
  const int32_t reciprocal = singleValueRead(s, mul, mul->sources[1].registerCode);
  if (reciprocal == -1 || !scIsRealInstr(t.entries[reciprocal].def)) return 0;
  const ScMachineInstr* rcp = t.entries[reciprocal].def;
  if (rcp->opcodeWord != kWordRcp || rcp->sources[0].kind != 0) return 0;
  const uint32_t g = rcp->sources[0].registerCode;
  if (!scIsInputMapCode(g)) return 0;
  // 3. Every reader of g's incoming value is a reciprocal, every reader
  // of those a multiply of an input.
  Collected c;
  if (!collect(s, sample, g, d, &c)) return 0;
  // Every component the sample reads is one of the multiplies.
  const uint32_t reads = sample->flags >> kSourceEnableShift & 0xF;
  if (reads & 0x8) return 0;  // w is the divisor's place
  for (uint32_t j = 0; j < 3; ++j) {
    if (!(reads >> j & 1)) continue;
    const int32_t v = singleValueRead(s, sample, scAdvanceCode(d, j));
    if (v == -1 || !holds(c.mul, c.mulCount, t.entries[v].def)) return 0;
  }
  // The word the sample takes, by the components folded into it; its
  // projected form must read the divisor in w of the one register the
  // plain form reads.
  uint32_t folded = 0;
  for (uint32_t i = 0; i < c.mulCount; ++i)
    if ((c.mul[i]->result.registerCode & ~3u) == (d & ~3u)) folded |= 1u << ((c.mul[i]->result.registerCode - d) & 3);
  const uint32_t fixed = scSampleKindFixup(sampler, word, r, s, folded);
  if (scSampleDivisorSlot(1, sampler, s, fixed, r) != 3) return 0;
  if (scRemapSampleComponents(s, fixed, r, sampler, 1) != 1 || scRemapSampleComponents(s, fixed, r, sampler, 0) != 1)
    return 0;
  // 4. Every collected instruction lies before the sample in its block.
  const uint32_t function = sample->functionIndex, block = sample->blockIndex;
  if (function >= s->functionCount || !inOneRunBefore(s->functions[function].blocks[block], sample, c)) return 0;
  // The projected form reads a fresh register: the components the plain
  // form reads, and g in w.
  const uint32_t fresh = scNewRenamedRegister(0, 0, s);
  for (uint32_t j = 0; j < 4; ++j) {
    if (j < 3 && !(reads >> j & 1)) continue;
    ScMachineInstr* at = sample;
    if (scInsertMachineInstrInBlock(s, &at, 1) != kScOk) return 0;
    scCopyMachineInstr(at, mul);
    at->functionIndex = function;
    at->blockIndex = block;
    scMakeMov(at, fresh + j, j == 3 ? g : scAdvanceCode(d, j));
  }
  bool cancelled = false;
  bool kept = true;
  for (uint32_t i = 0; i < c.mulCount; ++i) {
    ScMachineInstr* m = c.mul[i];
    const uint32_t to = m->result.registerCode;
    if ((to & ~3u) != (d & ~3u)) {
      cancelled = true;
      continue;
    }
    if ((to & 3) != (m->sources[0].registerCode & 3)) kept = false;
    scMakeMov(m, to, m->sources[0].registerCode);
  }
  if (folded && kept) s->modeFlags |= kScModeFoldedInPlace;
  if (!cancelled)
    for (uint32_t i = 0; i < c.rcpCount; ++i) scRemoveMachineInstr(c.rcp[i]->functionIndex, c.rcp[i], s, c.rcp[i]->blockIndex);
  sample->sources[0].registerCode = fresh;
  sample->flags |= 0x8u << kSourceEnableShift;
  if (sample->scalarComponent < 3) sample->scalarComponent = 3;
  sample->opcodeWord = fixed;
  return 1;
}

int32_t scDropUnusedComponents(ScCompileState* s) {
  if (s->version >> 16 != kScKindPixel) return kScOk;
  scSelectRegisterFile(s, 0);
  if (const int32_t r = scResetValueTables(s); r != kScOk) return r;
  if (const int32_t r = scBuildValueTable(s); r != kScOk) return r;
  const bool whole = scIsWholeRegisterForm(s);
  bool changed = false;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
      ScBlock& block = fn.blocks[b];
      if (block.flags & kScBlockRemoved) continue;
      for (ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
        if (!(m->opcodeWord & kScOpComponentEnable) || (m->flags2 & kProjectedDone)) continue;
        if (!whole && m->result.kind == 0 && dropUnread(s, m)) changed = true;
        if (scFoldProjectedCoordinates(s, m)) {
          m->flags2 |= kProjectedDone;
          changed = true;
          // The fold removed and rewrote instructions: the next samples
          // read tables of the program as it is now.
          if (const int32_t r = scResetValueTables(s); r != kScOk) return r;
          if (const int32_t r = scBuildValueTable(s); r != kScOk) return r;
        }
      }
    }
  }
  int32_t rc = kScOk;
  if (changed && (s->options->optionsA & 0x10)) rc = scOptimiseValues(s);
  for (const uint32_t file : {1u, 2u, 3u, 0u}) {
    scSelectRegisterFile(s, file);
    scReleaseValueLists(s);
  }
  return rc;
}

}  // namespace zticd
