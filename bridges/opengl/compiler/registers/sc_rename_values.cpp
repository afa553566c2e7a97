// Value renaming over the value tables of register files 0 and 1.
//
// A web is closed over every tie: the components one instruction writes,
// the components one source reads, an instruction's read of its own
// result, and grouped values. Each web of temporaries takes one fresh
// register; in the per-component form every code keeps its component
// position, so an instruction's operand moves as a whole (base code
// 0x1EA00 + 4 n plus its old low two bits). A web that cannot move safely
// is left on its old register: the renamed webs no longer share it, which
// keeps every value where its readers look for it.
#include "compiler/registers/sc_rename_values.h"

#include <cstring>

#include "compiler/optimise/sc_copy_propagation.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

constexpr uint32_t kFreshEnd = 0x3F2A00;   // general fresh codes run up to the input map
constexpr uint32_t kEntryCondition = 0x4800;
constexpr uint32_t kEntryConditionGeometry = 0x4200;

bool isFresh(uint32_t code, uint32_t file) {
  return file == 1 ? code >= kScRenamedKind1Base : code >= kScRenamedBase && code < kFreshEnd;
}

// Scratch of one renaming: the web each range joined (-1 none yet) and
// the walk's queue of ranges.
struct WebScratch {
  int32_t* webOf;
  int32_t* queue;
  uint32_t ranges;
};

struct Web {
  uint32_t count;          // ranges in the queue
  bool bad;
  bool fresh;              // some value already holds a fresh code
  bool stale;              // some value does not
  uint32_t oldCode[4];     // per-component form: the code at each position, ~0 none
};

void join(WebScratch& w, Web& web, int32_t range, int32_t id) {
  if (range < 0 || static_cast<uint32_t>(range) >= w.ranges) {
    web.bad = true;
    return;
  }
  if (w.webOf[range] == id) return;
  if (w.webOf[range] != -1) {
    // Met a web already decided: this one ties into it, so it may not move.
    web.bad = true;
    return;
  }
  w.webOf[range] = id;
  w.queue[web.count++] = range;
}

uint32_t fileOf(const ScCompileState* s) { return s->workspace->currentFile & 3; }

// Walks the web from `list` and notes whether it may move.
void collect(ScCompileState* s, WebScratch& w, Web& web, int32_t list, int32_t id) {
  const ScRegFileState& t = *scCurrentTables(s);
  const uint32_t file = fileOf(s);
  const uint32_t kind = kScFileResultKind[file];
  const bool single = scIsWholeRegisterForm(s) || file != 0;
  const uint32_t entryCondition = s->version >> 16 == kScKindGeometry ? kEntryConditionGeometry : kEntryCondition;
  web = {};
  for (uint32_t& c : web.oldCode) c = ~0u;
  join(w, web, list, id);
  for (uint32_t q = 0; q < web.count; ++q) {
    const ScValueRange& g = t.ranges[w.queue[q]];
    for (int32_t e = g.first; e != -1; e = t.entries[e].rangeNext) {
      const ScValueEntry& v = t.entries[e];
      if (!scIsTempCode(v.code) || (file == 1 && v.code == entryCondition)) web.bad = true;
      if (isFresh(v.code, file))
        web.fresh = true;
      else
        web.stale = true;
      if (single) {
        if (web.oldCode[0] == ~0u) web.oldCode[0] = v.code;
        if (web.oldCode[0] != v.code) web.bad = true;
      } else {
        uint32_t& at = web.oldCode[v.code & 3];
        if (at == ~0u) at = v.code;
        if (at != v.code) web.bad = true;  // two registers at one position
      }
      ScMachineInstr* d = v.def;
      if (!scIsRealInstr(d) || d->result.kind != kind || scIsIndexedWrite(d)) {
        web.bad = true;
      } else if (single) {
        if (d->scalarComponent != 0 && file != 0) web.bad = true;
      } else {
        for (uint32_t k = 0; k <= d->scalarComponent && k < 4; ++k) {
          const int32_t other = scFindValue(s, scAdvanceCode(d->result.registerCode, k), d);
          if (other != -1) join(w, web, t.entries[other].range, id);
        }
      }
      if (web.bad) return;
      // The other components of the register that share the value's group.
      if (!single && (v.flags & kScValueGrouped))
        for (uint32_t k = 1; k < 4; ++k) {
          const int32_t mate = scFindValueByIndexField(s, scAdvanceCode(v.code, k), scValueGroup(v.flags));
          if (mate != -1) join(w, web, t.entries[mate].range, id);
        }
      for (int32_t l = v.firstLink; l != -1 && !web.bad; l = t.links[l].nextOfEntry) {
        const ScValueLink& link = t.links[l];
        ScMachineInstr* r = link.reader;
        if (!scIsRealInstr(r)) {
          web.bad = true;  // read after the program
        } else if (link.position <= 2) {
          const ScMachineOperand& src = r->sources[link.position];
          // Flow instructions that skip their sources make no links.
          if (src.kind != kind || (link.position == 0 && scIsBlockRead(r))) {
            web.bad = true;
          } else if (single) {
            if (file != 0 && r->scalarComponent != 0) web.bad = true;
          } else {
            for (uint32_t i = 0; i < 4; ++i)
              if (src.valueIndex[i] >= 0 && static_cast<uint32_t>(src.valueIndex[i]) < t.entryCount)
                join(w, web, t.entries[src.valueIndex[i]].range, id);
          }
        } else if (link.position == kScReadOwnResult) {
          const int32_t own = scFindValue(s, v.code, r);
          if (own == -1)
            web.bad = true;
          else
            join(w, web, t.entries[own].range, id);
        } else if (!(link.position == kScReadCondition && file == 1)) {
          web.bad = true;
        }
      }
      if (web.bad) return;
    }
  }
}

