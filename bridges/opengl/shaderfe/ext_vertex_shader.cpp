// EXT_vertex_shader on the GL side: the shader objects and their names, the
// symbols of the context and of the current shader, and the recording of a
// definition between glBeginVertexShaderEXT and glEndVertexShaderEXT into
// the context's instruction buffer, which the back end translates at the
// end of the definition.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/enables.h"
#include "glcore/name_table.h"
#include "shaderfe/evs_shaders.h"
#include "shaderfe/fe_shader_objects.h"

namespace zticd {

namespace {

// Records vertex shader definitions as typed instruction records and manages the shader objects
// they belong to. A recording call first passes recordingShader, then turns its ids into symbol
// records, compares their data types with the permitted signatures, and only then appends to the
// instruction buffer in gc->evs. imBeginVertexShaderEXT rewinds that buffer and sets the defining
// flag; imEndVertexShaderEXT clears the flag and hands a still valid shader to the back end. A
// refused call sets the invalid status on the current shader, which most recording calls then skip
// silently until a new definition begins. Binding, freeing and release go through shared templates
// parameterised by EvsObjectKind.
constexpr uint32_t kDirtyProgramWord = 8;
constexpr uint32_t kDirtyExtVertexShader = 0x1000;
// Index of the normal among the context's inputs; it must agree with imBindParameterEXT, which
// returns kEvsIdInput + 2 for GL_CURRENT_NORMAL.
constexpr uint32_t kNormalInput = 2;

NameTable* shaderNames(GlContext* gc) { return gc->names[kNamesExtVertexShaders]; }
bool defining(const GlContext* gc) { return gc->evs.definitionFlags & kEvsDefining; }
// The shader's inputs may differ from the last one's: the attributes a
// batch collects are chosen again.
void markShaderChanged(GlContext* gc) {
  gcDirtyMark(gc->dirty.gl, kDirtyProgramWord, kDirtyExtVertexShader);
  gcInvalidateArrayPaths(gc);
}

// Puts an object into its unbuilt state. The two local indices need kEvsNoLocal rather than 0,
// because 0 is the index of the first real local.
void initShaderObject(EvsShaderObject* shader, uint32_t name) {
  shader->refCount = 0;
  shader->status = 0;
  shader->hwRecord = nullptr;
  shader->name = name;
  shader->cachedLocalConstantIndex = kEvsNoLocal;
  shader->normalExpansionLocal = kEvsNoLocal;
  shader->usedInputMask = 0;
}

// Tells the shared shader-object templates how to handle this kind of object: which name space and
// dirty bit it uses, where the current and default objects live, and how to build, free and
// initialise one.
struct EvsObjectKind {
  using Object = EvsShaderObject;
  static constexpr int kNameSpace = kNamesExtVertexShaders;
  static constexpr uint32_t kDirtyBit = kDirtyExtVertexShader;
  // Returns a reference to the pointer, so the caller can replace the current shader as well as
  // read it.
  static Object*& current(GlContext* gc) { return gc->evs.current; }
  static Object* defaultShader(GlContext* gc) { return &gc->evs.defaultShader; }
  static int32_t build(GlContext* gc, Object* s) { return gc->hw.buildVertexShaderEXT(gc, s, 0); }
  static void freeHardware(GlContext* gc, Object* s) {
    // This hook is optional: a back end that leaves the entry null gets no call.
    if (gc->hw.freeVertexShaderEXT2) gc->hw.freeVertexShaderEXT2(gc, s);
  }
  static void init(Object* s, uint32_t name) { initShaderObject(s, name); }
};

// The entry check of the recording calls; null when the call records
// nothing. Insert and extract still run on an invalid shader.
EvsShaderObject* recordingShader(GlContext* gc, bool evenWhenInvalid = false) {
  // Both cases are errors of the caller, so they record GL_INVALID_OPERATION. The invalid-shader
  // case below returns null without an error, since the definition has already failed and
  // imEndVertexShaderEXT reports it.
  if (gc->batch.DeferredMode == kDeferredInBegin || !defining(gc)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return nullptr;
  }
  EvsShaderObject* shader = gc->evs.current;
  if (!evenWhenInvalid && (shader->status & kEvsStatusInvalid)) return nullptr;
  return shader;
}

EvsSymbol* markReferenced(EvsSymbol* symbol) {
  // Null passes straight through, so callers can wrap a lookup and test the result once.
  if (symbol) symbol->flags |= kEvsFlagReferenced;
  return symbol;
}

// A result symbol, marked referenced; null when the id names none.
EvsSymbol* resolveResult(GlContext* gc, uint32_t id) { return markReferenced(evsLookupSymbol(gc, id, true)); }

// An argument symbol, marked referenced. The normal (input 2) is read
// through a local that holds it with w = 0, generated and filled at its
// first use in the shader.
EvsSymbol* resolveArgument(GlContext* gc, uint32_t id) {
  // The lookup is repeated by the nested swizzle below with the same id, and that inner call must
  // get the real input record.
  EvsSymbol* symbol = evsLookupSymbol(gc, id, false);
  EvsShaderObject* shader = gc->evs.current;
  // The pending value stops endless recursion: imSwizzleEXT resolves the normal as its own source
  // and so comes back here. While the value is pending this test fails and the input itself is
  // returned.
  if (symbol == &gc->evs.inputs[kNormalInput] && shader->normalExpansionLocal != kEvsLocalPending) {
    if (shader->normalExpansionLocal == kEvsNoLocal) {
      // Must be set before imSwizzleEXT is called, or the nested resolve would start another
      // expansion.
      shader->normalExpansionLocal = kEvsLocalPending;
      const uint32_t local = gc->hw.genSymbolsEXT(gc, shader, GL_VECTOR_EXT, GL_LOCAL_EXT, GL_FULL_RANGE_EXT, 1);
      if (local == 0) {
        shader->normalExpansionLocal = kEvsNoLocal;  // no room: the normal is read as it is
        return markReferenced(symbol);
      }
      // Appends its own record at once. As callers resolve their arguments before appending, the
      // local is filled ahead of the instruction that reads it.
      imSwizzleEXT(local, id, GL_X_EXT, GL_Y_EXT, GL_Z_EXT, GL_ZERO_EXT);
      // The low bits of the id are the index into shader->locals; later reads of the normal go
      // directly to that record.
      shader->normalExpansionLocal = local & kEvsIndexMask;
    }
    symbol = &shader->locals[shader->normalExpansionLocal];
  }
  return markReferenced(symbol);
}

// Signatures: result type and up to three argument types, two bits each.
constexpr uint32_t S = kEvsTypeScalar, V = kEvsTypeVector, M = kEvsTypeMatrix;
// Packs the result type into bits 6-7 and the arguments into bits 4-5, 2-3 and 0-1. Arguments that
// are not used stay 0, so a call with one argument compares equal to a two-parameter sig().
constexpr uint16_t sig(uint32_t r, uint32_t a1, uint32_t a2 = 0, uint32_t a3 = 0) {
  return static_cast<uint16_t>(r << 6 | a1 << 4 | a2 << 2 | a3);
}

// What one operation accepts: the exact number of arguments and the list of type combinations.
struct OperationRule {
  uint8_t operands;
  // Number of valid entries in signatures; the array is sized for the longest list, the nine of
  // kMaddRule, and the rest are zero and must not be compared.
  uint8_t count;
  uint16_t signatures[9];
};

// By operation - GL_OP_INDEX_EXT.
const OperationRule kIndexRule = {2, 3, {sig(S, S, S), sig(V, S, V), sig(M, S, M)}};
const OperationRule kUnaryRule = {1, 3, {sig(S, S), sig(V, S), sig(V, V)}};
// The result may be a vector as well as a scalar.
const OperationRule kDotRule = {2, 2, {sig(S, V, V), sig(V, V, V)}};
const OperationRule kBinaryRule = {2, 5, {sig(S, S, S), sig(V, S, S), sig(V, S, V), sig(V, V, S), sig(V, V, V)}};
const OperationRule kMaddRule = {3,
                                 9,
                                 {sig(S, S, S, S), sig(V, S, S, S), sig(V, S, V, V), sig(V, V, S, V), sig(V, S, S, V),
                                  sig(V, V, V, S), sig(V, V, S, S), sig(V, S, V, S), sig(V, V, V, V)}};
const OperationRule kClampRule = {
    3, 6, {sig(S, S, S, S), sig(V, S, S, S), sig(V, V, S, S), sig(V, V, V, S), sig(V, V, S, V), sig(V, V, V, V)}};
const OperationRule kScalarUnaryRule = {1, 1, {sig(S, S)}};
const OperationRule kPowerRule = {2, 1, {sig(S, S, S)}};
const OperationRule kCrossRule = {2, 1, {sig(V, V, V)}};
const OperationRule kMatrixRule = {2, 1, {sig(V, M, V)}};
// Indexed by operation - GL_OP_INDEX_EXT, so the order must follow the GL enumerants: entry 0 is
// GL_OP_INDEX_EXT, entry 5 GL_OP_ADD_EXT and entry 23 GL_OP_MOV_EXT. Moving an entry would check
// operations against the wrong rule.
const OperationRule* const kOperationRules[24] = {
    &kIndexRule,       &kUnaryRule,       &kDotRule,         &kDotRule,         &kBinaryRule,      &kBinaryRule,
    &kMaddRule,        &kUnaryRule,       &kBinaryRule,      &kBinaryRule,      &kBinaryRule,      &kBinaryRule,
    &kClampRule,       &kUnaryRule,       &kUnaryRule,       &kScalarUnaryRule, &kScalarUnaryRule, &kPowerRule,
    &kScalarUnaryRule, &kScalarUnaryRule, &kBinaryRule,      &kCrossRule,       &kMatrixRule,      &kUnaryRule,
};

bool signatureListed(const OperationRule& rule, uint16_t s) {
  for (uint32_t i = 0; i < rule.count; ++i)
    if (rule.signatures[i] == s) return true;
  return false;
}

// Checks an operation call and fills its record's symbols; false when the
// call is refused.
bool evsCheckShaderOp(GlContext* gc, uint32_t op, uint32_t result, const uint32_t* args, uint32_t count,
                      EvsSymbol** resultSymbol, EvsSymbol** argSymbols) {
  // Keeps the table index within 0-23; an unsigned op below the first enumerant would otherwise
  // wrap to a huge index.
  if (op < GL_OP_INDEX_EXT || op > GL_OP_MOV_EXT) return false;
  const OperationRule& rule = *kOperationRules[op - GL_OP_INDEX_EXT];
  // Each operation has one arity, so an addition sent through imShaderOp1EXT or imShaderOp3EXT is
  // refused before any symbol is touched.
  if (rule.operands != count) return false;
  *resultSymbol = resolveResult(gc, result);
  if (!*resultSymbol) return false;
  // Zeros for missing arguments match the default parameters of sig().
  uint32_t types[3] = {0, 0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    // May append a swizzle record when the argument is the normal, so this has to run before the
    // caller appends its own record.
    argSymbols[i] = resolveArgument(gc, args[i]);
    if (!argSymbols[i]) return false;
    types[i] = evsDataType(argSymbols[i]->flags);
  }
  // Types can be compared only after all symbols are resolved. Referenced flags set up to here
  // stay set even when the call is refused.
  if (!signatureListed(rule, sig(evsDataType((*resultSymbol)->flags), types[0], types[1], types[2]))) return false;
  if (op == GL_OP_INDEX_EXT) {
    // The whole rest of the indexed block may be read.
    EvsSymbol* block = argSymbols[1];
    // The index is known only when the shader runs, so all records from the named one to the end
    // of its block count as read. For the second record of a block of four the remainder is 3:
    // block[1] and block[2] are marked here, block[0] already was by resolveArgument.
    for (uint32_t i = 1; i < block->blockRemainder; ++i) block[i].flags |= kEvsFlagReferenced;
  }
  return true;
}

// Common path of the three imShaderOp calls. Nothing is appended for the operation until the check
// has accepted it.
void recordOperation(uint32_t op, uint32_t result, const uint32_t* args, uint32_t count) {
  GlContext* gc = gcCurrent();
  if (!recordingShader(gc)) return;
  EvsSymbol* resultSymbol = nullptr;
  EvsSymbol* argSymbols[3] = {nullptr, nullptr, nullptr};
  if (!evsCheckShaderOp(gc, op, result, args, count, &resultSymbol, argSymbols)) {
    evsInvalidate(gc, GL_INVALID_OPERATION);
    return;
  }
  // The stored code is the offset from GL_OP_INDEX_EXT, for example 5 for GL_OP_ADD_EXT.
  EvsInstruction* r = evsAppendInstruction(gc, op - GL_OP_INDEX_EXT);
  if (!r) return;
  r->result = resultSymbol;
  r->argCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    r->args[i] = args[i];
    r->argSymbols[i] = argSymbols[i];
  }
}

// Result and source of the swizzle, write-mask, insert and extract calls,
// with their signature; false (shader invalid, GL_INVALID_VALUE) when refused.
bool resolveMove(GlContext* gc, uint32_t result, uint32_t source, const uint16_t* signatures, int count,
                 EvsSymbol** r, EvsSymbol** s) {
  *r = resolveResult(gc, result);
  *s = *r ? resolveArgument(gc, source) : nullptr;
  // A missing result leaves the source null without resolving it, so no expansion of the normal is
  // recorded for a call that is refused anyway.
  if (*r && *s) {
    const uint16_t got = sig(evsDataType((*r)->flags), evsDataType((*s)->flags));
    for (int i = 0; i < count; ++i)
      if (signatures[i] == got) return true;
  }
  evsInvalidate(gc, GL_INVALID_VALUE);
  return false;
}

const uint16_t kVectorMove[] = {sig(V, V)};
// A scalar goes into one component of a vector, or a vector into one of the four parts of a
// matrix; extraction is the reverse.
const uint16_t kInsertSignatures[] = {sig(V, S), sig(M, V)};
const uint16_t kExtractSignatures[] = {sig(S, V), sig(V, M)};

void recordComponent(GLuint res, GLuint src, GLuint num, uint32_t code, const uint16_t* signatures) {
  GlContext* gc = gcCurrent();
  // Passing true lets the call go on when the shader is already invalid.
  if (!recordingShader(gc, true)) return;
  EvsSymbol* r;
  EvsSymbol* s;
  if (!resolveMove(gc, res, src, signatures, 2, &r, &s)) return;
  // Vectors and matrices both have four parts, so 0-3 is the valid range for either signature.
  if (num > 3) return evsInvalidate(gc, GL_INVALID_VALUE);
  EvsInstruction* i = evsAppendInstruction(gc, code);
  if (!i) return;
  i->word1 = num;
  i->result = r;
  i->argSymbols[0] = s;
}

}  // namespace

