// ztsim profile: packs a driver profile file from its text form and unpacks
// one back to text, with the key configured in the registry store
// (REG_BINARY "ZTGBIN_ProfileKey", 32 bytes, under the key named by
// --regkey or the environment variable ZT_PROFILE_KEY_PATH); and shows which
// profile the client driver picks for a program, by running the driver's own
// start-up loading in this process (files from the system directory, the key
// under the primary display adapter's key).
//
//   ztsim profile pack   <in.txt> <out.cfg> [--regkey KEY]
//   ztsim profile unpack <in.cfg> [out.txt] [--regkey KEY]
//   ztsim profile show   [--exe "C:\Games\Game.exe"]
//
// Exit codes: 0 done; 2 bad usage (an unknown option among them) or an input
// that cannot be read: not a file, a text with a syntax error (the message
// names its line), a file that is not a profile for the key; 1 a failure
// after that: a text the driver would refuse, no key, an output that cannot
// be written (the message says why).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aes256.h"
#include "cil/os/os_memory.h"
#include "cil/os/os_registry.h"
#include "cil/profile_host.h"
#include "hw/device/hw_profiles.h"
#include "profile_files.h"
#include "profile_text.h"
#include "profile_types.h"
#include "registry_store.h"
#include "win32/win32_control.h"
#include "ztsim.h"

namespace ztsim {
namespace {

// Reads a regular file of at most the profile size limit; false with the
// reason otherwise (a directory, a device that never ends, a huge file).
bool readFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *why = "not a regular file";
    return false;
  }
  FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    *why = std::strerror(errno);
    return false;
  }
  const size_t limit = ztprofile::kMaxProfileFileSize;
  bytes->resize(limit + 1);
  const size_t got = std::fread(bytes->data(), 1, limit + 1, in);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  bytes->resize(got);
  if (failed) *why = "read error";
  else if (got > limit) *why = "larger than " + std::to_string(limit) + " bytes";
  return !failed && got <= limit;
}

// Writes the whole file; false with the reason otherwise.
bool writeFile(const std::string& path, const void* data, size_t size, std::string* why) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    *why = std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(data, 1, size, out) == size;
  const int writeError = errno;
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) *why = std::strerror(written ? errno : writeError);
  return written && closed;
}

// The line of each 'app' item and of the 'blocksize' item of a profile
// text, for errors found once the whole text was read.
struct TextLines {
  std::vector<int> apps;
  int blocksize = 0;
};

TextLines itemLines(const std::string& text) {
  TextLines lines;
  size_t at = 0;
  for (int number = 1; at <= text.size(); ++number) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t word = text.find_first_not_of(" \t", at);
    if (word < end) {
      const size_t wordEnd = std::min(text.find_first_of(" \t\r", word), end);
      const std::string item = text.substr(word, wordEnd - word);
      if (item == "app") lines.apps.push_back(number);
      else if (item == "blocksize") lines.blocksize = number;
    }
    at = end + 1;
  }
  return lines;
}

// A packing refusal with the lines of the items it is about: the
// "blocksize" line, or the applications it names as #N (counted from 0).
std::string withLines(const std::string& error, const std::string& text) {
  const TextLines lines = itemLines(text);
  if (error.rfind("blocksize ", 0) == 0 && lines.blocksize) return "line " + std::to_string(lines.blocksize) + ": " + error;
  std::string named;
  for (size_t at = error.find('#'); at != std::string::npos; at = error.find('#', at + 1)) {
    char* end = nullptr;
    const unsigned long index = std::strtoul(error.c_str() + at + 1, &end, 10);
    if (end == error.c_str() + at + 1 || index >= lines.apps.size()) continue;
    named += (named.empty() ? "; " : ", ") + std::string("app #") + std::to_string(index) + " is at line " +
             std::to_string(lines.apps[index]);
  }
  return error + named;
}

bool loadKey(const std::string& keyPath, uint8_t key[32]) {
  if (keyPath.empty()) {
    fprintf(stderr, "profile: no registry key named (use --regkey KEY or ZT_PROFILE_KEY_PATH)\n");
    return false;
  }
  ztplat::regEnsureLoaded();
  ztplat::RegValue value;
  if (!ztplat::regGetValue(keyPath, ztprofile::kProfileKeyValueName, &value) ||
      value.data.size() != ztprofile::kProfileKeySize) {
    fprintf(stderr, "profile: \"%s\" under %s is missing or not %u bytes\n", ztprofile::kProfileKeyValueName,
            keyPath.c_str(), ztprofile::kProfileKeySize);
    return false;
  }
  std::memcpy(key, value.data.data(), 32);
  return true;
}

int usage() {
  fprintf(stderr,
          "usage: ztsim profile pack <in.txt> <out.cfg> [--regkey KEY]\n"
          "       ztsim profile unpack <in.cfg> [out.txt] [--regkey KEY]\n"
          "       ztsim profile show [--exe PATH]\n");
  return 2;
}

void printLogLine(void*, const char* message) { fputs(message, stderr); }

