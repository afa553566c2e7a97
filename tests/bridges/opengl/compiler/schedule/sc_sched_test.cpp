// Scheduling: the dependence test and flow latencies of literal instruction
// pairs, the scheduler state's lists, the stalls that pad a jump's block
// against its target, and the constant register count.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/schedule/sc_sched.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// Opcode words of the literal pairs: two-source ALU words (result, sources
// 0 and 1), a one-source move, an ordered-write word, transcendental words,
// texture words, flow words.
constexpr uint32_t kAdd = 0x80070900;
// Differs from kAdd only in the lowest bit, so rows can pair a producer and a reader of the same
// shape and still tell them apart in an issued list.
constexpr uint32_t kMul = 0x80070901;
constexpr uint32_t kMad = 0x80070100;      // field 0x100: three sources
constexpr uint32_t kMov = 0x80031031;
constexpr uint32_t kKeepWrite = 0x80038900;  // bit 0x8000
constexpr uint32_t kRcp = 0xC0031300;
constexpr uint32_t kRsq = 0xC0031301;
constexpr uint32_t kTexFetch = 0x80131F10;   // component-select
constexpr uint32_t kBranch = 0x83061A00;
constexpr uint32_t kJump = 0x80201F90;
constexpr uint32_t kEmit = 0x80001000;
constexpr uint32_t kLoopRead = 0x8100102D;
constexpr uint32_t kIndexLoad = 0x8242103C;
constexpr uint32_t kIndexedUser = 0xC0070900;  // bit 0x40000000
constexpr uint32_t kPairHead = 0x90070900;     // a pair-lead bit
constexpr uint32_t kPairTail = 0xF0070802;
constexpr uint32_t kPairFirst = 0x84070900;
constexpr uint32_t kPairSecond = 0x88070900;
constexpr uint32_t kBarrier = 0x80021FC0;
constexpr uint32_t kWholeReader = 0x82431035;

// One literal instruction: its word, result code and kind, write mask and
// up to three source codes (kind 0 unless said), for a pair row.
struct Ins {
  // The one member without a default, and it has to stay first: ins() builds the aggregate with
  // Ins i{word}, so a member placed before it would take the opcode word instead.
  uint32_t word;
  // The default codes lie apart from each other and from the codes the rows name. An operand a row
  // leaves out therefore ties no pair together by accident.
  uint32_t result = 0x100;
  uint32_t sources[3] = {0x200, 0x204, 0x208};
  uint32_t resultKind = 0;
  uint32_t writeMask = 1;
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  uint32_t flags3 = 0;
  // Copied to scalarComponent: how many further components the result covers. They wrap inside the
  // register, so result 8 with 3 extra covers 8 to 11, and result 10 with 3 extra covers 10, 11, 8
  // and 9.
  uint32_t extra = 0;
  // One kind for all three sources; a row cannot mix a constant and a temporary through this
  // member.
  uint32_t sourceKind = 0;
  // Signed so that -1 can mean no condition; make() leaves the guard predicate untouched for a
  // negative value and otherwise stores the code as unsigned.
  int32_t condition = -1;  // the predicate code it is conditioned on, -1 none
  uint32_t conditionCode = 0;
  uint32_t useCount = 0;
  // The identity selection; make() copies the same four selectors into each of the three sources.
  uint8_t selector[4] = {0, 1, 2, 3};
  uint32_t pairState = 0;
};

// Takes at most three sources, because the copy loop writes sources[k] without comparing k to the
// array's length. Sources not listed keep their default codes, so ins(kMov, 5, {0x80}) still has
// 0x204 and 0x208 as sources 1 and 2.
Ins ins(uint32_t word, uint32_t result, std::initializer_list<uint32_t> sources = {}) {
  Ins i{word};
  i.result = result;
  uint32_t k = 0;
  for (uint32_t s : sources) i.sources[k++] = s;
  return i;
}
// Works on a copy, so a shared Ins can be varied in several rows without changing the original.
// The parameter is a plain function pointer: only a lambda without captures converts to it, so row
// edits must use constants and not local variables.
Ins with(Ins i, void (*f)(Ins&)) {
  f(i);
  return i;
}

// One pair for scCheckDependence, with a ahead of b in the list. The expected kind counts only
// when depends is 1; the rows that expect no dependence write 0 there and checkRows() does not
// compare it.
struct DepRow {
  const char* what;
  Ins a, b;
  bool adjacent;
  uint32_t depends, kind;
};

// Holds one compile state and one function whose blocks are built by hand. Instructions come from
// make(), either as a loose pair for the dependence test or as whole blocks for the schedulers,
// and words() turns a block back into comparable numbers.
class ScSchedTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openTestState(host, &state, 0xFFFE0300), 0); }
  // The block arrays came from scAllocMemory with the host's options, so they go back while the
  // host state is still open. The function array itself is a member of the test class, hence the
  // state drops its pointer to it before closing.
  void TearDown() override {
    for (ScFunction& fn : functions) {
      void* memory = fn.blocks;
      scFreeMemory(&memory, &host.options);
    }
    state.functions = nullptr;
    closeTestState(host, &state);
  }
  // Inserts at the cursor and then reads the new instruction through it, so calls that share a
  // cursor build a list in call order. The instruction has no block or function index yet;
  // blocks() adds those, and pair() leaves them out.
  ScMachineInstr* make(const Ins& d, ScMachineInstr** cursor) {
    EXPECT_EQ(scInsertMachineInstr(&state, nullptr, cursor, 0), 0);
    ScMachineInstr* m = *cursor;
    m->opcodeWord = d.word;
    m->result.registerCode = d.result;
    m->result.kind = d.resultKind;
    m->result.writeMask = d.writeMask;
    for (uint32_t k = 0; k < 3; ++k) {
      m->sources[k].registerCode = d.sources[k];
      m->sources[k].kind = d.sourceKind;
      std::memcpy(m->sources[k].selector, d.selector, 4);
    }
    m->flags = d.flags;
    m->flags2 = d.flags2;
    m->flags3 = d.flags3;
    m->scalarComponent = d.extra;
    m->conditionCode = d.conditionCode;
    m->useCount = d.useCount;
    m->pairState = d.pairState;
    // The guard is switched on only for a conditioned row. Setting flags for the others would make
    // them depend on a predicate with code -1.
    if (d.condition >= 0) {
      m->predicates[kScInstrGuard].flags = 1;
      m->predicates[kScInstrGuard].value = static_cast<uint32_t>(d.condition);
    }
    return m;
  }
  // A and B, adjacent or with an unrelated instruction between them.
  std::pair<ScMachineInstr*, ScMachineInstr*> pair(const Ins& a, const Ins& b, bool adjacent = true) {
    // A null cursor starts a list of its own, so pairs of different rows are never neighbours of
    // one another.
    ScMachineInstr* cursor = nullptr;
    ScMachineInstr* first = make(a, &cursor);
    // The filler writes 0x7000 and reads 0x7100, codes that no row uses. Its only effect is that
    // a->next is no longer b, which several rules and latencies look at.
    if (!adjacent) make(ins(kMov, 0x7000, {0x7100}), &cursor);
    return {first, make(b, &cursor)};
  }
  // Blocks 2 .. of function 0 from lists of instructions, each block's
  // first successor the next block.
  void blocks(const std::vector<std::vector<Ins>>& lists) {
    // Index kScFirstCodeBlock is 2, so the sixteen records hold at most fourteen lists. The old
    // pointer in functions[0].blocks is overwritten, not freed: call reset(), or the same steps by
    // hand, before building a second set.
    void* memory = nullptr;
    ASSERT_EQ(scAllocMemory(16 * sizeof(ScBlock), &memory, &host.options), 0);
    // The zeroes matter below: the first instruction of a block is recorded only while its pointer
    // is still null, and an empty list leaves both of the block's ends null.
    std::memset(memory, 0, 16 * sizeof(ScBlock));
    functions[0].blocks = static_cast<ScBlock*>(memory);
    functions[0].blockCapacity = 16;
    functions[0].blockCount = static_cast<uint32_t>(lists.size());
    state.functions = functions;
    state.functionCount = 1;
    // One cursor runs through all lists, so the last instruction of a block links straight to the
    // first of the next. The schedulers need that to look ahead, and it is why a walk over one
    // block has to stop at lastMachineInstr instead of at a null next.
    ScMachineInstr* cursor = nullptr;
    for (uint32_t b = 0; b < lists.size(); ++b) {
      ScBlock& block = functions[0].blocks[kScFirstCodeBlock + b];
      block.flags = kScBlockValid;
      // For the last list this names the record behind it, which is zeroed and has no valid flag.
      // chain() redirects it to the exit block where a test needs a complete flow graph.
      block.successors[0] = static_cast<int32_t>(kScFirstCodeBlock + b + 1);
      block.successors[1] = -1;
      for (const Ins& d : lists[b]) {
        ScMachineInstr* m = make(d, &cursor);
        m->functionIndex = 0;
        m->blockIndex = kScFirstCodeBlock + b;
        if (!block.firstMachineInstr) block.firstMachineInstr = m;
        block.lastMachineInstr = m;
        if (!functions[0].firstMachine) functions[0].firstMachine = m;
        functions[0].lastMachine = m;
      }
    }
  }
  // A block's words, with each stall written as 0x80201FF0 + its extra count
  // in the low byte's place (stall 5 = 0x80201FF5).
  std::vector<uint32_t> words(uint32_t block) {
    // Besides collecting the words, the walk checks that each instruction carries this block's
    // index. A stall inserted or an instruction moved without updating blockIndex therefore fails
    // here, whatever the word list says.
    std::vector<uint32_t> out;
    const ScBlock& b = functions[0].blocks[block];
    for (const ScMachineInstr* m = b.firstMachineInstr; m; m = m->next) {
      out.push_back(m->opcodeWord == kScWordStall ? m->opcodeWord + m->sources[0].registerCode : m->opcodeWord);
      EXPECT_EQ(m->blockIndex, block);
      // The next pointer of the last instruction leads into the following block, so without this
      // stop the words of later blocks would be added.
      if (m == b.lastMachineInstr) break;
    }
    return out;
  }

  void checkRows(const std::vector<DepRow>& rows) {
    for (const DepRow& r : rows) {
      SCOPED_TRACE(r.what);
      auto [a, b] = pair(r.a, r.b, r.adjacent);
      // A value no rule gives, so a dependence reported without a kind shows up as 99 in the
      // failure message.
      uint32_t kind = 99;
      EXPECT_EQ(scCheckDependence(&state, a, b, &kind), r.depends);
      if (r.depends) EXPECT_EQ(kind, r.kind);
    }
  }

  ScTestHost host;
  ScCompileState state{};
  ScFunction functions[1] = {};
};

class ScSchedDeps : public ScSchedTest {};

// In this mode a code is 4 x register + component: 0 and 1 are x and y of one register, and 10 is
// the z of the register that starts at 8. That is why a write of 0 does not bind a read of 1.
TEST_F(ScSchedDeps, PerComponentPairsGiveTheKindOfTheFirstRule) {
  // The kinds, as the rows show them: 0 is a later write of something read, 1 plain order such as
  // two writes, 2 a flow from a result to its reader, 3 two words sharing the transcendental unit.
  // For component-select fetches the written components sit in flags3: 0x16000000 and 0x1E000000
  // differ in 0x08000000, the z bit, and so only the second binds the reader of code 10.
  const std::vector<DepRow> rows = {
      {"read of the written component", ins(kAdd, 0), ins(kMul, 0x40, {0, 0x44}), true, 1, 2},
      {"read of another component", ins(kAdd, 0), ins(kMul, 0x40, {1, 0x44}), true, 0, 0},
      {"third source of a three-source reader", ins(kAdd, 8), ins(kMad, 0x40, {0x41, 0x44, 8}), true, 1, 2},
      {"a later write of a read register", ins(kAdd, 0x40, {5, 6}), ins(kMov, 5, {0x80}), true, 1, 0},
      {"two writes of one component", ins(kAdd, 3), ins(kMov, 3, {0x80}), true, 1, 1},
      {"a write covering the read through its extra components", with(ins(kMov, 8, {0x80}), [](Ins& i) { i.extra = 3; }),
       ins(kMul, 0x40, {11, 0x44}), true, 1, 2},
      {"extra components wrap inside their register", with(ins(kMov, 10, {0x80}), [](Ins& i) { i.extra = 3; }),
       ins(kMul, 0x40, {8, 0x44}), true, 1, 2},
      {"adjacent ordered writes of different registers", ins(kKeepWrite, 0x10), ins(kKeepWrite, 0x20), true, 1, 2},
      {"separated ordered writes", ins(kKeepWrite, 0x10), ins(kKeepWrite, 0x20), false, 1, 1},
      {"component-select writer without z", with(ins(kTexFetch, 8, {0x80}), [](Ins& i) { i.extra = 3, i.flags3 = 0x16000000; }),
       ins(kMul, 0x40, {10, 0x44}), true, 0, 0},
      {"component-select writer with z", with(ins(kTexFetch, 8, {0x80}), [](Ins& i) { i.extra = 3, i.flags3 = 0x1E000000; }),
       ins(kMul, 0x40, {10, 0x44}), true, 1, 2},
      {"unconditional branch reading the move", ins(kMov, 0, {0x80}),
       with(ins(kBranch, 0x300, {0, 0x44}), [](Ins& i) { i.conditionCode = 7, i.resultKind = 1; }), true, 1, 1},
      {"conditional branch reading the move", ins(kMov, 0, {0x80}),
       with(ins(kBranch, 0x300, {0, 0x44}), [](Ins& i) { i.conditionCode = 3, i.resultKind = 1; }), true, 1, 2},
      {"two transcendental words", ins(kRcp, 0, {0x80}), ins(kRsq, 0x40, {0x84}), true, 1, 3},
      {"transcendental and ALU on unrelated registers", ins(kRcp, 0, {0x80}), ins(kAdd, 0x40, {0x84, 0x88}), true, 0, 0},
      {"predicate write and a reader conditioned on it",
       with(ins(kMov, 0x5000, {0x80}), [](Ins& i) { i.resultKind = 1; }),
       with(ins(kMov, 0x40, {0x84}), [](Ins& i) { i.condition = 0x5000; }), true, 1, 2},
      {"a conditioned reader and a later write of its predicate",
       with(ins(kMov, 0x40, {0x84}), [](Ins& i) { i.condition = 0x5004; }),
       with(ins(kMov, 0x5004, {0x80}), [](Ins& i) { i.resultKind = 1; }), true, 1, 0},
      {"loop register and its reader", with(ins(kMov, 7, {0x80}), [](Ins& i) { i.resultKind = 2; }),
       ins(kLoopRead, 0x40, {0x84}), true, 1, 2},
      {"the loop-register reader after anything", ins(kMov, 0x40, {0x80}), ins(kLoopRead, 0x44, {0x88}), true, 1, 1},
      {"index load and an indexed user", ins(kIndexLoad, 0, {0x80}),
       with(ins(kIndexedUser, 0x40, {0x84, 0x88}), [](Ins& i) { i.flags = kScInstrIndexed; }), false, 1, 2},
      {"an indexed user and a later index load", with(ins(kIndexedUser, 0x40, {0x84, 0x88}), [](Ins& i) { i.flags = kScInstrIndexed; }),
       ins(kIndexLoad, 0, {0x90}), false, 1, 0},
      {"pair lead and the tail right behind it", ins(kPairHead, 0x40, {0x80, 0x84}), ins(kPairTail, 0x44, {0x88}), true, 1, 2},
      {"pair lead and the tail further on", ins(kPairHead, 0x40, {0x80, 0x84}), ins(kPairTail, 0x44, {0x88}), false, 0, 0},
      {"pair first and second", ins(kPairFirst, 0x40, {0x80, 0x84}), ins(kPairSecond, 0x44, {0x88, 0x8C}), true, 1, 2},
      {"pair second before a pair first", ins(kPairSecond, 0x40, {0x80, 0x84}), ins(kPairFirst, 0x44, {0x88, 0x8C}), false, 1, 0},
      {"output write and an emit", ins(kMov, 0x3F3A00, {0x80}), ins(kEmit, 0x40, {0x84}), true, 1, 2},
      {"two emits", ins(kEmit, 0x40, {0x84}), ins(kEmit, 0x44, {0x88}), true, 1, 1},
      {"the texture barrier and a fetch kept behind it", ins(kBarrier, 0x40, {0x84}),
       with(ins(kTexFetch, 0x50, {0x88}), [](Ins& i) { i.flags2 = kScInstr2StaysBehind; }), true, 1, 1},
      {"the texture barrier and a free fetch", ins(kBarrier, 0x40, {0x84}), ins(kTexFetch, 0x50, {0x88}), true, 0, 0},
      {"an indexed writer of the output block and a reader of an output",
       with(ins(kMov, 0x3F3A00, {0x80}), [](Ins& i) { i.flags = 0x500000, i.flags2 = 0x80; }),
       ins(kMul, 0x40, {0x3F3A04, 0x44}), true, 1, 2},
      {"an indexed writer and a reader outside its block",
       with(ins(kMov, 0x3F3A00, {0x80}), [](Ins& i) { i.flags = 0x500000, i.flags2 = 0x80; }),
       ins(kMul, 0x40, {0x3F2A04, 0x44}), true, 0, 0},
      {"an indexed writer and a writer of a code of its block",
       with(ins(kMov, 0x3F3A00, {0x80}), [](Ins& i) { i.flags = 0x500000, i.flags2 = 0x80; }),
       ins(kMov, 0x3F3B00, {0x84}), true, 1, 1},
      {"an indexed reader of the input block after a write of an input",
       ins(kMov, 0x3F2A10, {0x80}),
       with(ins(kMul, 0x40, {0x84, 0x88}), [](Ins& i) { i.flags = 0x300000, i.flags2 = 0x80; }), true, 1, 2},
      {"a jump after anything", ins(kAdd, 0x40, {0x80, 0x84}), ins(kJump, 0x44), true, 1, 1},
      {"an ordered write and a plain write further on", ins(kKeepWrite, 0x10), ins(kMov, 0x20, {0x84}), false, 0, 0},
      {"pair lead and 0xB28F0910 right behind it", ins(kPairHead, 0x40, {0x80, 0x84}),
       ins(0xB28F0910, 0x44, {0x88, 0x8C}), true, 1, 0},
      {"pair lead and 0xB28F0918 right behind it", ins(kPairHead, 0x40, {0x80, 0x84}),
       ins(0xB28F0918, 0x44, {0x88, 0x8C}), true, 1, 0},
      {"pair lead and 0xB28F0910 further on", ins(kPairHead, 0x40, {0x80, 0x84}), ins(0xB28F0910, 0x44, {0x88, 0x8C}),
       false, 0, 0},
      {"an emit and a later index load", ins(kEmit, 0x40, {0x84}), ins(kIndexLoad, 0, {0x90, 0x94}), false, 1, 1},
      {"an index load and a later emit", ins(kIndexLoad, 0, {0x90, 0x94}), ins(kEmit, 0x40, {0x84}), false, 1, 1},
      {"ALU work and a later index load", ins(kAdd, 0x40, {0x80, 0x84}), ins(kIndexLoad, 0, {0x90, 0x94}), false, 0,
       0},
      {"constants are no register file", with(ins(kAdd, 0x40), [](Ins& i) { i.resultKind = 3; }),
       with(ins(kMul, 0x44, {0x40, 0x40}), [](Ins& i) { i.sourceKind = 3; }), true, 0, 0},
  };
  checkRows(rows);
}

