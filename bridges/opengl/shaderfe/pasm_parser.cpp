// The parsers of ARB vertex and fragment programs: one pass over the tokens
// with one token of look-ahead, building symbols, bindings and instructions
// as it reads. The first error ends the parse; nothing recurses, so no text
// can exhaust a stack.
#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "shaderfe/pasm_scanner.h"
#include "shaderfe/pasm_symbols.h"
#include "shaderfe/pasm_parser.h"

namespace zticd {

namespace {

// A binding path while it is being read, before bindPath turns it into item lists. The item at
// position i has its kind in kinds[i] and its index word in args[i]. For state.matrix.mvp.row[1]
// the kinds are 2, 14, 19, 10, 1 and the last argument is single(1). The count can pass
// kPasmMaxItems, and bindPath then refuses the path.
struct Path {
  uint32_t count;
  uint32_t kinds[kPasmMaxItems];
  uint32_t args[kPasmMaxItems];
  uint32_t rangeItem;  // item that carries a range, kPasmMaxItems: none
  // Both ends are included. They have a meaning only while rangeItem is below kPasmMaxItems.
  uint32_t first, last;
};

// Puts form 1 in the low byte and the index in the next one: single(3) is 0x0301. Larger indexes
// are cut to 8 bits, so the callers check the range themselves.
uint32_t single(uint32_t index) { return 1u | (index & 0xFF) << 8; }

// Recursive-descent parser state. token is the look-ahead that has not been accepted yet, and
// previous is the token accepted last. The parsing methods return false or null once failed is
// set, and the error helpers return false so that a caller can report and leave in one statement.
// Nothing is undone on failure: half-built symbols and instructions stay in the pools and go with
// the context.
struct Parser {
  PasmContext* context;
  void (*scan)(PasmToken*);
  bool fragment;
  bool failed;
  PasmToken token;
  PasmToken previous;
  // The instruction whose operands are being read. Rewrites insert their extra instructions in
  // front of it, so it has to be in the list before its first operand is parsed.
  PasmInstruction* instruction;
  uint32_t sourcePosition;

  PasmVertexScratch* scratch() { return context->parse->vertexScratch; }

  void next() {
    // Keeping the old token lets semantic errors point at something already consumed.
    previous = token;
    scan(&token);
  }
  // Reports the look-ahead token, the one that does not fit, so it must be called before that
  // token is consumed. The token's text is kept for the message and cut at 256 characters, since
  // errorToken has 257 bytes.
  bool syntax() {
    if (failed) return false;
    failed = true;
    PasmParseState* parse = context->parse;
    const uint32_t length = token.length > 256 ? 256 : token.length;
    std::memcpy(parse->errorToken, token.text, length);
    parse->errorToken[length] = 0;
    pasmSetErrorAt(context, kPasmErrSyntax, token.lastLine, token.lastColumn, token.text);
    return false;
  }
  // Reports the token accepted last. Code that rejects the current token for its meaning therefore
  // calls next() first, as the register limits in temporaries() do.
  bool semantic(int32_t index) {
    if (failed) return false;
    failed = true;
    pasmSetErrorAt(context, index, previous.lastLine, previous.lastColumn, previous.text);
    return false;
  }
  // Allocation failures end the parse; a full single-block pool has already
  // named message 16.
  bool noMemory() {
    if (failed) return false;
    failed = true;
    pasmSetErrorAt(context, kPasmErrFixedPool, previous.lastLine, previous.lastColumn, previous.text);
    return false;
  }
  bool isPunct(char c) const { return token.code == kPasmTokPunct && token.value == static_cast<uint8_t>(c); }
  bool isKeyword(uint32_t word) const { return token.code == kPasmTokKeyword && token.value == word; }
  bool isMember(uint32_t word) const { return token.code == kPasmTokMember && token.value == word; }
  bool punct(char c) {
    if (!isPunct(c)) return syntax();
    next();
    return true;
  }
  bool member(uint32_t word) {
    if (!isMember(word)) return syntax();
    next();
    return true;
  }
  // "." followed by the member word.
  bool dotMember(uint32_t word) { return punct('.') && member(word); }
  bool integer(uint32_t* value) {
    if (token.code != kPasmTokInteger) return syntax();
    *value = token.value;
    next();
    return true;
  }
  // "[" n "]" with n at most max.
  bool index(uint32_t max, uint32_t* value) {
    // The closing bracket is consumed before the range test, so [8] with a maximum of 7 is a range
    // error, while a missing bracket is a syntax error even when the number is too large.
    if (!punct('[') || !integer(value) || !punct(']')) return false;
    if (*value > max) return semantic(kPasmErrRange);
    return true;
  }
  // Optional "[" n "]"; default 0.
  bool optionalIndex(uint32_t max, uint32_t* value) {
    *value = 0;
    return isPunct('[') ? index(max, value) : true;
  }
  // "[" n "]" or "[" a ".." b "]" when ranges are allowed.
  bool indexOrRange(uint32_t max, bool allowRange, Path* path, uint32_t item) {
    uint32_t a = 0;
    if (!punct('[') || !integer(&a)) return false;
    if (allowRange && token.code == kPasmTokRange) {
      next();
      uint32_t b = 0;
      if (!integer(&b) || !punct(']')) return false;
      // Both ends are tested against the maximum before their order, so [9..2] with a maximum of 7
      // is a range error and [3..2] an order error.
      if (a > max || b > max) return semantic(kPasmErrRange);
      if (a > b) return semantic(kPasmErrRangeOrder);
      path->rangeItem = item;
      path->first = a;
      path->last = b;
      // Form 2 with the first index in byte 2 and the last in byte 3: [1..3] becomes 0x03010002.
      // The ends fit their bytes because no caller passes a maximum above 255.
      path->args[item] = 2u | a << 16 | b << 24;
      return true;
    }
    path->args[item] = single(a);
    if (!punct(']')) return false;
    return a > max ? semantic(kPasmErrRange) : true;
  }

  void add(Path* path, uint32_t kind, uint32_t argument = 0) {
    // The count goes on past the array so that an overlong path is noticed in bindPath, while
    // nothing is written beyond the last item.
    if (path->count < kPasmMaxItems) {
      path->kinds[path->count] = kind;
      path->args[path->count] = argument;
    }
    ++path->count;
  }

  // Face: "" | ".front" | ".back"; the scanner has made the member token.
  void face(Path* path) {
    // The first takeMember swallows an explicit .front, and only when it is absent is .back tried.
    // No face and .front both give 8, .back gives 9.
    add(path, !takeMember(kPwfront) && takeMember(kPwback) ? 9 : 8);
  }
  // The token after the current "." is the given member word.
  bool peekMember(uint32_t word) {
    // Looks one word beyond the look-ahead by reading the program text, which leaves the scanner
    // where it is. The current token must be the dot. This is needed where a dot may start either
    // an optional word or the next part of the path, because a consumed dot cannot be given back.
    const uint32_t length = static_cast<uint32_t>(std::strlen(pasmWordTable[word].text));
    const char* after = token.text + 1;
    const char* end = context->parse->text + context->parse->textLength - 1;
    if (after + length > end) return false;
    if (std::memcmp(after, pasmWordTable[word].text, length) != 0) return false;
    const char c = after + length < end ? after[length] : 0;
    // The word must end here: "row" must not match the start of "rows" or "row_2".
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$');
  }
  // One of several member words after a ".": its item kind.
  bool memberChoice(const uint32_t* words, const uint32_t* kinds, uint32_t count, uint32_t* kind) {
    // words and kinds run in parallel, so position i of one belongs to position i of the other and
    // both must have count entries.
    if (!punct('.')) return false;
    for (uint32_t i = 0; i < count; ++i) {
      if (isMember(words[i])) {
        *kind = kinds[i];
        next();
        return true;
      }
    }
    return syntax();
  }

