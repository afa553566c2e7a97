// The ARB program assembler's records: the caller's request, the
// per-assembly context with its node pools, the parse state, symbols,
// bindings, operands and instructions. One assembly runs at a time in the
// process (the scanner keeps its state in process-wide storage).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zticd {

constexpr uint32_t kPasmVertexKind = 0xFFFE;
constexpr uint32_t kPasmFragmentKind = 0xFFFF;

// Built zero-filled by the caller on its stack.
struct PasmRequest {
  uint32_t reserved;
  const char* text;          // not zero-terminated
  uint32_t textLength;
  char* message;             // formatted error message
  int32_t errorIndex;        // -1 when the program assembled
  uint32_t messageCapacity;  // bytes the caller takes from message
  void* bindings;            // 256 records of 24 bytes
  uint32_t* inputs;          // 32 input declarations
  uint32_t* textureUnits;    // fragment: 16 words
  uint32_t* outputMasks;     // vertex: 8 words
  uint32_t options;          // vertex: bit 0 weight as generic attribute 1
  uint32_t bindingCount;
  uint32_t inputCount;
  uint32_t textureUnitCount;
  uint32_t texcoordMask;
  uint32_t* tokens;          // private-heap block the caller frees
  uint32_t tokenBytes;
  uint32_t outputMaskCount;
  int32_t errorPosition;     // byte offset of the error in the text; -1 when the program assembled
};

// Node kinds of the pools.
enum PasmNodeKind : uint32_t {
  kPasmNodeString = 0,
  kPasmNodeBindingItem = 1,
  kPasmNodeParamElement = 2,
  kPasmNodeSymbol = 3,
  kPasmNodeSource = 4,
  kPasmNodeWritten = 5,
  kPasmNodeInstruction = 6,
  kPasmNodeParamBinding = 7,
  kPasmNodeLiteralRef = 8,
  kPasmNodeVertexItem = 9,
  kPasmNodeVertexBinding = 10,
  kPasmNodeRelative = 11,
  kPasmNodeRegisterList = 12,
  kPasmNodeInputDecl = 13,
  kPasmNodeUse = 14,
  kPasmNodeToken = 15,
  kPasmNodeTextureRef = 16,
  kPasmNodeTextureUnit = 17,
  kPasmNodeOutputMask = 18,
  kPasmNodeKindCount = 19,
};

enum : uint32_t {
  kPasmPoolSingleBlock = 0x1,
  kPasmPoolVariableCount = 0x8,
  kPasmPoolCopyOnGrowth = 0x10,
};

struct PasmKindInfo {
  uint32_t flags;
  uint32_t shift;
  uint32_t elementSize;
};
extern const PasmKindInfo pasmKindTable[kPasmNodeKindCount];

struct PasmPoolBlock {
  uint8_t* base;
  uint8_t* limit;   // base + storage bytes - element size
  uint8_t* cursor;  // element handed out last
  uint32_t shift;
  uint32_t used;    // variable-count kinds
  PasmPoolBlock* next;
};

struct PasmContext;

struct PasmPoolSet {
  PasmContext* owner;
  PasmPoolBlock* heads[kPasmNodeKindCount];
  void* (*alloc)(uint32_t bytes);
  void (*free)(void* block);
};

// Symbol types.
enum : uint32_t {
  kPasmSymOption = 1,
  kPasmSymAttribute = 2,
  kPasmSymParameter = 4,
  kPasmSymTemporary = 8,
  kPasmSymOutput = 16,
  kPasmSymAlias = 32,
  kPasmSymAddress = 64,
  kPasmSymSampler = 128,
};

constexpr uint32_t kPasmMaxItems = 5;

// One item of a binding path: kind and argument word (form byte 1 single
// index or 2 range, index byte, first-index byte, last-index byte).
struct PasmBindingItem {
  uint32_t kind;
  uint32_t argument;
  PasmBindingItem* next;
};

struct PasmSymbol;

// One element of a parameter (or a fragment attribute/result binding).
struct PasmParamElement {
  uint32_t reg;
  uint32_t regCount;
  uint32_t isBinding;  // 1 state or program binding, 0 literal
  PasmBindingItem* items;
  float values[4];
  PasmSymbol* owner;
  PasmParamElement* next;
};

// Vertex bindings of attributes, outputs, temporaries and address registers.
constexpr uint32_t kPasmRelativeRead = 1u << 30;
constexpr uint32_t kPasmDeclaredArray = 1u << 31;
struct PasmVertexBinding {
  uint32_t kind;
  uint32_t slot;
  uint32_t elementCount;  // with kPasmRelativeRead and kPasmDeclaredArray
  uint32_t* registers;
};

struct PasmUse {
  uint32_t reg;
  uint32_t count;
};

struct PasmSymbol {
  char* name;
  uint32_t type;
  uint32_t reg;
  uint32_t regType;
  uint32_t elementCount;
  PasmParamElement* elements;
  PasmVertexBinding* binding;
  PasmSymbol* aliasOf;
  PasmUse* uses;
  uint32_t inputSlot;
  uint32_t flags;  // bit 0: temporary touched after the first full colour write
  PasmSymbol* previous;
  PasmSymbol* next;
};

struct PasmRelative {
  PasmSymbol* address;
  int32_t offset;
};

struct PasmSource {
  PasmSymbol* symbol;
  uint32_t index;
  uint8_t swizzle[4];  // 0-3 x-w, 4 zero, 5 one, +0x10 negated (SWZ)
  uint32_t negate;
  uint32_t addressComponent;
  PasmRelative* relative;
};

struct PasmWritten {
  PasmSymbol* symbol;
  uint32_t index;
  uint32_t mask;  // bit 0 x .. bit 3 w
};