TEST_F(ScSchedDeps, WholeRegisterPairsCompareMasksAndSelectors) {
  // From here on a code names a whole register, and the components come from write masks and
  // selectors. The same code 0 in writer and reader is then no longer enough for a dependence.
  state.modeFlags |= kScModeVector;
  const uint8_t yyyy[4] = {1, 1, 1, 1};
  Ins readY = ins(kMul, 5, {0, 6});
  // Source 0 now selects y in each lane. The reader writes lane x only, so it reads y of register
  // 0: a write with mask 1 misses it, a write with mask 3 meets it.
  std::memcpy(readY.selector, yyyy, 4);
  const Ins readX = ins(kMul, 5, {0, 6});
  Ins writeXY = ins(kAdd, 0);
  writeXY.writeMask = 3;
  Ins writeZW = ins(kMov, 0, {9});
  // Mask 12 is z and w, and mask 3 above is x and y. They share no bit (12 & 3 = 0), so two writes
  // of one register need no order.
  writeZW.writeMask = 12;
  const std::vector<DepRow> rows = {
      {"write of x, read of y", ins(kAdd, 0), readY, true, 0, 0},
      {"write of x, read of x", ins(kAdd, 0), readX, true, 1, 2},
      {"write of xy, read of y", writeXY, readY, true, 1, 2},
      {"writes of disjoint masks", writeXY, writeZW, true, 0, 0},
      {"writes of overlapping masks", writeXY, ins(kMov, 0, {9}), true, 1, 1},
  };
  checkRows(rows);
  // Output register 1 copies register 20: its records are 4-7.
  ScOutputCopyTable copies{};
  copies.flag = 1;
  // Records are indexed 4 x output register + component in this mode too. Output 1, code 0x3F3A01,
  // starts at record 4, and a reader of register 20 is compared as a reader of that output.
  copies.records[4].source = 20;
  copies.records[4].used = 1;
  state.workspace->outputCopies = &copies;
  // Output 2 would use records 8 to 11, none of which is used, so it is still compared by its own
  // code 0x3F3A02.
  checkRows({{"a reader of what output 1 copies", ins(kMov, 0x3F3A01, {9}), ins(kMul, 5, {20, 6}), true, 1, 2},
             {"a reader of output 2", ins(kMov, 0x3F3A02, {9}), ins(kMul, 5, {0x3F3A02, 6}), true, 1, 2}});
}

TEST_F(ScSchedDeps, WorkspaceTablesChangeWhatIsCompared) {
  ScWorkspace* ws = state.workspace;
  // Output component 0x3F3A05 copies temporary 20; its register has a used record.
  ScOutputCopyTable copies{};
  copies.flag = 1;
  // Code 0x3F3A05 less 0x3F3A00 gives record 5, the y of output register 1. That record itself is
  // not marked used; record 7 of the same register is, and one used record is enough for the whole
  // register.
  copies.records[5].source = 20;
  copies.records[7].used = 1;
  ws->outputCopies = &copies;
  // With the copy in force the output stands for temporary 20: a reader of 20 is bound and a
  // reader of 0x3F3A05 no longer is. Code 0x3F3A09 falls in record 9, whose register has no used
  // record, so it keeps its own code.
  const std::vector<DepRow> copied = {
      {"a reader of the copied register", ins(kMov, 0x3F3A05, {0x80}), ins(kMul, 0x40, {20, 0x44}), true, 1, 2},
      {"a reader of the output code itself", ins(kMov, 0x3F3A05, {0x80}), ins(kMul, 0x40, {0x3F3A05, 0x44}), true, 0, 0},
      {"an emit still reads the output", ins(kMov, 0x3F3A05, {0x80}), ins(kEmit, 0x40, {0x84}), true, 1, 2},
      {"an output of a register without used records", ins(kMov, 0x3F3A09, {0x80}), ins(kMul, 0x40, {0x3F3A09, 0x44}),
       true, 1, 2},
  };
  checkRows(copied);
  const Ins target = with(ins(kAdd, 0x40, {0x80, 0x84}), [](Ins& i) { i.useCount = 1; });
  const DepRow dynamic = {"a jump target among unrelated work", target, ins(kMul, 0x44, {0x88, 0x8C}), true, 1, 1};
  const DepRow fixed = {"the same without dynamic flow", target, ins(kMul, 0x44, {0x88, 0x8C}), true, 0, 0};
  // Has to run before dynamicFlow is set, as the same pair must be free without that switch. Only
  // then does the second check show that the switch, and not the use count alone, creates the
  // dependence.
  checkRows({fixed});
  ws->dynamicFlow = 1;
  checkRows({dynamic});
  Ins called = ins(kAdd, 0x40, {0x80, 0x84});
  checkRows({{"neither is a jump target", ins(kAdd, 0x40, {0x80, 0x84}), ins(kMul, 0x44, {0x88, 0x8C}), true, 0, 0}});
  auto [a, b] = pair(called, ins(kMul, 0x44, {0x88, 0x8C}));
  // Set on the instruction after pair(), since Ins has no member for it. Both use counts are 0
  // here, so the dependence found next comes from the target block alone.
  a->targetBlock = 3;
  uint32_t kind = 99;
  EXPECT_EQ(scCheckDependence(&state, a, b, &kind), 1u);
  EXPECT_EQ(kind, 1u);
}

