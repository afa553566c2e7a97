// Pool accounting and failure injection, registry tree operations over the
// shared store, files in the sandbox, and captured debug output.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ntos_control.h"
#include "registry_store.h"
#include "sandbox.h"

using namespace ztplat;

namespace {

constexpr ULONG kTagA = ZT_POOL_TAG('Z', 't', 0, 0);
// Differs from kTagA only in the third character, a blank instead of a zero, so accounts that took
// the two for equal would mix up their blocks.
constexpr ULONG kTagB = ZT_POOL_TAG('Z', 't', ' ', 0);

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    ntosReset();
    ntosSetViolationMode(NtosViolationMode::kRecord);
    regReset();
    // The process id keeps test programs running side by side apart. Tests within one process
    // share the path, so it is emptied before use.
    root_ = std::filesystem::temp_directory_path() / ("ntos_services_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    // Creating a file does not create its parent directories, so those the tests rely on must
    // exist beforehand.
    std::filesystem::create_directories(root_ / "C" / "Windows" / "System32");
    sandboxSetRoot(root_.string());
  }
  void TearDown() override {
    std::filesystem::remove_all(root_);
    ntosSetViolationMode(NtosViolationMode::kAbort);
  }
  std::filesystem::path root_;
};

// Nothing is copied: oa points to name and name points to text, so both must outlive the use of
// oa. With a root handle, text is a path relative to that key.
void attributes(OBJECT_ATTRIBUTES* oa, UNICODE_STRING* name, const WCHAR* text, HANDLE root = nullptr) {
  RtlInitUnicodeString(name, text);
  InitializeObjectAttributes(oa, name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, root, nullptr);
}

TEST_F(Services, PoolAccountsPerTagAndFailsTheInjectedAllocation) {
  void* a = ExAllocatePoolWithTag(NonPagedPool, 100, kTagA);
  void* b = ExAllocatePoolWithTag(PagedPool, 536, kTagB);
  ASSERT_TRUE(a && b);
  // The account holds the size asked for, not a rounded one.
  EXPECT_EQ(ntosPoolBytes(kTagA), 100u);
  EXPECT_EQ(ntosPoolBlocks(kTagB), 1u);
  EXPECT_EQ(ExAllocatePoolWithTag(static_cast<POOL_TYPE>(2), 8, kTagA), nullptr);  // not a usable pool type
  // Counts kTagA allocations from here on: the first succeeds, the second fails, and the one after
  // succeeds again, so the failure happens once.
  ntosFailPoolAllocation(2, kTagA);
  void* first = ExAllocatePoolWithTag(NonPagedPool, 8, kTagA);
  void* other = ExAllocatePoolWithTag(NonPagedPool, 8, kTagB);  // another tag does not count
  EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 8, kTagA), nullptr);
  void* after = ExAllocatePoolWithTag(NonPagedPool, 8, kTagA);
  EXPECT_TRUE(first && other && after);
  ExFreePoolWithTag(b, kTagA);  // wrong tag: refused
  // Only the wrong-tag free is counted; the bad pool type and the injected failure return null
  // without a violation. Block b stays allocated and is freed under its own tag below.
  EXPECT_EQ(ntosViolationCount(), 1u);
  for (void* p : {a, first, after}) ExFreePoolWithTag(p, kTagA);
  for (void* p : {b, other}) ExFreePoolWithTag(p, kTagB);
  ExFreePool(a);  // double free
  EXPECT_EQ(ntosViolationCount(), 2u);
  EXPECT_EQ(ntosPoolTotalBlocks(), 0u);
  // A tag drops off the list with its last block.
  EXPECT_TRUE(ntosPoolTags().empty());
}

