// The 3D-settings escape (0x303D) and the stereo escape (0x304D): the
// switches and parameters they keep under the adapter's registry key, the
// stereo state word of the shared block, the GPU-load display, the
// multi-GPU answers of a lone adapter, and the profile sub-commands with the
// user profile file they write. Malformed requests get their status with
// nothing written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "control_fixture.h"
#include "profile_database.h"
#include "profile_files.h"
#include "profile_text.h"
#include "profile_types.h"
#include "sandbox.h"

namespace {

constexpr NTSTATUS kOk = 0;
constexpr NTSTATUS kUnsuccessful = static_cast<NTSTATUS>(0xC0000001u);
constexpr NTSTATUS kInvalid = static_cast<NTSTATUS>(0xC000000Du);
constexpr NTSTATUS kTooSmall = static_cast<NTSTATUS>(0xC0000023u);
constexpr uint32_t kUntouched = 0xA5A5A5A5u;

// Every value name the two escapes may write.
const char* const kValueNames[] = {
    "ZTGDW_ForceVSyncOn",          "ZTGDW_DAutoClear",         "ZTGDW_ZAutoClear",
    "ZTGDW_D3D_MultiSampleCount",  "ZTGDW_D3D_AnisotropicFilter", "ZTGDW_D3D_MipmapLOD",
    "ZTGDW_D3D_ForceZDepth",       "ZTGDW_OGL_VSYNC",          "ZTGDW_OGL_MipmapLOD",
    "ZTGDW_OGL_AnisotropicFilter", "ZTGDW_GPULOAD_Enable",     "ZTGDW_GPULOAD_Position",
    "ZTGDW_GPULOAD_GraphSize",     "ZTGDW_DEFAULT_MULTIG_MODE", "ZTGDW_DEFAULT_MULTIG_OUTPUT",
    "ZTGDW_SurroundingModes",      "ZTGDW_NumberOfSurroundingView", "ZTGDW_StereoDisplayEnable",
    "ZTGDW_StereoDisplayType",     "ZTGDW_StereoSeparateMaxX", "ZTGDW_StereoDepthStart",
    "ZTGDW_StereoDepthStart_Min",  "ZTGDW_StereoDepthStart_Max", "ZTGDW_StereoDepthEnd",
    "ZTGDW_StereoDepthEnd_Min",    "ZTGDW_StereoDepthEnd_Max", "ZTGDW_StereoExperienceIndex",
};

class Config3D : public ControlTest {
 public:
  struct Answer {
    NTSTATUS status;
    std::vector<uint32_t> reply;  // the first `replyWords` output words
    uint32_t outputLength;        // the header's output length afterwards
  };

 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("zt_config3d_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    ztplat::sandboxSetRoot(root_.string());
    ControlTest::SetUp();
    ztplat::regSetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot",
                         "C:\\Windows");
  }
  void TearDown() override {
    ControlTest::TearDown();
    std::filesystem::remove_all(root_);
  }
  // Calls a handler with the input words (input length `inBytes`, default
  // all of them) and an output of `outBytes` filled with 0xA5.
  Answer send(NTSTATUS (*handler)(AdapterContext*, UtilEscape*), std::vector<uint32_t> words, uint32_t outBytes,
              uint32_t replyWords = 4, int inBytes = -1) {
    LowBuffer in(4 * words.size() + 8192, 0);
    LowBuffer out(outBytes + 8192);
    for (size_t i = 0; i < words.size(); ++i) in.words()[i] = words[i];
    const uint32_t inLength = inBytes < 0 ? static_cast<uint32_t>(4 * words.size()) : static_cast<uint32_t>(inBytes);
    UtilEscape h = header(0x303D, in, inLength, &out, outBytes);
    Answer a{handler(adapter(), &h), {}, h.outputLength};
    for (uint32_t i = 0; i < replyWords; ++i) a.reply.push_back(out.words()[i]);
    EXPECT_TRUE(out.untouchedFrom(std::max<size_t>(outBytes, 4 * replyWords))) << "written past the output";
    return a;
  }
  Answer config(std::vector<uint32_t> words, uint32_t outBytes = 16, uint32_t replyWords = 4, int inBytes = -1) {
    return send(ZtgEscConfig3D, std::move(words), outBytes, replyWords, inBytes);
  }
  Answer stereo(std::vector<uint32_t> words, uint32_t outBytes = 16, uint32_t replyWords = 4, int inBytes = -1) {
    return send(ZtgEscStereo, std::move(words), outBytes, replyWords, inBytes);
  }
  void setDword(const char* name, uint32_t value) { ztplat::regSetDword(key(), name, value); }
  // The stored DWORD, or -1 when the value is missing.
  int64_t stored(const char* name) {
    ztplat::RegValue v;
    if (!ztplat::regGetValue(key(), name, &v) || v.data.size() != 4) return -1;
    uint32_t word;
    std::memcpy(&word, v.data.data(), 4);
    return word;
  }
  int writtenValues() {
    int n = 0;
    for (const char* name : kValueNames) n += stored(name) >= 0;
    return n;
  }
  std::filesystem::path systemFile(const char* name) const {
    return ztplat::sandboxMapPath(std::string("C:\\Windows\\System32\\") + name);
  }
  void writeSystemFile(const char* name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = systemFile(name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> readSystemFile(const char* name) {
    std::ifstream in(systemFile(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path root_;
};

std::vector<uint32_t> words(const Config3D::Answer& a, size_t n) { return {a.reply.begin(), a.reply.begin() + n}; }

// Reads answer the stored switch, or its default when the value is missing;
// a flag word that selects nothing is refused, with the kind and mask words
// of 20, 22, 24 and 32 already in the reply.
TEST_F(Config3D, SwitchReadsAnswerTheValueOrTheDefault) {
  setDword("ZTGDW_OGL_VSYNC", 7);
  setDword("ZTGDW_ForceVSyncOn", 5);
  setDword("ZTGDW_ZAutoClear", 9);
  setDword("ZTGDW_OGL_AnisotropicFilter", 4);
  setDword("ZTGDW_D3D_MipmapLOD", 3);
  struct Row {
    uint32_t sub, flags;
    NTSTATUS status;
    std::vector<uint32_t> reply;
  };
  const Row rows[] = {
      {10, 1, kOk, {2, 5, kUntouched}},
      {10, 3, kOk, {2, 5, kUntouched}},  // bit 0 wins
      {10, 2, kOk, {2, 7, kUntouched}},
      {10, 0, kUnsuccessful, {kUntouched, kUntouched}},
      {14, 1, kOk, {1, 0x40000000u, kUntouched}},
      {14, 2, kUnsuccessful, {kUntouched, kUntouched}},
      {16, 1, kOk, {1, 9, kUntouched}},
      {20, 1, kOk, {6, 1, kUntouched}},
      {20, 2, kUnsuccessful, {6, kUntouched}},
      {22, 1, kOk, {6, 0x80000000u, 0x80000045u, kUntouched}},
      {22, 2, kUnsuccessful, {6, kUntouched, 0x80000045u}},
      {24, 1, kOk, {6, 0x80000000u, 0x80007FFFu}},
      {24, 2, kOk, {6, 4, 0x80007FFFu}},
      {24, 0, kUnsuccessful, {6, kUntouched, 0x80007FFFu}},
      {30, 2, kOk, {5, 0x40000000u, 0, 8}},  // a missing OpenGL mipmap bias
      {30, 1, kOk, {5, 3, 0, 8}},
      {32, 1, kOk, {6, 0x80000000u, 0x80000007u, kUntouched}},
      {32, 2, kUnsuccessful, {6, kUntouched, 0x80000007u}},
  };
  for (const Row& r : rows) {
    const Answer a = config({r.sub, r.flags}, 16);
    EXPECT_EQ(a.status, r.status) << r.sub << " flags " << r.flags;
    EXPECT_EQ(words(a, r.reply.size()), r.reply) << r.sub << " flags " << r.flags;
    EXPECT_EQ(a.outputLength, 16u) << "the output length stays";
  }
}

// The constant replies and their output lengths.
TEST_F(Config3D, ConstantRepliesSetTheirLengths) {
  struct Row {
    std::vector<uint32_t> in;
    NTSTATUS status;
    std::vector<uint32_t> reply;
    uint32_t outputLength;
  };
  const Row rows[] = {
      {{0}, kOk, {0x8003, 1, 1, 3}, 16},
      {{1, 1}, kOk, {0x95, 0x50C, 0, kUntouched}, 12},
      {{1, 3}, kOk, {0x95, 0x50C, 0, kUntouched}, 12},
      {{1, 2}, kOk, {5, 0x400, 0, kUntouched}, 12},
      {{1, 0}, kUnsuccessful, {kUntouched, kUntouched, kUntouched, kUntouched}, 32},
      {{105}, kOk, {0x1451, 0x70, kUntouched, kUntouched}, 32},
  };
  for (const Row& r : rows) {
    const Answer a = config(r.in, 32);
    EXPECT_EQ(a.status, r.status) << r.in[0];
    EXPECT_EQ(a.reply, r.reply) << r.in[0];
    EXPECT_EQ(a.outputLength, r.outputLength) << r.in[0];
  }
  // Exactly the reply's size is enough.
  EXPECT_EQ(config({0}, 16).status, kOk);
  EXPECT_EQ(config({1, 2}, 12, 3).status, kOk);
  EXPECT_EQ(config({105}, 8, 2).status, kOk);
}

// Writes store w2 in the switch the flags select; a reset writes the
// defaults of the Direct3D switches (bit 0) or else the OpenGL ones.
TEST_F(Config3D, SwitchWritesAndResetsLandInTheRegistry) {
  struct Row {
    uint32_t sub, flags;
    const char* name;  // null: nothing written
  };
  const Row rows[] = {
      {11, 2, "ZTGDW_OGL_VSYNC"},           {11, 3, "ZTGDW_ForceVSyncOn"},
      {15, 1, "ZTGDW_DAutoClear"},          {17, 1, "ZTGDW_ZAutoClear"},
      {23, 1, "ZTGDW_D3D_MultiSampleCount"}, {25, 1, "ZTGDW_D3D_AnisotropicFilter"},
      {25, 2, "ZTGDW_OGL_AnisotropicFilter"}, {31, 1, "ZTGDW_D3D_MipmapLOD"},
      {31, 2, "ZTGDW_OGL_MipmapLOD"},       {33, 1, "ZTGDW_D3D_ForceZDepth"},
      {15, 2, nullptr},                     {33, 0, nullptr},
  };
  uint32_t value = 0x100;
  for (const Row& r : rows) {
    ztplat::regReset();
    ztplat::regCreateKey(key());
    const Answer a = config({r.sub, r.flags, ++value}, 0, 0);
    EXPECT_EQ(a.status, r.name ? kOk : kUnsuccessful) << r.sub << " flags " << r.flags;
    EXPECT_EQ(writtenValues(), r.name ? 1 : 0) << r.sub << " flags " << r.flags;
    if (r.name) EXPECT_EQ(stored(r.name), value) << r.name;
  }
  // Read back through the escape.
  ztplat::regReset();
  ztplat::regCreateKey(key());
  ASSERT_EQ(config({25, 2, 0x10}, 0, 0).status, kOk);
  EXPECT_EQ(words(config({24, 2}, 12, 3), 3), (std::vector<uint32_t>{6, 0x10, 0x80007FFFu}));

  ztplat::regReset();
  ztplat::regCreateKey(key());
  EXPECT_EQ(config({4, 3}, 0, 0).status, kOk);
  const uint32_t d3dDefaults[] = {0x80000000u, 0x40000000u, 0x40000000u, 0x80000000u,
                                  0x80000000u, 0x40000000u, 0x80000000u};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(stored(kValueNames[i]), d3dDefaults[i]) << kValueNames[i];
  for (int i = 7; i < 10; ++i) EXPECT_EQ(stored(kValueNames[i]), -1) << kValueNames[i];
  EXPECT_EQ(config({4, 2}, 0, 0).status, kOk);
  EXPECT_EQ(stored("ZTGDW_OGL_VSYNC"), 0x80000000u);
  EXPECT_EQ(stored("ZTGDW_OGL_MipmapLOD"), 0x40000000u);
  EXPECT_EQ(stored("ZTGDW_OGL_AnisotropicFilter"), 0x80000000u);
  EXPECT_EQ(config({4, 0}, 0, 0).status, kUnsuccessful);
}

// The GPU-load display word from its three values, and its store.
TEST_F(Config3D, GpuLoadDisplayWordAndStore) {
  EXPECT_EQ(words(config({106}, 4, 1), 1), std::vector<uint32_t>{0});
  EXPECT_EQ(config({107, 1, 0x400, 0x20}, 0, 0).status, kOk);
  EXPECT_EQ(stored("ZTGDW_GPULOAD_Enable"), 1);
  EXPECT_EQ(stored("ZTGDW_GPULOAD_Position"), 2);
  EXPECT_EQ(stored("ZTGDW_GPULOAD_GraphSize"), 1);
  EXPECT_EQ(words(config({106}, 4, 1), 1), std::vector<uint32_t>{1 + 0x40 + 0x200});
  // Unlisted position and size words store nothing; the others map.
  EXPECT_EQ(config({107, 3, 0x20, 0x80}, 0, 0).status, kOk);
  EXPECT_EQ(stored("ZTGDW_GPULOAD_Position"), 2);
  EXPECT_EQ(stored("ZTGDW_GPULOAD_GraphSize"), 1);
  const uint32_t positions[][2] = {{0x10, 0}, {0x40, 1}, {0x1000, 3}};
  for (const auto& p : positions) {
    config({107, 1, p[0], 0x40}, 0, 0);
    EXPECT_EQ(stored("ZTGDW_GPULOAD_Position"), p[1]);
  }
  EXPECT_EQ(stored("ZTGDW_GPULOAD_GraphSize"), 2);
  EXPECT_EQ(words(config({106}, 4, 1), 1), std::vector<uint32_t>{1 + 0x80 + 0x400});
  // Switching off stores only the enable word.
  EXPECT_EQ(config({107, 0, 0x10, 0x10}, 0, 0).status, kOk);
  EXPECT_EQ(stored("ZTGDW_GPULOAD_Enable"), 0);
  EXPECT_EQ(stored("ZTGDW_GPULOAD_Position"), 3);
  // Out-of-range stored values add nothing.
  setDword("ZTGDW_GPULOAD_Position", 4);
  setDword("ZTGDW_GPULOAD_GraphSize", 3);
  EXPECT_EQ(words(config({106}, 4, 1), 1), std::vector<uint32_t>{0});
}

// A lone adapter belongs to no linked set: multi-GPU is not available and
// the surround toggle has no pair; the mode and output values are kept.
TEST_F(Config3D, MultiGpuOnALoneAdapter) {
  Answer a = config({100}, 4, 1);
  EXPECT_EQ(a.status, kUnsuccessful);
  EXPECT_EQ(a.reply[0], 2u);
  a = config({101}, 8, 2);
  EXPECT_EQ(a.status, kOk);
  EXPECT_EQ(a.reply, (std::vector<uint32_t>{kUntouched, kUntouched}));
  EXPECT_EQ(config({102, 0x400}, 0, 0).status, kUnsuccessful);
  EXPECT_EQ(config({102, 0}, 0, 0).status, kUnsuccessful);
  EXPECT_EQ(writtenValues(), 0);
  EXPECT_EQ(config({102, 5}, 0, 0).status, kOk);
  EXPECT_EQ(stored("ZTGDW_DEFAULT_MULTIG_MODE"), 5);
  EXPECT_EQ(config({103}, 8, 2).status, kUnsuccessful);
  EXPECT_EQ(config({104, 2}, 0, 0).status, kUnsuccessful);
  EXPECT_EQ(stored("ZTGDW_DEFAULT_MULTIG_OUTPUT"), -1);
  EXPECT_EQ(config({104, 1}, 0, 0).status, kOk);
  a = config({103}, 8, 2);
  EXPECT_EQ(a.status, kOk);
  EXPECT_EQ(a.reply, (std::vector<uint32_t>{2, 1}));
}

// The stereo parameter table: kinds, allowed values, defaults and current
// values, including stored values a listed parameter does not list.
TEST_F(Config3D, StereoParametersAnswerTheirTable) {
  EXPECT_EQ(words(stereo({0}, 4, 1), 1), std::vector<uint32_t>{1});
  EXPECT_EQ(words(stereo({7}, 4, 1), 1), std::vector<uint32_t>{1});
  EXPECT_EQ(words(stereo({8}, 4, 1), 1), std::vector<uint32_t>{0xFFFFFFFFu});
  const uint32_t kinds[10] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 2};
  const uint32_t defaults[10] = {13, 14, 0x3E99999Au, 0x3F000000u, 0, 0x3F7D70A4u, 0x3F800000u, 0x3C23D70Au,
                                 0x3F800000u, 8};
  const uint32_t missing[10] = {13, 14, 0x3E99999Au, 0x3F000000u, 0, 0x3F7D70A4u, 0x3F800000u, 0x3C23D70Au,
                                0x3F800000u, 9};
  for (uint32_t i = 0; i < 10; ++i) {
    Answer a = stereo({1, i}, 4, 1);
    EXPECT_EQ(a.reply[0], kinds[i]) << i;
    EXPECT_EQ(a.outputLength, 4u);
    EXPECT_EQ(stereo({4, 0, i}, 4, 1).reply[0], defaults[i]) << i;
    EXPECT_EQ(stereo({5, 0, i}, 4, 1).reply[0], missing[i]) << i;
  }
  Answer a = stereo({3, 1}, 16, 4);
  EXPECT_EQ(a.reply, (std::vector<uint32_t>{14, 15, 16, 17}));
  EXPECT_EQ(a.outputLength, 16u);
  a = stereo({3, 0}, 16, 4);
  EXPECT_EQ(a.reply, (std::vector<uint32_t>{12, 13, kUntouched, kUntouched}));
  EXPECT_EQ(a.outputLength, 8u);
  EXPECT_EQ(stereo({2, 1}, 4, 1).reply[0], 4u);
  EXPECT_EQ(stereo({2, 3}, 4, 1).reply[0], 0u);
  EXPECT_EQ(stereo({3, 9}, 4, 1).outputLength, 0u);

  struct Stored {
    const char* name;
    uint32_t index, value, answer;
  };
  const Stored rows[] = {
      {"ZTGDW_StereoDisplayEnable", 0, 1, 13},  {"ZTGDW_StereoDisplayEnable", 0, 12, 12},
      {"ZTGDW_StereoDisplayType", 1, 16, 16},   {"ZTGDW_StereoDisplayType", 1, 20, 14},
      {"ZTGDW_StereoDepthStart", 3, 0x3E800000u, 0x3E800000u}, {"ZTGDW_StereoExperienceIndex", 9, 3, 3},
  };
  for (const Stored& s : rows) {
    setDword(s.name, s.value);
    EXPECT_EQ(stereo({5, 0, s.index}, 4, 1).reply[0], s.answer) << s.name << " " << s.value;
  }
  // Sub-command 6 stores a parameter, and 5 answers it.
  EXPECT_EQ(stereo({6, 0, 9, 5}, 0, 0).status, kOk);
  EXPECT_EQ(stored("ZTGDW_StereoExperienceIndex"), 5);
  EXPECT_EQ(stereo({6, 0, 2, 0x3F400000u}, 0, 0).status, kOk);
  EXPECT_EQ(stereo({5, 0, 2}, 4, 1).reply[0], 0x3F400000u);
}

// The stereo state word at byte 32 of the shared block: bit 0, and the
// pairs 2/3, 4/5 and 6/7 chosen by +1.0 and -1.0.
TEST_F(Config3D, StereoStateWordBits) {
  uint32_t& word = adapter()->shareInfo[8];
  word = 0;
  struct Row {
    uint32_t which, value;
    NTSTATUS status;
    uint32_t after;
  };
  const Row rows[] = {
      {0, 0, kOk, 0x01},           {2, 0x3F800000u, kOk, 0x05}, {2, 0xBF800000u, kOk, 0x09},
      {2, 0x3F000000u, kOk, 0x09}, {3, 0xBF800000u, kOk, 0x29}, {3, 0x3F800000u, kOk, 0x19},
      {6, 0x3F800000u, kOk, 0x59}, {6, 0xBF800000u, kOk, 0x99}, {1, 0x3F800000u, kInvalid, 0x99},
      {7, 0x3F800000u, kInvalid, 0x99},
  };
  for (const Row& r : rows) {
    const Answer a = stereo({6, 0xFFFFFFFEu, r.which, r.value}, 4, 0);
    EXPECT_EQ(a.status, r.status) << r.which << " " << std::hex << r.value;
    EXPECT_EQ(a.outputLength, 0u);
    EXPECT_EQ(word, r.after) << r.which << " " << std::hex << r.value;
  }
  EXPECT_EQ(writtenValues(), 0);
}

// Hostile callers: truncated inputs, short outputs, oversized counts,
// indices outside the tables and unknown sub-commands get their status,
// and neither the output nor the registry is written.
TEST_F(Config3D, MalformedRequestsWriteNothing) {
  struct Row {
    bool stereoEscape;
    std::vector<uint32_t> in;
    int inBytes;  // -1: all the words
    uint32_t outBytes;
    NTSTATUS status;
  };
  const Row rows[] = {
      {false, {10, 1}, 2, 16, kInvalid},                  // no whole sub-command word
      {false, {11, 2, 5}, 8, 16, kInvalid},               // a write without its value
      {false, {10, 1}, 4, 16, kInvalid},                  // a read without its flags
      {false, {10, 1}, -1, 4, kTooSmall},
      {false, {0}, -1, 12, kTooSmall},
      {false, {1, 1}, -1, 8, kTooSmall},
      {false, {22, 1}, -1, 8, kTooSmall},
      {false, {30, 1}, -1, 12, kTooSmall},
      {false, {107, 1, 0x10}, -1, 16, kInvalid},
      {false, {104}, -1, 16, kInvalid},
      {false, {102}, -1, 16, kInvalid},
      {false, {106}, -1, 0, kTooSmall},
      {false, {12, 1}, -1, 16, kInvalid},                 // not a sub-command
      {false, {0xFFFFFFFFu, 1}, -1, 16, kInvalid},
      {true, {1}, -1, 16, kInvalid},
      {true, {1, 10}, -1, 16, kInvalid},                  // no such parameter
      {true, {2, 0xFFFFFFFFu}, -1, 16, kInvalid},
      {true, {3, 1}, -1, 8, kTooSmall},                   // four values in 8 bytes
      {true, {4, 0}, -1, 16, kInvalid},
      {true, {4, 0, 0}, -1, 0, kTooSmall},
      {true, {5, 0, 0}, -1, 2, kTooSmall},
      {true, {6, 0, 10, 5}, -1, 16, kInvalid},            // parameter past the table
      {true, {6, 0, 9}, -1, 16, kInvalid},                // no value word
      {true, {6, 0xFFFFFFFEu, 2}, -1, 16, kInvalid},
      {true, {9}, 2560, 16, kInvalid},
      {true, {10}, -1, 16, kInvalid},
      {true, {11, 0x40000000u}, -1, 0xFFFF, kInvalid},    // count past the input
      {true, {11, 0xFFFFFFFFu, 1, 2}, -1, 0xFFFF, kInvalid},
      {true, {11, 2, 1, 2}, -1, 5119, kTooSmall},
      {true, {12}, -1, 16, kInvalid},
  };
  adapter()->shareInfo[8] = 0;
  for (const Row& r : rows) {
    const Answer a = r.stereoEscape ? stereo(r.in, r.outBytes, 4, r.inBytes) : config(r.in, r.outBytes, 4, r.inBytes);
    EXPECT_EQ(a.status, r.status) << (r.stereoEscape ? "stereo " : "3D ") << r.in[0];
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(a.reply[i], kUntouched) << r.in[0] << " word " << i;
  }
  EXPECT_EQ(writtenValues(), 0);
  EXPECT_EQ(adapter()->shareInfo[8], 0u);
  // An index past the table: 4 answers 0xFFFFFFFF, 5 only sets the length.
  Answer a = stereo({4, 0, 10}, 4, 1);
  EXPECT_EQ(a.status, kInvalid);
  EXPECT_EQ(a.reply[0], 0xFFFFFFFFu);
  a = stereo({5, 0, 0xFFFFFFFFu}, 16, 1);
  EXPECT_EQ(a.status, kInvalid);
  EXPECT_EQ(a.reply[0], kUntouched);
  EXPECT_EQ(a.outputLength, 4u);
  // The rest of the stereo requests that answer without storing anything.
  EXPECT_EQ(stereo({9}, 4, 1, 2564).reply[0], 0u);
  EXPECT_EQ(stereo({10, 0}, 16, 0).outputLength, 0u);
  EXPECT_EQ(stereo({11, 2, 1, 2}, 5120, 1).status, kOk);
  EXPECT_EQ(stereo({11, 0}, 0, 0).status, kOk);
}

// ---------------------------------------------------------------- profiles

std::vector<uint8_t> testKey() {
  std::vector<uint8_t> key(32);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(3 + 7 * i);
  return key;
}

// One enabled program: the default profile (id 0) and the program (0x3C).
constexpr char kDriverProfileText[] =
    "table 0x77\nblocksize 16\n"
    "app 0x3C\nflags 0x40005\nblock 0A 0B\ngroup\nexe Apps\\Game.exe\n";

class Config3DProfiles : public Config3D {
 protected:
  void installProfiles(const std::vector<uint8_t>& fileKey) {
    std::vector<uint8_t> plain;
    std::string error;
    ASSERT_TRUE(ztprofile::profileTextToImage(kDriverProfileText, &plain, &error)) << error;
    writeSystemFile("ZtApp.cfg", ztprofile::profilePackImage(plain, fileKey.data()));
    const std::vector<uint8_t> k = testKey();
    ztplat::regSetValue(key(), "ZTGBIN_ProfileKey", REG_BINARY, k.data(), k.size());
  }
  // Sends a profile sub-command through the escape; the result word.
  uint32_t viaEscape(std::vector<uint32_t> words, LowBuffer& out, uint32_t outBytes) {
    LowBuffer in(4 * words.size() + 4, 0);
    for (size_t i = 0; i < words.size(); ++i) in.words()[i] = words[i];
    UtilEscape h = header(0x303D, in, static_cast<uint32_t>(4 * words.size()), &out, outBytes);
    EXPECT_EQ(utility(&h), STATUS_SUCCESS);
    return h.code;
  }
  // The value a user file gives a profile's feature, read the way the
  // client driver loads it.
  int32_t valueInUserFile(int32_t id, uint32_t feature) {
    std::vector<uint8_t> image = readSystemFile("ZtUserApp.cfg");
    if (image.empty()) return -100;
    EXPECT_EQ(ztprofile::profileCheckHeader(static_cast<uint32_t>(image.size()), image.data(),
                                            ztprofile::kUserFileVersion),
              ztprofile::kProfileOk);
    ztprofile::ProfileLoadParams params;
    ztprofile::profileInitParams(&params);
    params.userImage = image.data();
    params.userImageLength = static_cast<uint32_t>(image.size());
    std::vector<uint64_t> block((ztprofile::profileLoadRecords(nullptr, &params) + 7) / 8);
    auto* db = reinterpret_cast<ztprofile::ProfileDatabase*>(block.data());
    EXPECT_NE(ztprofile::profileLoadRecords(db, &params), 0u);
    int32_t value = -100;
    ztprofile::profileGetValue(db, id, feature, &value, nullptr);
    return value;
  }
};

// The feature sub-commands answer the driver's eight features and the
// values the utility may offer.
TEST_F(Config3DProfiles, FeatureListsAndAllowedValues) {
  installProfiles(testKey());
  EXPECT_EQ(config({71}, 4, 1).reply, std::vector<uint32_t>{8});
  Answer a = send(ZtgEscConfig3D, {72}, 32, 8);
  EXPECT_EQ(a.reply, (std::vector<uint32_t>{0, 1, 2, 3, 7, 10, 11, 13}));
  EXPECT_EQ(a.outputLength, 32u);
  struct Row {
    uint32_t feature;
    std::vector<uint32_t> values;
  };
  const Row rows[] = {{0, {0, 1, 3, 2}},  {1, {0, 1, 3, 2}},  {2, {0, 1, 3, 5}},  {3, {0, 1, 3, 4, 5, 6, 7}},
                      {7, {0, 3, 2}},     {13, {0, 3, 9, 10, 11, 12}}};
  for (const Row& r : rows) {
    EXPECT_EQ(config({73, r.feature}, 4, 1).reply[0], r.values.size()) << r.feature;
    a = send(ZtgEscConfig3D, {74, r.feature}, 28, static_cast<uint32_t>(r.values.size()));
    EXPECT_EQ(a.reply, r.values) << r.feature;
    EXPECT_EQ(a.outputLength, 4 * r.values.size());
  }
  EXPECT_EQ(config({73, 5}, 4, 1).status, kInvalid);
  EXPECT_EQ(config({74, 3}, 24, 1).status, kTooSmall);
  // The default profile and the enabled program.
  EXPECT_EQ(config({75}, 4, 1).reply[0], 2u);
  a = config({76}, 8, 2);
  EXPECT_EQ(a.reply, (std::vector<uint32_t>{0, 0x3C}));
  EXPECT_EQ(config({76}, 4, 1).status, kTooSmall);
  EXPECT_EQ(config({77, 0, 1}, 4, 1).reply[0], 1u);
  EXPECT_EQ(config({77, 0, 13}, 4, 1).reply[0], 3u);
  a = config({78, 99, 1}, 4, 1);  // no such profile
  EXPECT_EQ(a.status, kInvalid);
  EXPECT_EQ(a.reply[0], 0xFFFFFFFFu);
}

// A value set through the escape is written to the user file at once, and
// the file gives it to the next program that loads it; a user application
// added, named and removed.
TEST_F(Config3DProfiles, ChangesAreWrittenToTheUserFile) {
  installProfiles(testKey());
  LowBuffer out(8192);
  EXPECT_EQ(viaEscape({79, 0, 1, 3}, out, 0), 0x40000001u);
  EXPECT_EQ(valueInUserFile(0, 1), 3);
  EXPECT_EQ(config({78, 0, 1}, 4, 1).reply[0], 3u);

  // Add a program: name at offset 4, path at offset 516.
  LowBuffer in(2564, 0);
  in.words()[0] = 80;
  const char16_t name[] = u"My Game";
  const char16_t path[] = u"c:\\games\\mine.exe";
  std::memcpy(in.bytes() + 4, name, sizeof name);
  std::memcpy(in.bytes() + 516, path, sizeof path);
  UtilEscape h = header(0x303D, in, 2564, &out, 4);
  ASSERT_EQ(ZtgEscConfig3D(adapter(), &h), kOk);
  const auto id = static_cast<int32_t>(out.words()[0]);
  EXPECT_LT(id, 0);
  EXPECT_EQ(config({75}, 4, 1).reply[0], 3u);
  EXPECT_EQ(config({79, static_cast<uint32_t>(id), 13, 10}, 0, 0).status, kOk);
  EXPECT_EQ(valueInUserFile(id, 13), 10);

  // Its names, and a failed id answered after it.
  Answer a = send(ZtgEscConfig3D, {82, 2, static_cast<uint32_t>(id), 12345}, 5120, 0);
  EXPECT_EQ(a.status, kUnsuccessful);
  EXPECT_EQ(a.outputLength, 5120u);
  LowBuffer names(5120);
  LowBuffer ask(16, 0);
  ask.words()[0] = 82;
  ask.words()[1] = 1;
  ask.words()[2] = static_cast<uint32_t>(id);
  h = header(0x303D, ask, 12, &names, 2560);
  ASSERT_EQ(ZtgEscConfig3D(adapter(), &h), kOk);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(names.bytes())), u"My Game");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(names.bytes() + 512)), u"c:\\games\\mine.exe");
  EXPECT_EQ(config({82, 0}, 0, 0).outputLength, 0u);

