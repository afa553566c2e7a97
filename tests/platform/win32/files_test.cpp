/*
 * Drives the Win32 file and directory calls with drive paths and checks the results both through
 * handles and last errors and on the host's own disk. A path such as C:\new1.txt corresponds to
 * C/new1.txt below the fixture's host directory, and readHost looks at it there without using the
 * calls under test. The last error is read straight after the call it belongs to, since a later
 * call may replace it. Two tests run tables of cases against files that stay on disk from row to
 * row, so the order of their rows is part of the expectations.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "win32_fixture.h"

namespace {

using Win32Files = Win32Test;

// Reads the whole file in binary mode, so no line ending is translated. A file that cannot be
// opened also gives an empty string, so an empty result does not prove that the file exists.
std::string readHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Win32Files, WriteReadSeekAndSize) {
  HANDLE f = CreateFileA("C:\\Windows\\System32\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(f, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  // The handle is still open and nothing has been flushed, so WriteFile must have handed its bytes
  // to the host already. The sharing mode of 0 does not stop this read, because it does not go
  // through CreateFileA.
  EXPECT_EQ(readHost(host("C/Windows/System32/data.bin")), "hello world");
  // Starts at a value other than zero, so the check below proves that the call wrote the high
  // word.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(f, &high), 11u);
  EXPECT_EQ(high, 0u);

  EXPECT_EQ(SetFilePointer(f, 6, nullptr, FILE_BEGIN), 6u);
  char buf[32] = {};
  // Asks for 32 bytes where 5 remain. A short read is a success, and n is what tells how much of
  // buf is valid.
  ASSERT_TRUE(ReadFile(f, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "world");
  ASSERT_TRUE(ReadFile(f, buf, sizeof buf, &n, nullptr));  // end of file: success, 0 bytes
  EXPECT_EQ(n, 0u);
  // The size is 11, so 5 back from the end is 6, and 1 back from there is 5. The next move would
  // reach -1 and has to fail.
  EXPECT_EQ(SetFilePointer(f, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(f, -1, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(SetFilePointer(f, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  LONG hi = 1;  // 4 GiB + 2 through the high word
  // The target is 1 * 4294967296 + 2. The return value carries its low word and hi its high word,
  // so both are needed to know the position.
  EXPECT_EQ(SetFilePointer(f, 2, &hi, FILE_BEGIN), 2u);
  EXPECT_EQ(hi, 1);
  // hi is input as well as output; with the 1 left in it the next call would go to 4 GiB and not
  // to the start.
  hi = 0;
  EXPECT_EQ(SetFilePointer(f, 0, &hi, FILE_BEGIN), 0u);
  EXPECT_TRUE(FlushFileBuffers(f));
  EXPECT_TRUE(CloseHandle(f));
  EXPECT_FALSE(ReadFile(f, buf, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Rows build on earlier ones. The second creates new1.txt, which the TRUNCATE_EXISTING row without
// write access must then find and leave alone; the CREATE_ALWAYS row empties existing.txt, so the
// last row expects "" where earlier ones expect "old".
TEST_F(Win32Files, DispositionsAndTheirErrors) {
  std::ofstream(host("C/existing.txt")) << "old";
  struct Case {
    const char* name;
    DWORD disposition;
    DWORD access;
    bool opens;
    // A successful open sets this too: OPEN_ALWAYS and CREATE_ALWAYS report ERROR_ALREADY_EXISTS
    // when the file was there. Otherwise success must clear it: new2.txt expects ERROR_SUCCESS
    // directly after a row that ended with ERROR_ALREADY_EXISTS.
    DWORD error;  // last error after the call
    const char* contentAfter;  // nullptr: file must not exist
  } cases[] = {
      {"C:\\existing.txt", CREATE_NEW, GENERIC_WRITE, false, ERROR_FILE_EXISTS, "old"},
      {"C:\\new1.txt", CREATE_NEW, GENERIC_WRITE, true, ERROR_SUCCESS, ""},
      {"C:\\existing.txt", OPEN_EXISTING, GENERIC_READ, true, ERROR_SUCCESS, "old"},
      {"C:\\missing.txt", OPEN_EXISTING, GENERIC_READ, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"C:\\existing.txt", OPEN_ALWAYS, GENERIC_WRITE, true, ERROR_ALREADY_EXISTS, "old"},
      {"C:\\new2.txt", OPEN_ALWAYS, GENERIC_WRITE, true, ERROR_SUCCESS, ""},
      {"C:\\existing.txt", CREATE_ALWAYS, GENERIC_WRITE, true, ERROR_ALREADY_EXISTS, ""},
      {"C:\\missing.txt", TRUNCATE_EXISTING, GENERIC_WRITE, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"C:\\new1.txt", TRUNCATE_EXISTING, GENERIC_READ, false, ERROR_INVALID_PARAMETER, ""},
      {"C:\\nodir\\f.txt", CREATE_ALWAYS, GENERIC_WRITE, false, ERROR_PATH_NOT_FOUND, nullptr},
      {"C:\\Windows", OPEN_EXISTING, GENERIC_READ, false, ERROR_ACCESS_DENIED, nullptr},
      {"\\\\server\\share\\f", OPEN_EXISTING, GENERIC_READ, false, ERROR_INVALID_NAME, nullptr},
      {"C:\\existing.txt", 0, GENERIC_READ, false, ERROR_INVALID_PARAMETER, ""},  // truncated above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " disposition " + std::to_string(c.disposition));
    HANDLE f = CreateFileA(c.name, c.access, 0, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(f != INVALID_HANDLE_VALUE, c.opens);
    // Has to come before CloseHandle, which may set a last error of its own.
    EXPECT_EQ(GetLastError(), c.error);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    if (c.contentAfter && std::string(c.name).find("Windows") == std::string::npos) {
      // Skipping three characters drops the drive, colon and backslash: C:\new1.txt becomes
      // C/new1.txt.
      std::string rel = std::string("C/") + (c.name + 3);
      EXPECT_EQ(readHost(host(rel)), c.contentAfter);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(host("C/missing.txt")));
  EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

// Two opens are compatible when each one's sharing mode allows the other's access, so the test
// goes both ways. In the fifth row the first open shares reading and the second wants to read, yet
// it fails, because the second does not share the writing that the first already has.
TEST_F(Win32Files, SecondOpenMustRespectTheFirstOpensSharing) {
  std::ofstream(host("C/shared.txt")) << "data";
  struct Case {
    DWORD access1, share1, access2, share2;
    bool secondOpens;
  } cases[] = {
      {GENERIC_WRITE, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},   // first shares nothing
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},          // readers together
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},        // first does not share writing
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, true},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},        // second does not share writing
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, 0, false},                       // second does not share reading
      {0, 0, GENERIC_READ | GENERIC_WRITE, 0, true},                                 // attribute-only opens do not conflict
  };
  for (const Case& c : cases) {
    // Prints the row in hexadecimal, for example "80000000/1 then 40000000/1" for a reader
    // followed by a writer.
    SCOPED_TRACE(::testing::Message() << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/"
                                      << c.share2);
    HANDLE first = CreateFileA("C:\\shared.txt", c.access1, c.share1, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS must not truncate a file it may not open.
    HANDLE second = CreateFileA("c:\\SHARED.TXT", c.access2, c.share2, nullptr, c.secondOpens ? OPEN_EXISTING : CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      // Still the contents written before the loop: the refused CREATE_ALWAYS must check sharing
      // before it truncates. The later rows need this file too.
      EXPECT_EQ(readHost(host("C/shared.txt")), "data");
    } else {
      CloseHandle(second);
    }
    // A handle left open here would decide the outcome of the next row.
    CloseHandle(first);
  }
  // Once the first handle is closed, anything goes.
  HANDLE f = CreateFileA("C:\\shared.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileA("C:\\shared.txt"));  // open without FILE_SHARE_DELETE
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(f);
  EXPECT_TRUE(DeleteFileA("C:\\shared.txt"));
  EXPECT_FALSE(DeleteFileA("C:\\shared.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Both handles share reading and writing, so they can be open together, and the refusals below
// come from the access each one asked for.
TEST_F(Win32Files, AccessRightsLimitReadsAndWrites) {
  HANDLE r = CreateFileA("C:\\ro.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0,
                         nullptr);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  // Set to 99 to show that a refused write still stores a count of 0.
  DWORD n = 99;
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(n, 0u);
  HANDLE w = CreateFileA("C:\\ro.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  char c;
  EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // r does have read access, so the missing count is what makes this call fail.
  EXPECT_FALSE(ReadFile(r, &c, 1, nullptr, nullptr));  // synchronous reads need the count
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(r);
  CloseHandle(w);
}

TEST_F(Win32Files, DirectoriesAttributesAndCurrentDirectory) {
  EXPECT_TRUE(CreateDirectoryA("C:\\Logs", nullptr));
  // Names are compared without regard to case, so this is the directory made above.
  EXPECT_FALSE(CreateDirectoryA("c:\\logs", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryA("C:\\No\\Such", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA("C:\\LOGS"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("C:\\Logs\\none.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileA("C:\\Logs"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  ASSERT_TRUE(SetCurrentDirectoryA("C:\\logs"));
  char cwd[MAX_PATH];
  // The result is the length without the terminating zero: 7 characters for C:\logs. The spelling
  // is the one passed to SetCurrentDirectoryA, not the one on disk.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof cwd, cwd), 7u);
  EXPECT_STREQ(cwd, "C:\\logs");
  HANDLE f = CreateFileA("ZtDriver.out", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  // The relative name was resolved against the current directory, and the file went into the
  // existing Logs rather than into a second directory named logs.
  EXPECT_TRUE(std::filesystem::exists(host("C/Logs/ZtDriver.out")));
  EXPECT_EQ(GetFileAttributesA("C:\\Logs\\ztdriver.OUT"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\Nowhere"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Relative paths cannot climb out of the sandbox.
  f = CreateFileA("..\\..\\..\\..\\escape.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  // The current directory is one level deep and the path climbs four. The extra steps stop at the
  // root of the drive, so the file lands directly in C.
  EXPECT_TRUE(std::filesystem::exists(host("C/escape.txt")));
}

}  // namespace
