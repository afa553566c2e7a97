// What each dispatch copy of a new context holds: the completed save table in
// the compile copy (all 809 slots), the fillers' families and exceptions, and
// the single store that switches copies.
#include <set>

#include "gc_test_support.h"
#include "context/gc_vertex_families.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Returns the slot numbers that the vertex slot list names. The set is built on the first call and
// kept for the whole run, so the returned reference stays valid and the loops below can call this
// for each slot without rebuilding it.
const std::set<int>& vertexSlots() {
  // GL_FUNC is defined here to keep its first argument and a comma, so each entry of the included
  // list shrinks to one initializer of the set. The #undef afterwards leaves the name free for
  // another expansion.
  static const std::set<int> slots = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) slot,
#include "context/gc_vertex_slots.inc"
#undef GL_FUNC
  };
  return slots;
}

// Sorts every slot of the compile copy into one of three groups by comparing its pointer with the
// immediate, no-op and save tables, then checks the group sizes. It relies on the tables alone;
// the test after the two slot lists checks the same copy by name.
TEST_F(GlContextTest, CompileCopyHoldsImmediateNoopOrSaveEntryInEverySlot) {
  GlContext* gc = create();
  const GlDispatchTable& compile = gc->dispatch[kDispatchCompile];
  // The table's own count is compared with kGlClientEntryCount, while the loop below runs to
  // kGlSlotCount. Keep the two constants apart when changing either.
  EXPECT_EQ(compile.count, kGlClientEntryCount);
  int immediate = 0, noop = 0, save = 0;
  for (int k = 0; k < kGlSlotCount; ++k) {
    GlProc entry = compile.slots[k];
    // The second condition matters where the immediate table itself holds the no-op entry: such a
    // slot matches both tables and must count as a no-op. Without it the slot would be counted as
    // immediate, and both totals would be off by one.
    if (entry == gcImmediateTable.slots[k] && entry != gcNoopTable.slots[k]) {
      ++immediate;
    } else if (entry == gcNoopTable.slots[k]) {
      ++noop;
    } else {
      // Whatever is left differs from both the immediate and the no-op entry, so it has to be the
      // save table's entry for the same slot.
      ++save;
      // EXPECT rather than ASSERT lets the loop go on, so one run names every slot that holds a
      // wrong entry.
      EXPECT_EQ(entry, gcSaveTable.slots[k]) << GlNameTable[k];
    }
  }
  // These totals equal the lengths of kExecutedWhileCompiling and kNoSaveFunction. A slot that
  // moves from one group to another changes two of the three numbers, and the lists and their
  // static_asserts have to follow.
  EXPECT_EQ(immediate, 214);
  EXPECT_EQ(noop, 71);
  // The remainder is derived rather than written out: with 809 slots it is 809 - 214 - 71 = 524
  // save entries.
  EXPECT_EQ(save, kGlSlotCount - 214 - 71);
  // Named cases: executed at once, or a no-op that returns 0.
  for (int k : {kGlSlotGetIntegerv, kGlSlotGenTextures, kGlSlotFinish, kGlSlotReadPixels, kGlSlotNewList})
    EXPECT_EQ(compile.slots[k], gcImmediateTable.slots[k]) << GlNameTable[k];
  // All three slots are also listed in kNoSaveFunction, so this loop and the list test have to
  // agree on them.
  for (int k : {kGlSlotGetIntegeri_v, kGlSlotGenVertexShadersEXT, kGlSlotNewBufferRegion})
    EXPECT_EQ(compile.slots[k], gcNoopTable.slots[k]) << GlNameTable[k];
  // Slots store the generic GlProc type, so a typed function must be cast to it before the
  // pointers can be compared. The cast does not change which function is meant.
  EXPECT_EQ(compile.slots[kGlSlotVertex3f], reinterpret_cast<GlProc>(&svVertex3f));
  EXPECT_EQ(compile.slots[kGlSlotCompressedTexSubImage1D], reinterpret_cast<GlProc>(&svCompressedTexImage1D));
  // The no-op of the compile copy returns 0.
  EXPECT_EQ(reinterpret_cast<GlFnGenVertexShadersEXT*>(compile.slots[kGlSlotGenVertexShadersEXT])(3), 0u);
}

