// The assembler's two entries and its error messages.
#include <cstring>
#include <mutex>

#include "cil/os/os_format.h"
#include "shaderfe/pasm_checks.h"
#include "shaderfe/pasm_context.h"
#include "shaderfe/pasm_symbols.h"
#include "shaderfe/pasm_tokens.h"

namespace zticd {

// The error index picks its entry directly, so moving or inserting an entry changes the text
// reported for every index behind it.
const char* const pasmMessages[kPasmMessageCount] = {
    "\nProgram syntax error,unrecognized identifier: ",
    "\nIdentifier duplicates!\n",
    "\nIdentifier conflicts with keywords!\n",
    "\nIdentifier not defined yet!\n",
    "\nIndex out of valid range!\n",
    "\nFor ranged array index, lower index is bigger than upper index!\n",
    "\nProgram parameter binding array not fully initialized!\n",
    "\nProgram parameter binding array size is too small!\n",
    "\nConventional attribute binding can not co-exist with generic attribute binding!\n",
    "\nRegister used is not the type that required!\n",
    "\nSwizzle flag for source register not valid!\n",
    "\nWrite mask for destination register not valid!\n",
    "\nScalar suffix not valid!\n",
    "",
    "\nToo much constant register binding!\n",
    "\nToo much temporary register declaration!\n",
    "\nFixed pool can NOT grow !\n",
    "\nSymbol type declaration conflicts with its usage!\n",
    "\nNumber should be dividable by 4!\n",
    "\nToo much address register declaration!\n",
    "\nThis feature is not supported yet!\n",
};

// Reads the error the earlier stages left in the parse state and turns it into the request's
// index, position and text. It also runs after a success, where a negative index gives position
// -1.
void pasmFormatErrors(PasmContext* context, PasmRequest* request) {
  PasmParseState* parse = context->parse;
  const int32_t index = parse->errorIndex;
  request->errorIndex = index;
  // An error found only once the whole text was read (a check of the
  // program, a limit) lies at the end of the text.
  request->errorPosition = index < 0 ? -1 : parse->errorOffset >= 0 ? parse->errorOffset
                                                                     : static_cast<int32_t>(request->textLength);
  // The caller's message buffer stays untouched here, so its content counts only when the index
  // names a message.
  if (index < 0 || index >= kPasmMessageCount) return;
  const uint32_t capacity = request->messageCapacity;
  // The work text is never smaller than the caller's buffer, because the copy below takes capacity
  // bytes whatever the length of the message.
  const uint32_t size = capacity > 256 ? capacity : 256;
  char* text = pasmAllocString(context, size);
  if (!text) return;
  if (index == kPasmErrSyntax)
    osFormatString(text, size + 1, "%s '%s'", pasmMessages[0], parse->errorToken);
  else if (index <= 12)
    osFormatString(text, size + 1, "Error[%d,%d]:%s", static_cast<int32_t>(parse->errorLine),
                   static_cast<int32_t>(parse->errorColumn), pasmMessages[index]);
  else
    osFormatString(text, size + 1, "%s", pasmMessages[index]);
  // A caller without a buffer still gets the index and position. The capacity test also keeps
  // capacity - 1 from wrapping around at zero.
  if (request->message && capacity) {
    std::memcpy(request->message, text, capacity);
    // A text cut at the capacity stays terminated.
    request->message[capacity - 1] = 0;
  }
}

namespace {

// The scanner's state and the lookup's found flag are process-wide: callers
// on two threads take turns.
std::mutex assemblyLock;

// Copies at most `capacity` elements of the array a query names.
uint32_t copyArray(PasmContext* context, uint32_t arrayQuery, uint32_t countQuery, void* to, uint32_t elementSize,
                   uint32_t capacity) {
  const void* from = nullptr;
  uint32_t count = 0;
  pasmGetCount(context, arrayQuery, &from);
  pasmGetCount(context, countQuery, &count);
  // The count returned is the number of elements copied, not the number available: 300 bindings
  // against a capacity of 256 give 256.
  if (count > capacity) count = capacity;
  if (to && from && count) std::memcpy(to, from, size_t{count} * elementSize);
  return to ? count : 0;
}

// The token words into a block the caller owns, and the tables into the
// caller's arrays.
uint32_t copyOut(PasmContext* context, PasmRequest* request, const uint32_t* tokens, uint32_t bytes,
                 uint32_t programKind) {
  // The caller's words get a block of their own, because assemble destroys the context before it
  // returns.
  auto* copy = static_cast<uint32_t*>(pasmAlloc(bytes));
  if (!copy) {
    // Recording the failure here is enough to get it reported, since assemble formats errors after
    // this call.
    pasmSetError(context, kPasmErrFixedPool, 0, 0);
    return 1;
  }
  std::memcpy(copy, tokens, bytes);
  request->tokens = copy;
  request->tokenBytes = bytes;
  // The number pairs are pasmGetCount queries, the array first and its count second. The last two
  // arguments are the element size in bytes and the room in the request's array.
  request->bindingCount = copyArray(context, 0, 1, request->bindings, sizeof(ArbParamBinding), 256);
  request->inputCount = copyArray(context, 2, 3, request->inputs, 4, 32);
  // Each kind fills only its own tables; the request's fields for the other kind are not written
  // here.
  if (programKind == kPasmVertexKind) {
    request->outputMaskCount = copyArray(context, 7, 8, request->outputMasks, 4, 8);
  } else {
    request->textureUnitCount = copyArray(context, 4, 5, request->textureUnits, 4, 16);
    pasmGetCount(context, 6, &request->texcoordMask);
  }
  return 0;
}

// Runs parse, check, token output and copying in that order, each only if the one before returned
// 0.
uint32_t assemble(PasmRequest* request, uint32_t programKind, uint32_t contextFailure) {
  std::lock_guard<std::mutex> hold(assemblyLock);
  PasmContext* context = pasmCreateContext(programKind, request);
  // The error state lives in the context, so without one no message can be formatted and the
  // entry's own failure value is returned.
  if (!context) return contextFailure;
  PasmParseState* parse = context->parse;
  // Starting from failure covers both a missing parse function and a parse that returns nonzero.
  uint32_t result = 1;
  parse->restartScanner(context);
  if (parse->parse && parse->parse(context) == 0) {
    result = pasmCheckProgram(context);
    uint32_t* tokens = nullptr;
    uint32_t bytes = 0;
    if (result == 0) result = pasmEmitTokens(context, &tokens, &bytes);
    if (result == 0) result = copyOut(context, request, tokens, bytes, programKind);
  }
  // This has to come before the context is destroyed, as it reads the parse state and allocates
  // its text from the context.
  pasmFormatErrors(context, request);
  pasmDestroyContext(context);
  return result;
}

}  // namespace

// The two entries differ in the program kind and in the value returned when no context can be
// created. Later failures return the same values for both.
uint32_t pasmAssembleVertexProgram(PasmRequest* request) { return assemble(request, kPasmVertexKind, 1); }
uint32_t pasmAssembleFragmentProgram(PasmRequest* request) {
  return assemble(request, kPasmFragmentKind, 0x80070057u);
}

}  // namespace zticd
