// Registry services: tree copy, move and delete, and the adapter's typed
// value reads and writes.
#include <gtest/gtest.h>

#include "base/registry_store.h"
#include "ntos_control.h"
#include "ztgm_os_fixture.h"

namespace {

using namespace ztgm_test;

// The same key is reached by two names: the host-side store uses this form, while openKernelKey
// uses \Registry\Machine. Tests prepare and check data through the first and run the services on
// handles from the second.
const char kSoft[] = "HKEY_LOCAL_MACHINE\\Software\\ZtTest";

// Creates the key when it does not exist, which the copy test relies on for "Dst". An empty
// argument opens the parent of all test keys. The result is null on failure, and the caller closes
// the handle with ZtgmCloseKey.
HANDLE openKernelKey(const char* relative) {
  // Has to live until the create call returns, because the counted string points into this buffer
  // and does not own it.
  std::u16string path = wide(std::string("\\Registry\\Machine\\Software\\ZtTest\\") + relative);
  UNICODE_STRING name;
  ZtgmInitUnicodeString(&name, w(path));
  OBJECT_ATTRIBUTES attributes;
  ZtgmInitObjectAttributes(&attributes, &name);
  HANDLE key = nullptr;
  return ZtgmCreateKey(&key, &attributes) ? key : nullptr;
}

std::string key(const char* relative) { return std::string(kSoft) + "\\" + relative; }

// The tree under Src has values at three levels plus a key with no values at all, so a service
// that stops at the first level or skips empty keys is caught.
class ZtgmRegistryTrees : public OsLayerTest {
 protected:
  void SetUp() override {
    OsLayerTest::SetUp();
    ztplat::regSetDword(key("Src"), "Top", 1);
    ztplat::regSetString(key("Src"), "Name", "text");
    ztplat::regSetDword(key("Src\\A"), "Deep", 2);
    ztplat::regSetDword(key("Src\\A\\B"), "Deeper", 3);
    ztplat::regCreateKey(key("Src\\Empty"));
  }
  // Returns 0xFFFFFFFF when the value is absent or is not four bytes long. That works as a marker
  // because the tests store only small numbers.
  uint32_t dword(const std::string& k, const char* name) {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(k, name, &v) || v.data.size() != 4) return 0xFFFFFFFF;
    // The data is little-endian. The top byte is widened before the shift so that it cannot run
    // into the sign bit of an int.
    return v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (uint32_t(v.data[3]) << 24);
  }
};

// Dst does not exist before it is opened here. The Empty key has no values, so it appears in the
// copy only if sub-keys are created for their own sake.
TEST_F(ZtgmRegistryTrees, CopyTreeCopiesEveryValueAndSubKey) {
  HANDLE src = openKernelKey("Src"), dst = openKernelKey("Dst");
  ASSERT_TRUE(src && dst);
  EXPECT_EQ(ZtgmCopyRegistryTree(src, dst), STATUS_SUCCESS);
  ZtgmCloseKey(src);
  ZtgmCloseKey(dst);
  EXPECT_EQ(dword(key("Dst"), "Top"), 1u);
  EXPECT_EQ(dword(key("Dst\\A"), "Deep"), 2u);
  EXPECT_EQ(dword(key("Dst\\A\\B"), "Deeper"), 3u);
  EXPECT_TRUE(ztplat::regKeyExists(key("Dst\\Empty")));
  ztplat::RegValue v;
  ASSERT_TRUE(ztplat::regGetValue(key("Dst"), "Name", &v));
  EXPECT_EQ(v.type, REG_SZ);
  EXPECT_TRUE(ztplat::regKeyExists(key("Src\\A\\B"))) << "the source stays";
  EXPECT_EQ(ztplat::ntosPoolBlocks(ZTGM_POOL_TAG), 0u) << "every query block was freed";
}

// The handle stays open across the delete and is closed afterwards. The parent key must survive.
TEST_F(ZtgmRegistryTrees, DeleteTreeRemovesTheKeyWithAllDescendants) {
  HANDLE src = openKernelKey("Src");
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(ZtgmDeleteRegistryTree(src), STATUS_SUCCESS);
  ZtgmCloseKey(src);
  EXPECT_FALSE(ztplat::regKeyExists(key("Src")));
  EXPECT_TRUE(ztplat::regKeyExists(kSoft));
}

// Src has no value called "Stale" and no key called "Old". If either were still under Dst, the
// move would have merged the trees instead of replacing the target.
TEST_F(ZtgmRegistryTrees, MoveReplacesTheWholeTreeOfAnExistingTarget) {
  ztplat::regSetDword(key("Dst"), "Stale", 9);
  ztplat::regSetDword(key("Dst\\Old"), "Stale", 9);
  HANDLE rootKey = openKernelKey("");
  ASSERT_NE(rootKey, nullptr);
  // Both names are relative to rootKey. The strings must outlive o and n, which only point into
  // them.
  std::u16string oldName = wide("Src"), newName = wide("Dst");
  UNICODE_STRING o, n;
  ZtgmInitUnicodeString(&o, w(oldName));
  ZtgmInitUnicodeString(&n, w(newName));
  EXPECT_EQ(ZtgmMoveRegistryKey(&o, &n, rootKey), STATUS_SUCCESS);
  ZtgmCloseKey(rootKey);
  EXPECT_FALSE(ztplat::regKeyExists(key("Src")));
  EXPECT_FALSE(ztplat::regKeyExists(key("Dst\\Old")));
  EXPECT_EQ(dword(key("Dst"), "Stale"), 0xFFFFFFFFu);
  EXPECT_EQ(dword(key("Dst\\A\\B"), "Deeper"), 3u);
}

