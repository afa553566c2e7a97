// What goes into each dispatch copy of a context: the one-time completion
// of the save table, and the four fillers of the 190 vertex-attribute slots.
#include "context/gc_layer_calls.h"
#include "context/gc_neighbours.h"
#include "context/gc_vertex_families.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

// Functions that execute at once while a list is compiled: the save table
// holds their immediate function.
constexpr int kSaveExecuteSlots[] = {
    kGlSlotNewList,
    kGlSlotEndList,
    kGlSlotDeleteLists,
    kGlSlotGenLists,
    kGlSlotFeedbackBuffer,
    kGlSlotSelectBuffer,
    kGlSlotRenderMode,
    kGlSlotFinish,
    kGlSlotFlush,
    kGlSlotPixelStoref,
    kGlSlotPixelStorei,
    kGlSlotReadPixels,
    kGlSlotGetBooleanv,
    kGlSlotGetClipPlane,
    kGlSlotGetDoublev,
    kGlSlotGetError,
    kGlSlotGetFloatv,
    kGlSlotGetIntegerv,
    kGlSlotGetLightfv,
    kGlSlotGetLightiv,
    kGlSlotGetMapdv,
    kGlSlotGetMapfv,
    kGlSlotGetMapiv,
    kGlSlotGetMaterialfv,
    kGlSlotGetMaterialiv,
    kGlSlotGetPixelMapfv,
    kGlSlotGetPixelMapuiv,
    kGlSlotGetPixelMapusv,
    kGlSlotGetPolygonStipple,
    kGlSlotGetString,
    kGlSlotGetTexEnvfv,
    kGlSlotGetTexEnviv,
    kGlSlotGetTexGendv,
    kGlSlotGetTexGenfv,
    kGlSlotGetTexGeniv,
    kGlSlotGetTexImage,
    kGlSlotGetTexParameterfv,
    kGlSlotGetTexParameteriv,
    kGlSlotGetTexLevelParameterfv,
    kGlSlotGetTexLevelParameteriv,
    kGlSlotIsEnabled,
    kGlSlotIsList,
    kGlSlotColorPointer,
    kGlSlotDisableClientState,
    kGlSlotEdgeFlagPointer,
    kGlSlotEnableClientState,
    kGlSlotIndexPointer,
    kGlSlotInterleavedArrays,
    kGlSlotNormalPointer,
    kGlSlotTexCoordPointer,
    kGlSlotVertexPointer,
    kGlSlotAreTexturesResident,
    kGlSlotDeleteTextures,
    kGlSlotGenTextures,
    kGlSlotGetPointerv,
    kGlSlotIsTexture,
    kGlSlotPopClientAttrib,
    kGlSlotPushClientAttrib,
    kGlSlotGetColorTable,
    kGlSlotGetColorTableParameterfv,
    kGlSlotGetColorTableParameteriv,
    kGlSlotGetConvolutionFilter,
    kGlSlotGetConvolutionParameterfv,
    kGlSlotGetConvolutionParameteriv,
    kGlSlotGetSeparableFilter,
    kGlSlotGetHistogram,
    kGlSlotGetHistogramParameterfv,
    kGlSlotGetHistogramParameteriv,
    kGlSlotGetMinmax,
    kGlSlotGetMinmaxParameterfv,
    kGlSlotGetMinmaxParameteriv,
    kGlSlotClientActiveTexture,
    kGlSlotGetCompressedTexImage,
    kGlSlotFogCoordPointer,
    kGlSlotSecondaryColorPointer,
    kGlSlotGenQueries,
    kGlSlotDeleteQueries,
    kGlSlotIsQuery,
    kGlSlotGetQueryiv,
    kGlSlotGetQueryObjectiv,
    kGlSlotGetQueryObjectuiv,
    kGlSlotBindBuffer,
    kGlSlotDeleteBuffers,
    kGlSlotGenBuffers,
    kGlSlotIsBuffer,
    kGlSlotBufferData,
    kGlSlotBufferSubData,
    kGlSlotGetBufferSubData,
    kGlSlotMapBuffer,
    kGlSlotUnmapBuffer,
    kGlSlotGetBufferParameteriv,
    kGlSlotGetBufferPointerv,
    kGlSlotAttachShader,
    kGlSlotBindAttribLocation,
    kGlSlotCompileShader,
    kGlSlotCreateProgram,
    kGlSlotCreateShader,
    kGlSlotDeleteProgram,
    kGlSlotDeleteShader,
    kGlSlotDetachShader,
    kGlSlotDisableVertexAttribArray,
    kGlSlotEnableVertexAttribArray,
    kGlSlotGetActiveAttrib,
    kGlSlotGetActiveUniform,
    kGlSlotGetAttachedShaders,
    kGlSlotGetAttribLocation,
    kGlSlotGetProgramiv,
    kGlSlotGetProgramInfoLog,
    kGlSlotGetShaderiv,
    kGlSlotGetShaderInfoLog,
    kGlSlotGetShaderSource,
    kGlSlotGetUniformLocation,
    kGlSlotGetUniformfv,
    kGlSlotGetUniformiv,
    kGlSlotGetVertexAttribdv,
    kGlSlotGetVertexAttribfv,
    kGlSlotGetVertexAttribiv,
    kGlSlotGetVertexAttribPointerv,
    kGlSlotIsProgram,
    kGlSlotIsShader,
    kGlSlotLinkProgram,
    kGlSlotShaderSource,
    kGlSlotValidateProgram,
    kGlSlotVertexAttribPointer,
    kGlSlotBindBufferRange,
    kGlSlotBindBufferBase,
    kGlSlotTransformFeedbackVaryings,
    kGlSlotGetTransformFeedbackVarying,
    kGlSlotVertexAttribIPointer,
    kGlSlotGetVertexAttribIiv,
    kGlSlotGetVertexAttribIuiv,
    kGlSlotGetUniformuiv,
    kGlSlotBindFragDataLocation,
    kGlSlotGetFragDataLocation,
    kGlSlotGetTexParameterIiv,
    kGlSlotGetTexParameterIuiv,
    kGlSlotGetStringi,
    kGlSlotProgramStringARB,
    kGlSlotDeleteProgramsARB,
    kGlSlotGenProgramsARB,
    kGlSlotGetProgramEnvParameterdvARB,
    kGlSlotGetProgramEnvParameterfvARB,
    kGlSlotGetProgramLocalParameterdvARB,
    kGlSlotGetProgramLocalParameterfvARB,
    kGlSlotGetProgramivARB,
    kGlSlotGetProgramStringARB,
    kGlSlotIsProgramARB,
    kGlSlotDeleteObjectARB,
    kGlSlotGetHandleARB,
    kGlSlotGetInfoLogARB,
    kGlSlotGetObjectParameterfvARB,
    kGlSlotGetObjectParameterivARB,
    kGlSlotNewObjectBufferATI,
    kGlSlotIsObjectBufferATI,
    kGlSlotUpdateObjectBufferATI,
    kGlSlotGetObjectBufferfvATI,
    kGlSlotGetObjectBufferivATI,
    kGlSlotFreeObjectBufferATI,
    kGlSlotArrayObjectATI,
    kGlSlotGetArrayObjectfvATI,
    kGlSlotGetArrayObjectivATI,
    kGlSlotVariantArrayObjectATI,
    kGlSlotGetVariantArrayObjectfvATI,
    kGlSlotGetVariantArrayObjectivATI,
    kGlSlotElementPointerATI,
    kGlSlotReadBufferRegion,
    kGlSlotDrawBufferRegion,
    kGlSlotAddSwapHintRectWIN,
    kGlSlotLockArraysEXT,
    kGlSlotUnlockArraysEXT,
    kGlSlotIsRenderbuffer,
    kGlSlotBindRenderbuffer,
    kGlSlotDeleteRenderbuffers,
    kGlSlotGenRenderbuffers,
    kGlSlotRenderbufferStorage,
    kGlSlotGetRenderbufferParameteriv,
    kGlSlotIsFramebuffer,
    kGlSlotBindFramebuffer,
    kGlSlotDeleteFramebuffers,
    kGlSlotGenFramebuffers,
    kGlSlotCheckFramebufferStatus,
    kGlSlotFramebufferTexture1D,
    kGlSlotFramebufferTexture2D,
    kGlSlotFramebufferTexture3D,
    kGlSlotFramebufferRenderbuffer,
    kGlSlotGetFramebufferAttachmentParameteriv,
    kGlSlotGenerateMipmap,
    kGlSlotBlitFramebuffer,
    kGlSlotRenderbufferStorageMultisample,
    kGlSlotUniformBufferEXT,
    kGlSlotGetUniformBufferSizeEXT,
    kGlSlotGetUniformOffsetEXT,
    kGlSlotProgramParameteriARB,
    kGlSlotTexBufferARB,
    kGlSlotDrawArraysInstancedARB,
    kGlSlotDrawElementsInstancedARB,
    kGlSlotGetQueryObjecti64vEXT,
    kGlSlotGetQueryObjectui64vEXT,
    kGlSlotGetNumOfCounters,
    kGlSlotGetCounterInfo,
    kGlSlotGenCounters,
    kGlSlotDeleteCounters,
    kGlSlotBeginCounter,
    kGlSlotEndCounter,
    kGlSlotGetCounter,
    kGlSlotBindBufferOffsetEXT,
    kGlSlotMapBufferRange,
    kGlSlotFlushMappedBufferRange,
    kGlSlotBindVertexArray,
    kGlSlotDeleteVertexArrays,
    kGlSlotGenVertexArrays,
    kGlSlotIsVertexArray,
    kGlSlotCopyBufferSubData,
    kGlSlotPrimitiveRestartIndex
};
// The count catches a line dropped or added by mistake, since a dropped slot would keep whatever
// gcSaveTable held before. It counts elements only: naming one slot twice in place of another
// still gives 214 and compiles. Change the number together with the list.
static_assert(sizeof(kSaveExecuteSlots) / sizeof(int) == 214);

