/*
 * Checks the registry calls of the Win32 layer against keys that the tests create themselves,
 * partly through those calls and partly through the ztplat helpers, which take the root's name as
 * part of the path. Size arguments run both ways: the caller passes a capacity and gets back a
 * length, so the tests set them again before reusing them. A handle carries the rights it was
 * opened with, and these decide whether later reads and writes through it succeed. Key and value
 * names match without regard to case.
 */
#include <base/registry_store.h>

#include <cstring>

#include "win32_fixture.h"

namespace {

using Win32RegistryApi = Win32Test;

// Relative to the root handle passed to RegOpenKeyExA, while the helpers that seed the values need
// the same path with HKEY_LOCAL_MACHINE in front.
constexpr const char* kGl = "Software\\Generic\\OpenGL";

TEST_F(Win32RegistryApi, QueryFollowsTheSizeRules) {
  ztplat::regSetDword("HKEY_LOCAL_MACHINE\\Software\\Generic\\OpenGL", "ErrorLog", 1);
  ztplat::regSetString("HKEY_LOCAL_MACHINE\\Software\\Generic\\OpenGL", "Name", "abc");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kGl, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);

  // One row per query through the same handle. The type keeps its 0xEEEE only when the name is not
  // found; a short buffer or a size-only query still reports it.
  struct Case {
    const char* name;
    bool withData;
    DWORD bufferSize;
    LSTATUS status;
    DWORD sizeAfter;
    DWORD type;
    bool written;
  } cases[] = {
      {"ErrorLog", true, 4, ERROR_SUCCESS, 4, REG_DWORD, true},
      {"errorlog", true, 8, ERROR_SUCCESS, 4, REG_DWORD, true},       // larger buffer: the size shrinks
      {"ErrorLog", true, 3, ERROR_MORE_DATA, 4, REG_DWORD, false},    // too small: needed size, data untouched
      {"ErrorLog", false, 0, ERROR_SUCCESS, 4, REG_DWORD, false},     // size-only query
      {"Name", true, 4, ERROR_SUCCESS, 4, REG_SZ, true},              // the terminator counts
      {"Name", true, 3, ERROR_MORE_DATA, 4, REG_SZ, false},
      {"Missing", true, 4, ERROR_FILE_NOT_FOUND, 4, 0xEEEE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " buffer " + std::to_string(c.bufferSize));
    BYTE data[8];
    // A fill that neither value starts with, so one byte shows whether data was copied: the DWORD
    // 1 begins with 0x01 in little-endian order and "abc" with 0x61.
    std::memset(data, 0xEE, sizeof data);
    DWORD size = c.bufferSize;
    DWORD type = 0xEEEE;
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, c.withData ? data : nullptr, &size), c.status);
    EXPECT_EQ(size, c.sizeAfter);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data[0] != 0xEE, c.written);
  }
  DWORD value = 0;
  EXPECT_EQ(RegQueryValueExA(key, "ErrorLog", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), nullptr),
            ERROR_INVALID_PARAMETER);  // data without a size
  DWORD reserved = 0;
  // Data and size may both be null, so the refusal comes from the non-null reserved pointer alone.
  EXPECT_EQ(RegQueryValueExA(key, "ErrorLog", &reserved, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The first close ended the handle, so a second close and a query through it fail alike. The
  // query passes a valid size pointer to leave the handle as the one thing wrong.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(key, "ErrorLog", nullptr, nullptr, nullptr, &value), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST_F(Win32RegistryApi, CreateSetEnumerateAndDelete) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zt\\App", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExA(key, "First", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "Second", 0, REG_SZ, reinterpret_cast<const BYTE*>("text"), 5), ERROR_SUCCESS);
  // A null name sets the key's default value, which the enumeration below returns under an empty
  // name. The size 5 is four characters and the terminator.
  EXPECT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("dflt"), 5), ERROR_SUCCESS);
  // Four bytes are announced without data. The refused value must leave no trace: the enumeration
  // below finds three values and nothing at index 3.
  EXPECT_EQ(RegSetValueExA(key, "Bad", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);

  HKEY child = nullptr;
  ASSERT_EQ(RegCreateKeyExA(key, "ChildA", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_SUCCESS);
  RegCloseKey(child);
  ASSERT_EQ(RegCreateKeyExA(key, "ChildLonger", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_SUCCESS);
  RegCloseKey(child);
  // The same key in another case must be opened, not created again. disposition still holds
  // REG_CREATED_NEW_KEY from the first call, so the check also shows that it was rewritten.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\zt\\app", 0, nullptr, 0, KEY_READ, nullptr, &child,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(child);

  // Sub-keys in creation order; names need room for their terminator.
  char name[16];
  // In: the capacity, terminator included. Out: the length without it, so "ChildA" turns 16 into 6
  // and the variable must be refilled before the next call.
  DWORD nameSize = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "ChildA");
  EXPECT_EQ(nameSize, 6u);
  nameSize = 11;  // "ChildLonger" has 11 characters
  EXPECT_EQ(RegEnumKeyExA(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  nameSize = 12;
  EXPECT_EQ(RegEnumKeyExA(key, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Values in creation order with their data and size rules.
  struct Expect {
    const char* name;
    DWORD type;
    DWORD size;
  } values[] = {{"First", REG_DWORD, 4}, {"Second", REG_SZ, 5}, {"", REG_SZ, 5}};
  for (DWORD i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    BYTE data[16];
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    nameSize = sizeof name;
    ASSERT_EQ(RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
    EXPECT_STREQ(name, values[i].name);
    EXPECT_EQ(type, values[i].type);
    EXPECT_EQ(dataSize, values[i].size);
    // One byte is too small for any of the three values, yet the call must still report the full
    // size, 4 or 5.
    dataSize = 1;
    // The last call left the name's length here. For "Second" that is 6, one short of the 7 needed
    // with the terminator, and ERROR_MORE_DATA could then come from the name instead of the data.
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, values[i].size);
  }
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Removes "First" through another case, so the original spelling then finds nothing. The two
  // remaining values keep their order.
  EXPECT_EQ(RegDeleteValueA(key, "FIRST"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "First"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ztplat::regValueNames("HKEY_CURRENT_USER\\Software\\Zt\\App"),
            (std::vector<std::string>{"Second", ""}));
  RegCloseKey(key);
}

TEST_F(Win32RegistryApi, OpenFailsForMissingKeysAndRightsAreEnforced) {
  // Starts non-null so that the check after the failed open proves the call cleared it.
  HKEY key = reinterpret_cast<HKEY>(0x1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x12345), "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "x", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

  ztplat::regSetDword("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\ZTGMAMM", "V", 3);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\services\\ztgmamm", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD v = 5;
  // KEY_READ includes neither KEY_SET_VALUE nor KEY_CREATE_SUB_KEY, so setting, deleting and
  // creating through this handle are refused.
  EXPECT_EQ(RegSetValueExA(key, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(key, "V"), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  // The rights asked for the new key do not help; the parent handle is the one that lacks the
  // right.
  EXPECT_EQ(RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\ZTGMAMM", 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  DWORD size = 4;
  // The reverse case: KEY_SET_VALUE alone allows writing but not reading. v must keep its 5
  // through the refused query, because the next call stores it over the seeded 3.
  EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExA(key, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  RegCloseKey(key);

  // RegOpenKeyA opens with every right; an empty sub-key opens the key itself.
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\ZTGMAMM", &key), ERROR_SUCCESS);
  HKEY same = nullptr;
  // A second handle to the same key, with its own rights, which has to be closed separately.
  ASSERT_EQ(RegOpenKeyExA(key, "", 0, KEY_QUERY_VALUE, &same), ERROR_SUCCESS);
  size = 4;
  EXPECT_EQ(RegQueryValueExA(same, "V", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  EXPECT_EQ(v, 5u);
  RegCloseKey(same);
  RegCloseKey(key);
}

}  // namespace
