// Loading token programs from folders and compiling them apart from any
// context, with option words of the caller's choice.
#include "shader_words.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_set>

#include "cil/os/block_pool.h"
#include "cil/os/os_memory.h"
#include "compiler/driver/sc_compile.h"
#include "hw/draw/hw_draw_stages.h"
#include "hw/programs/hw_compile_options.h"
#include "win32/win32_control.h"

namespace ztwords {

using namespace zticd;

// Bits as the compile driver tests them.
const PassSet kPassSets[] = {
    // Literals to constants 0x2000, copy propagation 0x80, redundancy within
    // blocks 0x40 (with constant rematerialisation) and across them 0x8,
    // dead code 0x10, output registers 0x20.
    {"copies, redundancy, literals, outputs, dead code", {0x20F8, 0, 0}},
    // Rewrites of if structures 0x1000000, call targets 0x200000,
    // predicate skips 0x400; loop ends of geometry programs B 0x20.
    {"predicates, control-flow rewrites, skips", {0x1200400, 0x20, 0}},
    // Constant re-association 0x8000; the instruction rewrites 0x80000 with
    // the identities B 0x400000 and the literal and shift folds B 0x800000.
    {"folding, identities, re-association", {0x88000, 0xC00000, 0}},
    // Renaming 0x4, component merging 0x800, special constants 0x1000;
    // compare-select fusion B 0x8000, model-4 unrolling B 0x40000 and
    // constants B 0x100; dropping unread result components (flag 0x2).
    {"model-4 passes, renaming, merging, special constants, compare-select", {0x1804, 0x48100, 0x2}},
    // Dot products by a uniform factor 0x200, two-source rewrites 0x100,
    // loop entry tests 0x40000, induction variables 0x800000; multiply-add
    // folding B 0x10000 under the instruction rewrites 0x80000, square root
    // and division B 0x10000000.
    {"induction, dot products, source rewrites, loop entry tests", {0x8C0300, 0x10010000, 0}},
    // The cross-block pass B 0x200 (its SSA form and value graph).
    {"cross-block SSA form and value graph", {0, 0x200, 0}},
    // The cross-block pass with join-block duplication B 0x800.
    {"cross-block constants, join blocks, driver", {0, 0xA00, 0}},
};
const uint32_t kPassSetCount = sizeof kPassSets / sizeof kPassSets[0];

// The optimiser's option words the compiler's tests turn on between them
// (the differential tests' runs, or-ed together), over the back end's. The
// compile driver keeps flow programs' branches unless told to turn them
// into predicates: the back end's compiles keep them; each set is also
// given with predicated branches. No passes is the translation alone.
const WordSet kWordSets[] = {
    {"no passes", {0, 0, 0, false}},
    {"the back end's passes", {kHwCompileOptionsA, kHwCompileOptionsB, 0, false}},
    {"the back end's passes, predicated branches", {kHwCompileOptionsA, kHwCompileOptionsB, 0, true}},
    {"every tested pass", {kHwCompileOptionsA | 0x1BCBFFC, kHwCompileOptionsB | 0x10C58B20, 0, false}},
    {"every tested pass, predicated branches", {kHwCompileOptionsA | 0x1BCBFFC, kHwCompileOptionsB | 0x10C58B20, 0, true}},
};
const uint32_t kWordSetCount = sizeof kWordSets / sizeof kWordSets[0];

const char* const kStageNames[kStageCount] = {"vertex", "pixel", "geometry", "other"};

OptionWords backEndWords() { return {kHwCompileOptionsA, kHwCompileOptionsB, 0, false}; }

OptionWords withoutSet(const PassSet& set) {
  const OptionWords base = backEndWords();
  return {base.a & ~set.on.a, base.b & ~set.on.b, static_cast<uint8_t>(base.flags & ~set.on.flags),
          base.predicateBranches};
}

OptionWords withSet(const PassSet& set) {
  const OptionWords base = backEndWords();
  return {base.a | set.on.a, base.b | set.on.b, static_cast<uint8_t>(base.flags | set.on.flags),
          base.predicateBranches};
}

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool parseWord(const std::string& text, uint32_t* value) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (text.size() < 3 || text.compare(0, 2, "0x") != 0 || *end != '\0' || v > 0xFFFFFFFFul) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// ztshadergen's directives: none of them is a token.
bool isDirective(const std::string& word) {
  static const char* const kWords[] = {"name", "dwords", "epilogue", "pin", "at", "keep", "later"};
  for (const char* w : kWords)
    if (word == w) return true;
  return false;
}

bool loadFile(const std::filesystem::path& path, bool builtIn, std::vector<TokenProgram>* out, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = path.string() + ": cannot be read";
    return false;
  }
  std::vector<TokenProgram> programs;
  bool open = false;
  std::string line;
  uint32_t lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (builtIn && isDirective(word)) {
      // A pin after tokens ends the token program; placements belong to
      // the program they precede or follow, and open one.
      if (word == "pin") open = false;
      if ((word == "at" || word == "keep") && !open) {
        programs.push_back({path.filename().string() + "#" + std::to_string(programs.size()), {}, true});
        open = true;
      }
      continue;
    }
    if (!open) {
      programs.push_back({path.filename().string() + (builtIn ? "#" + std::to_string(programs.size()) : ""), {},
                          builtIn});
      open = true;
    }
    do {
      uint32_t value = 0;
      if (!parseWord(word, &value)) {
        *error = path.string() + ":" + std::to_string(lineNumber) + ": not a token: " + word;
        return false;
      }
      programs.back().tokens.push_back(value);
    } while (words >> word);
  }
  for (TokenProgram& p : programs)
    if (!p.tokens.empty()) out->push_back(std::move(p));
  return true;
}