// Functions with no save function: the save table holds their no-op, which
// returns 0 and takes their arguments.
constexpr int kSaveNoopSlots[] = {
    kGlSlotGetBooleani_v,
    kGlSlotGetIntegeri_v,
    kGlSlotIsEnabledi,
    kGlSlotVertexAttribArrayObjectATI,
    kGlSlotGetVertexAttribArrayObjectfvATI,
    kGlSlotGetVertexAttribArrayObjectivATI,
    kGlSlotVariantbvEXT,
    kGlSlotVariantsvEXT,
    kGlSlotVariantivEXT,
    kGlSlotVariantfvEXT,
    kGlSlotVariantdvEXT,
    kGlSlotVariantubvEXT,
    kGlSlotVariantusvEXT,
    kGlSlotVariantuivEXT,
    kGlSlotVariantPointerEXT,
    kGlSlotEnableVariantClientStateEXT,
    kGlSlotDisableVariantClientStateEXT,
    kGlSlotShaderOp1EXT,
    kGlSlotShaderOp2EXT,
    kGlSlotShaderOp3EXT,
    kGlSlotSwizzleEXT,
    kGlSlotWriteMaskEXT,
    kGlSlotInsertComponentEXT,
    kGlSlotExtractComponentEXT,
    kGlSlotGenSymbolsEXT,
    kGlSlotSetInvariantEXT,
    kGlSlotSetLocalConstantEXT,
    kGlSlotBindLightParameterEXT,
    kGlSlotBindMaterialParameterEXT,
    kGlSlotBindTexGenParameterEXT,
    kGlSlotBindTextureUnitParameterEXT,
    kGlSlotBindParameterEXT,
    kGlSlotBeginVertexShaderEXT,
    kGlSlotEndVertexShaderEXT,
    kGlSlotBindVertexShaderEXT,
    kGlSlotGenVertexShadersEXT,
    kGlSlotDeleteVertexShaderEXT,
    kGlSlotIsVariantEnabledEXT,
    kGlSlotGetVariantBooleanvEXT,
    kGlSlotGetVariantIntegervEXT,
    kGlSlotGetVariantFloatvEXT,
    kGlSlotGetVariantPointervEXT,
    kGlSlotGetInvariantBooleanvEXT,
    kGlSlotGetInvariantIntegervEXT,
    kGlSlotGetInvariantFloatvEXT,
    kGlSlotGetLocalConstantBooleanvEXT,
    kGlSlotGetLocalConstantIntegervEXT,
    kGlSlotGetLocalConstantFloatvEXT,
    kGlSlotGenFragmentShadersATI,
    kGlSlotBindFragmentShaderATI,
    kGlSlotDeleteFragmentShaderATI,
    kGlSlotBeginFragmentShaderATI,
    kGlSlotEndFragmentShaderATI,
    kGlSlotPassTexCoordATI,
    kGlSlotSampleMapATI,
    kGlSlotColorFragmentOp1ATI,
    kGlSlotColorFragmentOp2ATI,
    kGlSlotColorFragmentOp3ATI,
    kGlSlotAlphaFragmentOp1ATI,
    kGlSlotAlphaFragmentOp2ATI,
    kGlSlotAlphaFragmentOp3ATI,
    kGlSlotSetFragmentShaderConstantATI,
    kGlSlotNewBufferRegion,
    kGlSlotDeleteBufferRegion,
    kGlSlotBufferRegionEnabled,
    kGlSlotGetUniformIndices,
    kGlSlotGetActiveUniformsiv,
    kGlSlotGetActiveUniformName,
    kGlSlotGetUniformBlockIndex,
    kGlSlotGetActiveUniformBlockiv,
    kGlSlotGetActiveUniformBlockName
};
// A slot belongs in at most one of the two lists. gcInitSaveTable applies this one second, so a
// slot named in both would end up with the no-op. A slot in neither keeps the entry gcSaveTable
// already has.
static_assert(sizeof(kSaveNoopSlots) / sizeof(int) == 71);

