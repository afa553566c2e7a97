// Reference interpreter of Direct3D-9 token programs (vertex 0xFFFE02xx and
// 0xFFFE03xx, pixel 0xFFFF0104, 0xFFFF02xx and 0xFFFF03xx), written from the published
// semantics of the token format: the oracle that the compiler's words, run
// by the adapter's shader core, are compared with. Test support only.
// Where the format leaves the rounding open it rounds as the core's words
// do: mad and dot products once, crs as a multiply and a multiply-add, lrp
// as an add and a multiply-add.
//
// It runs the arithmetic, texture and flow-control instructions of models 2
// and 3 and the driver's own opcodes that the ARB program assembler writes
// (101 arl, 102 dph, 103 floor, 104 extended swizzle, 105 sine, 106 cosine,
// 107 slt, 109 lit with greater-or-equal tests, whose z is the fixed-function
// spot factor); any other opcode and predication stop the run with a
// message. Pixel 1.4 programs run with their phase marker, texcrd and texld
// (the sampler is the written register's number; the _dz and _dw source
// modifiers divide x and y by z or w) and co-issue (an instruction with bit
// 30 runs in parallel with the one before it: both read the registers as
// they were before the pair); co-issue in other versions stops the run.
// Model-4 programs have their own front end (model4_token_interpreter.h,
// model4Run) and are refused by this one's version check.
#pragma once

#include <cstdint>

namespace zttest {

// Register types of the token format (and the driver's fog output, 20, and
// the pixel programs' fog coordinate input, 21).
constexpr uint32_t kTokenRegisterTypes = 22;
constexpr uint32_t kTokenRegisters = 256;
constexpr uint32_t kTokenMaxInstructions = 1024;

// How a texture instruction asks for its level of detail.
enum TokenSampleMode : uint32_t {
  kTokenSampleImplicit = 0,  // texld
  kTokenSampleProjected = 1, // texldp: coordinates already divided by w
  kTokenSampleBias = 2,      // texldb: lod = w
  kTokenSampleLevel = 3,     // texldl: lod = w
  kTokenSampleGradients = 4, // texldd
};

struct TokenSampler {
  void* context = nullptr;
  // Samples sampler `unit` at `coord`; false stops the run.
  bool (*sample)(void* context, uint32_t unit, const float coord[4], uint32_t mode, float lod, float out[4]) = nullptr;
};

struct TokenInstruction {
  uint32_t opcode;
  uint32_t control;  // bits 16-23 of the instruction token
  uint32_t first;    // index of its first parameter token
  uint32_t length;   // parameter tokens
  uint32_t match;    // flow control: the matching else / end / loop start
  uint32_t coIssue;  // pixel 1.4: runs in parallel with the instruction before it
};

struct TokenMachine {
  // Registers by type and number, four components each (integers and
  // booleans have their own files).
  float reg[kTokenRegisterTypes][kTokenRegisters][4] = {};
  int32_t intConst[16][4] = {};
  bool boolConst[16] = {};
  bool predicate[4] = {};
  int32_t address[4] = {};
  int32_t loopCounter = 0;
  TokenSampler sampler;
  uint32_t stepLimit = 1u << 20;
  // Results.
  bool killed = false;
  uint32_t steps = 0;
  char error[128] = {};
  // Working storage of one run.
  TokenInstruction code[kTokenMaxInstructions];
  uint32_t count = 0;
};

// Runs the program of `count` tokens (version token first, end token last)
// on the machine's registers. False with m->error set when the program is
// malformed or uses what the interpreter does not run.
bool tokenRun(const uint32_t* tokens, uint32_t count, TokenMachine* m);

}  // namespace zttest
