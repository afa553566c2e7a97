// ztshadergen: compiles the built-in token programs kept as text under
// tools/shadergen/programs with the driver's own shader compiler and writes
// the table of their instruction words that the driver includes, or checks
// that the committed table is what the programs give today.
//
//   ztshadergen --write OUT DIR   write the table of DIR's programs to OUT
//   ztshadergen --check OUT DIR   exit 0 when OUT holds that table
//
// The programs are the files DIR/*.txt, in the order of their names. A
// program file holds `#` comments, a `name NAME` line (the C++ name of
// the table), a `dwords N` line (the size of the block the program fills:
// the words are padded with zeros to it, and a longer program is refused)
// and the program's tokens as hexadecimal words. A line `epilogue gamma R`
// puts the compiler's gamma encoding of the colour output (each colour
// component raised to the power 1/2.2) after the program's code, for a
// pixel program that finds its colour in registers R to R + 3 without a
// sample of its own: the pixel programs of the kernel's present.
//
// Words that something else writes at fixed places (a blit that writes a
// key's literal loads into the program) are pinned: `pin W literal C V`
// puts the compiler's literal load of V into component C at word W (64-bit
// words from the block's start), `pin W wait N` its wait word of N. A pin
// after tokens ends a token program; the programs and pins are laid out in
// the file's order, each program's code from the first word after what
// came before it (without its end word, unless it is the last), the words
// up to the next pin filled with the compiler's wait of 0. A pin that the
// code before it reaches is refused. Around the pins the programs meet in
// fixed registers: `at vN R` (or `at oN R`) renumbers the words of the
// current token program so that its input vN (output oN) is in registers
// R to R + 3, component c in R + c, and `keep rA-rB` keeps the program's
// other registers out of rA to rB, which it leaves as they are. `later NAME
// K` adds a second table NAME with every pin and the code around it K
// words later.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cil/os/block_pool.h"
#include "cil/os/os_memory.h"
#include "compiler/encode/sc_code_words.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/patch/sc_patch_pixel.h"
#include "compiler/patch/sc_patch_records.h"
#include "win32/win32_control.h"

namespace {

using namespace zticd;

// Where a token program's input or output register must be when its words
// run, or a range of registers it must leave as they are.
struct Placement {
  bool output = false;
  uint32_t index = 0;     // vN or oN
  uint32_t at = 0;        // first register
  uint32_t line = 0;
};
struct KeptRange {
  uint32_t first = 0, last = 0;
};

struct Segment {
  std::vector<uint32_t> tokens;
  std::vector<Placement> places;
  std::vector<KeptRange> kept;
};

struct Pin {
  uint32_t word = 0;
  ScCodeWord value = 0;
  uint32_t line = 0;
};

// One entry of the layout: a token program or a pinned word.
struct Item {
  bool pin = false;
  size_t index = 0;  // into segments or pins
};

struct Program {
  std::string file;  // the file's name without its folder
  std::string name;
  uint32_t dwords = 0;
  std::vector<Segment> segments;
  std::vector<Pin> pins;
  std::vector<Item> items;
  bool gammaEpilogue = false;
  uint32_t colourRegister = 0;  // first scalar register of the colour
  std::string laterName;        // a second table with the pins moved
  uint32_t laterWords = 0;
};

// "r12" or "r12-r15" into a kept range.
bool parseRange(const std::string& text, KeptRange* range) {
  unsigned first = 0, last = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "r%u-r%u%c", &first, &last, &tail) == 2 ||
      (std::sscanf(text.c_str(), "r%u%c", &first, &tail) == 1 && (last = first, true))) {
    range->first = first;
    range->last = last;
    return first <= last && last < 256;
  }
  return false;
}

// The token program the next tokens and placements belong to.
Segment& openSegment(Program* p) {
  if (p->items.empty() || p->items.back().pin) {
    p->segments.emplace_back();
    p->items.push_back({false, p->segments.size() - 1});
  }
  return p->segments.back();
}