// Pairs an index into a dispatch table with the function to store there. GlProc is just a common
// type for storage: the call has to go through the function's real type, so an entry must have the
// same parameters and return type as the GL function that owns the slot.
struct VertexSlotEntry {
  int slot;
  GlProc entry;
};

// Must equal the number of GL_FUNC lines in gc_vertex_slots.inc. A longer list does not compile,
// but a shorter one does: the tail of each table is then zero-filled, and writeEntries would store
// a null entry in slot 0.
constexpr int kVertexSlotCount = 190;

// ZT_PICK(Family, Name): ZT_<Family>_OTHER_<Name> when it is defined (it
// expands to a leading comma, which moves its entry into the second
// argument), else <family><Name>.
#define ZT_SECOND(a, b, ...) b
// The extra level is needed because arguments are macro-expanded here, before ZT_SECOND counts
// them. For Begin, ZT_REC_OTHER_Begin becomes an empty first argument plus &curBegin, so the
// second argument is curBegin and recBegin slides into the ignored rest. For Vertex2d no such
// macro exists, the unexpanded name stays as the first argument, and the second is recVertex2d.
#define ZT_SELECT(...) ZT_SECOND(__VA_ARGS__)

// Recording: Begin keeps curBegin; EdgeFlag and EdgeFlagv keep their
// immediate functions.
#define ZT_REC_OTHER_Begin , reinterpret_cast<GlProc>(&curBegin)
// The discarded choice vanishes in the preprocessor, so no recEdgeFlag has to be declared for this
// name.
#define ZT_REC_OTHER_EdgeFlag , reinterpret_cast<GlProc>(&imEdgeFlag)
#define ZT_REC_OTHER_EdgeFlagv , reinterpret_cast<GlProc>(&imEdgeFlagv)
// The trailing ~ is never used as code. It gives the variadic part of ZT_SECOND an argument when
// no exception is defined and there are just two real ones.
#define ZT_REC_ENTRY(Name) ZT_SELECT(ZT_REC_OTHER_##Name, reinterpret_cast<GlProc>(&rec##Name), ~)

