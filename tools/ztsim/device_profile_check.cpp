// Why the installed device profile cannot be used (part of `ztsim info` when
// no context could be made): the file the client driver reads at device
// creation, opened as it opens it, with the key under the primary display
// adapter's key.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aes256.h"
#include "profile_files.h"
#include "profile_types.h"
#include "registry_store.h"
#include "sandbox.h"
#include "win32/user32_control.h"
#include "ztsim.h"

namespace ztsim {

bool printDeviceProfileProblem() {
  const char* const windowsPath = "C:\\Windows\\System32\\ZtDApp.cfg";
  const std::string path = ztplat::sandboxMapPath(windowsPath);
  std::string why;
  std::vector<uint8_t> image;
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) {
    why = "it is missing or cannot be read";
  } else {
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::string key = ztplat::user32DefaultDisplay().deviceKey;
    ztplat::RegValue value;
    if (!ztplat::regGetValue(key, ztprofile::kProfileKeyValueName, &value) ||
        value.data.size() != ztprofile::kProfileKeySize) {
      why = std::string("the adapter key has no 32-byte \"") + ztprofile::kProfileKeyValueName + "\" to open it";
    } else {
      ztprofile::Aes256Schedule schedule;
      ztprofile::aes256ExpandDecryptKey(value.data.data(), &schedule);
      const uint32_t length = static_cast<uint32_t>(image.size());
      if (image.empty() || ztprofile::profileDecryptFile(&schedule, length, image.data()) != ztprofile::kProfileOk)
        why = "it does not open with the adapter's profile key (wrong key or damaged)";
      else if (ztprofile::profileParseDriverFile(nullptr, image.data(), length, nullptr) == 0)
        why = "its records are malformed";
      std::memset(&schedule, 0, sizeof schedule);
      std::fill(image.begin(), image.end(), 0);
    }
  }
  if (why.empty()) return false;
  printf("profile: %s (%s) cannot be used: %s\n", windowsPath, path.empty() ? "outside the root" : path.c_str(),
         why.c_str());
  return true;
}

}  // namespace ztsim