TEST_F(Services, RegistryTreeOperationsShareTheStore) {
  regSetDword("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MAMMControl", "bMAMM", 6758);
  OBJECT_ATTRIBUTES oa;
  UNICODE_STRING name;
  HANDLE control = nullptr;
  // The kernel path \Registry\Machine and the store's HKEY_LOCAL_MACHINE name the same tree, so a
  // value written through one side is seen through the other.
  attributes(&oa, &name, ZT_WSTR("\\Registry\\Machine\\System\\CurrentControlSet\\Control"));
  ASSERT_EQ(ZwOpenKey(&control, KEY_ALL_ACCESS, &oa), STATUS_SUCCESS);

  // Create one level below an open key; a missing parent is refused.
  HANDLE child = nullptr;
  ULONG disposition = 0;
  attributes(&oa, &name, ZT_WSTR("Video\\Adapter"), control);
  EXPECT_EQ(ZwCreateKey(&child, KEY_ALL_ACCESS, &oa, 0, nullptr, 0, &disposition), STATUS_OBJECT_NAME_NOT_FOUND);
  attributes(&oa, &name, ZT_WSTR("Video"), control);
  ASSERT_EQ(ZwCreateKey(&child, KEY_ALL_ACCESS, &oa, 0, nullptr, 0, &disposition), STATUS_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, ZT_WSTR("Name"));
  const WCHAR text[] = {'Z', 't', 0};
  // The size is in bytes and includes the terminator: 3 units of 2 bytes make 6.
  ASSERT_EQ(ZwSetValueKey(child, &valueName, 0, REG_SZ, const_cast<WCHAR*>(text), sizeof text), STATUS_SUCCESS);
  RegValue stored;
  // Asks for "name" although "Name" was written: lookup ignores case. The store keeps the string
  // in narrow form, so the 6 bytes written come back as 3.
  ASSERT_TRUE(regGetValue("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video", "name", &stored));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data.data()), stored.data.size()), std::string("Zt\0", 3));

  // Partial information: too small, overflow, then the whole record.
  union {
    KEY_VALUE_PARTIAL_INFORMATION info;
    UCHAR bytes[64];
  } buffer;
  ULONG needed = 0;
  // The fixed part before Data takes 12 bytes, so 4 cannot hold it, yet the full size of 12 + 6 =
  // 18 is still reported. With 14 bytes the header fits and only 2 of the 6 data bytes do, which
  // is an overflow instead.
  EXPECT_EQ(ZwQueryValueKey(child, &valueName, KeyValuePartialInformation, &buffer, 4, &needed), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(needed, offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data) + sizeof text);
  EXPECT_EQ(ZwQueryValueKey(child, &valueName, KeyValuePartialInformation, &buffer, 14, &needed), STATUS_BUFFER_OVERFLOW);
  ASSERT_EQ(ZwQueryValueKey(child, &valueName, KeyValuePartialInformation, &buffer, sizeof buffer, &needed), STATUS_SUCCESS);
  EXPECT_EQ(buffer.info.Type, REG_SZ);
  EXPECT_EQ(std::memcmp(buffer.info.Data, text, sizeof text), 0);

  // Enumeration: names 16 bytes into the basic information, then the end.
  union {
    KEY_BASIC_INFORMATION info;
    UCHAR bytes[128];
  } basic;
  ULONG index = 0, found = 0;
  NTSTATUS status;
  // The status is kept outside the loop so that the check below can tell a normal end from a
  // failure that cut the enumeration short.
  while ((status = ZwEnumerateKey(control, index++, KeyBasicInformation, &basic, sizeof basic, &needed)) == STATUS_SUCCESS) {
    std::string key;
    // The name follows an 8-byte time and two 4-byte fields, hence 16; sizeof the structure would
    // be larger because of padding. NameLength is in bytes and there is no terminator, so the loop
    // takes half of it as the character count.
    const WCHAR* units = reinterpret_cast<const WCHAR*>(basic.bytes + 16);
    for (ULONG i = 0; i < basic.info.NameLength / 2; ++i) key.push_back(static_cast<char>(units[i]));
    if (key == "Video" || key == "MAMMControl") ++found;
  }
  EXPECT_EQ(status, STATUS_NO_MORE_ENTRIES);
  EXPECT_EQ(found, 2u);

  // A key with sub-keys cannot be deleted; a leaf can, and its handle then fails.
  EXPECT_EQ(ZwDeleteKey(control), STATUS_CANNOT_DELETE);
  EXPECT_EQ(ZwDeleteKey(child), STATUS_SUCCESS);
  EXPECT_EQ(ZwQueryValueKey(child, &valueName, KeyValuePartialInformation, &buffer, sizeof buffer, &needed), STATUS_KEY_DELETED);
  // Deleting the key does not close its handle. It still has to be closed, or the open-handle
  // count below would not reach 0.
  EXPECT_EQ(ZwClose(child), STATUS_SUCCESS);
  EXPECT_EQ(ZwClose(control), STATUS_SUCCESS);
  EXPECT_EQ(ZwClose(control), STATUS_INVALID_HANDLE);
  EXPECT_EQ(ntosOpenHandleCount(), 0u);
}

