// Stage linkage: the register words for literal sets of vertex outputs and
// pixel inputs (colours, texture coordinates, point size, stand-ins for
// missing outputs, extra outputs left unlinked, two-sided colour), the
// packing of slots into groups of four, and the cache's hits and misses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cil/cil_device.h"
#include "cil/os/os_hash_table.h"
#include "cil/profile_lookup.h"
#include "compiler/encode/sc_code_output.h"
#include "compiler/registers/sc_register_maps.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "compiler/driver/sc_shader_object.h"
#include "compiler/patch/sc_stage_linkage.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

struct Comp {
  uint32_t entry, usage, index, mask, firstCode;
};

class ScStageLinkage : public ::testing::Test {
 protected:
  void SetUp() override {
    device_ = std::make_unique<CilDevice>();
    *device_ = {};
    device_->clientKind = 0x90000;
    vs_ = static_cast<ScCompileState*>(std::calloc(1, sizeof(ScCompileState)));
    ps_ = static_cast<ScCompileState*>(std::calloc(1, sizeof(ScCompileState)));
    vs_->version = 0xFFFE0200;
    ps_->version = 0xFFFF0200;
    vertex_.compileState = vs_;
    pixel_.compileState = ps_;
    // The vertex program's position.
    output({0, 0, 0, 0xF, 0});
    vs_->special.flags |= kScSpecialPositionOutput;
    vs_->special.positionOutputEntry = 0;
  }
  void TearDown() override {
    std::free(vs_);
    std::free(ps_);
  }
  static void fill(ScMapEntry& e, const Comp& c) {
    e = {};
    for (uint32_t k = 0; k < 4; ++k) {
      if (!(c.mask >> k & 1)) continue;
      e.component[k] = {static_cast<uint16_t>(kScComponentUsed | c.index << 10), 0, c.usage, -1, -1,
                        static_cast<int32_t>(c.firstCode + k)};
    }
  }
  void output(const Comp& c) {
    fill(outputs_[c.entry], c);
    vs_->outputMap.entries[c.entry] = &outputs_[c.entry];
    vs_->outputMap.header.presence |= uint64_t{1} << c.entry;
  }
  void input(const Comp& c) {
    fill(inputs_[c.entry], c);
    ps_->inputMap.entries[c.entry] = &inputs_[c.entry];
    ps_->inputMap.header.presence |= uint64_t{1} << c.entry;
  }
  // The template the chip layer lays out, the key's flags as given.
  LinkageBlock templateBlock(uint16_t flags) {
    std::vector<uint8_t> layout(kCilContextRegisterBlockBytes, 0);
    cilInitContextRegisterBlock(device_.get(), layout.data());
    LinkageBlock b = {};
    std::memcpy(b.words, layout.data() + kCilContextRegisterHeadBytes, sizeof(b.words));
    std::memcpy(&b.key, layout.data(), sizeof(b.key));
    b.key.flags = flags;
    return b;
  }

 public:
  ScTestHost host_;  // the DLL heap the cache lives in
  ProfileRecord profile_ = {};
  std::unique_ptr<CilDevice> device_;
  ScCompileState* vs_ = nullptr;
  ScCompileState* ps_ = nullptr;
  HwShader vertex_ = {};
  HwShader pixel_ = {};
  ScCompiledShader vertexOutput_ = {};  // the vertex program's current output record
  ScMapEntry outputs_[kScOutputMapEntries] = {};
  ScMapEntry inputs_[kScInputMapEntries] = {};
};

using WordList = std::vector<std::pair<uint32_t, uint32_t>>;

void expectWords(const LinkageBlock& b, const WordList& words) {
  for (const auto& [at, value] : words) EXPECT_EQ(b.words[at], value) << "word " << at;
}

class ScStageLinkageCases : public ScStageLinkage {
 public:
  void out(const Comp& c) { output(c); }
  void in(const Comp& c) { input(c); }
  void pointSizeAt(uint32_t entry, uint32_t code) {
    output({entry, 1, 0, 0x1, code});
    vs_->special.flags |= kScSpecialPointSize;
    vs_->special.pointSizeEntry = static_cast<uint8_t>(entry);
  }
  void family(uint32_t f) { device_->clientKind = f; }
  // A fresh pair of programs: the vertex program writes only its position.
  void reset() {
    TearDown();
    SetUp();
    std::memset(outputs_ + 1, 0, sizeof(outputs_) - sizeof(outputs_[0]));
    std::memset(inputs_, 0, sizeof(inputs_));
  }
  void writesDistances() {
    vertexOutput_ = {};
    vertexOutput_.writesDistances = 1;
    vs_->result = &vertexOutput_;
  }
  void fogAt(uint32_t entry, uint32_t code) {
    output({entry, 11, 0, 0x1, code});
    vs_->special.flags |= kScSpecialFog;
    vs_->special.fogEntry = static_cast<uint8_t>(entry);
  }
};

struct Case {
  const char* name;
  void (*setUp)(ScStageLinkageCases*);
  uint16_t flags;
  WordList words;
};