// ---- shared by the EXT_vertex_shader entry points ----

void evsInvalidate(GlContext* gc, uint32_t error) {
  gcSetContextError(gc, error);
  // The status bit stays until imBeginVertexShaderEXT clears it for a new definition. While it is
  // set, imEndVertexShaderEXT reports GL_INVALID_OPERATION and does not call the back end's end
  // hook.
  gc->evs.current->status |= kEvsStatusInvalid;
}

EvsSymbol* evsLookupSymbol(GlContext* gc, uint32_t id, bool asResult) {
  EvsContextState& s = gc->evs;
  EvsShaderObject* shader = s.current;
  // Output ids form a plain range instead of a kind with an index, so they are tested before the
  // id is split. Outputs can be written but not read: as an argument they give null.
  if (id >= kEvsFirstOutput && id < kEvsFirstOutput + kEvsOutputCount)
    return asResult ? &s.outputs[id - kEvsFirstOutput] : nullptr;
  const uint32_t index = id & kEvsIndexMask;
  const uint32_t kind = id & kEvsKindMask;
  // The top bit of the kind separates ids that may be written from those that may only be read.
  if (asResult && !(kind & 0x80000000u)) return nullptr;
  // Variants, invariants, inputs and bound parameters belong to the context, local constants and
  // locals to the current shader. The same local id can therefore name another record after a
  // different shader is bound. An index at or past the count has not been generated and gives
  // null.
  switch (kind) {
    case kEvsIdVariant: return index < s.variantCount ? &s.variants[index] : nullptr;
    case kEvsIdInvariant: return index < s.invariantCount ? &s.invariants[index] : nullptr;
    case kEvsIdLocalConstant: return index < shader->localConstantCount ? &shader->localConstants[index] : nullptr;
    case kEvsIdLocal: return index < shader->localCount ? &shader->locals[index] : nullptr;
    case kEvsIdInput: return index < s.inputCount ? &s.inputs[index] : nullptr;
    case kEvsIdBoundParameter: return index < s.boundParameterCount ? &s.boundParameters[index] : nullptr;
    default: return nullptr;
  }
}

