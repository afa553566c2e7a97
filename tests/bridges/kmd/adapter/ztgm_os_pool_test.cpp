// Pool, page rounding and counted strings of the OS service layer.
#include <gtest/gtest.h>

#include <cstring>

#include "ntos_control.h"
#include "adapter/ztgm_os.h"

namespace {

// A refused type must return null without reaching the pool at all, which the unchanged allocation
// count shows. An accepted type costs exactly one allocation and comes back zero-filled.
TEST(ZtgmPool, AllocatesOnlyNonPagedAndPagedTypes) {
  struct Case {
    ULONG type;
    bool allocates;
  } cases[] = {{ZTGM_POOL_NONPAGED, true}, {ZTGM_POOL_PAGED, true}, {2, false}, {4, false}, {512, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const uint64_t before = ztplat::ntosPoolAllocationCount();
    PVOID block = ZtgmAllocPool(c.type, 64, ZTGM_POOL_TAG);
    EXPECT_EQ(block != nullptr, c.allocates);
    EXPECT_EQ(ztplat::ntosPoolAllocationCount() - before, c.allocates ? 1u : 0u);
    if (block) {
      const UCHAR* bytes = static_cast<const UCHAR*>(block);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(bytes[i], 0) << "zero-filled";
      EXPECT_EQ(ztplat::ntosPoolBlocks(ZTGM_POOL_TAG), 1u);
    }
    // Also runs with null for the refused types, so freeing a null block has to be harmless.
    ZtgmFreePoolBlock(block);
    EXPECT_EQ(ztplat::ntosPoolBlocks(ZTGM_POOL_TAG), 0u);
  }
  ZtgmFreePool(nullptr);  // ignored
}

// The size is reported through the argument, and the pool's count under the separate tag must
// agree with it.
TEST(ZtgmPool, NameBufferIsPagedWithItsOwnTag) {
  ULONG size = 0;
  PVOID block = ZtgmAllocateNameBuffer(&size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 536u);
  EXPECT_EQ(ztplat::ntosPoolBytes(ZTGM_NAME_BUFFER_TAG), 536u);
  ZtgmFreePool(block);
}

// 0xFFFFF000 is already a whole page and stays. Rounding 0xFFFFF001 up would need 0x100000000,
// which does not fit in 32 bits, so the result is 0 and callers must treat it as a failure.
TEST(ZtgmPool, RoundsUpToWholePagesWithoutWrapping) {
  struct Case {
    ULONG in, out;
  } cases[] = {{0, 0}, {1, 4096}, {4096, 4096}, {4097, 8192}, {0xFFFFF000u, 0xFFFFF000u}, {0xFFFFF001u, 0}};
  for (const Case& c : cases) EXPECT_EQ(ZtgmRoundUpToPage(c.in), c.out) << c.in;
}

// Lengths are in bytes: "ab" takes 4 and "cde" 6, so a maximum of 10 fits exactly, while 9 is one
// byte short. An append that does not fit copies nothing, not even a part.
TEST(ZtgmCountedString, AppendsUpToTheExactMaximumAndNoFurther) {
  const WCHAR kSource[] = {'c', 'd', 'e'};
  struct Case {
    USHORT maximum;
    NTSTATUS status;
  } cases[] = {{10, STATUS_SUCCESS}, {12, STATUS_SUCCESS}, {9, STATUS_BUFFER_OVERFLOW}, {4, STATUS_BUFFER_OVERFLOW}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    WCHAR storage[8];
    // A filler other than 0 shows both a stray terminator and a partial copy.
    for (WCHAR& ch : storage) ch = 0x7777;
    storage[0] = 'a';
    storage[1] = 'b';
    UNICODE_STRING target;
    ZtgmInitCountedString(&target, storage, c.maximum);
    EXPECT_EQ(target.Length, 0);
    // Initialisation sets the length to 0 whatever the storage holds, so the two characters
    // already there are declared by hand.
    target.Length = 4;
    UNICODE_STRING source{6, 6, const_cast<PWSTR>(kSource)};
    EXPECT_EQ(ZtgmAppendCountedString(&target, &source), c.status);
    if (c.status == STATUS_SUCCESS) {
      EXPECT_EQ(target.Length, 10);
      EXPECT_EQ(storage[4], 'e');
      EXPECT_EQ(storage[5], 0x7777) << "no terminator is written";
    } else {
      EXPECT_EQ(target.Length, 4) << "the target is left unchanged";
      EXPECT_EQ(storage[2], 0x7777);
    }
  }
}

// A null buffer is refused on either side, even when its length is 0 and there would be nothing to
// copy.
TEST(ZtgmCountedString, RefusesMissingBuffers) {
  WCHAR storage[4];
  UNICODE_STRING target{0, 8, storage};
  UNICODE_STRING noBuffer{0, 8, nullptr};
  EXPECT_EQ(ZtgmAppendCountedString(&target, &noBuffer), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ZtgmAppendCountedString(&noBuffer, &target), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ZtgmAppendCountedString(nullptr, &target), STATUS_INVALID_PARAMETER);
}

// Five bytes hold four characters and the terminator, so "123456" is cut to "1234" and the
// overflow is reported.
TEST(ZtgmStrings, BoundedFormattingTruncatesAndTerminates) {
  char buffer[5];
  EXPECT_EQ(ZtgmStringPrintfA(buffer, sizeof(buffer), "%d", 123456), STATUS_BUFFER_OVERFLOW);
  EXPECT_STREQ(buffer, "1234");
  EXPECT_EQ(ZtgmStringPrintfA(buffer, sizeof(buffer), "%d", 12), STATUS_SUCCESS);
  EXPECT_STREQ(buffer, "12");
  // With size 0 there is no room even for a terminator, so the call is refused.
  EXPECT_EQ(ZtgmStringCopyA(buffer, 0, "x"), STATUS_INVALID_PARAMETER);
  // Outside text is copied, never interpreted as a format.
  char copy[16];
  EXPECT_EQ(ZtgmStringCopyA(copy, sizeof(copy), "%s%n%x"), STATUS_SUCCESS);
  EXPECT_STREQ(copy, "%s%n%x");

  WCHAR target[8] = {'a', 0};
  // The size is given in bytes, 16 for eight characters. "a42" fits, but nine more digits do not;
  // the call then returns false and the last character is still the terminator.
  EXPECT_TRUE(ZtgmStringCatPrintfW(target, sizeof(target), ZT_WSTR("%d"), 42));
  EXPECT_EQ(target[1], '4');
  EXPECT_FALSE(ZtgmStringCatPrintfW(target, sizeof(target), ZT_WSTR("%d"), 123456789));
  EXPECT_EQ(target[7], 0) << "always terminated";
}

}  // namespace