// Current values: a vertex outside glBegin/glEnd does nothing but take its
// arguments.
#define ZT_CUR_OTHER_Vertex2d , reinterpret_cast<GlProc>(&nopVertex2d)
// One line for each of the 24 glVertex forms: 2, 3 or 4 components, four types, by value or by
// pointer. Without its line, a form would fall back to the cur<Name> function, curVertex2d for the
// next one. Each nop function must match the parameters of its own form, as it is reached through
// the same slot.
#define ZT_CUR_OTHER_Vertex2dv , reinterpret_cast<GlProc>(&nopVertex2dv)
#define ZT_CUR_OTHER_Vertex2f , reinterpret_cast<GlProc>(&nopVertex2f)
#define ZT_CUR_OTHER_Vertex2fv , reinterpret_cast<GlProc>(&nopVertex2fv)
#define ZT_CUR_OTHER_Vertex2i , reinterpret_cast<GlProc>(&nopVertex2i)
#define ZT_CUR_OTHER_Vertex2iv , reinterpret_cast<GlProc>(&nopVertex2iv)
#define ZT_CUR_OTHER_Vertex2s , reinterpret_cast<GlProc>(&nopVertex2s)
#define ZT_CUR_OTHER_Vertex2sv , reinterpret_cast<GlProc>(&nopVertex2sv)
#define ZT_CUR_OTHER_Vertex3d , reinterpret_cast<GlProc>(&nopVertex3d)
#define ZT_CUR_OTHER_Vertex3dv , reinterpret_cast<GlProc>(&nopVertex3dv)
#define ZT_CUR_OTHER_Vertex3f , reinterpret_cast<GlProc>(&nopVertex3f)
#define ZT_CUR_OTHER_Vertex3fv , reinterpret_cast<GlProc>(&nopVertex3fv)
#define ZT_CUR_OTHER_Vertex3i , reinterpret_cast<GlProc>(&nopVertex3i)
#define ZT_CUR_OTHER_Vertex3iv , reinterpret_cast<GlProc>(&nopVertex3iv)
#define ZT_CUR_OTHER_Vertex3s , reinterpret_cast<GlProc>(&nopVertex3s)
#define ZT_CUR_OTHER_Vertex3sv , reinterpret_cast<GlProc>(&nopVertex3sv)
#define ZT_CUR_OTHER_Vertex4d , reinterpret_cast<GlProc>(&nopVertex4d)
#define ZT_CUR_OTHER_Vertex4dv , reinterpret_cast<GlProc>(&nopVertex4dv)
#define ZT_CUR_OTHER_Vertex4f , reinterpret_cast<GlProc>(&nopVertex4f)
#define ZT_CUR_OTHER_Vertex4fv , reinterpret_cast<GlProc>(&nopVertex4fv)
#define ZT_CUR_OTHER_Vertex4i , reinterpret_cast<GlProc>(&nopVertex4i)
#define ZT_CUR_OTHER_Vertex4iv , reinterpret_cast<GlProc>(&nopVertex4iv)
#define ZT_CUR_OTHER_Vertex4s , reinterpret_cast<GlProc>(&nopVertex4s)
#define ZT_CUR_OTHER_Vertex4sv , reinterpret_cast<GlProc>(&nopVertex4sv)
// Names without an exception above take their cur function, so Begin resolves to curBegin here
// without a line of its own.
#define ZT_CUR_ENTRY(Name) ZT_SELECT(ZT_CUR_OTHER_##Name, reinterpret_cast<GlProc>(&cur##Name), ~)