  EXPECT_EQ(config({81, static_cast<uint32_t>(id)}, 0, 0).status, kOk);
  EXPECT_EQ(config({81, static_cast<uint32_t>(id)}, 0, 0).status, kInvalid);
  EXPECT_EQ(valueInUserFile(id, 13), -100);
  EXPECT_EQ(valueInUserFile(0, 1), 3);
}

// Programs with long names fill the spare area: the database is rebuilt in
// a larger block and every program stays.
TEST_F(Config3DProfiles, AFullSpareAreaRebuildsTheDatabase) {
  installProfiles(testKey());
  LowBuffer in(2564, 0), out(16);
  in.words()[0] = 80;
  std::vector<int32_t> ids;
  for (int i = 0; i < 4; ++i) {
    std::u16string name(200, u'a' + i);
    std::u16string path(900, u'p');
    path[0] = u'a' + i;
    std::memcpy(in.bytes() + 4, name.c_str(), 2 * (name.size() + 1));
    std::memcpy(in.bytes() + 516, path.c_str(), 2 * (path.size() + 1));
    UtilEscape h = header(0x303D, in, 2564, &out, 4);
    ASSERT_EQ(ZtgEscConfig3D(adapter(), &h), kOk) << i;
    ids.push_back(static_cast<int32_t>(out.words()[0]));
  }
  EXPECT_EQ(config({75}, 4, 1).reply[0], 6u);
  for (int32_t id : ids) EXPECT_EQ(valueInUserFile(id, 1), 0) << id;
  // A name without its NUL inside the record is cut at the record's end.
  std::memset(in.bytes() + 4, 0x41, 2560);
  UtilEscape h = header(0x303D, in, 2564, &out, 4);
  ASSERT_EQ(ZtgEscConfig3D(adapter(), &h), kOk);
}