TEST_F(Services, QueryRegistryValuesDirectWithDefaultsAndTypeCheck) {
  regSetDword("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MAMMControl", "bMAMM", 6758);
  regSetString("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MAMMControl", "Text", "abc");
  // The start values differ from the expected results, so 42 in missing can only have come from
  // the default.
  ULONG mamm = 0, missing = 7, defaultValue = 42, typed = 0;
  // Three queries and a fourth entry left all zero, which ends the table.
  RTL_QUERY_REGISTRY_TABLE table[4] = {};
  table[0] = {nullptr, RTL_QUERY_REGISTRY_DIRECT, const_cast<PWSTR>(ZT_WSTR("bMAMM")), &mamm, REG_DWORD, nullptr, 0};
  // The value does not exist, so the 4 bytes of defaultValue are stored in its place and the query
  // goes on.
  table[1] = {nullptr, RTL_QUERY_REGISTRY_DIRECT, const_cast<PWSTR>(ZT_WSTR("Absent")), &missing, REG_DWORD, &defaultValue, 4};
  // The shifted part of the type field is the type the value must have. "Text" is a string, so
  // this entry fails the whole call; it stands last so that the two before it have already been
  // stored.
  table[2] = {nullptr, RTL_QUERY_REGISTRY_DIRECT | RTL_QUERY_REGISTRY_TYPECHECK, const_cast<PWSTR>(ZT_WSTR("Text")),
              &typed, (REG_DWORD << RTL_QUERY_REGISTRY_TYPECHECK_SHIFT) | REG_DWORD, nullptr, 0};
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_CONTROL, ZT_WSTR("MAMMControl"), table, nullptr, nullptr),
            STATUS_OBJECT_TYPE_MISMATCH);
  EXPECT_EQ(mamm, 6758u);
  EXPECT_EQ(missing, 42u);
  EXPECT_EQ(typed, 0u);  // a string never lands in a DWORD
  EXPECT_EQ(RtlCheckRegistryKey(RTL_REGISTRY_CONTROL, const_cast<PWSTR>(ZT_WSTR("NoSuchKey"))), STATUS_OBJECT_NAME_NOT_FOUND);
  ULONG one = 1;
  // The key Sub does not exist yet; writing the value creates it.
  EXPECT_EQ(RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, ZT_WSTR("\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MAMMControl\\Sub"),
                                  ZT_WSTR("V"), REG_DWORD, &one, 4),
            STATUS_SUCCESS);
  RegValue v;
  EXPECT_TRUE(regGetValue("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\MAMMControl\\Sub", "V", &v));
}