// The functions executed at once while a list is compiled, and those with no
// save function, slot by slot.
const int kExecutedWhileCompiling[] = {
    kGlSlotNewList, kGlSlotEndList, kGlSlotDeleteLists, kGlSlotGenLists, kGlSlotFeedbackBuffer,
    kGlSlotSelectBuffer, kGlSlotRenderMode, kGlSlotFinish, kGlSlotFlush, kGlSlotPixelStoref,
    kGlSlotPixelStorei, kGlSlotReadPixels, kGlSlotGetBooleanv, kGlSlotGetClipPlane, kGlSlotGetDoublev,
    kGlSlotGetError, kGlSlotGetFloatv, kGlSlotGetIntegerv, kGlSlotGetLightfv, kGlSlotGetLightiv,
    kGlSlotGetMapdv, kGlSlotGetMapfv, kGlSlotGetMapiv, kGlSlotGetMaterialfv, kGlSlotGetMaterialiv,
    kGlSlotGetPixelMapfv, kGlSlotGetPixelMapuiv, kGlSlotGetPixelMapusv, kGlSlotGetPolygonStipple,
    kGlSlotGetString, kGlSlotGetTexEnvfv, kGlSlotGetTexEnviv, kGlSlotGetTexGendv, kGlSlotGetTexGenfv,
    kGlSlotGetTexGeniv, kGlSlotGetTexImage, kGlSlotGetTexParameterfv, kGlSlotGetTexParameteriv,
    kGlSlotGetTexLevelParameterfv, kGlSlotGetTexLevelParameteriv, kGlSlotIsEnabled, kGlSlotIsList,
    kGlSlotColorPointer, kGlSlotDisableClientState, kGlSlotEdgeFlagPointer, kGlSlotEnableClientState,
    kGlSlotIndexPointer, kGlSlotInterleavedArrays, kGlSlotNormalPointer, kGlSlotTexCoordPointer,
    kGlSlotVertexPointer, kGlSlotAreTexturesResident, kGlSlotDeleteTextures, kGlSlotGenTextures,
    kGlSlotGetPointerv, kGlSlotIsTexture, kGlSlotPopClientAttrib, kGlSlotPushClientAttrib,
    kGlSlotGetColorTable, kGlSlotGetColorTableParameterfv, kGlSlotGetColorTableParameteriv,
    kGlSlotGetConvolutionFilter, kGlSlotGetConvolutionParameterfv, kGlSlotGetConvolutionParameteriv,
    kGlSlotGetSeparableFilter, kGlSlotGetHistogram, kGlSlotGetHistogramParameterfv,
    kGlSlotGetHistogramParameteriv, kGlSlotGetMinmax, kGlSlotGetMinmaxParameterfv,
    kGlSlotGetMinmaxParameteriv, kGlSlotClientActiveTexture, kGlSlotGetCompressedTexImage,
    kGlSlotFogCoordPointer, kGlSlotSecondaryColorPointer, kGlSlotGenQueries, kGlSlotDeleteQueries,
    kGlSlotIsQuery, kGlSlotGetQueryiv, kGlSlotGetQueryObjectiv, kGlSlotGetQueryObjectuiv, kGlSlotBindBuffer,
    kGlSlotDeleteBuffers, kGlSlotGenBuffers, kGlSlotIsBuffer, kGlSlotBufferData, kGlSlotBufferSubData,
    kGlSlotGetBufferSubData, kGlSlotMapBuffer, kGlSlotUnmapBuffer, kGlSlotGetBufferParameteriv,
    kGlSlotGetBufferPointerv, kGlSlotAttachShader, kGlSlotBindAttribLocation, kGlSlotCompileShader,
    kGlSlotCreateProgram, kGlSlotCreateShader, kGlSlotDeleteProgram, kGlSlotDeleteShader, kGlSlotDetachShader,
    kGlSlotDisableVertexAttribArray, kGlSlotEnableVertexAttribArray, kGlSlotGetActiveAttrib,
    kGlSlotGetActiveUniform, kGlSlotGetAttachedShaders, kGlSlotGetAttribLocation, kGlSlotGetProgramiv,
    kGlSlotGetProgramInfoLog, kGlSlotGetShaderiv, kGlSlotGetShaderInfoLog, kGlSlotGetShaderSource,
    kGlSlotGetUniformLocation, kGlSlotGetUniformfv, kGlSlotGetUniformiv, kGlSlotGetVertexAttribdv,
    kGlSlotGetVertexAttribfv, kGlSlotGetVertexAttribiv, kGlSlotGetVertexAttribPointerv, kGlSlotIsProgram,
    kGlSlotIsShader, kGlSlotLinkProgram, kGlSlotShaderSource, kGlSlotValidateProgram,
    kGlSlotVertexAttribPointer, kGlSlotBindBufferRange, kGlSlotBindBufferBase,
    kGlSlotTransformFeedbackVaryings, kGlSlotGetTransformFeedbackVarying, kGlSlotVertexAttribIPointer,
    kGlSlotGetVertexAttribIiv, kGlSlotGetVertexAttribIuiv, kGlSlotGetUniformuiv, kGlSlotBindFragDataLocation,
    kGlSlotGetFragDataLocation, kGlSlotGetTexParameterIiv, kGlSlotGetTexParameterIuiv, kGlSlotGetStringi,
    kGlSlotProgramStringARB, kGlSlotDeleteProgramsARB, kGlSlotGenProgramsARB,
    kGlSlotGetProgramEnvParameterdvARB, kGlSlotGetProgramEnvParameterfvARB,
    kGlSlotGetProgramLocalParameterdvARB, kGlSlotGetProgramLocalParameterfvARB, kGlSlotGetProgramivARB,
    kGlSlotGetProgramStringARB, kGlSlotIsProgramARB, kGlSlotDeleteObjectARB, kGlSlotGetHandleARB,
    kGlSlotGetInfoLogARB, kGlSlotGetObjectParameterfvARB, kGlSlotGetObjectParameterivARB,
    kGlSlotNewObjectBufferATI, kGlSlotIsObjectBufferATI, kGlSlotUpdateObjectBufferATI,
    kGlSlotGetObjectBufferfvATI, kGlSlotGetObjectBufferivATI, kGlSlotFreeObjectBufferATI,
    kGlSlotArrayObjectATI, kGlSlotGetArrayObjectfvATI, kGlSlotGetArrayObjectivATI,
    kGlSlotVariantArrayObjectATI, kGlSlotGetVariantArrayObjectfvATI, kGlSlotGetVariantArrayObjectivATI,
    kGlSlotElementPointerATI, kGlSlotReadBufferRegion, kGlSlotDrawBufferRegion, kGlSlotAddSwapHintRectWIN,
    kGlSlotLockArraysEXT, kGlSlotUnlockArraysEXT, kGlSlotIsRenderbuffer, kGlSlotBindRenderbuffer,
    kGlSlotDeleteRenderbuffers, kGlSlotGenRenderbuffers, kGlSlotRenderbufferStorage,
    kGlSlotGetRenderbufferParameteriv, kGlSlotIsFramebuffer, kGlSlotBindFramebuffer,
    kGlSlotDeleteFramebuffers, kGlSlotGenFramebuffers, kGlSlotCheckFramebufferStatus,
    kGlSlotFramebufferTexture1D, kGlSlotFramebufferTexture2D, kGlSlotFramebufferTexture3D,
    kGlSlotFramebufferRenderbuffer, kGlSlotGetFramebufferAttachmentParameteriv, kGlSlotGenerateMipmap,
    kGlSlotBlitFramebuffer, kGlSlotRenderbufferStorageMultisample, kGlSlotUniformBufferEXT,
    kGlSlotGetUniformBufferSizeEXT, kGlSlotGetUniformOffsetEXT, kGlSlotProgramParameteriARB,
    kGlSlotTexBufferARB, kGlSlotDrawArraysInstancedARB, kGlSlotDrawElementsInstancedARB,
    kGlSlotGetQueryObjecti64vEXT, kGlSlotGetQueryObjectui64vEXT, kGlSlotGetNumOfCounters,
    kGlSlotGetCounterInfo, kGlSlotGenCounters, kGlSlotDeleteCounters, kGlSlotBeginCounter, kGlSlotEndCounter,
    kGlSlotGetCounter, kGlSlotBindBufferOffsetEXT, kGlSlotMapBufferRange, kGlSlotFlushMappedBufferRange,
    kGlSlotBindVertexArray, kGlSlotDeleteVertexArrays, kGlSlotGenVertexArrays, kGlSlotIsVertexArray,
    kGlSlotCopyBufferSubData,
    kGlSlotPrimitiveRestartIndex,
};
// An entry may appear once here and must not appear in kExecutedWhileCompiling as well; the next
// test enforces both. A function that gains a save function has to leave this list.
const int kNoSaveFunction[] = {
    kGlSlotGetBooleani_v, kGlSlotGetIntegeri_v, kGlSlotIsEnabledi, kGlSlotVertexAttribArrayObjectATI,
    kGlSlotGetVertexAttribArrayObjectfvATI, kGlSlotGetVertexAttribArrayObjectivATI, kGlSlotVariantbvEXT,
    kGlSlotVariantsvEXT, kGlSlotVariantivEXT, kGlSlotVariantfvEXT, kGlSlotVariantdvEXT, kGlSlotVariantubvEXT,
    kGlSlotVariantusvEXT, kGlSlotVariantuivEXT, kGlSlotVariantPointerEXT, kGlSlotEnableVariantClientStateEXT,
    kGlSlotDisableVariantClientStateEXT, kGlSlotShaderOp1EXT, kGlSlotShaderOp2EXT, kGlSlotShaderOp3EXT,
    kGlSlotSwizzleEXT, kGlSlotWriteMaskEXT, kGlSlotInsertComponentEXT, kGlSlotExtractComponentEXT,
    kGlSlotGenSymbolsEXT, kGlSlotSetInvariantEXT, kGlSlotSetLocalConstantEXT, kGlSlotBindLightParameterEXT,
    kGlSlotBindMaterialParameterEXT, kGlSlotBindTexGenParameterEXT, kGlSlotBindTextureUnitParameterEXT,
    kGlSlotBindParameterEXT, kGlSlotBeginVertexShaderEXT, kGlSlotEndVertexShaderEXT,
    kGlSlotBindVertexShaderEXT, kGlSlotGenVertexShadersEXT, kGlSlotDeleteVertexShaderEXT,
    kGlSlotIsVariantEnabledEXT, kGlSlotGetVariantBooleanvEXT, kGlSlotGetVariantIntegervEXT,
    kGlSlotGetVariantFloatvEXT, kGlSlotGetVariantPointervEXT, kGlSlotGetInvariantBooleanvEXT,
    kGlSlotGetInvariantIntegervEXT, kGlSlotGetInvariantFloatvEXT, kGlSlotGetLocalConstantBooleanvEXT,
    kGlSlotGetLocalConstantIntegervEXT, kGlSlotGetLocalConstantFloatvEXT, kGlSlotGenFragmentShadersATI,
    kGlSlotBindFragmentShaderATI, kGlSlotDeleteFragmentShaderATI, kGlSlotBeginFragmentShaderATI,
    kGlSlotEndFragmentShaderATI, kGlSlotPassTexCoordATI, kGlSlotSampleMapATI, kGlSlotColorFragmentOp1ATI,
    kGlSlotColorFragmentOp2ATI, kGlSlotColorFragmentOp3ATI, kGlSlotAlphaFragmentOp1ATI,
    kGlSlotAlphaFragmentOp2ATI, kGlSlotAlphaFragmentOp3ATI, kGlSlotSetFragmentShaderConstantATI,
    kGlSlotNewBufferRegion, kGlSlotDeleteBufferRegion, kGlSlotBufferRegionEnabled, kGlSlotGetUniformIndices,
    kGlSlotGetActiveUniformsiv, kGlSlotGetActiveUniformName, kGlSlotGetUniformBlockIndex,
    kGlSlotGetActiveUniformBlockiv, kGlSlotGetActiveUniformBlockName,
};