// The entry tables are const and not constexpr because reinterpret_cast is not allowed in a
// constant expression. All of them are generated from the same include, so they cover the same
// slots in the same order, and a name added there needs a function in each family or an exception
// macro.
const VertexSlotEntry kRecordingEntries[kVertexSlotCount] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) {slot, ZT_REC_ENTRY(Name)},
#include "context/gc_vertex_slots.inc"
#undef GL_FUNC
};

// This family has no exceptions: each name in the include, Begin and the edge flags too, needs its
// own cmp function.
const VertexSlotEntry kComparingEntries[kVertexSlotCount] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) {slot, reinterpret_cast<GlProc>(&cmp##Name)},
#include "context/gc_vertex_slots.inc"
#undef GL_FUNC
};

// Differs from the recording table in more than the prefix: the glVertex forms become no-ops here,
// while the edge flags go to their cur functions and not to the immediate ones.
const VertexSlotEntry kCurrentValueEntries[kVertexSlotCount] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) {slot, ZT_CUR_ENTRY(Name)},
#include "context/gc_vertex_slots.inc"
#undef GL_FUNC
};

// Slot numbers alone are enough for the immediate path, whose functions are looked up in
// gcImmediateTable at the time of the call.
constexpr int kVertexSlots[kVertexSlotCount] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) slot,
#include "context/gc_vertex_slots.inc"
#undef GL_FUNC
};

