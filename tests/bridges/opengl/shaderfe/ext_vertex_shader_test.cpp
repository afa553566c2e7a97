// EXT_vertex_shader objects, symbols and recording through the runtime: the
// symbol records that glGenSymbolsEXT makes and their bounds, the records a
// definition appends for literal call sequences, the refused operations and
// ids, and the shader objects' names and lifetime.
#include "ext_vertex_shader_fixture.h"

#include <functional>

namespace {

// Drives the extension's entry points and compares the driver's in-memory state with exact
// expected values: symbol records, instruction records, status, dirty bits and names. Most tests
// first make symbols, then open a definition with begin_, issue operations and inspect record(i)
// and takeError(). The tests count on a new context having no generated symbols, so ids and
// registers can be written as literals. In the checks, 0x501 is GL_INVALID_VALUE and 0x502 is
// GL_INVALID_OPERATION. SymbolExpect holds the expected fields of one symbol record for symbolIs.
struct SymbolExpect {
  uint32_t flags;
  uint16_t registerNumber;
  uint16_t slot;
  uint8_t tag;
  uint8_t remainder;
  uint32_t components;
};

::testing::AssertionResult symbolIs(const zticd::EvsSymbol& s, const SymbolExpect& e) {
  // The reserved field must be zero for every symbol, so it is tested here and has no place in
  // SymbolExpect.
  if (s.flags == e.flags && s.registerNumber == e.registerNumber && s.reserved == 0 && s.slot == e.slot &&
      s.constantTag == e.tag && s.blockRemainder == e.remainder && s.components == e.components)
    return ::testing::AssertionSuccess();
  // The unary plus promotes the uint8_t fields to int; without it the stream would print them as
  // characters. All the numbers, slots and components included, come out in hex.
  return ::testing::AssertionFailure() << std::hex << "flags 0x" << s.flags << " register 0x" << s.registerNumber
                                       << " slot " << s.slot << " tag " << +s.constantTag << " remainder "
                                       << +s.blockRemainder << " components " << s.components;
}

// An id carries its kind in the top three bits and its index within that kind below them. The
// third variant is therefore 0x20000002, while the first invariant starts again at 0x40000000.
TEST_F(ExtVertexShaderTest, GeneratedSymbolsGetSlotsRegistersAndBlocks) {
  EXPECT_EQ(genSymbols_(GL_VECTOR_EXT, GL_VARIANT_EXT, GL_FULL_RANGE_EXT, 1), 0x20000000u);
  EXPECT_EQ(genSymbols_(GL_MATRIX_EXT, GL_VARIANT_EXT, GL_NORMALIZED_RANGE_EXT, 1), 0x20000001u);
  EXPECT_EQ(genSymbols_(GL_SCALAR_EXT, GL_VARIANT_EXT, GL_FULL_RANGE_EXT, 1), 0x20000002u);
  EXPECT_EQ(genSymbols_(GL_SCALAR_EXT, GL_INVARIANT_EXT, GL_FULL_RANGE_EXT, 3), 0x40000000u);
  EXPECT_EQ(genSymbols_(GL_VECTOR_EXT, GL_LOCAL_CONSTANT_EXT, GL_FULL_RANGE_EXT, 1), 0x60000000u);
  EXPECT_EQ(genSymbols_(GL_VECTOR_EXT, GL_LOCAL_EXT, GL_NORMALIZED_RANGE_EXT, 1), 0x80000000u);
  EXPECT_EQ(genSymbols_(GL_SCALAR_EXT, GL_LOCAL_EXT, GL_FULL_RANGE_EXT, 1), 0x80000001u);
  EXPECT_EQ(takeError(), 0u);

  const zticd::EvsContextState& s = gc_->evs;
  EXPECT_EQ(s.variantCount, 3u);
  // Variant registers start at 1 and a matrix takes four, so the vector gets 1, the matrix 2 to 5
  // and the scalar 6. Slots run the same way from 0. The slot also appears in flags from bit 22
  // up: slot 5 adds 0x1400000, which gives 0x1440005.
  EXPECT_TRUE(symbolIs(s.variants[0], {0x43906, 1, 0, 0, 1, 4}));
  EXPECT_TRUE(symbolIs(s.variants[1], {0x503927, 2, 1, 0, 1, 16}));
  EXPECT_TRUE(symbolIs(s.variants[2], {0x1440005, 6, 5, 0, 1, 1}));
  EXPECT_EQ(s.invariantCount, 3u);
  // The three invariants came from one call, so blockRemainder counts down 3, 2, 1: the number of
  // symbols from this one to the end of its block.
  EXPECT_TRUE(symbolIs(s.invariants[0], {0x40009, 0, 0, 0, 3, 1}));
  EXPECT_TRUE(symbolIs(s.invariants[1], {0x440009, 1, 1, 0, 2, 1}));
  EXPECT_TRUE(symbolIs(s.invariants[2], {0x840009, 2, 2, 0, 1, 1}));
  const zticd::EvsShaderObject* shader = current();
  EXPECT_TRUE(symbolIs(shader->localConstants[0], {0x4390E, 256, 0, 242, 1, 4}));
  EXPECT_TRUE(symbolIs(shader->locals[0], {0x7F932, 0, 0, 0, 1, 4}));
  EXPECT_TRUE(symbolIs(shader->locals[1], {0x444011, 1, 1, 0, 1, 1}));
  // Inputs and outputs are there from the start.
  EXPECT_TRUE(symbolIs(s.inputs[0], {0x43916, 0, 0, 0, 1, 4}));
  EXPECT_TRUE(symbolIs(s.inputs[2], {0x43916, 2, 0, 0, 1, 4}));
  // An output's register number is its GL enum: GL_OUTPUT_VERTEX_EXT is 0x879A, and 0x879A + 35 =
  // 0x87BD.
  EXPECT_TRUE(symbolIs(s.outputs[35], {0x4391E, 0x87BD, 0, 0, 1, 4}));

  // Enums the generator does not take.
  EXPECT_EQ(genSymbols_(0x87C1, GL_LOCAL_EXT, GL_FULL_RANGE_EXT, 1), 0u);
  // Each bad enum is the value just past its valid group: 0x87C1 follows GL_MATRIX_EXT, 0x87C5
  // follows GL_LOCAL_EXT and 0x87E2 follows GL_FULL_RANGE_EXT. Refusal shows only as id 0, with no
  // GL error.
  EXPECT_EQ(genSymbols_(GL_VECTOR_EXT, 0x87C5, GL_FULL_RANGE_EXT, 1), 0u);
  EXPECT_EQ(genSymbols_(GL_VECTOR_EXT, GL_LOCAL_EXT, 0x87E2, 1), 0u);
  EXPECT_EQ(genSymbols_(GL_VECTOR_EXT, GL_LOCAL_EXT, GL_FULL_RANGE_EXT, 0), 0u);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ExtVertexShaderTest, EveryKindStopsAtItsLimit) {
  // Fourteen variants; a fifteenth fails without an error.
  EXPECT_EQ(genSymbols_(GL_SCALAR_EXT, GL_VARIANT_EXT, GL_FULL_RANGE_EXT, 14), 0x20000000u);
  // Scalars take one register each from 1, so index 13 sits in register 14. Register 15 would
  // still be free, so it is the count that stops the next variant.
  EXPECT_EQ(gc_->evs.variants[13].registerNumber, 14u);
  EXPECT_EQ(variant(GL_SCALAR_EXT), 0u);
  EXPECT_EQ(gc_->evs.variantCount, 14u);
  // Invariants: 64 matrices fill the 256 value slots; nothing fits after them.
  EXPECT_EQ(genSymbols_(GL_MATRIX_EXT, GL_INVARIANT_EXT, GL_FULL_RANGE_EXT, 64), 0x40000000u);
  // Each matrix takes four slots, so the last one starts at 63 * 4 = 252 and ends at 255.
  EXPECT_EQ(gc_->evs.invariants[63].slot, 252u);
  EXPECT_EQ(genSymbols_(GL_SCALAR_EXT, GL_INVARIANT_EXT, GL_FULL_RANGE_EXT, 1), 0u);
  // Local constants: 255 records at most.
  EXPECT_EQ(genSymbols_(GL_SCALAR_EXT, GL_LOCAL_CONSTANT_EXT, GL_FULL_RANGE_EXT, 255), 0x60000000u);
  // Local constant registers start at 256, so the last one here is 510.
  EXPECT_EQ(current()->localConstants[254].registerNumber, 256u + 254u);
  EXPECT_EQ(genSymbols_(GL_SCALAR_EXT, GL_LOCAL_CONSTANT_EXT, GL_FULL_RANGE_EXT, 1), 0u);
  // Locals: 15.
  EXPECT_EQ(genSymbols_(GL_VECTOR_EXT, GL_LOCAL_EXT, GL_FULL_RANGE_EXT, 16), 0u);
  // The refused request for 16 took nothing: a request is met whole or not at all, so these 15
  // still start at index 0.
  EXPECT_EQ(genSymbols_(GL_VECTOR_EXT, GL_LOCAL_EXT, GL_FULL_RANGE_EXT, 15), 0x80000000u);
  EXPECT_EQ(local(), 0u);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ExtVertexShaderTest, VariantRegistersStayWithinTheGenericAttributes) {
  // A matrix variant whose rows would pass attribute 15 is refused.
  EXPECT_EQ(genSymbols_(GL_SCALAR_EXT, GL_VARIANT_EXT, GL_FULL_RANGE_EXT, 12), 0x20000000u);
  // Twelve scalars hold registers 1 to 12, so the matrix would need 13 to 16. The refusal uses up
  // neither an id nor a register, and the scalar after it gets index 12 and register 13.
  EXPECT_EQ(variant(GL_MATRIX_EXT), 0u);
  EXPECT_EQ(variant(GL_SCALAR_EXT), 0x2000000Cu);
  EXPECT_EQ(gc_->evs.variants[12].registerNumber, 13u);
}

TEST_F(ExtVertexShaderTest, OperationsAppendTheirRecords) {
  // The order of creation fixes the ids used below: l is locals[0], s is locals[1] and v is
  // variants[0].
  const GLuint l = local(), v = variant();
  const GLuint s = local(GL_SCALAR_EXT);
  begin_();
  op2_(GL_OP_ADD_EXT, l, v, v);
  op3_(GL_OP_MADD_EXT, l, s, v, l);
  op1_(GL_OP_MOV_EXT, GL_OUTPUT_VERTEX_EXT, l);
  op2_(GL_OP_DOT4_EXT, s, l, v);
  ASSERT_EQ(takeError(), 0u);
  ASSERT_EQ(recorded(), 4);
  zticd::EvsShaderObject* shader = current();
  const zticd::EvsInstruction& add = record(0);
  // The recorded code is the GL enum minus 0x8782, the value of GL_OP_INDEX_EXT: ADD is 0x8787,
  // hence 5, and MOV is 0x8799, hence 23.
  EXPECT_EQ(add.code, 5u);
  EXPECT_EQ(add.argCount, 2u);
  EXPECT_EQ(add.args[0], 0x20000000u);
  EXPECT_EQ(add.args[1], 0x20000000u);
  // A record keeps operands twice, as the ids the caller passed and as pointers to the resolved
  // symbols. The result is checked through its pointer.
  EXPECT_EQ(add.result, &shader->locals[0]);
  EXPECT_EQ(add.argSymbols[0], &gc_->evs.variants[0]);
  const zticd::EvsInstruction& madd = record(1);
  EXPECT_EQ(madd.code, 6u);
  EXPECT_EQ(madd.argCount, 3u);
  EXPECT_EQ(madd.args[0], 0x80000001u);
  EXPECT_EQ(madd.argSymbols[2], &shader->locals[0]);
  EXPECT_EQ(record(2).code, 23u);
  EXPECT_EQ(record(2).result, &gc_->evs.outputs[0]);
  EXPECT_EQ(record(3).code, 3u);
  // Everything named is marked referenced; the unused invariant is not.
  EXPECT_TRUE(shader->locals[0].flags & 0x200000);
  EXPECT_TRUE(gc_->evs.variants[0].flags & 0x200000);
  EXPECT_TRUE(gc_->evs.outputs[0].flags & 0x200000);
  EXPECT_FALSE(gc_->evs.outputs[1].flags & 0x200000);

  // The end hands the records to the back end, which cannot build yet.
  clearDirty();
  end_();
  // A failed build also leaves the shader invalid, which is why status is 1 although every
  // operation was accepted.
  EXPECT_EQ(takeError(), 0x502u);
  EXPECT_EQ(shader->status, 1u);
  // This is the same dirty mark that binding a shader leaves.
  EXPECT_TRUE(onlyGlDirty(8, 0x1000));
  EXPECT_EQ(gc_->evs.definitionFlags, 0u);
  // A new definition starts valid with an empty buffer.
  begin_();
  EXPECT_EQ(shader->status, 0u);
  EXPECT_EQ(recorded(), 0);
}

TEST_F(ExtVertexShaderTest, SwizzleWriteMaskInsertAndExtractRecordTheirWords) {
  const GLuint l = local(), v = variant(), s = local(GL_SCALAR_EXT);
  const GLuint m = genSymbols_(GL_MATRIX_EXT, GL_LOCAL_EXT, GL_FULL_RANGE_EXT, 1);
  begin_();
  swizzle_(l, v, GL_Y_EXT, GL_NEGATIVE_X_EXT, GL_ONE_EXT, GL_W_EXT);
  writeMask_(l, v, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  extract_(s, v, 2);
  insert_(m, l, 3);
  ASSERT_EQ(takeError(), 0u);
  ASSERT_EQ(recorded(), 4);
  const zticd::EvsInstruction& sw = record(0);
  EXPECT_EQ(sw.code, 24u);
  // Each word holds a two-bit source selector per destination component from bit 0, and a mask of
  // the components it writes from bit 16. Here the mask is 9, for x and w, and 0xC1 holds selector
  // 1 (y) for x and 3 (w) for w. The first word is for plain sources, the second for negated ones
  // and the third for constants, so each destination component is masked in exactly one word.
  EXPECT_EQ(sw.args[0], 0x000900C1u);  // y into x, w into w
  EXPECT_EQ(sw.args[1], 0x00020000u);  // -x into y
  EXPECT_EQ(sw.args[2], 0x00040020u);  // one (the hidden constant's z) into z
  EXPECT_EQ(sw.argSymbols[0], &gc_->evs.variants[0]);
  EXPECT_EQ(record(1).code, 25u);
  // The mask puts x in bit 0 and z in bit 2, so true, false, true, false gives 1 + 4 = 5.
  EXPECT_EQ(record(1).word1, 5u);
  EXPECT_EQ(record(2).code, 27u);
  EXPECT_EQ(record(2).word1, 2u);
  EXPECT_EQ(record(3).code, 26u);
  EXPECT_EQ(record(3).word1, 3u);
  // The matrix was the third local made, after l and s, so it is locals[2].
  EXPECT_EQ(record(3).result, &current()->locals[2]);

  swizzle_(l, v, GL_NEGATIVE_ONE_EXT, GL_ZERO_EXT, GL_NEGATIVE_W_EXT, GL_Z_EXT);
  ASSERT_EQ(recorded(), 5);
  EXPECT_EQ(record(4).args[0], 0x00080080u);  // z into w
  EXPECT_EQ(record(4).args[1], 0x00040030u);  // -w into z
  EXPECT_EQ(record(4).args[2], 0x00030003u);  // minus one (w) into x, zero (x) into y

  // A selector the back end does not take invalidates without an error.
  swizzle_(l, v, GL_X_EXT, GL_Y_EXT, GL_Z_EXT, GL_RED);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(current()->status, 1u);
}

TEST_F(ExtVertexShaderTest, TheNormalIsReadThroughALocalMadeAtItsFirstUse) {
  const GLuint l = local(), v = variant();
  begin_();
  // 0xA0000002 is the id of inputs[2]: kind bits 0xA0000000 plus index 2.
  op2_(GL_OP_ADD_EXT, l, 0xA0000002u, v);
  ASSERT_EQ(takeError(), 0u);
  // One call appends two records: a swizzle that copies the normal into a new local, then the ADD
  // itself. The copy has to come first because the ADD reads that local.
  ASSERT_EQ(recorded(), 2);
  zticd::EvsShaderObject* shader = current();
  EXPECT_EQ(shader->normalExpansionLocal, 1u);
  EXPECT_EQ(shader->localCount, 2u);
  const zticd::EvsInstruction& sw = record(0);
  EXPECT_EQ(sw.code, 24u);
  EXPECT_EQ(sw.result, &shader->locals[1]);
  EXPECT_EQ(sw.argSymbols[0], &gc_->evs.inputs[2]);
  // Mask 7 covers x, y and z, and 0x24 selects each from itself. The third word has mask 8 and
  // selector 0, so w is filled from the constant's x, which is zero.
  EXPECT_EQ(sw.args[0], 0x00070024u);
  EXPECT_EQ(sw.args[1], 0u);
  EXPECT_EQ(sw.args[2], 0x00080000u);
  EXPECT_EQ(record(1).code, 5u);
  EXPECT_EQ(record(1).argSymbols[0], &shader->locals[1]);
  // Only the symbol pointer is redirected to the local; the recorded id is still the one the
  // caller passed.
  EXPECT_EQ(record(1).args[0], 0xA0000002u);
  op2_(GL_OP_MUL_EXT, l, 0xA0000002u, 0xA0000002u);
  // The multiply adds a single record although it names the normal twice, because the local made
  // for the ADD is reused.
  ASSERT_EQ(recorded(), 3);
  EXPECT_EQ(record(2).argSymbols[1], &shader->locals[1]);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ExtVertexShaderTest, EachOperationTakesItsOperandCountAndSignatures) {
  const GLuint vl = local(), sl = local(GL_SCALAR_EXT), ml = genSymbols_(GL_MATRIX_EXT, GL_LOCAL_EXT, GL_FULL_RANGE_EXT, 1);
  const GLuint v = variant(), s = variant(GL_SCALAR_EXT);
  // op, result, arguments (0 = none), accepted.
  struct Case {
    GLenum op;
    GLuint result, a1, a2, a3;
    bool accepted;
  };
  // Accepted and refused rows differ by little, to pin down the signatures. A scalar may stand
  // beside a vector when the result is a vector, but a vector does not go into a scalar. CLAMP
  // takes a scalar as a bound but not as the value clamped into a vector, and MULTIPLY_MATRIX
  // wants the matrix first.
  const Case cases[] = {
      {GL_OP_INDEX_EXT, ml, s, ml, 0, true},        {GL_OP_INDEX_EXT, vl, v, v, 0, false},
      {GL_OP_NEGATE_EXT, vl, s, 0, 0, true},        {GL_OP_NEGATE_EXT, sl, v, 0, 0, false},
      {GL_OP_DOT3_EXT, sl, v, v, 0, true},          {GL_OP_DOT3_EXT, sl, s, s, 0, false},
      {GL_OP_MUL_EXT, vl, v, s, 0, true},           {GL_OP_MUL_EXT, sl, v, v, 0, false},
      {GL_OP_MADD_EXT, vl, s, v, s, true},          {GL_OP_MADD_EXT, sl, s, s, v, false},
      {GL_OP_CLAMP_EXT, vl, v, v, s, true},         {GL_OP_CLAMP_EXT, vl, s, v, v, false},
      {GL_OP_EXP_BASE_2_EXT, sl, s, 0, 0, true},    {GL_OP_RECIP_SQRT_EXT, vl, v, 0, 0, false},
      {GL_OP_POWER_EXT, sl, s, s, 0, true},         {GL_OP_POWER_EXT, vl, v, v, 0, false},
      {GL_OP_POWER_EXT, sl, s, 0, 0, false},        {GL_OP_CROSS_PRODUCT_EXT, vl, v, v, 0, true},
      {GL_OP_CROSS_PRODUCT_EXT, sl, v, v, 0, false}, {GL_OP_CROSS_PRODUCT_EXT, vl, v, 0, 0, false},
      {GL_OP_MULTIPLY_MATRIX_EXT, vl, ml, v, 0, true}, {GL_OP_MULTIPLY_MATRIX_EXT, vl, v, ml, 0, false},
      {GL_OP_SUB_EXT, vl, s, s, 0, true},           {GL_OP_MOV_EXT, vl, s, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.op << " accepted " << c.accepted);
    // Each pass begins again without an end_. That raises no error, empties the buffer and makes
    // the shader valid again after a refused row.
    begin_();
    // The last nonzero argument chooses the entry point, so a row also tests the operand count:
    // POWER with one argument goes through op1_ and is refused. Zero can mark an absent argument
    // because no generated id is 0.
    if (c.a3) op3_(c.op, c.result, c.a1, c.a2, c.a3);
    else if (c.a2) op2_(c.op, c.result, c.a1, c.a2);
    else op1_(c.op, c.result, c.a1);
    EXPECT_EQ(takeError(), c.accepted ? 0u : 0x502u);
    EXPECT_EQ(recorded(), c.accepted ? 1 : 0);
    if (c.accepted) EXPECT_EQ(record(0).code, c.op - 0x8782u);
  }
}

TEST_F(ExtVertexShaderTest, IndexingMarksTheWholeRestOfTheBlockReferenced) {
  const GLuint l = local(), s = variant(GL_SCALAR_EXT);
  const GLuint block = genSymbols_(GL_VECTOR_EXT, GL_INVARIANT_EXT, GL_FULL_RANGE_EXT, 4);
  begin_();
  // The index is a run-time value, so any symbol from the base to the end of its block may be
  // read. With the base at block + 1, entries 1 to 3 are marked and entry 0 is not.
  op2_(GL_OP_INDEX_EXT, l, s, block + 1);
  ASSERT_EQ(takeError(), 0u);
  EXPECT_FALSE(gc_->evs.invariants[0].flags & 0x200000);
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(gc_->evs.invariants[i].flags & 0x200000) << i;
}

TEST_F(ExtVertexShaderTest, WithoutRoomForALocalTheNormalIsReadAsItIs) {
  // Takes all 15 locals, leaving none for the copy of the normal.
  const GLuint l = genSymbols_(GL_VECTOR_EXT, GL_LOCAL_EXT, GL_FULL_RANGE_EXT, 15);
  begin_();
  op1_(GL_OP_MOV_EXT, l, 0xA0000002u);
  ASSERT_EQ(takeError(), 0u);
  ASSERT_EQ(recorded(), 1);
  EXPECT_EQ(record(0).argSymbols[0], &gc_->evs.inputs[2]);
  // 256 means that no local holds the normal; a new shader starts with the same value.
  EXPECT_EQ(current()->normalExpansionLocal, 256u);
}

TEST_F(ExtVertexShaderTest, ASharedShaderLivesWhileAnotherContextHasItBound) {
  HGLRC other = wglCreateContext(hdc_);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(wglShareLists(context_, other));
  zticd::GlContext* gc2 = glContextOf(other);
  ASSERT_NE(gc2, nullptr);
  // No name was generated first: binding an unused name creates the object.
  bind_(1);
  zticd::EvsShaderObject* s = current();
  ASSERT_TRUE(wglMakeCurrent(hdc_, other));
  bind_(1);
  EXPECT_EQ(gc2->evs.current, s);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  delete_(1);
  // The delete drops this context's use, but the second context still has the shader bound. The
  // object therefore keeps its name and only gets flag 1, which also means s may still be read
  // here.
  EXPECT_EQ(object(1), s);
  EXPECT_EQ(s->flags, 1u);
  ASSERT_TRUE(wglMakeCurrent(hdc_, other));
  // Unbinding drops the last use, so the pending delete completes: the object goes and its name
  // becomes free. From here on s must not be dereferenced.
  bind_(0);
  EXPECT_EQ(object(1), nullptr);
  EXPECT_FALSE(driverNameUsed(gc_->names[6], 1));
  EXPECT_EQ(gc2->errorLatch, 0u);
  // The fixture's context has to be current again before the other is deleted, since the error
  // check and TearDown work on it.
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  wglDeleteContext(other);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ExtVertexShaderTest, RefusedRecordingInvalidatesTheShader) {
  const GLuint l = local(), v = variant(), s = local(GL_SCALAR_EXT);
  const GLuint mv = variant(GL_MATRIX_EXT);
  const GLuint inv = genSymbols_(GL_VECTOR_EXT, GL_INVARIANT_EXT, GL_FULL_RANGE_EXT, 1);
  // The calls differ in entry point and arguments, and each must run after its own begin_, so they
  // are kept as closures. Refused arithmetic operations give 0x502; refused swizzles, write masks,
  // inserts and extracts give 0x501.
  struct Case {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  };
  // The bad values sit right at the limits. Two locals and two variants exist, so index 2 is the
  // first invalid one of each kind; 0x8781 and 0x879A lie just outside the operation enums;
  // component 4 is one past the last.
  const Case cases[] = {
      {"ADD with one operand", [&] { op1_(GL_OP_ADD_EXT, l, v); }, 0x502},
      {"MOV with two operands", [&] { op2_(GL_OP_MOV_EXT, l, v, v); }, 0x502},
      {"op below INDEX", [&] { op1_(0x8781, l, v); }, 0x502},
      {"op after MOV", [&] { op1_(0x879A, l, v); }, 0x502},
      {"LOG_BASE_2 of a matrix into a vector", [&] { op1_(GL_OP_LOG_BASE_2_EXT, l, mv); }, 0x502},
      {"a vector into a scalar", [&] { op1_(GL_OP_MOV_EXT, s, v); }, 0x502},
      {"a variant as result", [&] { op1_(GL_OP_MOV_EXT, v, l); }, 0x502},
      {"an invariant as result", [&] { op1_(GL_OP_MOV_EXT, inv, l); }, 0x502},
      {"an output as argument", [&] { op1_(GL_OP_MOV_EXT, l, GL_OUTPUT_VERTEX_EXT); }, 0x502},
      {"local index equal to the count", [&] { op1_(GL_OP_MOV_EXT, l, 0x80000002u); }, 0x502},
      {"variant index equal to the count", [&] { swizzle_(l, 0x20000002u, GL_X_EXT, GL_X_EXT, GL_X_EXT, GL_X_EXT); },
       0x501},
      {"write mask of a scalar", [&] { writeMask_(l, s, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }, 0x501},
      {"extract component 4", [&] { extract_(s, v, 4); }, 0x501},
      {"extract a scalar from a scalar", [&] { extract_(s, s, 0); }, 0x501},
      {"insert a vector into a vector", [&] { insert_(l, v, 0); }, 0x501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Makes the shader valid again after the previous case, so each refusal is seen on its own.
    begin_();
    c.call();
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(current()->status, 1u);
    EXPECT_EQ(recorded(), 0);
    op1_(GL_OP_MOV_EXT, l, v);  // an invalid shader records nothing more
    EXPECT_EQ(recorded(), 0);
    EXPECT_EQ(takeError(), 0u);
    end_();
    EXPECT_EQ(takeError(), 0x502u);
  }
  // Insert and extract are still checked on an invalid shader.
  begin_();
  op1_(GL_OP_ADD_EXT, l, v);
  extract_(s, v, 1);
  // The valid extract is recorded even though the ADD before it made the shader invalid. The 0x502
  // read next is the ADD's.
  EXPECT_EQ(recorded(), 1);
  EXPECT_EQ(takeError(), 0x502u);
}

TEST_F(ExtVertexShaderTest, RecordingNeedsADefinitionAndStopsAtTheBufferEnd) {
  const GLuint l = local(), v = variant();
  op1_(GL_OP_MOV_EXT, l, v);
  EXPECT_EQ(takeError(), 0x502u);
  end_();
  EXPECT_EQ(takeError(), 0x502u);
  // The same operands inside a definition give 0x501, so the test for an open definition comes
  // before the operand checks.
  insert_(l, v, 0);
  EXPECT_EQ(takeError(), 0x502u);
  begin_();
  glBegin(GL_POINTS);
  op1_(GL_OP_MOV_EXT, l, v);
  begin_();
  // GL holds an error until it is read, so this one read covers both calls made between glBegin
  // and glEnd.
  EXPECT_EQ(takeError(), 0x502u);
  glEnd();
  EXPECT_EQ(recorded(), 0);

  // No new begin_ is needed: the calls refused between glBegin and glEnd neither closed the
  // definition nor made the shader invalid. The buffer holds 300 records, so this loop fills it
  // exactly.
  for (int i = 0; i < 300; ++i) op1_(GL_OP_MOV_EXT, l, v);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(recorded(), 300);
  op1_(GL_OP_MOV_EXT, l, v);
  EXPECT_EQ(takeError(), 0x502u);
  EXPECT_EQ(recorded(), 300);
  EXPECT_EQ(current()->status, 1u);
}

TEST_F(ExtVertexShaderTest, ShaderObjectsAndTheirLocalSymbols) {
  EXPECT_EQ(gen_(0), 0u);
  EXPECT_EQ(takeError(), 0x501u);
  // Returns the first of the two names it reserves, 1 and 2. That is why gen_(1) further down
  // gives 3, even with name 5 in use by then.
  EXPECT_EQ(gen_(2), 1u);
  delete_(0);
  EXPECT_EQ(takeError(), 0x501u);
  const GLuint v = variant();
  clearDirty();
  bind_(5);
  ASSERT_EQ(takeError(), 0u);
  zticd::EvsShaderObject* s = object(5);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(current(), s);
  EXPECT_EQ(s->refCount, 1);
  // 256 stands for none in both index fields, since neither a local constant nor a local has been
  // made yet.
  EXPECT_EQ(s->cachedLocalConstantIndex, 256u);
  EXPECT_EQ(s->normalExpansionLocal, 256u);
  EXPECT_NE(s->hwRecord, nullptr);
  EXPECT_TRUE(onlyGlDirty(8, 0x1000));
  EXPECT_EQ(gen_(1), 3u);
  // Locals belong to the shader, variants to the context.
  EXPECT_EQ(local(), 0x80000000u);
  bind_(0);
  // The local just made stays with shader 5. The default shader has none, so 0x80000000 names
  // nothing in the MOV below and is refused, while v would still resolve.
  EXPECT_EQ(current()->localCount, 0u);
  begin_();
  op1_(GL_OP_MOV_EXT, 0x80000000u, v);
  EXPECT_EQ(takeError(), 0x502u);
  end_();
  // Drains the error left by end_, so the check after the delete sees only what follows.
  takeError();
  // Binding, generating and deleting are allowed while defining; deleting
  // the bound shader binds the default one and frees it at once.
  bind_(5);
  begin_();
  delete_(5);
  EXPECT_EQ(takeError(), 0u);
  // No other context holds the shader, so nothing delays the delete as in the shared case. The
  // object s points to is gone after this.
  EXPECT_EQ(current(), &gc_->evs.defaultShader);
  EXPECT_EQ(object(5), nullptr);
  EXPECT_FALSE(driverNameUsed(gc_->names[6], 5));
}

}  // namespace
