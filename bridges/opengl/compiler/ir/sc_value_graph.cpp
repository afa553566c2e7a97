// The value graph over the single-assignment view: a value per merge record
// and per written component of an instruction, a value of its own for every
// read that no definition reaches (a constant register, a literal, or a
// varying input), and a use record per read; with the two work queues and
// the matrix of executable edges that the constant propagation runs on.
#include <cstring>

#include "compiler/ir/sc_ssa_form.h"

namespace zticd {

namespace {

bool definesValues(const ScMachineInstr* m) {
  return (m->opcodeWord & 0x10000) || scSsaIsFlow(m) || m->opcodeWord == kScGroupLoadWord;
}

uint32_t comps(const ScMachineInstr* m) { return m->scalarComponent < 4 ? m->scalarComponent + 1 : 4; }

// The slot of D that writes register code `code`, or -1.
int32_t slotWriting(const ScMachineInstr* d, uint32_t code) {
  for (uint32_t k = 0; k < comps(d); ++k)
    if (!scSsaSkipResult(d, k) && scSsaComponentCode(d->result.registerCode, k) == code) return static_cast<int32_t>(k);
  return -1;
}

// The value of an operand that no definition reaches.
void operandValue(ScCompileState* s, const ScMachineOperand& op, ScSsaValue* v) {
  v->modifier = op.modifier & 3;
  v->predicate = op.kind == 1 ? 1 : 0;
  if (op.kind == 3) {
    const uint32_t code = op.registerCode;
    const uint32_t group = code >> 6;
    const bool model4 = (s->version >> 8 & 0xFF) >= 4;
    bool uniform = true;
    if (!model4 && group < kScConstantGroups && s->constantGroups) {
      const ScConstantGroup& g = s->constantGroups[group];
      const uint64_t four = uint64_t{0xF} << ((code & 63) & ~3u);
      uniform = !(g.definedMask & four) || (g.deferredMask & four);
      if (!uniform && !(g.definedMask >> (code & 63) & 1)) uniform = true;
      if (!uniform) {
        v->state = kScLatticeConstant;
        v->value = g.values[code & 63];
      }
    }
    if (uniform) {
      v->state = kScLatticeUniform;
      v->value = code;
    }
  } else if (op.kind == 4) {
    v->state = kScLatticeConstant;
    v->value = op.registerCode;
  } else {
    v->state = kScLatticeVarying;
    v->value = 0;
  }
}

}  // namespace

ScSsaValue* scNewSsaValue(ScSsaForm* form, uint32_t origin, uint32_t component, void* owner) {
  auto* v = static_cast<ScSsaValue*>(scChunkAlloc(form->state, &form->values));
  if (!v) return nullptr;
  std::memset(v, 0, sizeof *v);
  v->origin = origin;
  v->component = component;
  v->owner = owner;
  v->deferred = -1;
  return v;
}

int32_t scPushUse(ScSsaForm* form, ScSsaValue* value, uint32_t userKind, void* user) {
  if (!value) return kScOk;
  auto* u = static_cast<ScSsaUse*>(scChunkAlloc(form->state, &form->uses));
  if (!u) return kScOutOfMemory;
  u->value = value;
  u->userKind = userKind;
  u->pad = 0;
  u->user = user;
  u->next = value->uses;
  value->uses = u;
  return kScOk;
}

ScSsaValue* scOperandValue(ScSsaForm* form, const ScMergeRecord* merge, const ScMergeOperand* op, uint32_t w) {
  const ScSsaRef& ref = op->comp[w];
  if (!ref.hasDef || !ref.def) return nullptr;
  if (ref.byMerge) return static_cast<ScMergeRecord*>(ref.def)->value;
  const auto* d = static_cast<const ScMachineInstr*>(ref.def);
  const ScSsaInstr* info = scSsaInstr(form, d);
  if (!info) return nullptr;
  for (uint32_t k = 0; k < comps(d); ++k)
    if (!scSsaSkipResult(d, k) && scSsaComponentCode(d->result.registerCode, k) == merge->reg &&
        info->resultVersion[k] == ref.version)
      return info->values[k];
  return nullptr;
}

ScSsaValue* scReachingValue(ScSsaForm* form, const ScMachineInstr* m, uint32_t j, uint32_t slot) {
  const ScSsaInstr* info = scSsaInstr(form, m);
  if (!info || j > 2 || slot > 3) return nullptr;
  const ScSsaRef& ref = info->sources[j][slot];
  if (!ref.hasDef) return static_cast<ScSsaValue*>(ref.def);
  if (!ref.def) return nullptr;
  if (ref.byMerge) return static_cast<ScMergeRecord*>(ref.def)->value;
  const auto* d = static_cast<const ScMachineInstr*>(ref.def);
  const ScSsaInstr* dinfo = scSsaInstr(form, d);
  if (!dinfo) return nullptr;
  if (j == 0 && scSsaIndexedAccess(m)) return dinfo->values[0];
  const int32_t k = slotWriting(d, scSsaComponentCode(m->sources[j].registerCode, slot));
  return k < 0 ? nullptr : dinfo->values[k];
}

void scFreeValueGraph(ScSsaForm* form) {
  ScCompileState* s = form->state;
  if (!s) return;
  scFreeChunkChain(s, &form->values);
  scFreeChunkChain(s, &form->uses);
  scFreeChunkChain(s, &form->controlWork);
  scFreeChunkChain(s, &form->valueWork);
  if (form->edges) {
    void* p = form->edges;
    scFreeMemory(&p, s->options);
    form->edges = nullptr;
  }
  form->graphBuilt = 0;
}

int32_t scBuildValueGraph(ScSsaForm* form) {
  ScCompileState* s = form->state;
  s->workspace->flags &= ~0x2u;
  scInitChunkList(sizeof(ScSsaValue), &form->values, 64);
  scInitChunkList(sizeof(ScSsaUse), &form->uses, 64);
  scInitChunkList(sizeof(void*) + sizeof(ScEdgeWork), &form->controlWork, 32);
  scInitChunkList(sizeof(void*) + sizeof(ScUseWork), &form->valueWork, 32);
  form->controlWork.recordLength = sizeof(ScEdgeWork);
  form->valueWork.recordLength = sizeof(ScUseWork);
  form->controlWork.listHead = form->controlWork.listTail = nullptr;
  form->valueWork.listHead = form->valueWork.listTail = nullptr;
  form->graphBuilt = 1;
  uint32_t m = 0;
  for (uint32_t f = 0; f < s->functionCount; ++f)
    if (s->functions[f].blockCount + 2 > m) m = s->functions[f].blockCount + 2;
  form->maxBlocks = m;
  const uint64_t rows = uint64_t{s->functionCount} * m;
  form->edgeRowWords = static_cast<uint32_t>((rows + 31) / 32);
  void* edges = nullptr;
  const uint64_t bytes = rows * form->edgeRowWords * 4;
  if (bytes > 0xFFFFFFFFu || scAllocMemory(static_cast<uint32_t>(bytes ? bytes : 4), &edges, s->options) != kScOk) {
    scFreeValueGraph(form);
    return kScOutOfMemory;
  }
  form->edges = static_cast<uint32_t*>(edges);
  // Values.
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = 0; b < fn.blockCount + 2; ++b) {
      ScBlock& blk = fn.blocks[b];
      blk.flags &= ~kScBlockVisited;
      for (ScMergeRecord* r = form->blocks[f][b].merges; r; r = r->next)
        if (!(r->value = scNewSsaValue(form, 1, 0, r))) return scFreeValueGraph(form), kScOutOfMemory;
      if (!(blk.flags & kScBlockValid) || (blk.flags & kScBlockRemoved)) continue;
      for (ScMachineInstr* i = blk.firstMachineInstr; i; i = i == blk.lastMachineInstr ? nullptr : i->next) {
        ScSsaInstr* info = scSsaInstr(form, i);
        if (!info || !definesValues(i)) continue;
        for (uint32_t c = 0; c < comps(i); ++c) {
          if (scSsaSkipResult(i, c)) continue;
          ScSsaValue* v = scNewSsaValue(form, 0, c, i);
          if (!v) return scFreeValueGraph(form), kScOutOfMemory;
          v->predicate = i->result.kind == 1 ? 1 : 0;
          info->values[c] = v;
        }
      }
    }
  }
  // Uses.
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = 0; b < fn.blockCount + 2; ++b) {
      for (ScMergeRecord* r = form->blocks[f][b].merges; r; r = r->next) {
        for (ScMergeOperand* op = r->operands; op; op = op->next) {
          ScSsaValue* used = scOperandValue(form, r, op, 0);
          if (!used) continue;
          if (scPushUse(form, used, 1, r) < 0) return scFreeValueGraph(form), kScOutOfMemory;
          r->value->predicate = used->predicate;
        }
        r->value->deferred = -1;
      }
      ScBlock& blk = fn.blocks[b];
      if (!(blk.flags & kScBlockValid) || (blk.flags & kScBlockRemoved)) continue;
      for (ScMachineInstr* i = blk.firstMachineInstr; i; i = i == blk.lastMachineInstr ? nullptr : i->next) {
        ScSsaInstr* info = scSsaInstr(form, i);
        if (!info) continue;
        const uint32_t count = scSsaFullSourceCount(i);
        const bool single = scSsaIsFlow(i) || i->opcodeWord == kScGroupLoadWord;
        for (uint32_t j = 0; j < count; ++j) {
          const bool index = j == 0 && scSsaIndexedAccess(i);
          for (uint32_t c = 0; c < comps(i); ++c) {
            if (scSsaSkipSource(i, c)) continue;
            if ((single || index) && c > 0) break;
            ScSsaRef& ref = info->sources[j][c];
            if (!ref.hasDef) {
              ScSsaValue* v = scNewSsaValue(form, 0, c, nullptr);
              if (!v) return scFreeValueGraph(form), kScOutOfMemory;
              operandValue(s, i->sources[j], v);
              ref.def = v;
              ref.byMerge = 0;
              continue;
            }
            if (scPushUse(form, scReachingValue(form, i, j, c), 0, i) < 0)
              return scFreeValueGraph(form), kScOutOfMemory;
          }
        }
        const ScSsaRef& implicit = info->sources[2][0];
        if (scSsaIndexedOutputWrite(i) && (i->flags2 & 0x80) && implicit.hasDef && implicit.def && !implicit.byMerge) {
          const ScSsaInstr* d = scSsaInstr(form, static_cast<ScMachineInstr*>(implicit.def));
          if (d && scPushUse(form, d->values[0], 0, i) < 0) return scFreeValueGraph(form), kScOutOfMemory;
        }
        if ((i->opcodeWord & 0x8000) && implicit.hasDef && implicit.def) {
          ScSsaValue* used = nullptr;
          if (implicit.byMerge) {
            used = static_cast<ScMergeRecord*>(implicit.def)->value;
          } else {
            const auto* d = static_cast<ScMachineInstr*>(implicit.def);
            const ScSsaInstr* dinfo = scSsaInstr(form, d);
            const int32_t k = slotWriting(d, i->result.registerCode);
            if (dinfo && k >= 0) used = dinfo->values[k];
          }
          if (scPushUse(form, used, 0, i) < 0) return scFreeValueGraph(form), kScOutOfMemory;
        }
      }
    }
  }
  return kScOk;
}

}  // namespace zticd