TEST_F(ScStageLinkageCases, LiteralOutputAndInputSetsGiveTheirWords) {
  const Case cases[] = {
      {"colour, a written coordinate and a missing one",
       [](ScStageLinkageCases* t) {
         t->out({1, 10, 0, 0xF, 4});
         t->out({2, 5, 0, 0x3, 8});
         t->out({3, 5, 1, 0xF, 12});
         t->in({0, 10, 0, 0xF, 0});
         t->in({1, 5, 1, 0xF, 4});
         t->in({2, 5, 3, 0xF, 8});
       },
       0x202,
       {{1, 0x00030100}, {2, 0}, {10, 0x400000}, {60, 0x23222120}, {61, 0x27262524}, {62, 0x2B2A2928},
        {63, 0xAF2E2D2C}, {64, 0}, {98, 3}, {104, 0}, {106, 0xF}, {107, 0xF}, {108, 0xF}, {109, 0xF}, {111, 8},
        {113, 0}, {115, 0xFFFFFFFE}, {116, 0xFFFFFFFE}, {118, 0}, {124, 0x300}, {127, 0x2003}, {130, 0x15A20},
        {131, 0x11A20}, {132, 0x1AC90}, {133, 0}, {163, 0x83000}}},
      {"points with a point size on family 0x40000: slot 1, and the count wraps past 16",
       [](ScStageLinkageCases* t) {
         t->family(0x40000);
         t->out({1, 10, 0, 0xF, 4});
         t->out({3, 5, 1, 0xF, 12});
         t->pointSizeAt(4, 16);
         t->in({0, 10, 0, 0xF, 0});
         t->in({1, 5, 1, 0xF, 4});
         t->in({2, 5, 3, 0xF, 8});
       },
       0x243,
       {{1, 0x03010400}, {2, 0}, {10, 0x500000}, {60, 0x23222120}, {61, 0x24}, {62, 0x2B2A2928},
        {63, 0x6F2E2D2C}, {64, 0xA3222120}, {98, 0x200004}, {106, 0x1F}, {107, 0x1D}, {108, 0x1D}, {109, 0x1D},
        {115, 0}, {124, 0x300}, {127, 0x2003}, {130, 0x15A20}, {131, 0x11A20}, {132, 0x1AC90}, {133, 0},
        {163, 0x83000}}},
      {"two coordinates of two components share a group",
       [](ScStageLinkageCases* t) {
         t->out({2, 5, 0, 0x3, 8});
         t->out({5, 5, 2, 0x3, 20});
         t->in({0, 5, 0, 0x3, 0});
         t->in({1, 5, 2, 0x3, 4});
       },
       0x202,
       {{1, 0x00050200}, {10, 0x300000}, {60, 0x23222120}, {61, 0x2524}, {62, 0x80002726}, {98, 1}, {106, 7},
        {107, 7}, {108, 1}, {109, 1}, {124, 0x100}, {127, 1}, {130, 0x12C20}, {131, 0xAC68}, {132, 0},
        {163, 0x1000}}},
      {"two-sided colour links the front colour from the back one",
       [](ScStageLinkageCases* t) {
         t->out({6, 10, 2, 0xF, 24});
         t->in({0, 10, 0, 0xF, 0});
       },
       0x206,
       {{1, 0x0600}, {10, 0x200000}, {61, 0xA7262524}, {98, 1}, {118, 2}, {119, 2}, {124, 0}, {127, 0x2000},
        {130, 0x1DA20}, {163, 0x80000}}},
      {"colour mode 1 and the forced flat bit",
       [](ScStageLinkageCases* t) {
         t->out({1, 10, 1, 0xF, 4});
         t->in({0, 10, 1, 0xF, 0});
         t->inputs_[0].component[0].flags |= 0x100;
       },
       0x282,
       {{98, 1}, {104, 2}, {113, 2}, {115, 0xFFFFFFFC}, {127, 0x1002001}, {130, 0x3DA20}, {163, 0x40C1000}}},
      {"a missing colour and a missing fog get the constant selectors",
       [](ScStageLinkageCases* t) {
         t->in({0, 10, 1, 0xF, 0});
         t->in({1, 11, 0, 0x1, 4});
       },
       0x202,
       {{1, 0}, {10, 0x300000}, {61, 0x27262524}, {62, 0xAB2A2928}, {130, 0x12DB4}, {131, 0x1A490},
        {98, 2}, {127, 2}}},
      {"a generic varying is linked by usage and index, a missing one reads zeros, the position adds a word",
       [](ScStageLinkageCases* t) {
         t->out({7, 27, 3, 0xF, 28});
         t->in({0, 27, 3, 0xF, 0});
         t->in({1, 27, 4, 0xF, 4});
         t->in({2, 0, 0, 0xF, 8});
         t->ps_->special.flags |= kScSpecialPositionInput;
         t->ps_->special.positionInputEntry = 2;
       },
       0x202,
       {{1, 0x0700}, {10, 0x300000}, {61, 0x27262524}, {62, 0xAB2A2928}, {98, 2}, {124, 0x33E}, {127, 0x42},
        {130, 0x11A20}, {131, 0x12490}, {132, 0x18001}, {133, 0}, {163, 0x3000}}},
      {"a read position in components 1-3 names component 1",
       [](ScStageLinkageCases* t) {
         t->in({0, 0, 0, 0xE, 8});
         t->in({1, 27, 4, 0xF, 4});
         t->ps_->special.flags |= kScSpecialPositionInput;
         t->ps_->special.positionInputEntry = 0;
       },
       0x202,
       {{124, 0x27E}, {130, 0x12490}, {131, 0x18001}}},
      {"two-sided: a back colour linked for the front one is not linked twice",
       [](ScStageLinkageCases* t) {
         t->out({6, 10, 2, 0xF, 24});
         t->in({0, 10, 0, 0xF, 0});
         t->in({1, 10, 2, 0xF, 4});
       },
       0x206,
       {{1, 0x0600}, {10, 0x200000}, {61, 0xA7262524}, {62, 0}, {130, 0x1DA20}, {131, 0}}},
      {"model 4 on family 0x90000: the mode bit in the slot bytes, no point-size slot, no points bit",
       [](ScStageLinkageCases* t) {
         t->vs_->version = 0xFFFE0400;
         t->ps_->version = 0xFFFF0400;
         t->out({1, 10, 0, 0xF, 4});
         t->pointSizeAt(4, 16);
         t->in({0, 10, 0, 0xF, 0});
       },
       0x242,
       {{1, 0x0100}, {60, 0x33323130}, {61, 0xB7363534}, {98, 1}, {115, 0}, {130, 0x19A20}}},
      {"family 0x40000 with only the vertex program at model 4: no mode bit, the point size in slot 1",
       [](ScStageLinkageCases* t) {
         t->family(0x40000);
         t->vs_->version = 0xFFFE0400;
         t->out({1, 10, 0, 0xF, 4});
         t->pointSizeAt(4, 16);
         t->in({0, 10, 0, 0xF, 0});
       },
       0x242,
       {{1, 0x010400}, {60, 0x23222120}, {61, 0x24}, {62, 0xAB2A2928}, {98, 0x200002}}},
      {"model 4: a missing component between present ones takes a position",
       [](ScStageLinkageCases* t) {
         t->vs_->version = 0xFFFE0400;
         t->ps_->version = 0xFFFF0400;
         t->out({2, 5, 0, 0xA, 8});
         t->in({0, 5, 0, 0xF, 0});
       },
       0x202,
       {{61, 0xB6003400}, {106, 1}, {107, 3}, {108, 1}, {109, 3}, {130, 0x19410}}},
      {"before model 4 missing components take no position",
       [](ScStageLinkageCases* t) {
         t->out({2, 5, 0, 0xA, 8});
         t->in({0, 5, 0, 0xF, 0});
       },
       0x202,
       {{61, 0xA5002400}, {130, 0x18C10}}},
      {"family 0x40000 with both programs at model 4: the mode bit",
       [](ScStageLinkageCases* t) {
         t->family(0x40000);
         t->vs_->version = 0xFFFE0400;
         t->ps_->version = 0xFFFF0400;
         t->out({1, 10, 0, 0xF, 4});
         t->in({0, 10, 0, 0xF, 0});
       },
       0x202,
       {{60, 0x33323130}, {61, 0xB7363534}}},
      {"two-sided: a back colour input whose front colour exists shares its front's attribute word",
       [](ScStageLinkageCases* t) {
         t->out({1, 10, 0, 0xF, 4});
         t->out({6, 10, 4, 0xF, 24});
         t->in({0, 10, 2, 0xF, 0});
       },
       0x206,
       {{1, 0}, {10, 0x200000}, {98, 1}, {118, 2}, {119, 2}, {124, 0}, {130, 0x8000}, {131, 0}}},
      {"two-sided: a front colour's back colour takes the slot after it and shares its attribute word",
       [](ScStageLinkageCases* t) {
         t->out({1, 10, 0, 0xF, 4});
         t->out({3, 10, 1, 0x7, 12});
         t->out({5, 10, 3, 0x7, 20});
         t->out({6, 10, 2, 0xF, 24});
         t->in({0, 10, 0, 0xF, 0});
         t->in({1, 10, 1, 0x7, 4});
       },
       0x206,
       {{1, 0x03060100}, {2, 0x05}, {10, 0x500000}, {98, 4}, {118, 0x1E}, {119, 0x1E}, {124, 0}, {127, 0x2000},
        {130, 0x15A20}, {131, 0x1EA20}, {132, 0}}},
      {"one-sided: the back colours are not linked",
       [](ScStageLinkageCases* t) {
         t->out({1, 10, 0, 0xF, 4});
         t->out({6, 10, 2, 0xF, 24});
         t->in({0, 10, 0, 0xF, 0});
       },
       0x202,
       {{1, 0x0100}, {10, 0x200000}, {98, 1}, {118, 0}, {124, 0x100}, {130, 0x1DA20}, {131, 0}}},
      {"two-sided: colour 4 is no back colour",
       [](ScStageLinkageCases* t) {
         t->out({6, 10, 2, 0xF, 24});
         t->in({0, 10, 4, 0xF, 0});
       },
       0x206,
       {{1, 0}, {118, 0}, {124, 0x100}, {130, 0x1ADB4}}},
      {"a clip distance outside model 4 takes a slot after the position and is an unread distance",
       [](ScStageLinkageCases* t) {
         t->writesDistances();
         t->out({3, 20, 0, 0xF, 12});
         t->out({1, 10, 0, 0xF, 4});
         t->in({0, 10, 0, 0xF, 0});
       },
       0x202,
       {{1, 0x010300}, {10, 0x300000}, {60, 0x23222120}, {61, 0x27262524}, {62, 0xAB2A2928}, {98, 2},
        {101, 0}, {124, 0x100}, {127, 0x2001}, {130, 0x1DA20}, {131, 0}, {163, 0x81000}}},
      {"model 4: one read clip distance sets only the first read bit",
       [](ScStageLinkageCases* t) {
         t->vs_->version = 0xFFFE0400;
         t->ps_->version = 0xFFFF0400;
         t->writesDistances();
         t->out({3, 20, 0, 0x3, 12});
         t->in({0, 20, 0, 0x3, 0});
       },
       0x202,
       {{101, 0x20000000}, {163, 1}}},
      {"two-sided: a back colour after two shared coordinates keeps its packed number in both words",
       [](ScStageLinkageCases* t) {
         t->out({2, 5, 0, 0x3, 8});
         t->out({5, 5, 2, 0x3, 20});
         t->out({6, 10, 2, 0xF, 24});
         t->in({0, 5, 0, 0x3, 0});
         t->in({1, 5, 2, 0x3, 4});
         t->in({2, 10, 0, 0xF, 8});
       },
       0x206,
       {{118, 4}, {119, 4}}},
      {"without the distance flag a clip output is not linked",
       [](ScStageLinkageCases* t) {
         t->out({3, 20, 0, 0xF, 12});
         t->out({1, 10, 0, 0xF, 4});
         t->in({0, 10, 0, 0xF, 0});
       },
       0x202,
       {{1, 0x0100}, {10, 0x200000}, {98, 1}, {124, 0x100}}},
      {"model 4: read clip and cull distances, their interpolation bits and the read bits",
       [](ScStageLinkageCases* t) {
         t->vs_->version = 0xFFFE0400;
         t->ps_->version = 0xFFFF0400;
         t->writesDistances();
         t->out({3, 20, 0, 0x3, 12});
         t->out({4, 21, 0, 0x1, 16});
         t->in({0, 20, 0, 0x3, 0});
         t->in({1, 21, 0, 0x1, 4});
         for (ScMapComponent& c : t->inputs_[0].component) c.needed = 0x20;
       },
       0x202,
       {{1, 0x040300}, {10, 0x300000}, {60, 0x33323130}, {61, 0x3534}, {62, 0x80000038}, {98, 2},
        // Word 130: the unread z and w with interpolation bit 0x20 take selector 6.
        {101, 0x60000000}, {104, 4}, {113, 6}, {115, 0xFFFFFFF8}, {124, 0x200}, {127, 2}, {130, 0x13620},
        {131, 0x1AC80}, {132, 0}, {163, 2}}},
      {"the fog coordinate of a vs_2_0 program: the fog slot after the inputs, no attribute word",
       [](ScStageLinkageCases* t) {
         t->fogAt(5, 20);
         t->out({1, 10, 0, 0xF, 4});
         t->in({0, 10, 0, 0xF, 0});
       },
       0x24A,
       {{1, 0x050100}, {10, 0x300000}, {62, 0x80000028}, {98, 0x200002}, {115, 4}, {124, 0x100},
        {127, 0x2001}, {130, 0x1DA20}, {131, 0}, {163, 0x81000}}},
      {"no fog slot from vs_2_1 on with a ps_3_0 program",
       [](ScStageLinkageCases* t) {
         t->vs_->version = 0xFFFE0300;
         t->ps_->version = 0xFFFF0300;
         t->fogAt(5, 20);
         t->out({1, 10, 0, 0xF, 4});
         t->in({0, 10, 0, 0xF, 0});
       },
       0x24A,
       {{1, 0x0100}, {10, 0x200000}, {98, 0x200001}, {115, 0}, {124, 0x100}}},
      {"vs_2_1 with a ps_2_0 program: the fog slot",
       [](ScStageLinkageCases* t) {
         t->vs_->version = 0xFFFE0201;
         t->fogAt(5, 20);
         t->in({0, 27, 0, 0xF, 0});
       },
       0x20A,
       {{1, 0x050000}, {10, 0x300000}, {98, 2}, {124, 0x100}, {130, 0x1A490}, {131, 0}}},
      {"ps_2_0: the fog coordinate's unread y, its set-up's divisor (bit 0x10), takes selector 6",
       [](ScStageLinkageCases* t) {
         t->out({16, 6, 0, 0x1, 4});
         t->in({14, 6, 0, 0x1, 4});
         t->inputs_[14].component[1].needed = 0x10;
       },
       0x202,
       {{1, 0x0100}, {10, 0x200000}, {130, 0x1ACC0}, {131, 0}}},
      {"model 4: an input read only in x, its set-up's divisor in the unread y, takes selector 6 there",
       [](ScStageLinkageCases* t) {
         t->vs_->version = 0xFFFE0400;
         t->ps_->version = 0xFFFF0400;
         t->out({1, 27, 0, 0xF, 4});
         t->in({0, 27, 0, 0x1, 0});
         t->inputs_[0].component[1].needed = 0x10;
       },
       0x202,
       {{130, 0x19AC0}}},
      {"usage 37 takes its slot before the entry loop, with its constant bit and a cleared flat bit",
       [](ScStageLinkageCases* t) {
         t->out({1, 37, 0, 0xF, 4});
         t->out({2, 5, 0, 0xF, 8});
         t->in({0, 5, 0, 0xF, 0});
         t->in({1, 37, 0, 0xF, 4});
         for (ScMapComponent& c : t->inputs_[1].component) c.needed = 0x10;
       },
       0x202,
       {{1, 0x020100}, {10, 0x300000}, {104, 2}, {113, 0}, {115, 0xFFFFFFFC}, {130, 0x11A20}, {131, 0x19A20},
        {98, 2}, {124, 0x200}, {127, 2}}},
      {"usage 37 with a used component flagged 0x100 keeps the flat bit",
       [](ScStageLinkageCases* t) {
         t->out({1, 37, 0, 0xF, 4});
         t->in({0, 37, 0, 0xF, 0});
         t->inputs_[0].component[2].flags |= 0x100;
       },
       0x202,
       {{1, 0x0100}, {115, 0xFFFFFFFE}}},
      {"the first input slot never shares the position's group",
       [](ScStageLinkageCases* t) {
         t->out({0, 0, 0, 0x3, 0});
         t->out({2, 5, 0, 0x3, 8});
         t->in({0, 5, 0, 0x3, 0});
       },
       0x202,
       {{60, 0x2120}, {61, 0x80002524}, {98, 1}}},
      {"family 0x40000: the colours, then usage 54 (always marked), then the others",
       [](ScStageLinkageCases* t) {
         t->family(0x40000);
         t->out({1, 10, 0, 0xF, 4});
         t->out({2, 5, 0, 0xF, 8});
         t->in({0, 5, 0, 0xF, 0});
         t->in({1, 54, 0, 0xF, 4});
         t->in({2, 10, 0, 0xF, 8});
       },
       0x202,
       {{1, 0x02000100}, {10, 0x400000}, {111, 4}, {130, 0x15A20}, {131, 0x12490}, {132, 0x19A20}}},
      // Under model 4 a colour input is marked for flat shading (bit 14)
      // only by its flag bit 6, as a colour declared linear at the centroid
      // has it: the colour without it and the generic input are not.
      {"model 4 on family 0x40000: bit 14 for the colour input with flag bit 6 alone",
       [](ScStageLinkageCases* t) {
         t->family(0x40000);
         t->vs_->version = 0xFFFE0400;
         t->ps_->version = 0xFFFF0400;
         t->out({1, 10, 0, 0xF, 4});
         t->out({2, 10, 1, 0xF, 8});
         t->out({3, 27, 4, 0xF, 12});
         t->in({0, 10, 0, 0xF, 0});
         for (ScMapComponent& c : t->inputs_[0].component) c.flags |= 0x40;
         t->in({1, 10, 1, 0xF, 4});
         t->in({4, 27, 4, 0xF, 8});
       },
       0x202,
       {{1, 0x03020100}, {130, 0x15A20}, {131, 0x11A20}, {132, 0x19A20}}},
      {"model 4: the face input takes a special slot",
       [](ScStageLinkageCases* t) {
         t->vs_->version = 0xFFFE0400;
         t->ps_->version = 0xFFFF0400;
         t->out({1, 27, 0, 0xF, 4});
         t->in({0, 26, 0, 0x1, 0});
         t->in({1, 27, 0, 0xF, 4});
         t->ps_->special.inputs[3] = {0, 1};
       },
       0x202,
       {{1, 0x0100}, {10, 0x300000}, {93, 0x8800}, {104, 4}, {113, 4}, {115, 0xFFFFFFFA}, {121, 0x80},
        {130, 0x11A20}, {131, 0x1AC91}, {98, 0x22}, {124, 0x200}, {127, 0x402041}, {163, 0x82000}}},
      {"model 4: the face its declarations name (usage 29) takes the special slot too",
       [](ScStageLinkageCases* t) {
         t->vs_->version = 0xFFFE0400;
         t->ps_->version = 0xFFFF0400;
         t->out({1, 27, 0, 0xF, 4});
         t->in({0, 29, 0, 0x1, 0});
         t->in({1, 27, 0, 0xF, 4});
         t->ps_->special.inputs[2] = {0, 1};
       },
       0x202,
       {{1, 0x0100}, {10, 0x300000}, {93, 0x8800}, {104, 4}, {113, 4}, {115, 0xFFFFFFFA}, {121, 0x80},
        {130, 0x11A20}, {131, 0x1AC91}, {98, 0x22}, {124, 0x200}, {127, 0x402041}, {163, 0x82000}}},
      {"model 4: system values after the interpolated range, linked or a stand-in; one of usage 22 is left",
       [](ScStageLinkageCases* t) {
         t->vs_->version = 0xFFFE0400;
         t->ps_->version = 0xFFFF0400;
         t->out({1, 28, 3, 0xF, 4});
         t->in({0, 28, 3, 0xF, 0});
         t->in({1, 28, 5, 0x1, 4});
         t->in({2, 28, 6, 0x3, 8});
         t->inputs_[2].component[1].usage = 22;
       },
       0x202,
       {{1, 0x0100}, {10, 0x300000}, {104, 6}, {113, 6}, {130, 0x11A21}, {131, 0x1AC91}, {132, 0}, {98, 0x42},
        {124, 0x200}, {127, 0x40}, {163, 0x1000}}},
      {"without key flag bit 3 no fog slot",
       [](ScStageLinkageCases* t) {
         t->fogAt(5, 20);
         t->in({0, 27, 0, 0xF, 0});
       },
       0x202,
       {{1, 0}, {10, 0x200000}, {98, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.setUp(this);
    LinkageBlock b = templateBlock(c.flags);
    if (c.flags & 0x80) b.key.colourMode = 1;
    LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    expectWords(b, c.words);
  }
}

// The chip's own fog (chip description flag 0x1) with key flag bit 4: the
// pixel input of usage 11 takes the slot after the fixed ones, before the
// other inputs, from the vertex program's fog output (register 20, byte 5)
// or from a stand-in of constant selectors 4, 4, 4, 4; without either of
// the two the fog input waits for its turn after the colour (register 4,
// byte 1). The chip's fog also leaves out the fog-coordinate slot of key
// flag bit 3.
TEST_F(ScStageLinkageCases, TheChipsFogLinksTheFogInputFirst) {
  struct Row {
    const char* name;
    uint32_t chipFlags;
    uint16_t flags;
    bool fogOutput, fogInput;
    WordList words;
  };
  const Row rows[] = {
      {"the chip's fog: fog first", 0x1, 0x212, true, true, {{1, 0x010500}, {10, 0x300000}}},
      {"the chip's fog without a fog output: a stand-in first", 0x1, 0x212, false, true,
       {{1, 0x010000}, {10, 0x300000}, {130, 0x12490}}},
      {"without key flag bit 4: colour first", 0x1, 0x202, true, true, {{1, 0x050100}, {10, 0x300000}}},
      {"without the chip's fog: colour first", 0x0, 0x212, true, true, {{1, 0x050100}, {10, 0x300000}}},
      {"key flag bit 3 without the chip's fog: the fog slot after the colour", 0x0, 0x20A, true, false,
       {{1, 0x050100}, {10, 0x300000}, {124, 0x100}}},
      {"key flag bit 3 with the chip's fog: no fog slot", 0x1, 0x20A, true, false, {{1, 0x0100}, {10, 0x200000}}},
  };
  CilChipClassRecord chip = {};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset();
    chip.flagWord = r.chipFlags;
    device_->chipClass = &chip;
    out({1, 10, 0, 0xF, 4});
    if (r.fogOutput) fogAt(5, 20);
    in({0, 10, 0, 0xF, 0});
    if (r.fogInput) in({1, 11, 0, 0x1, 4});
    LinkageBlock b = templateBlock(r.flags);
    LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    expectWords(b, r.words);
  }
  device_->chipClass = nullptr;
}

// A missing colour 0 reads 0, 0, 0, 1 (the coordinate stand-in) only for
// ps_2_0 to ps_2_x pixel programs after a vertex program above vs_1_1, with
// key bit 1 set and bit 0 clear, outside application profile 145; else
// 1, 1, 1, 1.
TEST_F(ScStageLinkageCases, AMissingColourZeroTakesItsStandInByVersionsKeyAndProfile) {
  struct Row {
    const char* name;
    uint32_t vs, ps;
    uint16_t flags;
    uint32_t profile;
    uint32_t attribute;
  };
  const Row rows[] = {
      {"ps_2_0 after vs_2_0", 0xFFFE0200, 0xFFFF0200, 0x202, 0, 0x1AC90},
      {"the lowest version above ps_1_1", 0xFFFE0200, 0xFFFF0102, 0x202, 0, 0x1AC90},
      {"ps_2_x", 0xFFFE0200, 0xFFFF0201, 0x202, 0, 0x1AC90},
      {"ps_1_1", 0xFFFE0200, 0xFFFF0101, 0x202, 0, 0x1ADB4},
      {"ps_2_x's upper bound", 0xFFFE0200, 0xFFFF0202, 0x202, 0, 0x1ADB4},
      {"ps_3_0", 0xFFFE0300, 0xFFFF0300, 0x202, 0, 0x1ADB4},
      {"vs_1_1", 0xFFFE0101, 0xFFFF0200, 0x202, 0, 0x1ADB4},
      {"key bit 0", 0xFFFE0200, 0xFFFF0200, 0x203, 0, 0x1ADB4},
      {"without key bit 1", 0xFFFE0200, 0xFFFF0200, 0x200, 0, 0x1ADB4},
      {"profile 145", 0xFFFE0200, 0xFFFF0200, 0x202, 145, 0x1ADB4},
      {"profile 146", 0xFFFE0200, 0xFFFF0200, 0x202, 146, 0x1AC90},
  };
  in({0, 10, 0, 0xF, 0});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    vs_->version = r.vs;
    ps_->version = r.ps;
    profile_.ruleId = r.profile;
    device_->profile = r.profile ? &profile_ : nullptr;
    LinkageBlock b = templateBlock(r.flags);
    LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    EXPECT_EQ(b.words[130], r.attribute);
  }
}

// A geometry program with instructions is the previous stage, and its
// point-list topology draws points; without instructions it does not count
// and the vertex program's outputs are linked. With it, words 1-8 name the
// vertex outputs it reads (by its input mask, or the first present one when
// it takes them as one entry) and its own outputs go into the run list of
// words 13-20 with their count and the vertices they make.
TEST_F(ScStageLinkageCases, ABoundGeometryProgramIsThePreviousStage) {
  auto* gs = static_cast<ScCompileState*>(std::calloc(1, sizeof(ScCompileState)));
  HwShader geometry = {};
  geometry.compileState = gs;
  ScCompiledShader current = {};
  gs->result = &current;
  gs->geometryInfo = 0x0C00003;  // three output vertices
  ScMapEntry gsOutputs[3];
  fill(gsOutputs[0], {0, 0, 0, 0xF, 0});
  fill(gsOutputs[1], {1, 10, 0, 0x3, 20});
  fill(gsOutputs[2], {2, 5, 0, 0x3, 22});
  for (uint32_t e = 0; e < 3; ++e) gs->outputMap.entries[e] = &gsOutputs[e];
  gs->outputMap.header.presence = 0x7;
  gs->special.flags = kScSpecialPositionOutput;
  gs->stateSource.outputTopology = 1;
  out({2, 5, 0, 0xF, 8});
  out({6, 27, 0, 0xE, 25});
  in({0, 10, 0, 0xF, 0});
  in({1, 5, 0, 0x3, 4});
  ScInstr instr = {};
  struct Row {
    const char* name;
    ScInstr* first;
    uint32_t programFlags, inputMask;
    WordList words;
  };
  // The position's run 0 of four components, then the colour's two and the
  // coordinate's two in one register: 20 for four.
  const Row rows[] = {
      {"with instructions: the vertex outputs of its input mask", &instr, 0, 0x45,
       {{1, 0x060200}, {2, 0}, {10, 0x300000}, {13, 0xD4C0}, {14, 0}, {22, 3}, {24, 0x300000}, {95, 4}, {101, 0},
        {130, 0x12C20}, {131, 0xAC68}, {98, 0x200001}, {115, 0}}},
      {"taking the vertex outputs as one entry: the first present one", &instr, kScProgramFirstOutputEntry, 0x45,
       {{1, 0}, {10, 0x100000}, {13, 0xD4C0}, {24, 0x300000}}},
      {"without instructions", nullptr, 0, 0x45,
       {{1, 0x020000}, {10, 0x300000}, {13, 0}, {22, 0}, {24, 0}, {130, 0x12DB4}, {131, 0x19A20}, {98, 2},
        {115, 0xFFFFFFFE}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gs->firstInstr = r.first;
    gs->programFlags = r.programFlags;
    current.inputMask = r.inputMask;
    LinkageBlock b = templateBlock(0x200);
    LinkageContext context = {nullptr, &vertex_, &geometry, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    expectWords(b, r.words);
  }
  std::free(gs);
}

// The geometry program's special outputs (usages 22 and 23) take the slots
// after the interpolated range: the first, which no pixel input reads, is
// dropped (word 121), the second is read through a system-value input
// (words 98, 124 and 118).
TEST_F(ScStageLinkageCases, GeometrySpecialOutputsTakeTheSlotsAfterTheInterpolatedRange) {
  vs_->version = 0xFFFE0400;
  ps_->version = 0xFFFF0400;
  auto* gs = static_cast<ScCompileState*>(std::calloc(1, sizeof(ScCompileState)));
  HwShader geometry = {};
  geometry.compileState = gs;
  ScInstr instr = {};
  gs->firstInstr = &instr;
  gs->stateSource.outputTopology = 5;
  ScMapEntry gsOutputs[5] = {};
  fill(gsOutputs[0], {0, 0, 0, 0xF, 0});
  fill(gsOutputs[3], {3, 22, 0, 0x2, 12});
  fill(gsOutputs[4], {4, 23, 0, 0x1, 16});
  for (uint32_t e : {0u, 3u, 4u}) gs->outputMap.entries[e] = &gsOutputs[e];
  gs->outputMap.header.presence = 0x19;
  gs->special.flags = kScSpecialPositionOutput;
  gs->special.outputs[3] = {3, 3};
  gs->special.outputs[4] = {4, 1};
  in({0, 28, 0, 0x3, 0});
  inputs_[0].component[1].usage = 23;
  LinkageBlock b = templateBlock(0x202);
  LinkageContext context = {nullptr, &vertex_, &geometry, &pixel_, nullptr, &b};
  scBuildStageLinkage(&context, device_.get());
  expectWords(b, {{13, 0x00100DC0}, {24, 0x300000}, {98, 0x4042}, {104, 6}, {113, 6}, {118, 1},
                  {121, 0x50A0000}, {124, 0x21000100}, {127, 0x40}, {130, 0x11A21}, {131, 0x19A21}, {132, 0}});
  std::free(gs);
}

// One fetch per pixel input record: a record that reads what its
// predecessor read shares its coordinate word; the coordinate words give
// the packed places of the selected components, the default words the
// values of components not written, the fetch words the sampling form, the
// texel offsets, the sampler and the register (compact, or the record's own
// under flag 0x100).
TEST_F(ScStageLinkageCases, EachInputRecordGetsItsFetchWords) {
  vs_->version = 0xFFFE0300;
  ps_->version = 0xFFFF0300;
  out({2, 5, 0, 0x3, 8});
  in({0, 5, 0, 0xF, 0});
  ps_->stateSource.layoutFlags = 0x8;
  pixel_.pixelUsage.slotOfRegister[3] = 9;
  ScSampleInputRecord records[3] = {};
  records[0] = {0x2, 0x80131F10, 3, 2, 0, 5, 0, 2, 32, {0, 1, 2, 3}, 0, {1, 2, 3}};
  records[1] = {0x42, 0x80131F20, 3, 5, 0, 5, 0, 2, 33, {0, 1, 3, 2}, 0, {1, 2, 3}};
  records[2] = {0x108, 0x80131F50, 6, 1, 0, 5, 0, 3, 34, {1, 0, 2, 3}, 0, {0xF, 0, 0}};
  ps_->inputRecords = reinterpret_cast<uint8_t*>(records);
  ps_->inputRecordCount = 3;
  struct Row {
    const char* name;
    uint16_t flags;
    WordList words;
  };
  const Row rows[] = {
      {"the second record shares the first one's coordinate", 0x202,
       {{166, 0x9}, {167, 0x1802}, {168, 0}, {219, 0x90}, {220, 0x190}, {221, 0x90}, {186, 0x22131321},
        {188, 0xA5133321}, {190, 0x410D200F}, {187, 0xFFFF3FFF}, {183, 0x3000}}},
      {"points and the point-sprite flag: no sharing, no bit 29", 0x262,
       {{166, 0x9}, {167, 0x8}, {168, 0x1802}, {186, 0x02131321}, {188, 0x05133321}, {190, 0x410D200F}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    LinkageBlock b = templateBlock(r.flags);
    LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    expectWords(b, r.words);
    EXPECT_EQ(b.words[163] >> 18 & 1, 1u) << "a record with flag bit 3";
  }
  ps_->inputRecords = nullptr;
}

// An input the discards add for the chip to fill (usage 31, flags 0x13)
// gets a fetch after the program's own records: no coordinate slot (word
// 0x1000, the last coordinate), defaults 1, 1, 1, 2 (0x95), sample word
// 0x80131F00 of sampler 15 into its own register (r3: 0x0F060000); it
// takes no slot and counts in word 183. A usage-31 input the program reads
// itself gets none.
TEST_F(ScStageLinkageCases, AnInputTheChipFillsGetsAFetchAfterTheRecords) {
  out({2, 10, 0, 0xF, 8});
  in({0, 10, 0, 0xF, 0});
  struct Row {
    const char* name;
    uint16_t flags;  // of the usage-31 input in entry 34
    uint32_t code;   // its first register code
    uint32_t records;
    WordList words;
  };
  const Row rows[] = {
      {"alone", 0x13, 12, 0, {{166, 0x1000}, {219, 0x95}, {186, 0x0F060000}, {183, 0x1000}}},
      {"marked", 0x33, 12, 0, {{166, 0x1000}, {219, 0x95}, {186, 0x0F060000}, {183, 0x1000}}},
      {"at r0", 0x13, 0, 0, {{166, 0x1000}, {219, 0x95}, {186, 0x0F000000}, {183, 0x1000}}},
      {"read by the program", 0x21, 12, 0, {{166, 0x1000}, {219, 0}, {186, 0}, {183, 0}}},
      {"after one record", 0x13, 12, 1,
       {{166, 0x9}, {167, 0x1000}, {219, 0x90}, {220, 0x95}, {186, 0}, {188, 0x0F060000}, {183, 0x2000}}},
  };
  ScSampleInputRecord record = {0, 0x80131F00, 0, 0, 0, 5, 1, 2, 32, {0, 1, 2, 3}, 0, {}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    in({34, 31, 2, 0xF, r.code});
    for (ScMapComponent& c : inputs_[34].component) c.flags = r.flags;
    if (r.records) {
      out({3, 5, 0, 0x3, 12});
      in({1, 5, 0, 0x3, 4});
    }
    ps_->inputRecords = r.records ? reinterpret_cast<uint8_t*>(&record) : nullptr;
    ps_->inputRecordCount = static_cast<uint8_t>(r.records);
    LinkageBlock b = templateBlock(0);
    LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    expectWords(b, r.words);
    EXPECT_EQ(b.words[10] >> 20 & 0x3F, r.records ? 3u : 2u) << "the position, the colour and a record's coordinate";
  }
  ps_->inputRecords = nullptr;
}

// A coordinate fetch that wraps (record flag bit 1) does not for a cube
// sampler of a model-2 or model-3 program, a model-4 input register whose
// resource has dimension code 6, or below model 2 an input register marked
// in the key's register mask; its projection goes with the wrap.
TEST_F(ScStageLinkageCases, SomeSamplersAndResourcesStopTheWrapAndTheProjection) {
  out({2, 5, 0, 0x3, 8});
  in({0, 5, 0, 0xF, 0});
  ScSampleInputRecord records[1] = {};
  ps_->inputRecords = reinterpret_cast<uint8_t*>(records);
  ps_->inputRecordCount = 1;
  ScResourceEntry resources[kScResourceEntries] = {};
  ps_->resourceTable = resources;
  struct Row {
    const char* name;
    uint32_t version, recordFlags, samplerType, dimension;
    uint16_t registerMask;
    uint32_t fetch;
  };
  const Row rows[] = {
      {"model 1, register 3 marked", 0xFFFF0104, 0x6, 0, 0, 0x8, 0x02000000},
      {"model 1, another register marked", 0xFFFF0104, 0x6, 0, 0, 0x4, 0x32000000},
      {"model 2, a cube sampler", 0xFFFF0200, 0x6, 3, 0, 0x8, 0x02000000},
      {"model 2, a 2D sampler; the register mask is not read", 0xFFFF0200, 0x6, 2, 0, 0x8, 0x32000000},
      {"model 3, a cube sampler, projected only", 0xFFFF0300, 0x4, 3, 0, 0, 0x12000000},
      {"model 4, dimension 6", 0xFFFF0400, 0x6, 0, 6, 0, 0x02000000},
      {"model 4, dimension 3; the cube type is not read", 0xFFFF0400, 0x6, 3, 3, 0x8, 0x32000000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ps_->version = r.version;
    records[0] = {r.recordFlags, 0x80131F00, 3, 2, 0, 5, 0, 2, 32, {0, 1, 2, 3}, 0, {}};
    ps_->samplerTypes[2] = r.samplerType;
    resources[3].words[0] = static_cast<uint16_t>(r.dimension);
    LinkageBlock b = templateBlock(0);
    b.key.registerTypeMask = r.registerMask;
    LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    EXPECT_EQ(b.words[186], r.fetch);
  }
  ps_->inputRecords = nullptr;
  ps_->resourceTable = nullptr;
}

// Bits 1-11 of the fetch-count word tell whether any of the three programs
// samples a resource or the pixel variant's key asks for resources.
TEST_F(ScStageLinkageCases, TheFetchCountWordTellsWhetherResourcesAreSampled) {
  in({0, 5, 0, 0xF, 0});
  ScSampleInputRecord records[1] = {};
  records[0] = {0, 0x80131F00, 0, 0, 0, 5, 0, 2, 32, {0, 1, 2, 3}, 0, {}};
  ps_->inputRecords = reinterpret_cast<uint8_t*>(records);
  ps_->inputRecordCount = 1;
  pixel_.variants = osHashCreate(148, sizeof(ScCompiledShader), 4, 1, 2);
  ASSERT_NE(pixel_.variants, nullptr);
  uint32_t index = 9;
  uint32_t baseKey[37] = {};
  ASSERT_EQ(osHashLookupInsert(baseKey, pixel_.variants, &index), 0u);
  ScCompileState* gs = static_cast<ScCompileState*>(std::calloc(1, sizeof(ScCompileState)));
  gs->version = 0xFFFD0400;
  HwShader geometry = {};
  geometry.compileState = gs;
  CilChipClassRecord chip = {};
  struct Row {
    const char* name;
    uint32_t vsSampled, gsSampled, psSampled, pixelKey, chipClass;
    int32_t selected;
    uint32_t word183;
  };
  const Row rows[] = {
      {"nothing sampled", 0, 0, 0, 0, 12, 0, 0x1000},
      {"the vertex program samples resource 66", 0x4, 0, 0, 0, 12, 0, 0x1030},
      {"the geometry program samples", 0, 0x1, 0, 0, 12, 0, 0x1030},
      {"the pixel program samples, chip class 16", 0, 0, 0x80000000, 0, 16, 0, 0x1060},
      {"pixel key bit 0x20000", 0, 0, 0, 0x20000, 12, 0, 0x1030},
      {"pixel key bit 0x80000, chip class 16", 0, 0, 0, 0x80000, 16, 0, 0x1060},
      {"pixel key bit 0x40000 only", 0, 0, 0, 0x40000, 12, 0, 0x1000},
      {"no selected pixel variant", 0, 0, 0, 0x20000, 12, -1, 0x1000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    vs_->samplerSets[0][2] = r.vsSampled;
    gs->samplerSets[0][0] = r.gsSampled;
    ps_->samplerSets[0][3] = r.psSampled;
    scVariantEntry(&pixel_, index)->key[0] = r.pixelKey;
    pixel_.selectedIndex = r.selected;
    chip.chipClass = r.chipClass;
    device_->chipClass = &chip;
    LinkageBlock b = templateBlock(0);
    LinkageContext context = {nullptr, &vertex_, &geometry, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    EXPECT_EQ(b.words[183], r.word183);
  }
  // A geometry shader without a compile state samples nothing.
  geometry.compileState = nullptr;
  pixel_.selectedIndex = -1;
  chip.chipClass = 12;
  LinkageBlock b = templateBlock(0);
  LinkageContext context = {nullptr, &vertex_, &geometry, &pixel_, nullptr, &b};
  scBuildStageLinkage(&context, device_.get());
  EXPECT_EQ(b.words[183], 0x1000u);
  device_->chipClass = nullptr;
  osHashDestroy(pixel_.variants);
  pixel_.variants = nullptr;
  ps_->inputRecords = nullptr;
  std::free(gs);
}

// A read position that a slot carries (here a model-4 system-value entry
// whose w is the position) counts the constant-interpolated slots below
// its own in word 124 and needs no extra attribute word; one that no slot
// carries takes 31 there and one more count.
TEST_F(ScStageLinkageCases, AReadPositionCarriedByASlotCountsTheConstantSlotsBelowIt) {
  vs_->version = 0xFFFE0400;
  ps_->version = 0xFFFF0400;
  struct Row {
    const char* name;
    uint32_t positionEntry;  // the entry whose w is the position
    WordList words;
  };
  const Row rows[] = {
      {"the second system value carries it", 1,
       {{104, 0x6}, {124, 0x2C2}, {127, 0x40}, {130, 0x12C91}, {131, 0x1AC91}, {132, 0}}},
      {"the first system value carries it", 0,
       {{104, 0x6}, {124, 0x2C0}, {127, 0x40}, {130, 0x12C91}, {131, 0x1AC91}, {132, 0}}},
      {"an entry of its own: no slot carries it", 2,
       {{104, 0x6}, {124, 0x3FE}, {127, 0x40}, {130, 0x12C91}, {131, 0x12C91}, {132, 0x18001}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    in({0, 28, 1, 0x1, 4});
    in({1, 28, 0, 0x1, 8});
    if (r.positionEntry == 2) in({2, 0, 0, 0x8, 12});
    inputs_[r.positionEntry].component[3] = {kScComponentUsed, 0, 0, -1, -1, 15};
    ps_->special.flags |= kScSpecialPositionInput;
    ps_->special.positionInputEntry = static_cast<uint8_t>(r.positionEntry);
    LinkageBlock b = templateBlock(0);
    LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    expectWords(b, r.words);
  }
}

// On chip class 14 with points drawn and point-sprite replacement (not on
// family 0x40000) the vertex program's texture coordinate 0 is hidden and
// the first absent or empty output entry stands for it with register codes
// 4e + 0..3, so the register list names that entry's register; the map is
// as before once the build ends and a record taken from the pool is back.
TEST_F(ScStageLinkageCases, OnClass14APointSpriteCoordinateTakesAFreshOutputEntry) {
  out({2, 5, 0, 0xF, 8});
  in({0, 5, 0, 0xF, 0});
  CilChipClassRecord chip = {};
  device_->chipClass = &chip;
  ScMapEntry emptyRecord = {};
  struct Row {
    const char* name;
    uint32_t chipClass, family;
    uint16_t flags;
    bool emptyEntry1;  // entry 1 holds a record without components
    uint32_t word1;    // the register list: position, then the coordinate
  };
  const Row rows[] = {
      {"class 14, points, sprite: entry 1 from the pool", 14, 0x90000, 0x60, false, 0x0100},
      {"class 14, an empty record at entry 1 is used", 14, 0x90000, 0x60, true, 0x0100},
      {"class 14 on family 0x40000", 14, 0x40000, 0x60, false, 0x0200},
      {"class 14 without the sprite flag", 14, 0x90000, 0x40, false, 0x0200},
      {"class 14, no points", 14, 0x90000, 0x20, false, 0x0200},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    chip.chipClass = r.chipClass;
    family(r.family);
    vs_->outputMap.entries[1] = r.emptyEntry1 ? &emptyRecord : nullptr;
    const uint32_t itemsBefore = scTestMapItemsInUse(host_);
    LinkageBlock b = templateBlock(r.flags);
    LinkageContext context = {&host_.options, &vertex_, nullptr, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    EXPECT_EQ(b.words[1], r.word1);
    EXPECT_EQ(b.words[10], 0x200000u);
    EXPECT_EQ(vs_->outputMap.header.presence, 0x5u) << "the position and the coordinate again";
    EXPECT_EQ(vs_->outputMap.entries[1], r.emptyEntry1 ? &emptyRecord : nullptr);
    EXPECT_EQ(emptyRecord.component[0].flags, 0u);
    EXPECT_EQ(scTestMapItemsInUse(host_), itemsBefore);
  }
  // Without a map record to be had the block keeps its template.
  chip.chipClass = 14;
  family(0x90000);
  vs_->outputMap.entries[1] = nullptr;
  LinkageBlock b = templateBlock(0x60);
  const LinkageBlock before = b;
  LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, &b};
  scBuildStageLinkage(&context, device_.get());
  EXPECT_EQ(std::memcmp(b.words, before.words, sizeof(b.words)), 0);
  EXPECT_EQ(vs_->outputMap.header.presence, 0x5u);
  // With the position at entry 3 the free entry 0 takes the coordinate.
  vs_->outputMap.header.presence = 0;
  vs_->outputMap.entries[0] = nullptr;
  out({2, 5, 0, 0xF, 8});
  out({3, 0, 0, 0xF, 12});
  vs_->special.positionOutputEntry = 3;
  const uint32_t itemsBefore = scTestMapItemsInUse(host_);
  LinkageBlock moved = templateBlock(0x60);
  LinkageContext movedContext = {&host_.options, &vertex_, nullptr, &pixel_, nullptr, &moved};
  scBuildStageLinkage(&movedContext, device_.get());
  EXPECT_EQ(moved.words[1], 0x0003u);
  EXPECT_EQ(vs_->outputMap.header.presence, 0xCu);
  EXPECT_EQ(vs_->outputMap.entries[0], nullptr);
  EXPECT_EQ(scTestMapItemsInUse(host_), itemsBefore);
  device_->chipClass = nullptr;
}

// Outside chip class 14 the texture coordinates are linked through the
// pixel input records by usage index (for ps_3_0 alternating with the
// colours): a missing coordinate after one that was linked reads its
// register and takes no slot unless its record has flag 0x100; records
// with flag 0x20 follow; the entry loop leaves the entries they cover.
TEST_F(ScStageLinkageCases, InputRecordsLinkTheCoordinatesByUsageIndex) {
  struct Row {
    const char* name;
    void (*setUp)(ScStageLinkageCases*);
    std::vector<ScSampleInputRecord> records;
    WordList words;
  };
  const Row rows[] = {
      {"ps_2_0: by usage index, a reused register, flag 0x100, a flagged record",
       [](ScStageLinkageCases* t) {
         t->out({2, 5, 1, 0xF, 8});
         t->out({3, 5, 3, 0x3, 12});
         t->in({0, 5, 3, 0x3, 0});
         t->in({1, 5, 1, 0xF, 4});
         t->in({2, 5, 5, 0xF, 8});
         t->in({3, 5, 6, 0xF, 12});
         t->in({4, 10, 0, 0xF, 16});
         t->in({5, 5, 7, 0x3, 20});
         for (ScMapComponent& c : t->inputs_[5].component) c.needed = 0x10;
       },
       {{0, 0x80131F00, 0, 0, 3, 5, 0, 2, 32, {0, 1, 2, 3}, 0, {}},
        {0, 0x80131F00, 1, 1, 1, 5, 1, 2, 33, {0, 1, 2, 3}, 0, {}},
        {0, 0x80131F00, 2, 2, 5, 5, 2, 2, 34, {0, 1, 2, 3}, 0, {}},
        {0x100, 0x80131F00, 3, 3, 6, 5, 3, 2, 35, {0, 1, 2, 3}, 0, {}},
        {0x20, 0x80131F00, 4, 4, 7, 5, 5, 2, 36, {0, 1, 2, 3}, 0, {}}},
       {{1, 0x030200}, {2, 0}, {10, 0x600000}, {63, 0x6F2E2D2C}, {98, 5}, {104, 0x10}, {111, 0x1E},
        {124, 0x500}, {127, 2}, {130, 0x11A20}, {131, 0x12C20}, {132, 0x12C90}, {133, 0x12C90}, {134, 0x1AC90},
        {135, 0}, {163, 0x108C}, {183, 0x5000}}},
      {"ps_3_0: the coordinates alternate with the colours",
       [](ScStageLinkageCases* t) {
         t->vs_->version = 0xFFFE0300;
         t->ps_->version = 0xFFFF0300;
         t->out({1, 10, 0, 0xF, 4});
         t->out({2, 5, 0, 0xF, 8});
         t->out({3, 5, 1, 0xF, 12});
         t->in({0, 5, 1, 0xF, 0});
         t->in({1, 10, 0, 0xF, 4});
         t->in({2, 5, 0, 0xF, 8});
       },
       {{0, 0x80131F00, 0, 0, 1, 5, 0, 2, 32, {0, 1, 2, 3}, 0, {}},
        {0, 0x80131F00, 1, 1, 0, 10, 1, 2, 33, {0, 1, 2, 3}, 0, {}},
        {0, 0x80131F00, 2, 2, 0, 5, 2, 2, 34, {0, 1, 2, 3}, 0, {}}},
       {{1, 0x03010200}, {10, 0x400000}, {98, 3}, {163, 0x80000 | 0xC}}},
      {"ps_2_0: the first missing coordinate takes a stand-in, the next one reads its register",
       [](ScStageLinkageCases* t) {
         t->in({0, 5, 0, 0xF, 0});
         t->in({1, 5, 1, 0xF, 4});
       },
       {{0, 0x80131F00, 0, 0, 0, 5, 0, 2, 32, {0, 1, 2, 3}, 0, {}},
        {0, 0x80131F00, 1, 1, 1, 5, 1, 2, 33, {0, 1, 2, 3}, 0, {}}},
       {{10, 0x200000}, {98, 1}, {130, 0x1AC90}, {131, 0}, {163, 0x4}}},
      {"ps_2_0: a record of the state variant is a coordinate whatever its usage",
       [](ScStageLinkageCases* t) { t->in({15, 10, 12, 0xF, 0}); },
       {{0x82, 0x80131F00, 0, 0, 12, 10, 15, 2, 32, {0, 1, 2, 3}, 0, {}}},
       {{10, 0x200000}, {98, 1}, {130, 0x1AC90}, {131, 0}, {163, 0x4}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    reset();
    r.setUp(this);
    std::vector<ScSampleInputRecord> records = r.records;
    ps_->inputRecords = reinterpret_cast<uint8_t*>(records.data());
    ps_->inputRecordCount = static_cast<uint8_t>(records.size());
    LinkageBlock b = templateBlock(0x202);
    LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    expectWords(b, r.words);
  }
}

// The maps are reloaded from the copies in each program's current output
// record before the build; a copy without entries leaves the map as it is.
TEST_F(ScStageLinkageCases, TheMapsComeFromTheCurrentOutputRecords) {
  out({1, 10, 0, 0xF, 4});
  in({0, 10, 0, 0xF, 0});
  vs_->kind = kScKindVertex;
  ps_->kind = kScKindPixel;
  // The record's copy of the vertex output map has the colour in register 3.
  ScMapEntry colour3;
  fill(colour3, {1, 10, 0, 0xF, 12});
  ScOutputMap copy = vs_->outputMap;
  copy.entries[1] = &colour3;
  ScCompiledShader vertexRecord = {}, pixelRecord = {};
  std::memcpy(vertexRecord.mapCopies, &copy, sizeof(copy));
  vs_->result = &vertexRecord;
  ps_->result = &pixelRecord;  // an empty copy: the pixel maps stay
  LinkageBlock b = templateBlock(0x202);
  LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, &b};
  scBuildStageLinkage(&context, device_.get());
  EXPECT_EQ(b.words[1], 0x0300u);
  EXPECT_EQ(vs_->outputMap.entries[1], &colour3);
  EXPECT_EQ(ps_->inputMap.entries[0], &inputs_[0]);
  EXPECT_EQ(b.words[130], 0x1DA20u);
  vs_->result = ps_->result = nullptr;
}

// Below ps_1_4 a texture stage whose bit is set in the key's stage mask
// fetches projected; from ps_1_4 on only the record's own flag does. Below
// ps_3_0 a colour record takes no slot of its own, and the colour entry it
// covers is left by the entry loop.
TEST_F(ScStageLinkageCases, ProjectionByStageBelowPs14AndColourRecordsBelowPs30) {
  out({2, 5, 0, 0xF, 8});
  in({0, 5, 0, 0xF, 0});
  in({1, 10, 0, 0xF, 4});
  ScSampleInputRecord records[2] = {};
  records[0] = {0, 0x80131F00, 0, 0, 0, 5, 0, 2, 32, {0, 1, 2, 3}, 0, {}};
  records[1] = {0, 0x80131F00, 1, 1, 0, 10, 1, 2, 33, {0, 1, 2, 3}, 0, {}};
  ps_->inputRecords = reinterpret_cast<uint8_t*>(records);
  ps_->inputRecordCount = 2;
  struct Row {
    uint32_t version, projected;
  };
  for (const Row& r : {Row{0xFFFF0103, 1}, Row{0xFFFF0104, 0}, Row{0xFFFF0200, 0}}) {
    SCOPED_TRACE(r.version);
    ps_->version = r.version;
    LinkageBlock b = templateBlock(0x202);
    b.key.stageMask = 0x1;
    LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, &b};
    scBuildStageLinkage(&context, device_.get());
    EXPECT_EQ(b.words[186] >> 28 & 1, r.projected);
    EXPECT_EQ(b.words[166] >> 9 & 1, r.projected);
    EXPECT_EQ(b.words[10], 0x200000u) << "the position and the coordinate";
  }
  ps_->inputRecords = nullptr;
}

TEST_F(ScStageLinkageCases, WithoutBothProgramsTheBlockKeepsItsTemplate) {
  in({0, 10, 0, 0xF, 0});
  const LinkageBlock before = templateBlock(0x202);
  LinkageBlock b = before;
  LinkageContext context = {nullptr, &vertex_, nullptr, nullptr, nullptr, &b};
  scBuildStageLinkage(&context, device_.get());
  context = {nullptr, nullptr, nullptr, &pixel_, nullptr, &b};
  scBuildStageLinkage(&context, device_.get());
  EXPECT_EQ(std::memcmp(&b, &before, sizeof(b)), 0);
}

TEST_F(ScStageLinkageCases, TheCacheBuildsOnAMissAndKeepsTheEntryOnAHit) {
  out({1, 10, 0, 0xF, 4});
  in({0, 10, 0, 0xF, 0});
  OsHashTable* cache = scCreateLinkageCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->keyLength, 48u);
  EXPECT_EQ(cache->payloadSize, 988u);
  EXPECT_EQ(cache->bucketCount, 64u);
  const LinkageBlock t = templateBlock(0x202);
  LinkageKey first = t.key, second = t.key;
  second.flags = 0x206;
  LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, nullptr};
  uint32_t missed = 9;
  LinkageBlock* a = scSelectLinkageBlock(cache, &first, t.words, &context, device_.get(), &missed);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(missed, 1u);
  EXPECT_EQ(a->words[61], 0xA7262524u);
  EXPECT_EQ(a->words[116], 0xFFFFFFFEu) << "the template's mask";
  EXPECT_EQ(std::memcmp(&a->key, &first, sizeof(first)), 0);
  a->words[61] = 0x5A5A5A5A;  // a hit hands the entry back without building it again
  EXPECT_EQ(scSelectLinkageBlock(cache, &first, t.words, &context, device_.get(), &missed), a);
  EXPECT_EQ(missed, 0u);
  EXPECT_EQ(a->words[61], 0x5A5A5A5Au);
  LinkageBlock* b = scSelectLinkageBlock(cache, &second, t.words, &context, device_.get(), &missed);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  EXPECT_EQ(missed, 1u);
  EXPECT_EQ(b->words[118], 0u) << "no back colour written";
  EXPECT_EQ(b->key.flags, 0x206);
  EXPECT_EQ(scSelectLinkageBlock(cache, nullptr, t.words, &context, device_.get(), &missed), nullptr);
  osHashDestroy(cache);
}

// Through the cache the key takes each stage's selected variant CRC and its
// program's serial: two program pairs whose compiled programs both have CRC
// 0 and whose key is otherwise the same get their own blocks, a repeat of a
// pair hits, and another variant of a program misses.
TEST_F(ScStageLinkageCases, TheCacheKeysThePairsByVariantCrcAndProgram) {
  out({1, 10, 0, 0xF, 4});
  in({0, 10, 0, 0xF, 0});
  // A second vertex program with the same layout but its colour in register 2.
  auto* vs2 = static_cast<ScCompileState*>(std::calloc(1, sizeof(ScCompileState)));
  *vs2 = *vs_;
  ScMapEntry colour2;
  fill(colour2, {1, 10, 0, 0xF, 8});
  vs2->outputMap.entries[1] = &colour2;
  HwShader vertex2 = {};
  vertex2.compileState = vs2;
  // Each shader's variant table holds its compiled program at index 0 with
  // CRC 0; the first vertex program also has a variant under a real key.
  HwShader* shaders[] = {&vertex_, &vertex2, &pixel_};
  const uint32_t serials[] = {5, 6, 9};
  for (uint32_t i = 0; i < 3; ++i) {
    shaders[i]->serial = serials[i];
    shaders[i]->variants = osHashCreate(108, sizeof(ScCompiledShader), 4, 1, 2);
    ASSERT_NE(shaders[i]->variants, nullptr);
    uint32_t index = 9;
    uint32_t baseKey[27] = {};
    ASSERT_EQ(osHashLookupInsert(baseKey, shaders[i]->variants, &index), 0u);
    ASSERT_EQ(index, 0u);
    shaders[i]->selectedIndex = 0;
  }
  uint32_t variantKey[27] = {0x11};
  uint32_t variantIndex = 0;
  ASSERT_EQ(osHashLookupInsert(variantKey, vertex_.variants, &variantIndex), 0u);
  scVariantEntry(&vertex_, variantIndex)->keyCrc = vertex_.variants->entries[variantIndex].crc;

  std::vector<uint8_t> block(kCilContextRegisterBlockBytes, 0);
  cilInitContextRegisterBlock(device_.get(), block.data());
  const auto word = [&](uint32_t w) {
    uint32_t v;
    std::memcpy(&v, block.data() + kCilContextRegisterHeadBytes + 4 * w, 4);
    return v;
  };
  const auto key = [&] {
    LinkageKey k;
    std::memcpy(&k, block.data(), sizeof(k));
    return k;
  };
  OsHashTable* cache = nullptr;
  struct Step {
    const char* name;
    HwShader* vertex;
    int32_t vertexIndex;
    uint32_t missed, changed, registerList, vertexCrc, vertexSerial;
  };
  const uint32_t variantCrc = vertex_.variants->entries[variantIndex].crc;
  const Step steps[] = {
      {"first pair", &vertex_, 0, 1, 1, 0x0100, 0, 5},
      {"the first pair again: a hit, nothing to send", &vertex_, 0, 0, 0, 0x0100, 0, 5},
      {"second pair, same CRCs and layout", &vertex2, 0, 1, 1, 0x0200, 0, 6},
      {"back to the first pair: a hit with its own block", &vertex_, 0, 0, 1, 0x0100, 0, 5},
      {"the first program's variant", &vertex_, 1, 1, 0, 0x0100, variantCrc, 5},
      {"the second pair again", &vertex2, 0, 0, 1, 0x0200, 0, 6},
  };
  ASSERT_NE(variantCrc, 0u);
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    st.vertex->selectedIndex = st.vertexIndex ? static_cast<int32_t>(variantIndex) : 0;
    LinkageContext context = {nullptr, st.vertex, nullptr, &pixel_, nullptr, nullptr};
    uint32_t missed = 7;
    EXPECT_EQ(scLinkStagesThroughCache(&cache, &context, device_.get(), block.data(), &missed), st.changed);
    EXPECT_EQ(missed, st.missed);
    EXPECT_EQ(word(1), st.registerList);
    const LinkageKey k = key();
    EXPECT_EQ(k.variantCrc[0], st.vertexCrc);
    EXPECT_EQ(k.variantCrc[1], 0xFFFFFFFFu) << "no geometry program";
    EXPECT_EQ(k.variantCrc[2], 0u);
    EXPECT_EQ(k.ownerSerial[0], st.vertexSerial);
    EXPECT_EQ(k.ownerSerial[1], 0xFFFFFFFFu);
    EXPECT_EQ(k.ownerSerial[2], 9u);
    EXPECT_EQ(k.flags, 0x202) << "the key's flags stay";
  }
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->entriesInUse, 3u);
  // Without a selection a stage's CRC is 0xFFFFFFFF: another entry.
  pixel_.selectedIndex = -1;
  LinkageContext context = {nullptr, &vertex2, nullptr, &pixel_, nullptr, nullptr};
  uint32_t missed = 0;
  scLinkStagesThroughCache(&cache, &context, device_.get(), block.data(), &missed);
  EXPECT_EQ(missed, 1u);
  EXPECT_EQ(key().variantCrc[2], 0xFFFFFFFFu);
  osHashDestroy(cache);
  for (HwShader* s : shaders) osHashDestroy(s->variants);
  std::free(vs2);
}

// The stream-output map by slot: each sent component's byte is 0x80 | its
// place in its group of four | the buffer (packed: the group) << 2, by
// the buffer's running component count, which gaps move on; an output no
// pixel input reads takes the slot after the linked ones and its register
// joins the register list, but no attribute word.
TEST_F(ScStageLinkageCases, StreamOutputMapsTheDeclarationOntoSlots) {
  out({1, 10, 0, 0xF, 4});
  out({5, 27, 9, 0x7, 20});
  in({0, 10, 0, 0xF, 0});
  struct Row {
    const char* name;
    uint32_t packed;
    std::vector<LinkageStreamOutEntry> entries;
    WordList words;
  };
  const Row rows[] = {
      {"by buffer, with a gap, a missing component and an absent output",
       0,
       {{0, 0, 0, 0xF}, {0, 1, -1, 0x3}, {0, 1, 1, 0x9}, {0, 2, 5, 0xF}, {0, 0, 7, 0xF}},
       {{27, 0x83828180}, {28, 0x87000086}, {29, 0x008A8988}, {30, 0}, {1, 0x050100}, {10, 0x300000},
        {60, 0x23222120}, {61, 0xA7262524}, {62, 0}, {130, 0x1DA20}, {131, 0}, {98, 1}, {124, 0x100}}},
      {"packed: the group of four in place of the buffer",
       1,
       {{0, 0, 0, 0xF}, {0, 0, 5, 0xF}},
       {{27, 0x83828180}, {28, 0}, {29, 0x00868584}, {1, 0x050100}, {10, 0x300000}, {131, 0}}},
      {"a declaration of the linked outputs only adds no slot",
       0,
       {{0, 3, 1, 0x6}},
       {{27, 0}, {28, 0x008D8C00}, {29, 0}, {1, 0x0100}, {10, 0x200000}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto decl = std::make_unique<LinkageStreamOutDecl>();
    *decl = {};
    decl->count = static_cast<uint32_t>(r.entries.size());
    decl->packed = r.packed;
    for (size_t i = 0; i < r.entries.size(); ++i) decl->entries[i] = r.entries[i];
    LinkageBlock b = templateBlock(0x202);
    LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, decl.get(), &b};
    scBuildStageLinkage(&context, device_.get());
    expectWords(b, r.words);
  }
}

TEST_F(ScStageLinkageCases, ARelinkOfTheContextBlockStartsFromTheTemplateAndKeepsTheKey) {
  out({1, 10, 0, 0xF, 4});
  in({0, 10, 0, 0xF, 0});
  std::vector<uint8_t> block(kCilContextRegisterBlockBytes, 0);
  cilInitContextRegisterBlock(device_.get(), block.data());
  block[40] = 0x77;  // the back end's own bookkeeping in the head
  LinkageContext context = {nullptr, &vertex_, nullptr, &pixel_, nullptr, nullptr};
  scRelinkContextBlock(&context, device_.get(), block.data());
  const std::vector<uint8_t> once = block;
  scRelinkContextBlock(&context, device_.get(), block.data());
  EXPECT_EQ(block, once);
  uint32_t w[kCilContextRegisterDwords];
  std::memcpy(w, block.data() + kCilContextRegisterHeadBytes, sizeof(w));
  EXPECT_EQ(w[61], 0xA7262524u);
  EXPECT_EQ(w[98], 1u);
  EXPECT_EQ(block[40], 0x77);
  EXPECT_EQ(block[12], 0x02);
}

}  // namespace
}  // namespace zticd