TEST_F(ScSchedDeps, FlowLatencyByProducerAndConsumer) {
  // Latencies count the slots that must lie between producer and consumer: 6 means the consumer
  // comes at least seven slots later. The column across is for the scheduler that works over block
  // boundaries, which differs from the other one in the row of texture-unit work outside the
  // interpolation class, 0 against 6.
  struct Row {
    const char* what;
    Ins producer, consumer;
    bool adjacent;
    uint32_t kind, latency, across;
  } rows[] = {
      {"ADD and its reader", ins(kAdd, 0), ins(kMul, 0x40, {0, 0x44}), false, 2, 6, 6},
      {"not a flow kind", ins(kAdd, 0), ins(kMul, 0x40, {0, 0x44}), false, 1, 0, 0},
      {"texture fetch and its reader", ins(kTexFetch, 0, {0x80}), ins(kMul, 0x40, {0, 0x44}), false, 2, 0, 0},
      {"index load and an indexed user", ins(kIndexLoad, 0, {0x80}),
       with(ins(kIndexedUser, 0x40, {0x84, 0x88}), [](Ins& i) { i.flags = kScInstrIndexed; }), false, 2, 11, 11},
      {"pair lead and its tail", ins(kPairHead, 0x40, {0x80, 0x84}), ins(kPairTail, 0x44, {0x40}), true, 2, 0, 0},
      {"pair lead and a later tail", ins(kPairHead, 0x40, {0x80, 0x84}), ins(kPairTail, 0x44, {0x40}), false, 2, 6, 6},
      {"ordered-write producer", ins(kKeepWrite, 0), ins(kMul, 0x40, {0, 0x44}), false, 2, 0, 0},
      {"a jump consumer", ins(kAdd, 0), ins(kJump, 0x40), false, 2, 0, 0},
      {"an emit consumer", ins(kAdd, 0), ins(kEmit, 0x40), false, 2, 0, 0},
      {"texture-unit work outside the interpolation class", ins(0x80031FA4, 0, {0x80}), ins(kMul, 0x40, {0, 0x44}),
       false, 2, 6, 0},
      {"interpolation word 4153", ins(0x80031039, 0, {0x80}), ins(kMul, 0x40, {0, 0x44}), false, 2, 0, 0},
      {"two ordered reads in a row", ins(0x80074900, 0, {0x80}), ins(0x80074900, 0x40, {0, 0x44}), true, 2, 0, 0},
      {"two ordered reads apart", ins(0x80074900, 0, {0x80}), ins(0x80074900, 0x40, {0, 0x44}), false, 2, 6, 6},
      {"an indexed writer and an indexed reader in a row",
       with(ins(kMov, 0x3F3A00, {0x80}), [](Ins& i) { i.flags = 0x500000, i.flags2 = 0x80; }),
       with(ins(kMul, 0x40, {0x84, 0x88}), [](Ins& i) { i.flags = 0x300000, i.flags2 = 0x80; }), true, 2, 0, 0},
      {"an indexed writer and a plain reader of its block in a row",
       with(ins(kMov, 0x3F3A00, {0x80}), [](Ins& i) { i.flags = 0x500000, i.flags2 = 0x80; }),
       ins(kMul, 0x40, {0x3F3A04, 0x88}), true, 2, 6, 6},
      {"a plain writer and an indexed reader in a row", ins(kMov, 0x3F3A00, {0x80}),
       with(ins(kMul, 0x40, {0x84, 0x88}), [](Ins& i) { i.flags = 0x300000, i.flags2 = 0x80; }), true, 2, 6, 6},
      {"an indexed writer and an indexed reader apart",
       with(ins(kMov, 0x3F3A00, {0x80}), [](Ins& i) { i.flags = 0x500000, i.flags2 = 0x80; }),
       with(ins(kMul, 0x40, {0x84, 0x88}), [](Ins& i) { i.flags = 0x300000, i.flags2 = 0x80; }), false, 2, 6, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto [p, q] = pair(r.producer, r.consumer, r.adjacent);
    // The consumer is passed before the producer, the reverse of scCheckDependence, which takes
    // the earlier instruction first. Both are plain instruction pointers, so the compiler does not
    // notice a swap.
    EXPECT_EQ(scFlowLatency(r.kind, q, p), r.latency);
    EXPECT_EQ(scFlowLatencyAcross(r.kind, q, p), r.across);
  }
}

TEST_F(ScSchedDeps, SourceOverlapMaskFollowsTheReadersLanes) {
  // In the first row the reader's mask 0x5 keeps lanes 0 and 2; their selectors are 1 and 3, which
  // gives bits 0x2 and 0x8, or 0xA, and the writer's mask 0xF leaves all of it. A reader that
  // counts all four lanes ignores its own mask: selectors 1, 2, 3, 0 give 0xF, and a writer of 0xC
  // leaves 0xC.
  struct Row {
    const char* what;
    uint32_t readerWord, readerMask, flags;
    uint8_t selector[4];
    uint32_t writerMask, overlap;
  } rows[] = {
      {"lanes x and z select y and w", kMul, 0x5, 0, {1, 0, 3, 0}, 0xF, 0xA},
      {"against a writer of y only", kMul, 0x5, 0, {1, 0, 3, 0}, 0x2, 0x2},
      {"a lane outside the write mask does not count", kMul, 0x1, 0, {1, 2, 3, 0}, 0xC, 0x0},
      {"a component-select reader counts all four", kTexFetch, 0x1, 0, {1, 2, 3, 0}, 0xC, 0xC},
      {"field 0x804 counts all four", 0xC0070804, 0x1, 0, {0, 2, 2, 2}, 0x4, 0x4},
      {"field 0x803 counts all four", 0xC0070803, 0x1, 0, {0, 2, 2, 2}, 0x4, 0x4},
      {"field 0x805 counts all four", 0xC0070805, 0x1, 0, {0, 2, 2, 2}, 0x4, 0x4},
      {"field 0x806 counts its lanes", 0xC0070806, 0x1, 0, {0, 2, 2, 2}, 0x4, 0x0},
      {"the whole reader takes the writer's mask", kWholeReader, 0x1, 0, {0, 0, 0, 0}, 0xB, 0xB},
      {"the texture barrier counts all four", kBarrier, 0x0, 0, {3, 3, 3, 3}, 0xF, 0x8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Ins reader = ins(r.readerWord, 0x40, {0, 4});
    reader.writeMask = r.readerMask;
    std::memcpy(reader.selector, r.selector, 4);
    Ins writer = ins(kAdd, 0);
    writer.writeMask = r.writerMask;
    auto [w, rd] = pair(writer, reader);
    // The first argument is the source's number. Source 0 has code 0, which is the writer's
    // result, and the reader is passed ahead of the writer.
    EXPECT_EQ(scSourceOverlapMask(0, rd, w), r.overlap);
  }
}

TEST_F(ScSchedTest, StateListsAreAllocatedAndFreedWhole) {
  // The number of live host blocks is the measure for the whole test: after a free, and after each
  // failed allocation, it must be back at this value.
  const uint32_t before = host.liveBlocksExcept();
  ScScheduleState s;
  ASSERT_EQ(scAllocScheduleState(&state, &s), 0);
  EXPECT_EQ(s.compileState, &state);
  EXPECT_EQ(s.nodeCapacity, 128u);
  EXPECT_EQ(s.readyCapacity, 64u);
  EXPECT_EQ(s.pendingCapacity, 128u);
  EXPECT_EQ(s.candidateCapacity, 32u);
  EXPECT_EQ(s.pendingConsumer, -1);
  for (int32_t head : s.hashHeads) EXPECT_EQ(head, -1);
  // The capacities above are only numbers in the state; these checks tie them to the memory really
  // requested, for example 64 ready entries of 4 bytes and 128 pending entries of 16 bytes.
  EXPECT_EQ(host.bytesOf(s.nodes), 128u * sizeof(ScScheduleNode));
  EXPECT_EQ(host.bytesOf(s.ready), 64u * 4);
  EXPECT_EQ(host.bytesOf(s.pending), 128u * 16);
  EXPECT_EQ(host.bytesOf(s.candidates), 32u * 4);
  // Takes one edge so that the state is freed with its edge storage in use. The block count below
  // would stay too high if the free covered the four lists alone.
  EXPECT_NE(scChunkAlloc(&state, &s.edges), nullptr);
  EXPECT_EQ(scFreeScheduleState(&s), 0);
  EXPECT_EQ(host.liveBlocksExcept(), before);
  // One round for each of the four lists. failAt is an absolute request number, so it is set
  // relative to the requests made so far; a failure at the third request must release the first
  // two lists as well.
  for (uint32_t failAt = 1; failAt <= 4; ++failAt) {
    SCOPED_TRACE(failAt);
    host.failAt = host.requests + failAt;
    // 0x8007000E is the standard out-of-memory HRESULT, cast because the functions return a signed
    // 32-bit value.
    EXPECT_EQ(scAllocScheduleState(&state, &s), static_cast<int32_t>(0x8007000E));
    EXPECT_EQ(host.liveBlocksExcept(), before);
  }
  // Zero switches the forced failures off again before the teardown.
  host.failAt = 0;
}

TEST_F(ScSchedTest, ReadyListRemovalKeepsTheOrder) {
  ScScheduleState s;
  ASSERT_EQ(scAllocScheduleState(&state, &s), 0);
  // The value 7 stands twice to show that one call removes only the first match. Taking out 3 and
  // then 7 leaves 4, 2, 7, 9: the entries behind a removed one move up and keep their order.
  const int32_t list[] = {3, 4, 7, 2, 7, 9};
  std::memcpy(s.ready, list, sizeof list);
  s.readyCount = 6;
  EXPECT_EQ(scRemoveFromReadyList(&s, 3), 1u);
  EXPECT_EQ(scRemoveFromReadyList(&s, 7), 1u);
  EXPECT_EQ(std::vector<int32_t>(s.ready, s.ready + s.readyCount), (std::vector<int32_t>{4, 2, 7, 9}));
  EXPECT_EQ(scRemoveFromReadyList(&s, 9), 1u);
  // A value that is not listed returns 0 and leaves both the entries and the count alone.
  EXPECT_EQ(scRemoveFromReadyList(&s, 5), 0u);
  EXPECT_EQ(std::vector<int32_t>(s.ready, s.ready + s.readyCount), (std::vector<int32_t>{4, 2, 7}));
  scFreeScheduleState(&s);
}

TEST_F(ScSchedTest, JumpBlocksArePaddedAgainstTheirTarget) {
  const Ins add = ins(kAdd, 0, {0x80, 0x84});
  const Ins other = ins(kMov, 0x60, {0x88});
  const Ins reader = ins(kMul, 0x40, {0, 0x44});
  const Ins jump = ins(kJump, 0x70);
  // A stall keeps its extra slot count in the register code of source 0, with source kind 4. An
  // extra count of 1 means two slots in all.
  Ins stall1 = ins(kScWordStall, 0, {1});
  stall1.sourceKind = 4;
  struct Case {
    const char* what;
    std::vector<std::vector<Ins>> blocks;
    uint32_t target;
    // The ADD's reader needs six slots in between. Extra count 5 fills six; with one MOV behind
    // the ADD, or one instruction ahead of the reader in the target, extra count 4 fills the other
    // five. The jump itself is not counted. With six instructions ahead of the reader nothing is
    // missing and no stall is added.
    std::vector<uint32_t> padded;  // block 2 afterwards
  } cases[] = {
      {"the target's first instruction reads the last result", {{add, jump}, {reader}}, 3,
       {kAdd, 0x80201FF5, kJump}},
      {"one unrelated instruction between", {{add, other, jump}, {reader}}, 3, {kAdd, kMov, 0x80201FF4, kJump}},
      {"a stall before the jump grows", {{add, stall1, jump}, {reader}}, 3, {kAdd, 0x80201FF4, kJump}},
      {"the reader one slot into the target", {{add, jump}, {other, reader}}, 3, {kAdd, 0x80201FF4, kJump}},
      {"the reader beyond the padded slots", {{add, jump}, {other, other, other, other, other, other, reader}}, 3,
       {kAdd, kJump}},
      {"no reader", {{add, jump}, {other}}, 3, {kAdd, kJump}},
      {"a target that only jumps on", {{add, jump}, {jump}, {reader}}, 3, {kAdd, 0x80201FF5, kJump}},
      {"a target that only jumps to the exit", {{add, jump}, {jump}, {reader}}, 3, {kAdd, kJump}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // blocks() neither frees the previous array nor clears the function's first instruction, which
    // it sets only when null. Without this step each case would leak and keep the first case's
    // list head.
    for (ScFunction& fn : functions) {
      void* memory = fn.blocks;
      scFreeMemory(&memory, &host.options);
      fn = ScFunction{};
    }
    blocks(c.blocks);
    // The case is picked by the text of its description, so rewording that text would change what
    // is tested. Successor 1 is the exit block: the chain of jumps then ends before it reaches the
    // reader in block 4, and no stall is expected.
    if (std::strstr(c.what, "to the exit")) functions[0].blocks[3].successors[0] = 1;
    EXPECT_EQ(scPadJumpTarget(&state, 0, 2, c.target), 0);
    EXPECT_EQ(words(2), c.padded);
  }
}

TEST_F(ScSchedTest, SkippedAndCircularTargetsEnd) {
  const Ins add = ins(kAdd, 0, {0x80, 0x84});
  const Ins reader = ins(kMul, 0x40, {0, 0x44});
  const Ins jump = ins(kJump, 0x70);
  blocks({{add, jump}, {reader}, {reader}});
  functions[0].blocks[3].flags |= 0x8;  // skipped: block 4 is padded against
  // Block 3 still reads the ADD's result, while block 4 now reads 0x50. No stall appears, which
  // proves that the skipped block 3 was not used as the target.
  functions[0].blocks[4].firstMachineInstr->sources[0].registerCode = 0x50;
  EXPECT_EQ(scPadJumpTargetAcross(&state, 0, 2, 3), 0);
  EXPECT_EQ(words(2), (std::vector<uint32_t>{kAdd, kJump}));
  // With the read of code 0 restored in block 4 the same call pads the jump. The first call
  // changed nothing, so the list can be reused.
  functions[0].blocks[4].firstMachineInstr->sources[0].registerCode = 0;
  EXPECT_EQ(scPadJumpTargetAcross(&state, 0, 2, 3), 0);
  EXPECT_EQ(words(2), (std::vector<uint32_t>{kAdd, 0x80201FF5, kJump}));
  // Two blocks that only jump to each other.
  for (ScFunction& fn : functions) {
    void* memory = fn.blocks;
    scFreeMemory(&memory, &host.options);
    fn = ScFunction{};
  }
  blocks({{add, jump}, {jump}, {jump}});
  // Blocks 3 and 4 now lead to each other without any other instruction. Following jump-only
  // targets has to stop at such a ring and leave the jump unpadded.
  functions[0].blocks[4].successors[0] = 3;
  EXPECT_EQ(scPadJumpTarget(&state, 0, 2, 3), 0);
  EXPECT_EQ(words(2), (std::vector<uint32_t>{kAdd, kJump}));
}

TEST_F(ScSchedTest, StallsCopyTheirNeighboursPlaceAndBecomeTheBlocksLast) {
  const Ins add = ins(kAdd, 0, {0x80, 0x84});
  blocks({{add}});
  ScMachineInstr* last = functions[0].blocks[2].lastMachineInstr;
  // An arbitrary value that differs from what a new instruction would likely hold, so that the
  // check below can tell a copied place from an unset one.
  last->groupWord = 33;
  ScMachineInstr* cursor = last;
  // The stall goes in behind the cursor and the cursor moves on to it. As the cursor was the last
  // instruction of both the block and the function, both ends have to follow; otherwise a walk
  // that stops at the last instruction would miss the stall.
  ASSERT_EQ(scInsertStall(&state, &cursor, 3), 0);
  EXPECT_EQ(functions[0].blocks[2].lastMachineInstr, cursor);
  EXPECT_EQ(functions[0].lastMachine, cursor);
  EXPECT_EQ(cursor->opcodeWord, 0x80201FF0u);
  EXPECT_EQ(cursor->sources[0].kind, 4u);
  EXPECT_EQ(cursor->sources[0].registerCode, 3u);
  EXPECT_EQ(cursor->sources[0].words[0], 0u);
  EXPECT_EQ(cursor->groupWord, 33);
  EXPECT_EQ(cursor->blockIndex, 2u);
  EXPECT_EQ(cursor->prev, last);
}

// The result is the larger of two ends. Constants count in groups of sixteen registers: c17.y is
// component bit 69, group 1, so two groups or 32 registers. Under model 4 a buffer with both flag
// bits ends at base + size: 10 + 4 = 14, and 20 + 2 = 22 beats the 16 of a single group, while a
// group holding c40 gives 48 and beats 22.
TEST_F(ScSchedTest, ConstantCountFollowsGroupsAndBasedBuffers) {
  struct Buffer {
    uint32_t flags;
    uint16_t size, base;
  };
  struct Case {
    const char* what;
    uint32_t version;
    std::vector<uint32_t> components;  // taken component bits, 4 x register + component
    std::vector<Buffer> buffers;       // records 0, 1, ...
    uint32_t count;
  } cases[] = {
      {"nothing used", 0xFFFE0300, {}, {}, 0},
      {"c0", 0xFFFE0300, {0}, {}, 16},
      {"c0.w", 0xFFFE0300, {3}, {}, 16},
      {"c17", 0xFFFE0300, {17 * 4 + 1}, {}, 32},
      {"c0 and c200", 0xFFFE0300, {0, 200 * 4}, {}, 208},
      {"c255", 0xFFFE0300, {255 * 4 + 3}, {}, 256},
      {"model 4, a used based buffer at 10 of 4", 0xFFFF0400, {}, {{3, 4, 10}}, 14},
      {"model 4, a buffer that is only used", 0xFFFF0400, {}, {{1, 4, 10}}, 0},
      {"model 4, a group beyond the buffers", 0xFFFF0400, {40 * 4}, {{3, 4, 10}, {0, 0, 0}, {3, 2, 20}}, 48},
      {"model 4, a buffer beyond the groups", 0xFFFF0400, {1}, {{3, 4, 10}, {0, 0, 0}, {3, 2, 20}}, 22},
      {"model 3 ignores the buffers", 0xFFFF0300, {}, {{3, 4, 10}}, 0},
  };
  ScConstantGroup groups[16];
  ScConstantBufferRecord buffers[17];
  // The tables below live on the stack, so the state's own pointers are kept and put back at the
  // end, before the teardown looks at the state.
  ScConstantGroup* const savedGroups = state.constantGroups;
  ScConstantBufferRecord* const savedBuffers = state.constantBuffers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(groups, 0, sizeof groups);
    std::memset(buffers, 0, sizeof buffers);
    for (uint32_t bit : c.components) {
      // A group has 64 component bits, four for each of its sixteen registers. For c200 the bit is
      // 800, which falls in group 12 and gives 13 x 16 = 208.
      ScConstantGroup& g = groups[bit / 64];
      g.allocatedMask |= 1ull << (bit % 64);
    }
    for (uint32_t b = 0; b < c.buffers.size(); ++b) {
      buffers[b].flags = c.buffers[b].flags;
      buffers[b].bindingCount = c.buffers[b].size;
      buffers[b].baseRegister = c.buffers[b].base;
    }
    // A 17th record is not one of the sixteen buffers.
    buffers[16].flags = 3;
    // Counted by mistake, this record would raise every model 4 result to 200, far above the
    // expected values.
    buffers[16].bindingCount = 200;
    state.constantGroups = groups;
    state.constantBuffers = buffers;
    state.version = c.version;
    EXPECT_EQ(scCountUsedConstants(&state), c.count);
  }
  state.constantGroups = savedGroups;
  state.constantBuffers = savedBuffers;
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

constexpr uint32_t F5 = 0x80201FF5;  // a stall of five extra slots, as words() writes it

// A random instruction of the words the schedulers treat differently, on
// twelve temporaries and eight output codes, sometimes unit work.
Ins randomIns(std::mt19937& random) {
  // With extra components left at 0, codes 0 to 11 are the components of three registers. So few
  // codes make reads and writes collide often, which is the purpose. The draws inside the call to
  // ins() sit in separate arguments, and the language leaves their order open: the same seed may
  // give other blocks with another compiler.
  const uint32_t words[] = {kAdd, kMul, kMad, kMov, kRcp, kRsq, kTexFetch, kKeepWrite, kEmit, kIndexLoad};
  auto reg = [&]() -> uint32_t { return random() % 6 == 0 ? 0x3F3A00 + random() % 8 : random() % 12; };
  Ins d = ins(words[random() % 10], reg(), {reg(), reg(), reg()});
  // Gives the fetch the flag and the written component x that the literal fetches in the tests
  // carry too; 0x2000000 is the x bit of the component field in flags3.
  if (d.word == kTexFetch) d.flags3 = 0x2000000, d.flags = 0x10000;
  if (random() % 7 == 0) d.flags |= 0x10;  // unit work
  return d;
}

// Adds the running and checking of a whole schedule. A test builds its blocks, sets options and
// workspace switches, calls schedule() and compares words, or hands the original order to
// expectOrderKept(). Call reset() between two programs; it does not touch options or workspace
// switches, so tests restore those themselves.
class ScSchedBlocks : public ScSchedTest {
 protected:
  // Schedules function 0 and gives each code block's words.
  std::vector<std::vector<uint32_t>> schedule(uint32_t blockCount) {
    EXPECT_EQ(scScheduleFunction(&state, 0), 0);
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t b = 0; b < blockCount; ++b) out.push_back(words(kScFirstCodeBlock + b));
    return out;
  }
  // Every instruction of the block's original list issued once, each bound
  // pair in order and as far apart as the flow latency asks.
  void expectOrderKept(const std::vector<ScMachineInstr*>& original, uint32_t block,
                       uint32_t (*latencyOf)(uint32_t, const ScMachineInstr*, const ScMachineInstr*)) {
    // Maps each instruction to the slot it issues in. An instruction takes one slot and a stall
    // takes its extra count plus one, so MUL, stall of 5, ADD puts the MUL in slot 0 and the ADD
    // in slot 7.
    std::map<const ScMachineInstr*, uint32_t> slotOf;
    uint32_t slot = 0, count = 0;
    const ScBlock& b = functions[0].blocks[block];
    for (const ScMachineInstr* m = b.firstMachineInstr; m; m = m == b.lastMachineInstr ? nullptr : m->next) {
      if (m->opcodeWord == kScWordStall) {
        slot += m->sources[0].registerCode + 1;
        continue;
      }
      EXPECT_EQ(slotOf.count(m), 0u);
      slotOf[m] = slot++;
      ++count;
    }
    // The counts must match exactly, so this check suits only programs to which the scheduler adds
    // nothing but stalls. A block in which an index load gets repeated or a copy is made would
    // fail here.
    ASSERT_EQ(count, original.size()) << "block " << block;
    for (size_t i = 0; i < original.size(); ++i)
      for (size_t j = i + 1; j < original.size(); ++j) {
        // The pair as it stood before scheduling.
        ScMachineInstr* a = original[i];
        ScMachineInstr* c = original[j];
        ScMachineInstr* aNext = a->next;
        // Rules and latencies ask whether the two instructions are neighbours by looking at
        // a->next, and scheduling has changed those links. The link is set to what it was in the
        // original order, used for both questions, and put back before anything else walks the
        // list.
        a->next = j == i + 1 ? c : nullptr;
        uint32_t kind = 0;
        const uint32_t bound = scCheckDependence(&state, a, c, &kind);
        const uint32_t latency = bound ? latencyOf(kind, c, a) : 0;
        a->next = aNext;
        if (!bound) continue;
        // Holds for every kind, also those without latency: the later instruction of a bound pair
        // must still be the later one.
        EXPECT_GT(slotOf[c], slotOf[a]) << block << ": " << i << " " << j << " kind " << kind;
        // A latency of 6 asks for a distance of at least 7, since the latency counts the slots in
        // between. A latency of 0 asks for no more than the order checked above.
        EXPECT_GE(slotOf[c] - slotOf[a], latency + (latency ? 1 : 0)) << block << ": " << i << " " << j;
      }
  }
  // Frees the blocks and clears the function record, so that the next blocks() starts with null
  // list ends. Needed before each further program in a test.
  void reset() {
    for (ScFunction& fn : functions) {
      void* memory = fn.blocks;
      scFreeMemory(&memory, &host.options);
      fn = ScFunction{};
    }
  }
};

TEST_F(ScSchedBlocks, BlocksIssueInPriorityOrderWithStallsInTheEmptySlots) {
  const Ins add0 = ins(kAdd, 0, {0x80, 0x84});
  const Ins add1 = ins(kAdd, 0x10, {0x88, 0x8C});
  const Ins mul0 = ins(kMul, 0, {0x80, 0x84});
  const Ins addOfMul = ins(kAdd, 4, {0, 0x8C});
  const Ins tex = ins(kTexFetch, 0, {0x88});
  const Ins mulOfTex = ins(kMul, 4, {0, 0x8C});
  const Ins addOfMulOfTex = ins(kAdd, 8, {4, 0x90});
  const Ins rcp = ins(kRcp, 0, {0x80});
  const Ins addOfRcp = ins(kAdd, 4, {0, 0x8C});
  const Ins movOther = ins(kMov, 0x20, {0x94});
  // More ready instructions than the ready list (64) and the candidate list
  // (32) first have room for.
  std::vector<Ins> seventy;
  // Each addition writes a register of its own and all read the same two codes, so the seventy are
  // ready at once. Both lists must then grow, and the issued order must not lose an entry.
  for (uint32_t i = 0; i < 70; ++i) seventy.push_back(ins(kAdd, 0x400 + 4 * i, {0x80, 0x84}));
  struct Case {
    const char* what;
    std::vector<Ins> block;
    uint32_t optionsC;
    // The expected lists follow from the latency of 6. MUL, MOV, stall 4, ADD has 1 + 5 slots
    // between MUL and ADD. With option 0x1000000 the slot behind the reciprocal is a stall of its
    // own, so the same six slots appear as 0x80201FF0 (one) and 0x80201FF4 (five) instead of a
    // single stall of 5.
    std::vector<uint32_t> issued;
  } cases[] = {
      {"two independent additions", {add0, add1}, 0, {kAdd, kAdd}},
      {"a reader waits six slots behind its producer", {mul0, addOfMul}, 0, {kMul, F5, kAdd}},
      {"a texture fetch gets a fixed stall, its reader none", {tex, mulOfTex, addOfMulOfTex}, 0,
       {kTexFetch, F5, kMul, F5, kAdd}},
      {"the longer path goes first", {movOther, mul0, addOfMul}, 0, {kMul, kMov, 0x80201FF4, kAdd}},
      {"a fetch (field 0x1F00) goes before a longer ALU path",
       {ins(kMul, 4, {0x80, 0x84}), ins(kAdd, 8, {4, 0x88}),
        with(ins(0x80131F00, 0, {0x90}), [](Ins& i) { i.flags = 0x10000, i.flags3 = 0x2000000; })},
       0, {0x80131F00, F5, kMul, F5, kAdd}},
      {"a transcendental instruction gets a stall slot behind it", {rcp, add1}, 0x100, {kRcp, 0x80201FF0, kAdd}},
      {"the slot behind it is a stall of its own", {rcp, addOfRcp}, 0x1000000,
       {kRcp, 0x80201FF0, 0x80201FF4, kAdd}},
      {"without those options the stall is one", {rcp, addOfRcp}, 0, {kRcp, F5, kAdd}},
      {"two transcendental instructions in a row", {rcp, ins(kRsq, 4, {0x84})}, 0x2000000,
       {kRcp, 0x80201FF0, kRsq}},
      {"seventy independent additions", seventy, 0, std::vector<uint32_t>(70, kAdd)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    blocks({c.block});
    state.options->optionsC = c.optionsC;
    EXPECT_EQ(schedule(1), std::vector<std::vector<uint32_t>>{c.issued});
    // The list stays whole: the function's first and last, the links.
    const ScBlock& b = functions[0].blocks[2];
    // Issuing relinks the instructions, and the first and last may be others than before, or a new
    // stall. Block, function and both link directions must agree afterwards, since later passes
    // walk the list by any of them.
    EXPECT_EQ(functions[0].firstMachine, b.firstMachineInstr);
    EXPECT_EQ(functions[0].lastMachine, b.lastMachineInstr);
    EXPECT_EQ(b.firstMachineInstr->prev, nullptr);
    EXPECT_EQ(b.lastMachineInstr->next, nullptr);
    for (const ScMachineInstr* m = b.firstMachineInstr; m->next; m = m->next) EXPECT_EQ(m->next->prev, m);
  }
  state.options->optionsC = 0;
}

TEST_F(ScSchedBlocks, TheFixedStallBehindATextureFetchIsMarked) {
  blocks({{ins(kTexFetch, 0, {0x88}), ins(kMul, 4, {0, 0x8C})}});
  schedule(1);
  const ScMachineInstr* fetch = functions[0].blocks[2].firstMachineInstr;
  ASSERT_EQ(fetch->opcodeWord, kTexFetch);
  // The mark stands on both sides: bit 0 of flags2 on the fetch, and 0x20000000 on the stall
  // behind it, whose extra count is 5 here.
  EXPECT_EQ(fetch->flags2 & 1, 1u);
  EXPECT_EQ(fetch->next->flags & 0x20000000, 0x20000000u);
  EXPECT_EQ(fetch->next->sources[0].registerCode, 5u);
}

// An index load cannot keep its result across texture or emit work, as the expected lists show:
// the load's source is first saved in a new temporary, and the load is moved or made again behind
// that work, reading the copy. The copy is made once for a block, however many loads are repeated.
TEST_F(ScSchedBlocks, TextureOrEmitWorkBetweenAnIndexLoadAndItsUserMovesOrRepeatsTheLoad) {
  const Ins load = ins(kIndexLoad, 0, {0x80});
  const Ins user1 = with(ins(kIndexedUser, 0x40, {0x84, 0x88}), [](Ins& i) { i.flags = kScInstrIndexed; });
  const Ins emit = ins(kEmit, 0x40, {0x84});
  const Ins userOfEmit = with(ins(kIndexedUser, 0x44, {0x40, 0x90}), [](Ins& i) { i.flags = kScInstrIndexed; });
  const Ins texOfUser = with(ins(kTexFetch, 0x20, {0x40}), [](Ins& i) { i.flags = 0x10000, i.flags3 = 0x2000000; });
  const Ins userOfTex = with(ins(kIndexedUser, 0x44, {0x20, 0x90}), [](Ins& i) { i.flags = kScInstrIndexed; });
  // The copy sits at the front of the block. Its reader, the load, again needs six slots in
  // between: in the first case a stall of five slots and the emit. The load's own user needs
  // eleven, which is the stall 0x80201FFA with extra count 10.
  constexpr uint32_t kCopy = 0x8003102F;
  constexpr uint32_t kTemp = 1;  // the load reads the new temporary
  struct Case {
    const char* what;
    std::vector<Ins> block;
    std::vector<uint32_t> issued;
    std::vector<uint32_t> loadSources;  // each index load's source 0, in list order
  } cases[] = {
      {"one user behind an emit: the load moves behind the emit and reads a copy",
       {load, emit, userOfEmit},
       {kCopy, 0x80201FF4, kEmit, kIndexLoad, 0x80201FFA, 0x80201FF9, kIndexedUser},
       {kTemp}},
      {"a second user behind a fetch: a new load from the copy follows the fetch and its stall",
       {load, user1, texOfUser, userOfTex},
       {kCopy, 0x80201FF4, kIndexLoad, 0x80201FFA, kIndexedUser, F5, kTexFetch, F5, kIndexLoad, 0x80201FFA,
        kIndexedUser},
       {0x80, kTemp}},
      {"no work between: nothing changes", {load, user1}, {kIndexLoad, 0x80201FFA, kIndexedUser}, {0x80}},
      {"emit word 0x80001001", {load, with(emit, [](Ins& i) { i.word = 0x80001001; }), userOfEmit},
       {kCopy, 0x80201FF4, 0x80001001, kIndexLoad, 0x80201FFA, 0x80201FF9, kIndexedUser}, {kTemp}},
      {"emit word 0x80001002", {load, with(emit, [](Ins& i) { i.word = 0x80001002; }), userOfEmit},
       {kCopy, 0x80201FF4, 0x80001002, kIndexLoad, 0x80201FFA, 0x80201FF9, kIndexedUser}, {kTemp}},
      {"a third user behind a second fetch: the copy is made once",
       {load, user1, texOfUser, userOfTex, with(texOfUser, [](Ins& i) { i.result = 0x24, i.sources[0] = 0x44; }),
        with(userOfTex, [](Ins& i) { i.result = 0x48, i.sources[0] = 0x24; })},
       {kCopy, 0x80201FF4, kIndexLoad, 0x80201FFA, kIndexedUser, F5, kTexFetch, F5, kIndexLoad, 0x80201FFA,
        kIndexedUser, F5, kTexFetch, F5, kIndexLoad, 0x80201FFA, kIndexedUser},
       {0x80, kTemp, kTemp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    blocks({c.block});
    // The code of the x component of the next free temporary. The counter holds the last register
    // number, counted from 0x5A00: a counter of 0x5A00 gives (0x5A00 + 1 - 0x5A00) x 4 + 0x5A00 =
    // 0x5A04. It must be computed before schedule(), which takes that register.
    const uint32_t temp = (state.workspace->registerCounters[2] + 1 - 0x5A00) * 4 + 0x5A00;
    EXPECT_EQ(schedule(1), std::vector<std::vector<uint32_t>>{c.issued});
    const ScBlock& b = functions[0].blocks[2];
    EXPECT_EQ(functions[0].firstMachine, b.firstMachineInstr);
    EXPECT_EQ(functions[0].lastMachine, b.lastMachineInstr);
    for (const ScMachineInstr* m = b.firstMachineInstr; m->next; m = m->next) EXPECT_EQ(m->next->prev, m);
    std::vector<uint32_t> loads;
    for (const ScMachineInstr* m = b.firstMachineInstr; m; m = m->next)
      if (m->opcodeWord == kIndexLoad) {
        // Turns the real temporary back into kTemp, so that the table can name the same
        // expectation whatever the counter was.
        loads.push_back(m->sources[0].registerCode == temp ? kTemp : m->sources[0].registerCode);
        EXPECT_EQ(m->sources[0].kind, 0u);
      }
    EXPECT_EQ(loads, c.loadSources);
    // The copy must take over exactly what the load read before, 0x80, and write the very
    // temporary the moved or repeated loads read. A mismatch would give the later users another
    // index.
    if (!c.issued.empty() && c.issued[0] == kCopy) {
      const ScMachineInstr* copy = b.firstMachineInstr;
      EXPECT_EQ(copy->result.registerCode, temp);
      EXPECT_EQ(copy->result.kind, 0u);
      EXPECT_EQ(copy->sources[0].registerCode, 0x80u);
    }
  }
}

// When a block runs on into the next, the scheduler takes the next block's first instruction into
// account while it orders this one. In the first case that puts the ADD ahead of the MOV: ADD in
// slot 0, MOV in 1, five stall slots, and the reader in slot 7.
TEST_F(ScSchedBlocks, FallingThroughIntoAReaderPadsTheBlockEnd) {
  const Ins add = ins(kAdd, 0, {0x84, 0x88});
  const Ins mov = ins(kMov, 8, {0x80});
  const Ins other = ins(kMov, 12, {0x90});
  const Ins reader = ins(kMul, 4, {0, 0x8C});
  struct Case {
    const char* what;
    std::vector<std::vector<Ins>> blocks;
    std::vector<std::vector<uint32_t>> issued;
  } cases[] = {
      {"the reader is the next block's first: scheduled with this block", {{mov, add}, {reader}},
       {{kAdd, kMov, 0x80201FF4}, {kMul}}},
      {"a root behind the borrowed instruction reads the last result", {{add}, {other, reader}},
       {{kAdd, F5}, {kMov, kMul}}},
      {"one unrelated instruction after the producer", {{add, mov}, {other, reader}},
       {{kAdd, kMov, 0x80201FF4}, {kMov, kMul}}},
      {"no reader", {{add, mov}, {other, other}}, {{kAdd, kMov}, {kMov, kMov}}},
      {"the reader waits behind a root's fetch with no latency", {{ins(kAdd, 8, {0x84, 0x88})},
        {other, with(ins(kTexFetch, 0, {0x94}), [](Ins& i) { i.flags = 0x10000, i.flags3 = 0x2000000; }),
         ins(kMul, 4, {0, 8})}},
       {{kAdd, F5}, {kTexFetch, F5, kMov, kMul}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    blocks(c.blocks);
    EXPECT_EQ(schedule(2), c.issued);
    const ScMachineInstr* lastOfFirst = functions[0].blocks[2].lastMachineInstr;
    // Looking ahead makes the two blocks share an instruction for a while. Afterwards the boundary
    // must be exact again, with the first block's end linked to the start of the second.
    EXPECT_EQ(lastOfFirst->next, functions[0].blocks[3].firstMachineInstr);
    EXPECT_EQ(functions[0].blocks[3].firstMachineInstr->flags & 0x1C000000, 0u);  // no longer borrowed
  }
}

TEST_F(ScSchedBlocks, FallingThroughIntoAGroupPadsForItsMembers) {
  // The next block: a borrowed move, then a group whose member reads the
  // head's result and the last block's ADD.
  blocks({{ins(kAdd, 8, {0x84, 0x88})},
          {ins(kMov, 16, {0x90}), with(ins(kMov, 12, {0x94}), [](Ins& i) { i.flags = 0x4; }),
           with(ins(kMul, 4, {12, 8}), [](Ins& i) { i.flags = 0x4; })}});
  // The member count belongs to the group's head, here the second instruction of block 3, and Ins
  // cannot carry it. The stall gives five slots and the head takes the sixth, so the member reads
  // r8 at the required distance.
  functions[0].blocks[3].firstMachineInstr->next->groupLeadCount = 1;
  EXPECT_EQ(schedule(2), (std::vector<std::vector<uint32_t>>{{kAdd, 0x80201FF4}, {kMov, kMul, kMov}}));
}

// Calls the padding step on its own. It needs the graph of the block behind the boundary, block 3,
// so that is the one built into the state; block 2 is never scheduled here. The stall of 1 already
// at the end grows to 5 instead of getting a second stall behind it.
TEST_F(ScSchedBlocks, AStallAtTheEndGrowsToCoverTheReader) {
  Ins stall1 = ins(kScWordStall, 0, {1});
  stall1.sourceKind = 4;
  const Ins add = ins(kAdd, 0, {0x84, 0x88});
  blocks({{add, stall1}, {ins(kMul, 4, {0, 0x8C})}});
  ScScheduleState s;
  ASSERT_EQ(scAllocScheduleState(&state, &s), 0);
  ASSERT_EQ(scBuildBlockGraph(3, 0, &s), 0);
  EXPECT_EQ(scPadFallThrough(&state, 0, 2, &s), 0);
  EXPECT_EQ(words(2), (std::vector<uint32_t>{kAdd, F5}));
  // The counters of a block belong to the graph and are released first, while the state that
  // points to them still exists.
  scFreeBlockCounters(&s);
  scFreeScheduleState(&s);
}

TEST_F(ScSchedBlocks, JumpsArePaddedAfterTheBlocksAreScheduled) {
  const Ins add = ins(kAdd, 0, {0x84, 0x88});
  const Ins jump = with(ins(kJump, 0x70), [](Ins& i) { i.flags2 = 0x10; });
  const Ins reader = ins(kMul, 4, {0, 0x8C});
  blocks({{add, jump}, {ins(kMov, 8, {0x80})}, {reader}});
  functions[0].blocks[2].controlKind = 5;
  // The jump carries its target's index, and block 4 below carries the jump-target bit; both are
  // needed for the padding. The target is then ordered before the jump is padded, because the
  // stall depends on which instruction comes first there.
  functions[0].blocks[2].lastMachineInstr->targetBlock = 4;
  functions[0].blocks[4].flags |= kScBlockJumpTarget;
  EXPECT_EQ(schedule(3), (std::vector<std::vector<uint32_t>>{{kAdd, F5, kJump}, {kMov}, {kMul}}));
  // Without the jump-target bit nothing pads the jump.
  reset();
  blocks({{add, jump}, {ins(kMov, 8, {0x80})}, {reader}});
  functions[0].blocks[2].controlKind = 5;
  // The block array is new after reset(), so the jump-target bit of the first half is gone while
  // the rest of the setup is the same.
  functions[0].blocks[2].lastMachineInstr->targetBlock = 4;
  EXPECT_EQ(schedule(3), (std::vector<std::vector<uint32_t>>{{kAdd, kJump}, {kMov}, {kMul}}));
}

TEST_F(ScSchedBlocks, SkippedBlocksAreLeftAsTheyAre) {
  blocks({{ins(kMul, 0, {0x80, 0x84}), ins(kAdd, 4, {0, 0x8C})}});
  // The MUL and its reader would otherwise get a stall of 5 between them; the expected list shows
  // that a skipped block gets neither a new order nor stalls.
  functions[0].blocks[2].flags |= kScBlockSkip;
  EXPECT_EQ(schedule(1), (std::vector<std::vector<uint32_t>>{{kMul, kAdd}}));
}

TEST_F(ScSchedBlocks, GraphsGiveLevelsPrioritiesAndRoots) {
  // MUL -> ADD (flow), TEX reads the ADD (flow, level + 1), a move apart.
  // Both fetches read x and write x; the second is unit work.
  blocks({{ins(kMul, 0, {0x80, 0x84}), ins(kAdd, 4, {0, 0x8C}),
           with(ins(kTexFetch, 8, {4}), [](Ins& i) { i.flags = 0x10000, i.flags3 = 0x2000000; }), ins(kMov, 12, {0x90}),
           with(ins(kTexFetch, 16, {8}), [](Ins& i) { i.flags = 0x10010, i.flags3 = 0x2000000; })}});
  ScScheduleState s;
  ASSERT_EQ(scAllocScheduleState(&state, &s), 0);
  ASSERT_EQ(scBuildBlockGraph(2, 0, &s), 0);
  ASSERT_EQ(s.nodeCount, 5u);
  // Only instructions without predecessors start out ready: the MUL, and the MOV that shares no
  // register with the others.
  EXPECT_EQ(std::vector<int32_t>(s.ready, s.ready + s.readyCount), (std::vector<int32_t>{0, 3}));
  std::vector<uint32_t> levels, predecessors;
  for (uint32_t n = 0; n < 5; ++n) {
    // Levels count the texture steps on the way to an instruction. The first fetch reads ALU work
    // of level 0 and gets level 1, and the second reads the first and gets 2; ALU work that
    // depends on no fetch stays at 0.
    levels.push_back(s.nodes[n].instr->level);
    predecessors.push_back(s.nodes[n].predecessorCount);
  }
  EXPECT_EQ(levels, (std::vector<uint32_t>{0, 0, 1, 0, 2}));
  EXPECT_EQ(predecessors, (std::vector<uint32_t>{0, 1, 1, 0, 1}));
  EXPECT_EQ(s.maxLevel, 2u);
  EXPECT_EQ(s.nodes[1].textureConsumer, 2);
  EXPECT_EQ(s.nodes[2].textureConsumer, 4);
  EXPECT_EQ(s.nodes[0].textureConsumer, -1);  // its reader is ALU work
  EXPECT_EQ(s.nodes[3].textureConsumer, -1);
  // The fetch reading the ADD waits for it; the unit fetch pairs with it.
  EXPECT_EQ(s.nodes[2].instr->pairState, 3u);
  // The same bit later marks work that selection may hold back; here it is the ADD that gets it,
  // because its reader is a fetch, while the MUL one step further up does not.
  EXPECT_EQ(s.nodes[1].instr->flags & 0x80000000, 0x80000000u);  // the ADD feeds texture work
  EXPECT_EQ(s.nodes[0].instr->flags & 0x80000000, 0u);
  // Texture work counts one level lower: all ALU work at level 0.
  EXPECT_EQ(std::vector<uint32_t>(s.aluCount, s.aluCount + 4), (std::vector<uint32_t>{4, 0, 0, 0}));
  // The unit fetch of level 2 is counted at level 1. The other fetch has no unit flag, so besides
  // textureCount it is the fourth entry of aluCount at level 0, next to MUL, ADD and MOV. Each of
  // the five is thus in either aluCount or unitCount.
  EXPECT_EQ(std::vector<uint32_t>(s.unitCount, s.unitCount + 4), (std::vector<uint32_t>{0, 1, 0, 0}));
  EXPECT_EQ(std::vector<uint32_t>(s.textureCount, s.textureCount + 4), (std::vector<uint32_t>{1, 1, 0, 0}));
  // Works on the finished graph from the last instructions back to the roots. The longest way
  // counts: 307 for the first fetch, plus 6 for the ADD it waits for, 313, plus 6 for the MUL,
  // 319.
  ASSERT_EQ(scComputePriorities(&s), 0);
  std::vector<uint32_t> priorities;
  for (uint32_t n = 0; n < 5; ++n) priorities.push_back(s.nodes[n].priority);
  // The last fetch has no successor: 1; the first 1 + 6 + 300 (component-select).
  EXPECT_EQ(priorities, (std::vector<uint32_t>{319, 313, 307, 1, 1}));
  std::vector<int32_t> numbering;
  for (uint32_t k = 0; k < s.numberingCount; ++k) numbering.push_back(s.nodes[k].numbering);
  // An order in which each node comes after all of its successors: 4, then 2, 1 and 0 along the
  // chain, and the free MOV last. A walk along it finds every successor's priority already
  // computed.
  EXPECT_EQ(numbering, (std::vector<int32_t>{4, 2, 1, 0, 3}));
  EXPECT_EQ(s.windowIndex, 0);
  // The unit fetch at level 2 waits for the ALU work of level 0 (its
  // texture work counts at level 1); the other fetch waits for no unit work.
  std::vector<uint32_t> unitBelow, textureBelow, consumerBelow;
  for (uint32_t n = 0; n < 5; ++n) {
    unitBelow.push_back(scUnitWorkBelow(s.nodes[n].instr, &s));
    textureBelow.push_back(scTextureWorkBelow(s.nodes[n].instr, &s));
    consumerBelow.push_back(scConsumerWorkBelow(static_cast<int32_t>(n), &s));
  }
  EXPECT_EQ(unitBelow, (std::vector<uint32_t>{0, 0, 0, 0, 1}));
  EXPECT_EQ(textureBelow, (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(consumerBelow, (std::vector<uint32_t>{0, 0, 0, 0, 0}));
  // With unit work at level 0 the plain fetch at level 1 waits for it, and
  // so does the ADD whose consumer it is.
  s.unitCount[0] = 1;
  EXPECT_EQ(scTextureWorkBelow(s.nodes[2].instr, &s), 1u);
  EXPECT_EQ(scConsumerWorkBelow(1, &s), 1u);
  EXPECT_EQ(scConsumerWorkBelow(2, &s), 0u);  // its consumer is unit work
  scFreeBlockCounters(&s);
  scFreeScheduleState(&s);
}

TEST_F(ScSchedBlocks, GroupsTakeTheEdgesOfTheirMembers) {
  // A MOV of r8; a group of two that writes r8 again and reads it.
  const Ins head = with(ins(kMov, 8, {0x84}), [](Ins& i) { i.flags = 0x4; });
  blocks({{ins(kMov, 8, {0x80}), head, with(ins(kAdd, 12, {8, 0x88}), [](Ins& i) { i.flags = 0x4; }),
           ins(kMul, 0, {0x90, 0x94}), with(ins(kMov, 0x14, {0x98}), [](Ins& i) { i.flags = 0x4; }),
           with(ins(kAdd, 0x18, {0, 0x9C}), [](Ins& i) { i.flags = 0x14; })}});  // unit work
  // Sets the member counts by hand: one member behind node 1 and one behind node 4. A grouped flag
  // of 0x4 on the instructions alone does not say where a group starts or how long it is.
  functions[0].blocks[2].firstMachineInstr->next->groupLeadCount = 1;
  functions[0].blocks[2].lastMachineInstr->prev->groupLeadCount = 1;
  ScScheduleState s;
  ASSERT_EQ(scAllocScheduleState(&state, &s), 0);
  ASSERT_EQ(scBuildBlockGraph(2, 0, &s), 0);
  // Successor edges are pushed at the front of a node's list, so the newest comes first; for node
  // 0 that is the edge to node 2, added after the one to node 1.
  auto edges = [&](int32_t n) {
    std::vector<std::vector<uint32_t>> out;  // to, latency, kind, newest first
    for (const ScScheduleEdge* e = s.nodes[n].successors; e; e = e->next)
      out.push_back({static_cast<uint32_t>(e->to), e->latency, e->kind});
    return out;
  };
  // Node 0's order edge to the head (latency 0) rises to 6 for the member
  // that reads r8; the MUL's edge to the second group's member makes an
  // edge to that head of 6 - 1.
  EXPECT_EQ(edges(0), (std::vector<std::vector<uint32_t>>{{2, 6, 2}, {1, 6, 1}}));
  EXPECT_EQ(edges(3), (std::vector<std::vector<uint32_t>>{{4, 5, 2}, {5, 6, 2}}));
  EXPECT_EQ(std::vector<int32_t>(s.ready, s.ready + s.readyCount), (std::vector<int32_t>{0, 3}));
  // The head of the second group reads nothing the MUL writes, yet it has a predecessor now.
  // Without that edge the group could start at once and its member would come too early, as
  // nothing may wait inside a group.
  EXPECT_EQ(s.nodes[4].predecessorCount, 1u);
  // The second group holds unit work: both its members carry the group-unit bit.
  for (uint32_t n = 0; n < 6; ++n) EXPECT_EQ(s.nodes[n].instr->flags & 0x8000, n >= 4 ? 0x8000u : 0u) << n;
  scFreeBlockCounters(&s);
  scFreeScheduleState(&s);
  // Scheduled, each group issues whole, its head first.
  EXPECT_EQ(scScheduleFunction(&state, 0), 0);
  const std::vector<uint32_t> issued = words(2);
  // Finds the nth occurrence, counted from 0, of a word in the issued list. The count goes up only
  // on a match, because the right side of && is not evaluated otherwise; 999 stands for not found.
  const auto at = [&](uint32_t word, uint32_t nth) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < issued.size(); ++i)
      if (issued[i] == word && seen++ == nth) return i;
    return 999u;
  };
  EXPECT_LT(at(kMov, 0), at(kMov, 1));
  // A member must sit in the very next slot behind its head, with neither a stall nor other work
  // between them.
  EXPECT_EQ(at(kAdd, 0), at(kMov, 1) + 1);
  EXPECT_EQ(at(kAdd, 1), at(kMov, 2) + 1);
}

// While a group issues, its next member goes at once even when its ready
// slot lies ahead; other work keeps its own ready slot, and the countdown
// ends with the group's last member.
TEST_F(ScSchedBlocks, AGroupIssuesWholeWhileOtherWorkKeepsItsReadySlot) {
  const auto grouped = [](Ins& i) { i.flags = 0x4; };
  struct Case {
    const char* what;
    std::vector<Ins> block;
    // Both numbers are applied after the block is built. In the second case the group's two moves
    // fill two of the six slots the MUL's reader waits for, so a stall of four (extra count 3) is
    // left.
    uint32_t head;  // the list position of the group's head
    uint32_t members;
    std::vector<uint32_t> issued;
  } cases[] = {
      {"each member reads the one before it: no stall inside the group",
       {with(ins(kMov, 8, {0x80}), grouped), with(ins(kAdd, 12, {8, 0x84}), grouped),
        with(ins(kMul, 16, {12, 0x88}), grouped)},
       0, 2, {kMov, kAdd, kMul}},
      {"the MUL's reader waits its six slots behind the group",
       {ins(kMul, 0, {0x80, 0x84}), with(ins(kMov, 8, {0x88}), grouped), with(ins(kMov, 12, {0x8C}), grouped),
        ins(kAdd, 4, {0, 0x90})},
       1, 1, {kMul, kMov, kMov, 0x80201FF3, kAdd}},
      // The head waits for the MUL it reads; its member reads and writes
      // nothing the head touches and is ready at once, yet follows it.
      {"a member tied to its head by nothing it reads or writes",
       {ins(kMul, 0, {0x80, 0x84}), with(ins(kMov, 8, {0}), grouped), with(ins(kAdd, 12, {0x8C, 0x90}), grouped)},
       1, 1, {kMul, 0x80201FF5, kMov, kAdd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    blocks({c.block});
    ScMachineInstr* head = functions[0].blocks[2].firstMachineInstr;
    // Walks to the head by its list position. This has to happen before schedule(), which both
    // reads the member count and changes the order.
    for (uint32_t k = 0; k < c.head; ++k) head = head->next;
    head->groupLeadCount = c.members;
    EXPECT_EQ(schedule(1), std::vector<std::vector<uint32_t>>{c.issued});
  }
}

// The preference needs the workspace bit 0x8 and depends on how many input entries are used: with
// 8, readers of inputs go first, with 2 or 0 the others do, and with 5 there is none. Nine entries
// without the bit change nothing.
TEST_F(ScSchedBlocks, ManyInputsPreferReadersOfInputsOrTheOthers) {
  const Ins readsInput = ins(kAdd, 0, {0x3F2A00, 0x84});
  const Ins readsTemps = ins(kMul, 4, {0x88, 0x8C});
  struct Case {
    const char* what;
    uint32_t manyInputs, usedEntries;
    std::vector<uint32_t> issued;
  } cases[] = {
      {"no preference", 0, 9, {kAdd, kMul}},
      {"eight used inputs: readers of inputs first", 0x8, 8, {kAdd, kMul}},
      {"two used inputs: the others first", 0x8, 2, {kMul, kAdd}},
      {"no used input: the others first", 0x8, 0, {kMul, kAdd}},
      {"five used inputs: no preference", 0x8, 5, {kAdd, kMul}},
  };
  // The same two instructions in the other list order. With five used inputs the list order wins
  // again, so the MUL goes first; with eight the reader of the input still overtakes it.
  struct Reversed {
    uint32_t usedEntries;
    std::vector<uint32_t> issued;
  } reversed[] = {{5, {kMul, kAdd}}, {8, {kAdd, kMul}}};
  // With eight used inputs the reader of an input goes before a MUL whose
  // path is longer; without the preference the MUL goes first.
  struct Longer {
    uint32_t usedEntries;
    std::vector<uint32_t> issued;
  } longer[] = {{8, {kAdd, kMul, F5, kAdd}}, {5, {kMul, kAdd, 0x80201FF4, kAdd}}, {2, {kMul, kAdd, 0x80201FF4, kAdd}}};
  for (const Longer& c : longer) {
    SCOPED_TRACE(c.usedEntries);
    reset();
    // Writes all entries, not only the used ones, so that a case with fewer inputs does not
    // inherit marks from the one before.
    for (uint32_t e = 0; e < kScInputMapEntries; ++e) state.workspace->inputEntries[e].component[1].flags = e < c.usedEntries;
    state.workspace->flags |= 0x8;
    blocks({{readsInput, ins(kMul, 4, {0x88, 0x8C}), ins(kAdd, 8, {4, 0x90})}});
    EXPECT_EQ(scScheduleFunction(&state, 0), 0);
    EXPECT_EQ(words(2), c.issued);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // What translation leaves: the first entries of the input map have a
    // used component (the second one here).
    for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
      state.inputMap.entries[e] = nullptr;
      for (uint32_t k = 0; k < 4; ++k)
        state.workspace->inputEntries[e].component[k].flags = (k == 1 && e < c.usedEntries) ? 1 : 0;
    }
    // Replaces bit 0x8 alone; the other workspace flags set up by opening the state are kept.
    state.workspace->flags = (state.workspace->flags & ~0x8u) | c.manyInputs;
    blocks({{readsInput, readsTemps}});
    EXPECT_EQ(words(2).size(), 2u);
    EXPECT_EQ(scScheduleFunction(&state, 0), 0);
    EXPECT_EQ(words(2), c.issued);
  }
  for (const Reversed& c : reversed) {
    SCOPED_TRACE(c.usedEntries);
    reset();
    for (uint32_t e = 0; e < kScInputMapEntries; ++e) state.workspace->inputEntries[e].component[1].flags = e < c.usedEntries;
    state.workspace->flags |= 0x8;
    blocks({{readsTemps, readsInput}});
    EXPECT_EQ(scScheduleFunction(&state, 0), 0);
    EXPECT_EQ(words(2), c.issued);
  }
  state.workspace->flags &= ~0x8u;
}

TEST_F(ScSchedBlocks, ConstantCopiesStayBehindTheSelectTheyOverlap) {
  // A component-select fetch reading r16.x, then a constant copy into r16.y
  // (0x41 - 0x40 is below 4); with a write of 0x41 by the fetch the pair is
  // ordered already and keeps one edge.
  const Ins fetch = with(ins(kTexFetch, 8, {0x40}), [](Ins& i) { i.flags = 0x10000, i.flags3 = 0x2000000; });
  // This fetch writes the very code the copy writes. The two writes are ordered by the general
  // rule, and the copy rule must then not add a second edge for the same pair.
  const Ins fetchOf41 = with(ins(kTexFetch, 0x41, {0x40}), [](Ins& i) { i.flags = 0x10000, i.flags3 = 0x2000000; });
  const Ins copy = with(ins(0xD003132A, 0x41, {5}), [](Ins& i) { i.sourceKind = 3; });
  struct Case {
    const char* what;
    uint8_t marks;
    Ins first;
    std::vector<std::vector<uint32_t>> edges;  // node 0's: to, kind
  } cases[] = {
      {"copy-order switch off", 0, fetch, {}},
      {"copy-order switch on", 0x6, fetch, {{1, 1}}},
      {"already ordered", 0x6, fetchOf41, {{1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // The switch is not stored directly: scInitSpecialRegisterMap() derives it from the
    // properties, so the two lines belong together and in this order, ahead of the graph.
    state.workspace->properties = c.marks;
    scInitSpecialRegisterMap(&state);
    blocks({{c.first, copy}});
    ScScheduleState s;
    ASSERT_EQ(scAllocScheduleState(&state, &s), 0);
    // Read and component differ (0x40 against 0x41), so by registers alone the pair is free, and
    // the case with the switch off expects no edge. Only the extra rule gives the order edge of
    // kind 1.
    ASSERT_EQ(scBuildBlockGraph(2, 0, &s), 0);
    std::vector<std::vector<uint32_t>> edges;
    for (const ScScheduleEdge* e = s.nodes[0].successors; e; e = e->next)
      edges.push_back({static_cast<uint32_t>(e->to), e->kind});
    EXPECT_EQ(edges, c.edges);
    scFreeBlockCounters(&s);
    scFreeScheduleState(&s);
  }
  // Restores properties and the switches derived from them; setting the properties alone would
  // leave the switches on.
  state.workspace->properties = 0;
  scInitSpecialRegisterMap(&state);
}

// Five used inputs lie between the two input preferences, so bit 0x8 changes only the pairing
// here. With it the MUL waits until the fetch has gone, although it could fill a slot; without it
// the MUL takes one of the six slots between ADD and fetch, and a stall of five remains.
TEST_F(ScSchedBlocks, PairingHoldsReadyWorkBackWhileTextureWorkWaits) {
  // An ADD feeding a fetch, and an unrelated MUL; five used inputs.
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) state.workspace->inputEntries[e].component[1].flags = e < 5;
  const std::vector<Ins> block = {ins(kAdd, 4, {0x80, 0x84}),
                                  with(ins(kTexFetch, 0, {4}), [](Ins& i) { i.flags = 0x10000, i.flags3 = 0x2000000; }),
                                  ins(kMul, 8, {0x88, 0x8C})};
  struct Case {
    uint32_t manyInputs;
    std::vector<uint32_t> issued;
  } cases[] = {
      {0x8, {kAdd, F5, kTexFetch, F5, kMul}},           // pairing mode 3: the MUL waits with the fetch
      {0, {kAdd, kMul, 0x80201FF4, kTexFetch, F5}},    // no pairing: the MUL fills a slot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manyInputs);
    reset();
    state.workspace->flags = (state.workspace->flags & ~0x8u) | c.manyInputs;
    blocks({block});
    EXPECT_EQ(scScheduleFunction(&state, 0), 0);
    EXPECT_EQ(words(2), c.issued);
    // The mark on the ADD comes from the graph and does not depend on the pairing mode, so it is
    // expected in both cases.
    EXPECT_EQ(functions[0].blocks[2].firstMachineInstr->flags & 0x80000000, 0x80000000u);  // the ADD feeds it
  }
  state.workspace->flags &= ~0x8u;
}

// Pairing mode 3: ADD r4 feeds two fetches and its recorded consumer is the
// second (two-source) one, which ADD r8 feeds too. When that consumer
// carries the texture-consumer mark, issuing ADD r4 makes it the pending
// consumer: ADD r8 then feeds it, is hot, and goes while the first fetch
// waits its latency. Without the mark the slot stalls until that fetch.
TEST_F(ScSchedBlocks, AFeedOfThePendingConsumerGoesWhileAFetchWaits) {
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) state.workspace->inputEntries[e].component[1].flags = e < 5;
  const auto fetch = [](Ins& i) { i.flags = 0x10000, i.flags3 = 0x2000000; };
  constexpr uint32_t kFetch = 0x80031F10, kFetch2 = 0x80071F10;  // one and two sources
  struct Case {
    const char* what;
    // Positions in the list built below: 2 is the fetch with one source, 3 the one with two
    // sources that both additions feed.
    int32_t marked;  // the list position of the marked fetch, -1 none
    std::vector<uint32_t> issued;
  } cases[] = {
      {"no mark", -1, {kAdd, F5, kFetch, F5, kAdd, F5, kFetch2, F5}},
      {"the consumer marked", 3, {kAdd, kAdd, 0x80201FF4, kFetch, F5, kFetch2, F5}},
      {"the other fetch marked: nothing is pending", 2, {kAdd, F5, kFetch, F5, kAdd, F5, kFetch2, F5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    state.workspace->flags |= 0x8;
    std::vector<Ins> block = {ins(kAdd, 4, {0x88, 0x8C}), ins(kAdd, 8, {0x90, 0x94}),
                              with(ins(kFetch, 24, {4}), fetch), with(ins(kFetch2, 0, {4, 8}), fetch)};
    // Has to be set before blocks() copies the flags into the instruction. With the mark on the
    // second fetch the two additions issue back to back, and the first fetch then needs a stall of
    // only five slots; without it the additions are two fetches and two long stalls apart.
    if (c.marked >= 0) block[c.marked].flags2 = 0x2;
    blocks({block});
    EXPECT_EQ(scScheduleFunction(&state, 0), 0);
    EXPECT_EQ(words(2), c.issued);
  }
  state.workspace->flags &= ~0x8u;
}

// One selection over hand-made ready nodes: each node's instruction,
// priority, ready slot, whether it is a candidate this slot, and the node
// its one successor edge goes to (-1 none).
struct SelectNode {
  Ins ins;
  uint32_t priority;
  uint32_t readySlot;
  bool candidate;
  int32_t successor = -1;
  bool ready = true;
};
// Result 1 comes with the chosen node, and result 0 with chosen -1, which means the slot stays
// empty. The live count afterwards is the one given plus the chosen node's pressure, or unchanged
// when nothing goes.
struct Selection {
  uint32_t result;
  int32_t chosen;
  uint32_t liveAfter;
};

// Tests a single call of scSelectCandidate(). Settings for the next selection and the values read
// back after it are members, because select() builds and frees its whole state on each call. The
// settings stay until a test resets them.
class ScSchedSelect : public ScSchedBlocks {
 protected:
  // Nodes beyond the end of this vector keep the level of a new instruction, so an empty vector
  // sets none.
  std::vector<uint32_t> levelsOfNext;  // the levels of the next selection's nodes
  uint32_t pairingMode = 0;            // of the next selection
  uint32_t aluAfter[8] = {};           // the ALU counts after it
  std::vector<bool> deferredAfter;     // each node's deferred mark after it
  // A node issued in an earlier slot, left past the end of the next
  // selection's candidate list; -1 none.
  int32_t issuedPastTheList = -1;
  // `aluAt0` and `unitAt1`: ALU work waiting at level 0, unit work at
  // level 1.
  Selection select(const std::vector<SelectNode>& nodes, uint32_t live, uint32_t slot, uint32_t aluAt0 = 0,
                   uint32_t unitAt1 = 0) {
    ScScheduleState s{};
    EXPECT_EQ(scAllocScheduleState(&state, &s), 0);
    // The counters and the edges below have eight places, which limits a selection to eight nodes
    // and to levels 0 to 7.
    uint32_t alu[8] = {aluAt0}, unit[8] = {0, unitAt1}, texture[8] = {};
    s.aluCount = alu;
    s.unitCount = unit;
    s.textureCount = texture;
    ScScheduleEdge edges[8] = {};
    ScMachineInstr* cursor = nullptr;
    for (uint32_t n = 0; n < nodes.size(); ++n) {
      ScScheduleNode& node = s.nodes[n];
      // The list comes from the allocator and not from a constructor, so each used entry is first
      // set to a known state. The -1 links below then say no consumer and no chain, as 0 would
      // name node 0.
      node = ScScheduleNode{};
      node.instr = make(nodes[n].ins, &cursor);
      if (n < levelsOfNext.size()) node.instr->level = levelsOfNext[n];
      node.priority = nodes[n].priority;
      node.readySlot = nodes[n].readySlot;
      node.textureConsumer = -1;
      node.hashNext = -1;
      if (nodes[n].successor >= 0) {
        edges[n].from = static_cast<int32_t>(n);
        edges[n].to = nodes[n].successor;
        node.successors = &edges[n];
      }
      if (nodes[n].ready) s.ready[s.readyCount++] = static_cast<int32_t>(n);
      if (nodes[n].candidate) s.candidates[s.candidateCount++] = static_cast<int32_t>(n);
    }
    if (issuedPastTheList >= 0) {
      // Written behind the counted candidates and left out of candidateCount, with its instruction
      // set to null. A search that ran past the count would meet this entry.
      s.candidates[s.candidateCount] = issuedPastTheList;
      s.nodes[issuedPastTheList].instr = nullptr;
    }
    s.nodeCount = static_cast<uint32_t>(nodes.size());
    s.liveCount = live;
    s.pairingMode = pairingMode;
    int32_t chosen = -1;
    const uint32_t result = scSelectCandidate(&s, &chosen, slot);
    const Selection out{result, chosen, s.liveCount};
    // The counters are copied out because they end with this call, while the test looks at them
    // afterwards.
    std::memcpy(aluAfter, alu, sizeof alu);
    deferredAfter.clear();
    for (uint32_t n = 0; n < nodes.size(); ++n)
      deferredAfter.push_back(s.nodes[n].instr && scIsDeferred(s.nodes[n].instr));
    // These three point at arrays on the stack here, not at allocated memory, so the state must
    // forget them before it is freed.
    s.aluCount = s.unitCount = s.textureCount = nullptr;
    EXPECT_EQ(scFreeScheduleState(&s), 0);
    return out;
  }
};

// The rule changes with the number of live values. At 39 priority alone decides. At 51 the smaller
// pressure wins, and priority breaks a tie. From 52 the pressure of the successors breaks the tie
// instead. At 56 all ready nodes are compared, even those whose slot has not come, so the best one
// may force a stall. The cases stand on both sides of these steps.
TEST_F(ScSchedSelect, TheLiveCountChoosesByPriorityPressureOrSuccessorPressure) {
  // A result in a temporary is one more live value; one in an output none.
  const Ins toTemp = ins(kAdd, 0x10, {0x80, 0x84});
  const Ins toOutput = with(ins(kAdd, 0x10, {0x80, 0x84}), [](Ins& i) { i.resultKind = 3; });
  const Ins deferred = with(ins(kAdd, 0x14, {0x80, 0x84}), [](Ins& i) { i.flags = 0x80000000; });
  // Pins what the tables below rely on: a result in a temporary adds one live value, the other
  // kind none. If this changed, the expected live counts would all be off, so the test stops here.
  ASSERT_EQ(scPressureDelta(&state, [&] { ScMachineInstr* c = nullptr; return make(toTemp, &c); }(), 0), 1);
  ASSERT_EQ(scPressureDelta(&state, [&] { ScMachineInstr* c = nullptr; return make(toOutput, &c); }(), 0), 0);
  // Node 0 adds no pressure but waits until slot 5; node 1 adds one and
  // may go now.
  const std::vector<SelectNode> waiting = {{toOutput, 10, 5, false}, {toTemp, 20, 0, true}};
  // Nodes 0 and 1 add one each; node 1's successor (node 2, not ready)
  // adds one more.
  const std::vector<SelectNode> successors = {
      {toTemp, 10, 0, true}, {toTemp, 20, 0, true, 2}, {toTemp, 5, 9, false, -1, false}};
  // Two nodes that add one each, neither with a successor.
  const std::vector<SelectNode> equalSuccessors = {{toTemp, 10, 0, true}, {toTemp, 20, 0, true}};
  // A deferred first candidate, then a hot one that adds one.
  const std::vector<SelectNode> hotAfterDeferred = {{deferred, 10, 0, true}, {toTemp, 30000, 0, true}};
  struct Case {
    const char* what;
    // References to the lists above, which therefore have to be declared before the table and live
    // as long as it does.
    const std::vector<SelectNode>& nodes;
    // In the waiting list node 0 is ready only at slot 5. At live 60 and slot 2 it is still the
    // best choice, so nothing issues; at slot 5 it goes and adds nothing, which keeps 60. At live
    // 50 only node 1 is looked at, and 50 + 1 gives 51.
    uint32_t live, slot;
    Selection expected;
  } cases[] = {
      {"live 60 scans every ready node: the best waits, a stall", waiting, 60, 2, {0, -1, 60}},
      {"live 60 at the best's ready slot issues it", waiting, 60, 5, {1, 0, 60}},
      {"live 50 scans only the candidates", waiting, 50, 2, {1, 1, 51}},
      {"live 56 scans every ready node: the best waits, a stall", waiting, 56, 2, {0, -1, 56}},
      {"live 55 still scans only the candidates", waiting, 55, 2, {1, 1, 56}},
      {"live 39 by priority", waiting, 39, 2, {1, 1, 40}},
      {"live 51: equal deltas, the higher priority", successors, 51, 0, {1, 1, 52}},
      {"live 52: equal deltas, the lower successor pressure", successors, 52, 0, {1, 0, 53}},
      {"live 55 still by successor pressure", successors, 55, 0, {1, 0, 56}},
      {"live 39: priority alone", successors, 39, 0, {1, 1, 40}},
      {"live 51: a deferred best sets no delta, the hot node goes", hotAfterDeferred, 51, 0, {1, 1, 52}},
      {"live 52: equal deltas and successor pressures keep the first", equalSuccessors, 52, 0, {1, 0, 53}},
      {"live 51: equal deltas, the higher priority", equalSuccessors, 51, 0, {1, 1, 52}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Selection got = select(c.nodes, c.live, c.slot);
    EXPECT_EQ(got.result, c.expected.result);
    EXPECT_EQ(got.chosen, c.expected.chosen);
    EXPECT_EQ(got.liveAfter, c.expected.liveAfter);
  }
}

TEST_F(ScSchedSelect, TextureWordsAreTakenBeforeHigherPriorityWork) {
  // A higher-priority ADD first; the second node's word decides whether it
  // is texture-like and taken anyway.
  struct Case {
    // The words stand at the edges of the ranges: 0x1F7F is the last field that is taken early and
    // 0x1F80 the first that is not. The others probe single fields and their neighbours in the
    // same way.
    uint32_t word;
    int32_t chosen;
  } cases[] = {
      {0x80031F00, 1}, {0x80031F7F, 1}, {0x80031F80, 0}, {0x80031034, 1}, {0x80031035, 0},
      {0x80021FA0, 1}, {0x80021FB0, 1}, {0x80021FC0, 1}, {0x80021FD0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Priority 100 against 10 makes the ADD the normal choice, so chosen 1 can only come from the
    // texture rule. Both are candidates with ready slot 0, and the live count of 0 keeps pressure
    // out of it.
    const Selection got = select({{ins(kAdd, 0x10, {0x80, 0x84}), 100, 0, true}, {ins(c.word, 0x20, {0x88}), 10, 0, true}}, 0, 0);
    EXPECT_EQ(got.result, 1u);
    EXPECT_EQ(got.chosen, c.chosen);
  }
}

TEST_F(ScSchedSelect, BorrowedDeferredAndUnitWorkAreSkippedByTheirRules) {
  const Ins add = ins(kAdd, 0x10, {0x80, 0x84});
  // The number of a borrowed instruction sits in the bits from 26 up: 1 is the first one taken
  // from the next block, 2 the second. Only number 1 is held back while others are ready.
  const Ins firstBorrowed = with(ins(kAdd, 0x14, {0x88}), [](Ins& i) { i.flags = 1u << 26; });
  const Ins secondBorrowed = with(ins(kAdd, 0x14, {0x88}), [](Ins& i) { i.flags = 2u << 26; });
  const Ins deferred = with(ins(kAdd, 0x18, {0x8C}), [](Ins& i) { i.flags = 0x80000000; });
  const Ins unitWork = with(ins(kAdd, 0x1C, {0x90}), [](Ins& i) { i.flags = 0x10; });
  const Ins deferredPaired = with(deferred, [](Ins& i) { i.pairState = 3; });
  struct Case {
    const char* what;
    std::vector<SelectNode> nodes;
    std::vector<uint32_t> levels;
    uint32_t live, aluAt0, unitAt1, slack;
    uint32_t result;
    int32_t chosen;
    // An int with three meanings, as some cases say nothing about the mark: 1 keeps it, 0 loses
    // it, -1 skips the check.
    int32_t firstDeferredAfter = -1;  // node 0's deferred mark afterwards, -1 not looked at
  } cases[] = {
      {"the first borrowed instruction waits while others are ready",
       {{firstBorrowed, 100, 0, true}, {add, 10, 0, true}}, {0, 0}, 0, 0, 0, 0, 1, 1},
      {"a later borrowed one may go by priority", {{secondBorrowed, 100, 0, true}, {add, 10, 0, true}}, {0, 0}, 0, 0,
       0, 0, 1, 0},
      {"deferred work at level 1 with unit work there: all deferred, the higher priority goes",
       {{deferred, 10, 0, true}, {deferred, 20, 0, true}}, {1, 1}, 45, 0, 1, 0, 1, 1},
      {"one of them not deferred: it goes", {{deferred, 10, 0, true}, {add, 5, 0, true}}, {1, 1}, 45, 0, 1, 0, 1, 1},
      {"without unit work at level 1 the deferred one is not held back and keeps its place",
       {{deferred, 10, 0, true}, {add, 5, 0, true}}, {1, 1}, 45, 0, 0, 0, 1, 0},
      {"live 45: a deferred node of pair state 3 loses its mark and goes",
       {{deferredPaired, 10, 0, true}, {add, 5, 0, true}}, {1, 1}, 45, 0, 1, 0, 1, 0, 0},
      {"live 39: it keeps its mark and goes by priority", {{deferredPaired, 10, 0, true}, {add, 5, 0, true}}, {1, 1},
       39, 0, 1, 0, 1, 0, 1},
      {"live 127 with the slack switch: unit work over waiting ALU work is skipped",
       {{unitWork, 100, 0, true}, {add, 10, 0, true}}, {1, 0}, 127, 1, 0, 1, 1, 1},
      {"live 128 with the slack switch: nothing is skipped, the first of equal pressure goes",
       {{unitWork, 100, 0, true}, {add, 10, 0, true}}, {1, 0}, 128, 1, 0, 1, 1, 0},
      {"live 128 without it", {{unitWork, 100, 0, true}, {add, 10, 0, true}}, {1, 0}, 128, 1, 0, 0, 1, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Entry 2 of the scheduler modes is the slack switch. The three cases with unit work turn on
    // it: at live 127 the unit work is passed over, at 128 it is not, and without the switch it is
    // passed over at 128 too.
    state.workspace->schedulerModes[2] = c.slack;
    levelsOfNext = c.levels;
    const Selection got = select(c.nodes, c.live, 0, c.aluAt0, c.unitAt1);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.chosen, c.chosen);
    if (c.firstDeferredAfter >= 0) EXPECT_EQ(deferredAfter[0], c.firstDeferredAfter == 1);
  }
  levelsOfNext.clear();
  state.workspace->schedulerModes[2] = 0;
}

// In pairing mode 3, when every ready node is a candidate and none may go,
// the first deferred one loses its mark and its ALU work is counted again
// at its level.
TEST_F(ScSchedSelect, WhenNothingMayGoTheFirstDeferredNodeIsReleased) {
  const Ins borrowed = with(ins(kAdd, 0x14, {0x88}), [](Ins& i) { i.flags = 1u << 26; });
  const Ins deferred = with(ins(kAdd, 0x18, {0x8C}), [](Ins& i) { i.flags = 0x80000000; });
  pairingMode = 3;
  // Puts both deferred nodes on level 1, where the one piece of unit work passed to select() is
  // waiting. At another level they would not be held back, and something could go.
  levelsOfNext = {0, 1, 1};
  // A borrowed node waits while another is ready; the deferred ones wait
  // for the unit work at level 1.
  const Selection got =
      select({{borrowed, 100, 0, true}, {deferred, 10, 0, true}, {deferred, 20, 0, true}}, 0, 0, 0, 1);
  EXPECT_EQ(got.result, 0u);
  EXPECT_EQ(got.chosen, -1);
  EXPECT_EQ(deferredAfter, (std::vector<bool>{false, false, true}));
  // The released node counts as ALU work of its own level again, so later selections wait for it
  // as for other work. The counter started at 0.
  EXPECT_EQ(aluAfter[1], 1u);
  // Outside pairing mode 3 the mark goes but nothing is counted.
  pairingMode = 0;
  // The live count is 45 instead of 0 because, outside pairing mode 3, a low count chooses by
  // priority and would let a deferred node go.
  const Selection other =
      select({{borrowed, 100, 0, true}, {deferred, 10, 0, true}, {deferred, 20, 0, true}}, 45, 0, 0, 1);
  EXPECT_EQ(other.result, 0u);
  EXPECT_EQ(deferredAfter, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(aluAfter[1], 0u);
  // Two borrowed nodes and no deferred one: nothing goes and nothing is
  // released; the search ends with the list, before the issued node an
  // earlier slot left behind it.
  pairingMode = 3;
  levelsOfNext = {0, 0, 0};
  // Node 2 stands behind the two counted candidates without an instruction, as after an earlier
  // issue. The search for something to release has to end at the count and must not touch it.
  issuedPastTheList = 2;
  const Selection none =
      select({{borrowed, 100, 0, true}, {borrowed, 20, 0, true}, {deferred, 10, 0, false, -1, false}}, 0, 0);
  EXPECT_EQ(none.result, 0u);
  EXPECT_EQ(none.chosen, -1);
  EXPECT_EQ(deferredAfter, (std::vector<bool>{false, false, false}));
  issuedPastTheList = -1;
  pairingMode = 0;
  levelsOfNext.clear();
}

TEST_F(ScSchedBlocks, UnitWorkAndSlackChangePrioritiesAndLevels) {
  struct Case {
    const char* what;
    // Both the slack and the other switches are derived from these marks, so a case with 0 runs
    // with them off.
    uint8_t marks;  // program marks: 0x6 long and texture-heavy (every switch on)
    std::vector<Ins> block;
    std::vector<uint32_t> priorities, levels;
    // Checks that the counters follow when slack moves an instruction. Without slack, level 0
    // holds the ADD and the fetch, which counts one level below its own: 2. Once the ADD moves to
    // level 2, only the fetch is left: 1. In the last case the MOV reads the ADD and both stay,
    // giving 3.
    uint32_t aluAtZero;
  } cases[] = {
      {"a unit producer has priority 1", 0,
       {with(ins(kAdd, 0, {0x80, 0x84}), [](Ins& i) { i.flags = 0x10; }), ins(kMul, 4, {0, 0x88})}, {1, 1}, {0, 0}, 1},
      {"a plain producer", 0, {ins(kAdd, 0, {0x80, 0x84}), ins(kMul, 4, {0, 0x88})}, {7, 1}, {0, 0}, 2},
      {"flow control at the end has priority 0", 0,
       {ins(kAdd, 0, {0x80, 0x84}), with(ins(kBranch, 0x300, {0x90, 0x94}), [](Ins& i) { i.conditionCode = 7; })},
       {6, 0}, {0, 0}, 2},
      {"without slack an early producer keeps its level", 0,
       {with(ins(kTexFetch, 0, {0x80}), [](Ins& i) { i.flags = 0x10000, i.flags3 = 0x2000000; }),
        ins(kAdd, 8, {0x84, 0x88}), ins(kMul, 4, {0, 8})},
       {307, 7, 1}, {1, 0, 1}, 2},
      {"with slack it moves past the block's levels", 0x6,
       {with(ins(kTexFetch, 0, {0x80}), [](Ins& i) { i.flags = 0x10000, i.flags3 = 0x2000000; }),
        ins(kAdd, 8, {0x84, 0x88}), ins(kMul, 4, {0, 8})},
       {307, 7, 1}, {1, 2, 1}, 1},
      {"with slack, a successor on its own level keeps it", 0x6,
       {with(ins(kTexFetch, 0, {0x80}), [](Ins& i) { i.flags = 0x10000, i.flags3 = 0x2000000; }),
        ins(kAdd, 8, {0x84, 0x88}), ins(kMul, 4, {0, 8}), ins(kMov, 12, {8})},
       {307, 7, 1, 1}, {1, 0, 1, 0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    state.workspace->properties = c.marks;
    scInitSpecialRegisterMap(&state);
    blocks({c.block});
    ScScheduleState s;
    ASSERT_EQ(scAllocScheduleState(&state, &s), 0);
    ASSERT_EQ(scBuildBlockGraph(2, 0, &s), 0);
    // Levels are read only after this call, because the slack step that moves producers to a later
    // level belongs to it and not to the building of the graph.
    ASSERT_EQ(scComputePriorities(&s), 0);
    std::vector<uint32_t> priorities, levels;
    for (uint32_t n = 0; n < s.nodeCount; ++n) {
      // A last instruction has priority 1 and each flow adds 6, so the plain producer gets 7. Flow
      // control at the end starts at 0 instead, which gives its predecessor 6, and a producer that
      // is unit work does not add up at all and stays at 1.
      priorities.push_back(s.nodes[n].priority);
      levels.push_back(s.nodes[n].instr->level);
    }
    EXPECT_EQ(priorities, c.priorities);
    EXPECT_EQ(levels, c.levels);
    EXPECT_EQ(s.aluCount[0], c.aluAtZero);
    scFreeBlockCounters(&s);
    scFreeScheduleState(&s);
  }
  state.workspace->properties = 0;
  scInitSpecialRegisterMap(&state);
}

TEST_F(ScSchedBlocks, NarrowTextureWindowsPushLaterLevelsUp) {
  // Marks of a long, texture-heavy program without flow: width 1.
  state.workspace->properties = 0x6;
  scInitSpecialRegisterMap(&state);
  // The expected levels hold only for a width of 1, so the test stops if the marks no longer lead
  // to it.
  ASSERT_EQ(state.workspace->issueLimit, 1u);
  blocks({{ins(kTexFetch, 0, {0x80}), ins(kTexFetch, 4, {0x84}), ins(kTexFetch, 8, {0x88}),
           ins(kTexFetch, 12, {0x8C}), ins(kMov, 16, {0x90})}});
  ScScheduleState s;
  ASSERT_EQ(scAllocScheduleState(&state, &s), 0);
  ASSERT_EQ(scBuildBlockGraph(2, 0, &s), 0);
  ASSERT_EQ(scComputePriorities(&s), 0);
  std::vector<uint32_t> levels;
  for (uint32_t n = 0; n < 5; ++n) levels.push_back(s.nodes[n].instr->level);
  // The four fetches are independent and would all sit at level 1, and the MOV at 0. With the
  // narrow window two fetches stay, the other two move to level 3, and the MOV ends behind them at
  // 4.
  EXPECT_EQ(levels, (std::vector<uint32_t>{1, 1, 3, 3, 4}));
  EXPECT_EQ(s.windowIndex, 4);
  EXPECT_EQ(std::vector<uint32_t>(s.windowBounds, s.windowBounds + 5), (std::vector<uint32_t>{0, 0, 0, 3, 1}));
  scFreeBlockCounters(&s);
  scFreeScheduleState(&s);
}

// Straight-line blocks of random instructions over a few registers: the
// schedule keeps every pair the dependence test binds in order, flow pairs
// as many slots apart as their latency asks, and every instruction once.
TEST_F(ScSchedBlocks, RandomBlocksKeepEveryDependence) {
  std::mt19937 random(88);
  for (uint32_t round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    reset();
    // The three settings repeat every 3, 4 and 5 rounds. These have no common factor, so 60 rounds
    // meet each combination once and the 120 rounds meet it twice.
    state.workspace->flags = (round % 3 == 0) ? state.workspace->flags | 0x8 : state.workspace->flags & ~0x8u;
    state.workspace->properties = (round % 4 == 1) ? 0x6 : (round % 4 == 2) ? 0x7 : 0;
    scInitSpecialRegisterMap(&state);
    state.options->optionsC = (round % 5 == 0) ? 0x100 : 0;
    std::vector<Ins> list;
    const uint32_t n = 2 + static_cast<uint32_t>(random() % 24);
    for (uint32_t i = 0; i < n; ++i) list.push_back(randomIns(random));
    blocks({list});
    // Keeps the order before scheduling. The pointers stay good because the scheduler relinks the
    // same instructions, and expectOrderKept() uses this order to decide which pairs are bound.
    std::vector<ScMachineInstr*> original;
    for (ScMachineInstr* m = functions[0].blocks[2].firstMachineInstr; m; m = m->next) original.push_back(m);
    ASSERT_EQ(scScheduleFunction(&state, 0), 0);
    expectOrderKept(original, 2, scFlowLatency);
  }
  state.options->optionsC = 0;
}

}  // namespace
}  // namespace zticd

#include "compiler/schedule/sc_sched_global.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {
namespace {

// Prepares the scheduler that looks over block boundaries. graph() stops after the building and
// preparing of one block, so edges, levels and priorities can be compared; each state it returns
// has to go through release().
class ScSchedAcross : public ScSchedBlocks {
 protected:
  // Blocks 2 .. in a chain from the entry block to the exit block.
  void chain(const std::vector<std::vector<Ins>>& lists) {
    // The lists must not be empty, since the last block is found through their number. blocks()
    // leaves the entry and exit records zeroed, so their flags and successors are set here.
    blocks(lists);
    ScBlock* b = functions[0].blocks;
    b[0].flags = b[1].flags = kScBlockValid;
    b[0].successors[0] = kScFirstCodeBlock;
    b[0].successors[1] = b[1].successors[0] = b[1].successors[1] = -1;
    // Replaces the successor blocks() left pointing one past the last list, so the way through the
    // function ends in exit block 1.
    b[kScFirstCodeBlock + lists.size() - 1].successors[0] = 1;
  }
  // The graph of block 2 in phase 1, prepared; `leads` gives instruction k
  // the member count leads[k] of the group it heads.
  ScAcrossState* graph(const std::vector<Ins>& list, const std::map<uint32_t, uint32_t>& leads = {}) {
    chain({list});
    uint32_t k = 0;
    // The member counts go in after the block exists and before the graph is built, which reads
    // them.
    for (ScMachineInstr* m = functions[0].blocks[2].firstMachineInstr; m; m = m->next, ++k)
      if (leads.count(k)) m->groupLeadCount = leads.at(k);
    ScAcrossState* s = scInitScheduleStateAcross(&state);
    EXPECT_NE(s, nullptr);
    // Has to be set before the graph is built, as the steps below take the phase from the state.
    s->phase = 1;
    EXPECT_EQ(scBuildGraphAcross(2, 0, s), 0);
    EXPECT_EQ(scPrepareAcross(2, 0, s), 0);
    return s;
  }
  void release(ScAcrossState* s) {
    // The per-block data goes first, while the state that owns the lists still exists. Until then
    // instructions and edges can be looked at.
    scResetBlockAcross(2, 0, s, 0);
    scReleaseScheduleState(s);
  }
  // Every edge as {from, to, latency, kind, tag}, by from node, oldest first.
  static std::vector<std::vector<uint32_t>> edges(const ScAcrossState* s) {
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t n = 0; n < s->base.nodeCount; ++n) {
      std::vector<std::vector<uint32_t>> mine;
      for (const ScScheduleEdge* e = s->base.nodes[n].successors; e; e = e->next)
        mine.insert(mine.begin(), {static_cast<uint32_t>(e->from), static_cast<uint32_t>(e->to), e->latency, e->kind,
                                   e->acrossWords[0]});
      out.insert(out.end(), mine.begin(), mine.end());
    }
    return out;
  }
  static std::vector<uint32_t> levels(const ScAcrossState* s) {
    std::vector<uint32_t> out;
    for (uint32_t n = 0; n < s->base.nodeCount; ++n) out.push_back(s->base.nodes[n].instr->level);
    return out;
  }
  static std::vector<uint32_t> priorities(const ScAcrossState* s) {
    std::vector<uint32_t> out;
    for (uint32_t n = 0; n < s->base.nodeCount; ++n) out.push_back(s->base.nodes[n].priority);
    return out;
  }
  // The borrowed-group numbers of a block's instructions, first to last.
  std::vector<uint32_t> groups(uint32_t block) {
    std::vector<uint32_t> out;
    const ScBlock& b = functions[0].blocks[block];
    // Borrowed instructions belong to the next block as well, so the walk stops at this block's
    // current last instruction. After a look-ahead that is the last borrowed one.
    for (const ScMachineInstr* m = b.firstMachineInstr; m; m = m == b.lastMachineInstr ? nullptr : m->next)
      out.push_back((m->flags & kScInstrBorrowedMask) >> kScInstrBorrowedShift);
    return out;
  }
};

// Builds a stall of extra + 1 slots in the form the passes read: the count in the code of source
// 0, and the source kind of a stall.
Ins stall(uint32_t extra) {
  Ins i = ins(kScWordStall, 0, {extra});
  i.sourceKind = kScStallSourceKind;
  return i;
}

TEST_F(ScSchedAcross, TheLookAheadTakesSixSlotsUpToFlowControl) {
  const Ins add = ins(kAdd, 0x40, {0x80, 0x84});
  struct Case {
    const char* what;
    std::vector<Ins> next;
    // Six slots are the limit, and a stall counts its extra ones. A stall of 2 (three slots), an
    // ADD (one) and a stall of 1 (two) make six, so three instructions are taken and the fourth is
    // left. Flow control is taken itself but nothing behind it.
    uint32_t taken;
    std::vector<uint32_t> groups;  // block 2 after the look-ahead
  } cases[] = {
      {"a branch first: only the branch", {with(ins(kBranch, 0x300, {0}), [](Ins& i) { i.conditionCode = 7; }), add},
       1, {0, 1}},
      {"a stall of five first: only the stall", {stall(5), add}, 1, {0, 1}},
      {"a short block whole", {add, add, add}, 3, {0, 1, 2, 3}},
      {"six single slots of eight", {add, add, add, add, add, add, add, add}, 6, {0, 1, 2, 3, 4, 5, 6}},
      {"stalls count their extra slots", {stall(2), add, stall(1), add}, 3, {0, 1, 2, 3}},
      {"flow control in the middle ends the taking", {add, with(ins(kBranch, 0x300, {0}), [](Ins& i) { i.conditionCode = 3; }), add},
       2, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    chain({{ins(kMul, 0x10, {0x88, 0x8C})}, c.next});
    EXPECT_EQ(scBorrowAcross(&state, 0, 2, 3), c.taken);
    EXPECT_EQ(groups(2), c.groups);
    // Borrowing moves the end of block 2 forward and leaves the start of block 3 where it was, so
    // both blocks cover the borrowed instructions until they are given back.
    EXPECT_EQ(functions[0].blocks[3].firstMachineInstr, functions[0].blocks[2].firstMachineInstr->next);
  }
}

TEST_F(ScSchedAcross, NoLookAheadIntoABlockThatDoesNotFollowInTheList) {
  chain({{ins(kMul, 0x10, {0x88, 0x8C})}, {ins(kAdd, 0x40, {0x80, 0x84})}});
  // Block 3's instructions moved elsewhere: block 2 no longer runs into them.
  functions[0].blocks[2].lastMachineInstr->next = nullptr;
  // Borrowing would extend block 2 along its links. With the link gone the successor index alone
  // is not enough, and the block keeps its own single instruction with group number 0.
  EXPECT_EQ(scBorrowAcross(&state, 0, 2, 3), 0u);
  EXPECT_EQ(groups(2), std::vector<uint32_t>{0});
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

using Edges = std::vector<std::vector<uint32_t>>;
using Row = std::vector<uint32_t>;

// An interpolation word (field 0x1039): texture-unit work that reads its
// source per component.
constexpr uint32_t kInterp = 0x80031039;

TEST_F(ScSchedAcross, GraphEdgesCarryLatencyKindAndTag) {
  const Ins tex = ins(kInterp, 8, {4});
  const Ins predWrite = with(ins(kMov, 0x5000, {0x90}), [](Ins& i) { i.resultKind = 1; });
  const Ins predRead = with(ins(kMov, 0x44, {0x94}), [](Ins& i) { i.condition = 0x5000; });
  struct Case {
    const char* what;
    std::vector<Ins> block;
    // Each edge is {from, to, latency, kind, tag}. In these cases the tag tells what binds the
    // pair: 0 a register, 1 a predicate, 4 the transcendental unit, 5 plain order, 6 ordered
    // writes.
    Edges edges;
    // In this scheduler a last instruction starts at 0, not at 1. In the first case the
    // interpolation word adds 300 to that, the ADD it reads adds 6 for the latency, and the MUL
    // another 6: 300, 306, 312.
    Row levels, priorities;
  } cases[] = {
      {"a flow into an ALU reader waits six slots, a texture reader none",
       {ins(kMul, 0, {0x80, 0x84}), ins(kAdd, 4, {0, 0x8C}), tex, ins(kMul, 0x10, {8, 0x98})},
       {{0, 1, 6, 2, 0}, {1, 2, 6, 2, 0}, {2, 3, 0, 2, 0}},
       {0, 0, 1, 0}, {312, 306, 300, 0}},
      {"a later write of a read register and two writes of one register",
       {ins(kAdd, 0x40, {5, 6}), ins(kMov, 5, {0x80}), ins(kMov, 5, {0x84})},
       {{0, 1, 0, 0, 0}, {0, 2, 0, 0, 0}, {1, 2, 0, 1, 0}},
       {0, 0, 0}, {0, 0, 0}},
      {"a predicate flow carries the predicate tag", {predWrite, predRead}, {{0, 1, 6, 2, 1}}, {0, 0}, {6, 0}},
      {"two transcendental words share the unit", {ins(kRcp, 0, {0x80}), ins(kRsq, 0x40, {0x84})},
       {{0, 1, 0, 3, 4}}, {0, 0}, {0, 0}},
      {"adjacent ordered writes", {ins(kKeepWrite, 0x10), ins(kKeepWrite, 0x20)}, {{0, 1, 0, 2, 6}}, {0, 0}, {0, 0}},
      {"a jump is ordered behind everything", {ins(kAdd, 0x40, {0x80, 0x84}), ins(kJump, 0x44)},
       {{0, 1, 0, 1, 5}}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    ScAcrossState* s = graph(c.block);
    EXPECT_EQ(edges(s), c.edges);
    EXPECT_EQ(levels(s), c.levels);
    EXPECT_EQ(priorities(s), c.priorities);
    release(s);
  }
}

TEST_F(ScSchedAcross, AGroupMemberFollowsTheInstructionBeforeIt) {
  Ins head = ins(kAdd, 0x40, {0x80, 0x84});
  head.flags = kScInstrGrouped;
  Ins member = ins(kAdd, 0x50, {0x88, 0x8C});
  member.flags = kScInstrGrouped;
  ScAcrossState* s = graph({head, member}, {{0, 1}});
  // The member reads nothing the head writes, so no register binds them. The edge exists because
  // they are one group, and it keeps the member out of the ready list, which holds the head alone.
  EXPECT_EQ(edges(s), (Edges{{0, 1, 6, 2, 5}}));
  EXPECT_EQ(s->base.readyCount, 1u);
  release(s);
}

TEST_F(ScSchedAcross, BorrowedInstructionsKeepTheirOrder) {
  chain({{ins(kMul, 0x10, {0x88, 0x8C})}, {ins(kAdd, 0x40, {0x80, 0x84}), ins(kAdd, 0x50, {0x90, 0x94})}});
  ASSERT_EQ(scBorrowAcross(&state, 0, 2, 3), 2u);
  ScAcrossState* s = scInitScheduleStateAcross(&state);
  s->phase = 1;
  ASSERT_EQ(scBuildGraphAcross(2, 0, s), 0);
  // The two borrowed additions share no result either. An edge of kind 4 with latency 0 keeps
  // their order, so that what is given back to the next block is still the start of that block in
  // its old sequence.
  EXPECT_EQ(edges(s), (Edges{{1, 2, 0, 4, 5}}));
  EXPECT_EQ(s->base.rootCopyCount, 2u);
  release(s);
}

TEST_F(ScSchedAcross, AddedEdgesNeverCloseACycleAndPushLevelsDown) {
  // 0 -> 1 (flow), 2 free, 3 texture-unit work reading 2's result.
  ScAcrossState* s = graph({ins(kMul, 4, {0x80, 0x84}), ins(kAdd, 0x20, {4, 0x88}), ins(kMov, 0x30, {0x8C}),
                            ins(kInterp, 0x40, {0x30})});
  // Reachability follows edges forward only. scAddOrderEdgeAcross() asks it in the reverse
  // direction first, which is how a cycle is noticed before the edge is made.
  EXPECT_EQ(scReaches(s, 0, 1), 1u);
  EXPECT_EQ(scReaches(s, 1, 0), 0u);
  EXPECT_EQ(scReaches(s, 2, 3), 1u);
  // Starts at a value the call never gives, so the 0 below shows that it was written even when no
  // edge was added.
  uint32_t changed = 9;
  // 1 -> 0 would close a cycle: no edge.
  ASSERT_EQ(scAddOrderEdgeAcross(s, 1, 0, &changed), 0);
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(edges(s), (Edges{{0, 1, 6, 2, 0}, {2, 3, 6, 2, 0}}));
  EXPECT_EQ(levels(s), (Row{0, 0, 0, 1}));
  // 3 -> 0: the texture fetch's level passes to 0 and down to 1.
  ASSERT_EQ(scAddOrderEdgeAcross(s, 3, 0, &changed), 0);
  EXPECT_EQ(edges(s), (Edges{{0, 1, 6, 2, 0}, {2, 3, 6, 2, 0}, {3, 0, 0, 4, 5}}));
  // Nodes 0 and 1 are plain ALU work and stay at level 0 although they now follow texture work.
  // The second half puts unit work in the same place, and there the levels rise to 1.
  EXPECT_EQ(levels(s), (Row{0, 0, 0, 1}));
  // The new edge joins two chains, so the reachability table must now also know 2 -> 3 -> 0 -> 1,
  // not only the pair that was added.
  EXPECT_EQ(scReaches(s, 2, 1), 1u);
  EXPECT_EQ(s->base.nodes[0].predecessorCount, 1u);
  EXPECT_EQ(s->base.readyCount, 1u);
  // Node 0 was ready and now has a predecessor, so it leaves the ready list and only node 2 is
  // left.
  EXPECT_EQ(s->base.ready[0], 2);
  // Priorities are renewed along the joined chain: node 0 keeps 6, node 3 gets 6 + 300 = 306, and
  // node 2 adds its latency of 6 to reach 312.
  EXPECT_EQ(priorities(s), (Row{6, 0, 312, 306}));
  release(s);
  // Unit work behind texture-unit work sits a level further on, and what
  // reads it follows; a group member takes its head with it.
  reset();
  Ins unitMul = ins(kMul, 4, {0x80, 0x84});
  unitMul.flags = kScInstrUnit;
  Ins head = ins(kAdd, 0x50, {0x90, 0x94});
  head.flags = kScInstrGrouped;
  Ins member = ins(kAdd, 0x54, {0x98, 0x9C});
  member.flags = kScInstrGrouped;
  s = graph({unitMul, ins(kAdd, 0x20, {4, 0x88}), ins(kMov, 0x30, {0x8C}), ins(kInterp, 0x40, {0x30}), head, member},
            {{4, 1}});
  ASSERT_EQ(scAddOrderEdgeAcross(s, 3, 0, &changed), 0);
  EXPECT_EQ(changed, 1u);
  EXPECT_EQ(levels(s), (Row{1, 1, 0, 1, 0, 0}));
  // The edge asked for ends at member 5, and a second one to its head 4 comes with it. Otherwise
  // the head could issue ahead of node 3 and leave its group unable to go on.
  ASSERT_EQ(scAddOrderEdgeAcross(s, 3, 5, &changed), 0);
  EXPECT_EQ(levels(s), (Row{1, 1, 0, 1, 0, 0}));
  EXPECT_EQ(edges(s), (Edges{{0, 1, 6, 2, 0}, {2, 3, 6, 2, 0}, {3, 0, 0, 4, 5}, {3, 5, 0, 4, 5}, {3, 4, 0, 4, 5},
                             {4, 5, 6, 2, 5}}));
  s->base.nodes[5].instr->flags |= kScInstrUnit;
  // With the unit flag on the member, work behind node 1 (level 1) must sit at level 1 too. The
  // head rises along with the member, as both issue together.
  ASSERT_EQ(scAddOrderEdgeAcross(s, 1, 5, &changed), 0);
  EXPECT_EQ(levels(s), (Row{1, 1, 0, 1, 1, 1}));
  release(s);
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

using Blocks = std::vector<std::vector<uint32_t>>;

// Runs the whole scheduler over block boundaries, including its later pass that adds the fixed
// stalls, and returns the words of the code blocks.
class ScSchedAcrossRun : public ScSchedAcross {
 protected:
  Blocks run(uint32_t blockCount) {
    EXPECT_EQ(scScheduleAcrossBlocks(&state, 0), 0);
    Blocks out;
    for (uint32_t b = 0; b < blockCount; ++b) out.push_back(words(kScFirstCodeBlock + b));
    return out;
  }
};

// Where a producer and its reader lie in different blocks, the missing slots appear as a stall at
// the end of the first block: MUL, ADD, five stall slots, and the reader opens the next block. In
// the case with extra components the MOV fills four slots by itself, so a stall of two (extra
// count 1) is enough for six.
TEST_F(ScSchedAcrossRun, BlocksIssueWithLatenciesAcrossTheirBoundaries) {
  const Ins mul0 = ins(kMul, 0, {0x80, 0x84});
  const Ins addOfMul = ins(kAdd, 4, {0, 0x8C});
  const Ins other = ins(kAdd, 0x10, {0x88, 0x8C});
  const Ins tex = ins(kTexFetch, 0, {0x88});
  const Ins mulOfTex = ins(kMul, 4, {0, 0x8C});
  const Ins rcp = ins(kRcp, 0, {0x80});
  const Ins branch = with(ins(kBranch, 0x300, {0x40, 0x44}), [](Ins& i) { i.conditionCode = 3, i.resultKind = 1; });
  struct Case {
    const char* what;
    std::vector<std::vector<Ins>> blocks;
    uint32_t optionsC;
    Blocks issued;
  } cases[] = {
      {"one block: a reader waits six slots", {{mul0, addOfMul}}, 0, {{kMul, F5, kAdd}}},
      {"the longer path first, the stall shortened", {{other, mul0, addOfMul}}, 0, {{kMul, kAdd, 0x80201FF4, kAdd}}},
      {"extra components take issue slots of their own",
       {{mul0, with(ins(kMov, 0x30, {0x94}), [](Ins& i) { i.extra = 3; }), addOfMul}}, 0,
       {{kMul, kMov, 0x80201FF1, kAdd}}},
      {"a texture fetch gets a fixed stall in the post pass", {{tex, mulOfTex}}, 0, {{kTexFetch, F5, kMul}}},
      {"the reader in the next block: the block ends in the stall", {{other, mul0}, {addOfMul}}, 0,
       {{kMul, kAdd, 0x80201FF4}, {kAdd}}},
      {"a producer read by the next block goes first", {{mul0, other}, {addOfMul, other}}, 0,
       {{kMul, kAdd, 0x80201FF4}, {kAdd, kAdd}}},
      {"a branch is borrowed and nothing after it", {{mul0}, {branch, addOfMul}}, 0, {{kMul}, {kBranch, kAdd}}},
      {"a transcendental word gets its slot in the post pass", {{rcp, other}}, 0x100, {{kRcp, 0x80201FF0, kAdd}}},
      {"without those options no slot", {{rcp, other}}, 0, {{kRcp, kAdd}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    chain(c.blocks);
    state.options->optionsC = c.optionsC;
    // Cleared for each case, so that the check of bit 0x400 below shows this run finishing and not
    // the one before.
    state.workspace->flags &= ~kScWsAcrossDone;
    EXPECT_EQ(run(static_cast<uint32_t>(c.blocks.size())), c.issued);
    EXPECT_EQ(state.workspace->flags & 0x400u, 0x400u);
    // The list stays whole and no instruction stays borrowed.
    EXPECT_EQ(functions[0].firstMachine, functions[0].blocks[2].firstMachineInstr);
    EXPECT_EQ(functions[0].lastMachine->next, nullptr);
    for (const ScMachineInstr* m = functions[0].firstMachine; m->next; m = m->next) {
      EXPECT_EQ(m->next->prev, m);
      EXPECT_EQ(m->flags & kScInstrBorrowedMask, 0u);
    }
  }
  state.options->optionsC = 0;
}

TEST_F(ScSchedAcrossRun, OnlyBlocksReachableFromTheEntryAreScheduled) {
  const Ins mul0 = ins(kMul, 0, {0x80, 0x84});
  const Ins addOfMul = ins(kAdd, 4, {0, 0x8C});
  chain({{mul0, addOfMul}, {mul0, addOfMul}, {mul0, addOfMul}});
  // Block 2 branches to block 4 (no look-ahead); block 3 is left unreached.
  functions[0].blocks[2].controlKind = kScKindIf;
  // The second successor is still -1 from blocks(), so nothing leads to block 3 any more. It keeps
  // its MUL and ADD without the stall of 5 that its two neighbours receive.
  functions[0].blocks[2].successors[0] = 4;
  EXPECT_EQ(run(3), (Blocks{{kMul, F5, kAdd}, {kMul, kAdd}, {kMul, F5, kAdd}}));
}

TEST_F(ScSchedAcrossRun, ASkippedBlockKeepsItsOrderAndGetsNoStalls) {
  const Ins mul0 = ins(kMul, 0, {0x80, 0x84});
  const Ins addOfMul = ins(kAdd, 4, {0, 0x8C});
  chain({{mul0, addOfMul}, {mul0, addOfMul}, {mul0, addOfMul}});
  // Only the skipped block is left as it was; the block behind it is still reached through it and
  // gets its stall.
  functions[0].blocks[3].flags |= kScBlockSkip;
  const Blocks got = run(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], (std::vector<uint32_t>{kMul, kAdd}));
  EXPECT_EQ(got[2], (std::vector<uint32_t>{kMul, F5, kAdd}));
}

// Fails the first memory request, then the second, and so on, each time on a newly built program,
// until a run needs fewer than k requests and succeeds. That way every point at which memory can
// run out is visited without knowing their number.
TEST_F(ScSchedAcrossRun, EachFailedAllocationEndsTheScheduleAndFreesItsLists) {
  uint32_t k = 1;
  for (;; ++k) {
    SCOPED_TRACE(k);
    reset();
    chain({{ins(kMul, 0, {0x80, 0x84}), ins(kAdd, 4, {0, 0x8C}), ins(kTexFetch, 8, {0x90})}, {ins(kAdd, 8, {4, 0x8C})}});
    const size_t before = host.live.size();
    // Counted from the requests made so far, because building the program has made requests of its
    // own.
    host.failAt = host.requests + k;
    const int32_t r = scScheduleAcrossBlocks(&state, 0);
    host.failAt = 0;
    if (r == 0) break;
    EXPECT_EQ(r, static_cast<int32_t>(0x8007000E));
    EXPECT_EQ(host.live.size(), before);
    // The done bit must stay clear after a failure, since the function is not fully scheduled. The
    // walk below also makes sure that instructions borrowed from the next block were given back.
    EXPECT_EQ(state.workspace->flags & 0x400u, 0u);
    for (const ScMachineInstr* m = functions[0].firstMachine; m; m = m->next)
      EXPECT_EQ(m->flags & kScInstrBorrowedMask, 0u);
  }
  // At least the first five requests have been failed in turn. A scheduler that needed fewer would
  // make the loop end early and test little.
  EXPECT_GT(k, 5u);
}

TEST_F(ScSchedAcrossRun, RandomBlocksKeepEveryDependence) {
  std::mt19937 random(95);
  for (uint32_t round = 0; round < 80; ++round) {
    SCOPED_TRACE(round);
    reset();
    state.options->optionsC = (round % 5 == 0) ? 0x100 : 0;
    std::vector<std::vector<Ins>> lists;
    const uint32_t blockCount = 1 + static_cast<uint32_t>(random() % 3);
    for (uint32_t b = 0; b < blockCount; ++b) {
      std::vector<Ins> list;
      const uint32_t n = 1 + static_cast<uint32_t>(random() % 16);
      for (uint32_t i = 0; i < n; ++i) list.push_back(randomIns(random));
      lists.push_back(list);
    }
    chain(lists);
    // Kept per block, because instructions may change places inside a block but each has to end up
    // in the block it came from.
    std::vector<std::vector<ScMachineInstr*>> original(blockCount);
    for (uint32_t b = 0; b < blockCount; ++b) {
      const ScBlock& block = functions[0].blocks[kScFirstCodeBlock + b];
      for (ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next)
        original[b].push_back(m);
    }
    ASSERT_EQ(scScheduleAcrossBlocks(&state, 0), 0);
    // Pairs are checked inside each block, with the latency rule of this scheduler; pairs that
    // span a boundary are not looked at here.
    for (uint32_t b = 0; b < blockCount; ++b) expectOrderKept(original[b], kScFirstCodeBlock + b, scFlowLatencyAcross);
  }
  state.options->optionsC = 0;
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// What a straight run of the program leaves in the registers: each block's
// list in order, stalls skipped, with additions, products, multiply-adds,
// moves and reciprocals (a fixed bit flip) over 32-bit words.
std::map<uint32_t, uint32_t> runProgram(const ScFunction& fn, uint32_t blockCount) {
  std::map<uint32_t, uint32_t> regs;
  // A register read before it is written gets a value derived from its code, such as 22 for code
  // 3. Different codes give different values, so reading the wrong register or reading too early
  // shows in the result.
  auto get = [&](uint32_t code) { return regs.count(code) ? regs[code] : code * 7 + 1; };
  for (uint32_t b = 0; b < blockCount; ++b) {
    const ScBlock& block = fn.blocks[kScFirstCodeBlock + b];
    for (const ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
      // Both sources are read before the switch writes, so an instruction may use its result
      // register as a source. Only the order of the list matters: stalls fall through to the
      // default and distances are not judged.
      const uint32_t a = get(m->sources[0].registerCode), c = get(m->sources[1].registerCode);
      switch (m->opcodeWord) {
        case kAdd: regs[m->result.registerCode] = a + c; break;
        case kMul: regs[m->result.registerCode] = a * c; break;
        case kMad: regs[m->result.registerCode] = a * c + get(m->sources[2].registerCode); break;
        case kMov: regs[m->result.registerCode] = a; break;
        case kRcp: regs[m->result.registerCode] = a ^ 0x55555555u; break;
        default: break;
      }
    }
  }
  return regs;
}

TEST_F(ScSchedAcrossRun, BothSchedulersGiveTheProgramsTheirOutputs) {
  std::mt19937 random(195);
  // Only the five words runProgram() can carry out; any other would be skipped there and its
  // errors missed. The local name hides the member function words() in this test.
  const uint32_t words[] = {kAdd, kMul, kMad, kMov, kRcp};
  for (uint32_t round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::vector<Ins>> lists;
    const uint32_t blockCount = 1 + static_cast<uint32_t>(random() % 3);
    for (uint32_t b = 0; b < blockCount; ++b) {
      std::vector<Ins> list;
      const uint32_t n = 1 + static_cast<uint32_t>(random() % 14);
      for (uint32_t i = 0; i < n; ++i) {
        auto reg = [&]() -> uint32_t { return random() % 5 == 0 ? 0x3F3A00 + random() % 4 : random() % 10; };
        list.push_back(ins(words[random() % 5], reg(), {reg(), reg(), reg()}));
      }
      lists.push_back(list);
    }
    reset();
    chain(lists);
    // Has to run before the scheduler, which reorders the same instructions in place. The
    // comparison covers all written registers, temporaries as well as outputs.
    const std::map<uint32_t, uint32_t> straight = runProgram(functions[0], blockCount);
    ASSERT_EQ(scScheduleFunction(&state, 0), 0);
    EXPECT_EQ(runProgram(functions[0], blockCount), straight) << "block by block";
    // Builds the same lists again, so that the second scheduler starts from the program as written
    // and not from the first one's result.
    reset();
    chain(lists);
    ASSERT_EQ(scScheduleAcrossBlocks(&state, 0), 0);
    EXPECT_EQ(runProgram(functions[0], blockCount), straight) << "across blocks";
  }
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

TEST_F(ScSchedAcrossRun, AGroupIssuesWholeWithItsHeadsStallBehindTheLastMember) {
  // 0 a texture fetch heading a group of one member, 1 the member, 2 free
  // work, 3 a reader of the fetch.
  Ins head = ins(kTexFetch, 0, {0x88});
  head.flags = kScInstrGrouped;
  Ins member = ins(kMul, 0x20, {0x90, 0x94});
  member.flags = kScInstrGrouped;
  chain({{ins(kAdd, 0x30, {0x98, 0x9C}), head, member, ins(kMul, 4, {0, 0x8C})}});
  // The head is the second instruction in the list and has one member. The reader of the fetch
  // follows the free ADD, and the fixed stall already lies ahead of both.
  functions[0].blocks[2].firstMachineInstr->next->groupLeadCount = 1;
  EXPECT_EQ(run(1), (Blocks{{kTexFetch, kMul, F5, kAdd, kMul}}));
  const ScMachineInstr* m = functions[0].blocks[2].firstMachineInstr;
  // A stall directly behind the fetch would split the group, so the mark moves from the fetch to
  // the last member, and the stall is placed behind that.
  EXPECT_EQ(m->flags2 & kScInstr2FixedStallBehind, 0u);
  EXPECT_EQ(m->next->flags2 & kScInstr2FixedStallBehind, kScInstr2FixedStallBehind);
}

TEST_F(ScSchedAcrossRun, ThePostPassTakesTheLinkedBlocksAfterTheBlock) {
  const Ins tex = ins(kTexFetch, 0, {0x88});
  chain({{tex}, {tex}, {tex}});
  // Block 3 is handled with block 2; block 4 on its own.
  functions[0].blocks[3].linkWord = 1;
  // With this control kind there is no look-ahead from one block into the next, so each fetch is
  // seen in its own block only.
  for (uint32_t b = 2; b < 5; ++b) functions[0].blocks[b].controlKind = kScKindIf;
  // One stall in each block: block 3 must be reached through its link, and must not be padded a
  // second time when its own turn comes.
  EXPECT_EQ(run(3), (Blocks{{kTexFetch, F5}, {kTexFetch, F5}, {kTexFetch, F5}}));
  functions[0].blocks[3].linkWord = 0;
}

TEST_F(ScSchedAcross, ReachabilityRowsSpanMoreThanOneWord) {
  std::vector<Ins> list;
  // Forty independent moves, nodes 0 to 39; node 39 writes 0x100 + 4 x 39 = 0x19C. With the ADD
  // there are 41 nodes, more than the 32 bits of one word, so each row takes two.
  for (uint32_t i = 0; i < 40; ++i) list.push_back(ins(kMov, 0x100 + 4 * i, {0x800 + 4 * i}));
  list.push_back(ins(kAdd, 0x40, {0x100, 0x19C}));  // reads nodes 0 and 39
  ScAcrossState* s = graph(list);
  EXPECT_EQ(s->rowWords, 2u);
  const struct {
    int32_t from, to;
    uint32_t reaches;
  } rows[] = {{0, 40, 1}, {39, 40, 1}, {38, 40, 0}, {40, 0, 0}, {40, 39, 0}, {33, 40, 0}, {1, 33, 0}, {40, 40, 1}};
  // The pairs mix bits of the first and the second word: 33 and 38 share a word with 39 but do not
  // reach the ADD. A node counts as reaching itself.
  for (const auto& r : rows) EXPECT_EQ(scReaches(s, r.from, r.to), r.reaches) << r.from << " " << r.to;
  release(s);
}


// Texture records: node 1, unit work reading the fetch of node 0, waits
// for one texture result; node 3, unit work with second-flag-word bit
// 0x40000, is the block's first record. Each issue of unit work counts the
// listed work down; at 0 it loses the unit flag (0x10) and moves from the
// unit counter to the ALU counter; an undo in reverse order puts it back.
TEST_F(ScSchedAcross, UnitWorkLosesTheUnitFlagWhenTheUnitWorkIssuedAfterItsTextureCoversIt) {
  auto unit = [](Ins& i) { i.flags = 0x10; };
  const Ins fetch = with(ins(kInterp, 8, {4}), unit);
  const Ins reader = with(ins(kInterp, 0x10, {8}), unit);
  const Ins other = with(ins(kInterp, 0x20, {0x14}), unit);
  const Ins waiting = with(ins(kMov, 0x30, {0x90}), [](Ins& i) {
    i.flags = 0x10;
    i.flags2 = 0x40000;
  });
  ScAcrossState* s = graph({fetch, reader, other, waiting});
  auto flags = [&] {
    Row out;
    for (uint32_t n = 0; n < 4; ++n) out.push_back(s->base.nodes[n].instr->flags & 0x10);
    return out;
  };
  EXPECT_EQ(edges(s), (Edges{{0, 1, 0, 2, 0}}));
  // The first record has no owner and lists what waits from the start of the block, here node 3
  // alone. The record of fetch 0 is prepared in the consumer list but is not counted until the
  // fetch issues.
  ASSERT_EQ(s->recordCount, 1u);
  EXPECT_EQ(s->records[0].owner, -1);
  ASSERT_EQ(s->records[0].count, 1u);
  EXPECT_EQ(s->consumerNodes[s->records[0].first], 3);
  ASSERT_EQ(s->across[0].consumerLength, 1u);
  EXPECT_EQ(s->consumerNodes[s->across[0].consumerFirst], 1);
  EXPECT_EQ(s->across[1].consumersLeft, 1);
  EXPECT_EQ(s->across[3].consumersLeft, 1);
  // Both counters are saved at level 0, where the nodes are counted that change sides below. One
  // moves from unit to ALU each time, so the sum of the two stays the same.
  const uint32_t unitBefore = s->base.unitCount[0], aluBefore = s->base.aluCount[0];

  // The fetch issues: the waiting move is covered; the fetch's record joins.
  ASSERT_EQ(scUpdateTextureRecords(0, s, 0), 0);
  EXPECT_EQ(flags(), (Row{0x10, 0x10, 0x10, 0}));
  EXPECT_EQ(s->base.unitCount[0], unitBefore - 1);
  EXPECT_EQ(s->base.aluCount[0], aluBefore + 1);
  EXPECT_EQ(s->recordCount, 2u);
  // Other unit work issues: the fetch's reader is covered too.
  ASSERT_EQ(scUpdateTextureRecords(2, s, 0), 0);
  EXPECT_EQ(flags(), (Row{0x10, 0, 0x10, 0}));
  EXPECT_EQ(s->recordCount, 2u);
  // Work without the unit flag counts nothing down.
  ASSERT_EQ(scUpdateTextureRecords(3, s, 0), 0);
  // Node 3 lost its unit flag with the first issue, so its own issue leaves the count of node 1 at
  // 0 and does not push it below.
  EXPECT_EQ(s->across[1].consumersLeft, 0);

  // The last argument 1 undoes an issue. The calls run in the reverse order of the issues, because
  // each one has to find the record that was current at that time; undoing node 3 changes nothing,
  // as its issue counted nothing.
  ASSERT_EQ(scUpdateTextureRecords(3, s, 1), 0);
  ASSERT_EQ(scUpdateTextureRecords(2, s, 1), 0);
  EXPECT_EQ(flags(), (Row{0x10, 0x10, 0x10, 0}));
  EXPECT_EQ(s->across[1].consumersLeft, 1);
  ASSERT_EQ(scUpdateTextureRecords(0, s, 1), 0);
  EXPECT_EQ(flags(), (Row{0x10, 0x10, 0x10, 0x10}));
  EXPECT_EQ(s->across[0].consumersLeft, 0);  // listed nowhere: never counted
  EXPECT_EQ(s->across[2].consumersLeft, 0);
  // Undoing the fetch takes its record away again, so the one without an owner is the current
  // record as at the start.
  EXPECT_EQ(s->recordCount, 1u);
  EXPECT_EQ(s->base.unitCount[0], unitBefore);
  EXPECT_EQ(s->base.aluCount[0], aluBefore);
  EXPECT_EQ(s->across[3].consumersLeft, 1);
  release(s);
}

// Only texture-class unit work reading a fetch joins the fetch's record:
// a unit-flag move reading it does not.
TEST_F(ScSchedAcross, AnAluReaderOfAFetchIsNoConsumer) {
  auto unit = [](Ins& i) { i.flags = 0x10; };
  ScAcrossState* s = graph({with(ins(kInterp, 8, {4}), unit), with(ins(kMov, 0x10, {8}), unit)});
  // The flow edge exists all the same: the move is ordered behind the fetch, it just does not wait
  // in a record. As nothing else waits either, not even a first record is made.
  EXPECT_EQ(edges(s), (Edges{{0, 1, 0, 2, 0}}));
  EXPECT_EQ(s->across[0].consumerLength, 0u);
  EXPECT_EQ(s->recordCount, 0u);
  release(s);
}

// Unit work listed in the current record does not count itself down; the
// fetch's reader (level 2, counted at level 1) moves to the ALU counter.
TEST_F(ScSchedAcross, ListedUnitWorkDoesNotCoverItselfAndMovesAtItsCountedLevel) {
  auto unit = [](Ins& i) { i.flags = 0x10; };
  ScAcrossState* s = graph({with(ins(kInterp, 8, {4}), unit), with(ins(kInterp, 0x10, {8}), unit),
                            with(ins(kMov, 0x30, {0x90}), [](Ins& i) {
                              i.flags = 0x10;
                              i.flags2 = 0x40000;
                            })});
  EXPECT_EQ(levels(s), (Row{1, 2, 0}));
  EXPECT_EQ(s->across[0].consumerLength, 1u);  // the move reads no fetch
  // Node 2 is the only entry of the current record and is also the one issued. Counting it would
  // make an instruction wait for itself and lose its flag at once.
  ASSERT_EQ(scUpdateTextureRecords(2, s, 0), 0);  // the waiting move itself
  EXPECT_EQ(s->base.nodes[2].instr->flags & 0x10, 0x10u);
  EXPECT_EQ(s->across[2].consumersLeft, 1);
  // Level 1 is watched because the fetch's reader is at level 2 and texture-unit work counts one
  // level lower. The move of node 2 happens at level 0 and does not disturb these two values.
  const uint32_t unit1 = s->base.unitCount[1], alu1 = s->base.aluCount[1];
  ASSERT_EQ(scUpdateTextureRecords(0, s, 0), 0);  // the fetch: covers the move, pushes its record
  EXPECT_EQ(s->base.nodes[2].instr->flags & 0x10, 0u);
  ASSERT_EQ(scUpdateTextureRecords(2, s, 0), 0);  // no unit flag now: nothing
  EXPECT_EQ(s->base.nodes[1].instr->flags & 0x10, 0x10u);
  // Unit work issued after the fetch covers its reader.
  s->base.nodes[2].instr->flags |= 0x10;
  // With its flag set again by hand, node 2 counts as other unit work. The current record is now
  // that of the fetch, whose single entry, node 1, goes from 1 to 0 and changes counters at level
  // 1.
  ASSERT_EQ(scUpdateTextureRecords(2, s, 0), 0);
  EXPECT_EQ(s->base.nodes[1].instr->flags & 0x10, 0u);
  EXPECT_EQ(s->base.unitCount[1], unit1 - 1);
  EXPECT_EQ(s->base.aluCount[1], alu1 + 1);
  release(s);
}
}  // namespace
}  // namespace zticd