// Checks the compile copy against the two hand-written lists instead of deriving the groups from
// the tables. This catches what totals miss: if one slot went from executed to recorded and
// another the opposite way, the count would still be 214, but both slots would fail here by name.
TEST_F(GlContextTest, CompileCopyExecutesTheListedSlotsAndNoOpsTheOthersWithoutSaveFunction) {
  // The element count is fixed at compile time, so adding or dropping an entry stops the build
  // until the number is changed too.
  static_assert(sizeof(kExecutedWhileCompiling) / sizeof(int) == 214);
  static_assert(sizeof(kNoSaveFunction) / sizeof(int) == 71);
  std::set<int> executed(std::begin(kExecutedWhileCompiling), std::end(kExecutedWhileCompiling));
  std::set<int> noop(std::begin(kNoSaveFunction), std::end(kNoSaveFunction));
  // A set drops repeated values, so its size shows duplicates the array length hides: 214 entries
  // with one slot written twice give a set of 213.
  ASSERT_EQ(executed.size(), 214u) << "a slot listed twice";
  ASSERT_EQ(noop.size(), 71u) << "a slot listed twice";
  GlContext* gc = create();
  const GlProc* compile = gc->dispatch[kDispatchCompile].slots;
  for (int k = 0; k < kGlSlotCount; ++k) {
    // The lists must not overlap. If a slot stood in both, the first branch below would win and
    // the no-op expectation would be skipped without notice.
    ASSERT_FALSE(executed.count(k) && noop.count(k)) << GlNameTable[k];
    if (executed.count(k)) {
      EXPECT_EQ(compile[k], gcImmediateTable.slots[k]) << GlNameTable[k];
    } else if (noop.count(k)) {
      EXPECT_EQ(compile[k], gcNoopTable.slots[k]) << GlNameTable[k];
    } else {
      // A slot in neither list must differ from both tables. This shows that it is recorded, but
      // not by which function; the comparison with gcSaveTable in the earlier test covers that.
      EXPECT_NE(compile[k], gcImmediateTable.slots[k]) << GlNameTable[k] << " is recorded, not executed";
      EXPECT_NE(compile[k], gcNoopTable.slots[k]) << GlNameTable[k] << " has a save function";
    }
  }
}

