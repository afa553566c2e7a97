// Loop unrolling and removal on the machine-instruction list, before the
// blocks are built: loops that run no iteration or have an empty body go,
// short counted loops become copies of their body and longer ones repeat
// their body two to four times per iteration. Loop instructions carry four
// loop links (pool index + 1 of the loop instruction, 0 none), set by the
// translation of LOOP and REP.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// The loop links of a loop instruction (indices into its loopChain).
constexpr uint32_t kScLoopFirstInner = 0;
constexpr uint32_t kScLoopEnclosing = 1;
constexpr uint32_t kScLoopNext = 2;
constexpr uint32_t kScLoopPrevious = 3;
// A loop instruction made by the unrolling (a remainder loop): it is not
// unrolled again.
constexpr uint32_t kScUnrolledLoopFlag = 0x2000000;
// Second flag word: the loop instruction belongs to each copy of the body.
constexpr uint32_t kScLoopInEachCopy = 0x20;

// What the unrolling knows of one loop.
struct ScLoopInfo {
  uint32_t bodyLength;          // instructions strictly between the loop instruction and the loop end
  uint32_t pad0;
  ScMachineInstr* loop;         // L
  ScMachineInstr* end;          // q, the instruction before L's link
  uint32_t breaks;              // body instructions of control kind 10
  uint32_t conditionalBreaks;   // kind 11
  uint32_t otherFlow;           // other body instructions with a link or a target block
  uint32_t kind14Count;
  uint32_t kind12Count;
  uint32_t pad1;
  ScMachineInstr* chainMarks[3];  // flags 0x800, 0x1000, 0x2000
  uint32_t constant[4];         // count, start, step, fourth component
  uint32_t constantKnown;       // always 0 for models 4 and above
  uint32_t emptyBody;
  uint32_t copiesLoop;          // the loop instruction belongs to each copy
  uint32_t pad2;
};
static_assert(sizeof(ScLoopInfo) == 104);

// The loop instruction named by a loop link, or null.
ScMachineInstr* scLoopLinkTarget(ScCompileState* state, uint32_t link);
uint32_t scLoopLinkOf(const ScMachineInstr* instr);

int32_t scRewriteLoopHeaders(ScCompileState* state);
int32_t scUnrollLoop(ScCompileState* state, ScMachineInstr* loop);
// done = 1 when the loop was removed or replaced by copies of its body.
int32_t scUnrollLoopFully(ScLoopInfo* info, ScCompileState* state, uint32_t* done, uint32_t model4);
int32_t scUnrollLoopPartially(ScLoopInfo* info, ScCompileState* state, uint32_t model4);
// n copies of the body: after the loop (outside) or inside it, as straight
// copies (peel) or, outside without peel, inside a remainder loop.
int32_t scReplicateLoopBody(ScCompileState* state, ScLoopInfo* info, uint32_t n, uint32_t peel, uint32_t outside);
// Inserts a copy of `templ` before *position (which becomes the copy); the
// copy has every field of the template but the pool index and list links,
// and the function and block of the instruction it was inserted before.
int32_t scCloneMachineInstr(ScCompileState* state, ScMachineInstr** position, const ScMachineInstr* templ);
// The loop's integer constant (count, start, step, fourth); 1 found, 0 not.
uint32_t scReadLoopConstant(ScCompileState* state, const ScMachineInstr* loop, uint32_t values[4]);

}  // namespace zticd
