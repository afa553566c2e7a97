// Pixel sample input records (qualification, building, merging, keeping)
// and the coordinate-layout tables with their lookups.
#include <gtest/gtest.h>

#include <cstring>

#include "compiler/input/sc_check.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "bridges/opengl/compiler/sc_test_host.h"

namespace zticd {
namespace {

// The helpers share one host and one compile state, and open has to succeed before the others are
// used. Records are numbered by state.inputRecordCount: a test that calls scBuildSampleInputRecord
// itself and leaves the count alone writes the same record again.
class ScSampleInputs : public ::testing::Test {
 protected:
  // The default state variant of 3 is what lets samples qualify; with 0 they are refused. A
  // failing assertion returns from this helper but not from the test that called it, and opened
  // then stays false so that TearDown leaves the state alone.
  void open(uint32_t version, uint32_t stateVariant = 3) {
    host.options.stateVariant = stateVariant;
    ASSERT_EQ(openTestState(host, &state, version), 0);
    opened = true;
  }
  void TearDown() override {
    if (opened) closeTestState(host, &state);
  }
  // texld r0, t1, s0 in the sample form: coordinates t1.xyzw, texture and
  // sampler 0, write mask xyzw.
  ScInstr texld(uint32_t word = 0x80131F00) const {
    ScInstr i{};
    // The method is const while owner is a pointer to a mutable state, hence the cast; the checks
    // and the record builder reach the state through it.
    i.owner = const_cast<ScCompileState*>(&state);
    i.opcodeId = word;
    i.operandFlags = 0x1 | 0x8 | 0x10 | 0x20;
    i.result[0].writeMask = 0xF;
    i.operands[0].registerType = 3;
    i.operands[0].registerNumber = 1;
    // Operand 1 keeps the zero selectors of the value-initialised instruction; the coordinates and
    // the sampler get the identity order x, y, z, w.
    for (uint32_t k = 0; k < 4; ++k) i.operands[0].selector[k] = i.operands[2].selector[k] = k;
    i.operands[1].registerType = 10;
    i.operands[2].registerType = 10;
    return i;
  }
  // Builds the record of a qualifying sample and keeps it unless it merged.
  uint32_t offer(ScInstr i, uint32_t count = 2) {
    // The instruction is taken by value, so the selector that the builder rewrites in a comparison
    // sample does not reach the caller's copy.
    EXPECT_EQ(scCanSpecialiseSample(&i), 1u);
    const uint32_t n = scBuildSampleInputRecord(&i, count, nullptr);
    // The made-up pointer encodes the index at which the record was built, so a test can tell
    // afterwards which build a list entry came from. It points at no instruction and must not be
    // dereferenced.
    state.workspace->sampleLists[n].sample[0] = reinterpret_cast<ScMachineInstr*>(uintptr_t{0x1000} + n);
    const uint32_t merged = scMergeInputRecord(&state, &scSampleInputRecords(&state)[n], &state.workspace->sampleLists[n]);
    // A merged record is dropped simply by leaving the count as it is: the next build then reuses
    // its place. Raising the count on a merge would keep a duplicate.
    if (!merged) ++state.inputRecordCount;
    return merged;
  }
  ScTestHost host;
  ScCompileState state{};
  bool opened = false;
};

TEST_F(ScSampleInputs, APs20TexldGivesOneRecordAndEqualSamplesShareIt) {
  open(0xFFFF0200);
  EXPECT_EQ(offer(texld()), 0u);
  ASSERT_EQ(state.inputRecordCount, 1);
  // The record is compared as 17 consecutive 32-bit words, so field order and the absence of
  // padding are checked too. Words 4 to 8 are slot 1, usage 5, map entry 3, two coordinates and
  // record number 32; words 9 to 12 are the selectors. The sample word is 0x80131F50 although
  // 0x80131F00 was offered.
  const uint32_t want[17] = {0x2, 0x80131F50, 0, 0, 1, 5, 3, 2, 32, 0, 1, 2, 3, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&scSampleInputRecords(&state)[0], want, sizeof want), 0);
  // 15 more equal samples join it; the 17th starts a record of its own.
  for (uint32_t k = 1; k < 16; ++k) EXPECT_EQ(offer(texld()), 1u);
  EXPECT_EQ(state.workspace->sampleLists[0].count, 16u);
  // The joining samples were all built at index 1, just past the single kept record, so the last
  // list entry holds 0x1000 + 1.
  EXPECT_EQ(state.workspace->sampleLists[0].sample[15], reinterpret_cast<ScMachineInstr*>(uintptr_t{0x1000} + 1));
  EXPECT_EQ(offer(texld()), 0u);
  EXPECT_EQ(state.inputRecordCount, 2);
  // Numbers start at 32, so the record at index 1 gets 33.
  EXPECT_EQ(scSampleInputRecords(&state)[1].recordNumber, 33u);
  // Another sampler or a projected sample is not equal; record numbers are not compared.
  ScInstr other = texld();
  other.operands[2].registerNumber = 1;
  EXPECT_EQ(offer(other), 0u);
  ScInstr projected = texld();
  projected.opcodeControls = 1;
  EXPECT_EQ(offer(projected), 0u);
  // Index 3 is the projected sample, after the full record, the 17th equal sample and the one with
  // another sampler. Projection adds 0x4 to the 0x2 of a plain record.
  EXPECT_EQ(scSampleInputRecords(&state)[3].flags, 0x6u);
  // Record 0 already holds 16 samples, so this one passes it over and joins record 1, raising that
  // count from 1 to 2.
  EXPECT_EQ(offer(texld()), 1u);
  EXPECT_EQ(state.workspace->sampleLists[1].count, 2u);
}

// Each row makes one kind of change to a sample that otherwise qualifies, so a refusal can be put
// down to that change.
TEST_F(ScSampleInputs, SamplesThatDoNotQualify) {
  struct Case {
    const char* name;
    uint32_t version, stateVariant;
    // A plain function pointer is enough because the lambdas capture nothing; they get the state
    // as an argument since several rows alter the state rather than the instruction.
    void (*change)(ScInstr*, ScCompileState*);
  } cases[] = {
      {"no state variant", 0xFFFF0200, 0, [](ScInstr*, ScCompileState*) {}},
      {"a vertex program", 0xFFFE0300, 3, [](ScInstr*, ScCompileState*) {}},
      {"coordinates from r0", 0xFFFF0200, 3, [](ScInstr* i, ScCompileState*) { i->operands[0].registerType = 0; }},
      {"coordinates from c0", 0xFFFF0200, 3, [](ScInstr* i, ScCompileState*) { i->operands[0].registerType = 2; }},
      {"a texture register below ps_1_4", 0xFFFF0103, 3, [](ScInstr*, ScCompileState*) {}},
      {"flag bit 3", 0xFFFF0200, 3, [](ScInstr* i, ScCompileState*) { i->instrFlags |= 0x8; }},
      {"gradients", 0xFFFF0200, 3, [](ScInstr* i, ScCompileState*) { i->opcodeId = 0x80131F30; }},
      {"a fetch", 0xFFFF0200, 3, [](ScInstr* i, ScCompileState*) { i->opcodeId = 0x80131F40; }},
      {"a gather", 0xFFFF0200, 3, [](ScInstr* i, ScCompileState*) { i->opcodeId = 0x80131F70; }},
      {"a rectangle sampler", 0xFFFF0200, 3, [](ScInstr*, ScCompileState* s) { s->samplerTypes[0] = 5; }},
      {"program flag 0x40", 0xFFFF0200, 3, [](ScInstr*, ScCompileState* s) { s->programFlags |= 0x40; }},
      {"the multisample flag", 0xFFFF0200, 3, [](ScInstr*, ScCompileState* s) { s->workspace->flags |= 0x40; }},
      {"64 records", 0xFFFF0200, 3, [](ScInstr*, ScCompileState* s) { s->inputRecordCount = 64; }},
      {"a comparison whose reference is not source 0's w", 0xFFFF0200, 3,
       [](ScInstr* i, ScCompileState*) {
         i->opcodeId = 0x80131F50;
         i->operands[3] = i->operands[0];
         // Selector 2 reads the reference from z while source 0 has w in its fourth place, so the
         // two disagree. With selector 3 the same comparison qualifies, as checked at the end of
         // this test.
         i->operands[3].selector[0] = 2;
       }},
      {"ps_3_0 input not declared", 0xFFFF0300, 3, [](ScInstr* i, ScCompileState*) { i->operands[0].registerType = 1; }},
      {"ps_3_0 input read but not declared", 0xFFFF0300, 3,
       [](ScInstr* i, ScCompileState* s) {
         i->operands[0].registerType = 1;
         // Bit 0x1 marks the component as read, and 0x10, the declaration, is missing. Usage 5
         // would be acceptable, so the refusal rests on the missing declaration.
         s->inputMap.entries[1]->component[0].flags = 0x1;
         s->inputMap.entries[1]->component[0].usage = 5;
       }},
      {"ps_3_0 input of usage 0", 0xFFFF0300, 3,
       [](ScInstr* i, ScCompileState* s) {
         i->operands[0].registerType = 1;
         s->inputMap.entries[1]->component[0].flags = 0x10;
         s->inputMap.entries[1]->component[0].usage = 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The change has to run after this, because it writes to the sampler types, the input map and
    // the workspace of the opened state.
    open(c.version, c.stateVariant);
    ScInstr i = texld();
    c.change(&i, &state);
    EXPECT_EQ(scCanSpecialiseSample(&i), 0u);
    // The row with 64 records sets the count by hand with no records built, so it goes back to
    // zero before the state is closed.
    state.inputRecordCount = 0;
    closeTestState(host, &state);
    // Without this, TearDown would close the last state a second time if the next open failed.
    opened = false;
  }
  // The same samples qualify without the change, and r0 does with the variant mark.
  open(0xFFFF0200);
  ScInstr marked = texld();
  marked.operands[0].registerType = 0;
  marked.instrFlags |= 0x4;
  EXPECT_EQ(scCanSpecialiseSample(&marked), 1u);
  ScInstr compare = texld(0x80131F50);
  compare.operands[3] = compare.operands[0];
  compare.operands[3].selector[0] = 3;
  EXPECT_EQ(scCanSpecialiseSample(&compare), 1u);
}

TEST_F(ScSampleInputs, Ps30RecordsTakeTheLowestSelectedComponentOfTheDeclaredInput) {
  open(0xFFFF0300);
  ScMapEntry* e = state.inputMap.entries[4];
  for (uint32_t k = 0; k < 4; ++k) e->component[k] = ScMapComponent{0x10, 0, 5, 0, 0, 0};
  // Only y carries the 7 in the bits from 10 up and usage 10, while its neighbours have usage 5
  // and no slot bits. Slot 7 and usage 10 in the record therefore prove that y was the component
  // chosen. Had all four selectors counted, x would have been the lowest.
  e->component[1].flags = 0x10 | 0x100 | 0x40 | 0x200 | (7u << 10);
  e->component[1].usage = 10;
  ScInstr i = texld();
  i.operands[0].registerType = 1;
  i.operands[0].registerNumber = 4;
  const uint32_t selectors[4] = {2, 1, 3, 0};  // z y w x: of the first two, y is lowest
  std::memcpy(i.operands[0].selector, selectors, sizeof selectors);
  i.result[0].modifiers = 0x10;
  // The offsets are split into nibbles from the low end: 0x321 ends up as 1, 2, 3 in the last
  // three words of the record.
  i.result[0].texelOffsets = 0x321;
  EXPECT_EQ(offer(i), 0u);
  const uint32_t want[17] = {0x24A, 0x80131F50, 0, 0, 7, 10, 4, 2, 32, 2, 1, 3, 0, 0, 1, 2, 3};
  EXPECT_EQ(std::memcmp(&scSampleInputRecords(&state)[0], want, sizeof want), 0);
}

// The state is opened as model 3 and switched to model 4 afterwards, so the qualification check
// sees the new version on an input map set up for 0xFFFF0300.
TEST_F(ScSampleInputs, Model4InputsQualifyWhenTheirDeclaredComponentsShareOneUsage) {
  open(0xFFFF0300);
  state.version = 0xFFFF0400;
  ScMapEntry* e = state.inputMap.entries[2];
  // A usage counts only if its component has the declared bit 0x10. Usages 5 and 10 conflict when
  // y is declared, but the same pair qualifies when y is not. Agreement alone is not enough: usage
  // 0 or 54 on both components is refused.
  struct Case {
    uint32_t usageX, usageY;
    uint16_t flagsY;
    uint32_t qualifies;
  } cases[] = {{5, 5, 0x10, 1}, {5, 10, 0x10, 0}, {5, 10, 0x0, 1}, {0, 0, 0x10, 0}, {54, 54, 0x10, 0}, {5, 54, 0x0, 1}};
  for (const Case& c : cases) {
    // Clearing the whole entry keeps declarations from an earlier row, or from opening the state,
    // out of the comparison; z and w stay undeclared throughout.
    for (ScMapComponent& k : e->component) k = ScMapComponent{};
    e->component[0] = ScMapComponent{0x10, 0, c.usageX, 0, 0, 0};
    e->component[1] = ScMapComponent{c.flagsY, 0, c.usageY, 0, 0, 0};
    ScInstr i = texld();
    i.operands[0].registerType = 1;
    i.operands[0].registerNumber = 2;
    i.operands[1].registerType = 3;
    EXPECT_EQ(scCanSpecialiseSample(&i), c.qualifies) << c.usageX << " " << c.usageY << " " << c.flagsY;
  }
  // A model-4 record keeps the plain sample word.
  ScInstr i = texld();
  i.operands[0].registerType = 1;
  i.operands[0].registerNumber = 2;
  // The last row left x declared with usage 5, so with y undeclared the input has a single usage
  // and qualifies.
  e->component[1].flags = 0;
  EXPECT_EQ(offer(i), 0u);
  EXPECT_EQ(scSampleInputRecords(&state)[0].sampleWord, 0x80131F00u);
  EXPECT_EQ(scSampleInputRecords(&state)[0].mapEntry, 2u);
}

TEST_F(ScSampleInputs, AMarkedSampleNamesItsVariantRecordAndIsNeverMerged) {
  open(0xFFFF0200);
  ScInstr i = texld();
  i.operands[0].registerType = 0;
  i.instrFlags |= 0x4;
  // This index selects the output record that the sample fills. Output records are 896 bytes
  // apart, so index 2 is found at byte 1792.
  i.work2[0] = 2;
  EXPECT_EQ(offer(i), 0u);
  EXPECT_EQ(offer(i), 0u);
  const ScSampleInputRecord& r = scSampleInputRecords(&state)[1];
  // The variant mark adds 0x80 to the usual 0x2.
  EXPECT_EQ(r.flags, 0x82u);
  EXPECT_EQ(r.slot, 14u);
  EXPECT_EQ(r.mapEntry, 17u);
  EXPECT_EQ(r.variantIndex, 2u);
  const uint32_t* out = reinterpret_cast<const uint32_t*>(state.outputRecords + 2 * 896);
  EXPECT_EQ(out[0], 1u);
  // Both samples name the same output record, so the second build overwrites the first one's link
  // and leaves its own index, 1.
  EXPECT_EQ(out[2], 1u);
  EXPECT_EQ(state.inputMap.entries[17]->component[0].flags & 0x120, 0x120);
}

TEST_F(ScSampleInputs, TheComparisonFormsReadTheReferenceThroughZOrW) {
  open(0xFFFF0200);
  ScInstr i = texld(0x80131F50);
  i.operands[3] = i.operands[0];
  i.operands[3].selector[0] = 3;
  // The fourth selector is deliberately set to y, so the build has to replace it with the
  // reference's component for the next checks to hold.
  i.operands[0].selector[3] = 1;
  scBuildSampleInputRecord(&i, 3, nullptr);
  EXPECT_EQ(i.operands[0].selector[3], 3u);
  EXPECT_EQ(scSampleInputRecords(&state)[0].selectors[3], 3u);
  EXPECT_EQ(scSampleInputRecords(&state)[0].sampleWord, 0x80131F50u);
  i.operands[3].selector[0] = 2;
  // The builder is called directly because the qualification check would refuse this sample: its
  // reference now reads z while source 0 has w. As the count was not raised, record 0 is written
  // again.
  scBuildSampleInputRecord(&i, 3, nullptr);
  EXPECT_EQ(i.operands[0].selector[3], 2u);
}

TEST_F(ScSampleInputs, KeepingTheUsedRecordsForTheCaller) {
  open(0xFFFF0200);
  // Different samplers keep the three records from merging, so they take indices 0 to 2 and the
  // marked sample below takes index 3.
  for (uint32_t sampler = 0; sampler < 3; ++sampler) {
    ScInstr i = texld();
    i.operands[2].registerNumber = sampler;
    offer(i);
  }
  ScInstr marked = texld();
  marked.instrFlags |= 0x4;
  marked.work2[0] = 5;
  offer(marked);
  ASSERT_EQ(state.inputRecordCount, 4);
  ScSampleInputRecord* r = scSampleInputRecords(&state);
  // Bit 0x1 marks a record as used. Records 0 and 2 lack it and must go, which moves record 1 to
  // index 0 and record 3 to index 1.
  r[1].flags |= 0x1;
  r[3].flags |= 0x1;
  ASSERT_EQ(scCompactInputRecords(&state), 0);
  ASSERT_EQ(state.inputRecordCount, 2);
  ASSERT_EQ(state.outputRecordCount, 1);
  // One input record is 17 words of 4 bytes, or 68 bytes; the arrays shrink to exactly what is
  // kept.
  EXPECT_EQ(host.bytesOf(state.inputRecords), 2u * 68);
  EXPECT_EQ(host.bytesOf(state.outputRecords), 896u);
  // The pointer is fetched again because compaction replaces the array that r points into.
  const ScSampleInputRecord* kept = scSampleInputRecords(&state);
  EXPECT_EQ(kept[0].sampler, 1u);
  EXPECT_EQ(kept[1].flags, 0x83u);
  EXPECT_EQ(kept[1].variantIndex, 0u);  // its output record is now the first
  const uint32_t* out = reinterpret_cast<const uint32_t*>(state.outputRecords);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[2], 1u);  // the marked record's new number
}

TEST_F(ScSampleInputs, KeepingFailsWholeWhenTheSecondCopyCannotBeHad) {
  open(0xFFFF0200);
  ScInstr marked = texld();
  marked.instrFlags |= 0x4;
  offer(marked);
  scSampleInputRecords(&state)[0].flags |= 0x1;
  uint8_t* before = state.inputRecords;
  const size_t live = host.live.size();
  // The first allocation from here on succeeds and the second fails. The first copy must then be
  // released and the old array left in place, which the unchanged live count and pointer show.
  host.failAt = host.requests + 2;
  EXPECT_EQ(scCompactInputRecords(&state), static_cast<int32_t>(0x8007000E));
  EXPECT_EQ(host.live.size(), live);
  EXPECT_EQ(state.inputRecords, before);
  host.failAt = 0;
  // Without a state variant both arrays go.
  host.options.stateVariant = 0;
  // The record is still marked as used, but without a state variant that does not save it: both
  // pointers become null and the count zero.
  EXPECT_EQ(scCompactInputRecords(&state), 0);
  EXPECT_EQ(state.inputRecords, nullptr);
  EXPECT_EQ(state.outputRecords, nullptr);
  EXPECT_EQ(state.inputRecordCount, 0);
}

TEST(ScSampleLayout, TheThreeTablesRowByRow) {
  // Rows are operand classes 0 to 4 and columns are texture kinds 0 to 11, the values returned by
  // scSampleOperandClass and scSampleTextureKind. 255 means the item has no slot in that
  // combination. For example, a projected cube array in class 0 has kind 11 and reads 32 here, the
  // same value the lookup test below expects.
  const uint8_t layer[5][12] = {
      {255, 255, 1, 255, 2, 2, 255, 255, 255, 255, 3, 32},   {255, 255, 1, 255, 2, 2, 255, 255, 255, 255, 255, 255},
      {255, 255, 255, 255, 2, 2, 255, 255, 255, 255, 255, 255}, {255, 255, 1, 255, 2, 32, 255, 255, 255, 255, 32, 32},
      {255, 255, 1, 255, 2, 2, 255, 255, 255, 255, 34, 34}};
  const uint8_t extra[5][12] = {
      {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}, {255, 1, 2, 2, 3, 3, 3, 3, 255, 255, 255, 255},
      {255, 255, 255, 2, 3, 3, 255, 255, 255, 255, 255, 255},     {255, 1, 2, 2, 3, 33, 3, 32, 3, 32, 33, 33},
      {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}};
  const uint8_t divisor[5][12] = {
      {255, 3, 3, 3, 3, 3, 3, 3, 255, 255, 255, 35},             {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
      {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}, {255, 3, 3, 3, 255, 51, 255, 51, 255, 35, 255, 35},
      {255, 3, 3, 3, 3, 3, 3, 3, 255, 255, 255, 35}};
  EXPECT_EQ(std::memcmp(kScLayerSlots, layer, sizeof layer), 0);
  EXPECT_EQ(std::memcmp(kScExtraOperandSlots, extra, sizeof extra), 0);
  EXPECT_EQ(std::memcmp(kScDivisorSlots, divisor, sizeof divisor), 0);
}

// The high four bits of a slot byte are a mask of registers and the low two bits a component. 33
// is 0x21: register 1, component y, so register 0 gets 255. A byte with no register bits, such as
// 3, means the first register, and 255 itself selects nothing.
TEST(ScSampleLayout, SlotBytesNameRegistersAndComponents) {
  struct Case {
    uint32_t k;
    uint8_t b, component;
  } cases[] = {{1, 33, 1}, {0, 33, 255}, {0, 3, 3}, {1, 3, 255}, {0, 255, 255}, {2, 255, 255}, {3, 0x82, 2}, {2, 0x82, 255}};
  // The braces turn the byte into an int, so a failure prints its number instead of a character.
  for (const Case& c : cases) EXPECT_EQ(scComponentSelectFromMask(c.k, c.b), c.component) << c.k << " " << int{c.b};
  EXPECT_EQ(scFirstMaskBit(51), 0u);
  EXPECT_EQ(scFirstMaskBit(34), 1u);
  EXPECT_EQ(scFirstMaskBit(0xC3), 2u);
  EXPECT_EQ(scFirstMaskBit(3), 0u);
  uint32_t k = 0;
  // k is both the register to continue after and the result. 51 is 0x33, registers 0 and 1: the
  // search from 0 finds 1, and the next one finds nothing, returns 0 and leaves k unchanged.
  EXPECT_EQ(scNextMaskBit(51, &k), 1u);
  EXPECT_EQ(k, 1u);
  EXPECT_EQ(scNextMaskBit(51, &k), 0u);
  EXPECT_EQ(k, 1u);
  k = 0;
  // 0x93 has register bits 0 and 3, so the search steps over the gap and lands on 3.
  EXPECT_EQ(scNextMaskBit(0x93, &k), 1u);
  EXPECT_EQ(k, 3u);
}

// A fixture class of its own gives these tests a separate suite name while they reuse the same
// helpers.
class ScSampleKinds : public ScSampleInputs {};

TEST_F(ScSampleKinds, ClassesKindsAndRegisterCounts) {
  open(0xFFFF0400);
  // With a divisor, the volume, cube and array kinds move to the next number, while the 1D and 2D
  // kinds stay. Only the projected cube array needs a second register: three coordinates, a layer
  // and a divisor make five values, one more than a register holds.
  struct Dim {
    uint32_t dimension, kind, kindProjected, registers, registersProjected;
  } dims[] = {{1, 0, 0, 1, 1}, {2, 1, 1, 1, 1}, {3, 3, 3, 1, 1}, {4, 3, 3, 1, 1},  {5, 6, 7, 1, 1},   {6, 8, 9, 1, 1},
              {7, 2, 2, 1, 1}, {8, 4, 5, 1, 1}, {9, 4, 5, 1, 1}, {10, 10, 11, 1, 2}, {11, 0, 0, 1, 1}, {0, 0, 0, 1, 1}};
  for (const Dim& d : dims) {
    SCOPED_TRACE(d.dimension);
    // Bit 0x4000 is set in this word once a resource has been sampled, as the emitter tests show
    // with 3 becoming 0x4003. The lookup has to ignore it and read the dimension below it.
    state.resourceTable[7].words[0] = static_cast<uint16_t>(0x4000 | d.dimension);
    EXPECT_EQ(scSampleTextureKind(&state, 7, 0, 0), d.kind);
    EXPECT_EQ(scSampleTextureKind(&state, 7, 0, 1), d.kindProjected);
    EXPECT_EQ(scRemapSampleComponents(&state, 0x80131F00, 7, 0, 0), d.registers);
    EXPECT_EQ(scRemapSampleComponents(&state, 0x80131F00, 7, 0, 1), d.registersProjected);
  }
  // Cube array with divisor in class 0: layer in the second register's x, divisor in its w.
  state.resourceTable[7].words[0] = 10;
  EXPECT_EQ(scSampleComponentClass(1, 0, &state, 0x80131F00, 7), 32);
  EXPECT_EQ(scSampleDivisorSlot(1, 0, &state, 0x80131F00, 7), 35);
  // Class 3 of a 3D texture with divisor: the divisor in w of the first two registers.
  state.resourceTable[7].words[0] = 5;
  EXPECT_EQ(scSampleDivisorSlot(1, 0, &state, 0x80131F10, 7), 51);
  EXPECT_EQ(scRemapSampleComponents(&state, 0x80131F10, 7, 0, 1), 2u);
  // The extra operand moves to the second register because the divisor takes w of the first.
  // Without a divisor it fits in that w, so the next line expects one register.
  EXPECT_EQ(scSampleExtraOperandSlot(1, 0, &state, 0x80131F50, 7), 32);
  EXPECT_EQ(scRemapSampleComponents(&state, 0x80131F50, 7, 0, 0), 1u);
  // Gradient class 4 of a cube array: layer in z of the second register.
  state.resourceTable[7].words[0] = 10;
  EXPECT_EQ(scSampleComponentClass(0, 0, &state, 0x80131F30, 7), 34);
  EXPECT_EQ(scRemapSampleComponents(&state, 0x80131F30, 7, 0, 0), 2u);
  struct Word {
    uint32_t word, cls, multisampleCls;
  } words[] = {{0x80131F00, 0, 0}, {0x80131F68, 0, 0}, {0x80131F70, 0, 0}, {0x80131F40, 1, 2}, {0x80131F10, 3, 3},
               {0x80131F20, 3, 3}, {0x80131F50, 3, 3}, {0x80131F60, 3, 3}, {0x80131F30, 4, 4}, {0x12345678, 0, 0}};
  // Each word is tried with the workspace bit 0x40 clear and then set. The bit matters for the
  // fetch word 0x80131F40 alone, which moves from class 1 to class 2; an unknown word falls back
  // to class 0.
  for (const Word& w : words) {
    state.workspace->flags &= ~0x40u;
    EXPECT_EQ(scSampleOperandClass(w.word, &state), w.cls) << std::hex << w.word;
    state.workspace->flags |= 0x40;
    EXPECT_EQ(scSampleOperandClass(w.word, &state), w.multisampleCls) << std::hex << w.word;
  }
  state.workspace->flags &= ~0x40u;
}

TEST_F(ScSampleKinds, ModelsOneToThreeGoBySamplerKindAndTheComparisonFixup) {
  open(0xFFFF0300);
  struct Kind {
    uint32_t samplerKind, kind, kindProjected;
  } kinds[] = {{1, 3, 3}, {2, 3, 3}, {3, 8, 9}, {4, 6, 7}, {5, 3, 3}, {0, 3, 3}};
  for (const Kind& k : kinds) {
    state.samplerTypes[2] = k.samplerKind;
    EXPECT_EQ(scSampleTextureKind(&state, 0, 2, 0), k.kind);
    EXPECT_EQ(scSampleTextureKind(&state, 0, 2, 1), k.kindProjected);
  }
  // A comparison of a cube or volume texture without w in its component set
  // is a plain sample; with w, or of a 2D texture, it stays.
  state.samplerTypes[2] = 3;
  // The last argument is the component mask, and its bit 3 is w. 0x7 has no w to hold a reference,
  // so the comparison becomes the plain word 0x80131F00; 0xF keeps it.
  EXPECT_EQ(scSampleKindFixup(2, 0x80131F50, 0, &state, 0x7), 0x80131F00u);
  EXPECT_EQ(scSampleKindFixup(2, 0x80131F60, 0, &state, 0x7), 0x80131F00u);
  EXPECT_EQ(scSampleKindFixup(2, 0x80131F50, 0, &state, 0xF), 0x80131F50u);
  EXPECT_EQ(scSampleKindFixup(2, 0x80131F10, 0, &state, 0x7), 0x80131F10u);
  state.samplerTypes[2] = 2;
  EXPECT_EQ(scSampleKindFixup(2, 0x80131F50, 0, &state, 0x7), 0x80131F50u);
  // Vertex programs up to vs_3_0 go by the sampler too, later ones by the resource.
  state.samplerTypes[2] = 3;
  // Sampler and resource now disagree on purpose: the sampler's cube gives kind 8 and the
  // resource's dimension 5 gives kind 6, so the result tells which of the two was consulted.
  state.resourceTable[0].words[0] = 5;
  struct Version {
    uint32_t version, kind;
  } versions[] = {{0xFFFE0300, 8}, {0xFFFE0400, 6}, {0xFFFF0300, 8}, {0xFFFF0400, 6}, {0xFFFD0400, 6}};
  for (const Version& v : versions) {
    state.version = v.version;
    EXPECT_EQ(scSampleTextureKind(&state, 0, 2, 0), v.kind) << std::hex << v.version;
  }
}

}  // namespace
}  // namespace zticd
