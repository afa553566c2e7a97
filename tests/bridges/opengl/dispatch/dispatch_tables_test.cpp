// The static dispatch tables and the per-slot entry families: every client
// stub and every GetProcAddress thunk reaches exactly its own slot with its
// arguments unchanged and returns the implementation's result; the no-ops
// return 0; the immediate and save tables share only where intended.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {
namespace {

// ---------------------------------------------------------------------------
// Recording fakes, one per slot and per fake table (the tag), made from the
// same function list as the driver's entries.

constexpr int kMaxArgs = 16;

struct CallRecord {
  int tag;
  int slot;
  int argCount;
  uint64_t args[kMaxArgs];  // the bits of each argument, zero-extended
};

CallRecord gRecord;
int gCallCount;

template <typename T>
void storeBits(uint64_t& dst, T value) {
  static_assert(sizeof(T) <= sizeof(uint64_t));
  dst = 0;
  std::memcpy(&dst, &value, sizeof(T));
}

// A distinctive value for parameter `pos` of slot `k`, different per position
// and per type: a double that a float cannot hold, a pointer that is no
// integer of the same slot, an integer that differs per position.
template <typename T>
T argValue(int k, int pos) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(0x5A000000u + k * 0x100u + pos * 0x10u + 8u));
  } else if constexpr (std::is_same_v<T, double>) {
    return k + 0.125 * (pos + 1) + 1.0 / 3.0;
  } else if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(k) + 0.125f * static_cast<float>(pos + 1) + 0.5f;
  } else if constexpr (sizeof(T) == 8) {
    return static_cast<T>((static_cast<uint64_t>(k) << 33) | static_cast<uint64_t>(pos + 1));
  } else {
    static_assert(std::is_integral_v<T>);
    return static_cast<T>(k * 16 + pos + 1);
  }
}

// What the fake of slot k in the table with `tag` returns: never 0.
template <typename R>
R resultValue(int tag, int k) {
  if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<R>(static_cast<uintptr_t>(0x7B000000u + tag * 0x100000u + k * 0x10u));
  } else {
    return static_cast<R>((k + tag) % 250 + 1);
  }
}

template <int Tag, int K, typename F>
struct Fake;

template <int Tag, int K, typename R, typename... A>
struct Fake<Tag, K, R(A...)> {
  static_assert(sizeof...(A) <= kMaxArgs);
  static R call(A... a) {
    ++gCallCount;
    gRecord = CallRecord{};
    gRecord.tag = Tag;
    gRecord.slot = K;
    gRecord.argCount = static_cast<int>(sizeof...(A));
    int i = 0;
    (storeBits(gRecord.args[i++], a), ...);
    (void)i;
    if constexpr (!std::is_void_v<R>) return resultValue<R>(Tag, K);
  }
};

