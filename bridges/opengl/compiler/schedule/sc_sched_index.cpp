// The issue loop's rules for the index register: texture work and unit
// work between an index-register load and a later indexed user overwrite
// the index register, so the load is moved behind that work (one user so
// far) or repeated there from a copy of its source made before it, with
// stalls that let the copy and the load settle.
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_late_passes.h"
#include "compiler/schedule/sc_sched.h"
#include "compiler/registers/sc_value_tables.h"

namespace zticd {

namespace {

constexpr uint32_t kTranscendentalBits = 0x3030300;
constexpr uint32_t kCopyStallSlots = 4;
constexpr uint32_t kLoadStallSlots = 10;

bool isEmitWord(uint32_t word) { return word == 0x80001000 || word == 0x80001001 || word == 0x80001002; }
bool excludedIndexedWord(uint32_t word) { return word == kScWordScratchStore || word == 0x8243503A || word == 0x82435039; }
bool isStall(const ScMachineInstr* m) { return m && m->opcodeWord == kScWordStall; }
bool transcendentalWord(const ScMachineInstr* m) { return m->opcodeWord >= 0xC0031300 && m->opcodeWord <= 0xC0031303; }

void unlink(ScMachineInstr* m) {
  if (m->prev) m->prev->next = m->next;
  if (m->next) m->next->prev = m->prev;
  m->prev = m->next = nullptr;
}

ScBlock& blockOf(ScScheduleState* s, uint32_t function, uint32_t block) {
  return s->compileState->functions[function].blocks[block];
}

// A new instruction before (`before`) or after `at` in the rebuilt list,
// which never ends the list here; the block's first follows.
int32_t insertAt(ScScheduleState* s, uint32_t function, uint32_t blockIndex, ScMachineInstr* at, bool before,
                 ScMachineInstr** out) {
  ScMachineInstr* cursor = at;
  if (const int32_t r = scInsertMachineInstr(s->compileState, nullptr, &cursor, before ? 1 : 0); r != kScOk) return r;
  ScBlock& block = blockOf(s, function, blockIndex);
  if (before && block.firstMachineInstr == at) {
    block.firstMachineInstr = cursor;
    scRedirectBlockRefs(s->compileState, function, blockIndex, at, cursor);
  }
  *out = cursor;
  return kScOk;
}

int32_t insertStall(ScScheduleState* s, uint32_t function, uint32_t blockIndex, ScMachineInstr* at, bool before,
                    uint32_t extra) {
  ScMachineInstr* stall = nullptr;
  if (const int32_t r = insertAt(s, function, blockIndex, at, before, &stall); r != kScOk) return r;
  stall->opcodeWord = kScWordStall;
  stall->sources[0].kind = kScStallSourceKind;
  stall->sources[0].registerCode = extra;
  stall->sources[0].words[0] = 0;
  return kScOk;
}

// Where the load goes behind P: after P's following stall when P is a
// transcendental instruction that carries one.
ScMachineInstr* placeAfter(const ScScheduleState* s, ScMachineInstr* p) {
  if ((s->compileState->options->optionsC & kTranscendentalBits) && transcendentalWord(p) && isStall(p->next))
    return p->next;
  return p;
}

// The register a whole-register source's selectors read.
uint32_t selectorMask(const ScMachineOperand& src) {
  uint32_t mask = 0;
  for (uint8_t sel : src.selector) mask |= 1u << (sel & 3);
  return mask;
}

void readTemp(ScMachineOperand& src, uint32_t temp) {
  src.kind = 0;
  src.registerCode = temp;
  src.modifier = 0;
  for (uint32_t k = 0; k < 4; ++k) src.valueIndex[k] = src.indices[k] = -1;
}

// The copy of the load's source into a new temporary, and its stall, go
// before the load.
int32_t makeCopy(ScScheduleState* s, ScIndexRules* q, uint32_t function, uint32_t blockIndex, ScMachineInstr** copy) {
  ScCompileState* cs = s->compileState;
  ScMachineInstr* load = q->load;
  if (const int32_t r = insertAt(s, function, blockIndex, load, true, copy); r != kScOk) return r;
  ScMachineInstr* c = *copy;
  q->temp = scNewCopyRegister(cs);
  c->opcodeWord = kScWordIndexCopy;
  c->result.kind = 0;
  c->result.registerCode = q->temp;
  c->result.writeMask = (cs->modeFlags & kScModeVector) ? selectorMask(load->sources[0]) : 1;
  c->sources[0] = load->sources[0];
  for (uint32_t k = 0; k < 4; ++k) c->sources[0].valueIndex[k] = c->sources[0].indices[k] = -1;
  c->flags |= load->flags & kScInstrUnit;
  if (const int32_t r = insertStall(s, function, blockIndex, load, true, kCopyStallSlots); r != kScOk) return r;
  q->copyMade = 1;
  return kScOk;
}

// The load moved (one user so far) or repeated after P, reading the copy.
int32_t reload(ScScheduleState* s, ScIndexRules* q, uint32_t function, uint32_t blockIndex, ScMachineInstr* p) {
  ScCompileState* cs = s->compileState;
  const bool made = !q->copyMade;
  ScMachineInstr* copy = nullptr;
  int32_t entry = -1, link = -1;
  if (made) {
    scFindOperandValue(cs, 0, 0, q->load, q->load->sources[0].registerCode, &entry, &link);
    if (const int32_t r = makeCopy(s, q, function, blockIndex, &copy); r != kScOk) return r;
  }
  ScMachineInstr* at = placeAfter(s, p);
  ScMachineInstr* old = q->load;
  const bool moved = q->firstUser == q->lastUser;
  if (moved) {
    ScBlock& block = blockOf(s, function, blockIndex);
    if (block.firstMachineInstr == old) {
      block.firstMachineInstr = old->next;
      scRedirectBlockRefs(cs, function, blockIndex, old, old->next);
    }
    unlink(old);
    ScMachineInstr* cursor = at;
    if (const int32_t r = scInsertMachineInstr(cs, old, &cursor, 0); r != kScOk) return r;
    readTemp(old->sources[0], q->temp);
  } else {
    ScMachineInstr* load = nullptr;
    if (const int32_t r = insertAt(s, function, blockIndex, at, false, &load); r != kScOk) return r;
    load->opcodeWord = kScWordIndexLoad;
    load->result = old->result;
    const ScMachineOperand held = old->sources[0];
    readTemp(load->sources[0], q->temp);
    if (cs->modeFlags & kScModeVector)
      for (uint32_t k = 0; k < 4; ++k) load->sources[0].selector[k] = held.selector[k];
    load->sources[1] = old->sources[1];
    q->load = load;
  }
  // The value tables: the copy reads the old source, the load the copy.
  scRedirectUseToCopy(cs, made ? 1 : 0, made ? copy : nullptr, old, q->load, moved ? 0 : 1, &q->copyRange, entry);
  return insertStall(s, function, blockIndex, q->load, false, kLoadStallSlots);
}

}  // namespace

int32_t scApplyIndexRules(ScScheduleState* s, ScIndexRules* q, uint32_t function, uint32_t blockIndex,
                          ScMachineInstr* x) {
  // 1-2. What x is to the last load.
  if (x->opcodeWord == kScWordIndexLoad) {
    q->load = x;
    q->lastUser = q->firstUser = q->emit = q->texture = nullptr;
    q->unitUser = q->copyMade = 0;
    q->copyRange = -1;
  } else if (q->load) {
    if ((x->flags & kScInstrIndexed) && !excludedIndexedWord(x->opcodeWord)) {
      q->lastUser = x;
      if (!q->firstUser) q->firstUser = x;
      if (scHasUnitFlag(x)) q->unitUser = 1;
    } else if (isEmitWord(x->opcodeWord) || (scHasUnitFlag(x) && !q->unitSinceTexture)) {
      q->emit = x;
    } else if (scIsTextureClass(x)) {
      q->texture = x;
    }
  }
  // 3. An indexed user behind work that overwrote the index register. The
  // work itself only starts the wait for the next user.
  if (x == q->emit || x == q->texture) q->lastUser = nullptr;
  if (q->load && (q->emit || q->texture || q->unitUser) && q->lastUser) {
    ScMachineInstr* p = nullptr;
    for (ScMachineInstr* m = q->lastUser->prev; m && m != q->load; m = m->prev) {
      if (m == q->emit) {
        p = m;
        break;
      }
      if (m == q->texture) {
        p = m->next;
        break;
      }
    }
    if (p) {
      // A group stays whole: the load goes behind its last member.
      while (scIsGrouped(p) && p->next && scIsGrouped(p->next) && p->next->groupLeadCount == 0) p = p->next;
      if (const int32_t r = reload(s, q, function, blockIndex, p); r != kScOk) return r;
    }
    if (q->unitUser) q->load->flags |= kScInstrUnit;
    q->lastUser = q->emit = q->texture = nullptr;
    q->unitUser = 0;
  }
  // The unit-since-texture flag.
  if (scHasUnitFlag(x)) q->unitSinceTexture = 1;
  if (scIsTextureClass(x)) q->unitSinceTexture = 0;
  return kScOk;
}

}  // namespace zticd