  // state.* after "state"; rows: a matrix may bind several rows.
  bool state(Path* path, bool rows) {
    // Each branch consumes its word and appends items in the order the path is written, ending
    // with the property. Words that exist for one program kind only are guarded by fragment, so in
    // the other kind they fall through to the syntax error at the end.
    add(path, 2);
    if (!punct('.')) return false;
    uint32_t n = 0;
    if (isMember(kPwmaterial)) {
      next();
      add(path, 7);
      face(path);
      static const uint32_t w[] = {kPwambient, kPwdiffuse, kPwspecular, kPwemission, kPwshininess};
      static const uint32_t k[] = {3, 4, 5, 6, 7};
      uint32_t kind = 0;
      if (!memberChoice(w, k, 5, &kind)) return false;
      add(path, kind);
      return true;
    }
    if (isMember(kPwlight)) {
      next();
      if (!index(7, &n)) return false;
      add(path, 8, single(n));
      static const uint32_t w[] = {kPwambient, kPwdiffuse, kPwspecular, kPwposition, kPwattenuation, kPwhalf, kPwspot};
      static const uint32_t k[] = {3, 4, 5, 10, 11, 13, 12};
      uint32_t kind = 0;
      if (!memberChoice(w, k, 7, &kind)) return false;
      add(path, kind);
      // spot is not complete by itself: .direction must follow and adds an item of its own, so
      // state.light[2].spot.direction has the kinds 2, 8, 12, 8.
      if (kind == 12) {
        if (!dotMember(kPwdirection)) return false;
        add(path, 8);
      }
      return true;
    }
    if (isMember(kPwlightmodel)) {
      next();
      add(path, 9);
      // The ambient colour has no face, so it is tried first. Otherwise an optional face is read
      // and scenecolor has to follow; state.lightmodel.scenecolor gets the front face, item 8.
      if (takeMember(kPwambient)) {
        add(path, 3);
        return true;
      }
      face(path);
      if (!dotMember(kPwscenecolor)) return false;
      add(path, 9);
      return true;
    }
    if (isMember(kPwlightprod)) {
      next();
      if (!index(7, &n)) return false;
      add(path, 10, single(n));
      face(path);
      static const uint32_t w[] = {kPwambient, kPwdiffuse, kPwspecular};
      static const uint32_t k[] = {3, 4, 5};
      uint32_t kind = 0;
      if (!memberChoice(w, k, 3, &kind)) return false;
      add(path, kind);
      return true;
    }
    if (fragment && isMember(kPwtexenv)) {
      next();
      if (!optionalIndex(15, &n)) return false;
      add(path, 11, single(n));
      if (!dotMember(kPwcolor)) return false;
      add(path, 14);
      return true;
    }
    if (isMember(kPwfog)) {
      next();
      add(path, 12);
      static const uint32_t w[] = {kPwcolor, kPwparams};
      static const uint32_t k[] = {14, 15};
      uint32_t kind = 0;
      if (!memberChoice(w, k, 2, &kind)) return false;
      add(path, kind);
      return true;
    }
    if (fragment && isMember(kPwdepth)) {
      next();
      add(path, 13);
      if (!dotMember(kPwrange)) return false;
      add(path, 16);
      return true;
    }
    if (!fragment && isMember(kPwtexgen)) {
      next();
      if (!optionalIndex(7, &n)) return false;
      add(path, 15, single(n));
      static const uint32_t w[] = {kPweye, kPwobject};
      static const uint32_t k[] = {23, 24};
      uint32_t kind = 0;
      if (!memberChoice(w, k, 2, &kind)) return false;
      add(path, kind);
      // The coordinate arrives as a suffix token and must be a single letter. Its place in "strq"
      // is added to 14, so s is 14, t 15, r 16 and q 17.
      if (token.code != kPasmTokSuffix || token.length != 1) return syntax();
      const char* coords = "strq";
      const char* c = std::strchr(coords, token.text[0]);
      if (!c) return syntax();
      add(path, 14 + static_cast<uint32_t>(c - coords));
      next();
      return true;
    }
    if (!fragment && isMember(kPwclip)) {
      next();
      if (!index(31, &n)) return false;
      add(path, 16, single(n));
      if (!dotMember(kPwplane)) return false;
      add(path, 25);
      return true;
    }
    if (!fragment && isMember(kPwpoint)) {
      next();
      add(path, 17);
      static const uint32_t w[] = {kPwsize, kPwattenuation};
      static const uint32_t k[] = {26, 11};
      uint32_t kind = 0;
      if (!memberChoice(w, k, 2, &kind)) return false;
      add(path, kind);
      return true;
    }
    if (isMember(kPwmatrix)) {
      next();
      return matrixAfterWord(path, rows);
    }
    return syntax();
  }
  bool matrixAfterWord(Path* path, bool rows) {
    // After "state.matrix": the name, its modifier and the rows.
    add(path, 14);
    if (!punct('.')) return false;
    uint32_t n = 0;
    if (isMember(kPwmodelview)) {
      next();
      if (!optionalIndex(254, &n)) return false;
      add(path, 17, single(n));
    } else if (isMember(kPwprojection)) {
      next();
      add(path, 18);
    } else if (isMember(kPwmvp)) {
      next();
      add(path, 19);
    } else if (isMember(kPwtexture)) {
      next();
      if (!optionalIndex(7, &n)) return false;
      add(path, 20, single(n));
    } else if (isMember(kPwpalette)) {
      next();
      if (!index(7, &n)) return false;
      add(path, 21, single(n));
    } else if (isMember(kPwprogram)) {
      next();
      if (!index(fragment ? 32 : 31, &n)) return false;
      add(path, 22, single(n));
    } else {
      return syntax();
    }
    // The modifier item is added even when the text has none, as 10, so a matrix path has the same
    // five places in each case: state, matrix, name, modifier, row.
    uint32_t modifier = 10;
    // The dot may also belong to .row, so the word behind it is checked before anything is
    // consumed.
    if (isPunct('.') && (peekMember(kPwinverse) || peekMember(kPwtranspose) || peekMember(kPwinvtrans))) {
      next();
      modifier = isMember(kPwinverse) ? 11 : isMember(kPwtranspose) ? 12 : 13;
      next();
    }
    add(path, modifier);
    // Where ranges are not allowed the binding must be a single vector, so .row is required. Where
    // they are allowed, a matrix without .row stands for all four rows.
    if (!rows || (isPunct('.') && peekMember(kPwrow))) {
      if (!dotMember(kPwrow)) return false;
      add(path, 1);
      // The row item has just been added with an empty argument; indexOrRange fills it in at count
      // - 1.
      return indexOrRange(3, rows, path, path->count - 1);
    }
    // Equal to writing .row[0..3]. bindPath later replaces this argument with a single row index
    // for each element, so a PARAM array initialised with state.matrix.mvp gets four elements.
    add(path, 1, 2u | 0u << 16 | 3u << 24);
    path->rangeItem = path->count - 1;
    path->first = 0;
    path->last = 3;
    return true;
  }

  // program.env[...] / program.local[...] after "program".
  bool programParam(Path* path, bool ranges) {
    add(path, 1);
    if (!punct('.')) return false;
    uint32_t kind = 0;
    if (isMember(kPwenv))
      kind = 5;
    else if (isMember(kPwlocal))
      kind = 6;
    else
      return syntax();
    next();
    add(path, kind);
    // Indexes end at 255 because a binding item keeps each one in a single byte.
    return indexOrRange(255, ranges, path, path->count - 1);
  }

  // A parameter binding starting at the current token (state or program).
  bool paramBinding(Path* path, bool ranges) {
    *path = Path{};
    // A zeroed Path would name item 0 as the range, so "no range" has to be set explicitly each
    // time.
    path->rangeItem = kPasmMaxItems;
    if (isKeyword(kPwstate)) {
      next();
      return state(path, ranges);
    }
    if (isKeyword(kPwprogram)) {
      next();
      return programParam(path, ranges);
    }
    return syntax();
  }

