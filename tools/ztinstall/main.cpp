// ztinstall: lays out an installed machine in a root directory, as setup
// leaves a system once the display drivers are installed:
//
//   <root>/registry.txt                       the machine's registry
//   <root>/C/Windows/System32/ZtDApp.cfg      the device profile
//   <root>/C/Windows/System32/ZtApp.cfg       the client driver's profile
//
// The registry comes from a text template whose "@ZT_PROFILE_KEY@" becomes
// the profile key (32 bytes as hex pairs); the two profile files are packed
// from their text form and sealed with that key. The key is read from the
// key file; when the file does not exist, a random key is made and kept there
// (readable by its owner only), so that later installs keep the same key.
//
//   ztinstall <root> --registry <template> --device-profile <text>
//             --app-profile <text> --key-file <file>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "profile_text.h"
#include "profile_types.h"

namespace {

constexpr const char* kKeyPlaceholder = "@ZT_PROFILE_KEY@";

bool readText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return !in.bad();
}

bool writeFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// The key kept in the key file, or a new random one written there (mode 0600).
bool profileKey(const std::string& path, uint8_t key[ztprofile::kProfileKeySize]) {
  std::ifstream in(path, std::ios::binary);
  if (in) {
    in.read(reinterpret_cast<char*>(key), ztprofile::kProfileKeySize);
    if (in.gcount() != static_cast<std::streamsize>(ztprofile::kProfileKeySize) || in.peek() != EOF) {
      fprintf(stderr, "ztinstall: %s: not a %u-byte key file\n", path.c_str(), ztprofile::kProfileKeySize);
      return false;
    }
    return true;
  }
  std::random_device random;
  for (uint32_t i = 0; i < ztprofile::kProfileKeySize; ++i) key[i] = static_cast<uint8_t>(random());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  const bool written = fd >= 0 && write(fd, key, ztprofile::kProfileKeySize) == ztprofile::kProfileKeySize;
  if (fd >= 0) close(fd);
  if (!written) fprintf(stderr, "ztinstall: %s: cannot be written: %s\n", path.c_str(), strerror(errno));
  return written;
}

bool packProfile(const std::string& textPath, const uint8_t key[32], const std::filesystem::path& out) {
  std::string text;
  if (!readText(textPath, &text)) {
    fprintf(stderr, "ztinstall: cannot read %s\n", textPath.c_str());
    return false;
  }
  std::vector<uint8_t> plain;
  std::string why;
  if (!ztprofile::profileTextToImage(text, &plain, &why) || !ztprofile::profileCheckPackable(plain, &why)) {
    fprintf(stderr, "ztinstall: %s: %s\n", textPath.c_str(), why.c_str());
    return false;
  }
  const std::vector<uint8_t> packed = ztprofile::profilePackImage(plain, key);
  if (packed.empty() || !writeFile(out, packed.data(), packed.size())) {
    fprintf(stderr, "ztinstall: cannot write %s\n", out.c_str());
    return false;
  }
  return true;
}

int usage() {
  fprintf(stderr,
          "usage: ztinstall <root> --registry <template> --device-profile <text> --app-profile <text> "
          "--key-file <file>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root, registry, deviceProfile, appProfile, keyFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string* into = arg == "--registry"         ? &registry
                        : arg == "--device-profile" ? &deviceProfile
                        : arg == "--app-profile"    ? &appProfile
                        : arg == "--key-file"       ? &keyFile
                                                    : nullptr;
    if (into && i + 1 < argc) *into = argv[++i];
    else if (!into && root.empty() && arg[0] != '-') root = arg;
    else return usage();
  }
  if (root.empty() || registry.empty() || deviceProfile.empty() || appProfile.empty() || keyFile.empty()) return usage();

  uint8_t key[ztprofile::kProfileKeySize];
  if (!profileKey(keyFile, key)) return 1;
  std::string text;
  if (!readText(registry, &text)) {
    fprintf(stderr, "ztinstall: cannot read %s\n", registry.c_str());
    return 1;
  }
  std::string hex;
  for (uint32_t i = 0; i < ztprofile::kProfileKeySize; ++i) {
    char pair[4];
    snprintf(pair, sizeof pair, i ? ",%02x" : "%02x", key[i]);
    hex += pair;
  }
  size_t at = text.find(kKeyPlaceholder);
  if (at == std::string::npos) {
    fprintf(stderr, "ztinstall: %s: no %s for the profile key\n", registry.c_str(), kKeyPlaceholder);
    return 1;
  }
  for (; at != std::string::npos; at = text.find(kKeyPlaceholder, at + hex.size()))
    text.replace(at, std::strlen(kKeyPlaceholder), hex);

  const std::filesystem::path base = root;
  const std::filesystem::path system = base / "C" / "Windows" / "System32";
  bool ok = writeFile(base / "registry.txt", text.data(), text.size());
  if (!ok) fprintf(stderr, "ztinstall: cannot write %s\n", (base / "registry.txt").c_str());
  // The registry holds the key: its owner alone reads it.
  std::error_code ignored;
  if (ok) std::filesystem::permissions(base / "registry.txt", std::filesystem::perms::owner_read |
                                       std::filesystem::perms::owner_write, ignored);
  ok = ok && packProfile(deviceProfile, key, system / "ZtDApp.cfg");
  ok = ok && packProfile(appProfile, key, system / "ZtApp.cfg");
  std::memset(key, 0, sizeof key);
  std::fill(hex.begin(), hex.end(), '\0');
  return ok ? 0 : 1;
}
