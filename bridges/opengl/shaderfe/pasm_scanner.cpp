// Scanning ARB program text: identifiers, keywords of the first state and of
// the member state, suffixes, numbers and punctuation, with the line and
// column counting of each program kind. Never reads past the text copy.
#include "shaderfe/pasm_scanner.h"

#include <charconv>
#include <cstring>

namespace zticd {

// Turns program text into tokens, one per call, for the vertex and the fragment grammar alike. A
// restart function loads the parse state's text copy into the one shared scanner and picks the
// program kind; after that each scan call skips blanks, classifies what it finds by its first
// characters and leaves the position, line and column just past the token. The kind decides which
// flags of the word table count as keywords, which letters start a suffix and how columns are
// reset. Tokens point into the text copy, which must outlive them.
const PasmWordInfo pasmWordTable[kPasmWordCount] = {
#define PASM_WORD(id, text, flags) {text, flags},
#include "shaderfe/pasm_words.inc"
#undef PASM_WORD
};

namespace {

struct ScannerState {
  const char* text;
  uint32_t length;  // characters to scan (the text copy without its zero byte)
  uint32_t position;
  uint32_t line;
  uint32_t column;
  uint32_t memberNext;  // the word after a "." is a member keyword
  uint32_t kind;
};

ScannerState scanner;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool startsIdentifier(char c) { return isLetter(c) || c == '_' || c == '$'; }
bool continuesIdentifier(char c) { return startsIdentifier(c) || isDigit(c); }

// Yields a zero byte past the end, so lookahead such as at(start + 2) needs no bounds check of its
// own; no digit, letter or dot test matches it.
char at(uint32_t position) { return position < scanner.length ? scanner.text[position] : '\0'; }
bool inText(uint32_t position) { return position < scanner.length; }

uint32_t wordEnd(uint32_t position) {
  while (inText(position) && continuesIdentifier(scanner.text[position])) ++position;
  return position;
}

// The word of `length` characters at `text` when it is a keyword with one of
// `flags`; kPasmWordCount otherwise.
uint32_t findWord(const char* text, uint32_t length, uint8_t flags) {
  for (uint32_t w = 0; w < kPasmWordCount; ++w) {
    if (!(pasmWordTable[w].flags & flags)) continue;
    const char* word = pasmWordTable[w].text;
    if (std::strlen(word) == length && std::memcmp(word, text, length) == 0) return w;
  }
  return kPasmWordCount;
}

bool fragment() { return scanner.kind == kPasmFragmentKind; }
uint8_t firstFlag() { return fragment() ? kPasmFragmentFirst : kPasmVertexFirst; }
uint8_t memberFlag() { return fragment() ? kPasmFragmentMember : kPasmVertexMember; }

bool componentLetter(char c) {
  const char* letters = fragment() ? "xyzwrgba" : "xyzwstrq";
  // strchr also matches the terminator, so a zero byte from past the end has to be ruled out
  // first.
  return c && std::strchr(letters, c) != nullptr;
}

// Skips blanks, line breaks, comments, headers and characters no rule knows.
void skipBlanks() {
  const char* header = fragment() ? "!!ARBfp1.0" : "!!ARBvp1.0";
  const uint32_t headerLength = 10;
  while (inText(scanner.position)) {
    const char c = scanner.text[scanner.position];
    if (c == '\n') {
      ++scanner.line;
      // Vertex columns restart at a line feed and fragment columns at a carriage return; in a
      // fragment program with bare line feeds the column keeps growing from line to line.
      if (!fragment()) scanner.column = 0;
      ++scanner.position;
    } else if (c == '\r') {
      if (fragment()) scanner.column = 0;
      ++scanner.position;
    } else if (c == ' ' || c == '\t') {
      ++scanner.column;
      ++scanner.position;
    } else if (c == '#') {
      while (inText(scanner.position) && scanner.text[scanner.position] != '\n' &&
             scanner.text[scanner.position] != '\r') {
        ++scanner.position;
        ++scanner.column;
      }
    } else if (c == '!' && scanner.length - scanner.position >= headerLength &&
               std::memcmp(scanner.text + scanner.position, header, headerLength) == 0) {
      scanner.position += headerLength;
      scanner.column += headerLength;
    } else if (startsIdentifier(c) || isDigit(c) || (c >= 0x21 && c <= 0x7E)) {
      return;
    } else {
      // A character that no rule knows.
      ++scanner.position;
      ++scanner.column;
    }
  }
}

uint32_t toInteger(const char* text, uint32_t length) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < length; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    // Clamps on the first overflow, so the 64-bit value never wraps however many digits follow:
    // 4294967296 becomes 2147483647.
    if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<uint32_t>(value);
}

uint32_t toFloatBits(const char* text, uint32_t length) {
  float value = 0.0f;
  auto result = std::from_chars(text, text + length, value);
  // from_chars leaves the value untouched here, so the result is chosen by hand: 1e99 has a
  // nonzero digit and no minus after the e and becomes infinity, while 1e-99 becomes zero.
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for single precision.
    bool large = false;
    for (uint32_t i = 0; i < length && text[i] != 'e' && text[i] != 'E'; ++i)
      if (text[i] >= '1' && text[i] <= '9') large = true;
    const char* e = static_cast<const char*>(std::memchr(text, 'e', length));
    if (!e) e = static_cast<const char*>(std::memchr(text, 'E', length));
    if (e && e + 1 < text + length && e[1] == '-') large = false;
    value = large ? __builtin_inff() : 0.0f;
  }
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

// Length of a number at the position and whether it is real.
uint32_t scanNumber(uint32_t start, bool* real) {
  uint32_t p = start;
  while (isDigit(at(p))) ++p;
  const bool leadingDigits = p > start;
  *real = false;
  if (at(p) == '.') {
    const char next = at(p + 1);
    // Leaves the dot for the next token: in "0..3" the number is 0 with length 1 and ".." follows
    // as a range; a letter after the dot likewise ends an integer.
    if (leadingDigits && (next == '.' || isLetter(next))) return p - start;
    if (!leadingDigits && !isDigit(next)) return 0;
    ++p;
    while (isDigit(at(p))) ++p;
    *real = true;
  }
  if (at(p) == 'e' || at(p) == 'E') {
    // The exponent is taken only when a digit follows: "2e3" is a real of length 3, while "2e"
    // stays the integer 2 and the e starts the next token.
    uint32_t q = p + 1;
    if (at(q) == '+' || at(q) == '-') ++q;
    if (isDigit(at(q))) {
      while (isDigit(at(q))) ++q;
      p = q;
      *real = true;
    }
  }
  return p - start;
}

// Stamps the token with the current column before moving on, so the last column is exclusive:
// three characters at column 4 give 4 and 7. Callers set the value themselves.
void finish(PasmToken* token, uint32_t code, uint32_t start, uint32_t length) {
  token->code = code;
  token->text = scanner.text + start;
  token->length = length;
  token->firstLine = scanner.line;
  token->firstColumn = scanner.column;
  scanner.position = start + length;
  scanner.column += length;
  token->lastLine = scanner.line;
  token->lastColumn = scanner.column;
}

void scan(PasmToken* token) {
  *token = PasmToken{};
  skipBlanks();
  const uint32_t start = scanner.position;
  if (!inText(start)) {
    finish(token, kPasmTokEnd, start, 0);
    token->text = scanner.text + scanner.length;
    return;
  }
  const char c = scanner.text[start];
  if (scanner.memberNext) {
    scanner.memberNext = 0;
    const uint32_t end = wordEnd(start);
    const uint32_t word = findWord(scanner.text + start, end - start, memberFlag());
    if (word != kPasmWordCount) {
      token->value = word;
      finish(token, kPasmTokMember, start, end - start);
      return;
    }
  }
  // Tried before numbers, because a word such as 2D would otherwise split into the integer 2 and
  // the identifier D.
  if (fragment() && isDigit(c) && at(start + 1) == 'D' && !continuesIdentifier(at(start + 2))) {
    const uint32_t word = findWord(scanner.text + start, 2, kPasmFragmentFirst);
    if (word != kPasmWordCount) {
      token->code = kPasmTokKeyword;
      token->value = word;
      finish(token, kPasmTokKeyword, start, 2);
      return;
    }
  }
  if (startsIdentifier(c)) {
    const uint32_t end = wordEnd(start);
    const uint32_t length = end - start;
    uint32_t word = findWord(scanner.text + start, length, firstFlag());
    if (word == kPasmWordCount && fragment() && length > 4 &&
        std::memcmp(scanner.text + end - 4, "_SAT", 4) == 0) {
      // Looks up the name without its last four characters, three for ADD_SAT. Only words up to
      // kPwTXB other than kPwKIL take the suffix, so this depends on the table order; anything
      // else stays an identifier.
      word = findWord(scanner.text + start, length - 4, kPasmFragmentFirst);
      if (word != kPasmWordCount && word <= kPwTXB && word != kPwKIL)
        token->saturate = 1;
      else
        word = kPasmWordCount;
    }
    token->value = word;
    finish(token, word == kPasmWordCount ? kPasmTokIdentifier : kPasmTokKeyword, start, length);
    return;
  }
  if (isDigit(c) || (c == '.' && isDigit(at(start + 1)))) {
    bool real = false;
    const uint32_t length = scanNumber(start, &real);
    if (length) {
      token->value = real ? toFloatBits(scanner.text + start, length) : toInteger(scanner.text + start, length);
      finish(token, real ? kPasmTokReal : kPasmTokInteger, start, length);
      return;
    }
  }
  if (c == '.') {
    if (at(start + 1) == '.') {
      finish(token, kPasmTokRange, start, 2);
      return;
    }
    const uint32_t end = wordEnd(start + 1);
    const bool member = findWord(scanner.text + start + 1, end - start - 1, memberFlag()) != kPasmWordCount;
    // The member lookup wins over the suffix, since a member word may begin with a component
    // letter. Only the first letter is tested here, so a suffix token can hold letters that are no
    // components.
    if (!member && end > start + 1 && componentLetter(at(start + 1))) {
      // The "." is dropped: the suffix token is the letters after it.
      finish(token, kPasmTokSuffix, start, end - start);
      token->text = scanner.text + start + 1;
      token->length = end - start - 1;
      return;
    }
    scanner.memberNext = member ? 1 : 0;
    token->value = '.';
    finish(token, kPasmTokPunct, start, 1);
    return;
  }
  token->value = static_cast<uint8_t>(c);
  finish(token, kPasmTokPunct, start, 1);
}

void restart(PasmContext* context, uint32_t kind) {
  scanner = ScannerState{};
  scanner.kind = kind;
  PasmParseState* parse = context->parse;
  scanner.text = parse->text;
  // The copy ends in a zero byte that is not part of the text.
  scanner.length = parse->textLength ? parse->textLength - 1 : 0;
  // Resumes at the saved read position, clamped to the text length, with line and column counted
  // from zero again.
  scanner.position = parse->readPosition < scanner.length ? parse->readPosition : scanner.length;
}

}  // namespace

void pasmRestartVertexScanner(PasmContext* context) { restart(context, kPasmVertexKind); }
void pasmRestartFragmentScanner(PasmContext* context) { restart(context, kPasmFragmentKind); }
void pasmScanVertex(PasmToken* token) { scan(token); }
void pasmScanFragment(PasmToken* token) { scan(token); }

}  // namespace zticd
