// Registry access: the adapter key of the primary display device, the rule
// that the stored size (not the type) decides, and UMAICDName.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/registry_store.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_registry.h"
#include "win32/user32_control.h"
#include "win32/win32_control.h"

using namespace zticd;

namespace {

constexpr char kAdapterKey[] =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Video\\{1A2B3C4D-0000-1111-2222-333344445555}\\0000";
constexpr char kServiceKey[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ZTGMAMM";

class OsRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ztplat::regReset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    setPrimaryDeviceKey(
        "\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Video\\"
        "{1A2B3C4D-0000-1111-2222-333344445555}\\0000");
    ztplat::regCreateKey(kAdapterKey);
  }
  void TearDown() override {
    osDestroyHeap();
    ztplat::regReset();
    ztplat::user32Reset();
  }
  // Two display devices; the second one is the primary and carries the key,
  // so a key taken from the first device (not primary) shows up as wrong.
  static void setPrimaryDeviceKey(const char* deviceKey) {
    ztplat::DisplayDevice first = ztplat::user32DefaultDisplay();
    first.primary = false;
    first.x = 1024;
    first.deviceKey = "\\Registry\\Machine\\SYSTEM\\Other\\0000";
    ztplat::DisplayDevice second = ztplat::user32DefaultDisplay();
    second.name = "\\\\.\\DISPLAY2";
    second.primary = true;
    second.deviceKey = deviceKey;
    ASSERT_TRUE(ztplat::user32SetDisplays({first, second}));
  }
  void setRaw(const char* name, uint32_t type, const std::vector<uint8_t>& bytes) {
    ztplat::regSetValue(kAdapterKey, name, type, bytes.data(), bytes.size());
  }
};

TEST_F(OsRegistryTest, AdapterKeyIsLowerCasedWithoutMachinePrefix) {
  char key[kOsAdapterKeySize];
  ASSERT_EQ(osGetAdapterRegistryKey(key), 1u);
  EXPECT_STREQ(key, "system\\currentcontrolset\\control\\video\\{1a2b3c4d-0000-1111-2222-333344445555}\\0000");

  // A device key already in the short form is only lower-cased.
  setPrimaryDeviceKey("SYSTEM\\Video\\X");
  ASSERT_EQ(osGetAdapterRegistryKey(key), 1u);
  EXPECT_STREQ(key, "system\\video\\x");

  // The primary device has no key: still found (1) with an empty key text,
  // and every read keeps its default.
  setPrimaryDeviceKey("");
  EXPECT_EQ(osGetAdapterRegistryKey(key), 1u);
  EXPECT_STREQ(key, "");
  ztplat::regSetDword(kAdapterKey, "ZTGDW_Value", 5);
  uint32_t value = 0xDEF;
  EXPECT_EQ(osReadRegistryDword(&value, "ZTGDW_Value"), 1u);
  EXPECT_EQ(value, 0xDEFu);
}

TEST_F(OsRegistryTest, StoredSizeDecidesWhetherADwordSettingIsRead) {
  const struct {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> bytes;
    uint32_t expectResult;  // 0 read, 1 default kept
    uint32_t expectValue;
  } cases[] = {
      {"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}, 0, 0x12345678},
      {"one byte of binary over the low byte", REG_BINARY, {0x7F}, 0, 0xAAAAAA7F},
      {"three-byte string", REG_SZ, {'a', 'b', 0}, 0, 0xAA006261},
      {"eight-byte binary", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8}, 1, 0xAAAAAAAA},
      {"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, 1, 0xAAAAAAAA},
      {"five-byte string", REG_SZ, {'a', 'b', 'c', 'd', 0}, 1, 0xAAAAAAAA},
      {"empty value", REG_BINARY, {}, 1, 0xAAAAAAAA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setRaw("ZTGDW_Setting", c.type, c.bytes);
    uint32_t value = 0xAAAAAAAA;
    EXPECT_EQ(osReadRegistryDword(&value, "ZTGDW_Setting"), c.expectResult);
    EXPECT_EQ(value, c.expectValue);
    value = 0xAAAAAAAA;
    EXPECT_EQ(osReadRegistryDword(&value, L"ZTGDW_Setting"), c.expectResult);
    EXPECT_EQ(value, c.expectValue);
  }
  uint32_t value = 0x55;
  EXPECT_EQ(osReadRegistryDword(&value, "ZTGDW_Missing"), 1u);
  EXPECT_EQ(value, 0x55u);
  EXPECT_EQ(osReadRegistryDword(static_cast<void*>(nullptr), "ZTGDW_Setting"), 1u);
}

TEST_F(OsRegistryTest, StringSettingsTake260Bytes) {
  std::vector<uint8_t> fits(200, 'f');
  fits.back() = 0;
  setRaw("ZTGSZ_Fits", REG_SZ, fits);
  std::vector<uint8_t> tooLong(300, 't');
  tooLong.back() = 0;
  setRaw("ZTGSZ_TooLong", REG_SZ, tooLong);

  char buffer[kOsStringValueSize];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(osReadRegistryDword(buffer, "ZTGSZ_Fits"), 0u);
  EXPECT_EQ(std::string(buffer), std::string(199, 'f'));
  EXPECT_EQ(buffer[200], 'x');  // only the stored bytes are written

  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(osReadRegistryDword(buffer, L"ZTGSZ_TooLong"), 1u);
  EXPECT_EQ(buffer[0], 'x');

  // Long wide names go through a heap buffer and still find the value.
  const std::string longName = "ZTGDW_" + std::string(300, 'N');
  ztplat::regSetDword(kAdapterKey, longName, 9);
  const std::wstring wideName(longName.begin(), longName.end());
  uint32_t value = 0;
  EXPECT_EQ(osReadRegistryDword(&value, wideName.c_str()), 0u);
  EXPECT_EQ(value, 9u);
}

TEST_F(OsRegistryTest, IcdServiceNameMustBePresentAndNotEmpty) {
  char buffer[kOsStringValueSize] = {};
  EXPECT_EQ(osReadIcdServiceName(buffer), 1u);  // no key
  ztplat::regCreateKey(kServiceKey);
  EXPECT_EQ(osReadIcdServiceName(buffer), 1u);  // no value
  ztplat::regSetString(kServiceKey, "UMAICDName", "");
  EXPECT_EQ(osReadIcdServiceName(buffer), 1u);  // empty
  ztplat::regSetValue(kServiceKey, "UMAICDName", REG_SZ, nullptr, 0);
  EXPECT_EQ(osReadIcdServiceName(buffer), 1u);  // zero bytes
  ztplat::regSetString(kServiceKey, "UMAICDName", "ZtUmaIcd");
  EXPECT_EQ(osReadIcdServiceName(buffer), 0u);
  EXPECT_STREQ(buffer, "ZtUmaIcd");
  EXPECT_EQ(osReadIcdServiceName(nullptr), 1u);
}

}  // namespace
