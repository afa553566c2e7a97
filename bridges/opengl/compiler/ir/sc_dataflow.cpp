/*
 * Supplies the set arithmetic the solvers run on: word-by-word transfers, meets and starting
 * values, bound together as one table row per problem. A solver fills an accumulator with the
 * row's init, then folds neighbours in with its transfer or whole sets with its meet. The
 * functions keep no state; they change only the set passed as first argument.
 */
#include "compiler/ir/sc_dataflow.h"

namespace zticd {

// Rounds up: 0 bits need 0 words, 32 need 1 and 33 need 2.
uint32_t scFlowWords(uint32_t bits) { return (bits + 31) / 32; }

// Problem 0, read as liveness: the set at a block's start is what it reads
// before writing where it touches an element, and its end set elsewhere.
void scFlowTransfer0(uint32_t* d, const ScBlockVisit*, const ScBlockVisit* n, uint32_t words) {
  // With setA 01, setB 11 and setC 10 the neighbour adds 01: bit 1 is touched, so its setC bit is
  // dropped, and bit 0 comes from setA.
  for (uint32_t i = 0; i < words; ++i) d[i] |= (n->setC[i] & ~n->setB[i]) | (n->setB[i] & n->setA[i]);
}
void scFlowTransfer1(uint32_t* d, const ScBlockVisit*, const ScBlockVisit* n, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) d[i] &= (n->setC[i] & n->setA[i]) | n->setB[i];
}
void scFlowTransfer2(uint32_t* d, const ScBlockVisit*, const ScBlockVisit* n, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) d[i] |= (~n->setB[i] & n->setC[i]) | ~n->setA[i];
}
// The only problem that reads the block being solved as well.
void scFlowTransfer3(uint32_t* d, const ScBlockVisit* solved, const ScBlockVisit* n, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) d[i] &= (~n->setA[i] & n->setC[i]) | solved->setB[i];
}
void scFlowTransfer4(uint32_t* d, const ScBlockVisit*, const ScBlockVisit* n, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) d[i] &= (~n->setA[i] & n->setC[i]) | n->setB[i];
}
void scFlowTransfer5(uint32_t* d, const ScBlockVisit*, const ScBlockVisit* n, uint32_t words) {
  // setB wins here: an element in both setA and setB is cleared.
  for (uint32_t i = 0; i < words; ++i) d[i] &= (n->setC[i] | n->setA[i]) & ~n->setB[i];
}

void scFlowMeetUnion(uint32_t* d, const uint32_t* s, const ScBlockVisit*, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) d[i] |= s[i];
}
void scFlowMeetIntersect(uint32_t* d, const uint32_t* s, const ScBlockVisit*, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) d[i] &= s[i];
}
// Elements in the solved block's setB stay as they are, matching scFlowTransfer3, so `solved` must
// not be null.
void scFlowMeetIntersectMasked(uint32_t* d, const uint32_t* s, const ScBlockVisit* solved, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) d[i] &= s[i] | solved->setB[i];
}

int32_t scFlowInitEmpty(uint32_t* set, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) set[i] = 0;
  return 0;
}
int32_t scFlowInitFull(uint32_t* set, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) set[i] = 0xFFFFFFFFu;
  return -1;
}

// A row's position equals its id. Each init is neutral under its row's meet: empty for union, full
// for intersection.
const ScDataflowProblem kScDataflowProblemTable[kScDataflowProblems] = {
    {0, 0, scFlowTransfer0, scFlowMeetUnion, scFlowInitEmpty},
    {1, 0, scFlowTransfer1, scFlowMeetIntersect, scFlowInitFull},
    {2, 0, scFlowTransfer2, scFlowMeetUnion, scFlowInitEmpty},
    {3, 0, scFlowTransfer3, scFlowMeetIntersectMasked, scFlowInitFull},
    {4, 0, scFlowTransfer4, scFlowMeetIntersect, scFlowInitFull},
    {5, 0, scFlowTransfer5, scFlowMeetIntersect, scFlowInitFull},
};

}  // namespace zticd