// Loads the profiles as the driver's process attach does, for the program at
// `exePath` (empty: the running program's path, ZT_EXE_PATH), and prints what
// the driver would keep.
int showProfile(const std::string& exePath) {
  if (!exePath.empty()) ztplat::win32SetModuleFileName(exePath);
  zticd::OsHeapRequest request = {1, 0x40000, 0, nullptr};
  if (zticd::osCreateHeap(&request) != zticd::kOsMemOk) {
    fprintf(stderr, "profile: the driver heap could not be created\n");
    return 1;
  }
  ztprofile::ProfileHost host;
  zticd::osFillProfileHost(&host);
  host.log = {nullptr, printLogLine};  // the driver's debug print is off; show why files are skipped
  zticd::hwLoadProfilesWithHost(&host);

  char keyText[zticd::kOsAdapterKeySize];
  if (zticd::osGetAdapterRegistryKey(keyText)) printf("settings key: HKEY_LOCAL_MACHINE\\%s\n", keyText);
  else printf("settings key: none (no primary display device with a key)\n");
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  printf("program: %s\n", length ? path : "(unavailable)");
  const zticd::ProfileRecord* record = zticd::hwDriverProfile;
  if (record == nullptr) {
    printf("rule: none (the program's path is unavailable)\n");
  } else {
    if (record->ruleId) printf("rule: 0x%X (%u)\n", record->ruleId, record->ruleId);
    else printf("rule: none (0)\n");
    printf("values:");
    const uint8_t* values = zticd::profileRecordValues(record);
    for (uint32_t i = 0; i < record->valueByteCount; ++i) printf(" %02x", values[i]);
    printf(record->valueByteCount ? "\n" : " (none)\n");
  }
  printf("options:");
  for (uint32_t i = 0; i < zticd::kProfileOptionCount; ++i)
    printf(" %u=%d", zticd::kProfileOptionColumns[i], zticd::hwGlOptionBlock.words[i]);
  printf("\nmulti-engine query: %s\n", zticd::hwMultiEngineQuery ? "on" : "off");

  zticd::hwFreeProfiles();
  zticd::osDestroyHeap();
  return 0;
}

}  // namespace

int cmdProfile(int argc, char** argv) {
  std::vector<std::string> args;
  const char* env = std::getenv("ZT_PROFILE_KEY_PATH");
  std::string keyPath = env ? env : "";
  std::string exePath;
  bool exeGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--regkey" || arg == "--exe") {
      if (i + 1 >= argc) {
        fprintf(stderr, "profile: %s needs a value\n", arg.c_str());
        return usage();
      }
      if (arg == "--regkey") keyPath = argv[++i];
      else exePath = argv[++i], exeGiven = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      fprintf(stderr, "profile: unknown option %s\n", arg.c_str());
      return usage();
    } else {
      args.push_back(arg);
    }
  }
  if (!args.empty() && args[0] == "show") {
    return args.size() != 1 || (exeGiven && exePath.empty()) ? usage() : showProfile(exePath);
  }
  const bool pack = !args.empty() && args[0] == "pack" && args.size() == 3;
  const bool unpack = !args.empty() && args[0] == "unpack" && (args.size() == 2 || args.size() == 3);
  if ((!pack && !unpack) || exeGiven) return usage();
  uint8_t key[32];
  std::vector<uint8_t> input;
  std::string why;
  if (!readFile(args[1], &input, &why)) {
    fprintf(stderr, "profile: cannot read %s: %s\n", args[1].c_str(), why.c_str());
    return 2;
  }
  int result = 1;
  if (pack) {
    std::vector<uint8_t> plain;
    std::string error;
    const std::string text(input.begin(), input.end());
    if (!ztprofile::profileTextToImage(text, &plain, &error)) {
      fprintf(stderr, "profile: %s: %s\n", args[1].c_str(), error.c_str());
      return 2;
    }
    // A text that reads well but that the driver would refuse: a failure.
    if (!ztprofile::profileCheckPackable(plain, &error)) {
      fprintf(stderr, "profile: %s: %s\n", args[1].c_str(), withLines(error, text).c_str());
      return 1;
    }
    if (loadKey(keyPath, key)) {
      const std::vector<uint8_t> packed = ztprofile::profilePackImage(plain, key);
      if (packed.empty()) fprintf(stderr, "profile: the image could not be sealed\n");
      else if (!writeFile(args[2], packed.data(), packed.size(), &why))
        fprintf(stderr, "profile: cannot write %s: %s\n", args[2].c_str(), why.c_str());
      else result = 0;
    }
  } else if (loadKey(keyPath, key)) {
    ztprofile::Aes256Schedule schedule;
    ztprofile::aes256ExpandDecryptKey(key, &schedule);
    const uint32_t length = static_cast<uint32_t>(input.size());
    const uint32_t size = ztprofile::profileDecryptFile(&schedule, length, input.data()) == ztprofile::kProfileOk
                              ? ztprofile::profileParseDriverFile(nullptr, input.data(), length, nullptr)
                              : 0;
    std::vector<uint64_t> block((size + 7) / 8);
    auto* table = reinterpret_cast<ztprofile::ProfileDriverTable*>(block.data());
    if (size == 0 || ztprofile::profileParseDriverFile(table, input.data(), length, nullptr) != size) {
      fprintf(stderr, "profile: %s is not a driver profile file for this key\n", args[1].c_str());
      result = 2;
    } else {
      const std::string text = ztprofile::profileTableToText(table);
      if (args.size() == 3) {
        if (writeFile(args[2], text.data(), text.size(), &why)) result = 0;
        else fprintf(stderr, "profile: cannot write %s: %s\n", args[2].c_str(), why.c_str());
      } else if (fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0) {
        result = 0;
      } else {
        fprintf(stderr, "profile: cannot write the text to standard output: %s\n", std::strerror(errno));
      }
    }
  }
  std::memset(key, 0, sizeof key);
  return result;
}

}  // namespace ztsim