  // With allowSign false a leading sign is a syntax error here. Inline operands use that, since
  // sourceOperand has already taken their sign as the operand's negation.
  bool number(float* value, bool allowSign) {
    bool negative = false;
    if (allowSign && (isPunct('-') || isPunct('+'))) {
      negative = isPunct('-');
      next();
    }
    if (token.code == kPasmTokInteger) {
      *value = static_cast<float>(token.value);
    } else if (token.code == kPasmTokReal) {
      // A real token carries the bits of its float in the integer value field, so they are copied
      // and not converted.
      std::memcpy(value, &token.value, 4);
    } else {
      return syntax();
    }
    if (negative) *value = -*value;
    next();
    return true;
  }
  // A number fills all four components; {a, b, c, d} the ones given.
  bool literal(float values[4], bool allowSign) {
    values[0] = values[1] = values[2] = values[3] = 0.0f;
    if (!isPunct('{')) {
      if (!number(&values[0], allowSign)) return false;
      values[1] = values[2] = values[3] = values[0];
      return true;
    }
    next();
    for (uint32_t i = 0; i < 4; ++i) {
      // Inside braces each number may have its own sign, whatever allowSign says: -{1, -2, 3, 4}
      // is a negated operand whose second component is itself negative.
      if (!number(&values[i], true)) return false;
      if (!isPunct(',')) break;
      // A comma after the fourth number is an error at the comma.
      if (i == 3) return syntax();
      next();
    }
    return punct('}');
  }

  PasmParamElement* newElement(PasmSymbol* owner) {
    auto* element = static_cast<PasmParamElement*>(pasmAllocNode(kPasmNodeParamElement, context));
    if (!element) {
      noMemory();
      return nullptr;
    }
    element->owner = owner;
    // isBinding stays 0, so an element counts as a literal until bindPath marks it as a binding.
    element->regCount = 1;
    return element;
  }
  // Builds a new item list for one element. The item that carries the range gets the single index
  // of this element: for program.env[2..4] and index 3 the last argument is 0x0301. The lists are
  // not shared between elements.
  PasmBindingItem* items(const Path& path, uint32_t rangeIndex) {
    PasmBindingItem* first = nullptr;
    PasmBindingItem** link = &first;
    for (uint32_t i = 0; i < path.count && i < kPasmMaxItems; ++i) {
      auto* item = static_cast<PasmBindingItem*>(pasmAllocNode(kPasmNodeBindingItem, context));
      if (!item) {
        noMemory();
        return nullptr;
      }
      item->kind = path.kinds[i];
      item->argument = i == path.rangeItem ? single(rangeIndex) : path.args[i];
      *link = item;
      link = &item->next;
    }
    return first;
  }
  // Appends the elements of a path (a range expanded) to a symbol.
  bool bindPath(PasmSymbol* symbol, PasmParamElement*** link, const Path& path) {
    if (path.count > kPasmMaxItems) return semantic(kPasmErrUnsupported);
    // Without a range the loop below runs once, from 0 to 0, and the index is not used because no
    // item matches rangeItem.
    const uint32_t first = path.rangeItem < kPasmMaxItems ? path.first : 0;
    const uint32_t last = path.rangeItem < kPasmMaxItems ? path.last : 0;
    for (uint32_t n = first; n <= last; ++n) {
      PasmParamElement* element = newElement(symbol);
      if (!element) return false;
      element->isBinding = 1;
      element->items = items(path, n);
      if (!element->items) return false;
      **link = element;
      *link = &element->next;
      ++symbol->elementCount;
    }
    return true;
  }
  // link points at the caller's tail pointer and is moved to the new element, so literals and
  // bindings in one initialiser keep their written order. elementCount only counts up, which is
  // why callers set it to 0 first.
  bool bindLiteral(PasmSymbol* symbol, PasmParamElement*** link, const float values[4]) {
    PasmParamElement* element = newElement(symbol);
    if (!element) return false;
    std::memcpy(element->values, values, 16);
    **link = element;
    *link = &element->next;
    ++symbol->elementCount;
    return true;
  }

  // --- attributes and results -------------------------------------------

  // Vertex attribute slot after "vertex".
  bool vertexAttribute(uint32_t* slot) {
    if (!punct('.')) return false;
    uint32_t n = 0;
    bool generic = false;
    if (isMember(kPwposition)) {
      next();
      *slot = 0;
    } else if (isMember(kPwweight)) {
      next();
      if (isPunct('[')) {
        if (!punct('[') || !integer(&n) || !punct(']')) return false;
        // The weight index is checked by hand because its errors differ: 1 to 3 give the dividable
        // message, anything larger the unsupported one, and 0 means the same as no index.
        if (n >= 1 && n <= 3) return semantic(kPasmErrDividable);
        if (n != 0) return semantic(kPasmErrUnsupported);
      }
      *slot = 1;
    } else if (isMember(kPwnormal)) {
      next();
      *slot = 2;
    } else if (isMember(kPwcolor)) {
      next();
      *slot = 3;
      // .primary may be written out or left off for slot 3; only .secondary moves the attribute to
      // slot 4.
      if (!takeMember(kPwprimary) && takeMember(kPwsecondary)) *slot = 4;
    } else if (isMember(kPwfogcoord)) {
      next();
      *slot = 5;
    } else if (isMember(kPwtexcoord)) {
      next();
      if (!optionalIndex(7, &n)) return false;
      *slot = 8 + n;
    } else if (isMember(kPwmatrixindex)) {
      next();
      return semantic(kPasmErrUnsupported);
    } else if (isMember(kPwattrib)) {
      next();
      if (!index(15, &n)) return false;
      *slot = 16 + n;
      generic = true;
    } else {
      return syntax();
    }
    // Generic attribute n and the conventional attribute of slot n alias.
    const uint32_t shared = generic ? n : *slot;
    // Conventional slots and generic numbers meet in one table. vertex.attrib[3] has slot 19 but
    // is entered under 3, so it conflicts with vertex.color, slot 3, in whichever order they
    // appear. Repeated use of the same form is allowed.
    if (shared < 32) {
      uint8_t& use = scratch()->attributeSlots[shared];
      const uint8_t mine = generic ? 2 : 1;
      if (use && use != mine) return semantic(kPasmErrAttributeAlias);
      use = mine;
    }
    return true;
  }
  // Vertex result slot after "result".
  bool vertexResult(uint32_t* slot) {
    if (!punct('.')) return false;
    uint32_t n = 0;
    if (isMember(kPwposition)) {
      next();
      *slot = 0;
    } else if (isMember(kPwcolor)) {
      next();
      // The optional face and the optional primary or secondary are read in that order. The slot
      // is 1 + 2 * back + secondary, so result.color is 1, result.color.secondary 2 and
      // result.color.back.secondary 4.
      const uint32_t back = !takeMember(kPwfront) && takeMember(kPwback) ? 1 : 0;
      const uint32_t secondary = !takeMember(kPwprimary) && takeMember(kPwsecondary) ? 1 : 0;
      *slot = 1 + 2 * back + secondary;
    } else if (isMember(kPwfogcoord)) {
      next();
      *slot = 5;
    } else if (isMember(kPwpointsize)) {
      next();
      *slot = 6;
    } else if (isMember(kPwtexcoord)) {
      next();
      if (!optionalIndex(7, &n)) return false;
      *slot = 7 + n;
    } else {
      return syntax();
    }
    return true;
  }
  // Fragment attribute path after "fragment".
  bool fragmentAttribute(Path* path) {
    *path = Path{};
    path->rangeItem = kPasmMaxItems;
    add(path, 3);
    if (!punct('.')) return false;
    uint32_t n = 0;
    if (isMember(kPwcolor)) {
      next();
      add(path, 1);
      add(path, !takeMember(kPwprimary) && takeMember(kPwsecondary) ? 2 : 1);
    } else if (isMember(kPwtexcoord)) {
      next();
      if (!optionalIndex(7, &n)) return false;
      add(path, 2, single(n));
    } else if (isMember(kPwfogcoord)) {
      next();
      add(path, 3);
    } else if (isMember(kPwposition)) {
      next();
      add(path, 4);
    } else {
      return syntax();
    }
    return true;
  }
  // Fragment result after "result": the output symbol.
  PasmSymbol* fragmentResult() {
    if (!punct('.')) return nullptr;
    Path path{};
    path.rangeItem = kPasmMaxItems;
    add(&path, 5);
    if (isMember(kPwdepth)) {
      next();
      add(&path, 13);
      // Each mention of result.depth makes a symbol of its own, unlike the colours below, which
      // share one symbol per buffer.
      PasmSymbol* symbol = pasmAnonymousSymbol(context, "OUTPUT", kPasmSymOutput);
      if (!symbol) {
        noMemory();
        return nullptr;
      }
      symbol->elementCount = 0;
      PasmParamElement** link = &symbol->elements;
      return bindPath(symbol, &link, path) ? symbol : nullptr;
    }
    if (!member(kPwcolor)) return nullptr;
    uint32_t n = 0;
    if (isPunct('[')) {
      if (!punct('[') || !integer(&n) || !punct(']')) return nullptr;
      // Any index, even [0], needs the draw-buffers option. Options are read before the first
      // statement, so the flag is final by now.
      if (!context->output->drawBuffers) {
        semantic(kPasmErrUnsupported);
        return nullptr;
      }
      if (n > 7) {
        semantic(kPasmErrRange);
        return nullptr;
      }
    }
    PasmOutput* output = context->output;
    // The first mention of a buffer creates its symbol and later ones reuse it. trackColour
    // depends on this, because it recognises a colour output by comparing pointers.
    if (!output->colorOutputs[n]) {
      PasmSymbol* symbol = pasmAnonymousSymbol(context, "OUTPUT", kPasmSymOutput);
      if (!symbol) {
        noMemory();
        return nullptr;
      }
      add(&path, 1, single(n));
      symbol->elementCount = 0;
      PasmParamElement** link = &symbol->elements;
      if (!bindPath(symbol, &link, path)) return nullptr;
      output->colorOutputs[n] = symbol;
    }
    return output->colorOutputs[n];
  }

