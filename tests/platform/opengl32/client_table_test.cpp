// The exported OpenGL 1.1 entry points: each of the 336 jumps through its
// slot of the calling thread's client table with its arguments unchanged and
// returns the entry's result; without a table every call returns 0.
#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime_test_support.h"

namespace {

using ztplat::RuntimeClientTable;
using ztplat::RuntimeGlProc;

// ---- values as bit patterns, so that every type compares alike ----
template <typename V>
uint64_t bitsOf(V value) {
  if constexpr (std::is_pointer_v<V>) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
  } else if constexpr (std::is_floating_point_v<V>) {
    // Starting from zero matters for a 4-byte float: memcpy then fills only half of the 64 bits,
    // and the rest has to be equal on both sides of a comparison.
    uint64_t bits = 0;
    memcpy(&bits, &value, sizeof value);
    return bits;
  } else {
    return static_cast<uint64_t>(value);
  }
}

// A distinct value for argument `position` of the function in `slot`.
template <typename V>
V argumentFor(int slot, int position) {
  if constexpr (std::is_pointer_v<V>) {
    // These addresses point at nothing useful; the fakes record the bits without dereferencing
    // them. Slot 261, position 1 gives 0x100000 + 16704 + 4 = 0x104144.
    return reinterpret_cast<V>(static_cast<uintptr_t>(0x100000 + slot * 64 + position * 4));
  } else if constexpr (std::is_floating_point_v<V>) {
    // Quarters of this size are exact in float as well as double, so rounding cannot blur two
    // arguments: slot 2, position 1 gives 2.5.
    return static_cast<V>(slot + 0.25 * (position + 1));
  } else {
    // Narrow types keep only the low bits, yet neighbouring arguments still differ: slot 30,
    // positions 0 and 1 give 331 and 332, which a GLubyte holds as 75 and 76.
    return static_cast<V>(slot * 11 + position + 1);
  }
}

// What the entry of `slot` returns: non-zero and distinct per slot.
template <typename R>
R resultFor(int slot) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<R>(static_cast<uintptr_t>(0x700000 + slot * 8));
  } else {
    // The range 1 to 250 fits even an 8-bit GLboolean, so a fake's result is never cut down to the
    // 0 that a call without a table returns. Slot 261 gives 11 + 1 = 12.
    return static_cast<R>(slot % 250 + 1);
  }
}

// ---- recording fakes, one per slot ----
struct Recording {
  int calls;
  int slot;
  std::vector<uint64_t> args;
};
// Shared by the fakes without a lock, so a test resets it before the call it checks, and only one
// thread at a time may reach a fake.
Recording recording;
// Carries the slot from a fake to recordArgs, because the macro's args is already a parenthesised
// list with no room for another argument.
int fakeSlot;

template <typename... V>
void recordArgs(V... values) {
  ++recording.calls;
  recording.slot = fakeSlot;
  recording.args = {bitsOf(values)...};
}

// The same list is expanded three times with different GL_FUNC bodies: here into fakes, below into
// the table and the cases. The return also compiles for void functions, since C++ lets them return
// a void expression.
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) \
  Ret fake##Name params {                                       \
    fakeSlot = slot;                                            \
    recordArgs args;                                            \
    return resultFor<Ret>(slot);                                \
  }
#include "gl_functions.inc"
#undef GL_FUNC

// Entries land by position, not by their slot number, so gl_functions.inc has to be in slot order;
// otherwise a call would reach a fake that records another slot.
const RuntimeClientTable fakeTable = {
    ztplat::runtimeGlClientEntryCount,
    {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) reinterpret_cast<RuntimeGlProc>(&fake##Name),
#include "gl_functions.inc"
#undef GL_FUNC
    }};

// ---- calling an entry point with the distinct arguments of its slot ----
struct Outcome {
  std::vector<uint64_t> sent;
  uint64_t result;          // bits of what the call returned (0 for void)
  uint64_t expectedResult;  // bits of what the slot's fake returns
};

