// The remapping of pixel samples onto input records: of the records that
// the sample emitter made for the state variant, as many as the budget
// allows are kept and sorted, and the machine code of each kept sample is
// replaced by a move from the record's input register (type 40), which the
// back end fills with the sampled value when it finalises the program.
#include <cstring>

#include "compiler/translate/sc_input_setup.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {
namespace {

constexpr uint32_t kKept = 0x1;
constexpr uint32_t kMarked = 0x80;
constexpr uint32_t kInsideFlow = 0x400;
constexpr uint32_t kUseEntries = 32;
constexpr uint32_t kLevelLimit = 17;
constexpr uint32_t kSlotLimit = 64;
constexpr uint32_t kWsHighPressure = 0x8;
constexpr uint32_t kUsageUnread = 54;
constexpr uint32_t kRecordRegisterType = 40;
constexpr uint32_t kInstrSingleSample = 0x10;  // instruction flag the trimming of single samples reads

// One entry of the use table, per input-map entry.
struct UseEntry {
  uint8_t count;       // records on that entry
  uint8_t pad[3];
  uint32_t readElsewhere;
  uint32_t selected;
};
static_assert(sizeof(UseEntry) == 12);
constexpr uint32_t kUseTableBytes = 384;

constexpr bool inMapSpace(uint32_t code) { return code >= kScInputMapBase && code <= 0x3F39FF; }

// 1 when m lies inside the recorded sequence of a sample of a record on entry e.
bool insideSample(ScCompileState* s, const ScMachineInstr* m, uint32_t e) {
  const ScSampleInputRecord* records = scSampleInputRecords(s);
  for (uint32_t i = 0; i < s->inputRecordCount; ++i) {
    if (records[i].mapEntry != e) continue;
    const ScInputSampleList& list = s->workspace->sampleLists[i];
    for (uint32_t k = 0; k < list.count && k < kScSamplesPerInputRecord; ++k)
      if (list.first[k] && list.sample[k] && m->poolIndex >= list.first[k]->poolIndex &&
          m->poolIndex <= list.sample[k]->poolIndex)
        return true;
  }
  return false;
}

void clearOutputRecord(ScCompileState* s, const ScSampleInputRecord& r) {
  if (!(r.flags & kMarked) || !s->outputRecords || r.variantIndex >= s->outputRecordCount) return;
  uint32_t zero = 0;
  std::memcpy(s->outputRecords + r.variantIndex * kScOutputRecordBytes, &zero, 4);
}

void dropRecord(ScCompileState* s, ScSampleInputRecord& r) {
  r.flags &= ~kKept;
  clearOutputRecord(s, r);
  if (r.recordNumber < 128) s->unitsInUse[r.recordNumber / 32] |= 1u << (r.recordNumber % 32);
  s->modeFlags |= kScModeUnspecialisedSample;
}

// Step 4: which records stay.
void chooseRecords(ScCompileState* s, UseEntry* use) {
  ScSampleInputRecord* records = scSampleInputRecords(s);
  const uint32_t n = s->inputRecordCount;
  const uint32_t variant = s->options->stateVariant;
  const uint32_t limit = variant < 12 ? variant : 12;
  const bool high = (s->workspace->flags & kWsHighPressure) != 0;
  if (n <= variant || (high && n <= limit)) {
    for (uint32_t i = 0; i < n; ++i) records[i].flags |= kKept;
    return;
  }
  const uint32_t budget = high ? limit : variant;
  uint32_t kept = 0;
  if (n - s->outputRecordCount <= budget) {
    for (uint32_t i = 0; i < n; ++i)
      if (!(records[i].flags & kMarked)) {
        records[i].flags |= kKept;
        ++kept;
      }
    for (uint32_t i = 0; i < n; ++i) {
      if (!(records[i].flags & kMarked)) continue;
      if (kept < budget) {
        records[i].flags |= kKept;
        ++kept;
      } else {
        dropRecord(s, records[i]);
      }
    }
    return;
  }
  // The level walk: entries with few records first.
  uint32_t slots = s->workspace->pressureEstimate;
  uint8_t added[kUseEntries] = {};
  for (uint32_t e = 0; e < kUseEntries; ++e)
    if (use[e].readElsewhere) {
      added[e] = use[e].count;
      use[e].count = static_cast<uint8_t>(use[e].count + added[e]);
    }
  bool stopped = false;
  for (uint32_t level = 1; level <= kLevelLimit && !stopped; ++level) {
    for (uint32_t i = 0; i < n && !stopped; ++i) {
      ScSampleInputRecord& r = records[i];
      if (r.mapEntry >= kUseEntries || use[r.mapEntry].count != level) continue;
      UseEntry& u = use[r.mapEntry];
      if (u.readElsewhere) u.selected = 1;
      if ((r.flags & kKept) || (r.flags & kMarked)) {
        u.selected = 1;
      } else {
        r.flags |= kKept;
        ++kept;
        if (u.selected)
          slots += 4;
        else
          u.selected = 1;
      }
      stopped = kept >= budget || slots >= kSlotLimit;
    }
  }
  for (uint32_t e = 0; e < kUseEntries; ++e) use[e].count = static_cast<uint8_t>(use[e].count - added[e]);
  // Without reaching the budget: unmarked records left over stay unkept
  // until the first marked one, which is kept; every record after it that
  // is not kept goes.
  for (uint32_t i = 0; i < n; ++i) {
    ScSampleInputRecord& r = records[i];
    if (r.flags & kKept) continue;
    if (stopped) {
      dropRecord(s, r);
    } else if (r.flags & kMarked) {
      r.flags |= kKept;
      ++kept;
      stopped = kept <= budget;
    }
  }
}

ScInstr* instrAt(ScCompileState* s, uint32_t poolIndex) {
  return static_cast<ScInstr*>(scPoolItemAt(&s->instrPool, poolIndex));
}

// The instruction after `recorded` in its function whose translation starts
// with `first`.
ScInstr* producerOf(ScInstr* recorded, const ScMachineInstr* first) {
  for (ScInstr* i = recorded ? recorded->next : nullptr; i; i = i->next) {
    if (i->functionIndex != recorded->functionIndex) break;
    if (i->firstMachineIndex == first->poolIndex && (i->machineCount & 0xFF) != 0) return i;
  }
  return nullptr;
}

// Unlinks `from` .. `to` (both included) from function f's list.
uint32_t unlinkRange(ScCompileState* s, uint32_t f, ScMachineInstr* from, ScMachineInstr* to) {
  ScFunction& fn = s->functions[f];
  ScMachineInstr* before = from->prev;
  ScMachineInstr* after = to->next;
  uint32_t count = 0;
  bool last = false;
  for (ScMachineInstr* m = from;; m = m->next) {
    ++count;
    last = last || m == fn.lastMachine;
    if (m == to || !m->next) break;
  }
  if (before) before->next = after;
  if (after) after->prev = before;
  if (fn.firstMachine == from) fn.firstMachine = after;
  if (last) fn.lastMachine = before;
  from->prev = nullptr;
  to->next = nullptr;
  return count;
}

// Step 10: each sample of kept record j becomes a move from input record j.
int32_t rewriteSamples(ScCompileState* s, uint32_t j, ScInstr* scratch) {
  ScInputSampleList& list = s->workspace->sampleLists[j];
  ScInstr* recorded = instrAt(s, list.instr.poolIndex);
  for (uint32_t k = 0; k < list.count && k < kScSamplesPerInputRecord; ++k) {
    ScMachineInstr* at = list.first[k];
    ScMachineInstr* sample = list.sample[k];
    if (!at || !sample) return kScOutOfMemory;
    const uint32_t uses = at->useCount;
    scResetMachineInstr(at);
    at->useCount = uses;
    *scratch = list.instr;
    scratch->operandFlags = 0x9;
    ScInstr* producer = recorded;
    if (k > 0) {
      producer = producerOf(recorded, at);
      if (producer) {
        scratch->result[0].registerNumber = producer->result[0].registerNumber;
        scratch->result[0].writeMask = producer->result[0].writeMask;
        if (s->version >= 0xFFFF0300)
          for (uint32_t c = 0; c < 4; ++c) scratch->operands[2].selector[c] = producer->operands[1].selector[c];
      }
    }
    ScOperand& from = scratch->operands[0];
    for (uint32_t c = 0; c < 4; ++c) from.selector[c] = scratch->operands[2].selector[c];
    from.registerType = kRecordRegisterType;
    from.registerNumber = j;
    from.modifier = 0;
    from.relativeKind = 0;
    from.flags = 0;
    from.firstIndex = 0;
    const uint32_t before = scPoolUsedCount(&s->machinePool);
    ScMachineInstr* cursor = at;
    if (!scLowerMov(s->options, scratch, &cursor)) return kScOutOfMemory;
    const int32_t made = static_cast<int32_t>(scPoolUsedCount(&s->machinePool) - before);
    // The empty instruction after the move and the old code up to the
    // sample instruction go.
    const uint32_t f = producer ? producer->functionIndex : 0;
    int32_t gone = 0;
    // A sample of one instruction was the move's insertion point: when it
    // ended the function, the last move does now.
    if (sample == at && f < s->functionCount && s->functions[f].lastMachine == at && cursor->prev)
      s->functions[f].lastMachine = cursor->prev;
    if (cursor != at && f < s->functionCount)
      gone = static_cast<int32_t>(unlinkRange(s, f, cursor, sample == at ? cursor : sample));
    if (producer)
      producer->machineCount = static_cast<uint32_t>(static_cast<int32_t>(producer->machineCount) + made - gone) & 0xFF;
  }
  return 0;
}

}  // namespace

