// The assembler's symbol table, operands and instruction list, and the
// helpers the parser builds them with.
#pragma once

#include <cstdint>

#include "shaderfe/pasm_context.h"

namespace zticd {

void* pasmAllocCount(uint32_t kind, uint32_t elements, PasmContext* context);
// A zero-filled string of `characters` characters plus a terminator.
char* pasmAllocString(PasmContext* context, uint32_t characters);

bool pasmCreateSymbolTable(PasmContext* context);
void pasmDestroySymbolTable(PasmContext* context);
// Picks the parse and scanner-restart functions of the program kind.
void pasmSelectParser(PasmParseState* parse, uint32_t programKind);

// The slot of a name in a table of 2^log2Size slots.
uint32_t pasmHashName(const char* name, uint32_t log2Size);
// Set by every lookup: 1 when the name was found.
extern uint32_t pasmSymbolFound;

PasmSymbol* pasmDeclareSymbol(PasmContext* context, const char* name);
PasmSymbol* pasmFindSymbol(PasmContext* context, const char* name);
PasmSymbol* pasmFindOrDeclareSymbol(PasmContext* context, const char* name);
// A symbol kept only in the symbol list (inline bindings, "CONST", "INPUT").
PasmSymbol* pasmAnonymousSymbol(PasmContext* context, const char* name, uint32_t type);
// Follows aliases to the end.
PasmSymbol* pasmResolveAlias(PasmSymbol* symbol);

PasmSource* pasmNewSourceOperand(PasmSymbol* symbol, uint32_t index, PasmContext* context);
PasmWritten* pasmNewWrittenOperand(PasmSymbol* symbol, PasmContext* context);
PasmInstruction* pasmNewInstruction(PasmContext* context, uint32_t opcode);
PasmInstruction* pasmInsertBefore(PasmContext* context, PasmInstruction* instruction, uint32_t programKind);
// Appends a source to an instruction (at most four).
bool pasmAddSource(PasmInstruction* instruction, PasmSource* source);
// The fog blend of a colour output (fragment).
bool pasmAddFogCode(PasmContext* context, uint32_t colourIndex);
// Colour-output redirection and fog blend before the END of a fragment program.
bool pasmFinishFragmentColour(PasmContext* context);

}  // namespace zticd