bool parseProgram(const std::string& path, Program* p, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  const size_t slash = path.find_last_of('/');
  p->file = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string line;
  uint32_t lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    const std::string where = p->file + ":" + std::to_string(lineNumber) + ": ";
    if (word == "name") {
      if (!(words >> p->name)) return *error = where + "name without a value", false;
      continue;
    }
    if (word == "dwords") {
      if (!(words >> p->dwords) || p->dwords == 0) return *error = where + "bad dword count", false;
      continue;
    }
    if (word == "epilogue") {
      std::string kind;
      if (!(words >> kind >> p->colourRegister) || kind != "gamma" || p->colourRegister % 4 != 0)
        return *error = where + "bad epilogue (epilogue gamma R, R a multiple of 4)", false;
      p->gammaEpilogue = true;
      continue;
    }
    if (word == "pin") {
      Pin pin;
      std::string kind, value;
      uint32_t component = 0;
      pin.line = lineNumber;
      bool ok = static_cast<bool>(words >> pin.word >> kind);
      if (ok && kind == "literal") {
        ok = static_cast<bool>(words >> component >> value) && component < 256;
        char* end = nullptr;
        const unsigned long v = std::strtoul(value.c_str(), &end, 16);
        ok = ok && value.compare(0, 2, "0x") == 0 && *end == '\0' && v <= 0xFFFFFFFFul;
        pin.value = scLiteralWord(component, static_cast<uint32_t>(v));
      } else if (ok && kind == "wait") {
        uint32_t count = 0;
        ok = static_cast<bool>(words >> count);
        pin.value = scWaitWord(count);
      } else {
        ok = false;
      }
      if (!ok) return *error = where + "bad pin (pin W literal C 0xVALUE, or pin W wait N)", false;
      p->pins.push_back(pin);
      p->items.push_back({true, p->pins.size() - 1});
      continue;
    }
    if (word == "at") {
      Placement place;
      std::string reg;
      place.line = lineNumber;
      char kind = 0, tail = 0;
      if (!(words >> reg >> place.at) || std::sscanf(reg.c_str(), "%c%u%c", &kind, &place.index, &tail) != 2 ||
          (kind != 'v' && kind != 'o') || place.at % 4 != 0 || place.at > 252)
        return *error = where + "bad placement (at vN R or at oN R, R a multiple of 4)", false;
      place.output = kind == 'o';
      openSegment(p).places.push_back(place);
      continue;
    }
    if (word == "keep") {
      KeptRange range;
      std::string text;
      if (!(words >> text) || !parseRange(text, &range))
        return *error = where + "bad kept range (keep rA-rB or keep rA)", false;
      openSegment(p).kept.push_back(range);
      continue;
    }
    if (word == "later") {
      if (!(words >> p->laterName >> p->laterWords) || p->laterWords == 0)
        return *error = where + "bad second table (later NAME K, K words)", false;
      continue;
    }
    Segment& segment = openSegment(p);
    do {
      char* end = nullptr;
      const unsigned long value = std::strtoul(word.c_str(), &end, 16);
      if (word.size() < 3 || word.compare(0, 2, "0x") != 0 || *end != '\0' || value > 0xFFFFFFFFul)
        return *error = where + "not a token: " + word, false;
      segment.tokens.push_back(static_cast<uint32_t>(value));
    } while (words >> word);
  }
  bool tokens = !p->segments.empty();
  for (const Segment& segment : p->segments) tokens = tokens && !segment.tokens.empty();
  if (p->name.empty() || p->dwords == 0 || !tokens) {
    *error = p->file + ": needs a name, a dword count and tokens";
    return false;
  }
  if (p->gammaEpilogue && !p->pins.empty()) {
    *error = p->file + ": a gamma epilogue and pinned words do not go together";
    return false;
  }
  if (p->items.back().pin) {
    *error = p->file + ":" + std::to_string(p->pins.back().line) + ": pin at word " +
             std::to_string(p->pins.back().word) + " follows the program's end";
    return false;
  }
  return true;
}

uint32_t hostAllocate(uint32_t size, uint32_t, void** out) {
  *out = std::calloc(1, size ? size : 1);
  return *out ? 0 : 1;
}

void hostFree(void* block) { std::free(block); }

uint32_t hostResize(void** table, uint32_t* capacity, uint32_t grow, uint32_t itemSize) {
  void* block = std::calloc(*capacity + grow, itemSize);
  if (!block) return 1;
  if (*table) {
    std::memcpy(block, *table, static_cast<size_t>(*capacity) * itemSize);
    std::free(*table);
  }
  *table = block;
  *capacity += grow;
  return 0;
}

constexpr uint32_t kEndLow = 0x00000000, kEndHigh = 0x003E0048;

