#include "compiler/encode/sc_final_layout.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_late_passes.h"
#include "compiler/encode/sc_operand_encoding.h"
#include "compiler/registers/sc_scratch_loads.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kLiteralKind = 4;
constexpr uint32_t kSpecialKind = 16;
constexpr uint32_t kChainMember = 0x4;    // flag bit 2
constexpr uint32_t kRunStart = 0x10;      // flag bit 4
constexpr uint32_t kNoPredicateVector = 0x4200, kNoPredicateScalar = 0x4800;
constexpr uint32_t kIndexLoadWindow = 11;
constexpr uint32_t kIndexedWaitLimit = 10;
constexpr uint32_t kSetupWindow = 5;
constexpr uint32_t kEndKind = 21;

bool vectorForm(const ScCompileState* s) { return s->modeFlags & kScModeVector; }
uint32_t operation(const ScMachineInstr* m) { return m->opcodeWord & 0x3FFF; }
uint32_t waitCount(const ScMachineInstr* m) { return m->sources[0].registerCode; }
bool plainWait(const ScMachineInstr* m) { return m && scIsWait(m) && !(m->flags & kScFillerWait); }
bool transcendental(const ScMachineInstr* m) { return m && m->opcodeWord >= 0xC0031300 && m->opcodeWord <= 0xC0031303; }

// The neighbour of m inside its block, or null at the block's edge.
ScMachineInstr* nextInBlock(const ScBlock& b, const ScMachineInstr* m) { return m == b.lastMachineInstr ? nullptr : m->next; }
ScMachineInstr* prevInBlock(const ScBlock& b, const ScMachineInstr* m) { return m == b.firstMachineInstr ? nullptr : m->prev; }

// A new wait of `count` next to `at`; null when the pool is exhausted.
ScMachineInstr* insertWait(ScCompileState* s, ScMachineInstr* at, bool before, uint32_t count) {
  ScMachineInstr* cursor = at;
  if (scInsertMachineInstrInBlock(s, &cursor, before ? 1 : 0) != kScOk) return nullptr;
  cursor->opcodeWord = kScWaitWord;
  cursor->sources[0].kind = kLiteralKind;
  cursor->sources[0].modifier = 0;
  cursor->sources[0].registerCode = count;
  return cursor;
}

bool decode(ScCompileState* s, uint32_t kind, uint32_t code, const ScMachineInstr* m, uint32_t lookup,
            ScRegisterField* out) {
  return scDecodeRegisterField(s, kind, code, m, lookup, out) != 0;
}
bool sameRegister(const ScRegisterField& a, const ScRegisterField& b) { return a.file == b.file && a.number == b.number; }

// An index load among the 11 instructions before m in its block.
bool indexLoadBefore(const ScBlock& b, const ScMachineInstr* m) {
  const ScMachineInstr* p = prevInBlock(b, m);
  for (uint32_t k = 0; p && k < kIndexLoadWindow; ++k, p = prevInBlock(b, p))
    if (p->opcodeWord == kScIndexLoadWord) return true;
  return false;
}

bool noOpMoveShape(const ScCompileState* s, const ScMachineInstr* m) {
  if (m->opcodeWord != kScMoveWord && m->opcodeWord != kScCopyMoveWord) return false;
  const uint32_t rm = m->result.modifier;
  if (m->sources[0].modifier != 0 || m->result.shiftScale != 0 || (rm != 0 && rm != 2 && rm != 16)) return false;
  if ((m->predicates[kScInstrGuard].flags & 1) || (m->flags & (kChainMember | kScSpecialRegisterResult))) return false;
  if (m->result.kind != m->sources[0].kind) return false;
  if (vectorForm(s))
    for (uint32_t c = 0; c < 4; ++c)
      if ((m->result.writeMask >> c & 1) && m->sources[0].selector[c] != c) return false;
  return true;
}

