// Maps Windows paths to host paths below the sandbox root.
#include "sandbox.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace ztplat {

namespace {

// A Windows path reduced to its drive and its components ("." and ".."
// already resolved, never climbing above the drive).
struct WinPath {
  char drive = 'C';
  std::vector<std::string> components;
};

struct SandboxState {
  std::mutex lock;
  std::string root;  // absolute host directory, no trailing '/'
  bool rootSet = false;
  bool rootMissing = false;  // the configured root is not a directory: nothing maps
  WinPath cwd;
};

SandboxState& state() {
  static SandboxState* s = new SandboxState;  // never destroyed, see registry_store.cpp
  return *s;
}

std::string absoluteHostPath(std::string_view dir) {
  std::string path(dir);
  if (path.empty()) path = ".";
  if (path[0] != '/') {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) {
      std::string base(buf);
      if (path == ".") path = base;
      else if (path.rfind("./", 0) == 0) path = base + "/" + path.substr(2);
      else path = base + "/" + path;
    }
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The installed machine's root: "zt_root" beside the build tree's library
// directory, where the install step put it.
std::string installedRoot() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&sandboxRoot), &info) && info.dli_fname) {
    std::string dir(info.dli_fname);
    dir.resize(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));  // .../lib
    size_t up = dir.rfind('/');
    if (up != std::string::npos) return dir.substr(0, up) + "/zt_root";
  }
  return "./zt_root";
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const std::string& rootLocked(SandboxState& s) {
  if (!s.rootSet) {
    const char* env = std::getenv("ZT_ROOT");
    const bool named = env && *env;
    s.root = absoluteHostPath(named ? env : installedRoot());
    s.rootSet = true;
    // A root is never made on the fly: a missing one is reported once and
    // nothing is read or written below it.
    s.rootMissing = !isDirectory(s.root);
    if (s.rootMissing && named)
      std::fprintf(stderr, "ZT_ROOT %s: not an existing directory; no file can be used\n", s.root.c_str());
    else if (s.rootMissing)
      std::fprintf(stderr, "zt_root %s: the installed machine is missing (build the zt_root target, or set ZT_ROOT)\n",
                   s.root.c_str());
  }
  return s.root;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  return strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

bool validComponentChar(unsigned char c) {
  if (c < 0x20) return false;
  return std::strchr("<>:\"|?*", c) == nullptr;
}

// Resolves a Windows path against the current directory. False when the
// path cannot name a file in the sandbox (empty, UNC, bad characters).
bool resolveWindowsPath(std::string_view input, const WinPath& cwd, WinPath* out) {
  std::string s(input);
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  if (s.empty()) return false;
  if (startsWithNoCase(s, "\\??\\") || startsWithNoCase(s, "\\\\?\\")) {
    s.erase(0, 4);
  } else if (startsWithNoCase(s, "\\DosDevices\\")) {
    s.erase(0, 12);
  } else if (startsWithNoCase(s, "\\SystemRoot") && (s.size() == 11 || s[11] == '\\')) {
    s = "C:\\Windows" + s.substr(11);
  }
  if (s.size() >= 2 && s[0] == '\\' && s[1] == '\\') return false;  // network paths
  std::string_view rest;
  WinPath path;
  if (s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':') {
    path.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    rest = std::string_view(s).substr(2);
    // "D:name" is relative to the current directory when that is on D:.
    if ((rest.empty() || rest[0] != '\\') && path.drive == cwd.drive) path.components = cwd.components;
  } else if (s[0] == '\\') {
    path.drive = cwd.drive;
    rest = s;
  } else {
    path = cwd;
    rest = s;
  }
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = rest.find('\\', i);
    if (j == std::string_view::npos) j = rest.size();
    std::string part(rest.substr(i, j - i));
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!path.components.empty()) path.components.pop_back();  // stays on the drive
      continue;
    }
    for (char c : part) {
      if (!validComponentChar(static_cast<unsigned char>(c))) return false;
    }
    // Windows ignores trailing dots and blanks of a component.
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (part.empty()) continue;
    path.components.push_back(std::move(part));
  }
  *out = std::move(path);
  return true;
}