EvsInstruction* evsAppendInstruction(GlContext* gc, uint32_t code) {
  EvsContextState& s = gc->evs;
  // The cursor may stand one past the last record; that is the full state, and nothing is written
  // there.
  if (s.cursor >= s.instructions + kEvsInstructionRecords) {
    evsInvalidate(gc, GL_INVALID_OPERATION);  // the definition is longer than the buffer
    return nullptr;
  }
  EvsInstruction* r = s.cursor++;
  // The buffer is reused by each definition and callers fill only the fields they need, so
  // leftovers of an earlier record must be wiped.
  std::memset(r, 0, sizeof *r);
  r->code = code;
  return r;
}

// ---- objects ----

int32_t evsInitShaderState(GlContext* gc) {
  EvsContextState& s = gc->evs;
  initShaderObject(&s.defaultShader, 0);
  // Current points at the context's own default object from the start, as the functions here read
  // through it without a null check.
  s.current = &s.defaultShader;
  s.cursor = s.instructions;
  // Inputs are not generated on demand: the full count is set now, so all their ids resolve at
  // once.
  s.inputCount = kEvsInputRecords;
  // Swizzle 0xE4 is 3, 2, 1, 0 in two-bit fields from the top down, so x, y, z and w each select
  // themselves.
  for (uint32_t i = 0; i < kEvsInputRecords; ++i)
    s.inputs[i] = {evsSymbolFlags(kEvsTypeVector, kEvsKindInput, 0, 0xE4, 0, 1, 0), static_cast<uint16_t>(i), 0, 0,
                   0, 1, 4};
  for (uint32_t i = 0; i < kEvsOutputCount; ++i)
    s.outputs[i] = {evsSymbolFlags(kEvsTypeVector, kEvsKindOutput, 0, 0xE4, 0, 1, 0),
                    static_cast<uint16_t>(kEvsFirstOutput + i), 0, 0, 0, 1, 4};
  return 1;
}