// The target here is the populated Src. A move that cleared the target before finding out that the
// source is missing would lose the tree, and the last check would read 0xFFFFFFFF.
TEST_F(ZtgmRegistryTrees, MoveOfAMissingKeyFailsAndTouchesNothing) {
  HANDLE rootKey = openKernelKey("");
  std::u16string oldName = wide("Nowhere"), newName = wide("Src");
  UNICODE_STRING o, n;
  ZtgmInitUnicodeString(&o, w(oldName));
  ZtgmInitUnicodeString(&n, w(newName));
  EXPECT_FALSE(NT_SUCCESS(ZtgmMoveRegistryKey(&o, &n, rootKey)));
  ZtgmCloseKey(rootKey);
  EXPECT_EQ(dword(key("Src\\A"), "Deep"), 2u);
}

// The name pointer refers into the caller's buffer, so it is valid only as long as the buffer is.
// In KEY_BASIC_INFORMATION an 8-byte time and two 4-byte fields precede the name, hence offset 16.
TEST_F(ZtgmRegistryTrees, EnumerateKeyPointsAtTheBasicInformationName) {
  HANDLE src = openKernelKey("Src");
  // The record starts with a 64-bit time, which needs 8-byte alignment.
  alignas(8) UCHAR buffer[256];
  PWSTR name = nullptr;
  ASSERT_TRUE(ZtgmEnumerateKey(src, 0, buffer, sizeof(buffer), &name));
  EXPECT_EQ(reinterpret_cast<PUCHAR>(name), buffer + 16);
  // Src has two direct sub-keys, so index 99 is past the end and the call reports false.
  EXPECT_FALSE(ZtgmEnumerateKey(src, 99, buffer, sizeof(buffer), &name));
  ZtgmCloseKey(src);
}

// Adapter values: types and lengths other than the expected ones are refused
// and leave the caller's default.
TEST_F(OsLayerTest, AdapterDwordReadsRejectOtherTypesAndLengths) {
  const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t four[4] = {7, 0, 0, 0};
  ztplat::regSetDword(kAdapterKey, "Dword", 5);
  ztplat::regSetValue(kAdapterKey, "Binary4", REG_BINARY, four, 4);
  ztplat::regSetValue(kAdapterKey, "Binary8", REG_BINARY, eight, 8);
  ztplat::regSetString(kAdapterKey, "Text", "abc");
  ztplat::regSetDword(std::string(kAdapterKey) + "\\Sub", "Inner", 11);
  // 0xAA is the caller's default, and the rows with found = false must keep it. A four-byte binary
  // counts as a DWORD; the eight-byte one does not, and is not cut down to its first four bytes.
  // "Sub\\Inner" shows that a name may lead through a sub-key.
  struct Case {
    const char* name;
    bool found;
    ULONG value;
  } cases[] = {{"Dword", true, 5},    {"Binary4", true, 7}, {"Binary8", false, 0xAA},
               {"Text", false, 0xAA}, {"Absent", false, 0xAA}, {"Sub\\Inner", true, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string name = wide(c.name);
    ULONG value = 0xAA;
    EXPECT_EQ(ZtgmRegQueryDword(adapter, w(name), &value) == 0, c.found);
    EXPECT_EQ(value, c.value);
    ULONG viaCallback = 0xAA;
    // The callback route must accept and refuse the same values as the direct read.
    EXPECT_EQ(ZtgmRegQueryValue(adapter, w(name), FALSE, ZtgmRegCopyDwordCallback, &viaCallback) == 0, c.found);
    EXPECT_EQ(viaCallback, c.value) << "the usual callback takes exactly four bytes";
  }
}

// "abcd" with its terminator needs 10 bytes. The small buffer has 8, so the read fails and the
// length becomes 0 instead of keeping 99 or giving the size needed.
TEST_F(OsLayerTest, AdapterBufferReadsNeedTheTypeAndRoom) {
  ztplat::regSetString(kAdapterKey, "Text", "abcd");  // 10 bytes with the terminator
  std::u16string name = wide("Text");
  WCHAR small[4];
  WCHAR room[8];
  ULONG length = 99;
  EXPECT_NE(ZtgmRegQueryBuffer(adapter, w(name), REG_SZ, small, sizeof(small), &length), 0u);
  EXPECT_EQ(length, 0u);
  // The buffer is large enough here, so the refusal comes from the type alone.
  EXPECT_NE(ZtgmRegQueryBuffer(adapter, w(name), REG_BINARY, room, sizeof(room), &length), 0u);
  EXPECT_EQ(ZtgmRegQueryBuffer(adapter, w(name), REG_SZ, room, sizeof(room), &length), 0u);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(room[3], 'd');
}

// The part of the name before the backslash becomes a sub-key, and the rest names the value. The
// write stores REG_BINARY even for a ULONG, so the DWORD read has to accept four-byte binaries for
// the round trip to work.
TEST_F(OsLayerTest, AdapterValueWritesAreBinaryAndCreateTheSubKey) {
  std::u16string name = wide("History\\Slot0");
  ULONG value = 0x12345678;
  EXPECT_EQ(ZtgmRegSetValue(adapter, w(name), &value, sizeof(value)), STATUS_SUCCESS);
  ztplat::RegValue v;
  ASSERT_TRUE(ztplat::regGetValue(std::string(kAdapterKey) + "\\History", "Slot0", &v));
  EXPECT_EQ(v.type, REG_BINARY);
  ULONG back = 0;
  EXPECT_EQ(ZtgmRegQueryDword(adapter, w(name), &back), 0u) << "a four-byte binary reads back as a DWORD";
  EXPECT_EQ(back, value);
}

}  // namespace