// Two tables of fakes: tag 1 goes into a context's dispatch copy, tag 2 serves
// as a client table or a second copy.
const GlDispatchTable kFakesOne = {kGlClientEntryCount,
                                   {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  reinterpret_cast<GlProc>(&Fake<1, slot, GlFn##Name>::call),
#include "gl_functions.inc"
#undef GL_FUNC
                                   }};
const GlDispatchTable kFakesTwo = {kGlClientEntryCount,
                                   {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  reinterpret_cast<GlProc>(&Fake<2, slot, GlFn##Name>::call),
#include "gl_functions.inc"
#undef GL_FUNC
                                   }};

template <typename R, typename... A, size_t... I>
R callWithValues(int k, R (*fn)(A...), std::index_sequence<I...>) {
  (void)k;
  return fn(argValue<A>(k, static_cast<int>(I))...);
}

// What one call through an entry did, against what it should have done.
struct Outcome {
  int calls;            // fakes run
  bool resultMatches;   // the entry returned the fake's result (or is void)
  CallRecord expected;  // the fake that should have run, with its arguments
};

// Reports an outcome: exactly one call, of the expected fake, with the
// expected arguments and result. Kept out of the templates below so that the
// 809-slot expansions stay cheap to compile.
void checkOutcome(const Outcome& o, const char* family, const char* name) {
  SCOPED_TRACE(std::string(family) + name);
  EXPECT_TRUE(o.resultMatches);
  ASSERT_EQ(o.calls, 1);
  EXPECT_EQ(gRecord.tag, o.expected.tag);
  EXPECT_EQ(gRecord.slot, o.expected.slot);
  ASSERT_EQ(gRecord.argCount, o.expected.argCount);
  for (int j = 0; j < gRecord.argCount; ++j) EXPECT_EQ(gRecord.args[j], o.expected.args[j]) << "argument " << j;
}

// Calls fn with slot K's distinctive arguments and expects exactly one call of
// the fake of slot K in table Tag, with those arguments, whose result fn
// returned.
template <int Tag, int K, typename R, typename... A>
void expectReaches(R (*fn)(A...), const char* family, const char* name) {
  Outcome o{};
  gCallCount = 0;
  gRecord = CallRecord{};
  if constexpr (std::is_void_v<R>) {
    callWithValues(K, fn, std::index_sequence_for<A...>{});
    o.resultMatches = true;
  } else {
    o.resultMatches = callWithValues(K, fn, std::index_sequence_for<A...>{}) == resultValue<R>(Tag, K);
  }
  o.calls = gCallCount;
  o.expected.tag = Tag;
  o.expected.slot = K;
  o.expected.argCount = static_cast<int>(sizeof...(A));
  int i = 0;
  ((storeBits(o.expected.args[i], argValue<A>(K, i)), ++i), ...);
  (void)i;
  checkOutcome(o, family, name);
}

void checkNoop(bool zero, int calls, const char* family, const char* name) {
  EXPECT_TRUE(zero) << family << name << " returned non-zero";
  EXPECT_EQ(calls, 0) << family << name << " ran an implementation";
}

// Calls fn with slot k's arguments and expects a zero result and no fake run.
template <typename R, typename... A>
void expectNoop(int k, R (*fn)(A...), const char* family, const char* name) {
  gCallCount = 0;
  bool zero = true;
  if constexpr (std::is_void_v<R>) {
    callWithValues(k, fn, std::index_sequence_for<A...>{});
  } else {
    zero = callWithValues(k, fn, std::index_sequence_for<A...>{}) == static_cast<R>(0);
  }
  checkNoop(zero, gCallCount, family, name);
}

template <typename F>
GlProc asProc(F* fn) {
  return reinterpret_cast<GlProc>(fn);
}

struct SlotEntry {
  int slot;
  GlProc entry;
};

// Each listed slot of the table holds the listed entry.
template <size_t N>
void expectTableHolds(const GlDispatchTable& table, const SlotEntry (&entries)[N], const char* tableName) {
  for (const SlotEntry& e : entries) {
    EXPECT_EQ(table.slots[e.slot], e.entry) << tableName << " slot " << e.slot << " " << GlNameTable[e.slot];
  }
}

// A context of our own, current on the test thread: copy B holds the tag-1
// fakes and is active, every other copy holds the no-op table. Restores the
// thread's context and the process's client table afterwards.
class DispatchTables : public ::testing::Test {
 protected:
  void SetUp() override {
    savedContext_ = ztCurrentTeb.glContext;
    savedClientTable_ = icdCurrentClientTable.load();
    gc_ = std::make_unique<GlContext>();
    for (GlDispatchTable& copy : gc_->dispatch) copy = gcNoopTable;
    gc_->dispatch[kDispatchB] = kFakesOne;
    gcSetActiveDispatch(gc_.get(), kDispatchB);
    ztCurrentTeb.glContext = gc_.get();
  }
  void TearDown() override {
    ztCurrentTeb.glContext = savedContext_;
    icdCurrentClientTable = savedClientTable_;
  }

  std::unique_ptr<GlContext> gc_;
  void* savedContext_ = nullptr;
  const GlProc* savedClientTable_ = nullptr;
};

// Before any context selects a client table, the thunks forward through the
// single-threaded stubs.
TEST(ClientTable, StartsAtTheStubTable) {
  EXPECT_EQ(icdCurrentClientTable.load(), icdClientStubTable.slots);
  EXPECT_NE(icdCurrentClientTable.load(), icdMtClientTable.slots);
}

TEST_F(DispatchTables, EveryTableHasTheClientCountAndNoEmptySlot) {
  const struct {
    const char* name;
    const GlDispatchTable* table;
  } tables[] = {
      {"icdClientStubTable", &icdClientStubTable}, {"icdMtClientTable", &icdMtClientTable},
      {"icdGetProcThunkTable", &icdGetProcThunkTable}, {"gcImmediateTable", &gcImmediateTable},
      {"gcSaveTable", &gcSaveTable},               {"gcNoopTable", &gcNoopTable},
  };
  static_assert(sizeof(GlDispatchTable) == 4 + 4 + kGlSlotCount * sizeof(GlProc));
  for (const auto& t : tables) {
    EXPECT_EQ(t.table->count, 336) << t.name;
    for (int k = 0; k < kGlSlotCount; ++k) EXPECT_NE(t.table->slots[k], nullptr) << t.name << " slot " << k;
  }
  EXPECT_EQ(icdCurrentClientTable.load(), savedClientTable_);
}

// Both ways in, for all 809 slots: the client table's stub gl<Name> and the
// GetProcAddress thunk gpa<Name> (through the stub table in force) reach the
// implementation in slot k of the active copy, with the caller's arguments.
TEST_F(DispatchTables, StubAndThunkOfEverySlotReachItsImplementation) {
  icdCurrentClientTable = icdClientStubTable.slots;
  const SlotEntry stubs[] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) {slot, asProc(&zticd::gl##Name)},
#include "gl_functions.inc"
#undef GL_FUNC
  };
  const SlotEntry thunks[] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) {slot, asProc(&zticd::gpa##Name)},
#include "gl_functions.inc"
#undef GL_FUNC
  };
  expectTableHolds(icdClientStubTable, stubs, "icdClientStubTable");
  expectTableHolds(icdGetProcThunkTable, thunks, "icdGetProcThunkTable");
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  expectReaches<1, slot>(&zticd::gl##Name, "gl", #Name);        \
  expectReaches<1, slot>(&zticd::gpa##Name, "gpa", #Name);
#include "gl_functions.inc"
#undef GL_FUNC
}

// The stub reads the active offset at every call: switching copies is one
// store, and the next call goes to the new copy.
TEST_F(DispatchTables, StubFollowsTheActiveCopy) {
  gc_->dispatch[kDispatchC] = kFakesTwo;
  gcSetActiveDispatch(gc_.get(), kDispatchC);
  expectReaches<2, kGlSlotBegin>(&zticd::glBegin, "gl", "Begin");
  expectReaches<2, kGlSlotMap2d>(&zticd::glMap2d, "gl", "Map2d");
  expectReaches<2, kGlSlotGetString>(&zticd::glGetString, "gl", "GetString");

  gcSetActiveDispatch(gc_.get(), kDispatchA);  // the no-op table
  expectNoop(kGlSlotGetError, &zticd::glGetError, "gl", "GetError");
  expectNoop(kGlSlotVertex3f, &zticd::glVertex3f, "gl", "Vertex3f");

  gcSetActiveDispatch(gc_.get(), kDispatchB);
  expectReaches<1, kGlSlotBegin>(&zticd::glBegin, "gl", "Begin");
}

// A thunk pointer handed out once follows icdCurrentClientTable when the
// process switches client tables.
TEST_F(DispatchTables, ThunksFollowTheClientTableInForce) {
  icdCurrentClientTable = icdClientStubTable.slots;
  expectReaches<1, kGlSlotMultiTexCoord4d>(&zticd::gpaMultiTexCoord4d, "gpa", "MultiTexCoord4d");

  icdCurrentClientTable = kFakesTwo.slots;
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  expectReaches<2, slot>(&zticd::gpa##Name, "gpa", #Name);
#include "gl_functions.inc"
#undef GL_FUNC

  icdCurrentClientTable = icdClientStubTable.slots;
  expectReaches<1, kGlSlotMultiTexCoord4d>(&zticd::gpaMultiTexCoord4d, "gpa", "MultiTexCoord4d");
}

// Multithread encoders that do not exist yet take the single-thread path, so
// a thunk still reaches the context's implementation through that table.
TEST_F(DispatchTables, PendingEncodersTakeTheSingleThreadPath) {
  icdCurrentClientTable = icdMtClientTable.slots;
  const SlotEntry pending[] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) {slot, asProc(&zticd::mt##Name)},
#include "dispatch/pending/mt_pending.inc"
#undef GL_FUNC
  };
  expectTableHolds(icdMtClientTable, pending, "icdMtClientTable");
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  expectReaches<1, slot>(&zticd::mt##Name, "mt", #Name);        \
  expectReaches<1, slot>(&zticd::gpa##Name, "gpa", #Name);
#include "dispatch/pending/mt_pending.inc"
#undef GL_FUNC
}

// Every no-op takes its slot's arguments and returns 0; and a thread whose
// current context runs the no-op table (the dummy context) gets 0 from every
// GL call and runs nothing.
TEST_F(DispatchTables, NoopEntriesReturnZero) {
  const SlotEntry nops[] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) {slot, asProc(&zticd::nop##Name)},
#include "gl_functions.inc"
#undef GL_FUNC
  };
  expectTableHolds(gcNoopTable, nops, "gcNoopTable");
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) expectNoop(slot, &zticd::nop##Name, "nop", #Name);
#include "gl_functions.inc"
#undef GL_FUNC

  gc_->dispatch[kDispatchB] = gcNoopTable;
  EXPECT_EQ(zticd::glGetError(), 0u);
  EXPECT_EQ(zticd::glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
  EXPECT_EQ(zticd::glGenLists(4), 0u);
  EXPECT_EQ(zticd::glGetString(GL_VENDOR), nullptr);
  EXPECT_EQ(zticd::glMapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY), nullptr);
  EXPECT_EQ(zticd::gpaCreateProgram(), 0u);
  zticd::glMultiTexCoord4d(GL_TEXTURE0, 1.0, 2.0, 3.0, 4.0);
  static const GLdouble points[4] = {};
  zticd::glMap2d(GL_MAP2_VERTEX_3, 0.0, 1.0, 3, 2, 0.0, 1.0, 6, 2, points);
  zticd::glFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 10.0);
  EXPECT_EQ(gCallCount, 0);
}

// The immediate table holds im<Name> in every slot except the colour-index
// forms without effect (their no-op) and the slots that share another slot's
// implementation.
TEST_F(DispatchTables, ImmediateTableSharesOnlyWhereIntended) {
  const GlProc* im = gcImmediateTable.slots;
  const struct {
    int slot;
    int sharesWith;
  } shared[] = {
      {kGlSlotGetQueryObjectuiv, kGlSlotGetQueryObjectiv},
      {kGlSlotGetQueryObjectui64vEXT, kGlSlotGetQueryObjecti64vEXT},
      {kGlSlotVertexAttribI1ui, kGlSlotVertexAttribI1i},
      {kGlSlotVertexAttribI2ui, kGlSlotVertexAttribI2i},
      {kGlSlotVertexAttribI3ui, kGlSlotVertexAttribI3i},
      {kGlSlotVertexAttribI4ui, kGlSlotVertexAttribI4i},
      {kGlSlotVertexAttribI1uiv, kGlSlotVertexAttribI1iv},
      {kGlSlotVertexAttribI2uiv, kGlSlotVertexAttribI2iv},
      {kGlSlotVertexAttribI3uiv, kGlSlotVertexAttribI3iv},
      {kGlSlotVertexAttribI4iv, kGlSlotVertexAttrib4fv},
      {kGlSlotVertexAttribI4uiv, kGlSlotVertexAttrib4fv},
      {kGlSlotClearBufferuiv, kGlSlotClearBufferiv},
      {kGlSlotClearBufferfv, kGlSlotClearBufferiv},
      {kGlSlotClearColorIuiEXT, kGlSlotClearColorIiEXT},
      {kGlSlotGetLocalConstantBooleanvEXT, kGlSlotGetInvariantBooleanvEXT},
  };
  for (const auto& s : shared) EXPECT_EQ(im[s.slot], im[s.sharesWith]) << GlNameTable[s.slot];
  const int noEffect[] = {kGlSlotIndexdv, kGlSlotIndexf, kGlSlotIndexfv, kGlSlotIndexiv,
                          kGlSlotIndexs,  kGlSlotIndexsv, kGlSlotIndexub, kGlSlotIndexubv};
  for (int k : noEffect) EXPECT_EQ(im[k], gcNoopTable.slots[k]) << GlNameTable[k];
  EXPECT_EQ(im[kGlSlotIndexd], asProc(&zticd::imIndexd));
  EXPECT_EQ(im[kGlSlotIndexi], asProc(&zticd::imIndexi));
  EXPECT_NE(im[kGlSlotIndexd], gcNoopTable.slots[kGlSlotIndexd]);

  // Functions not implemented yet hold a placeholder that returns 0.
  // (The list may be empty: one check per line.)
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  EXPECT_EQ(gcImmediateTable.slots[slot], asProc(&zticd::im##Name)) << "gcImmediateTable slot " << slot << " " #Name;
#include "dispatch/pending/im_pending.inc"
#undef GL_FUNC
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) expectNoop(slot, &zticd::im##Name, "im", #Name);
#include "dispatch/pending/im_pending.inc"
#undef GL_FUNC
}

TEST_F(DispatchTables, SaveTableSharesOnlyCompressedTexImage1D) {
  const GlProc* sv = gcSaveTable.slots;
  EXPECT_EQ(sv[kGlSlotCompressedTexSubImage1D], sv[kGlSlotCompressedTexImage1D]);
  EXPECT_NE(sv[kGlSlotCompressedTexSubImage2D], sv[kGlSlotCompressedTexImage2D]);
  const SlotEntry pending[] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) {slot, asProc(&zticd::sv##Name)},
#include "dispatch/pending/sv_pending.inc"
#undef GL_FUNC
  };
  expectTableHolds(gcSaveTable, pending, "gcSaveTable");
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) expectNoop(slot, &zticd::sv##Name, "sv", #Name);
#include "dispatch/pending/sv_pending.inc"
#undef GL_FUNC
}

}  // namespace
}  // namespace zticd