  // The vertex binding of a symbol: kind, slot and element count.
  bool bindVertex(PasmSymbol* symbol, uint32_t kind, uint32_t slot, uint32_t elementCount) {
    // The kind is stored both as the symbol's type and in the binding. elementCount may carry flag
    // bits beside the count, so readers have to mask it.
    symbol->type = kind;
    symbol->binding = static_cast<PasmVertexBinding*>(pasmAllocNode(kPasmNodeVertexBinding, context));
    if (!symbol->binding) return noMemory();
    symbol->binding->kind = kind;
    symbol->binding->slot = slot;
    symbol->binding->elementCount = elementCount;
    return true;
  }
  // "." and the member word when they come next.
  bool takeMember(uint32_t word) {
    // Consumes both tokens or neither, so a false result leaves the dot for the caller.
    if (!isPunct('.') || !peekMember(word)) return false;
    next();
    next();
    return true;
  }

  PasmSymbol* vertexSlotSymbol(uint32_t slot, char letter, uint32_t type) {
    char name[16];
    // Eight hex digits and a letter, such as "00000003v" for vertex.color. A name that starts with
    // a digit cannot be an identifier of the program, so it never collides with a declared one.
    std::snprintf(name, sizeof(name), "%08X%c", slot, letter);
    PasmSymbol* symbol = pasmFindOrDeclareSymbol(context, name);
    if (!symbol) {
      noMemory();
      return nullptr;
    }
    // Only the first use of a slot binds the symbol; later uses get the same symbol back with its
    // binding.
    if (!symbol->binding && !bindVertex(symbol, type, slot, 1)) return nullptr;
    return symbol;
  }

  // --- declarations -----------------------------------------------------

  PasmSymbol* declareName() {
    if (token.code != kPasmTokIdentifier) {
      syntax();
      return nullptr;
    }
    // The name is copied before next() replaces the token that describes it.
    char* name = copyToken();
    if (!name) return nullptr;
    next();
    pasmFindSymbol(context, name);
    // The found flag set by the lookup decides here. The name is already consumed at this point,
    // so the duplicate error points at it.
    if (pasmSymbolFound) {
      semantic(kPasmErrDuplicate);
      return nullptr;
    }
    PasmSymbol* symbol = pasmDeclareSymbol(context, name);
    if (!symbol) noMemory();
    return symbol;
  }
  char* copyToken() {
    // The pool adds the closing zero, so only the token's own characters are copied.
    char* name = pasmAllocString(context, token.length);
    if (!name) {
      noMemory();
      return nullptr;
    }
    std::memcpy(name, token.text, token.length);
    if (!fragment) scratch()->identifierLength = token.length;
    return name;
  }

  bool temporaries(uint32_t type) {
    do {
      if (failed) return false;
      // The limit is tested before the name is declared, and next() moves past the name so that
      // the error points at the one too many: the 33rd temporary, or the second address register.
      if (!fragment && type == kPasmSymTemporary && scratch()->temporariesDeclared >= 32) {
        next();
        return semantic(kPasmErrTemporaries);
      }
      if (!fragment && type == kPasmSymAddress && scratch()->addressDeclared >= 1) {
        next();
        return semantic(kPasmErrAddress);
      }
      PasmSymbol* symbol = declareName();
      if (!symbol) return false;
      symbol->type = type;
      if (!fragment) {
        uint32_t& count = type == kPasmSymTemporary ? scratch()->temporariesDeclared : scratch()->addressDeclared;
        // The running count doubles as the slot, so the first temporary gets slot 0. Internal
        // temporaries take their slots from the same counter and use up the same 32.
        if (!bindVertex(symbol, type, count++, 1)) return false;
      }
      if (!isPunct(',')) return true;
      next();
    } while (true);
  }

  bool attribDeclaration() {
    next();
    PasmSymbol* symbol = declareName();
    if (!symbol || !punct('=')) return false;
    symbol->type = kPasmSymAttribute;
    // The two program kinds describe an attribute differently: a fragment attribute is a
    // one-element binding path, a vertex attribute a slot number in a vertex binding.
    if (fragment) {
      if (!isKeyword(kPwfragment)) return syntax();
      next();
      Path path;
      if (!fragmentAttribute(&path)) return false;
      symbol->elementCount = 0;
      PasmParamElement** link = &symbol->elements;
      return bindPath(symbol, &link, path);
    }
    if (!isKeyword(kPwvertex)) return syntax();
    next();
    uint32_t slot = 0;
    return vertexAttribute(&slot) && bindVertex(symbol, kPasmSymAttribute, slot, 1);
  }

  bool outputDeclaration() {
    next();
    PasmSymbol* symbol = declareName();
    if (!symbol || !punct('=')) return false;
    if (!isKeyword(kPwresult)) return syntax();
    next();
    if (fragment) {
      PasmSymbol* target = fragmentResult();
      if (!target) return false;
      // Every use reaches the output symbol of the buffer.
      symbol->type = kPasmSymAlias;
      symbol->aliasOf = target;
      return true;
    }
    uint32_t slot = 0;
    return vertexResult(&slot) && bindVertex(symbol, kPasmSymOutput, slot, 1);
  }

  bool aliasDeclaration() {
    next();
    PasmSymbol* symbol = declareName();
    if (!symbol || !punct('=')) return false;
    if (token.code != kPasmTokIdentifier) return syntax();
    char* name = copyToken();
    if (!name) return false;
    next();
    PasmSymbol* target = pasmFindSymbol(context, name);
    if (!target) return semantic(kPasmErrUndefined);
    symbol->type = kPasmSymAlias;
    symbol->aliasOf = target;
    return true;
  }

