// The walk over a model-4 token program that finds its colour outputs and
// the instructions that write them.
#include "hw/programs/hw_colour_clamp_tokens.h"

#include <cstring>

namespace zticd {

namespace {

constexpr uint32_t kOpcodeMask = 0x7FF;
constexpr uint32_t kOpCustomData = 0x35;
constexpr uint32_t kOpDclOutputSiv = 0x67;
constexpr uint32_t kFirstDeclaration = 0x58;
constexpr uint32_t kLastDeclaration = 0x6A;
constexpr uint32_t kExtendedBit = 0x80000000u;
constexpr uint32_t kSaturateBit = 1u << 13;
constexpr uint32_t kOperandOutput = 2;
constexpr uint32_t kFirstColourName = 258;
constexpr uint32_t kColourNames = 4;
constexpr uint32_t kHeaderTokens = 2;

uint32_t lengthOf(const uint32_t* tokens, uint32_t at, uint32_t end) {
  const uint32_t t = tokens[at];
  if ((t & kOpcodeMask) == kOpCustomData) return at + 1 < end ? tokens[at + 1] : 0;
  return t >> 24 & 0x7F;
}

// The output register the operand at `at` names with one immediate index,
// or -1 for any other operand (another type, a relative or 64-bit index).
int32_t outputRegister(const uint32_t* tokens, uint32_t at, uint32_t end) {
  if (at >= end) return -1;
  const uint32_t operand = tokens[at];
  const uint32_t type = operand >> 12 & 0xFF, dimension = operand >> 20 & 0x3, representation = operand >> 22 & 0x7;
  if (type != kOperandOutput || dimension != 1 || representation != 0) return -1;
  uint32_t index = at + 1;
  if (operand & kExtendedBit) {
    while (index < end && (tokens[index] & kExtendedBit)) ++index;
    ++index;
  }
  if (index >= end || tokens[index] >= 32) return -1;
  return static_cast<int32_t>(tokens[index]);
}

// The first operand of the instruction at `at`, past its extended opcode
// tokens.
uint32_t firstOperand(const uint32_t* tokens, uint32_t at, uint32_t end) {
  uint32_t k = at;
  while (k < end && (tokens[k] & kExtendedBit)) ++k;
  return k + 1;
}

// Calls `visit(at, end)` for every instruction; false when a length runs
// past the stream or is 0.
template <typename Visit>
bool walk(const uint32_t* tokens, uint32_t count, Visit visit) {
  if (!tokens || count < kHeaderTokens) return false;
  const uint32_t end = tokens[1] && tokens[1] <= count ? tokens[1] : count;
  for (uint32_t at = kHeaderTokens; at < end;) {
    const uint32_t length = lengthOf(tokens, at, end);
    if (length == 0 || length > end - at) return false;
    visit(at, at + length);
    at += length;
  }
  return true;
}

}  // namespace

uint32_t hwColourOutputRegisters(const uint32_t* tokens, uint32_t count) {
  uint32_t registers = 0;
  const bool whole = walk(tokens, count, [&](uint32_t at, uint32_t end) {
    if ((tokens[at] & kOpcodeMask) != kOpDclOutputSiv) return;
    const uint32_t operand = firstOperand(tokens, at, end);
    const int32_t reg = outputRegister(tokens, operand, end);
    // The name follows the operand's one index.
    const uint32_t name = operand + 2 < end ? tokens[operand + 2] : 0;
    if (reg >= 0 && name >= kFirstColourName && name < kFirstColourName + kColourNames) registers |= 1u << reg;
  });
  return whole ? registers : 0;
}

bool hwSaturateColourWrites(const uint32_t* tokens, uint32_t count, uint32_t registers, uint32_t* out) {
  if (!out || !tokens) return false;
  std::memcpy(out, tokens, count * sizeof *tokens);
  return walk(tokens, count, [&](uint32_t at, uint32_t end) {
    const uint32_t opcode = tokens[at] & kOpcodeMask;
    if (opcode == kOpCustomData || (opcode >= kFirstDeclaration && opcode <= kLastDeclaration)) return;
    const int32_t reg = outputRegister(tokens, firstOperand(tokens, at, end), end);
    if (reg >= 0 && (registers >> reg & 1)) out[at] |= kSaturateBit;
  });
}

}  // namespace zticd