// Moves code `code` of register `old` to fresh base `fresh`: the whole
// code in the single-code forms, the register keeping the component
// position in the per-component form.
void moveCode(uint32_t* code, uint32_t old, uint32_t fresh, bool single) {
  if (single) {
    if (*code == old) *code = fresh;
  } else if ((*code & ~3u) == (old & ~3u)) {
    *code = fresh | (*code & 3u);
  }
}

void rewrite(ScCompileState* s, const WebScratch& w, const Web& web) {
  const ScRegFileState& t = *scCurrentTables(s);
  const uint32_t file = fileOf(s);
  const uint32_t kind = kScFileResultKind[file];
  const bool single = scIsWholeRegisterForm(s) || file != 0;
  const uint32_t fresh = scNewRenamedRegister(file == 1, 0, s);
  for (uint32_t q = 0; q < web.count; ++q) {
    const ScValueRange& g = t.ranges[w.queue[q]];
    for (int32_t e = g.first; e != -1; e = t.entries[e].rangeNext) {
      const ScValueEntry& v = t.entries[e];
      if (v.def->result.kind == kind) moveCode(&v.def->result.registerCode, v.code, fresh, single);
      for (int32_t l = v.firstLink; l != -1; l = t.links[l].nextOfEntry) {
        const ScValueLink& link = t.links[l];
        ScMachineInstr* r = link.reader;
        if (link.position <= 2) {
          if (r->sources[link.position].kind == kind)
            moveCode(&r->sources[link.position].registerCode, v.code, fresh, single);
        } else if (link.position == kScReadOwnResult) {
          if (r->result.kind == kind) moveCode(&r->result.registerCode, v.code, fresh, single);
        } else if (link.position == kScReadCondition) {
          ScPredicateRef& guard = r->predicates[kScInstrGuard];
          if (guard.value == v.code) guard.value = fresh;
        }
      }
    }
  }
}

int32_t renameWeb(ScCompileState* s, WebScratch& w, int32_t list, int32_t id) {
  Web web;
  collect(s, w, web, list, id);
  if (web.bad || web.fresh) return 0;
  rewrite(s, w, web);
  return 1;
}

// The counter starts past every fresh register the program already holds,
// so that a second run never hands out a code still in use.
uint32_t firstFreeNumber(const ScCompileState* s, uint32_t file) {
  const ScRegFileState& t = *s->workspace->currentTables;
  const bool whole = (s->modeFlags & kScModeVector) != 0;
  uint32_t next = 0;
  for (uint32_t e = 0; e < t.entryCount; ++e) {
    const uint32_t c = t.entries[e].code;
    if (!isFresh(c, file)) continue;
    const uint32_t n = file == 1 ? c - kScRenamedKind1Base + 1
                                 : (whole ? c - kScRenamedBase : (c - kScRenamedBase) / 4) + 1;
    if (n > next) next = n;
  }
  return next;
}

int32_t allocScratch(ScCompileState* s, WebScratch* w, void** block) {
  const uint32_t ranges = scCurrentTables(s)->rangeCount;
  *w = {};
  *block = nullptr;
  if (ranges == 0) return kScOk;
  if (scAllocMemory(2 * ranges * sizeof(int32_t), block, s->options) != kScOk) return kScOutOfMemory;
  w->webOf = static_cast<int32_t*>(*block);
  w->queue = w->webOf + ranges;
  w->ranges = ranges;
  for (uint32_t r = 0; r < ranges; ++r) w->webOf[r] = -1;
  return kScOk;
}