  bool paramDeclaration() {
    next();
    PasmSymbol* symbol = declareName();
    if (!symbol) return false;
    symbol->type = kPasmSymParameter;
    symbol->elementCount = 0;
    PasmParamElement** link = &symbol->elements;
    if (!isPunct('[')) {
      if (!punct('=')) return false;
      // Outside an array only one vector can be bound, so ranges are off and a matrix has to name
      // its row.
      if (isKeyword(kPwstate) || isKeyword(kPwprogram)) {
        Path path;
        return paramBinding(&path, false) && bindPath(symbol, &link, path) && vertexParam(symbol, 0);
      }
      float values[4];
      return literal(values, true) && bindLiteral(symbol, &link, values) && vertexParam(symbol, 0);
    }
    next();
    uint32_t size = 0;
    // The size between the brackets may be left out; the array is then as long as its initialiser.
    const bool sized = token.code == kPasmTokInteger;
    if (sized) {
      size = token.value;
      next();
      if (size < 1 || size > 320) return semantic(kPasmErrRange);
    }
    if (!punct(']') || !punct('=') || !punct('{')) return false;
    do {
      if (isKeyword(kPwstate) || isKeyword(kPwprogram)) {
        Path path;
        if (!paramBinding(&path, true) || !bindPath(symbol, &link, path)) return false;
      } else {
        float values[4];
        if (!literal(values, true) || !bindLiteral(symbol, &link, values)) return false;
      }
      // Tested after each entry, since a single range such as program.env[0..255] adds 256
      // elements at once.
      if (symbol->elementCount > 320) return semantic(kPasmErrRange);
      if (!isPunct(',')) break;
      next();
    } while (!failed);
    if (!punct('}')) return false;
    // In a vertex program a written size must match exactly: c[3] initialised with
    // program.env[0..1] has two elements and is refused.
    if (!fragment && sized && size != symbol->elementCount) return semantic(kPasmErrArrayTooSmall);
    return vertexParam(symbol, kPasmDeclaredArray);
  }
  bool vertexParam(PasmSymbol* symbol, uint32_t arrayFlag) {
    // Must run after the elements are bound, because the count is copied into the binding at this
    // moment. Fragment parameters have no vertex binding, so for them it only returns true.
    return fragment || bindVertex(symbol, kPasmSymParameter, 0, symbol->elementCount | arrayFlag);
  }

  // --- operands ----------------------------------------------------------

  // Component letter of a suffix: 0-3, or 4 when it is none.
  uint32_t component(char c) const {
    // Vertex programs know only x, y, z and w. In fragment programs r, g, b and a select the same
    // four components. The result 4 means "no component" and must not be used as a selector.
    switch (c) {
      case 'x': return 0;
      case 'y': return 1;
      case 'z': return 2;
      case 'w': return 3;
      case 'r': return fragment ? 0 : 4;
      case 'g': return fragment ? 1 : 4;
      case 'b': return fragment ? 2 : 4;
      case 'a': return fragment ? 3 : 4;
      default: return 4;
    }
  }
  bool writeMask(uint32_t* mask) {
    *mask = 0xF;
    if (token.code != kPasmTokSuffix) return true;
    uint32_t bits = 0;
    int32_t last = -1;
    bool ok = token.length >= 1 && token.length <= 4;
    for (uint32_t i = 0; ok && i < token.length; ++i) {
      const uint32_t c = component(token.text[i]);
      // Letters must be in strictly rising order, which also rules out repeats: .xz gives the mask
      // 5, while .zx and .xx are write-mask errors.
      ok = c < 4 && static_cast<int32_t>(c) > last;
      last = static_cast<int32_t>(c);
      // The & 3 keeps the shift in range for an invalid letter; the bits are thrown away in that
      // case because ok is already false.
      bits |= 1u << (c & 3);
    }
    next();
    if (!ok) return semantic(kPasmErrWriteMask);
    *mask = bits;
    return true;
  }
  // Swizzle of one (replicated) or four components; scalar: exactly one.
  bool swizzle(PasmSource* source, bool scalar) {
    // A vector source without a suffix keeps the swizzle it was created with. A scalar source must
    // name its component, so there a missing suffix is a syntax error.
    if (token.code != kPasmTokSuffix) return scalar ? syntax() : true;
    bool ok = scalar ? token.length == 1 : (token.length == 1 || token.length == 4);
    uint8_t selectors[4] = {0, 1, 2, 3};
    for (uint32_t i = 0; ok && i < token.length; ++i) {
      const uint32_t c = component(token.text[i]);
      ok = c < 4;
      selectors[i] = static_cast<uint8_t>(c);
    }
    // A single letter is spread over all four components: .y becomes 1, 1, 1, 1. Scalar sources
    // take this path too.
    if (ok && token.length == 1) selectors[1] = selectors[2] = selectors[3] = selectors[0];
    next();
    if (!ok) return semantic(scalar ? kPasmErrScalar : kPasmErrSwizzle);
    std::memcpy(source->swizzle, selectors, 4);
    return true;
  }

  PasmSymbol* inlineParam(bool literalAllowed) {
    PasmSymbol* symbol = pasmAnonymousSymbol(context, "CONST", kPasmSymParameter);
    if (!symbol) {
      noMemory();
      return nullptr;
    }
    symbol->elementCount = 0;
    PasmParamElement** link = &symbol->elements;
    bool ok;
    if (isKeyword(kPwstate) || isKeyword(kPwprogram)) {
      Path path;
      ok = paramBinding(&path, false) && bindPath(symbol, &link, path);
    } else {
      float values[4];
      // No sign is accepted in front of a plain number here, since sourceOperand has already
      // consumed it.
      ok = literalAllowed && literal(values, false) && bindLiteral(symbol, &link, values);
      if (!literalAllowed) syntax();
    }
    if (ok) ok = vertexParam(symbol, 0);
    return ok ? symbol : nullptr;
  }

  bool sourceTypeOk(PasmSymbol* symbol) {
    const uint32_t allowed = kPasmSymAttribute | kPasmSymParameter | kPasmSymTemporary;
    // Type values are single bits, so one mask tests for all readable kinds. Outputs, address
    // registers, samplers and options cannot be sources.
    if (symbol->type & allowed) return true;
    return semantic(fragment ? kPasmErrSymbolUsage : kPasmErrRegisterType);
  }

  // An array element [n] or, in vertex programs, [A.x + n] / [A.x - n].
  bool arrayIndex(PasmSymbol* symbol, PasmSource* source, uint32_t position) {
    next();
    if (symbol->type != kPasmSymParameter) return semantic(fragment ? kPasmErrSymbolUsage : kPasmErrRegisterType);
    if (token.code == kPasmTokInteger) {
      const uint32_t n = token.value;
      next();
      if (!punct(']')) return false;
      // An array read through an address register must be bound in full.
      if (!fragment && symbol->binding && (symbol->binding->elementCount & kPasmRelativeRead) &&
          n >= (symbol->binding->elementCount & 0xFFFF))
        return semantic(kPasmErrArrayNotInitialized);
      if (n >= symbol->elementCount) return semantic(kPasmErrRange);
      source->index = n;
      return true;
    }
    if (fragment || token.code != kPasmTokIdentifier) return syntax();
    char* name = copyToken();
    if (!name) return false;
    next();
    PasmSymbol* address = pasmResolveAlias(pasmFindSymbol(context, name));
    if (!address) return semantic(kPasmErrUndefined);
    if (address->type != kPasmSymAddress) return semantic(kPasmErrRegisterType);
    if (token.code != kPasmTokSuffix) return syntax();
    const bool x = token.length == 1 && token.text[0] == 'x';
    next();
    if (!x) return semantic(kPasmErrScalar);
    int32_t offset = 0;
    if (isPunct('+') || isPunct('-')) {
      const bool negative = isPunct('-');
      next();
      uint32_t n = 0;
      if (!integer(&n)) return false;
      // A signed offset runs from -64 to +63, so the limit on the magnitude depends on the sign.
      if (n > (negative ? 64u : 63u)) return semantic(kPasmErrRange);
      offset = negative ? -static_cast<int32_t>(n) : static_cast<int32_t>(n);
    }
    if (!punct(']')) return false;
    // The mark stays on the parameter for the rest of the program, so constant indexes read later
    // are checked as part of a relatively addressed array.
    if (symbol->binding) symbol->binding->elementCount |= kPasmRelativeRead;
    auto* relative = static_cast<PasmRelative*>(pasmAllocNode(kPasmNodeRelative, context));
    if (!relative) return noMemory();
    relative->address = address;
    relative->offset = offset;
    source->relative = relative;
    source->addressComponent = 0;
    // The relative record is filled in before this call because the rewrite reads the address and
    // the offset from it and then detaches it.
    if (offset < 0) return negativeOffset(source, position);
    return true;
  }