// Writers and readers of a sample group, as operand fields.
struct Fields {
  ScRegisterField field[3];
  uint32_t slotsBefore[3];  // slots between the writer and the wait
  uint32_t count;
};

// Slots the filler must supply so that every read of the group's results
// after it starts 6 slots after the write; false when a register cannot be
// decoded (the wait then keeps its count).
bool requiredSlots(ScCompileState* s, const ScBlock& b, const Fields& writers, ScMachineInstr* wait, uint32_t* need) {
  *need = 0;
  uint32_t after = 0;
  for (ScMachineInstr* r = nextInBlock(b, wait); r && after < kScReadDistance; r = nextInBlock(b, r)) {
    const ScMachineOperand* reads[4] = {};
    uint32_t n = 0;
    if (r->opcodeWord == kScTextureSetupWord && after < kSetupWindow) {
      // The set-up stands for the source 0 of the sample two after it.
      const ScMachineInstr* one = nextInBlock(b, r);
      const ScMachineInstr* two = one ? nextInBlock(b, one) : nullptr;
      if (two && scIsTextureClass(two)) reads[n++] = &two->sources[0];
    }
    if (!scIsWait(r))
      for (const ScMachineOperand& o : r->sources)
        if (o.kind != kLiteralKind) reads[n++] = &o;
    for (uint32_t k = 0; k < n; ++k) {
      ScRegisterField f{};
      if (!decode(s, reads[k]->kind, reads[k]->registerCode, r, 1, &f)) return false;
      for (uint32_t w = 0; w < writers.count; ++w) {
        if (!sameRegister(f, writers.field[w])) continue;
        const uint32_t d = writers.slotsBefore[w] + after;
        if (d < kScReadDistance && kScReadDistance - d > *need) *need = kScReadDistance - d;
      }
    }
    after += scInstrSlots(r);
  }
  return true;
}

// The index register saved before its load and restored before each
// instruction that overwrites it while a user of the load follows.
int32_t saveIndexRegister(ScCompileState* s, uint32_t f, uint32_t b) {
  ScWorkspace* ws = s->workspace;
  ScBlock& block = s->functions[f].blocks[b];
  const bool vector = vectorForm(s);
  const uint32_t scratch = vector ? 0x3C : 0xFC, mask = vector ? 15 : 1;
  ScMachineInstr* anchor = nullptr;
  bool user = false, saved = false;
  uint32_t slot = 0;
  ScMachineInstr* last = block.lastMachineInstr;
  for (ScMachineInstr* m = block.firstMachineInstr; m;) {
    ScMachineInstr* next = m == last ? nullptr : m->next;
    if (m->opcodeWord == kScIndexLoadWord) {
      anchor = m;
      user = saved = false;
    } else if (anchor && (m->flags & kScSpecialRegisterResult) && m->opcodeWord != kScIndexedReadWord && user) {
      if (!saved) {
        ScRegisterField field{};
        if (!decode(s, anchor->sources[0].kind, anchor->sources[0].registerCode, anchor, 1, &field))
          return static_cast<int32_t>(0x80004005);  // the register cannot be named: it cannot be saved
        ScMachineInstr* save = anchor;
        if (scInsertMachineInstrInBlock(s, &save, 1) != kScOk) return kScOutOfMemory;
        save->opcodeWord = kScIndexedReadWord;
        save->flags = (save->flags & ~(kRunStart | kScSpecialRegisterResult)) | (anchor->flags & kRunStart);
        save->result.kind = kSpecialKind;
        save->result.registerCode = 0;
        save->result.writeMask = mask;
        save->sources[0] = anchor->sources[0];
        save->sources[0].kind = kSpecialKind;
        save->sources[0].registerCode = field.number;
        slot = ws->saveSlots++;
        save->sources[1].registerCode = slot;
        save->resourceChain = ws->saveRecords;
        ws->saveRecords = save;
        if (!insertWait(s, anchor, true, kScWaitLimit)) return kScOutOfMemory;
        anchor->prev->flags |= kScFillerWait;
        saved = true;
      }
      ScMachineInstr* restore = m;
      if (scInsertMachineInstrInBlock(s, &restore, 1) != kScOk) return kScOutOfMemory;
      restore->opcodeWord = kScIndexedWriteWord;
      restore->flags &= ~kScSpecialRegisterResult;
      restore->result.kind = kSpecialKind;
      restore->result.registerCode = scratch;
      restore->result.writeMask = mask;
      restore->sources[0].kind = kSpecialKind;
      restore->sources[0].registerCode = 0;
      restore->sources[1].registerCode = slot;
      restore->resourceChain = ws->saveRecords;
      ws->saveRecords = restore;
      ScMachineInstr* load = m;
      if (scInsertMachineInstrInBlock(s, &load, 1) != kScOk) return kScOutOfMemory;
      load->opcodeWord = kScIndexLoadWord;
      load->result = anchor->result;
      for (uint32_t k = 0; k < 3; ++k) load->sources[k] = anchor->sources[k];
      load->sources[0].kind = kSpecialKind;
      load->sources[0].registerCode = scratch;
      load->flags = (load->flags & ~0x600000u) | (anchor->flags & 0x600000u) | kRunStart;
      if (!insertWait(s, m, true, kIndexedWaitLimit)) return kScOutOfMemory;
      anchor = nullptr;
    } else if (anchor && (m->flags & kRunStart)) {
      user = true;
    }
    m = next;
  }
  return kScOk;
}

}  // namespace