template <typename Signature>
struct Caller;

// In the macro, Ret followed by types spells a function type such as GLenum(), which this
// specialisation splits into result and argument types.
template <typename R, typename... A>
struct Caller<R(A...)> {
  template <size_t... I>
  static Outcome callWith(void* entry, int slot, std::index_sequence<I...>) {
    auto fn = reinterpret_cast<R (*)(A...)>(entry);
    // The arguments are built twice, as bits here and as values for the call; argumentFor depends
    // only on type, slot and position, so both sets agree. Void functions leave both results at 0.
    Outcome outcome{{bitsOf(argumentFor<A>(slot, static_cast<int>(I)))...}, 0, 0};
    if constexpr (std::is_void_v<R>) {
      fn(argumentFor<A>(slot, static_cast<int>(I))...);
    } else {
      outcome.result = bitsOf(fn(argumentFor<A>(slot, static_cast<int>(I))...));
      outcome.expectedResult = bitsOf(resultFor<R>(slot));
    }
    return outcome;
  }
  static Outcome call(void* entry, int slot) { return callWith(entry, slot, std::index_sequence_for<A...>{}); }
};

struct SlotCase {
  int slot;
  const char* name;
  // Each Caller specialisation offers call with this one type, so functions of different
  // signatures fit in one array.
  Outcome (*call)(void* entry, int slot);
};

const SlotCase slotCases[] = {
#define GL_FUNC(slot, Name, Ret, params, types, args, argBytes) {slot, "gl" #Name, &Caller<Ret types>::call},
#include "gl_functions.inc"
#undef GL_FUNC
};
static_assert(std::size(slotCases) == ztplat::runtimeGlSlotCount);

// The runtime's own export of a name (null when it does not export it).
void* runtimeExport(const char* name) {
  // Runs once: dladdr finds the file that holds a known runtime function, and RTLD_NOLOAD yields a
  // handle to that loaded module without loading a second one. Lookups then start there, not in
  // the global scope.
  static void* runtime = [] {
    Dl_info info = {};
    dladdr(reinterpret_cast<void*>(&ztplat::runtimeNoopTable), &info);
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  }();
  return runtime != nullptr ? dlsym(runtime, name) : nullptr;
}

using RuntimeEntryPoints = RuntimeTest;

TEST_F(RuntimeEntryPoints, EveryExportJumpsThroughItsSlotWithArgumentsUnchanged) {
  ztplat::runtimeInstallClientTable(&fakeTable);
  EXPECT_EQ(ztplat::runtimeInstalledClientTable(), &fakeTable);
  int exported = 0;
  for (const SlotCase& c : slotCases) {
    SCOPED_TRACE(c.name);
    void* entry = runtimeExport(c.name);
    if (c.slot >= ztplat::runtimeGlClientEntryCount) {
      EXPECT_EQ(entry, nullptr) << "only the OpenGL 1.1 functions are exported";
      continue;
    }
    // Must stop the test here, since the call below would jump to a null address.
    ASSERT_NE(entry, nullptr);
    ++exported;
    // Slot -1 belongs to no fake, so a call that reaches none cannot look like a hit on slot 0.
    recording = Recording{0, -1, {}};
    Outcome outcome = c.call(entry, c.slot);
    EXPECT_EQ(recording.calls, 1);
    EXPECT_EQ(recording.slot, c.slot);
    EXPECT_EQ(recording.args, outcome.sent);
    EXPECT_EQ(outcome.result, outcome.expectedResult);
  }
  EXPECT_EQ(exported, ztplat::runtimeGlClientEntryCount);
}

