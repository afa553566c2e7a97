// What ztshaderwords and the compile benchmark share: the token programs of
// a folder (programs a test run captured, or the built-in programs kept as
// text), the sets of the optimiser's passes they are compiled with, and one
// compile of a program with the option words of a set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zticd {
struct BlockPool;
struct ScCompileOptions;
struct ScCompileState;
}  // namespace zticd

namespace ztwords {

// A token program and how its compile is asked for: `builtIn` programs are
// compiled as ztshadergen compiles them (no host limits), the others as the
// hardware back end compiles a context's programs.
struct TokenProgram {
  std::string file;
  std::vector<uint32_t> tokens;
  bool builtIn = false;
};

// The programs of `dir`: every "*.tok" file (hexadecimal words, as
// ZT_SC_TOKEN_DIR leaves them) and every token program of every "*.txt"
// file (ztshadergen's format: comments and directives are skipped, and a
// pinned word ends a token program). Programs whose words repeat another's
// of the same folder are left out. Files in the order of their names;
// `nameContains`, when not empty, keeps the files whose name holds it
// (letters compared without case). False with `error` set when a file
// cannot be read or holds something that is not a word.
bool loadPrograms(const std::string& dir, const std::string& nameContains, std::vector<TokenProgram>* out,
                  std::string* error);

// The programs the back end compiles of its own (the geometry programs that
// turn lines and triangles with adjacency into plain ones), compiled as a
// context's: the scene suite leaves none of them in its folder.
void backEndPrograms(std::vector<TokenProgram>* out);

// The option words a compile takes: A and B, and the host option flags
// (bit 1 drops result components nothing reads); `predicateBranches` sets
// the compile driver's switch that turns flow programs' branches into
// predicated code (the driver's own default is off), for the compile only.
struct OptionWords {
  uint32_t a = 0, b = 0;
  uint8_t flags = 0;
  bool predicateBranches = false;
};

// A group of the optimiser's passes, by the option bits that turn them on.
struct PassSet {
  const char* name;
  OptionWords on;
};
extern const PassSet kPassSets[];
extern const uint32_t kPassSetCount;

// The words the back end's compiles take.
OptionWords backEndWords();
// The back end's words without the set's bits, and with them (branches
// kept, as the back end compiles).
OptionWords withoutSet(const PassSet& set);
OptionWords withSet(const PassSet& set);

// Whole configurations the word totals are given for: no passes (branches
// kept), the back end's and the back end's with every pass the compiler's
// tests turn on, each with predicated branches and with the branches kept.
struct WordSet {
  const char* name;
  OptionWords words;
};
extern const WordSet kWordSets[];
extern const uint32_t kWordSetCount;

// The stages totals are kept for; kStageOther holds the kinds that are
// none of these (and programs whose compile failed before it knew one).
enum Stage : uint32_t { kStageVertex, kStagePixel, kStageGeometry, kStageOther, kStageCount };
extern const char* const kStageNames[kStageCount];

// Programs, code words and failed compiles per stage.
struct StageTotals {
  uint32_t programs[kStageCount] = {};
  uint64_t words[kStageCount] = {};
  uint32_t failed[kStageCount] = {};
};

// Sets up the OS heap and the block pool the compiles use; once per process.
void startCompiles();

// The host callbacks a context gives the compiler (allocate, free, resize)
// into `options`: the blocks a compile is handed are kept track of, and
// releaseCompile frees them.
void useHostCallbacks(zticd::ScCompileOptions* options);
// After a compile: frees the blocks it was handed and the register-map
// entries of `state` in `pool`.
void releaseCompile(zticd::ScCompileState* state, zticd::BlockPool* pool);

// Compiles `p` with `words`: 0 and the code's length in 64-bit words, or the
// compiler's failure code. `stage`, when given, receives the program's
// stage as the compile read it.
int32_t compileWords(const TokenProgram& p, const OptionWords& words, uint32_t* codeWords, Stage* stage = nullptr);

// Compiles `p` with `words` and adds it to its stage's totals: one program,
// its code words, or one failure (which adds no words).
void addProgramWords(const TokenProgram& p, const OptionWords& words, StageTotals* totals);

}  // namespace ztwords