int32_t scSortInputRecords(ScCompileState* s) {
  void* one = nullptr;
  void* list = nullptr;
  if (scAllocMemory(sizeof(ScSampleInputRecord), &one, s->options) != kScOk || !one) return kScOutOfMemory;
  if (scAllocMemory(sizeof(ScInputSampleList), &list, s->options) != kScOk || !list) {
    scFreeMemory(&one, s->options);
    return kScOutOfMemory;
  }
  ScSampleInputRecord* records = scSampleInputRecords(s);
  ScInputSampleList* lists = s->workspace->sampleLists;
  const uint32_t n = s->inputRecordCount;
  uint32_t key[kScMaxSampleInputRecords];
  for (uint32_t i = 0; i < n; ++i) {
    const ScSampleInputRecord& r = records[i];
    key[i] = (r.flags & kKept) ? ((((r.mapEntry * 16 | r.selectors[0]) * 16 | r.selectors[1]) * 16 | r.selectors[2]) * 16) |
                                     r.selectors[3]
                               : 0xFFFFFFFF;
  }
  // Stable insertion sort of the records with their lists.
  for (uint32_t i = 1; i < n; ++i) {
    const uint32_t k = key[i];
    std::memcpy(one, &records[i], sizeof records[i]);
    std::memcpy(list, &lists[i], sizeof lists[i]);
    uint32_t j = i;
    for (; j > 0 && key[j - 1] > k; --j) {
      key[j] = key[j - 1];
      records[j] = records[j - 1];
      lists[j] = lists[j - 1];
    }
    key[j] = k;
    std::memcpy(&records[j], one, sizeof records[j]);
    std::memcpy(&lists[j], list, sizeof lists[j]);
  }
  uint32_t kept = 0;
  for (; kept < n && (records[kept].flags & kKept); ++kept) {
    ScSampleInputRecord& r = records[kept];
    r.recordNumber = kept + 32;
    if ((r.flags & kMarked) && s->outputRecords && r.variantIndex < s->outputRecordCount)
      std::memcpy(s->outputRecords + r.variantIndex * kScOutputRecordBytes + 8, &kept, 4);
  }
  s->inputRecordCount = static_cast<uint8_t>(kept);
  scFreeMemory(&one, s->options);
  scFreeMemory(&list, s->options);
  return 0;
}