  PasmSymbol* internalTemporary(uint32_t position) {
    PasmVertexScratch* s = scratch();
    // There is one temporary per source position, kept for the whole program. Two negative reads
    // in one instruction have different positions, so the second does not overwrite the value the
    // first has loaded.
    if (s->rewriteTemporaries[position]) return s->rewriteTemporaries[position];
    if (s->temporariesDeclared >= 32) {
      semantic(kPasmErrUnsupported);
      return nullptr;
    }
    const uint32_t slot = s->temporariesDeclared++;
    char name[16];
    std::snprintf(name, sizeof(name), "%08Xt", slot);
    PasmSymbol* symbol = pasmFindOrDeclareSymbol(context, name);
    if (!symbol) {
      noMemory();
      return nullptr;
    }
    if (!bindVertex(symbol, kPasmSymTemporary, slot, 1)) return nullptr;
    s->internalTemporaries[position] = static_cast<int32_t>(slot);
    s->rewriteTemporaries[position] = symbol;
    return symbol;
  }
  PasmSymbol* addressCopy(PasmSymbol* address) {
    char name[16];
    // The name is built from the address register's slot, so ARL and the negative-offset rewrite
    // arrive at the same symbol without passing it on. It holds the value last given to ARL, which
    // is needed because an address register cannot be read as a source.
    std::snprintf(name, sizeof(name), "%08Xa", address->binding ? address->binding->slot : 0);
    PasmSymbol* symbol = pasmFindOrDeclareSymbol(context, name);
    if (!symbol) {
      noMemory();
      return nullptr;
    }
    symbol->type = kPasmSymTemporary;
    return symbol;
  }
  PasmInstruction* before(uint32_t opcode, PasmSymbol* dst, uint32_t mask) {
    // Each new instruction goes directly in front of the current one, so a series of calls ends up
    // in the program in the order of the calls.
    PasmInstruction* node = pasmInsertBefore(context, instruction, context->programKind);
    if (!node) {
      noMemory();
      return nullptr;
    }
    node->opcode = opcode;
    node->written = pasmNewWrittenOperand(dst, context);
    if (!node->written) {
      noMemory();
      return nullptr;
    }
    node->written->mask = mask;
    return node;
  }
  bool addSource(PasmInstruction* node, PasmSymbol* symbol, uint32_t index, bool replicateX) {
    PasmSource* source = pasmNewSourceOperand(symbol, index, context);
    if (!source) return noMemory();
    // Selector 0 is x, so clearing the four bytes reads .xxxx.
    if (replicateX) std::memset(source->swizzle, 0, 4);
    pasmAddSource(node, source);
    return true;
  }
  // c[A.x - n]: read through an internal temporary loaded before the
  // instruction with a non-negative offset.
  bool negativeOffset(PasmSource* source, uint32_t position) {
    // For c[A.x - 5] four instructions go in front: ADD t.x = copy.x + (-5), ARL A.x = t.x, MOV t
    // = c[A.x], ARL A.x = copy.x. The operand then becomes a plain read of t. This relies on
    // addressLoad having saved the ARL value in the copy.
    PasmSymbol* address = source->relative->address;
    PasmSymbol* temp = internalTemporary(position);
    PasmSymbol* copy = temp ? addressCopy(address) : nullptr;
    if (!copy) return false;
    const int32_t offset = source->relative->offset;
    char name[16];
    // The constant is named after the size of its offset, "00000005p" for -5, so all reads with
    // the same offset share one parameter. It is filled in only when it has no elements yet.
    std::snprintf(name, sizeof(name), "%08Xp", static_cast<uint32_t>(-offset));
    PasmSymbol* parameter = pasmFindOrDeclareSymbol(context, name);
    if (!parameter) return noMemory();
    if (!parameter->elements) {
      parameter->type = kPasmSymParameter;
      parameter->elementCount = 0;
      PasmParamElement** link = &parameter->elements;
      const float values[4] = {static_cast<float>(offset), static_cast<float>(offset), static_cast<float>(offset),
                               static_cast<float>(offset)};
      if (!bindLiteral(parameter, &link, values) || !vertexParam(parameter, 0)) return false;
    }
    PasmInstruction* add = before(2, temp, 0x1);
    if (!add || !addSource(add, copy, 0, true) || !addSource(add, parameter, 0, true)) return false;
    PasmInstruction* load = before(101, address, 0x1);
    if (!load || !addSource(load, temp, 0, true)) return false;
    // All four components are copied, since the operand's swizzle is parsed only after this
    // rewrite and may pick any of them.
    PasmInstruction* read = before(1, temp, 0xF);
    if (!read) return false;
    PasmSource* element = pasmNewSourceOperand(source->symbol, 0, context);
    auto* relative = static_cast<PasmRelative*>(pasmAllocNode(kPasmNodeRelative, context));
    if (!element || !relative) return noMemory();
    relative->address = address;
    element->relative = relative;
    pasmAddSource(read, element);
    // Puts the original value back, because other operands of this instruction and later
    // instructions still index with A.x.
    PasmInstruction* restore = before(101, address, 0x1);
    if (!restore || !addSource(restore, copy, 0, true)) return false;
    // Only symbol, index and relative change. The negation stays on the operand, and the swizzle
    // read afterwards is applied to the temporary.
    source->symbol = temp;
    source->index = 0;
    source->relative = nullptr;
    ++scratch()->negativeRewrites;
    return true;
  }

  // optionalSign srcReg suffix.
  PasmSource* sourceOperand(bool scalar, bool extended) {
    bool negate = false;
    if (isPunct('-') || isPunct('+')) {
      negate = isPunct('-');
      next();
    }
    // Sources are added after they are parsed, so the current count is the position of this one,
    // from 0.
    const uint32_t position = instruction->sourceCount;
    PasmSymbol* symbol = nullptr;
    bool isArray = false;
    if (token.code == kPasmTokIdentifier) {
      char* name = copyToken();
      if (!name) return nullptr;
      next();
      symbol = pasmFindSymbol(context, name);
      if (!symbol) {
        semantic(kPasmErrUndefined);
        return nullptr;
      }
      // Aliases are followed before the type test, so an alias is usable wherever its target is.
      symbol = pasmResolveAlias(symbol);
      if (!sourceTypeOk(symbol)) return nullptr;
      isArray = isPunct('[');
    } else if (isKeyword(fragment ? kPwfragment : kPwvertex)) {
      next();
      if (fragment) {
        Path path;
        if (!fragmentAttribute(&path)) return nullptr;
        symbol = pasmAnonymousSymbol(context, "INPUT", kPasmSymAttribute);
        if (!symbol) {
          noMemory();
          return nullptr;
        }
        symbol->elementCount = 0;
        PasmParamElement** link = &symbol->elements;
        if (!bindPath(symbol, &link, path)) return nullptr;
      } else {
        uint32_t slot = 0;
        if (!vertexAttribute(&slot)) return nullptr;
        // Goes through the slot's shared symbol, so each inline vertex.position in a program is
        // the same symbol.
        symbol = vertexSlotSymbol(slot, 'v', kPasmSymAttribute);
        if (!symbol) return nullptr;
      }
    } else if (isKeyword(kPwstate) || isKeyword(kPwprogram) || isPunct('{') || token.code == kPasmTokInteger ||
               token.code == kPasmTokReal) {
      symbol = inlineParam(true);
      if (!symbol) return nullptr;
    } else {
      syntax();
      return nullptr;
    }
    PasmSource* source = pasmNewSourceOperand(symbol, 0, context);
    if (!source) {
      noMemory();
      return nullptr;
    }
    source->negate = negate ? 1 : 0;
    if (isArray && !arrayIndex(symbol, source, position)) return nullptr;
    // Extended operands are followed by a comma and four selectors, not by a suffix;
    // extendedSwizzle reads those once the source is added.
    if (!extended && !swizzle(source, scalar)) return nullptr;
    return source;
  }