// Files that cannot be used: without the driver file or with a file that
// does not open with the key, every profile sub-command fails (with the
// message) and the registry sub-commands keep working; a refused user file
// is dropped and the database built without it.
TEST_F(Config3DProfiles, UnusableFilesFailOnlyTheProfileSubCommands) {
  const int32_t base = extraBlocks();
  EXPECT_EQ(config({71}, 4, 1).status, kUnsuccessful);
  EXPECT_NE(g_gpuPrintedErrors.find("Escape config3D : Fail to read driver config data!\r\n"), std::string::npos);
  EXPECT_EQ(config({10, 1}, 8, 2).status, kOk);

  std::vector<uint8_t> otherKey = testKey();
  otherKey[0] ^= 1;
  installProfiles(otherKey);
  g_gpuPrintedErrors.clear();
  Answer a = config({75}, 4, 1);
  EXPECT_EQ(a.status, kUnsuccessful);
  EXPECT_EQ(a.reply[0], kUntouched);
  EXPECT_NE(g_gpuPrintedErrors.find("Escape config3D : Fail to verify driver config data!\r\n"), std::string::npos);
  EXPECT_EQ(config({79, 0, 1, 3}, 0, 0).status, kUnsuccessful);
  EXPECT_FALSE(std::filesystem::exists(systemFile("ZtUserApp.cfg")));
  EXPECT_EQ(extraBlocks(), base) << "a failed build keeps nothing";

  installProfiles(testKey());
  writeSystemFile("ZtUserApp.cfg", std::vector<uint8_t>(64, 0x11));
  g_gpuPrintedErrors.clear();
  EXPECT_EQ(config({75}, 4, 1).reply[0], 2u);
  EXPECT_NE(g_gpuPrintedErrors.find("Escape config3D : Fail to verify user data, assume user data not exist\r\n"),
            std::string::npos);
  // Nothing changed, so the refused file is left as it was.
  EXPECT_EQ(readSystemFile("ZtUserApp.cfg"), std::vector<uint8_t>(64, 0x11));
  EXPECT_EQ(extraBlocks(), base + 2) << "the database and its spare area";
}