TEST_F(Services, FilesMapIntoTheSandboxWithCreateDispositionsAndAppend) {
  // Three spellings of kernel paths that end on the same drive: \SystemRoot stands for the Windows
  // directory, the other two prefixes for the drive letters.
  struct Case {
    const WCHAR* name;
    const char* host;
  } cases[] = {{ZT_WSTR("\\??\\C:\\Windows\\System32\\a.txt"), "C/Windows/System32/a.txt"},
               {ZT_WSTR("\\SystemRoot\\System32\\b.txt"), "C/Windows/System32/b.txt"},
               {ZT_WSTR("\\DosDevices\\C:\\c.txt"), "C/c.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    OBJECT_ATTRIBUTES oa;
    UNICODE_STRING name;
    attributes(&oa, &name, c.name);
    IO_STATUS_BLOCK io;
    HANDLE h = nullptr;
    // Opens the file or creates it; in the empty directory it has to be created. The synchronous
    // option gives the handle a file position, which the calls with a null offset use.
    ASSERT_EQ(ZwCreateFile(&h, FILE_GENERIC_WRITE, &oa, &io, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_WRITE, FILE_OPEN_IF,
                           FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0),
              STATUS_SUCCESS);
    EXPECT_EQ(io.Information, static_cast<ULONG_PTR>(FILE_CREATED));
    char hello[] = "hello";
    ASSERT_EQ(ZwWriteFile(h, nullptr, nullptr, nullptr, &io, hello, 5, nullptr, nullptr), STATUS_SUCCESS);
    LARGE_INTEGER atStart;
    atStart.QuadPart = 0;
    // An explicit offset replaces the handle's position. The byte written is the same 'h', so the
    // content stays "hello" and its length 5.
    ZwWriteFile(h, nullptr, nullptr, nullptr, &io, hello, 1, &atStart, nullptr);  // overwrites 'h'
    LARGE_INTEGER toEnd;
    // This low part together with a high part of -1 is not a real offset but the request to
    // append, so "!" lands at offset 5.
    toEnd.u.LowPart = FILE_WRITE_TO_END_OF_FILE;
    toEnd.u.HighPart = -1;
    char bang[] = "!";
    ASSERT_EQ(ZwWriteFile(h, nullptr, nullptr, nullptr, &io, bang, 1, &toEnd, nullptr), STATUS_SUCCESS);
    ZwClose(h);
    std::ifstream in(root_ / c.host);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "hello!");
    // Reading: standard information, whole read, then end of file.
    ASSERT_EQ(ZwOpenFile(&h, FILE_GENERIC_READ, &oa, &io, FILE_SHARE_READ, FILE_SYNCHRONOUS_IO_NONALERT), STATUS_SUCCESS);
    FILE_STANDARD_INFORMATION info;
    ASSERT_EQ(ZwQueryInformationFile(h, &io, &info, sizeof info, FileStandardInformation), STATUS_SUCCESS);
    EXPECT_EQ(info.EndOfFile.QuadPart, 6);
    char buffer[16] = {};
    // A read that gets fewer bytes than asked for, 6 of 16, still succeeds. Only the next one,
    // which starts at the end, reports end of file.
    EXPECT_EQ(ZwReadFile(h, nullptr, nullptr, nullptr, &io, buffer, sizeof buffer, nullptr, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(io.Information, 6u);
    EXPECT_EQ(ZwReadFile(h, nullptr, nullptr, nullptr, &io, buffer, sizeof buffer, nullptr, nullptr), STATUS_END_OF_FILE);
    // The handle was opened for reading only.
    EXPECT_EQ(ZwWriteFile(h, nullptr, nullptr, nullptr, &io, hello, 1, nullptr, nullptr), STATUS_ACCESS_DENIED);
    ZwClose(h);
  }
  OBJECT_ATTRIBUTES oa;
  UNICODE_STRING name;
  IO_STATUS_BLOCK io;
  HANDLE h = nullptr;
  attributes(&oa, &name, ZT_WSTR("\\??\\C:\\Windows\\System32\\ZtTracing\\TraceLog.txt"));
  // The directory ZtTracing is missing, which gives "path not found"; further down only the last
  // name is missing, which gives "name not found". Callers can tell the two apart.
  EXPECT_EQ(ZwCreateFile(&h, FILE_GENERIC_WRITE, &oa, &io, nullptr, 0, 0, FILE_OVERWRITE_IF, FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0),
            STATUS_OBJECT_PATH_NOT_FOUND);
  attributes(&oa, &name, ZT_WSTR("\\??\\C:\\Windows\\System32\\ZtTracing"));
  // The same call with FILE_DIRECTORY_FILE creates a directory, the step needed before a log file
  // can be opened in it.
  ASSERT_EQ(ZwCreateFile(&h, FILE_GENERIC_WRITE, &oa, &io, nullptr, 0, 0, FILE_OPEN_IF, FILE_DIRECTORY_FILE, nullptr, 0),
            STATUS_SUCCESS);
  ZwClose(h);
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "C/Windows/System32/ZtTracing"));
  attributes(&oa, &name, ZT_WSTR("\\??\\C:\\missing.txt"));
  EXPECT_EQ(ZwOpenFile(&h, FILE_GENERIC_READ, &oa, &io, 0, 0), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(ntosOpenHandleCount(), 0u);
}

TEST_F(Services, DebugPrintIsCapturedWithKernelConversions) {
  ntosClearDebugText();
  ANSI_STRING version;
  RtlInitAnsiString(&version, "8.16.12.0558-19.03.19h");
  UNICODE_STRING path;
  RtlInitUnicodeString(&path, ZT_WSTR("\\Registry\\Machine"));
  DbgPrint("Current display driver version: %Z\n", &version);
  // Covers a wide string, a counted string passed by pointer, zero padding to 8 digits (0xABCD
  // becomes 0000abcd), a 64-bit number and a null string, which prints as (null).
  DbgPrintEx(DPFLTR_IHVVIDEO_ID, 2, "%ws|%wZ|%08lx|%I64u|%s\n", ZT_WSTR("path"), &path, 0xABCDu, 5ull, static_cast<char*>(nullptr));
  EXPECT_EQ(ntosDebugText(),
            "Current display driver version: 8.16.12.0558-19.03.19h\npath|\\Registry\\Machine|0000abcd|5|(null)\n");
  // Each print call makes one record, so index 1 is the DbgPrintEx call with its component and
  // level.
  auto records = ntosDebugRecords();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].component, static_cast<uint32_t>(DPFLTR_IHVVIDEO_ID));
  EXPECT_EQ(records[1].level, 2u);
}

