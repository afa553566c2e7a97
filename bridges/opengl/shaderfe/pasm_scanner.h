// The scanners of ARB vertex and fragment program text. Their state is
// process-wide: one assembly at a time.
#pragma once

#include <cstdint>

#include "shaderfe/pasm_context.h"

namespace zticd {

enum PasmTokenCode : uint32_t {
  kPasmTokEnd = 0,  // end of the text
  kPasmTokIdentifier,
  kPasmTokInteger,
  kPasmTokReal,
  kPasmTokSuffix,   // letters after a "." (mask, swizzle, scalar suffix)
  kPasmTokMember,   // member keyword after a "."
  kPasmTokKeyword,  // keyword of the first state
  kPasmTokRange,    // ".."
  kPasmTokPunct,    // any other character; value is the character
};

// Words of both languages, in the order of pasmWordTable.
enum PasmWord : uint32_t {
#define PASM_WORD(id, text, flags) id,
#include "shaderfe/pasm_words.inc"
#undef PASM_WORD
  kPasmWordCount
};

// Flags of a word: where it is a keyword.
enum : uint8_t {
  kPasmVertexFirst = 1,
  kPasmFragmentFirst = 2,
  kPasmVertexMember = 4,
  kPasmFragmentMember = 8,
};

struct PasmWordInfo {
  const char* text;
  uint8_t flags;
};
extern const PasmWordInfo pasmWordTable[kPasmWordCount];

struct PasmToken {
  uint32_t code;
  uint32_t value;     // integer, float bits, word, or character
  uint32_t saturate;  // fragment _SAT form of an instruction
  const char* text;   // into the parse state's text copy
  uint32_t length;
  uint32_t firstLine, firstColumn, lastLine, lastColumn;
};

void pasmRestartVertexScanner(PasmContext* context);
void pasmRestartFragmentScanner(PasmContext* context);
void pasmScanVertex(PasmToken* token);
void pasmScanFragment(PasmToken* token);

}  // namespace zticd