  bool writtenOperand(bool address) {
    PasmSymbol* symbol = nullptr;
    if (token.code == kPasmTokIdentifier) {
      char* name = copyToken();
      if (!name) return false;
      next();
      symbol = pasmFindSymbol(context, name);
      if (!symbol) return semantic(kPasmErrUndefined);
      symbol = pasmResolveAlias(symbol);
      // ARL may write only an address register, and the other instructions only temporaries and
      // outputs.
      const uint32_t allowed = address ? kPasmSymAddress : (kPasmSymTemporary | kPasmSymOutput);
      if (!(symbol->type & allowed)) return semantic(fragment ? kPasmErrSymbolUsage : kPasmErrRegisterType);
    } else if (!address && isKeyword(kPwresult)) {
      next();
      if (fragment) {
        symbol = fragmentResult();
        if (!symbol) return false;
      } else {
        uint32_t slot = 0;
        if (!vertexResult(&slot)) return false;
        symbol = vertexSlotSymbol(slot, 'r', kPasmSymOutput);
        if (!symbol) return false;
      }
    } else {
      return syntax();
    }
    uint32_t mask = 0xF;
    if (address) {
      // The .x on the address register must be written out: a missing suffix is a syntax error,
      // another component a write-mask error.
      if (token.code != kPasmTokSuffix) return syntax();
      const bool x = token.length == 1 && token.text[0] == 'x';
      next();
      if (!x) return semantic(kPasmErrWriteMask);
      mask = 1;
    } else if (!writeMask(&mask)) {
      return false;
    }
    PasmWritten* written = pasmNewWrittenOperand(symbol, context);
    if (!written) return noMemory();
    written->mask = mask;
    instruction->written = written;
    trackColour(written->symbol, mask);
    return true;
  }
  void trackColour(PasmSymbol* symbol, uint32_t mask) {
    PasmOutput* output = context->output;
    if (!fragment) return;
    for (uint32_t n = 0; n < 8; ++n) {
      // Temporaries and the depth output match no entry, so only colour writes are noted. The mask
      // adds up over instructions, but full and partial look at each write alone: .xy and then .zw
      // gives the mask 0xF with only partialColorWrite set.
      if (output->colorOutputs[n] != symbol) continue;
      output->colorWritten[n] = 1;
      output->colorWriteMask[n] |= mask;
      if (mask == 0xF)
        output->fullColorWrite = 1;
      else
        output->partialColorWrite = 1;
    }
  }

  bool extendedSwizzle(PasmSource* source) {
    // Each selector holds a component, or 4 for zero and 5 for one, plus 0x10 when negated. "0,
    // -y, 1, x" is stored as 0x04, 0x11, 0x05, 0x00.
    for (uint32_t i = 0; i < 4; ++i) {
      if (!punct(',')) return false;
      uint8_t selector = 0;
      if (isPunct('-') || isPunct('+')) {
        if (isPunct('-')) selector = 0x10;
        next();
      }
      bool ok = false;
      if (token.code == kPasmTokInteger && (token.value == 0 || token.value == 1)) {
        selector |= token.value == 0 ? 4 : 5;
        ok = true;
      } else if (token.code == kPasmTokIdentifier && token.length == 1 && component(token.text[0]) < 4) {
        selector |= static_cast<uint8_t>(component(token.text[0]));
        ok = true;
      } else if (token.code != kPasmTokInteger && token.code != kPasmTokIdentifier) {
        return syntax();
      }
      next();
      // Reached with ok false for a number other than 0 and 1 or for an unknown name; the token is
      // consumed by then, so the error points at it.
      if (!ok) return semantic(kPasmErrSwizzle);
      source->swizzle[i] = selector;
    }
    instruction->extendedSwizzle = 1;
    return true;
  }

  // Appends two literal constants as further sources, so the instruction ends up with three: the
  // scalar operand, first, second. It must run after the operands are parsed, or the order
  // changes.
  bool sinCosConstants() {
    static const float first[4] = {-1.5500992e-006f, -2.1701389e-005f, 0.0026041667f, 0.00026041668f};
    static const float second[4] = {-0.020833334f, -0.12500000f, 1.0f, 0.50000000f};
    for (const float* values : {first, second}) {
      PasmSymbol* symbol = pasmAnonymousSymbol(context, "CONST", kPasmSymParameter);
      if (!symbol) return noMemory();
      symbol->elementCount = 0;
      PasmParamElement** link = &symbol->elements;
      if (!bindLiteral(symbol, &link, values)) return false;
      PasmSource* source = pasmNewSourceOperand(symbol, 0, context);
      if (!source) return noMemory();
      pasmAddSource(instruction, source);
    }
    return true;
  }

  // Operand shapes: v vector source, s scalar source.
  bool instructionStatement() {
    struct Shape {
      uint32_t word;
      uint32_t opcode;
      const char* operands;  // d written, v vector, s scalar, a address written, t texture, x extended
    };
    // operands drives the loop below letter by letter. TEX, TXP and TXB share opcode 66 and are
    // told apart by control, so a new row with a shared opcode needs such a mark too.
    static const Shape shapes[] = {
        {kPwABS, 35, "dv"},  {kPwADD, 2, "dvv"},   {kPwARL, 101, "as"},  {kPwCMP, 88, "dvvv"}, {kPwCOS, 106, "ds"},
        {kPwDP3, 8, "dvv"},  {kPwDP4, 9, "dvv"},   {kPwDPH, 102, "dvv"}, {kPwDST, 17, "dvv"},  {kPwEX2, 14, "ds"},
        {kPwEXP, 78, "ds"},  {kPwFLR, 103, "dv"},  {kPwFRC, 19, "dv"},   {kPwKIL, 65, "v"},    {kPwLG2, 15, "ds"},
        {kPwLIT, 109, "dv"}, {kPwLOG, 79, "ds"},   {kPwLRP, 18, "dvvv"}, {kPwMAD, 4, "dvvv"},  {kPwMAX, 11, "dvv"},
        {kPwMIN, 10, "dvv"}, {kPwMOV, 1, "dv"},    {kPwMUL, 5, "dvv"},   {kPwPOW, 32, "dss"},  {kPwRCP, 6, "ds"},
        {kPwRSQ, 7, "ds"},   {kPwSCS, 37, "ds"},   {kPwSGE, 13, "dvv"},  {kPwSIN, 105, "ds"},  {kPwSLT, 107, "dvv"},
        {kPwSUB, 3, "dvv"},  {kPwSWZ, 104, "dx"},  {kPwTEX, 66, "dvt"},  {kPwTXP, 66, "dvt"},  {kPwTXB, 66, "dvt"},
        {kPwXPD, 33, "dvv"},
    };
    const Shape* shape = nullptr;
    for (const Shape& s : shapes)
      if (s.word == token.value) shape = &s;
    if (!shape) return syntax();
    // The saturate mark belongs to the mnemonic's token and must be read before next() replaces
    // it.
    const uint32_t saturate = token.saturate;
    next();
    instruction = pasmNewInstruction(context, shape->opcode);
    if (!instruction) return noMemory();
    instruction->flags = saturate;
    if (shape->word == kPwTXP) instruction->control = 1;
    if (shape->word == kPwTXB) instruction->control = 2;
    PasmVertexScratch* s = scratch();
    s->negativeRewrites = 0;
    bool firstOperand = true;
    for (const char* op = shape->operands; *op; ++op) {
      // Commas stand between operands only. The first operand is not always a written one: KIL
      // starts with its source.
      if (!firstOperand && !punct(',')) return false;
      firstOperand = false;
      switch (*op) {
        case 'd':
          if (!writtenOperand(false)) return false;
          break;
        case 'a':
          if (!writtenOperand(true)) return false;
          break;
        case 'v':
        case 's': {
          PasmSource* source = sourceOperand(*op == 's', false);
          if (!source) return false;
          pasmAddSource(instruction, source);
          break;
        }
        case 'x': {
          PasmSource* source = sourceOperand(false, true);
          if (!source) return false;
          pasmAddSource(instruction, source);
          if (!extendedSwizzle(source)) return false;
          break;
        }
        case 't':
          // One letter covers two written operands: textureOperand reads the unit, the comma and
          // the target.
          if (!textureOperand()) return false;
          break;
      }
    }
    if (shape->word == kPwSIN || shape->word == kPwCOS || shape->word == kPwSCS) return sinCosConstants();
    if (shape->word == kPwARL) return addressLoad();
    return true;
  }
  // ARL A.x, s is preceded by MOV h.x, s so that the value stays readable.
  bool addressLoad() {
    PasmSymbol* copy = addressCopy(instruction->written->symbol);
    if (!copy) return false;
    PasmInstruction* move = before(1, copy, 0x1);
    if (!move) return false;
    // Created without a symbol because the whole record is then overwritten with ARL's operand.
    // The MOV thus reads the same component with the same sign and index. It has to stand in front
    // of ARL, since the operand may itself be indexed by A.x, which ARL changes.
    PasmSource* source = pasmNewSourceOperand(nullptr, 0, context);
    if (!source) return noMemory();
    *source = *instruction->sources[0];
    pasmAddSource(move, source);
    return true;
  }
  bool textureOperand() {
    if (!isKeyword(kPwtexture)) return syntax();
    next();
    uint32_t unit = 0;
    if (!optionalIndex(15, &unit) || !punct(',')) return false;
    static const uint32_t targets[] = {kPwTarget1D, kPwTarget2D,   kPwTarget3D,   kPwCUBE,
                                       kPwRECT,     kPwSHADOW1D, kPwSHADOW2D, kPwSHADOWRECT};
    uint32_t code = 0;
    for (uint32_t i = 0; i < 8; ++i)
      if (isKeyword(targets[i])) code = i + 1;
    // Codes are the place in the list plus one, so 2D is 2 and SHADOWRECT is 8, and 0 is left to
    // mean that no target matched.
    if (!code) return syntax();
    next();
    PasmSymbol* sampler = pasmAnonymousSymbol(context, "SAMPLER", kPasmSymSampler);
    if (!sampler) return noMemory();
    sampler->reg = unit;
    PasmSource* source = pasmNewSourceOperand(sampler, 0, context);
    if (!source) return noMemory();
    // The sampler follows the coordinate, so a texture instruction has two sources. The unit is
    // stored both in the sampler's reg and in the instruction.
    pasmAddSource(instruction, source);
    instruction->textureUnit = static_cast<uint8_t>(unit);
    instruction->textureTarget = static_cast<uint8_t>(code);
    return true;
  }