// Puts the compiler's gamma epilogue (the one final assembly adds for a
// target that does not encode sRGB itself) between the program's code and
// its end word, for a colour output in p.colourRegister .. + 3.
bool addGammaEpilogue(const Program& p, std::vector<uint32_t>* words, std::string* error) {
  const size_t n = words->size();
  if (n < 2 || (*words)[n - 2] != kEndLow || (*words)[n - 1] != kEndHigh) {
    *error = p.file + ": the program does not close with its end word";
    return false;
  }
  const uint32_t code = static_cast<uint32_t>(n / 2 - 1);
  const uint32_t budget = p.dwords / 2 + 32;
  std::vector<uint64_t> area(2 * static_cast<size_t>(budget), 0);
  for (uint32_t i = 0; i < code; ++i)
    area[budget + i] = (*words)[2 * i] | static_cast<uint64_t>((*words)[2 * i + 1]) << 32;
  ScCompileState* state = new ScCompileState{};
  state->version = p.segments[0].tokens[0];
  state->kind = p.segments[0].tokens[0] >> 16;
  ScMapEntry colour{};
  for (uint32_t c = 0; c < 4; ++c)
    colour.component[c] = {kScComponentUsed, 0, 10, 0, 0, static_cast<int32_t>(p.colourRegister + c)};
  state->outputMap.entries[0] = &colour;
  state->outputMap.header.presence = 1;
  ScPatchContext& patch = state->patch;
  patch.scratch = area.data();
  patch.budget = budget;
  patch.words = code;
  patch.maxOutputRegister = p.colourRegister + 3;
  patch.trackedIndex = 0xFFFFFFFF;
  const int32_t rc = scEmitGammaEncode(nullptr, state, &patch, 13u << 16);
  const uint32_t total = patch.words;
  delete state;
  if (rc != 0) {
    *error = p.file + ": the gamma epilogue fails (" + std::to_string(rc) + ")";
    return false;
  }
  words->clear();
  for (uint32_t i = 0; i < total; ++i) {
    words->push_back(static_cast<uint32_t>(area[budget + i]));
    words->push_back(static_cast<uint32_t>(area[budget + i] >> 32));
  }
  words->push_back(kEndLow);
  words->push_back(kEndHigh);
  return true;
}

// Whether a word of the code names register r of the temporaries: the
// compiler's own renumbering moves it.
bool namesRegister(const std::vector<ScCodeWord>& code, uint32_t r) {
  std::vector<ScCodeWord> moved = code;
  const uint32_t one = 1;
  scRenumberByRanges(moved.data(), moved.data() + moved.size(), &r, &r, &one, 1);
  return moved != code;
}

constexpr uint32_t kSwizzleSelectField = 0x1035;

