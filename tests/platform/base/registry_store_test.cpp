#include <base/registry_store.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

using ztplat::RegValue;

constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\Software\\Generic\\OpenGL";

std::string writeTemp(const std::string& text) {
  char name[] = "/tmp/zt_registry_XXXXXX";
  int fd = mkstemp(name);
  EXPECT_GE(fd, 0);
  close(fd);
  std::ofstream(name, std::ios::binary) << text;
  return name;
}

std::vector<uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

class BaseRegistryStore : public ::testing::Test {
 protected:
  void SetUp() override { ztplat::regReset(); }
  void TearDown() override {
    for (const auto& f : files_) std::remove(f.c_str());
    ztplat::regReset();
  }
  bool load(const std::string& text, std::string* error = nullptr) {
    files_.push_back(writeTemp(text));
    return ztplat::regLoadFile(files_.back(), error);
  }
  std::vector<std::string> files_;
};

TEST_F(BaseRegistryStore, ParsesEveryValueFormCommentsAndCrLf) {
  ASSERT_TRUE(load("# comment\r\n"
                   "; another comment\n"
                   "\n"
                   "[HKEY_LOCAL_MACHINE\\Software\\Generic\\OpenGL]\r\n"
                   "\"ErrorLog\"=dword:00000001\n"
                   "\"Name\"=\"say \\\"hi\\\" C:\\\\dir\"\n"
                   "\"Blob\"=hex:01,02,ff\n"
                   "\"Empty\"=hex:\n"
                   "\"Big\"=qword:0000000100000000\n"
                   "\"Multi\"=hex(7):61,00,00\n"
                   "@=\"default\"\n"
                   "  \"Spaced\" = dword:A  \n"));
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> data;
  } cases[] = {
      {"ErrorLog", 4, bytes({1, 0, 0, 0})},
      {"Name", 1, bytes({'s', 'a', 'y', ' ', '"', 'h', 'i', '"', ' ', 'C', ':', '\\', 'd', 'i', 'r', 0})},
      {"Blob", 3, bytes({1, 2, 0xff})},
      {"Empty", 3, {}},
      {"Big", 11, bytes({0, 0, 0, 0, 1, 0, 0, 0})},
      {"Multi", 7, bytes({'a', 0, 0})},
      {"", 1, bytes({'d', 'e', 'f', 'a', 'u', 'l', 't', 0})},
      {"Spaced", 4, bytes({10, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegValue v;
    ASSERT_TRUE(ztplat::regGetValue(kKey, c.name, &v));
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.data, c.data);
  }
  // Sections create their parents; values come back in file order.
  EXPECT_TRUE(ztplat::regKeyExists("HKEY_LOCAL_MACHINE\\Software\\Generic"));
  EXPECT_EQ(ztplat::regValueNames(kKey),
            (std::vector<std::string>{"ErrorLog", "Name", "Blob", "Empty", "Big", "Multi", "", "Spaced"}));
}

TEST_F(BaseRegistryStore, BadLinesReportTheirLineAndLeaveAnEmptyStore) {
  struct Case {
    const char* text;
    const char* linePrefix;
  } cases[] = {
      {"\"A\"=dword:1\n", "line 1:"},                                  // value before any key
      {"[HKEY_LOCAL_MACHINE\\X]\n\"A\"=dword:123456789\n", "line 2:"},  // too many digits
      {"[HKEY_LOCAL_MACHINE\\X]\n\n\"A\"=dword:xyz\n", "line 3:"},
      {"[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"open\n", "line 2:"},
      {"[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"bad \\n escape\"\n", "line 2:"},
      {"[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex:1,234\n", "line 2:"},
      {"[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex:01,,02\n", "line 2:"},
      {"[HKEY_LOCAL_MACHINE\\X]\n\"A\"=qword:\n", "line 2:"},
      {"[HKEY_LOCAL_MACHINE\\X]\n\"A\"=string\n", "line 2:"},
      {"[HKEY_LOCAL_MACHINE\\X]\n\"A\" dword:1\n", "line 2:"},
      {"[HKEY_LOCAL_MACHINE\\X]\nA=dword:1\n", "line 2:"},
      {"[HKEY_LOCAL_MACHINE\\X\n", "line 1:"},
      {"[NoSuchRoot\\X]\n", "line 1:"},
      {"[HKEY_LOCAL_MACHINE\\X]\n\"A\"=\"x\" trailing\n", "line 2:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(load(c.text, &error));
    EXPECT_EQ(error.rfind(c.linePrefix, 0), 0u) << error;
    EXPECT_FALSE(ztplat::regKeyExists("HKEY_LOCAL_MACHINE\\X"));
  }
}

TEST_F(BaseRegistryStore, AbsentFileIsAnEmptyRegistry) {
  ztplat::regSetDword(kKey, "Stale", 1);
  std::string error;
  EXPECT_TRUE(ztplat::regLoadFile("/nonexistent/zt_registry.txt", &error));
  EXPECT_FALSE(ztplat::regKeyExists(kKey));
  EXPECT_TRUE(ztplat::regKeyExists("HKEY_LOCAL_MACHINE"));
}

TEST_F(BaseRegistryStore, NamesCompareWithoutCaseAndKernelFormMeansMachine) {
  ztplat::regSetDword("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video", "ZTGDW_Value", 7);
  RegValue v;
  EXPECT_TRUE(ztplat::regGetValue("hkey_local_machine\\SYSTEM\\currentcontrolset\\control\\video", "ztgdw_value", &v));
  EXPECT_TRUE(ztplat::regGetValue("\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video", "ZTGDW_VALUE", &v));
  EXPECT_EQ(v.data, bytes({7, 0, 0, 0}));
  // Setting a value under another case replaces it, keeping the first spelling.
  ztplat::regSetDword("HKEY_LOCAL_MACHINE\\SYSTEM\\CURRENTCONTROLSET\\CONTROL\\VIDEO", "ztgdw_value", 9);
  EXPECT_EQ(ztplat::regValueNames("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video"),
            std::vector<std::string>{"ZTGDW_Value"});
  EXPECT_EQ(ztplat::regSubKeys("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control"),
            std::vector<std::string>{"Video"});

  struct Norm {
    const char* in;
    const char* out;
  } norms[] = {
      {"\\REGISTRY\\MACHINE\\Software\\\\X\\", "HKEY_LOCAL_MACHINE\\Software\\X"},
      {"\\Registry\\User\\S-1", "HKEY_USERS\\S-1"},
      {"hkey_current_user", "HKEY_CURRENT_USER"},
      {"Software\\X", ""},
      {"\\Registry\\Other\\X", ""},
  };
  for (const Norm& n : norms) EXPECT_EQ(ztplat::regNormalizeKey(n.in), n.out) << n.in;
}

TEST_F(BaseRegistryStore, CreateDeleteKeysAndValues) {
  EXPECT_TRUE(ztplat::regCreateKey("HKEY_CURRENT_USER\\A\\B"));
  EXPECT_FALSE(ztplat::regCreateKey("HKEY_CURRENT_USER\\a\\b"));  // already there
  EXPECT_FALSE(ztplat::regCreateKey("NoRoot\\A"));
  ztplat::regSetString("HKEY_CURRENT_USER\\A\\B", "S", "text");
  EXPECT_TRUE(ztplat::regDeleteValue("HKEY_CURRENT_USER\\A\\B", "s"));
  EXPECT_FALSE(ztplat::regDeleteValue("HKEY_CURRENT_USER\\A\\B", "s"));
  EXPECT_FALSE(ztplat::regDeleteKey("HKEY_CURRENT_USER"));  // roots stay
  EXPECT_TRUE(ztplat::regDeleteKey("HKEY_CURRENT_USER\\A"));
  EXPECT_FALSE(ztplat::regKeyExists("HKEY_CURRENT_USER\\A\\B"));
}

TEST_F(BaseRegistryStore, SerializeThenReloadKeepsEveryByte) {
  const char* key = "HKEY_LOCAL_MACHINE\\Software\\Round";
  ztplat::regSetDword(key, "D", 0xDEADBEEF);
  ztplat::regSetString(key, "Quote\"Name", "back\\slash \"quoted\"");
  ztplat::regSetString(key, "", "default");
  uint8_t blob[] = {0, 1, 0xfe};
  ztplat::regSetValue(key, "Bin", 3, blob, sizeof blob);
  uint8_t q[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ztplat::regSetValue(key, "Q", 11, q, sizeof q);
  // Values the quoted or dword forms cannot carry fall back to hex(type).
  uint8_t shortDword[2] = {1, 2};
  ztplat::regSetValue(key, "ShortDword", 4, shortDword, sizeof shortDword);
  const char lines[] = "a\nb";
  ztplat::regSetValue(key, "LineBreak", 1, lines, sizeof lines);
  ztplat::regSetValue(key, "NoTerminator", 1, "abc", 3);
  ztplat::regSetValue(key, "None", 0, nullptr, 0);
  ztplat::regCreateKey("HKEY_LOCAL_MACHINE\\Software\\Round\\EmptyChild");
  ztplat::regSetDword("HKEY_CURRENT_USER", "RootValue", 5);

  std::string first = ztplat::regSerialize();
  ASSERT_TRUE(load(first)) << first;
  EXPECT_EQ(ztplat::regSerialize(), first);
  EXPECT_TRUE(ztplat::regKeyExists("HKEY_LOCAL_MACHINE\\Software\\Round\\EmptyChild"));
  RegValue v;
  ASSERT_TRUE(ztplat::regGetValue(key, "LineBreak", &v));
  EXPECT_EQ(v.type, 1u);
  EXPECT_EQ(v.data, bytes({'a', '\n', 'b', 0}));
  ASSERT_TRUE(ztplat::regGetValue(key, "NoTerminator", &v));
  EXPECT_EQ(v.data, bytes({'a', 'b', 'c'}));
  ASSERT_TRUE(ztplat::regGetValue(key, "ShortDword", &v));
  EXPECT_EQ(v.type, 4u);
  EXPECT_EQ(v.data, bytes({1, 2}));
  ASSERT_TRUE(ztplat::regGetValue(key, "Quote\"Name", &v));
  EXPECT_EQ(std::string(v.data.begin(), v.data.end()), std::string("back\\slash \"quoted\"", 20));
}

}  // namespace

namespace {

// A byte-order mark and stray CRs at line starts are not part of the text;
// an offending line is echoed with its control bytes escaped.
TEST_F(BaseRegistryStore, ByteOrderMarkAndStrayCarriageReturnsAreSkipped) {
  ASSERT_TRUE(load("\xEF\xBB\xBF[HKEY_LOCAL_MACHINE\\X]\r\n\r\"A\"=dword:1\r\n\r[HKEY_LOCAL_MACHINE\\Y]\r\n"));
  RegValue v;
  EXPECT_TRUE(ztplat::regGetValue("HKEY_LOCAL_MACHINE\\X", "A", &v));
  EXPECT_EQ(v.data, bytes({1, 0, 0, 0}));
  EXPECT_TRUE(ztplat::regKeyExists("HKEY_LOCAL_MACHINE\\Y"));

  std::string error;
  EXPECT_FALSE(load("[HKEY_LOCAL_MACHINE\\X]\n\x01\"A\"\x1b[2J=dword:1\x7f\n", &error));
  EXPECT_EQ(error, "line 2: expected \"name\"=, @= or [key]: \\x01\"A\"\\x1B[2J=dword:1\\x7F");
}

// A file that exists but cannot be read is an error, not an empty registry.
TEST_F(BaseRegistryStore, DirectoryOrUnreadableFileIsAnError) {
  char name[] = "/tmp/zt_registry_dir_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  std::string error;
  EXPECT_FALSE(ztplat::regLoadFile(name, &error));
  EXPECT_EQ(error, std::string(name) + ": not a regular file");
  rmdir(name);
}

// 50,000 values in one key and 5,000 sibling keys load, and every one is
// found through the key's indexes by name; how long the load takes is
// measured by bench/bench_limits.cpp, not here.
TEST_F(BaseRegistryStore, FiftyThousandValuesLoadAndAreFoundByName) {
  std::string text = "[HKEY_LOCAL_MACHINE\\Big]\n";
  for (int i = 0; i < 50000; ++i) text += "\"Value" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
  for (int i = 0; i < 5000; ++i) text += "[HKEY_LOCAL_MACHINE\\Big\\Key" + std::to_string(i) + "]\n\"V\"=dword:1\n";
  ASSERT_TRUE(load(text));
  EXPECT_EQ(ztplat::regValueNames("HKEY_LOCAL_MACHINE\\Big").size(), 50000u);
  EXPECT_EQ(ztplat::regSubKeys("HKEY_LOCAL_MACHINE\\Big").size(), 5000u);
  RegValue v;
  EXPECT_TRUE(ztplat::regGetValue("HKEY_LOCAL_MACHINE\\big", "VALUE49999", &v));
  EXPECT_EQ(v.data, bytes({9, 0, 0, 0}));
  // Deleting keeps the index right for the values behind.
  EXPECT_TRUE(ztplat::regDeleteValue("HKEY_LOCAL_MACHINE\\Big", "Value10"));
  EXPECT_TRUE(ztplat::regGetValue("HKEY_LOCAL_MACHINE\\Big", "Value11", &v));
  EXPECT_EQ(v.data, bytes({1, 0, 0, 0}));
  EXPECT_FALSE(ztplat::regGetValue("HKEY_LOCAL_MACHINE\\Big", "Value10", &v));
  ztplat::regSetDword("HKEY_LOCAL_MACHINE\\Big", "value10", 4);
  EXPECT_EQ(ztplat::regValueNames("HKEY_LOCAL_MACHINE\\Big").back(), "value10");
  EXPECT_TRUE(ztplat::regDeleteKey("HKEY_LOCAL_MACHINE\\Big\\KEY7"));
  EXPECT_FALSE(ztplat::regKeyExists("HKEY_LOCAL_MACHINE\\Big\\Key7"));
  EXPECT_TRUE(ztplat::regKeyExists("HKEY_LOCAL_MACHINE\\Big\\Key8"));
}

}  // namespace