  bool option() {
    next();
    if (token.code != kPasmTokIdentifier) return syntax();
    char* name = copyToken();
    if (!name) return false;
    next();
    if (!fragment) {
      if (std::strcmp(name, "ARB_position_invariant") != 0) return semantic(kPasmErrUnsupported);
      scratch()->positionInvariant = 1;
      return punct(';');
    }
    // Option names are entered in the symbol table, so giving the same option twice is a duplicate
    // error.
    pasmFindSymbol(context, name);
    if (pasmSymbolFound) return semantic(kPasmErrDuplicate);
    PasmSymbol* symbol = pasmDeclareSymbol(context, name);
    if (!symbol) return noMemory();
    symbol->type = kPasmSymOption;
    PasmOutput* output = context->output;
    if (std::strcmp(name, "ARB_fog_linear") == 0) output->fogMode = kPasmFogLinear;
    if (std::strcmp(name, "ARB_fog_exp") == 0) output->fogMode = kPasmFogExp;
    if (std::strcmp(name, "ARB_fog_exp2") == 0) output->fogMode = kPasmFogExp2;
    if (std::strcmp(name, "ARB_draw_buffers") == 0) output->drawBuffers = 1;
    return punct(';');
  }

  bool positionInvariant() {
    // The same kinds that parsing state.matrix.mvp.row[c] would produce. If the numbers in state()
    // or matrixAfterWord() change, this table must change with them.
    static const uint32_t mvp[] = {2, 14, 19, 10, 1};
    PasmSymbol* position = vertexSlotSymbol(0, 'v', kPasmSymAttribute);
    PasmSymbol* result = position ? vertexSlotSymbol(0, 'r', kPasmSymOutput) : nullptr;
    if (!result) return false;
    for (uint32_t c = 0; c < 4; ++c) {
      PasmSymbol* row = pasmAnonymousSymbol(context, "CONST", kPasmSymParameter);
      if (!row) return noMemory();
      row->elementCount = 0;
      PasmParamElement** link = &row->elements;
      Path path{};
      path.rangeItem = kPasmMaxItems;
      for (uint32_t i = 0; i < 5; ++i) add(&path, mvp[i], i == 4 ? single(c) : 0);
      if (!bindPath(row, &link, path) || !vertexParam(row, 0)) return false;
      // Opcode 9 is DP4. Row c goes to the component with mask 1 << c, so the four instructions
      // write x, y, z and w of result.position with the masks 1, 2, 4 and 8.
      PasmInstruction* node = pasmNewInstruction(context, 9);
      if (!node) return noMemory();
      node->written = pasmNewWrittenOperand(result, context);
      if (!node->written) return noMemory();
      node->written->mask = 1u << c;
      PasmSource* a = pasmNewSourceOperand(row, 0, context);
      PasmSource* b = pasmNewSourceOperand(position, 0, context);
      if (!a || !b) return noMemory();
      pasmAddSource(node, a);
      pasmAddSource(node, b);
    }
    return true;
  }

  bool statement() {
    if (token.code != kPasmTokKeyword) return syntax();
    switch (token.value) {
      case kPwTEMP:
        next();
        if (!temporaries(kPasmSymTemporary)) return false;
        break;
      case kPwADDRESS:
        next();
        if (!temporaries(kPasmSymAddress)) return false;
        break;
      case kPwATTRIB:
      case kPwattrib:
        if (!attribDeclaration()) return false;
        break;
      case kPwPARAM:
        if (!paramDeclaration()) return false;
        break;
      case kPwOUTPUT:
        if (!outputDeclaration()) return false;
        break;
      case kPwALIAS:
        if (!aliasDeclaration()) return false;
        break;
      // Any other keyword is taken for an instruction; instructionStatement reports those it does
      // not know as syntax errors.
      default:
        if (!instructionStatement()) return false;
        break;
    }
    // The statement parsers stop in front of the semicolon, and it is required here for all of
    // them. option() checks its own.
    return punct(';');
  }

  uint32_t program() {
    // The scratch counts registers and remembers used slots, so it is cleared before the first
    // token. The internal slots start at -1 because 0 is a valid slot.
    if (!fragment) {
      PasmVertexScratch* s = scratch();
      *s = PasmVertexScratch{};
      for (int32_t& t : s->internalTemporaries) t = -1;
    }
    // Loads the first look-ahead token; each parsing method expects one to be there.
    next();
    while (!failed && isKeyword(kPwOPTION)) option();
    while (!failed && !isKeyword(kPwEND)) statement();
    if (failed) return 1;
    // The position code is appended after the program's own instructions, and it has to come
    // before the closing 0xFFFF instruction below.
    if (!fragment && scratch()->positionInvariant && !positionInvariant()) return 1;
    if (fragment && !pasmFinishFragmentColour(context)) return noMemory(), 1;
    if (!pasmNewInstruction(context, 0xFFFF)) return noMemory(), 1;
    return 0;
  }
};

uint32_t parse(PasmContext* context, void (*scan)(PasmToken*)) {
  // The parser lives on the stack and starts zeroed; what outlasts the call is in the context.
  Parser parser{};
  parser.context = context;
  parser.scan = scan;
  parser.fragment = context->programKind == kPasmFragmentKind;
  return parser.program();
}

}  // namespace

uint32_t pasmParseVertex(PasmContext* context) { return parse(context, pasmScanVertex); }
uint32_t pasmParseFragment(PasmContext* context) { return parse(context, pasmScanFragment); }

// Both pointers are chosen together, so that the parser and the scanner restart belong to the same
// program kind. pasmCreateContext calls this once the parse state exists.
void pasmSelectParser(PasmParseState* parse, uint32_t programKind) {
  const bool fragment = programKind == kPasmFragmentKind;
  parse->parse = fragment ? pasmParseFragment : pasmParseVertex;
  parse->restartScanner = fragment ? pasmRestartFragmentScanner : pasmRestartVertexScanner;
}

}  // namespace zticd
