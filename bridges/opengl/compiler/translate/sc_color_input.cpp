// Where the alpha of a pixel program's colour output comes from: programFlags
// bit 0x2000 says the fourth component of the first colour output is
// written straight from a sample or from an input record (a sample the
// input remapping turned into a register of the input map past entry 32).
#include "compiler/driver/sc_compile.h"
#include "compiler/translate/sc_input_setup.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

constexpr uint32_t kUsageColor = 10;
constexpr uint32_t kFlagsAlphaFromInput = 0x2000;
constexpr uint32_t kFirstRecordCode = 0x3F2A80;  // input-map entry 32, x
constexpr uint32_t kSampleWord = 0x100000;       // opcode-word bit 20
constexpr uint32_t kWritesW = 0x10000000;        // texture descriptor bit 28

// A sample writing w whose result's w is `code`.
bool sampleWritesW(const ScMachineInstr* m, uint32_t code) {
  return (m->opcodeWord & kSampleWord) && (m->textureDescriptor & kWritesW) && m->result.registerCode + 3 == code;
}

// One level of definitions of `code`: a sample writing its w, or (when
// `follow`) a source component that is an input record or whose own
// definition is such a sample.
bool fedFromInput(ScCompileState* s, uint32_t code, bool follow) {
  int32_t cursor = -1;
  while (scNextValueOfRegister(s, &cursor, code) != -1) {
    const ScMachineInstr* m = scCurrentTables(s)->entries[cursor].def;
    if (!scIsRealInstr(m)) continue;
    if (sampleWritesW(m, code)) return true;
    if (!follow || s->workspace->currentFile == 1) continue;
    for (uint32_t k = 0; k < 3; ++k) {
      if (!scSetupSourcePresent(m, k) || m->sources[k].kind != 0) continue;
      const uint32_t source = m->sources[k].registerCode;
      const uint32_t fed = (source & ~3u) | ((source + code - m->result.registerCode) & 3u);
      if (fed > kFirstRecordCode) return true;
      if (fed <= kScInputMapBase && fedFromInput(s, fed, false)) return true;
    }
  }
  return false;
}

}  // namespace

void scBindColorInput(ScCompileState* s) {
  if (s->version >> 16 != kScKindPixel) return;
  int32_t entry = -1;
  for (uint32_t e = 0; e < kScOutputMapEntries && entry < 0; ++e) {
    const ScMapEntry* m = s->outputMap.entries[e];
    for (uint32_t c = 0; m && c < 4; ++c)
      if (m->component[c].usage == kUsageColor) {
        entry = static_cast<int32_t>(e);
        break;
      }
  }
  if (entry < 0) return;
  const uint32_t code = kScOutputMapBase + 3 + static_cast<uint32_t>(entry);
  // The constant-slot pass's table, when it bound the output: its code
  // alone decides.
  const ScOutputCopyTable* copies = s->workspace->outputCopies;
  const uint32_t record = code - kScOutputMapBase;
  if (copies && copies->flag && record < kScOutputCopies && copies->records[record].used) {
    const uint32_t bound = copies->records[record].source;
    if (bound >= kFirstRecordCode && (bound & 3) == 3) s->programFlags |= kFlagsAlphaFromInput;
    return;
  }
  if (fedFromInput(s, code, true)) s->programFlags |= kFlagsAlphaFromInput;
}

}  // namespace zticd
