// The adapter's shader core: loads a program of 64-bit instruction words
// from GPU memory, decodes each word once into a fixed-size record, and runs
// the decoded program for one invocation (a vertex, a pixel or a geometry
// primitive) over its register files. Nothing here allocates: a program and
// an invocation are caller-owned records of fixed size.
#pragma once

#include <cstdint>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

// Register files as the words name them (file field of an operand).
enum ShaderFile : uint8_t {
  kShaderFilePredicate = 0,  // predicates and special registers
  kShaderFileInput = 1,      // special input registers
  kShaderFileGeneral = 2,    // general registers (temporaries, inputs, outputs)
  kShaderFileConstant = 3,
};

// Scalar form: register numbers name single components (4n + c), and a word
// computes the component its operands name and the scalar component count
// (bits 61-62) of components after it; vector form (geometry programs): register numbers name
// whole registers, sources read through swizzle slots.
enum ShaderForm : uint8_t { kShaderScalar = 0, kShaderVector = 1 };

// What a decoded word does (the execution switch).
enum ShaderExec : uint8_t {
  kExecAlu = 0,     // per-component result of the operation class
  kExecDot,         // dot product of 2, 3 or 4 components
  kExecSelect,      // 0x1035 swizzle select (vector form), quad-lane read (scalar form)
  kExecLiteral,     // 0x1F80 literal load
  kExecJump,        // 0x1F90 jump or program end
  kExecBranch,      // 0x1800 / 0x1A00 compare and branch
  kExecWait,        // 0x1FF0
  kExecSample,      // 0x1F00-0x1F60
  kExecEmit,        // 0x1000-0x1002
  kExecIndex,       // 0x103C index load: the result and the address register
  kExecLoad,        // 0x103F structured memory load
  kExecStore,       // 0x1044 structured memory store
  kExecScratchSave, // 0x103B a register's components into a scratch slot
  kExecScratchLoad, // 0x103A a scratch slot's components into a register
  kExecCall,        // 0x1900 / 0x1B00 compare and call
  kExecLoopEnd,     // 0x1C00 back to the loop's start while a predicate holds
  kExecSkip,        // 0x1D00 forward over code while a predicate holds
  kExecReturn,      // 0x102D back to the word after the last call
};

struct ShaderOperand {
  uint16_t reg;      // register number (scalar form: component index 4n + c)
  uint8_t file;      // ShaderFile
  uint8_t mod;       // 0 none, 1 negate, 2 absolute, 3 negated absolute
  uint8_t slot;      // vector form: swizzle slot
  uint8_t component; // scalar form constant: component
  uint8_t present;
  uint8_t pad;
};

struct ShaderInstr {
  uint32_t lo, hi;        // the word as stored
  uint32_t opcodeWord;    // the operation's opcode word (0 when unknown)
  uint16_t op;            // 13-bit operation field
  uint8_t exec;           // ShaderExec
  uint8_t alu;            // operation class index (shader_alu.cpp)
  ShaderOperand src[3];
  ShaderOperand dst;
  uint8_t hasDst;
  uint8_t saturate;
  uint8_t shift;          // result shift code (0-3)
  uint8_t writeMask;      // vector form; scalar form: 1
  uint8_t predReg;        // scalar form: predicate register (bits 57-59)
  uint8_t predNegate;
  uint8_t groupNext;      // bit 63: the next word belongs to the same issue group
  uint8_t condition;      // compare condition code
  uint8_t isSigned;       // integer variant bit
  uint8_t scalarComponent;  // scalar form: components computed after the named one (0-3)
  uint8_t texture;        // sample: texture index
  uint8_t sampler;        // sample: sampler index
  uint8_t sampleMask;     // sample: written components
  int8_t texelOffset[3];
  int8_t shiftAmount;     // 6-bit shift of the integer add and logic family
  uint8_t integer;        // sources read as integers (no denormal flush)
  uint8_t copy;           // a copy word (no denormal flush)
  uint16_t srcIndex[3];   // scalar form: the word of the source's file it reads
  uint32_t immediate;     // 16-bit or 6-bit immediate, or the literal
  int32_t branch;         // branch offset in words
  uint8_t indexed;        // bit 28 of a word with opcode bit 30: source 0 is read at the address register
  uint8_t slotIndexed;    // bit 28 of a scratch load or save: its slot is offset by an index register
};

constexpr uint32_t kShaderMaxInstructions = 4096;
constexpr uint32_t kShaderRegisterWords = 1024;  // 256 four-component registers
constexpr uint32_t kShaderScratchWords = 1024;   // 256 four-component scratch slots
constexpr uint32_t kShaderMaxGroup = 8;
constexpr uint32_t kShaderCallDepth = 32;  // nested calls a run keeps return addresses for