bool scIsWait(const ScMachineInstr* m) {
  return m->opcodeWord == kScWaitWord && m->sources[0].kind == kLiteralKind && m->sources[0].modifier == 0;
}

bool scIsTextureClass(const ScMachineInstr* m) {
  const uint32_t op = operation(m);
  return (op >= 0x1F00 && op <= 0x1F7F) || op == 0x1034 || op == 0x1039 || op == 0x103A || (op >= 0x103D && op <= 0x1041);
}

uint32_t scInstrSlots(const ScMachineInstr* m) {
  if (scIsWait(m)) return waitCount(m) + 1;
  if (scIsTextureClass(m) || (m->opcodeWord & 0x8000)) return 1;
  return m->scalarComponent + 1;
}

bool scFoldNoOpMove(ScMachineInstr* m, ScCompileState* s, uint32_t f, uint32_t b) {
  if (!noOpMoveShape(s, m)) return false;
  ScRegisterField result{}, source{};
  if (!decode(s, m->result.kind, m->result.registerCode, m, 0, &result) ||
      !decode(s, m->sources[0].kind, m->sources[0].registerCode, m, 1, &source))
    return false;
  if (result.file != source.file || result.number != source.number || result.component != source.component) return false;
  ScBlock& block = s->functions[f].blocks[b];
  m->opcodeWord = kScWaitWord;
  m->sources[0].kind = kLiteralKind;
  m->sources[0].modifier = 0;
  m->sources[0].registerCode = m->scalarComponent;
  m->flags &= ~kScFillerWait;
  ScMachineInstr* next = nextInBlock(block, m);
  ScMachineInstr* prev = prevInBlock(block, m);
  ScMachineInstr* into = plainWait(next) ? next : plainWait(prev) ? prev : nullptr;
  if (into) {
    const uint32_t limit = indexLoadBefore(block, m) ? kIndexedWaitLimit : kScWaitLimit;
    const uint32_t sum = waitCount(into) + waitCount(m) + 1;
    into->sources[0].registerCode = sum < limit ? sum : limit;
    scRemoveMachineInstr(f, m, s, b);
  }
  return true;
}