// Renumbers a token program's code by its placements: each component of a
// placed input or output to its fixed register, every other register the
// code names out of the placed and kept registers when it lies in them.
bool placeRegisters(const Program& p, const Segment& segment, const ScCompileState* state,
                    std::vector<ScCodeWord>* code, std::string* error) {
  if (segment.places.empty() && segment.kept.empty()) return true;
  constexpr int32_t kFree = -1;
  int32_t target[256];
  std::fill(std::begin(target), std::end(target), kFree);
  int32_t source[256];  // by fixed register: the compiler's register there
  std::fill(std::begin(source), std::end(source), kFree);
  std::string owner[256];
  for (const Placement& place : segment.places) {
    const std::string reg = std::string(place.output ? "o" : "v") + std::to_string(place.index);
    const std::string where = p.file + ":" + std::to_string(place.line) + ": at " + reg + ": ";
    const ScMapEntry* e = nullptr;
    if (place.output && place.index < kScOutputMapEntries) e = state->outputMap.entries[place.index];
    if (!place.output && place.index < kScInputMapEntries) e = state->inputMap.entries[place.index];
    bool any = false;
    for (uint32_t c = 0; e && c < 4; ++c) {
      const ScMapComponent& k = e->component[c];
      if (!(k.flags & kScComponentUsed) || k.link < 0 || k.link > 255) continue;
      any = true;
      const uint32_t from = static_cast<uint32_t>(k.link), to = place.at + c;
      const std::string name = reg + "." + "xyzw"[c];
      if (target[from] != kFree && target[from] != static_cast<int32_t>(to)) {
        *error = where + "the compiler gave " + owner[from] + " and " + name + " one register (r" +
                 std::to_string(from) + "); they cannot be placed apart";
        return false;
      }
      if (source[to] != kFree && source[to] != static_cast<int32_t>(from)) {
        *error = where + "r" + std::to_string(to) + " is placed twice";
        return false;
      }
      target[from] = static_cast<int32_t>(to);
      source[to] = static_cast<int32_t>(from);
      owner[from] = name;
    }
    if (!any) {
      *error = where + "the program " + (place.output ? "writes no " : "reads no ") + reg;
      return false;
    }
  }
  bool taken[256] = {};  // a fixed register of the layout
  for (const Placement& place : segment.places)
    for (uint32_t c = 0; c < 4; ++c) taken[place.at + c] = true;
  bool kept[256] = {};
  for (const KeptRange& range : segment.kept)
    for (uint32_t r = range.first; r <= range.last; ++r) kept[r] = true;
  for (const Placement& place : segment.places)
    for (uint32_t c = 0; c < 4 && place.output; ++c)
      if (kept[place.at + c]) {
        *error = p.file + ":" + std::to_string(place.line) + ": at o" + std::to_string(place.index) + ": r" +
                 std::to_string(place.at + c) + " is kept";
        return false;
      }
  // An input or output that is not placed stays where the compiler put it,
  // so it may neither lie in the kept or placed registers nor share a
  // register with a placed one.
  for (uint32_t map = 0; map < 2; ++map) {
    const uint32_t entries = map ? kScOutputMapEntries : kScInputMapEntries;
    for (uint32_t n = 0; n < entries; ++n) {
      const ScMapEntry* e = map ? state->outputMap.entries[n] : state->inputMap.entries[n];
      for (uint32_t c = 0; e && c < 4; ++c) {
        const ScMapComponent& k = e->component[c];
        if (!(k.flags & kScComponentUsed) || k.link < 0 || k.link > 255) continue;
        const uint32_t r = static_cast<uint32_t>(k.link);
        const std::string name = std::string(map ? "o" : "v") + std::to_string(n) + "." + "xyzw"[c];
        bool placed = false;
        for (const Placement& place : segment.places) placed = placed || (place.output == (map == 1) && place.index == n);
        if (!placed && target[r] != kFree) {
          *error = p.file + ": the compiler gave " + name + " and " + owner[r] + " one register (r" + std::to_string(r) +
                   "); they cannot be placed apart";
          return false;
        }
        if (target[r] == kFree && kept[r]) {
          *error = p.file + ": " + name + " is in kept r" + std::to_string(r) + " and not placed";
          return false;
        }
        if (target[r] == kFree && taken[r]) {
          *error = p.file + ": " + name + " is in r" + std::to_string(r) + ", where another register is placed";
          return false;
        }
      }
    }
  }
  // The other registers the code names stay where they are unless a fixed
  // or kept register is there; those go to the lowest registers left.
  bool named[256] = {};
  for (uint32_t r = 0; r < 256; ++r) named[r] = namesRegister(*code, r);
  bool busy[256] = {};
  for (uint32_t r = 0; r < 256; ++r) {
    busy[r] = taken[r] || kept[r];
    if (named[r] && target[r] == kFree && !busy[r]) busy[r] = true, target[r] = static_cast<int32_t>(r);
  }
  uint32_t next = 0;
  for (uint32_t r = 0; r < 256; ++r) {
    if (!named[r] || target[r] != kFree) continue;
    while (next < 256 && busy[next]) ++next;
    if (next == 256) {
      *error = p.file + ": no register is left for r" + std::to_string(r);
      return false;
    }
    busy[next] = true;
    target[r] = static_cast<int32_t>(next);
  }
  // Words that address a register by its group (samples, swizzle selects)
  // move only with their group.
  for (ScCodeWord w : *code) {
    const uint32_t op = scWordOperation(w);
    if (!scIsSampleClassOp(op) && op != kSwizzleSelectField) continue;
    for (uint32_t r = 0; r < 256; ++r)
      if (named[r] && (static_cast<uint32_t>(target[r]) & 3) != (r & 3)) {
        *error = p.file + ": r" + std::to_string(r) + " cannot move to r" + std::to_string(target[r]) +
                 ": a word reads its register's four components";
        return false;
      }
  }
  uint32_t lows[256], offsets[256], count = 0;
  for (uint32_t r = 0; r < 256; ++r) {
    if (target[r] == kFree || static_cast<uint32_t>(target[r]) == r) continue;
    lows[count] = r;
    offsets[count++] = (static_cast<uint32_t>(target[r]) - r) & 0xFF;
  }
  scRenumberByRanges(code->data(), code->data() + code->size(), lows, lows, offsets, count);
  return true;
}