// Why a load or a run stopped.
enum ShaderStatus : uint32_t {
  kShaderOk = 0,
  kShaderUnknownWord = 1,     // the model cannot interpret the word
  kShaderUnreadable = 2,      // the word's address is not mapped
  kShaderTooLong = 3,         // no end word within kShaderMaxInstructions
  kShaderBranchOutside = 4,   // a branch leaves the program
  kShaderStepLimit = 5,       // the run exceeded its step budget
  kShaderGroupTooLong = 6,    // an issue group of more than kShaderMaxGroup words
  kShaderTextureFault = 7,    // a sample names a view the model cannot read
  kShaderCallTooDeep = 8,     // more than kShaderCallDepth nested calls
  kShaderScratchFault = 9,    // a scratch slot past the invocation's region
};

struct ShaderFault {
  uint32_t status = kShaderOk;
  uint64_t address = 0;   // GPU address of the word
  uint32_t lo = 0, hi = 0;
  char text[160] = {};    // the log line
};

// GPU memory as the core reads it.
struct ShaderMemory {
  void* context = nullptr;
  // Reads `bytes` bytes at `address`; false when unmapped.
  bool (*read)(void* context, uint64_t address, void* out, uint32_t bytes) = nullptr;
  // Local memory, addresses [0, hostBytes): read there directly, without
  // the call (the texels of a sample).
  const uint8_t* host = nullptr;
  uint64_t hostBytes = 0;
};

struct ShaderProgram {
  uint8_t form = kShaderScalar;
  uint64_t base = 0;
  uint32_t count = 0;
  // Vector form: the swizzle slot tables per source position (slot 0 of each
  // is the identity unless the program sets it).
  uint8_t swizzle[3][16][4] = {};
  // The predicate-file words any word of the program may write, first and
  // last (first > last: none); set by the loads.
  uint16_t predicateFirst = 1, predicateLast = 0;
  // Some word saves to or loads from scratch slots; set by the loads.
  uint8_t usesScratch = 0;
  ShaderInstr code[kShaderMaxInstructions] = {};
};

// The texture state a sample reads: the four descriptor words of a texture
// view (A, W, D, E), the sampler words 0-2 and the border colour.
struct ShaderTexture {
  uint32_t view[4];
};
struct ShaderSampler {
  uint32_t word[3];
  float border[4];
};

struct ShaderEmitSink {
  void* context = nullptr;
  // Called on EMIT with the general registers as they are; false stops.
  bool (*emit)(void* context, const uint32_t* general) = nullptr;
  bool (*cut)(void* context) = nullptr;
};

// The coordinates the implicit-level samples of one run read, in order: a
// pixel's quad neighbours record theirs, and the pixel's own samples take
// the differences as their gradients.
constexpr uint32_t kShaderQuadSamples = 16;
// And the values the quad-lane reads of one run read in their own lane, in
// order: the pixel's own reads take the k-th of the lane they name.
constexpr uint32_t kShaderQuadLaneReads = 64;
struct ShaderQuadRecord {
  uint32_t count = 0;
  uint32_t coord[kShaderQuadSamples][4] = {};
  uint32_t laneReads = 0;
  uint32_t lane[kShaderQuadLaneReads] = {};
};

// What the texture unit learnt from a view's descriptor words, kept for the
// next sample of the same words (shader_texture.h).
struct ShaderViewCache;

// The texture numbers of a sample word from which the buffers count.
constexpr uint32_t kShaderBufferTextureFirst = 16;