// Renames every web of the current file, built.
int32_t renameFile(ScCompileState* s, uint32_t file) {
  const ScRegFileState& t = *scCurrentTables(s);
  if (file == 1)
    s->workspace->renameCounterKind1 = firstFreeNumber(s, 1);
  else
    s->workspace->renameCounter = firstFreeNumber(s, 0);
  WebScratch w;
  void* block = nullptr;
  if (allocScratch(s, &w, &block) != kScOk) return kScOutOfMemory;
  for (uint32_t r = 0; r < w.ranges; ++r) {
    if (w.webOf[r] != -1 || t.ranges[r].first == -1) continue;
    const ScValueEntry& first = t.entries[t.ranges[r].first];
    if (!scIsRealInstr(first.def) || !scIsTempCode(first.code) || isFresh(first.code, file)) continue;
    renameWeb(s, w, static_cast<int32_t>(r), static_cast<int32_t>(r));
  }
  scFreeMemory(&block, s->options);
  return kScOk;
}

// The copies kept for output coalescing name their registers again from
// their instructions, and their chains are relinked by the new codes.
// Output coalescing reads the table in the per-component form only.
void refreshCopyTable(ScCompileState* s) {
  if (!s->workspace->hostBlocks[0] || scIsWholeRegisterForm(s)) return;
  ScOptimiserTables* o = scOptimiserTables(s);
  if (!o || !o->blockTableRetained || !o->blockTable.records) return;
  ScCopyRecordTable& t = o->blockTable;
  for (int32_t& h : t.sourceHeads) h = -1;
  for (int32_t& h : t.destHeads) h = -1;
  int32_t sourceTail[kScCopyChains], destTail[kScCopyChains];
  for (uint32_t c = 0; c < kScCopyChains; ++c) sourceTail[c] = destTail[c] = -1;
  for (uint32_t i = 0; i < t.count; ++i) {
    ScCopyRecord& r = t.records[i];
    r.nextBySource = r.nextByDest = -1;
    if (!r.valid) continue;
    if (const ScMachineInstr* m = r.instr[0]) {
      r.dest = (m->result.registerCode & ~3u) | (r.dest & 3u);
      r.source = (m->sources[0].registerCode & ~3u) | (r.source & 3u);
    }
    const int32_t index = static_cast<int32_t>(i);
    int32_t& st = sourceTail[r.source & 0x1F];
    if (st == -1) t.sourceHeads[r.source & 0x1F] = index; else t.records[st].nextBySource = index;
    st = index;
    int32_t& dt = destTail[r.dest & 0x1F];
    if (dt == -1) t.destHeads[r.dest & 0x1F] = index; else t.records[dt].nextByDest = index;
    dt = index;
  }
}

}  // namespace

uint32_t scNewRenamedRegister(uint32_t kind1, uint32_t component, ScCompileState* s) {
  ScWorkspace* ws = s->workspace;
  if (kind1) return kScRenamedKind1Base + ws->renameCounterKind1++;
  if (scIsWholeRegisterForm(s)) return kScRenamedBase + ws->renameCounter++;
  return kScRenamedBase + 4 * ws->renameCounter++ + (component & 3);
}

int32_t scRenameValueWeb(int32_t list, ScCompileState* s) {
  WebScratch w;
  void* block = nullptr;
  if (allocScratch(s, &w, &block) != kScOk) return 0;
  const int32_t renamed = list >= 0 && static_cast<uint32_t>(list) < w.ranges ? renameWeb(s, w, list, list) : 0;
  scFreeMemory(&block, s->options);
  return renamed;
}

int32_t scRewriteTempValues(ScCompileState* s) {
  s->workspace->renameCounter = 0;
  s->workspace->renameCounterKind1 = 0;
  scSelectRegisterFile(s, 0);
  ZT_VALUE_TRY(scResetValueTables(s));
  ZT_VALUE_TRY(scBuildValueTable(s));
  ZT_VALUE_TRY(renameFile(s, 0));
  // Nothing may look a renamed operand up in the old table.
  scReleaseValueLists(s);
  scSelectRegisterFile(s, 1);
  ZT_VALUE_TRY(scResetValueTables(s));
  const int32_t built = scBuildValueTable(s);
  if (built == kScOk) ZT_VALUE_TRY(renameFile(s, 1));
  refreshCopyTable(s);
  scSelectRegisterFile(s, 1);
  scReleaseValueLists(s);
  return built;
}

}  // namespace zticd