// Memory running out at any step of the build fails the sub-command and
// keeps nothing; the next sub-command builds the database again.
TEST_F(Config3DProfiles, MemoryRunningOutDuringTheBuildKeepsNothing) {
  installProfiles(testKey());
  const int32_t base = extraBlocks();
  int failures = 0;
  for (uint32_t nth = 1; nth <= 8; ++nth) {
    ZtgmFreeProfileDatabase();
    ztplat::ntosFailPoolAllocation(nth, ZTGM_POOL_TAG);
    const Answer a = config({75}, 4, 1);
    ztplat::ntosFailPoolAllocation(0);
    if (a.status == kUnsuccessful) {
      ++failures;
      EXPECT_EQ(a.reply[0], kUntouched) << nth;
      EXPECT_EQ(extraBlocks(), base) << "allocation " << nth;
    } else {
      EXPECT_EQ(a.status, kOk) << nth;
      EXPECT_EQ(a.reply[0], 2u) << nth;
    }
    EXPECT_EQ(config({75}, 4, 1).reply[0], 2u) << "built again after allocation " << nth;
  }
  EXPECT_GE(failures, 4) << "the driver file, its table, the database and its spare area";
}

// Malformed profile requests: truncated, oversized counts, short outputs.
TEST_F(Config3DProfiles, MalformedProfileRequestsWriteNothing) {
  installProfiles(testKey());
  struct Row {
    std::vector<uint32_t> in;
    int inBytes;
    uint32_t outBytes;
    NTSTATUS status;
  };
  const Row rows[] = {
      {{71}, -1, 2, kTooSmall},           {{72}, -1, 28, kTooSmall},
      {{73}, -1, 4, kInvalid},            {{77, 0}, -1, 4, kInvalid},
      {{77, 0, 1}, -1, 2, kTooSmall},     {{79, 0, 1}, -1, 0, kInvalid},
      {{80}, 2560, 4, kInvalid},          {{81}, -1, 0, kInvalid},
      {{82, 0x40000001u}, -1, 0xFFFF, kInvalid}, {{82, 2, 0}, -1, 0xFFFF, kInvalid},
      {{82, 2, 0, 0x3C}, -1, 5119, kTooSmall},   {{83}, -1, 16, kInvalid},
  };
  for (const Row& r : rows) {
    const Answer a = config(r.in, r.outBytes, 4, r.inBytes);
    EXPECT_EQ(a.status, r.status) << r.in[0];
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(a.reply[i], kUntouched) << r.in[0] << " word " << i;
  }
  EXPECT_FALSE(std::filesystem::exists(systemFile("ZtUserApp.cfg")));
}

}  // namespace