int32_t scResolveSampleSpecialSource(ScCompileState* s, ScMachineInstr* sample) {
  ScPredicateRef& special = sample->predicates[kScInstrGuard];
  if (special.flags & 1) return kScOk;
  const bool keep = sample->opcodeWord == 0x80131F10 && (s->version >> 8 & 0xFF) <= 3 &&
                    (s->options->optionsC & 0x3000000);
  if (!keep) {
    special.flags |= 1;
    special.value = vectorForm(s) ? kNoPredicateVector : kNoPredicateScalar;
    special.negate = 0;
  }
  // The program's first block: six slots before its first sample.
  if (s->kind == kScKindVertex || sample->functionIndex != 0 || sample->blockIndex != kScFirstCodeBlock) return kScOk;
  const ScBlock& b = s->functions[0].blocks[kScFirstCodeBlock];
  uint32_t slots = 0;
  for (const ScMachineInstr* p = b.firstMachineInstr; p && p != sample && slots < kScReadDistance; p = p->next)
    slots += scInstrSlots(p);
  if (slots >= kScReadDistance) return kScOk;
  ScMachineInstr* prev = prevInBlock(b, sample);
  if (prev && plainWait(prev)) {
    prev->sources[0].registerCode += kScReadDistance - slots;
    return kScOk;
  }
  return insertWait(s, sample, true, kScWaitLimit - slots) ? kScOk : kScOutOfMemory;
}

int32_t scResolveSampleWait(ScCompileState* s, uint32_t f, uint32_t b, ScMachineInstr* wait) {
  ScBlock& block = s->functions[f].blocks[b];
  ScMachineInstr* group[3] = {};
  uint32_t size = 0;
  for (ScMachineInstr* p = prevInBlock(block, wait); p && size < 3 && scIsTextureClass(p); p = prevInBlock(block, p))
    group[size++] = p;
  wait->flags &= ~kScFillerWait;
  if (size == 0) return kScOk;  // nothing to wait for: the count stays
  Fields writers{};
  uint32_t before = 0;
  for (uint32_t k = 0; k < size; ++k) {
    if (const int32_t r = scResolveSampleSpecialSource(s, group[k]); r != kScOk) return r;
    if (!decode(s, group[k]->result.kind, group[k]->result.registerCode, group[k], 0, &writers.field[k])) return kScOk;
    writers.slotsBefore[k] = before;
    before += scInstrSlots(group[k]);
  }
  writers.count = size;
  uint32_t need = 0;
  if (!requiredSlots(s, block, writers, wait, &need)) return kScOk;
  if (need == 0) {
    scRemoveMachineInstr(f, wait, s, b);
    return kScOk;
  }
  wait->sources[0].registerCode = need - 1;
  // An adjacent wait takes the slots when the sum stays within the limit.
  ScMachineInstr* next = nextInBlock(block, wait);
  if (plainWait(next) && waitCount(next) + need <= kScWaitLimit) {
    next->sources[0].registerCode += need;
    scRemoveMachineInstr(f, wait, s, b);
  }
  return kScOk;
}

int32_t scCompactBlockWaits(ScCompileState* s, uint32_t f, uint32_t b) {
  ScBlock& block = s->functions[f].blocks[b];
  ScMachineInstr* last = block.lastMachineInstr;
  for (ScMachineInstr* m = block.firstMachineInstr; m;) {
    ScMachineInstr* next = m == last ? nullptr : m->next;
    // 1.
    if (scFoldNoOpMove(m, s, f, b)) return kScOk;
    // 2.
    if ((m->flags & kChainMember) && (m->flags & kRunStart) && m->chainLength == 0) {
      ScMachineInstr* head = m;
      while (head->chainLength == 0 && prevInBlock(block, head)) head = head->prev;
      if (head != m && head->chainLength != 0) {
        head->flags |= kRunStart;
        m->flags &= ~kRunStart;
      }
    }
    // 3.
    if (scIsWait(m) && (m->flags & kScFillerWait)) {
      if (const int32_t r = scResolveSampleWait(s, f, b, m); r != kScOk) return r;
    } else if (scIsWait(m) && waitCount(m) != 0 && (s->options->optionsC & 0x3030300) && next && transcendental(next)) {
      // 4.
      --m->sources[0].registerCode;
      if (!insertWait(s, next, false, 0)) return kScOutOfMemory;
      if (next == last) last = next->next;
      next = next->next;
    }
    m = next;
  }
  return kScOk;
}