std::string formatWindowsPath(const WinPath& path) {
  std::string out;
  out.push_back(path.drive);
  out += ":\\";
  for (size_t i = 0; i < path.components.size(); ++i) {
    if (i) out.push_back('\\');
    out += path.components[i];
  }
  return out;
}

// The name of the entry of host directory dir that matches name without
// regard to case: the exact name when it exists, else the lowest matching
// entry name, else name itself. *dirExists is cleared when dir is missing, so
// that later components skip the search.
std::string matchComponent(const std::string& dir, const std::string& name, bool* dirExists) {
  if (!*dirExists) return name;
  struct stat st;
  std::string exact = dir + "/" + name;
  if (lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) {
    *dirExists = false;
    return name;
  }
  std::string best;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0 && (!found || best > e->d_name)) {
      best = e->d_name;
      found = true;
    }
  }
  closedir(d);
  if (!found) {
    *dirExists = false;  // the component does not exist; nothing lies below it
    return name;
  }
  return best;
}

// True when `path` is `directory` or lies below it.
bool inside(const std::string& path, const std::string& directory) {
  return path == directory || (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
                               path[directory.size()] == '/');
}

// Follows every symbolic link on the way from the root to `host` (a path
// below the root): false when one leads outside the root or nowhere (a
// dangling link would let a new file appear wherever it points).
bool staysInRoot(const std::string& root, const std::vector<std::string>& parts) {
  char* resolved = realpath(root.c_str(), nullptr);
  if (!resolved) return true;  // no root yet: nothing below it, no links
  const std::string realRoot(resolved);
  std::free(resolved);
  std::string at = root;
  for (const std::string& part : parts) {
    at += "/" + part;
    struct stat st;
    if (lstat(at.c_str(), &st) != 0) return true;  // the rest does not exist
    if (!S_ISLNK(st.st_mode)) continue;
    char* target = realpath(at.c_str(), nullptr);
    if (!target) return false;
    const bool ok = inside(target, realRoot);
    std::free(target);
    if (!ok) return false;
  }
  return true;
}

// The host path of a Windows path; empty when a link on the way leaves the
// root.
std::string hostPathLocked(SandboxState& s, const WinPath& path) {
  const std::string& root = rootLocked(s);
  if (s.rootMissing) return std::string();
  std::string host = root;
  bool exists = true;
  std::vector<std::string> parts;
  parts.reserve(path.components.size() + 1);
  parts.push_back(matchComponent(host, std::string(1, path.drive), &exists));
  host += "/" + parts.back();
  for (const std::string& part : path.components) {
    parts.push_back(matchComponent(host, part, &exists));
    host += "/" + parts.back();
  }
  if (!staysInRoot(root, parts)) return std::string();
  return host;
}

}  // namespace

std::string sandboxRoot() {
  SandboxState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return rootLocked(s);
}

void sandboxSetRoot(std::string_view hostDirectory) {
  SandboxState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.root = absoluteHostPath(hostDirectory);
  s.rootSet = true;
  s.rootMissing = false;  // tests name roots they create as they go
}

std::string sandboxMapPath(std::string_view windowsPath) {
  SandboxState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  WinPath path;
  if (!resolveWindowsPath(windowsPath, s.cwd, &path)) return std::string();
  return hostPathLocked(s, path);
}

std::string sandboxCurrentDirectory() {
  SandboxState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return formatWindowsPath(s.cwd);
}

bool sandboxSetCurrentDirectory(std::string_view windowsPath) {
  SandboxState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  WinPath path;
  if (!resolveWindowsPath(windowsPath, s.cwd, &path)) return false;
  // Like Windows, the new current directory must exist.
  struct stat st;
  std::string host = hostPathLocked(s, path);
  if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  s.cwd = std::move(path);
  return true;
}

void sandboxResetCurrentDirectory() {
  SandboxState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.cwd = WinPath();
}

}  // namespace ztplat