// One token program's code words, placed by its placements.
bool compileSegment(const Program& p, const Segment& segment, BlockPool* pool, std::vector<ScCodeWord>* code,
                    std::string* error) {
  ScCompileOptions options{};
  options.allocate = hostAllocate;
  options.free = hostFree;
  options.resize = hostResize;
  options.registerMapPool = pool;
  ScCompiledShader result{};
  ScCompileInput input{};
  input.options = &options;
  input.tokens = segment.tokens.data();
  input.tokenCount = static_cast<uint32_t>(segment.tokens.size());
  input.result = &result;
  ScCompileState* state = new ScCompileState{};
  const int32_t rc = scCompileShader(&input, state);
  bool ok = rc == 0 && result.code != nullptr;
  if (!ok) *error = p.file + ": the compiler fails it (" + std::to_string(rc) + ")";
  if (ok) code->assign(result.code, result.code + result.codeBytes / 8);
  // The words alone travel: the chip's input set-up delivers a model-4
  // program's inputs a whole register each, component c in lane c, so an
  // input not placed by an `at` line whose lanes the compiler turned (to
  // keep two sources of one word out of the same lane) would read the
  // wrong values. Which register an input takes is the compiler's layout
  // (the interpolated inputs before the constant ones), which the programs
  // read as it is. (The older models' inputs are not numbered by register.)
  const bool model4 = ok && (segment.tokens[0] >> 16) <= 2;
  for (uint32_t k = 0; ok && model4 && k < kScInputMapEntries; ++k) {
    bool placed = false;
    for (const Placement& place : segment.places) placed = placed || (!place.output && place.index == k);
    const ScMapEntry* e = placed ? nullptr : state->inputMap.entries[k];
    for (uint32_t c = 0; e && ok && c < 4; ++c) {
      const int32_t link = e->component[c].link;
      if (!(e->component[c].flags & kScComponentUsed) || link < 0 || link % 4 == static_cast<int32_t>(c)) continue;
      *error = p.file + ": input " + std::to_string(k) + " component " + std::to_string(c) +
               " would arrive in register " + std::to_string(link) + ", not in lane " + std::to_string(c) +
               " (read it through a temporary)";
      ok = false;
    }
  }
  if (ok) ok = placeRegisters(p, segment, state, code, error);
  void* blocks[] = {state->constantBuffers, state->swizzleSlots, state->resourceTable, state->constantGroups,
                    state->texCoordOutputs, state->encode.relocations, result.code, state->inputRecords,
                    state->outputRecords};
  for (void* b : blocks) std::free(b);
  for (ScMapEntry* e : state->inputMap.entries)
    if (e) osBlockPoolFreeBitmap(e, pool->firstPage);
  for (ScMapEntry* e : state->outputMap.entries)
    if (e) osBlockPoolFreeBitmap(e, pool->firstPage);
  delete state;
  return ok;
}

// Lays the compiled programs and the pins out in the file's order, the pins
// `shift` words later, into 64-bit words.
bool layOut(const Program& p, const std::vector<std::vector<ScCodeWord>>& codes, uint32_t shift,
            std::vector<ScCodeWord>* out, std::string* error) {
  const uint32_t block = p.dwords / 2;
  out->clear();
  // Code before the first pin moves with the pins.
  if (!p.items.front().pin) out->resize(shift, scWaitWord(0));
  for (size_t i = 0; i < p.items.size(); ++i) {
    const Item& item = p.items[i];
    if (item.pin) {
      const Pin& pin = p.pins[item.index];
      const uint32_t at = pin.word + shift;
      const std::string where = p.file + ":" + std::to_string(pin.line) + ": pin at word " + std::to_string(at);
      if (at >= block) {
        *error = where + " lies outside the block of " + std::to_string(block) + " words";
        return false;
      }
      if (at < out->size()) {
        *error = where + " cannot be placed: the words before it reach word " + std::to_string(out->size() - 1);
        return false;
      }
      out->resize(at, scWaitWord(0));
      out->push_back(pin.value);
      continue;
    }
    std::vector<ScCodeWord> code = codes[item.index];
    if (i + 1 < p.items.size()) {
      // Code that others follow ends where they begin: its end words go.
      while (!code.empty() && code.back() == scEndWord()) code.pop_back();
      if (std::find(code.begin(), code.end(), scEndWord()) != code.end()) {
        *error = p.file + ": token program " + std::to_string(item.index + 1) + " ends before the words after it";
        return false;
      }
    }
    out->insert(out->end(), code.begin(), code.end());
  }
  return true;
}

