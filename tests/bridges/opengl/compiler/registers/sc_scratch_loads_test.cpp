// Repeated scratch loads over literal blocks: a second load of the same
// slot into the same scratch code goes unless a store from that code or a
// block boundary lies between them.
#include "compiler/registers/sc_scratch_loads.h"
#include "bridges/opengl/compiler/sc_binding_program_fixture.h"

namespace zticd {
namespace {

constexpr uint32_t kStore = 0x8242903B;
constexpr uint32_t kLoad = 0x8243503A;
constexpr uint32_t kUse = 0x80070400;

// The value loaded goes to the result, and the slot is source 1 as a literal of kind 4. Kind 16
// marks a code already bound to a register.
Line load(uint32_t code, uint32_t slot) { return {kLoad, 0, {code, 16}, {{0, 16}, {slot, 4}}, 0}; }
// Here the scratch code is source 0 and not the result, so the pass has to look at the sources to
// notice a store.
Line store(uint32_t code, uint32_t slot) { return {kStore, 0, {0, 16}, {{code, 16}, {slot, 4}}, 0}; }
Line use(uint32_t code) { return {kUse, 0, {0, 16}, {{code, 16}, {code, 16}}, 0}; }

// Walks what is left of the instruction list. The slot is not part of a pair, so the cases tell
// loads apart by code and position.
class ScScratchLoadsTest : public ScBindingProgramTest {
 protected:
  // Opcode word and result code of every instruction left.
  std::vector<std::pair<uint32_t, uint32_t>> left() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const ScMachineInstr* m = fn.firstMachine; m; m = m->next) out.emplace_back(m->opcodeWord, m->result.registerCode);
    return out;
  }
};

// One slot is remembered for each of eight codes, 252 to 259, or 60 to 67 for geometry programs.
// With slots 5, 6 and 6 loaded into 252, the second load replaces the remembered 5 and the third
// goes. A store from 252 clears its entry even when it writes the same slot, while a store from
// 253 leaves it alone. A load into an unbound 252 neither goes nor disturbs the entry, so the
// bound load after it is still removed.
TEST_F(ScScratchLoadsTest, ASecondLoadOfTheSameSlotIntoTheSameCodeGoes) {
  const Line end{kEnd, 21, {0, kNone}, {}, 0};
  struct Case {
    const char* what;
    uint32_t version;
    std::vector<Line> lines;
    std::vector<std::pair<uint32_t, uint32_t>> left;
  } cases[] = {
      {"two loads of slot 5 into 252", 0xFFFE0300, {load(252, 5), use(252), load(252, 5), use(252), end},
       {{kLoad, 252}, {kUse, 0}, {kUse, 0}, {kEnd, 0}}},
      {"a store from 252 between them", 0xFFFE0300,
       {load(252, 5), use(252), store(252, 5), load(252, 5), use(252), end},
       {{kLoad, 252}, {kUse, 0}, {kStore, 0}, {kLoad, 252}, {kUse, 0}, {kEnd, 0}}},
      {"the same slot into 252 and 253", 0xFFFE0300, {load(252, 5), load(253, 5), use(253), end},
       {{kLoad, 252}, {kLoad, 253}, {kUse, 0}, {kEnd, 0}}},
      {"another slot into 252", 0xFFFE0300, {load(252, 5), load(252, 6), load(252, 6), end},
       {{kLoad, 252}, {kLoad, 252}, {kEnd, 0}}},
      {"codes beside the tracked eight", 0xFFFE0300, {load(251, 5), load(251, 5), load(260, 5), load(260, 5), end},
       {{kLoad, 251}, {kLoad, 251}, {kLoad, 260}, {kLoad, 260}, {kEnd, 0}}},
      {"a load into an unbound result", 0xFFFE0300, {load(252, 5), {kLoad, 0, {252, 0}, {{0, 16}, {5, 4}}, 0}, load(252, 5), end},
       {{kLoad, 252}, {kLoad, 252}, {kEnd, 0}}},
      {"stores from codes beside the tracked eight", 0xFFFE0300,
       {load(252, 5), store(251, 5), store(260, 5), load(252, 5), end},
       {{kLoad, 252}, {kStore, 0}, {kStore, 0}, {kEnd, 0}}},
      {"a store from another code", 0xFFFE0300, {load(252, 5), store(253, 5), load(252, 5), end},
       {{kLoad, 252}, {kStore, 0}, {kEnd, 0}}},
      {"geometry programs track 60-67", 0xFFFD0400, {load(60, 4), load(60, 4), load(67, 4), load(67, 4), load(252, 4), load(252, 4), end},
       {{kLoad, 60}, {kLoad, 67}, {kLoad, 252}, {kLoad, 252}, {kEnd, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.version);
    program(c.lines);
    // The blocks are made before the pass runs, because what it remembers is kept per block.
    blocks();
    scRemoveRepeatedScratchLoads(&state);
    EXPECT_EQ(left(), c.left);
    close();
  }
}

TEST_F(ScScratchLoadsTest, EveryBlockStartsEmptyAndARemovedLoadPassesItsMarkOn) {
  open();
  // 0 load 252 <- 5; 1 jump to 2; 2 load 252 <- 5 (a new block); 3 load 252 <- 5 (marked); 4 use; 5 end.
  std::vector<ScMachineInstr*> m = program({load(252, 5), {kFlow, 0, {0, kNone}, {}, 0}, load(252, 5), load(252, 5),
                                            use(252), {kEnd, 21, {0, kNone}, {}, 0}});
  // The jump leads to the very next instruction, so control flow is unchanged but a new block
  // begins there, and the load in it has to stay.
  jump(m[1], m[2]);
  m[3]->flags |= 0x10;
  blocks();
  scRemoveRepeatedScratchLoads(&state);
  EXPECT_EQ(left(), (std::vector<std::pair<uint32_t, uint32_t>>{{kLoad, 252}, {kFlow, 0}, {kLoad, 252}, {kUse, 0}, {kEnd, 0}}));
  // The mark moves to the instruction after the removed load, here the use; the earlier load that
  // stays does not get it.
  EXPECT_EQ(m[4]->flags & 0x10, 0x10u);
  EXPECT_EQ(m[2]->flags & 0x10, 0u);
}

}  // namespace
}  // namespace zticd
