// The function split, the expansion of small subroutines at their call
// sites, and the call-graph set-up (block arrays, call-edge table, the
// function-by-function matrix).
#include <cstring>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/input/sc_program_scan.h"

namespace zticd {

namespace {

// Cuts a program's instruction list into functions at its labels, expands small subroutines where
// they are called, and sets up the call graph. scSplitFunctions allocates the function table, has
// scMarkFunctionBounds fill it and scBuildCallGraph analyse it, then chooses the bodies to expand
// and rebuilds the list through rebuildFunction. The table, the list and the workspace's edge and
// matrix arrays are shared state. After an expansion the block arrays are gone, so
// scBuildCallGraph has to run again before anything uses them.
constexpr uint32_t kNoLabel = 0xFFFF;
constexpr uint32_t kNotNegated = 0, kNegateModifier = 13;
constexpr uint32_t kPredicateType = 19;

// The major version is in bits 8-15, so 0xFFFF0300 counts as model 3.
bool model4(const ScCompileState* s) { return (s->version >> 8 & 0xFF) >= 4; }
bool isLabel(uint32_t id) { return id == kScIdLabel || id == kScIdLabel4; }
bool isCall(uint32_t id) { return id == kScIdCall || id == kScIdCallNz || id == kScIdCall4 || id == kScIdCallC4; }
bool isConditionalCall(uint32_t id) { return id == kScIdCallNz || id == kScIdCallC4; }
bool isRet(uint32_t id) { return id == kScIdRet || id == kScIdRet4; }
// The model-4 conditional call has its condition in operand 0 and its label in operand 1; the
// other calls have the label first. conditionOf is the mirror of this.
uint32_t labelOf(const ScInstr* call) {
  return call->opcodeId == kScIdCallC4 ? call->operands[1].registerNumber : call->operands[0].registerNumber;
}
const ScOperand& conditionOf(const ScInstr* call) {
  return call->opcodeId == kScIdCallC4 ? call->operands[0] : call->operands[1];
}

void setReturnBits(ScFunction& fn, uint32_t returns) {
  // Both bits are cleared first because the table is marked again after an expansion. A function
  // without a return ends up with neither.
  fn.flags &= ~(kScFunctionOneReturn | kScFunctionManyReturns);
  if (returns == 1) fn.flags |= kScFunctionOneReturn;
  if (returns > 1) fn.flags |= kScFunctionManyReturns;
}

// The subroutine (1 .. n-1) with the call's label, n when none.
uint32_t calleeOf(const ScCompileState* s, uint32_t n, const ScInstr* call) {
  // Starts at 1 because the main program has no label to be called by. Callers must test the
  // answer against n before using it as an index.
  const uint32_t label = labelOf(call);
  for (uint32_t f = 1; f < n; ++f)
    if (s->functions[f].label == label) return f;
  return n;
}

// Counts both ends, so a subroutine's LABEL is included.
uint32_t recordsBetween(const ScInstr* first, const ScInstr* last) {
  uint32_t n = 0;
  for (const ScInstr* i = first; i; i = i->next) {
    ++n;
    if (i == last) break;
  }
  return n;
}

// A conditional return inside a body that is copied to its call sites
// would return from the caller.
bool returnsConditionally(const ScInstr* first, const ScInstr* last) {
  for (const ScInstr* i = first; i; i = i->next) {
    if (i->opcodeId == kScIdRetC4) return true;
    if (i == last) break;
  }
  return false;
}

void freeBlockArrays(ScCompileState* s, uint32_t count) {
  for (uint32_t f = 0; f < count; ++f) scFreeMemory(reinterpret_cast<void**>(&s->functions[f].blocks), s->options);
}

// The list that the rebuild makes, with its tail.
struct NewList {
  ScInstr* head;
  ScInstr* tail;
};
// Overwrites the record's links, so a caller walking the old list must have read `next`
// beforehand.
void append(NewList& list, ScInstr* i) {
  i->prev = list.tail;
  i->next = nullptr;
  if (list.tail)
    list.tail->next = i;
  else
    list.head = i;
  list.tail = i;
}
// A new instruction appended to the list; null when the pool is exhausted.
ScInstr* appendNew(ScCompileState* s, NewList& list) {
  ScInstr* i = scNewInstr(s);
  if (i) append(list, i);
  return i;
}

// One expanded call site: where the walk resumes and what closes it.
struct CallSite {
  // The record after the call in the calling body, where the walk goes on once the expanded body
  // ends.
  const ScInstr* resume;
  bool closeIf;
  bool ends;  // the call was its function's last instruction
};

// Moves (depth 0) or copies (inside an expanded body) one function's
// instructions into the new list, expanding calls of expanded callees.
int32_t rebuildFunction(ScCompileState* s, uint32_t n, const ScFunction& fn, NewList& list, bool* remain) {
  // Holds the open call sites in place of recursion, innermost last. Its size is the nesting limit
  // tested below.
  CallSite sites[kScMaxExpansionDepth];
  uint32_t depth = 0;
  const bool m4 = model4(s);
  ScInstr* i = fn.firstInstr;
  while (i) {
    // Has to be read now: moving the record to the new list clears its link.
    ScInstr* next = i->next;
    // Holds for the function's own records alone; within an expanded body the end is found by its
    // RET.
    const bool last = depth == 0 && i == fn.lastInstr;
    const uint32_t id = i->opcodeId;
    if (isCall(id)) {
      const uint32_t callee = calleeOf(s, n, i);
      if (callee < n && (s->functions[callee].flags & kScFunctionExpand)) {
        if (depth < kScMaxExpansionDepth) {
          const bool predicated = i->predicateFlags & 1;
          const bool conditional = isConditionalCall(id);
          if (conditional) {
            ScInstr* open = appendNew(s, list);
            if (!open) return kScOutOfMemory;
            open->opcodeId = m4 ? kScIdIf4 : kScIdIf;
            // Source 0 is the one operand in use, the condition.
            open->operandFlags = 8;
            // The controls go along so that the IF tests its condition in the same sense as the
            // call did.
            open->opcodeControls = i->opcodeControls;
            open->operands[0] = conditionOf(i);
          } else if (predicated) {
            ScInstr* open = appendNew(s, list);
            if (!open) return kScOutOfMemory;
            // A predicated call becomes an IF on the predicate register. Flag 2 turns into the
            // negate modifier, and the packed component byte is opened into four selectors: 0xAA
            // gives 2 for each.
            open->opcodeId = kScIdIf;
            open->operandFlags = 8;
            ScOperand& p = open->operands[0];
            p.registerType = kPredicateType;
            p.modifier = (i->predicateFlags & 2) ? kNegateModifier : kNotNegated;
            p.registerNumber = i->predicateRegister;
            for (uint32_t c = 0; c < 4; ++c) p.selector[c] = i->predicateComponent >> (2 * c) & 3;
          }
          sites[depth++] = {next, conditional || predicated, last};
          const ScFunction& body = s->functions[callee];
          // Goes on behind the callee's LABEL, which must not appear in the middle of the caller.
          i = body.firstInstr ? body.firstInstr->next : nullptr;
          continue;
        }
        // At the nesting limit the call stays a call. Its callee loses the expand mark, and
        // `remain` tells scSplitFunctions that the program still has more than one function.
        s->functions[callee].flags &= ~kScFunctionExpand;
        *remain = true;
      }
    }
    if (isRet(id) && depth > 0) {
      // The RET of an expanded body is dropped, since control simply runs on into the caller. An
      // IF opened for this call site is closed here.
      const CallSite& site = sites[--depth];
      if (site.closeIf) {
        ScInstr* close = appendNew(s, list);
        if (!close) return kScOutOfMemory;
        close->opcodeId = m4 ? kScIdEndIf4 : kScIdEndIf;
      }
      // The call was the function's last record, so the resume point belongs to the next function
      // and the walk must stop.
      if (site.ends) return kScOk;
      i = const_cast<ScInstr*>(site.resume);
      continue;
    }
    // The function's own records go into the list once and are moved. A body's records may be
    // needed at several call sites, so they are copied and the originals keep their links.
    if (depth == 0) {
      append(list, i);
    } else {
      ScInstr* copy = appendNew(s, list);
      if (!copy) return kScOutOfMemory;
      scCopyInstrContent(copy, i);
      copy->functionIndex = i->functionIndex;
    }
    if (last) return kScOk;
    // A body that ends without its RET closes its call site.
    while (!next && depth > 0) {
      if (sites[--depth].ends) return kScOk;
      next = const_cast<ScInstr*>(sites[depth].resume);
    }
    i = next;
  }
  return kScOk;
}

}  // namespace

// Fills the function table from one pass over the list: a label closes the current function at the
// record before it and opens the next. It runs before the expansion and, if subroutines are left,
// again on the rebuilt list. Bounds, labels and statement counts are written anew, but flags are
// partly added to, so the caller clears stale ones first.
uint32_t scMarkFunctionBounds(ScCompileState* s) {
  const uint32_t capacity = s->workspace->functionCapacity;
  ScFunction* fns = s->functions;
  uint32_t current = 0, label = kNoLabel, returns = 0;
  fns[0].flags |= kScFunctionNoCalls;
  fns[0].switchCount = fns[0].ifCount = fns[0].loopStatementCount = 0;
  ScInstr* last = nullptr;
  for (ScInstr* i = s->firstInstr; i; i = i->next) {
    last = i;
    ScFunction& fn = fns[current];
    const uint32_t id = i->opcodeId;
    if (id == kScIdSwitch4) ++fn.switchCount;
    if (id == kScIdIf4) ++fn.ifCount;
    if (id == kScIdLoop4) ++fn.loopStatementCount;
    // Conditional returns count too, so a body with a RET and a RETC has many returns and is not
    // expanded.
    if (isRet(id) || id == kScIdRetC4) ++returns;
    // A label that finds the table full opens no function; its records stay with the current one.
    if (isLabel(id) && current + 1 < capacity) {
      fn.lastInstr = i->prev;
      setReturnBits(fn, returns);
      ScFunction& next = fns[++current];
      next.flags |= kScFunctionNoCalls;
      next.label = i->operands[0].registerNumber;
      next.firstInstr = i;
      next.switchCount = next.ifCount = next.loopStatementCount = 0;
      label = next.label;
      returns = 0;
    }
    if (isCall(id)) {
      fns[current].flags &= ~kScFunctionNoCalls;
      // Finds direct recursion, a call to the function's own label.
      if (labelOf(i) == label) fns[current].flags |= kScFunctionRecursive;
    }
  }
  // The last function has no following label to close it. For an empty list this is null.
  fns[current].lastInstr = last;
  setReturnBits(fns[current], returns);
  s->functionCount = current + 1;
  return s->functionCount;
}

int32_t scSplitFunctions(ScCompileOptions* options, ScCompileState* s, uint32_t count) {
  // The main program needs an entry even when no function was counted.
  if (count == 0) count = 1;
  // 1.
  void* block = nullptr;
  if (scAllocMemory(count * sizeof(ScFunction), &block, options) != kScOk) return kScOutOfMemory;
  std::memset(block, 0, count * sizeof(ScFunction));
  s->functions = static_cast<ScFunction*>(block);
  for (uint32_t f = 0; f < count; ++f) {
    // -1 marks an empty list, which the zero fill would not give, as 0 is a valid index.
    s->functions[f].callersHead = s->functions[f].calleesHead = -1;
    s->functions[f].minCallDepth = 0xFFFFFFFFu;
  }
  s->workspace->functionCapacity = count;
  ScFunction& main = s->functions[0];
  main.firstInstr = s->firstInstr;
  main.label = 0xFFFFFFFFu;
  s->functionCount = 1;
  // 2.
  if (count == 1) {
    // A single function returns without a call graph, so its block array pointer is still null.
    main.lastInstr = s->lastInstr;
    return kScOk;
  }
  // 3.
  scMarkFunctionBounds(s);
  // The out-of-memory code 0x8007000E is negative as an int32_t. On this failure the function
  // table has been freed already, so nothing below may run.
  if (scBuildCallGraph(s) < 0) return kScOutOfMemory;
  const uint32_t n = s->functionCount;
  // One function with this mark turns off expansion for the whole program.
  for (uint32_t f = 0; f < n; ++f)
    if (s->functions[f].flags & kScFunctionDeepCall) return kScOk;
  // 4.
  uint32_t current = 0;
  for (ScInstr* i = s->firstInstr; i; i = i->next) {
    if (isLabel(i->opcodeId) && current + 1 < n) ++current;
    if (!isCall(i->opcodeId)) continue;
    s->functions[current].flags &= ~kScFunctionNoCalls;
    const uint32_t callee = calleeOf(s, n, i);
    if (callee < n) {
      ScFunction& fn = s->functions[callee];
      // The call is classified before the rewrite below; afterwards a predicated CALLNZ would look
      // like a plain CALL and raise the wrong count.
      if (i->opcodeId == kScIdCall || i->opcodeId == kScIdCall4)
        ++fn.callCount;
      else if (conditionOf(i).registerType == kPredicateType)
        fn.flags |= kScFunctionPredicatedCall;
      else
        ++fn.conditionalCallCount;
      if (callee == current) fn.flags |= kScFunctionRecursive;
    }
    // A CALLNZ on a predicate register becomes a plain CALL with a predicate, so rebuildFunction
    // has one form to handle.
    if (i->opcodeId == kScIdCallNz && i->operands[1].registerType == kPredicateType) {
      const ScOperand& c = i->operands[1];
      i->opcodeId = kScIdCall;
      i->operandFlags = 8;
      i->predicateFlags = 1 | (c.modifier == kNegateModifier ? 2 : 0);
      i->predicateRegister = c.registerNumber;
      // The single component is repeated in the packed form: x = 2 gives 2 | 8 | 32 | 128 = 0xAA.
      const uint32_t x = c.selector[0] & 3;
      i->predicateComponent = x | x << 2 | x << 4 | x << 6;
    }
  }
  // 5.
  const ScFunction& body = s->functions[0];
  uint32_t switches = body.switchCount, ifs = body.ifCount, loops = body.loopStatementCount;
  bool marker = false, remain = false;
  for (uint32_t f = 1; f < n; ++f) {
    ScFunction& fn = s->functions[f];
    const uint32_t calls = fn.callCount + fn.conditionalCallCount;
    fn.flags = calls > 1 ? fn.flags | kScFunctionCalledTwice : fn.flags & ~kScFunctionCalledTwice;
    const uint32_t size = recordsBetween(fn.firstInstr, fn.lastInstr);
    // The size test leaves out the LABEL: 11 records called 3 times count as 30. With fewer than
    // two calls the size does not matter, as the code does not multiply. A body whose single
    // return is a RETC also has the one-return flag, so returnsConditionally is tested as well.
    bool expand = (options->optionsA & kScExpandOption) && (fn.flags & kScFunctionOneReturn) &&
                  ((size - 1) * calls <= kScExpansionSizeLimit || calls < 2) &&
                  !returnsConditionally(fn.firstInstr, fn.lastInstr);
    switches += fn.switchCount;
    ifs += fn.ifCount;
    loops += fn.loopStatementCount;
    // The totals cover the main program and the functions since the last one kept. Reaching a
    // limit also clears `marker`, so unless a later function is chosen the list is left as it is.
    if (switches >= kScSwitchTotalLimit || ifs >= kScIfLoopTotalLimit || loops >= kScIfLoopTotalLimit) {
      expand = false;
      marker = false;
    }
    if (expand) {
      fn.flags |= kScFunctionExpand;
      marker = true;
    } else {
      fn.flags &= ~kScFunctionExpand;
      remain = true;
      // A function that is kept starts the totals again with its own statements.
      switches = fn.switchCount;
      ifs = fn.ifCount;
      loops = fn.loopStatementCount;
    }
  }
  // 6.
  if (!marker) return kScOk;
  // 7.
  NewList list{nullptr, nullptr};
  for (uint32_t f = 0; f < n; ++f) {
    const ScFunction& fn = s->functions[f];
    // Expanded functions are left out as they stand; their records enter the new list as copies at
    // the call sites.
    if (!fn.firstInstr || (fn.flags & kScFunctionExpand)) continue;
    if (rebuildFunction(s, n, fn, list, &remain) != kScOk) return kScOutOfMemory;
  }
  s->firstInstr = list.head;
  s->lastInstr = list.tail;
  // 8. The block arrays of the first set-up belong to records that the
  // recount renumbers: the call-graph set-up makes them again.
  freeBlockArrays(s, n);
  // The first record may have changed, for instance when the program began with a call that was
  // expanded.
  s->functions[0].firstInstr = list.head;
  if (!remain) {
    s->functionCount = 1;
    s->functions[0].lastInstr = list.tail;
    return kScOk;
  }
  // Entries are used again for whichever functions are left, so entry 1 may now describe what was
  // function 2. The marking pass sets the recursion flag but does not clear it, hence the reset.
  for (uint32_t f = 1; f < n; ++f)
    s->functions[f].flags = (s->functions[f].flags | kScFunctionNoCalls) & ~kScFunctionRecursive;
  scMarkFunctionBounds(s);
  return kScOk;
}

// Gives each function a fresh block array and resets its graph fields, then allocates the edge
// table and matrix for scAnalyseCallGraph. It can be run again at any time after the functions are
// marked.
int32_t scBuildCallGraph(ScCompileState* s) {
  ScWorkspace* ws = s->workspace;
  ScCompileOptions* o = s->options;
  const uint32_t n = s->functionCount;
  // A second set-up starts from nothing.
  freeBlockArrays(s, ws->functionCapacity > n ? ws->functionCapacity : n);
  scFreeMemory(reinterpret_cast<void**>(&ws->callEdges), o);
  scFreeMemory(reinterpret_cast<void**>(&ws->callMatrix), o);
  ws->callEdgeCapacity = ws->callEdgeCount = 0;
  // `made` is the number of functions whose block arrays exist. The function table goes as well,
  // so after a failure s->functions must not be used.
  auto fail = [&](uint32_t made) {
    freeBlockArrays(s, made);
    scFreeMemory(reinterpret_cast<void**>(&ws->callEdges), o);
    ws->callEdgeCapacity = ws->callEdgeCount = 0;
    scFreeMemory(reinterpret_cast<void**>(&s->functions), o);
    s->functionCount = 0;
    ws->functionCapacity = 0;
    return kScOutOfMemory;
  };
  // 1.
  for (uint32_t f = 0; f < n; ++f) {
    ScFunction& fn = s->functions[f];
    void* block = nullptr;
    if (scAllocMemory(kScFunctionBlocks * sizeof(ScBlock), &block, o) != kScOk) return fail(f);
    std::memset(block, 0, kScFunctionBlocks * sizeof(ScBlock));
    fn.blocks = static_cast<ScBlock*>(block);
    fn.blockCapacity = kScFunctionBlocks;
    fn.blockCount = 0;
    scInitBlock(&fn.blocks[kScEntryBlock]);
    scInitBlock(&fn.blocks[kScExitBlock]);
    fn.callersHead = fn.calleesHead = -1;
    fn.minCallDepth = 0xFFFFFFFFu;
    fn.maxCallDepth = 0;
    fn.walkMark = 0;
    // The row points into the matrix freed above and is not owned, so it must not outlive it, even
    // when a single function gets no new matrix.
    fn.recursionRow = nullptr;
    fn.flags &= ~kScFunctionDeepCall;
    std::memset(fn.passWords, 0, sizeof fn.passWords);
  }
  // 2.
  if (n < 2) return kScOk;
  void* block = nullptr;
  if (scAllocMemory(kScCallEdgesPerFunction * n * sizeof(ScCallEdge), &block, o) != kScOk) return fail(n);
  ws->callEdges = static_cast<ScCallEdge*>(block);
  ws->callEdgeCapacity = kScCallEdgesPerFunction * n;
  ws->callEdgeCount = 0;
  // One bit per function, rounded up to whole words: 33 functions need 2 words a row and 66 in
  // all.
  const uint32_t rowWords = (n + 31) / 32;
  if (scAllocMemory(n * rowWords * sizeof(uint32_t), &block, o) != kScOk) return fail(n);
  std::memset(block, 0, n * rowWords * sizeof(uint32_t));
  ws->callMatrix = static_cast<uint32_t*>(block);
  for (uint32_t f = 0; f < n; ++f) s->functions[f].recursionRow = ws->callMatrix + f * rowWords;
  if (scAnalyseCallGraph(s) != kScOk) return fail(n);
  return kScOk;
}

// Empties the code blocks of all functions but keeps the arrays for another use. The entry and
// exit blocks are not touched.
void scResetBlockLists(ScCompileState* s) {
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (!fn.blocks) continue;
    // Valid blocks are taken to lie in one run from the first code block, so the loop stops at the
    // first one without the flag.
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b)
      fn.blocks[b].flags &= ~kScBlockValid;
  }
  scResetFunctionLinks(s);
}

}  // namespace zticd