void evsReleaseShaderState(GlContext* gc) { feReleaseShaders<EvsObjectKind>(gc); }

bool evsFreeShaderObject(GlContext* gc, void* object) { return feFreeShaderObject<EvsObjectKind>(gc, object); }

void evsBindShader(GlContext* gc, uint32_t id) {
  feBindShader<EvsObjectKind>(gc, id);
  // Another shader may read other attributes, so array paths chosen for the previous one no longer
  // hold. Callers check for glBegin themselves.
  gcInvalidateArrayPaths(gc);
}

// ---- entry points ----

void imShaderOp1EXT(GLenum op, GLuint res, GLuint arg1) {
  const uint32_t args[] = {arg1};
  recordOperation(op, res, args, 1);
}

void imShaderOp2EXT(GLenum op, GLuint res, GLuint arg1, GLuint arg2) {
  const uint32_t args[] = {arg1, arg2};
  recordOperation(op, res, args, 2);
}

void imShaderOp3EXT(GLenum op, GLuint res, GLuint arg1, GLuint arg2, GLuint arg3) {
  const uint32_t args[] = {arg1, arg2, arg3};
  recordOperation(op, res, args, 3);
}

void imSwizzleEXT(GLuint res, GLuint in, GLenum outX, GLenum outY, GLenum outZ, GLenum outW) {
  GlContext* gc = gcCurrent();
  if (!recordingShader(gc)) return;
  EvsSymbol* r;
  EvsSymbol* s;
  if (!resolveMove(gc, res, in, kVectorMove, 1, &r, &s)) return;
  uint32_t first[3], second[3];
  // Fills three groups of selector and position words: plain components, negated components and
  // constants.
  gc->hw.swizzleEXT(gc, outX, outY, outZ, outW, first, second);
  EvsInstruction* i = evsAppendInstruction(gc, kEvsCodeSwizzle);
  if (!i) return;
  i->result = r;
  // For these records args holds packed words, not symbol ids: positions in the high half,
  // selectors in the low half. The swizzle x, y, z, zero gives 0x70024, 0 and 0x80000.
  for (int k = 0; k < 3; ++k) i->args[k] = second[k] << 16 | first[k];
  i->argSymbols[0] = s;
}

