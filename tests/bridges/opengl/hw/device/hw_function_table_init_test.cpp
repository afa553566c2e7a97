// The back end's function table: which operation each slot holds after
// hwInitFunctionTable, which slots keep the GL core's default, and that the
// placeholders of operations still pending behave like the default they
// replace while the no-op entries ignore what they are given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <type_traits>

#include "hw/device/hw_backend_ops.h"
#include "hw/draw/hw_draw_slots.h"
#include "hw/present/hw_drawables.h"
#include "hw/textures/hw_textures.h"
#include "hw/draw/hw_transform_feedback.h"
#include "hw/textures/hw_texture_copies.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "hw/device/hw_caps.h"
#include "hw/draw/hw_capture_flush.h"
#include "hw/device/hw_context.h"
#include "hw/queries/hw_counters.h"
#include "hw/state/hw_validate_state.h"
#include "hw/device/hw_adapter_queries.h"
#include "hw/device/hw_make_current.h"
#include "hw/buffers/hw_buffer_objects.h"
#include "hw/buffers/hw_buffer_regions.h"
#include "hw/pixels/hw_clears.h"
#include "hw/present/hw_present.h"
#include "hw/programs/hw_arb_programs.h"
#include "bridges/opengl/hw/zero_argument_call.h"
#include "hw/device/hw_function_table.h"
#include "context/gl_context.h"