struct PasmInstruction {
  uint32_t programKind;
  uint32_t opcode;
  uint32_t flags;    // bit 0 saturate
  uint32_t control;  // 1 TXP, 2 TXB
  PasmWritten* written;
  uint32_t sourceCount;
  PasmSource* sources[4];
  uint8_t textureUnit;
  uint8_t textureTarget;
  uint32_t samplerType;
  uint32_t coordMask;
  uint32_t extendedSwizzle;
  PasmInstruction* previous;
  PasmInstruction* next;
};

struct PasmHashSlot {
  const char* key;  // null: empty; (const char*)1: removed
  PasmSymbol* value;
};

struct PasmSymbolTable {
  PasmHashSlot* slots;  // after an 8-byte prefix holding the slot count
  uint32_t log2Size;
  uint32_t mask;
  uint32_t threshold;
  uint32_t entries;
  PasmSymbol* first;  // first element of pool kind 3
  PasmSymbol* last;
};

struct PasmInstructionList {
  PasmContext* owner;
  PasmInstruction* head;
  PasmInstruction* tail;
  PasmInstruction* current;
  void* textureBase;
  uint32_t textureCount;
  uint32_t* tokenBase;
  uint32_t tokenCount;
};

// Vertex parser scratch, reset at the start of every vertex program.
struct PasmVertexScratch {
  uint32_t declarationMode;
  uint32_t temporariesDeclared;
  uint32_t addressDeclared;
  PasmBindingItem* itemList;
  uint8_t attributeSlots[32];  // 0 free, 1 conventional, 2 generic
  uint32_t identifierLength;
  uint32_t negativeRewrites;
  int32_t internalTemporaries[3];
  PasmSymbol* rewriteTemporaries[3];
  PasmSymbol* addressCopy;  // internal temporary that keeps A.x readable
  uint32_t positionInvariant;
};

struct PasmParseState {
  PasmContext* owner;
  uint32_t (*parse)(PasmContext* context);
  void (*restartScanner)(PasmContext* context);
  char* text;
  uint32_t textLength;
  uint32_t readPosition;
  int32_t errorIndex;
  char* errorToken;  // 257 bytes, at most 256 characters
  uint32_t errorLine;
  uint32_t errorColumn;
  int32_t errorOffset;  // byte offset of the token the error was found at; -1: none
  PasmVertexScratch* vertexScratch;
};

// Fog modes of the fragment fog options.
enum : uint32_t { kPasmFogLinear = 1, kPasmFogExp = 2, kPasmFogExp2 = 4 };

struct PasmOutput {
  uint32_t usesExtendedSwizzle;
  // Fragment colour outputs and options.
  uint32_t fogMode;
  uint32_t drawBuffers;
  PasmSymbol* colorOutputs[8];
  uint32_t colorWriteMask[8];
  uint32_t colorWritten[8];
  uint32_t partialColorWrite;
  uint32_t fullColorWrite;
  // Register assignment's results, read out through pasmGetCount.
  PasmContext* context;
  uint8_t* bindingBase;  // ArbParamBinding records
  uint8_t* bindingLast;  // null: none
  uint32_t constRegisters;
  PasmParamElement** literalBase;
  uint32_t literalCount;
  uint32_t* inputBase;
  uint32_t* inputLast;
  uint32_t* unitBase;  // fragment: 16 texture-unit words
  uint32_t* unitLast;
  uint32_t temporaries;
  uint32_t addressRegisters;
  uint32_t relativeRewritten;
  uint32_t texcoordMask;
  uint32_t* outputMaskBase;  // vertex: 8 words
};

struct PasmContext {
  uint32_t programKind;
  PasmSymbolTable* symbols;
  PasmInstructionList* instructions;
  PasmPoolSet* pools;
  PasmParseState* parse;
  PasmOutput* output;
  uint32_t options;
};

// Message table indexes.
enum : int32_t {
  kPasmErrSyntax = 0,
  kPasmErrDuplicate = 1,
  kPasmErrKeyword = 2,
  kPasmErrUndefined = 3,
  kPasmErrRange = 4,
  kPasmErrRangeOrder = 5,
  kPasmErrArrayNotInitialized = 6,
  kPasmErrArrayTooSmall = 7,
  kPasmErrAttributeAlias = 8,
  kPasmErrRegisterType = 9,
  kPasmErrSwizzle = 10,
  kPasmErrWriteMask = 11,
  kPasmErrScalar = 12,
  kPasmErrEmpty = 13,
  kPasmErrConstants = 14,
  kPasmErrTemporaries = 15,
  kPasmErrFixedPool = 16,
  kPasmErrSymbolUsage = 17,
  kPasmErrDividable = 18,
  kPasmErrAddress = 19,
  kPasmErrUnsupported = 20,
  kPasmMessageCount = 21,
};
extern const char* const pasmMessages[kPasmMessageCount];

uint32_t pasmAssembleVertexProgram(PasmRequest* request);
uint32_t pasmAssembleFragmentProgram(PasmRequest* request);
PasmContext* pasmCreateContext(uint32_t programKind, const PasmRequest* request);
void pasmDestroyContext(PasmContext* context);
// Low 16 bits: kind; high 16 bits: element count of a variable-count kind.
void* pasmAllocNode(uint32_t kindAndCount, PasmContext* context);
void* pasmAlloc(uint32_t bytes);
void pasmFree(void* block);
void pasmFormatErrors(PasmContext* context, PasmRequest* request);

// Sets the first error of the assembly (later ones are ignored).
void pasmSetError(PasmContext* context, int32_t index, uint32_t line, uint32_t column);
// The same, found at `at` in the text copy (its byte offset is the error
// position the program queries read).
void pasmSetErrorAt(PasmContext* context, int32_t index, uint32_t line, uint32_t column, const char* at);

}  // namespace zticd