int32_t scRemapPixelInputs(ScCompileState* s) {
  if (s->inputRecordCount == 0) return 0;
  // 1.
  void* block = nullptr;
  if (scAllocMemory(kUseTableBytes, &block, s->options) != kScOk || !block) return kScOutOfMemory;
  std::memset(block, 0, kUseTableBytes);
  UseEntry* use = static_cast<UseEntry*>(block);
  ScSampleInputRecord* records = scSampleInputRecords(s);
  // 2.
  for (uint32_t i = 0; i < s->inputRecordCount; ++i) {
    if (records[i].mapEntry < kUseEntries) ++use[records[i].mapEntry].count;
    records[i].flags &= ~kKept;
  }
  // 3. Entries that some instruction outside the samples reads.
  for (uint32_t f = 0; f < s->functionCount; ++f)
    for (ScMachineInstr* m = s->functions[f].firstMachine; m; m = m->next) {
      for (uint32_t k = 0; k < 3; ++k) {
        if (!scSetupSourcePresent(m, k) || m->sources[k].kind != 0 || !inMapSpace(m->sources[k].registerCode)) continue;
        const uint32_t e = (m->sources[k].registerCode - kScInputMapBase) / 4;
        if (e < kUseEntries && !use[e].readElsewhere && !insideSample(s, m, e)) use[e].readElsewhere = 1;
      }
      if (m == s->functions[f].lastMachine) break;
    }
  // 4.
  chooseRecords(s, use);
  // 5.
  const uint32_t n = s->inputRecordCount;
  for (uint32_t i = 0; i < n; ++i) {
    ScSampleInputRecord& r = records[i];
    const ScMapEntry* e = r.mapEntry < kScInputMapEntries ? s->inputMap.entries[r.mapEntry] : nullptr;
    if (e && e->component[0].usage == kUsageUnread) r.flags &= ~kKept;
  }
  // 6.
  if (s->options->optionsB & 0x4000)
    for (uint32_t i = 0; i < n; ++i) {
      ScSampleInputRecord& r = records[i];
      if (!(r.flags & kKept)) continue;
      if ((r.flags & kInsideFlow) && r.mapEntry < kUseEntries && use[r.mapEntry].count > 4) {
        r.flags &= ~kKept;
      } else if (s->workspace->sampleLists[i].count == 1 &&
                 (s->workspace->sampleLists[i].instr.instrFlags & kInstrSingleSample)) {
        r.flags &= ~kKept;
        clearOutputRecord(s, r);
      }
    }
  // 7.
  if (scSortInputRecords(s) != 0) {
    scFreeMemory(&block, s->options);
    return kScOutOfMemory;
  }
  // 8. An entry only the kept samples read is no longer read.
  for (uint32_t i = 0; i < s->inputRecordCount; ++i) {
    const ScSampleInputRecord& r = records[i];
    if (r.mapEntry >= kUseEntries) continue;
    UseEntry& u = use[r.mapEntry];
    if (u.count) --u.count;
    ScMapEntry* e = s->inputMap.entries[r.mapEntry];
    if (!u.readElsewhere && u.count == 0 && e)
      for (uint32_t c = 0; c < r.coordinateCount && c < 4; ++c) e->component[c].flags &= ~kScComponentUsed;
  }
  // 9.
  void* scratch = nullptr;
  if (scAllocMemory(sizeof(ScInstr), &scratch, s->options) != kScOk || !scratch) {
    scFreeMemory(&block, s->options);
    return kScOutOfMemory;
  }
  // 10.
  int32_t result = 0;
  for (uint32_t j = 0; j < s->inputRecordCount && result == 0; ++j)
    result = rewriteSamples(s, j, static_cast<ScInstr*>(scratch));
  // 11.
  scFreeMemory(&scratch, s->options);
  scFreeMemory(&block, s->options);
  return result;
}

}  // namespace zticd