namespace zticd {
namespace {

// Treats the back end's function table as 211 pointer-sized words and checks it in three ways.
// Filling a table that holds a byte pattern shows which slots are written and with what;
// initialising two contexts shows that the result does not depend on the earlier contents; calling
// entries through their slot's own type shows how no-ops and placeholders behave. The slot number
// is the key that joins the expected rows, the raw words and the recorded calls. The list of
// pending names decides which entries besides the no-ops may be called.
template <typename T>
uintptr_t word(T fn) {
  return reinterpret_cast<uintptr_t>(fn);
}

// One expected entry of the table. The address is compared with the table word, while the text is
// matched against the pending names and the hwNoop prefix. The compiler does not tie the two
// together, so both must be changed when a slot gets another operation.
struct SlotRow {
  int slot;
  const char* op;
  uintptr_t installed;
};

// Every slot the back end writes, and what it writes there.
std::vector<SlotRow> assignedSlots() {
  // A function may fill several slots, as hwFlush does in 128 and 129, so slots are unique here
  // but names are not. The casts in rows 7 and 9 pick one overload of hwNoPixelPath each; without
  // them the address would be ambiguous. Slot 5 has no row because it is written with null, which
  // the fill test checks apart.
  return {
      {0, "hwMakeCurrent", word(&hwMakeCurrent)},
      {1, "hwLoseCurrent", word(&hwLoseCurrent)},
      {2, "hwDestroyContext", word(&hwDestroyContext)},
      {3, "hwShareLists", word(&hwShareLists)},
      {4, "hwChooseVersionStrings", word(&hwChooseVersionStrings)},
      {6, "hwFlushVertexBatch", word(&hwFlushVertexBatch)},
      {7, "hwNoPixelPath", word(static_cast<HwDrawPixelsProc>(&hwNoPixelPath))},
      {8, "hwReadPixels", word(&hwReadPixels)},
      {9, "hwNoPixelPath", word(static_cast<HwCopyPixelsProc>(&hwNoPixelPath))},
      {10, "hwBitmap", word(&hwBitmap)},
      {11, "hwNoop2", word(&hwNoop2)},
      {12, "hwAttachDrawable", word(&hwAttachDrawable)},
      {13, "hwNoop1", word(&hwNoop1)},
      {14, "hwUpdateDrawReadBuffers", word(&hwUpdateDrawReadBuffers)},
      {15, "hwMarkStateDirty", word(&hwMarkStateDirty)},
      {16, "hwNoop2", word(&hwNoop2)},
      {17, "hwEnumWindowMonitors", word(&hwEnumWindowMonitors)},
      {19, "hwPrepareDraw", word(&hwPrepareDraw)},
      {20, "hwSelectDrawEncoder", word(&hwSelectDrawEncoder)},
      {21, "hwPrepareInstance", word(&hwPrepareInstance)},
      {22, "hwFinishDraws", word(&hwFinishDraws)},
      {23, "hwSubmitDraws", word(&hwSubmitDraws)},
      {26, "hwBeginPixelOp", word(&hwBeginPixelOp)},
      {27, "hwEndPixelOp", word(&hwEndPixelOp)},
      {28, "hwRasterPosBegin", word(&hwRasterPosBegin)},
      {29, "hwRasterPosEnd", word(&hwRasterPosEnd)},
      {30, "hwValidateState", word(&hwValidateState)},
      {31, "hwReleaseVertexArrayResource", word(&hwReleaseVertexArrayResource)},
      {32, "hwCallArrayHook", word(&hwCallArrayHook)},
      {33, "hwDrawBuffer", word(&hwDrawBuffer)},
      {34, "hwDrawBuffer", word(&hwDrawBuffer)},
      {35, "hwReadBuffer", word(&hwReadBuffer)},
      {37, "hwNoop1", word(&hwNoop1)},
      {38, "hwNoop1", word(&hwNoop1)},
      {39, "hwNoop2", word(&hwNoop2)},
      {40, "hwNoop1", word(&hwNoop1)},
      {41, "hwNoop1", word(&hwNoop1)},
      {42, "hwNoop1", word(&hwNoop1)},
      {46, "hwNoop1", word(&hwNoop1)},
      {47, "hwNoop1", word(&hwNoop1)},
      {48, "hwNoop1", word(&hwNoop1)},
      {66, "hwBindTexture", word(&hwBindTexture)},
      {67, "hwReleaseTexture", word(&hwReleaseTexture)},
      {68, "hwGetTexParameter", word(&hwGetTexParameter)},
      {69, "hwValidateTexture", word(&hwValidateTexture)},
      {70, "hwNoop8", word(&hwNoop8)},
      {71, "hwNoop5", word(&hwNoop5)},
      {72, "hwGetImplementationValue", word(&hwGetImplementationValue)},
      {73, "hwTexImagePrepare", word(&hwTexImagePrepare)},
      {74, "hwTexImage1D3D", word(&hwTexImage1D3D)},
      {75, "hwTexImage2D", word(&hwTexImage2D)},
      {76, "hwTexImage1D3D", word(&hwTexImage1D3D)},
      {77, "hwNoop3", word(&hwNoop3)},
      {78, "hwTexImage2D", word(&hwTexImage2D)},
      {79, "hwNoop3", word(&hwNoop3)},
      {80, "hwCopyTexImage1D", word(&hwCopyTexImage1D)},
      {81, "hwCopyTexImage2D", word(&hwCopyTexImage2D)},
      {82, "hwTexSubImage1D", word(&hwTexSubImage1D)},
      {83, "hwTexSubImage2D", word(&hwTexSubImage2D)},
      {84, "hwTexSubImage3D", word(&hwTexSubImage3D)},
      {85, "hwNoop6", word(&hwNoop6)},
      {86, "hwCompressedTexSubImage", word(&hwCompressedTexSubImage)},
      {87, "hwCompressedTexSubImage1D", word(&hwCompressedTexSubImage1D)},
      {88, "hwCopyTexSubImage1D", word(&hwCopyTexSubImage1D)},
      {89, "hwCopyTexSubImage2D", word(&hwCopyTexSubImage2D)},
      {90, "hwCopyTexSubImage3D", word(&hwCopyTexSubImage3D)},
      {91, "hwNoop2", word(&hwNoop2)},
      {92, "hwNoop2", word(&hwNoop2)},
      {93, "hwTexImageUpdate", word(&hwTexImageUpdate)},
      {95, "hwNoop3", word(&hwNoop3)},
      {96, "hwNoop6", word(&hwNoop6)},
      {97, "hwNoop4", word(&hwNoop4)},
      {98, "hwNoop5", word(&hwNoop5)},
      {99, "hwNoop2", word(&hwNoop2)},
      {100, "hwNoop4", word(&hwNoop4)},
      {102, "hwNoopFilter", word(&hwNoopFilter)},
      {103, "hwNoopFilter", word(&hwNoopFilter)},
      {104, "hwNoopSeparableFilter", word(&hwNoopSeparableFilter)},
      {105, "hwNoop6", word(&hwNoop6)},
      {106, "hwNoop7", word(&hwNoop7)},
      {107, "hwBindBuffer", word(&hwBindBuffer)},
      {108, "hwBufferData", word(&hwBufferData)},
      {109, "hwBufferSubData", word(&hwBufferSubData)},
      {110, "hwMapBuffer", word(&hwMapBuffer)},
      {111, "hwUnmapBuffer", word(&hwUnmapBuffer)},
      {112, "hwDeleteBuffer", word(&hwDeleteBuffer)},
      {113, "hwGetBufferSubData", word(&hwGetBufferSubData)},
      {114, "hwCopyBufferSubData", word(&hwCopyBufferSubData)},
      {115, "hwMapBufferRange", word(&hwMapBufferRange)},
      {116, "hwNoop2", word(&hwNoop2)},
      {121, "hwSyncBufferForMap", word(&hwSyncBufferForMap)},
      {122, "hwBeginQuery", word(&hwBeginQuery)},
      {123, "hwEndQuery", word(&hwEndQuery)},
      {124, "hwGetQueryResult", word(&hwGetQueryResult)},
      {125, "hwDeleteQuery", word(&hwDeleteQuery)},
      {126, "hwBeginConditionalRender", word(&hwBeginConditionalRender)},
      {127, "hwEndConditionalRender", word(&hwEndConditionalRender)},
      {128, "hwFlush", word(&hwFlush)},
      {129, "hwFlush", word(&hwFlush)},
      {130, "hwClear", word(&hwClear)},
      {131, "hwClearBuffer", word(&hwClearBuffer)},
      {132, "hwClearBufferfi", word(&hwClearBufferfi)},
      {133, "hwAccum", word(&hwAccum)},
      {134, "hwProgramString", word(&hwProgramString)},
      {135, "hwBindProgram", word(&hwBindProgram)},
      {136, "hwDeleteProgram", word(&hwDeleteProgram)},
      {137, "glslHwValidateProgram", word(&glslHwValidateProgram)},
      {138, "glslHwBuildProgram", word(&glslHwBuildProgram)},
      {139, "glslHwHasProgram", word(&glslHwHasProgram)},
      {140, "glslHwDeleteProgram", word(&glslHwDeleteProgram)},
      {141, "glslHwReleaseProgram", word(&glslHwReleaseProgram)},
      {142, "hwCreateUniformStorage", word(&hwCreateUniformStorage)},
      {143, "hwReleaseUniformStorage", word(&hwReleaseUniformStorage)},
      {144, "hwUpdateUniformStorage", word(&hwUpdateUniformStorage)},
      {145, "afsHwBuildShader", word(&afsHwBuildShader)},
      {146, "evsHwFreeShader", word(&evsHwFreeShader)},
      {147, "afsHwResetFragmentShader", word(&afsHwResetFragmentShader)},
      {148, "afsHwEndFragmentShader", word(&afsHwEndFragmentShader)},
      {149, "afsHwPassTexCoord", word(&afsHwPassTexCoord)},
      {150, "afsHwSampleMap", word(&afsHwSampleMap)},
      {151, "afsHwColorFragmentOp1", word(&afsHwColorFragmentOp1)},
      {152, "afsHwColorFragmentOp2", word(&afsHwColorFragmentOp2)},
      {153, "afsHwColorFragmentOp3", word(&afsHwColorFragmentOp3)},
      {154, "afsHwAlphaFragmentOp1", word(&afsHwAlphaFragmentOp1)},
      {155, "afsHwAlphaFragmentOp2", word(&afsHwAlphaFragmentOp2)},
      {156, "afsHwAlphaFragmentOp3", word(&afsHwAlphaFragmentOp3)},
      {157, "afsHwSetFragmentShaderConstant", word(&afsHwSetFragmentShaderConstant)},
      {158, "evsHwResetVertexShader", word(&evsHwResetVertexShader)},
      {159, "evsHwEndVertexShader", word(&evsHwEndVertexShader)},
      {160, "evsHwBuildShader", word(&evsHwBuildShader)},
      {161, "evsHwFreeShader", word(&evsHwFreeShader)},
      {162, "evsHwSwizzle", word(&evsHwSwizzle)},
      {163, "evsHwWriteMask", word(&evsHwWriteMask)},
      {164, "evsHwGenSymbols", word(&evsHwGenSymbols)},
      {165, "evsHwBindLightParameter", word(&evsHwBindLightParameter)},
      {166, "evsHwBindMaterialParameter", word(&evsHwBindMaterialParameter)},
      {167, "evsHwBindTexGenParameter", word(&evsHwBindTexGenParameter)},
      {168, "evsHwBindTextureUnitParameter", word(&evsHwBindTextureUnitParameter)},
      {169, "evsHwBindParameter", word(&evsHwBindParameter)},
      {170, "evsHwSetLocalConstant", word(&evsHwSetLocalConstant)},
      {171, "hwBindDrawFramebuffer", word(&hwBindDrawFramebuffer)},
      {172, "hwBindReadFramebuffer", word(&hwBindReadFramebuffer)},
      {173, "hwCreateRenderbufferStorage", word(&hwCreateRenderbufferStorage)},
      {174, "hwReleaseRenderbuffer", word(&hwReleaseRenderbuffer)},
      {175, "hwValidateRenderbuffer", word(&hwValidateRenderbuffer)},
      {176, "hwBlitFramebuffer", word(&hwBlitFramebuffer)},
      {177, "hwTextureAttachmentChanged", word(&hwTextureAttachmentChanged)},
      {178, "hwRenderbufferAttachmentChanged", word(&hwRenderbufferAttachmentChanged)},
      {179, "hwCheckFramebufferStatus", word(&hwCheckFramebufferStatus)},
      {180, "hwNewBufferRegion", word(&hwNewBufferRegion)},
      {181, "hwDeleteBufferRegion", word(&hwDeleteBufferRegion)},
      {182, "hwReadBufferRegion", word(&hwReadBufferRegion)},
      {183, "hwDrawBufferRegion", word(&hwDrawBufferRegion)},
      {184, "hwQueryAdapterValue", word(&hwQueryAdapterValue)},
      {185, "hwBindTexImage", word(&hwBindTexImage)},
      {186, "hwReleaseTexImage", word(&hwReleaseTexImage)},
      {187, "hwTexBuffer", word(&hwTexBuffer)},
      {188, "hwLockSurfaceForSoftware", word(&hwLockSurfaceForSoftware)},
      {189, "hwUnlockSurfaceForSoftware", word(&hwUnlockSurfaceForSoftware)},
      {190, "hwReleaseArrayObject", word(&hwReleaseArrayObject)},
      {191, "hwNoop1", word(&hwNoop1)},
      {192, "hwGetAdapterInfo", word(&hwGetAdapterInfo)},
      {194, "hwChooseTexFormatPair", word(&hwChooseTexFormatPair)},
      {195, "hwGetNumOfCounters", word(&hwGetNumOfCounters)},
      {196, "hwGetCounterInfo", word(&hwGetCounterInfo)},
      {197, "hwNoop2", word(&hwNoop2)},
      {198, "hwReleaseCounter", word(&hwReleaseCounter)},
      {199, "hwBeginCounter", word(&hwBeginCounter)},
      {200, "hwEndCounter", word(&hwEndCounter)},
      {201, "hwGetCounter", word(&hwGetCounter)},
      {202, "hwGetCounterValue", word(&hwGetCounterValue)},
      {203, "hwBeginTransformFeedback", word(&hwBeginTransformFeedback)},
      {204, "hwEndTransformFeedback", word(&hwEndTransformFeedback)},
      {205, "hwTransformFeedbackPreDraw", word(&hwTransformFeedbackPreDraw)},
      {206, "hwTransformFeedbackPostDraw", word(&hwTransformFeedbackPostDraw)},
      {207, "hwGetSharingAdapter", word(&hwGetSharingAdapter)},
      {208, "hwLookupSharedBuffer", word(&hwLookupSharedBuffer)},
      {209, "hwLookupSharedTexture", word(&hwLookupSharedTexture)},
      {210, "hwLookupSharedRenderbuffer", word(&hwLookupSharedRenderbuffer)},
  };
}

// Slots the back end leaves to the GL core (18 is the HwContext, written
// before the table is filled).
const int kUntouchedSlots[] = {18, 24, 25, 36, 43, 44, 45, 49, 50, 51, 52, 53, 54, 55, 56, 57,
                               58, 59, 60, 61, 62, 63, 64, 65, 94, 101, 117, 118, 119, 120, 193};

// Must repeat the byte used in the memset of the fill test. The cast cuts the constant to the
// pointer width, so it also matches where a pointer has 32 bits.
const uintptr_t kFill = static_cast<uintptr_t>(0xA5A5A5A5A5A5A5A5ull);

// Reading the table as an array works only while every member, including the nested device part,
// takes one pointer-sized word with no padding between them.
const uintptr_t* words(const HwFunctionTable& table) { return reinterpret_cast<const uintptr_t*>(&table); }

// Builds the set from the same list of pending operations that is kept in the .inc file. The macro
// turns each line into its quoted name and drops the signature and result, so an operation removed
// from that list leaves the set without an edit here.
std::set<std::string> pendingNames() {
  return {
#define HW_PENDING_OP(Name, Ret, types, result) #Name,
#include "hw/pending/hw_ops_pending.inc"
#undef HW_PENDING_OP
  };
}

TEST(HwFunctionTableInit, EverySlotHoldsItsOperationAndTheRestKeepTheirDefault) {
  HwFunctionTable table;
  // The pattern stands in for the GL core's defaults: a slot that the fill leaves alone still
  // reads kFill afterwards, whereas a default could be mistaken for a written value.
  memset(&table, 0xA5, sizeof(table));
  hwFillFunctionTable(&table);
  const uintptr_t* w = words(table);

  const std::vector<SlotRow> rows = assignedSlots();
  // Each row is checked on its own, so a lost row would merely shrink the test. The count catches
  // that, and the ASSERT ends the test before the checks that build on the rows.
  ASSERT_EQ(rows.size(), 179u);
  for (const SlotRow& row : rows) EXPECT_EQ(w[row.slot], row.installed) << "slot " << row.slot << " " << row.op;
  // The draw routine word is cleared: no draw is pending in a new context.
  EXPECT_EQ(w[5], 0u);
  // Slot 18 is among these: the fill must keep the context pointer that was stored there earlier.
  for (int slot : kUntouchedSlots) EXPECT_EQ(w[slot], kFill) << "slot " << slot;

  int written = 0;
  for (int slot = 0; slot < 211; ++slot) written += w[slot] != kFill;
  // 179 rows plus the cleared slot 5 make 180, and with the 31 untouched slots that gives all 211.
  // A slot that is written but stands in neither list raises this count.
  EXPECT_EQ(written, 180);

  // Each operation named by the table either exists or is a pending
  // placeholder; each pending line is installed somewhere.
  const std::set<std::string> pending = pendingNames();
  std::set<std::string> installed;
  for (const SlotRow& row : rows) installed.insert(row.op);
  // Only the pending side needs a check at run time. That each named operation exists is held by
  // the build, since assignedSlots takes its address. A pending name without a row is a
  // placeholder that no slot uses.
  for (const std::string& name : pending) EXPECT_EQ(installed.count(name), 1u) << name << " is pending but not installed";
}

// A context created on any adapter gets the same words: filling over two
// different prior tables gives identical tables apart from slot 18.
TEST(HwFunctionTableInit, SameTableForEveryContext) {
  auto a = std::make_unique<GlContext>();
  auto b = std::make_unique<GlContext>();
  gcInitHwFunctionTable(&a->hw);
  // The second table gets another byte pattern before the defaults, so a word that neither
  // gcInitHwFunctionTable nor hwInitFunctionTable writes would differ between the two contexts.
  memset(&b->hw, 0x5A, sizeof(b->hw));
  gcInitHwFunctionTable(&b->hw);
  // These addresses are only stored and compared. hwInitFunctionTable must not read through the
  // context pointer, as nothing lies behind it here.
  a->hw.device.hwContext = reinterpret_cast<HwContext*>(0x1000);
  b->hw.device.hwContext = reinterpret_cast<HwContext*>(0x2000);
  // Starts non-null in one context only, so the null expected afterwards must have been written by
  // hwInitFunctionTable and cannot be left over from the defaults.
  a->hw.device.drawEncoder = &hwNoop1;
  hwInitFunctionTable(a.get());
  hwInitFunctionTable(b.get());
  EXPECT_EQ(a->hw.device.drawEncoder, nullptr);
  EXPECT_EQ(a->hw.device.hwContext, reinterpret_cast<HwContext*>(0x1000));
  EXPECT_EQ(b->hw.device.hwContext, reinterpret_cast<HwContext*>(0x2000));
  const uintptr_t* wa = words(a->hw);
  const uintptr_t* wb = words(b->hw);
  for (int slot = 0; slot < 211; ++slot) {
    // Slot 18 is skipped because each context keeps its own pointer there, 0x1000 and 0x2000.
    if (slot != 18) EXPECT_EQ(wa[slot], wb[slot]) << "slot " << slot;
  }
}

using zticd_test::Caller;

// What one slot did when called. The calls happen first for the whole table and the checks run in
// a later loop, so the outcome has to be kept per slot. A slot that was not called keeps the
// initial values.
struct SlotCall {
  bool called = false;
  // A function without a result is recorded as -1, which keeps it apart from a placeholder that
  // really answers 0.
  long long result = 0;
  long long defaultResult = 0;
  // Needed beside defaultResult, because a null default leaves that at 0 and would look like a
  // default that returned 0.
  bool defaultIsNull = false;
};

// T is the slot's declared type, so each function is called with its real signature. For a data
// word the whole body is discarded at compile time and the record stays as it was.
template <typename T>
void callSlot(T installed, T byDefault, SlotCall& out, bool call) {
  if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    out.defaultIsNull = byDefault == nullptr;
    // The default is called even for slots whose installed entry is not, and between the two
    // readings of the pending counter. A default that counted itself would therefore break the
    // checks on that counter.
    if (byDefault) out.defaultResult = Caller<T>::call(byDefault);
    if (call && installed) {
      out.called = true;
      out.result = Caller<T>::call(installed);
    }
  }
}

// Calling through the slots: a no-op entry ignores its arguments (even a
// null context) and counts nothing; a pending placeholder names itself and
// answers as the GL core's default of its slot did, so the GL side behaves
// as before the operation lands.
TEST(HwFunctionTableInit, NoopsIgnoreTheirArgumentsAndPlaceholdersAnswerLikeTheDefault) {
  HwFunctionTable defaults;
  gcInitHwFunctionTable(&defaults);
  // Starting from a copy of the defaults matters: slots that the fill does not write then hold
  // valid functions or null, not random words.
  HwFunctionTable table = defaults;
  hwFillFunctionTable(&table);
  const std::set<std::string> pending = pendingNames();
  // Turns the rows into a lookup by slot. Slots without a row get no name, so they are neither
  // taken for a no-op nor found among the pending names, and are not called.
  std::string opOf[211];
  for (const SlotRow& row : assignedSlots()) opOf[row.slot] = row.op;

  SlotCall calls[211];
  uint32_t countBefore[211] = {};
  uint32_t countAfter[211] = {};
  // The pointers are read only after all calls are done, so the name that a placeholder reports
  // must stay valid that long.
  const char* last[211] = {};
  // Finished operations are left out and are checked by address alone. The search from position 0
  // is a prefix test: it accepts hwNoop2 and hwNoopFilter but not hwNoPixelPath, which differs
  // after "hwNo" and is called only if it is pending.
  auto callable = [&](int slot) {
    return opOf[slot].rfind("hwNoop", 0) == 0 || pending.count(opOf[slot]) != 0;
  };
// Expanded once for each device slot. The type is given explicitly, so both members are passed as
// exactly the slot's type. The counter and the last name are copied right around the call, because
// hwPendingCalls is shared by all placeholders and the next slot may overwrite them.
#define ZT_CALL_DEVICE(slot, name, type, kind)                                          \
  countBefore[slot] = hwPendingCalls.count;                                             \
  callSlot<type>(table.device.name, defaults.device.name, calls[slot], callable(slot)); \
  countAfter[slot] = hwPendingCalls.count;                                              \
  last[slot] = hwPendingCalls.last;
// The same steps for the slots that lie directly in the table and not in its device part; only the
// member access differs.
#define ZT_CALL_BACKEND(slot, name, type, kind)                           \
  countBefore[slot] = hwPendingCalls.count;                               \
  callSlot<type>(table.name, defaults.name, calls[slot], callable(slot)); \
  countAfter[slot] = hwPendingCalls.count;                                \
  last[slot] = hwPendingCalls.last;
  // Both lists are needed to reach all slots. The slot number comes from the list and not from the
  // order of expansion, so the records line up with opOf.
  ZT_HW_DEVICE_SLOTS(ZT_CALL_DEVICE)
  ZT_HW_BACKEND_SLOTS(ZT_CALL_BACKEND)
#undef ZT_CALL_DEVICE
#undef ZT_CALL_BACKEND

  int noops = 0;
  for (int slot = 0; slot < 211; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot) + " " + opOf[slot]);
    // Passes over slots that were not selected, and those where the installed word is null or
    // data. Nothing was recorded for them, so there is nothing to compare.
    if (!calls[slot].called) continue;
    if (opOf[slot].rfind("hwNoop", 0) == 0) {
      ++noops;
      EXPECT_EQ(countAfter[slot], countBefore[slot]);
      // -1 is the mark for a function that returns nothing, so a no-op entry must not stand in a
      // slot whose caller expects an answer.
      EXPECT_EQ(calls[slot].result, -1);
      continue;
    }
    // Exactly one more: the placeholder counts itself once and the default called just before it
    // adds nothing.
    EXPECT_EQ(countAfter[slot], countBefore[slot] + 1);
    // Compares the text and not only the count, so a placeholder installed in the wrong slot is
    // found even though it counts correctly.
    EXPECT_STREQ(last[slot], opOf[slot].c_str());
    if (!calls[slot].defaultIsNull) {
      // If the default returns nothing, both sides are -1 and still agree, so void slots need no
      // case of their own.
      EXPECT_EQ(calls[slot].result, calls[slot].defaultResult);
    } else if (calls[slot].result != -1) {
      // Where the GL side tests the word before calling, the answer is the
      // one it assumes without a function: slot 179 lets the copy go ahead.
      EXPECT_EQ(calls[slot].result, slot == 179 ? 1 : 0);
    }
  }
  // Equals the number of rows whose name starts with hwNoop. Without this total, a no-op that was
  // never called would be passed over silently by the check on called above.
  EXPECT_EQ(noops, 33);
}

}  // namespace
}  // namespace zticd