TEST_F(Services, BoundedFormattingTruncatesAndTerminates) {
  char small[8];
  // The full text "abcdef-12" needs 10 bytes with its terminator. The buffer has 8, so 7
  // characters and the terminator are kept.
  EXPECT_EQ(RtlStringCbPrintfA(small, sizeof small, "%s-%d", "abcdef", 12), STATUS_BUFFER_OVERFLOW);
  EXPECT_STREQ(small, "abcdef-");
  // With a size of 0 there is no room even for the terminator, so this is a bad argument and not a
  // truncation.
  EXPECT_EQ(RtlStringCbCopyA(small, 0, "x"), STATUS_INVALID_PARAMETER);
  WCHAR wide[32];
  // In a wide format %s takes a wide string, and %04X turns 3 into 0003.
  EXPECT_EQ(RtlStringCbPrintfW(wide, sizeof wide, ZT_WSTR("\\ZtDump-Bus%04X-%s"), 3u, ZT_WSTR("x")), STATUS_SUCCESS);
  // Formatting into a buffer must leave the captured debug output alone.
  EXPECT_EQ(ztplat::ntosDebugText().size(), 0u);
  UNICODE_STRING s;
  RtlInitUnicodeString(&s, wide);
  std::string narrow;
  for (USHORT i = 0; i < s.Length / 2; ++i) narrow.push_back(static_cast<char>(wide[i]));
  EXPECT_EQ(narrow, "\\ZtDump-Bus0003-x");
}

}  // namespace

// A page of ordinary memory that was given a physical address keeps it only
// while nothing else claims that memory: device registers registered over
// freed memory that held such a page are reached through their handlers in
// every page of the range, and the page's address now names the device's.
TEST_F(Services, DeviceRegistersLaidOverAnAddressedPageReachTheirHandlers) {
  constexpr uint64_t kBase = 0xE0000000ull;
  constexpr size_t kBytes = 0x10000;
  void* memory = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  auto* bytes = static_cast<uint8_t*>(memory);
  // Memory that once held a buffer whose page was given an address.
  const PHYSICAL_ADDRESS before = MmGetPhysicalAddress(bytes + 0x2010);
  // Asking for the address of byte 0x2010 is what gave the page from 0x2000 to 0x2FFF an address
  // of its own, before any device claims the range.
  ASSERT_NE(before.QuadPart, 0);

  struct Recorder {
    // Logs the offset from the start of the range. The fixed result cannot be mistaken for the
    // memory underneath, which is still zero from the mapping.
    static uint32_t read(void* context, uint64_t offset, uint32_t) {
      static_cast<std::vector<uint64_t>*>(context)->push_back(offset);
      return 0xA5A5A5A5u;
    }
    static void write(void*, uint64_t, uint32_t, uint32_t) {}
  };
  // Passed to the handlers as their context, so it has to live until the range is unregistered.
  std::vector<uint64_t> reads;
  const NtosRegisterOps ops{Recorder::read, Recorder::write};
  ASSERT_TRUE(ntosRegisterPhysicalRange(kBase, kBytes, bytes, &ops, &reads));
  // The first and last register of the range, both sides of each edge of the page addressed
  // earlier (0x1FFC and 0x2000, 0x2FFC and 0x3000), and one in the middle of a page further on.
  const uint64_t offsets[] = {0x0, 0x1FFC, 0x2000, 0x2FFC, 0x3000, 0x8A80, 0xFFFC};
  for (uint64_t offset : offsets) {
    EXPECT_EQ(READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(bytes + offset)), 0xA5A5A5A5u) << offset;
  }
  // Comparing the whole list shows that each read reached the handler exactly once and in order.
  EXPECT_EQ(reads, std::vector<uint64_t>(std::begin(offsets), std::end(offsets)));
  EXPECT_EQ(MmGetPhysicalAddress(bytes + 0x2010).QuadPart, static_cast<LONGLONG>(kBase + 0x2010));
  // Comes before the unmapping, so the registration never refers to memory that is gone.
  ntosUnregisterPhysicalRange(kBase);
  ::munmap(memory, kBytes);
}