// Compares copies A, B and C in two steps: outside the vertex slots all three must match the
// immediate entry, and within them nine sample slots show which function family each copy uses.
TEST_F(GlContextTest, CopiesOfACacheOnContext) {
  GlContext* gc = create();
  // The expected entries below hold only while the vertex cache is on, so the test stops here if
  // the context was created without it.
  ASSERT_EQ(gc->batch.vertexCacheOn, 1);
  const GlProc* a = gc->dispatch[kDispatchA].slots;
  const GlProc* b = gc->dispatch[kDispatchB].slots;
  const GlProc* c = gc->dispatch[kDispatchC].slots;
  for (int k = 0; k < kGlSlotCount; ++k) {
    // Vertex slots are the ones where the copies may differ, so they are left to the table below.
    // With 809 slots and 190 of them skipped, 619 are compared.
    if (vertexSlots().count(k)) continue;
    ASSERT_EQ(a[k], immediateSlot(k)) << GlNameTable[k];
    ASSERT_EQ(b[k], immediateSlot(k)) << GlNameTable[k];
    ASSERT_EQ(c[k], immediateSlot(k)) << GlNameTable[k];
  }
  // One row gives a slot and the entry expected for it in copies A, B and C, in that order.
  struct Expect {
    int slot;
    GlProc a, b, c;
  };
  // In these rows copy A takes the cur functions, except that the Vertex calls are nop. Copy B
  // takes the rec functions, except that Begin shares curBegin with copy A and the two EdgeFlag
  // forms use im. Copy C takes cmp throughout. The exceptions are why Begin, End and EdgeFlag have
  // rows of their own.
  const Expect cases[] = {
      {kGlSlotBegin, reinterpret_cast<GlProc>(&curBegin), reinterpret_cast<GlProc>(&curBegin),
       reinterpret_cast<GlProc>(&cmpBegin)},
      {kGlSlotEnd, reinterpret_cast<GlProc>(&curEnd), reinterpret_cast<GlProc>(&recEnd),
       reinterpret_cast<GlProc>(&cmpEnd)},
      {kGlSlotEdgeFlag, reinterpret_cast<GlProc>(&curEdgeFlag), reinterpret_cast<GlProc>(&imEdgeFlag),
       reinterpret_cast<GlProc>(&cmpEdgeFlag)},
      {kGlSlotEdgeFlagv, reinterpret_cast<GlProc>(&curEdgeFlagv), reinterpret_cast<GlProc>(&imEdgeFlagv),
       reinterpret_cast<GlProc>(&cmpEdgeFlagv)},
      {kGlSlotColor3f, reinterpret_cast<GlProc>(&curColor3f), reinterpret_cast<GlProc>(&recColor3f),
       reinterpret_cast<GlProc>(&cmpColor3f)},
      {kGlSlotVertex3f, reinterpret_cast<GlProc>(&nopVertex3f), reinterpret_cast<GlProc>(&recVertex3f),
       reinterpret_cast<GlProc>(&cmpVertex3f)},
      {kGlSlotVertex4sv, reinterpret_cast<GlProc>(&nopVertex4sv), reinterpret_cast<GlProc>(&recVertex4sv),
       reinterpret_cast<GlProc>(&cmpVertex4sv)},
      {kGlSlotVertexAttrib4usv, reinterpret_cast<GlProc>(&curVertexAttrib4usv),
       reinterpret_cast<GlProc>(&recVertexAttrib4usv), reinterpret_cast<GlProc>(&cmpVertexAttrib4usv)},
      {kGlSlotMultiTexCoord1d, reinterpret_cast<GlProc>(&curMultiTexCoord1d),
       reinterpret_cast<GlProc>(&recMultiTexCoord1d), reinterpret_cast<GlProc>(&cmpMultiTexCoord1d)},
  };
  for (const Expect& e : cases) {
    EXPECT_EQ(a[e.slot], e.a) << GlNameTable[e.slot];
    EXPECT_EQ(b[e.slot], e.b) << GlNameTable[e.slot];
    EXPECT_EQ(c[e.slot], e.c) << GlNameTable[e.slot];
  }
  // Only the 24 vertex forms of copy A hold no-ops.
  int noops = 0;
  // Each comparison adds 0 or 1. The expected 24 is glVertex with 2, 3 or 4 components, in four
  // number types, each by value and by pointer: 3 * 4 * 2.
  for (int k : vertexSlots()) noops += a[k] == gcNoopTable.slots[k];
  EXPECT_EQ(noops, 24);
  // Pins the size of the list itself. Without this, entries lost from it could go unnoticed
  // wherever they are not among the sample rows.
  EXPECT_EQ(vertexSlots().size(), 190u);
}