// Overwrites the listed slots and leaves the others alone. The array is taken by reference so that
// its length stays part of the type: the loop needs no count, and a table of another size is
// rejected by the compiler. The slots pointer must be the start of a whole dispatch table, because
// e.slot is an index into the full table and not a position among the 190.
void writeEntries(GlProc* slots, const VertexSlotEntry (&entries)[kVertexSlotCount]) {
  for (const VertexSlotEntry& e : entries) slots[e.slot] = e.entry;
}

}  // namespace

// Changes the shared gcSaveTable in place, with no context involved. gcImmediateTable and
// gcNoopTable must be filled before this runs, because their entries are copied by value: a later
// change to either does not reach the save table, and a copy taken of the save table beforehand
// lacks these entries.
void gcInitSaveTable() {
  // Source and destination use the same index, so glGetError, for example, reaches the same
  // function whether or not a list is being compiled.
  for (int slot : kSaveExecuteSlots) gcSaveTable.slots[slot] = gcImmediateTable.slots[slot];
  for (int slot : kSaveNoopSlots) gcSaveTable.slots[slot] = gcNoopTable.slots[slot];
}

// Puts back the plain immediate functions in the slots the three fillers below overwrite. Since
// all four write the same set of slots, they can follow one another in any order without a reset
// between them, and the last one decides.
void gcInstallImmediateVertexPath(GlProc* slots) {
  for (int slot : kVertexSlots) slots[slot] = gcImmediateTable.slots[slot];
}

// Only the table passed in changes. Which copy is active is a separate matter, handled by the
// offset switches, so filling the active copy takes effect with the next call made through it.
void gcInstallRecordingVertexPath(GlProc* slots) { writeEntries(slots, kRecordingEntries); }
void gcInstallComparingVertexPath(GlProc* slots) { writeEntries(slots, kComparingEntries); }
// After this, Begin in the given table is curBegin and glVertex calls are swallowed, which suits a
// copy used outside glBegin/glEnd and not one used inside.
void gcInstallCurrentValueVertexPath(GlProc* slots) { writeEntries(slots, kCurrentValueEntries); }

// Sends immediate-mode calls straight to the im functions. Copy B gets all the vertex slots,
// whereas in copy A only Begin is replaced and the other vertex entries stay as they are.
void gcInstallCacheOffDispatch(GlContext* gc) {
  // Copies A and B of a forward-compatible context hold the core entries. Writing immediate
  // functions over them would bring back calls that context has to refuse, so
  // gc->forwardCompatible must already be set when this is called.
  if (gc->forwardCompatible) return;
  gcInstallImmediateVertexPath(gc->dispatch[kDispatchB].slots);
  // Copy A is the one gcSwitchToOutsideDispatch selects, so this is the Begin that starts a
  // primitive from outside.
  gc->dispatch[kDispatchA].slots[kGlSlotBegin] = reinterpret_cast<GlProc>(&imBegin);
}

// Puts the gcValidateArrays functions in front of four draw calls, in copy A alone.
// DrawRangeElements is not among them and keeps its entry, as does every slot of copy B.
void gcInstallValidatingDrawEntries(GlContext* gc) {
  // Here the entries at stake are the core draw wrappers, which refuse GL_QUADS, GL_QUAD_STRIP and
  // GL_POLYGON. Replacing them would drop that check.
  if (gc->forwardCompatible) return;
  GlProc* a = gc->dispatch[kDispatchA].slots;
  a[kGlSlotDrawArrays] = reinterpret_cast<GlProc>(&gcValidateArraysDrawArrays);
  a[kGlSlotDrawElements] = reinterpret_cast<GlProc>(&gcValidateArraysDrawElements);
  // The slot name ends in ARB and the function name does not; the parameters still have to match
  // those of the slot.
  a[kGlSlotDrawArraysInstancedARB] = reinterpret_cast<GlProc>(&gcValidateArraysDrawArraysInstanced);
  a[kGlSlotDrawElementsInstancedARB] = reinterpret_cast<GlProc>(&gcValidateArraysDrawElementsInstanced);
}

}  // namespace zticd