// The host's live blocks: what a compile hands back is freed after it.
std::unordered_set<void*> live;

uint32_t hostAllocate(uint32_t size, uint32_t, void** out) {
  *out = std::calloc(1, size ? size : 1);
  if (!*out) return 1;
  live.insert(*out);
  return 0;
}

void hostFree(void* block) {
  live.erase(block);
  std::free(block);
}

uint32_t hostResize(void** table, uint32_t* capacity, uint32_t grow, uint32_t itemSize) {
  void* block = std::calloc(*capacity + grow, itemSize);
  if (!block) return 1;
  live.insert(block);
  if (*table) {
    std::memcpy(block, *table, static_cast<size_t>(*capacity) * itemSize);
    hostFree(*table);
  }
  *table = block;
  *capacity += grow;
  return 0;
}

BlockPool* pool = nullptr;
ScCompileState* state = nullptr;

}  // namespace

bool loadPrograms(const std::string& dir, const std::string& nameContains, std::vector<TokenProgram>* out,
                  std::string* error) {
  std::vector<std::filesystem::path> paths;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator(dir, failed)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".tok" && ext != ".txt") continue;
    if (!nameContains.empty() && lower(entry.path().filename().string()).find(lower(nameContains)) == std::string::npos)
      continue;
    paths.push_back(entry.path());
  }
  if (failed) {
    *error = dir + ": " + failed.message();
    return false;
  }
  std::sort(paths.begin(), paths.end());
  std::vector<TokenProgram> programs;
  for (const auto& path : paths)
    if (!loadFile(path, path.extension() == ".txt", &programs, error)) return false;
  std::set<std::vector<uint32_t>> seen;
  for (TokenProgram& p : programs)
    if (seen.insert(p.tokens).second) out->push_back(std::move(p));
  return true;
}

void backEndPrograms(std::vector<TokenProgram>* out) {
  out->push_back({"lines with adjacency", {kHwLinesAdjacencyTokens, kHwLinesAdjacencyTokens + 7}, false});
  out->push_back({"triangles with adjacency", {kHwTrianglesAdjacencyTokens, kHwTrianglesAdjacencyTokens + 7}, false});
}

void useHostCallbacks(ScCompileOptions* options) {
  options->allocate = hostAllocate;
  options->free = hostFree;
  options->resize = hostResize;
}

void releaseCompile(ScCompileState* s, BlockPool* p) {
  for (void* b : live) std::free(b);
  live.clear();
  for (ScMapEntry* e : s->inputMap.entries)
    if (e) osBlockPoolFreeBitmap(e, p->firstPage);
  for (ScMapEntry* e : s->outputMap.entries)
    if (e) osBlockPoolFreeBitmap(e, p->firstPage);
}

void startCompiles() {
  ztplat::win32Reset();
  OsHeapRequest request = {0, 0x10000, 64u << 20, nullptr};
  osCreateHeap(&request);
  pool = osBlockPoolCreate();
  state = new ScCompileState{};
}

int32_t compileWords(const TokenProgram& p, const OptionWords& words, uint32_t* codeWords, Stage* stage) {
  ScCompileOptions options{};
  if (!p.builtIn) {
    // The limits every context's compile options carry.
    options.hostKind = kHwCompileHostKind;
    options.chipType = kHwCompileChipType;
    options.pixelFloatConstants = 224;
    options.pixelBoolConstants = options.pixelIntConstants = 16;
    options.vertexFloatConstants = 256;
    options.vertexBoolConstants = options.vertexIntConstants = 16;
    options.geometryFloatConstants = 256;
  }
  useHostCallbacks(&options);
  options.registerMapPool = pool;
  options.optionsA = words.a;
  options.optionsB = words.b;
  options.flags = words.flags;
  ScCompiledShader result{};
  ScCompileInput input{};
  input.options = &options;
  input.tokens = p.tokens.data();
  input.tokenCount = static_cast<uint32_t>(p.tokens.size());
  input.callerWords[0] = input.tokenCount;
  input.result = &result;
  std::memset(static_cast<void*>(state), 0, sizeof *state);
  const uint32_t savedSwitch = scPredicateBranchesSwitch;
  scPredicateBranchesSwitch = words.predicateBranches ? 1 : 0;
  const int32_t rc = scCompileShader(&input, state);
  scPredicateBranchesSwitch = savedSwitch;
  *codeWords = rc >= 0 && result.code ? result.codeBytes / 8 : 0;
  if (stage)
    *stage = state->kind == kScKindVertex ? kStageVertex
             : state->kind == kScKindPixel ? kStagePixel
             : state->kind == kScKindGeometry ? kStageGeometry
                                               : kStageOther;
  releaseCompile(state, pool);
  return rc < 0 ? rc : 0;
}

void addProgramWords(const TokenProgram& p, const OptionWords& words, StageTotals* totals) {
  uint32_t n = 0;
  Stage stage = kStageOther;
  const int32_t rc = compileWords(p, words, &n, &stage);
  if (rc < 0) {
    ++totals->failed[stage];
    return;
  }
  ++totals->programs[stage];
  totals->words[stage] += n;
}

}  // namespace ztwords