// A physical device object answers its bus number, its address and, once it
// has one, its driver key name: a NUL-terminated wide string whose byte
// length is told when the buffer is too small. Other properties and
// devices that are not physical are refused.
TEST_F(Services, APhysicalDeviceAnswersItsDriverKeyName) {
  PDEVICE_OBJECT pdo = ntosCreatePhysicalDevice(3, 0x00020000);
  ASSERT_NE(pdo, nullptr);
  ULONG value = 0, length = 0;
  // The length reported is the size of the value in bytes, 4 for a ULONG.
  ASSERT_EQ(IoGetDeviceProperty(pdo, DevicePropertyBusNumber, sizeof value, &value, &length), STATUS_SUCCESS);
  EXPECT_EQ(value, 3u);
  EXPECT_EQ(length, 4u);
  ASSERT_EQ(IoGetDeviceProperty(pdo, DevicePropertyAddress, sizeof value, &value, &length), STATUS_SUCCESS);
  EXPECT_EQ(value, 0x00020000u);

  WCHAR name[64] = {};
  EXPECT_EQ(IoGetDeviceProperty(pdo, DevicePropertyDriverKeyName, sizeof name, name, &length),
            STATUS_INVALID_PARAMETER)
      << "no driver key yet";
  ntosSetDeviceDriverKeyName(pdo, "{4d36e968-e325-11ce-bfc1-08002be10318}\\0096");
  // The name takes 44 units of 2 bytes with its terminator: 88 fits exactly, 86 is one character
  // short, and 0 is how a caller asks for the length alone.
  struct Case {
    ULONG bytes;
    NTSTATUS status;
  } cases[] = {{sizeof name, STATUS_SUCCESS}, {88, STATUS_SUCCESS}, {86, STATUS_BUFFER_TOO_SMALL}, {0, STATUS_BUFFER_TOO_SMALL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Fills the buffer with a pattern, so that a refused call that still wrote to it would show:
    // an untouched unit reads 0x5555.
    std::memset(name, 0x55, sizeof name);
    length = 0;
    EXPECT_EQ(IoGetDeviceProperty(pdo, DevicePropertyDriverKeyName, c.bytes, name, &length), c.status);
    // Checked before the status is looked at, since the full length is told on success and on
    // failure alike.
    EXPECT_EQ(length, 88u);  // 43 characters and the NUL
    if (c.status != STATUS_SUCCESS) {
      EXPECT_EQ(name[0], 0x5555) << "nothing written";
      continue;
    }
    const std::string expected = "{4d36e968-e325-11ce-bfc1-08002be10318}\\0096";
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(name[i], static_cast<WCHAR>(expected[i])) << i;
    EXPECT_EQ(name[43], 0);
  }
  // The length pointer is required even when the buffer is large enough.
  EXPECT_EQ(IoGetDeviceProperty(pdo, DevicePropertyDriverKeyName, sizeof name, name, nullptr), STATUS_INVALID_PARAMETER);
  PDEVICE_OBJECT named = ntosCreateNamedDevice("\\Device\\ZtNamed", nullptr, nullptr);
  ASSERT_NE(named, nullptr);
  // This device is given a key name too, so the refusal comes from the kind of device and not from
  // a missing name, and its status differs from the one for a missing name.
  ntosSetDeviceDriverKeyName(named, "{x}\\0000");
  EXPECT_EQ(IoGetDeviceProperty(named, DevicePropertyDriverKeyName, sizeof name, name, &length),
            STATUS_INVALID_DEVICE_REQUEST);
  ntosDeleteDevice(named);
  ntosDeleteDevice(pdo);
}