// Covers a context whose vertex cache is off: copy B then records nothing, and copy A changes its
// Begin entry.
TEST_F(GlContextTest, WithTheCacheOffCopyBIsTheImmediateTable) {
  // The visual has to be changed before create(), because the tables under test are filled for the
  // new context.
  visual_.doubleBuffer = 0;
  GlContext* gc = create();
  // Confirms that the single-buffered visual did turn the cache off; otherwise the checks below
  // would be testing the wrong setup.
  ASSERT_EQ(gc->batch.vertexCacheOn, 0);
  // No vertex slot is skipped this time: copy B must match the immediate entry in every slot,
  // including those that hold rec functions when the cache is on.
  for (int k = 0; k < kGlSlotCount; ++k) ASSERT_EQ(gc->dispatch[kDispatchB].slots[k], immediateSlot(k)) << k;
  // Begin in copy A is imBegin here but curBegin with the cache on, whereas End stays curEnd in
  // both cases.
  EXPECT_EQ(gc->dispatch[kDispatchA].slots[kGlSlotBegin], reinterpret_cast<GlProc>(&imBegin));
  EXPECT_EQ(gc->dispatch[kDispatchA].slots[kGlSlotEnd], reinterpret_cast<GlProc>(&curEnd));
}

// Takes a byte snapshot of the dispatch tables, switches through the copies and compares the bytes
// again, so a switch that patched entries instead of moving the active pointer would fail.
TEST_F(GlContextTest, SwitchingCopiesRewritesNoTable) {
  GlContext* gc = create();
  // Both memcpy and memcmp take their length from this array, so it sets how many tables are
  // covered. A further copy in the context would go unchecked until the array grows.
  GlDispatchTable before[4];
  memcpy(before, gc->dispatch, sizeof(before));
  // Each step selects a different copy from the one before, so a call that did nothing could not
  // pass every round.
  for (int copy : {kDispatchB, kDispatchC, kDispatchCompile, kDispatchA}) {
    gcSetActiveDispatch(gc, copy);
    // The active pointer must point into the context's own table, not at a duplicate with equal
    // contents.
    EXPECT_EQ(gc->activeDispatch, gc->dispatch[copy].slots);
    // Color3f suits this lookup because copies A, B and C hold different functions for it:
    // curColor3f, recColor3f and cmpColor3f. A lookup through a stale copy would return the wrong
    // one.
    EXPECT_EQ(gcActiveEntry(gc, kGlSlotColor3f), gc->dispatch[copy].slots[kGlSlotColor3f]);
  }
  // Compared once after all four switches, so a change made by any of them shows unless a later
  // one undid it.
  EXPECT_EQ(memcmp(before, gc->dispatch, sizeof(before)), 0);
}

}  // namespace
}  // namespace zticd_test