void imWriteMaskEXT(GLuint res, GLuint in, GLenum outX, GLenum outY, GLenum outZ, GLenum outW) {
  GlContext* gc = gcCurrent();
  if (!recordingShader(gc)) return;
  EvsSymbol* r;
  EvsSymbol* s;
  if (!resolveMove(gc, res, in, kVectorMove, 1, &r, &s)) return;
  uint32_t mask = 0;
  // Only the exact value GL_TRUE enables a component; other nonzero values count as off.
  gc->hw.writeMaskEXT(outX == GL_TRUE, outY == GL_TRUE, outZ == GL_TRUE, outW == GL_TRUE, &mask);
  EvsInstruction* i = evsAppendInstruction(gc, kEvsCodeWriteMask);
  if (!i) return;
  i->word1 = mask;
  i->result = r;
  i->argSymbols[0] = s;
}

void imInsertComponentEXT(GLuint res, GLuint src, GLuint num) {
  recordComponent(res, src, num, kEvsCodeInsert, kInsertSignatures);
}

void imExtractComponentEXT(GLuint res, GLuint src, GLuint num) {
  recordComponent(res, src, num, kEvsCodeExtract, kExtractSignatures);
}

GLuint imGenSymbolsEXT(GLenum datatype, GLenum storagetype, GLenum range, GLuint components) {
  GlContext* gc = gcCurrent();
  return gc->hw.genSymbolsEXT(gc, gc->evs.current, datatype, storagetype, range, components);
}

