// Reference interpreter of model-4 token programs (version token with the
// major model 4 or 5, program type 0 pixel or 1 vertex, then the length
// token), written from the published semantics of the format: the oracle
// that the compiler's words for such programs, run by the adapter's shader
// core, are compared with. Test support only.
//
// Registers are untyped 32-bit words, four per register, by file and
// number as in the Direct3D-9 interpreter (d3d9_token_interpreter.h): the
// caller fills inputs and constant buffers, runs, and reads outputs; the
// sampler callback is the same record. It runs the declarations (temps,
// indexable temps, inputs, outputs, constant buffers, samplers, resources,
// global flags, the immediate constant buffer; comments are skipped), the
// float arithmetic, comparison and conversion opcodes, the integer and bit
// opcodes (IMUL and UMUL with both halves, IMAD, UMAD, UDIV with the
// remainder), MOVC, SAMPLE and SAMPLE_L through the callback (also
// SAMPLE_B, SAMPLE_D, SAMPLE_C, SAMPLE_C_LZ, LD and texel offsets through the model-4 one), and the flow
// control if/else/endif, loop/endloop, break(c), continue(c), ret(c) and
// discard, with swizzles, masks, negate and absolute modifiers, saturate
// and relative indexing; and the system's extended opcodes for the GLSL
// built-ins pow, exp, log, sign, mod, mix, step, smoothstep, cross,
// normalize of two to four components, any and all, the clamp to [0, s1] and the division of
// sign-and-magnitude integers. Any other opcode, operand type or index form
// stops the run with a message naming it.
#pragma once

#include <cstdint>

#include "d3d9_token_interpreter.h"

namespace zttest {

constexpr uint32_t kModel4Temps = 256;
constexpr uint32_t kModel4Inputs = 32;
constexpr uint32_t kModel4Outputs = 32;
constexpr uint32_t kModel4ConstantBuffers = 14;
constexpr uint32_t kModel4ConstantEntries = 1024;
constexpr uint32_t kModel4IndexableArrays = 8;
constexpr uint32_t kModel4IndexableEntries = 256;

struct Model4Instruction {
  uint32_t opcode;    // bits 0-10 of the opcode token
  uint32_t controls;  // bits 11-23
  uint32_t first;     // index of its first operand token (after extended opcode tokens)
  uint32_t end;       // index of the token after the instruction
  uint32_t match;     // flow control: the matching else / end / loop start
  uint32_t offsets;   // the sample controls' texel offsets: u, v, w in 4-bit fields
};

// One sampling instruction as the model-4 sampler callback gets it: the
// opcode (SAMPLE 69, SAMPLE_B 74, SAMPLE_L 72, SAMPLE_D 73, LD 45, and the
// comparisons SAMPLE_C 70 and SAMPLE_C_LZ 71), the resource register's
// number, the coordinate words (LD: integers, the level in w), the bias or
// level, a comparison's reference, the two gradients and the constant
// texel offsets. The callback compares for the comparison opcodes.
struct Model4Sample {
  uint32_t opcode;
  uint32_t unit;
  uint32_t coord[4];
  float lod;
  float reference;
  float dx[4], dy[4];
  int32_t offset[3];
};

struct Model4Sampler {
  void* context = nullptr;
  // Samples into `out`; false stops the run.
  bool (*sample)(void* context, const Model4Sample& s, float out[4]) = nullptr;
};

struct Model4Machine {
  // Register files, four 32-bit components each (floats by their bits).
  uint32_t temp[kModel4Temps][4] = {};
  uint32_t input[kModel4Inputs][4] = {};
  uint32_t output[kModel4Outputs][4] = {};
  uint32_t indexable[kModel4IndexableArrays][kModel4IndexableEntries][4] = {};
  uint32_t constant[kModel4ConstantBuffers][kModel4ConstantEntries][4] = {};
  // SAMPLE and SAMPLE_L call it with the resource register's number as the
  // unit (kTokenSampleImplicit, or kTokenSampleLevel with the level).
  TokenSampler sampler;
  // When set, every sampling instruction (SAMPLE, SAMPLE_B, SAMPLE_L,
  // SAMPLE_D, LD, with their texel offsets) calls it instead.
  Model4Sampler sampler4;
  uint32_t stepLimit = 1u << 20;
  // Results.
  bool discarded = false;
  uint32_t steps = 0;
  char error[128] = {};
  // Working storage of one run.
  Model4Instruction code[kTokenMaxInstructions];
  uint32_t count = 0;
  const uint32_t* immediateConstants = nullptr;  // the program's immediate constant buffer
  uint32_t immediateEntries = 0;
};

// Runs the program of `count` tokens (version token first; the length
// token gives the tokens it holds) on the machine's registers. False with
// m->error set when the program is malformed or uses what the interpreter
// does not run.
bool model4Run(const uint32_t* tokens, uint32_t count, Model4Machine* m);

}  // namespace zttest