struct ShaderInvocation {
  uint32_t general[kShaderRegisterWords] = {};
  uint32_t input[kShaderRegisterWords] = {};
  uint32_t predicate[kShaderRegisterWords] = {};
  const uint32_t* constants = nullptr;  // kShaderRegisterWords words
  const ShaderTexture* textures = nullptr;
  uint32_t textureCount = 0;
  const ShaderSampler* samplers = nullptr;
  uint32_t samplerCount = 0;
  // Buffers of 16-byte records: a fetch (0x1F40) of texture number
  // kShaderBufferTextureFirst + b reads record x of the buffer at
  // buffers[b], its four words as they are (0: not bound).
  const uint32_t* buffers = nullptr;
  uint32_t bufferCount = 0;
  ShaderMemory memory;
  ShaderEmitSink sink;
  uint32_t stepLimit = 1u << 20;
  // Results of a run.
  uint64_t steps = 0;   // words executed
  bool killed = false;  // the pixel's live mask (predicate 7) ended cleared
  uint32_t address = 0; // the address register the index load sets
  // Structured memory the load and store words address, in 32-bit words
  // (addresses at or past `structuredWords` read 0 and drop stores).
  uint32_t* structured = nullptr;
  uint32_t structuredWords = 0;
  // Quad derivatives: a run with `record` set writes the coordinates of its
  // implicit-level samples (0x1F00, 0x1F10, 0x1F50) there; a run with both
  // neighbours set (the horizontal and the vertical one of its 2x2 quad)
  // takes the level of detail of its k-th such sample from the differences
  // to their k-th coordinates, as the gradient form does. Without them the
  // level is the sampler's bias alone.
  // A quad-lane read (0x1035 in scalar form) of a run with `record` set
  // writes the value it reads in its own lane there; the pixel's own run
  // reads lane L of its quad from the neighbour across (lane ^ L: 1 the
  // horizontal, 2 the vertical, 3 the diagonal one), its own value where
  // that neighbour is not set or recorded fewer reads.
  ShaderQuadRecord* record = nullptr;
  const ShaderQuadRecord* neighbour[3] = {nullptr, nullptr, nullptr};
  uint32_t quadLane = 0;         // the pixel's lane in its quad: column + 2 row
  uint32_t implicitSamples = 0;  // implicit-level samples of the current run
  uint32_t laneReads = 0;        // quad-lane reads of the current run
  // The invocation's scratch slots, where a program saves registers it
  // needs again later (slot s, component c at 4s + c): its own (slots
  // wrap within them), or, when `scratchRegion` is set, the
  // `scratchRegionWords` words of its region in the scratch buffer a
  // draw is given (a slot past the region stops the run).
  uint32_t scratch[kShaderScratchWords] = {};
  uint32_t* scratchRegion = nullptr;
  uint32_t scratchRegionWords = 0;
  // Optional: the views of the textures decoded once for all the samples
  // of a draw (a view whose words changed is decoded again).
  ShaderViewCache* views = nullptr;
};

// Sets the invocation's predicate file to its start values (predicate 0
// and the live mask predicate 7, which unpredicated words name, set; the
// rest clear).
ZTPLAT_API void shaderResetPredicates(ShaderInvocation* inv);
// The same for an invocation whose predicates were reset and that since ran
// only `program`: only the words the program may write are cleared again.
ZTPLAT_API void shaderResetPredicatesAfter(const ShaderProgram& program, ShaderInvocation* inv);

// Decodes one word; false (and *fault filled) when the model cannot
// interpret it.
ZTPLAT_API bool shaderDecodeWord(uint32_t lo, uint32_t hi, uint8_t form, ShaderInstr* out);

// Reads and decodes a program from GPU memory at `base` up to and including
// its end word (a jump with offset 0), and on past it while a branch, call,
// loop end or skip already read targets a later word (the subroutines after
// the main program's end). False with *fault on failure.
ZTPLAT_API bool shaderLoadProgram(const ShaderMemory& memory, uint64_t base, uint8_t form, ShaderProgram* program,
                                  ShaderFault* fault);
// Decodes words already in host memory (tests and tools).
ZTPLAT_API bool shaderLoadWords(const uint32_t* words, uint32_t count, uint8_t form, ShaderProgram* program,
                                ShaderFault* fault);

// Runs a loaded program for one invocation. False with *fault when the run
// stops on a word (whose address the fault names).
ZTPLAT_API bool shaderRun(const ShaderProgram& program, ShaderInvocation* inv, ShaderFault* fault);

struct ZtAdapter;
// The same on an adapter: words and texels read through the engine's view of
// memory (local memory and the GART); a fault also stops the engine
// (kEngineShaderStopped) with the fault's text as its status line.
ZTPLAT_API bool adapterLoadShader(ZtAdapter* adapter, uint64_t address, uint8_t form, ShaderProgram* program,
                                  ShaderFault* fault);
ZTPLAT_API bool adapterRunShader(ZtAdapter* adapter, const ShaderProgram& program, ShaderInvocation* inv,
                                 ShaderFault* fault);

// Prints one word as "op.name dst, src0, src1, src2 [flags]" into out.
// Returns the length written (at most bytes - 1).
ZTPLAT_API uint32_t shaderDisassemble(uint32_t lo, uint32_t hi, uint8_t form, char* out, uint32_t bytes);

// The opcode word the 13-bit operation field names, 0 when none.
ZTPLAT_API uint32_t shaderOpcodeWordForField(uint32_t field);

// Per-component arithmetic (shader_alu.cpp), exposed for the disassembler
// and tests: the class index of an opcode word and its name.
ZTPLAT_API const char* shaderOpName(uint32_t opcodeWord);

}  // namespace ztplat