void scMarkBlockRuns(ScCompileState* s, uint32_t f, uint32_t b) {
  ScBlock& block = s->functions[f].blocks[b];
  bool marked = false;
  for (ScMachineInstr* m = block.firstMachineInstr; m; m = nextInBlock(block, m)) {
    if (scIsTextureClass(m)) {
      marked = false;
      continue;
    }
    if (!(m->flags & kRunStart)) continue;
    if (marked)
      m->flags &= ~kRunStart;
    else
      marked = true;
  }
  if (!s->workspace->loopEndPadding) return;
  for (ScMachineInstr* m = block.firstMachineInstr; m; m = nextInBlock(block, m)) {
    if (m->opcodeWord != kScLoopEndWord) continue;
    ScMachineInstr* prev = prevInBlock(block, m);
    if (prev && scIsWait(prev))
      prev->sources[0].registerCode = kScWaitLimit;
    else if (!insertWait(s, m, true, kScWaitLimit))
      return;
    ScMachineInstr* cursor = m;
    if (scInsertMachineInstrInBlock(s, &cursor, 1) != kScOk) return;
    cursor->opcodeWord = kScCopyMoveWord;
    cursor->result.kind = cursor->sources[0].kind = kSpecialKind;
    cursor->result.registerCode = cursor->sources[0].registerCode = 0;
    cursor->chainLength = 1;
    cursor->flags |= kChainMember;
    m->flags |= kChainMember;
    m->chainLength = 0;
  }
}

int32_t scLayoutInstructionGroups(ScCompileState* s) {
  ScWorkspace* ws = s->workspace;
  // 1.
  if ((ws->mapIndexAccesses || ws->arrayIndexAccesses) && ws->saveSlotsEnabled) {
    for (uint32_t f = 0; f < s->functionCount; ++f) {
      ScFunction& fn = s->functions[f];
      if (!fn.blocks) continue;
      for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
        if (fn.blocks[b].flags & kScBlockSkipped) continue;
        if (const int32_t r = saveIndexRegister(s, f, b); r != kScOk) return r;
      }
    }
  }
  // 2.
  scCheckLayoutLimit(s);
  scRemoveRepeatedScratchLoads(s);
  // 4. Array records follow the 32 reserved slots (mode bit 2), save
  // records follow the array records.
  const uint32_t reserved = (s->modeFlags & 0x4) ? 32 : 0;
  for (ScMachineInstr* m = ws->arrayRecords; m; m = m->resourceChain) m->sources[1].registerCode += reserved;
  for (ScMachineInstr* m = ws->saveRecords; m; m = m->resourceChain) m->sources[1].registerCode += ws->arraySlots + reserved;
  // 5. The returns of a model-4 main body jump to the program end.
  if ((s->version >> 8 & 0xFF) >= 4 && s->functionCount > 0) {
    ScFunction& main = s->functions[0];
    for (ScMachineInstr* m = main.firstMachine; m; m = m == main.lastMachine ? nullptr : m->next) {
      if (m->opcodeWord != 0x8100102D) continue;
      m->opcodeWord = kScAlwaysJumpWord;
      m->controlKind = kEndKind;
      m->sources[0].kind = kLiteralKind;
      m->sources[0].registerCode = 0;
    }
  }
  // 6.
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (!fn.blocks) continue;
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
      if ((fn.blocks[b].flags & kScBlockSkipped) || !fn.blocks[b].firstMachineInstr) continue;
      if (const int32_t r = scCompactBlockWaits(s, f, b); r != kScOk) return r;
      scMarkBlockRuns(s, f, b);
    }
  }
  return kScOk;
}

}  // namespace zticd