TEST_F(RuntimeEntryPoints, WithoutAClientTableEveryExportReturnsZeroAndDoesNothing) {
  for (const RuntimeClientTable* uninstalled : {static_cast<const RuntimeClientTable*>(nullptr), &fakeTable}) {
    // Never installed, then installed and withdrawn again.
    if (uninstalled != nullptr) {
      ztplat::runtimeInstallClientTable(uninstalled);
      ztplat::runtimeInstallClientTable(nullptr);
    }
    // With nothing installed the two queries differ: the table in force is the no-op one, while
    // the installed one is null.
    EXPECT_EQ(ztplat::runtimeClientTableInForce(), ztplat::runtimeNoopTable());
    EXPECT_EQ(ztplat::runtimeInstalledClientTable(), nullptr);
    recording = Recording{0, -1, {}};
    for (int slot = 0; slot < ztplat::runtimeGlClientEntryCount; ++slot) {
      const SlotCase& c = slotCases[slot];
      SCOPED_TRACE(c.name);
      Outcome outcome = c.call(runtimeExport(c.name), c.slot);
      EXPECT_EQ(outcome.result, 0u);
    }
    EXPECT_EQ(recording.calls, 0);
  }
  const RuntimeClientTable* noop = ztplat::runtimeNoopTable();
  EXPECT_EQ(noop->count, ztplat::runtimeGlClientEntryCount);
  for (RuntimeGlProc entry : noop->slots) EXPECT_NE(entry, nullptr);
}

TEST_F(RuntimeEntryPoints, OnlyTheEntriesTheCountAllowsAndThatExistAreTaken) {
  struct Case {
    const char* what;
    int32_t count;
    int nullSlot;  // -1: none
    int slot;      // the slot called
    bool reachesTable;
  } cases[] = {
      {"inside the count", 100, -1, 99, true},
      {"beyond the count", 100, -1, 100, false},
      {"negative count", -5, -1, 0, false},
      {"count above 336", 809, -1, 335, true},
      {"null entry", 336, 261, 261, false},
      {"entry next to a null one", 336, 261, 258, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    static RuntimeClientTable table;
    // A fresh copy on each pass undoes the previous row's count and null entry.
    table = fakeTable;
    table.count = c.count;
    if (c.nullSlot >= 0) table.slots[c.nullSlot] = nullptr;
    ztplat::runtimeInstallClientTable(&table);
    recording = Recording{0, -1, {}};
    // A count of 100 admits slots 0 to 99, so 99 reaches its fake and 100 returns 0. The negative
    // count admits none, and 809 still serves the last slot, 335.
    Outcome outcome = slotCases[c.slot].call(runtimeExport(slotCases[c.slot].name), c.slot);
    EXPECT_EQ(recording.calls, c.reachesTable ? 1 : 0);
    EXPECT_EQ(outcome.result, c.reachesTable ? outcome.expectedResult : 0u);
  }
  // The table is taken at install time: later changes to it do not leak in.
  static RuntimeClientTable table;
  table = fakeTable;
  ztplat::runtimeInstallClientTable(&table);
  table.slots[261] = nullptr;
  recording = Recording{0, -1, {}};
  // Were the table read at call time, the entry nulled above would give 0 instead of 12.
  EXPECT_EQ(glGetError(), resultFor<GLenum>(261));
}

TEST_F(RuntimeEntryPoints, TablesArePerThread) {
  ztplat::runtimeInstallClientTable(&fakeTable);
  // Starts as an error code, so GL_NO_ERROR below can only come from the call on the other thread.
  GLenum other = GL_INVALID_ENUM;
  const RuntimeClientTable* otherInForce = nullptr;
  std::thread thread([&] {
    other = glGetError();
    otherInForce = ztplat::runtimeClientTableInForce();
    ztplat::runtimeInstallClientTable(&fakeTable);  // released when the thread ends
  });
  thread.join();
  EXPECT_EQ(other, static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(otherInForce, ztplat::runtimeNoopTable());
  recording = Recording{0, -1, {}};
  // The other thread has installed a table and ended by now; neither may disturb this thread's
  // table.
  EXPECT_EQ(glGetError(), resultFor<GLenum>(261));
  EXPECT_EQ(recording.calls, 1);
}

}  // namespace