void imBeginVertexShaderEXT() {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // Batched work is flushed before the shader it may depend on is reset.
  gcFlushDeferred(gc);
  EvsShaderObject* shader = gc->evs.current;
  // A new definition starts valid and unbuilt, whatever an earlier one left.
  shader->status &= ~(kEvsStatusInvalid | kEvsStatusBuilt);
  gc->hw.resetVertexShaderEXT(gc, shader);
  gc->evs.definitionFlags |= kEvsDefining;
  // Recording restarts at the first record, which discards the previous definition's instructions.
  gc->evs.cursor = gc->evs.instructions;
}

void imEndVertexShaderEXT() {
  GlContext* gc = gcCurrent();
  if (gc->batch.DeferredMode == kDeferredInBegin || !defining(gc)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  gcFlushDeferred(gc);
  // Cleared before the validity test, so that a failed definition is closed too and later
  // recording calls are refused.
  gc->evs.definitionFlags &= ~kEvsDefining;
  EvsShaderObject* shader = gc->evs.current;
  if (shader->status & kEvsStatusInvalid) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  gc->hw.endVertexShaderEXT(gc, shader);
  // The back end can itself mark the shader invalid while translating, so the status is tested a
  // second time.
  if (shader->status & kEvsStatusInvalid) gcSetContextError(gc, GL_INVALID_OPERATION);
  markShaderChanged(gc);
}

void imBindVertexShaderEXT(GLuint id) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  evsBindShader(gc, id);
}

GLuint imGenVertexShadersEXT(GLuint range) {
  GlContext* gc = gcCurrent();
  if (range == 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return 0;
  }
  return gcNameTableGenNames(shaderNames(gc), gc, range);
}

void imDeleteVertexShaderEXT(GLuint id) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // Name 0 is the default shader, which lives inside the context and cannot be deleted.
  if (id == 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcFlushDeferred(gc);
  gcNameTableDeleteName(shaderNames(gc), gc, id);
}

}  // namespace zticd