// The program's instruction words as dword pairs (low dword first), and
// with `later` those of its second table.
bool compileProgram(const Program& p, BlockPool* pool, std::vector<uint32_t>* words, std::vector<uint32_t>* later,
                    std::string* error) {
  std::vector<std::vector<ScCodeWord>> codes(p.segments.size());
  for (size_t i = 0; i < p.segments.size(); ++i)
    if (!compileSegment(p, p.segments[i], pool, &codes[i], error)) return false;
  for (uint32_t pass = 0; pass < (p.laterName.empty() ? 1u : 2u); ++pass) {
    std::vector<uint32_t>* dwords = pass == 0 ? words : later;
    std::vector<ScCodeWord> laid;
    if (!layOut(p, codes, pass == 0 ? 0 : p.laterWords, &laid, error)) return false;
    for (ScCodeWord w : laid) {
      dwords->push_back(scWordLow(w));
      dwords->push_back(scWordHigh(w));
    }
    if (p.gammaEpilogue && !addGammaEpilogue(p, dwords, error)) return false;
    if (dwords->size() > p.dwords) {
      *error = p.file + ": " + std::to_string(dwords->size()) + " dwords do not fit in " + std::to_string(p.dwords);
      return false;
    }
  }
  return true;
}

std::string table(const std::string& folder, const std::vector<Program>& programs,
                  const std::vector<std::vector<uint32_t>>& words) {
  std::ostringstream out;
  out << "// Generated by ztshadergen from " << folder << "; do not edit.\n"
      << "// Regenerate with: ztshadergen --write <this file> " << folder << "\n";
  for (size_t i = 0; i < programs.size(); ++i) {
    const Program& p = programs[i];
    out << "\n// " << p.file << ": " << words[i].size() << " of " << p.dwords << " dwords.\n";
    out << "constexpr uint32_t " << p.name << "[" << p.dwords << "] = {";
    for (size_t w = 0; w < words[i].size(); ++w) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%08X", words[i][w]);
      out << (w % 6 == 0 ? "\n    " : " ") << hex << ",";
    }
    out << "\n};\n";
  }
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "--check") != 0 && std::strcmp(argv[1], "--write") != 0)) {
    std::cerr << "usage: ztshadergen [--check OUT | --write OUT] DIR\n";
    return 2;
  }
  std::vector<std::string> paths;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(argv[3], failed))
    if (entry.path().extension() == ".txt") paths.push_back(entry.path().string());
  if (failed || paths.empty()) {
    std::cerr << "ztshadergen: " << argv[3] << ": no programs\n";
    return 1;
  }
  std::sort(paths.begin(), paths.end());
  ztplat::win32Reset();
  OsHeapRequest request = {0, 0x10000, 16u << 20, nullptr};
  osCreateHeap(&request);
  BlockPool* pool = osBlockPoolCreate();
  std::vector<Program> programs;
  std::vector<std::vector<uint32_t>> words;
  std::string error;
  bool ok = true;
  for (size_t i = 0; ok && i < paths.size(); ++i) {
    programs.emplace_back();
    words.emplace_back();
    std::vector<uint32_t> later;
    ok = parseProgram(paths[i], &programs.back(), &error) &&
         compileProgram(programs.back(), pool, &words.back(), &later, &error);
    if (ok && !programs.back().laterName.empty()) {
      Program second = programs.back();
      second.name = second.laterName;
      programs.push_back(second);
      words.push_back(later);
    }
  }
  osBlockPoolDestroy(pool);
  osDestroyHeap();
  if (!ok) {
    std::cerr << "ztshadergen: " << error << "\n";
    return 1;
  }
  // The folder as the repository names it: its last three components.
  std::filesystem::path folder = std::filesystem::path(argv[3]).lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();
  std::string name = folder.filename().string();
  for (int up = 0; up < 2 && folder.has_parent_path() && folder.parent_path() != folder; ++up) {
    folder = folder.parent_path();
    name = folder.filename().string() + "/" + name;
  }
  const std::string text = table(name, programs, words);
  const char* path = argv[2];
  if (std::strcmp(argv[1], "--write") == 0) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
      std::cerr << "ztshadergen: " << path << ": cannot be written\n";
      return 1;
    }
    return 0;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream committed;
  committed << in.rdbuf();
  if (committed.str() != text) {
    std::cerr << "ztshadergen: " << path
              << " is not what the programs give; regenerate it with ztshadergen --write and commit it\n";
    return 1;
  }
  return 0;
}
