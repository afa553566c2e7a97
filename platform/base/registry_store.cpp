// The process-wide registry: a tree of keys, each with its values, guarded by
// one mutex and filled lazily from the ZT_REGISTRY text file.
#include "registry_store.h"
#include "sandbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

#include <cerrno>
#include <unordered_map>
#include <utility>

namespace ztplat {

namespace {

// Registry value types that the text format writes in their own form.
constexpr uint32_t kTypeSz = 1;
constexpr uint32_t kTypeBinary = 3;
constexpr uint32_t kTypeDword = 4;
constexpr uint32_t kTypeQword = 11;

const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                  "HKEY_CURRENT_CONFIG"};

struct RegNode {
  std::string name;
  std::vector<std::unique_ptr<RegNode>> children;              // insertion order
  std::vector<std::pair<std::string, RegValue>> values;       // insertion order
  // By lower-case name: the child, and the value's position in `values`.
  std::unordered_map<std::string, RegNode*> childIndex;
  std::unordered_map<std::string, size_t> valueIndex;
};

struct RegStore {
  std::mutex lock;
  RegNode top;  // its children are the root keys
  bool loaded = false;
};

RegStore& store() {
  // Never destroyed: threads that outlive main may still read the registry.
  static RegStore* s = new RegStore;
  return *s;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string_view> splitKey(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// Components of a normalised path; empty when the path has no known root.
std::vector<std::string> keyComponents(std::string_view keyPath) {
  std::vector<std::string_view> parts = splitKey(keyPath);
  std::vector<std::string> out;
  if (parts.empty()) return out;
  size_t next = 1;
  const char* root = nullptr;
  if (equalsNoCase(parts[0], "Registry")) {
    if (parts.size() < 2) return out;
    if (equalsNoCase(parts[1], "Machine")) root = "HKEY_LOCAL_MACHINE";
    else if (equalsNoCase(parts[1], "User")) root = "HKEY_USERS";
    else return out;
    next = 2;
  } else {
    for (const char* name : kRootNames) {
      if (equalsNoCase(parts[0], name)) root = name;
    }
    if (!root) return out;
  }
  out.emplace_back(root);
  for (size_t i = next; i < parts.size(); ++i) out.emplace_back(parts[i]);
  return out;
}

std::string lowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

RegNode* findChild(RegNode* node, std::string_view name) {
  auto it = node->childIndex.find(lowerName(name));
  return it == node->childIndex.end() ? nullptr : it->second;
}

void addChild(RegNode* node, std::unique_ptr<RegNode> child) {
  node->childIndex[lowerName(child->name)] = child.get();
  node->children.push_back(std::move(child));
}

RegNode* findKey(RegStore& s, std::string_view keyPath) {
  std::vector<std::string> parts = keyComponents(keyPath);
  if (parts.empty()) return nullptr;
  RegNode* node = &s.top;
  for (const std::string& part : parts) {
    node = findChild(node, part);
    if (!node) return nullptr;
  }
  return node;
}

// Returns the key, creating it and its parents; null for a path without a root.
RegNode* createKey(RegStore& s, std::string_view keyPath, bool* created) {
  std::vector<std::string> parts = keyComponents(keyPath);
  if (created) *created = false;
  if (parts.empty()) return nullptr;
  RegNode* node = &s.top;
  for (size_t i = 0; i < parts.size(); ++i) {
    RegNode* child = findChild(node, parts[i]);
    if (!child) {
      auto fresh = std::make_unique<RegNode>();
      fresh->name = parts[i];
      child = fresh.get();
      addChild(node, std::move(fresh));
      // The root keys always exist; only keys below them count as new.
      if (created && i > 0) *created = true;
    }
    node = child;
  }
  return node;
}

void resetLocked(RegStore& s) {
  s.top.children.clear();
  s.top.childIndex.clear();
  for (const char* name : kRootNames) {
    auto root = std::make_unique<RegNode>();
    root->name = name;
    addChild(&s.top, std::move(root));
  }
}

std::pair<std::string, RegValue>* findValue(RegNode* node, std::string_view name) {
  auto it = node->valueIndex.find(lowerName(name));
  return it == node->valueIndex.end() ? nullptr : &node->values[it->second];
}

void setValueLocked(RegNode* node, std::string_view name, uint32_t type, const void* data, size_t size) {
  RegValue value;
  value.type = type;
  if (size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    value.data.assign(bytes, bytes + size);
  }
  if (auto* existing = findValue(node, name)) {
    existing->second = std::move(value);
  } else {
    node->valueIndex[lowerName(name)] = node->values.size();
    node->values.emplace_back(std::string(name), std::move(value));
  }
}

// ---- text format ----

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// Parses a quoted string at s[pos] (which must be '"'); advances pos past the
// closing quote.
bool parseQuoted(std::string_view s, size_t* pos, std::string* out, std::string* why) {
  size_t i = *pos + 1;
  out->clear();
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) {
        *why = "bad escape in quoted text (only \\\\ and \\\" are allowed)";
        return false;
      }
      out->push_back(s[i + 1]);
      i += 2;
      continue;
    }
    out->push_back(c);
    ++i;
  }
  *why = "missing closing quote";
  return false;
}

bool parseHexNumber(std::string_view digits, size_t maxDigits, uint64_t* out) {
  if (digits.empty() || digits.size() > maxDigits) return false;
  uint64_t v = 0;
  for (char c : digits) {
    int d = hexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

bool parseHexBytes(std::string_view text, std::vector<uint8_t>* out) {
  out->clear();
  if (text.empty()) return true;
  size_t i = 0;
  while (true) {
    size_t j = text.find(',', i);
    std::string_view item = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    uint64_t v = 0;
    if (!parseHexNumber(item, 2, &v)) return false;
    out->push_back(static_cast<uint8_t>(v));
    if (j == std::string_view::npos) return true;
    i = j + 1;
  }
}

bool parseValueData(std::string_view text, RegValue* value, std::string* why) {
  if (!text.empty() && text[0] == '"') {
    size_t pos = 0;
    std::string str;
    if (!parseQuoted(text, &pos, &str, why)) return false;
    if (pos != text.size()) {
      *why = "unexpected text after the closing quote";
      return false;
    }
    value->type = kTypeSz;
    value->data.assign(str.begin(), str.end());
    value->data.push_back(0);
    return true;
  }
  uint64_t number = 0;
  if (startsWithNoCase(text, "dword:")) {
    if (!parseHexNumber(text.substr(6), 8, &number)) {
      *why = "dword needs 1 to 8 hexadecimal digits";
      return false;
    }
    value->type = kTypeDword;
    value->data.resize(4);
    for (int i = 0; i < 4; ++i) value->data[i] = static_cast<uint8_t>(number >> (8 * i));
    return true;
  }
  if (startsWithNoCase(text, "qword:")) {
    if (!parseHexNumber(text.substr(6), 16, &number)) {
      *why = "qword needs 1 to 16 hexadecimal digits";
      return false;
    }
    value->type = kTypeQword;
    value->data.resize(8);
    for (int i = 0; i < 8; ++i) value->data[i] = static_cast<uint8_t>(number >> (8 * i));
    return true;
  }
  if (startsWithNoCase(text, "hex:")) {
    value->type = kTypeBinary;
    if (!parseHexBytes(text.substr(4), &value->data)) {
      *why = "hex needs comma-separated bytes of 1 or 2 hexadecimal digits";
      return false;
    }
    return true;
  }
  if (startsWithNoCase(text, "hex(")) {
    size_t close = text.find("):");
    if (close == std::string_view::npos || !parseHexNumber(text.substr(4, close - 4), 8, &number)) {
      *why = "hex(type) needs a hexadecimal type number";
      return false;
    }
    value->type = static_cast<uint32_t>(number);
    if (!parseHexBytes(text.substr(close + 2), &value->data)) {
      *why = "hex needs comma-separated bytes of 1 or 2 hexadecimal digits";
      return false;
    }
    return true;
  }
  *why = "unknown value form (expected \"text\", dword:, qword:, hex: or hex(type):)";
  return false;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// A line as echoed in a message: control bytes and DEL as \xNN.
std::string escapedLine(std::string_view line) {
  std::string out;
  char buf[8];
  for (char c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Parses the whole text into the store (which the caller has emptied). A
// UTF-8 byte-order mark at the start is skipped.
bool parseText(RegStore& s, const std::string& text, std::string* errorOut) {
  std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  std::string raw;
  int lineNo = 0;
  RegNode* current = nullptr;
  auto fail = [&](const std::string& why) {
    if (errorOut) *errorOut = "line " + std::to_string(lineNo) + ": " + why + ": " + escapedLine(trim(raw));
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string_view line = trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') return fail("key line must end with ']'");
      std::string_view path = line.substr(1, line.size() - 2);
      current = createKey(s, path, nullptr);
      if (!current) return fail("key path must start with a root such as HKEY_LOCAL_MACHINE");
      continue;
    }
    if (!current) return fail("value before the first [key] line");
    std::string name;
    size_t pos = 0;
    std::string why;
    if (line[0] == '@') {
      pos = 1;
    } else if (line[0] == '"') {
      if (!parseQuoted(line, &pos, &name, &why)) return fail(why);
    } else {
      return fail("expected \"name\"=, @= or [key]");
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') return fail("expected '=' after the value name");
    std::string_view data = trim(line.substr(pos + 1));
    RegValue value;
    if (!parseValueData(data, &value, &why)) return fail(why);
    setValueLocked(current, name, value.type, value.data.data(), value.data.size());
  }
  return true;
}

void appendQuoted(std::string* out, std::string_view text) {
  out->push_back('"');
  for (char c : text) {
    if (c == '\\' || c == '"') out->push_back('\\');
    out->push_back(c);
  }
  out->push_back('"');
}

// Whether a stored string can be written in the quoted form and read back
// byte for byte: exactly one NUL, at the end, and no line breaks.
bool isPlainString(const std::vector<uint8_t>& data) {
  if (data.empty() || data.back() != 0) return false;
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] == 0 || data[i] == '\n' || data[i] == '\r') return false;
  }
  return true;
}

void appendValue(std::string* out, const std::string& name, const RegValue& value) {
  char buf[32];
  if (name.empty()) out->push_back('@');
  else appendQuoted(out, name);
  out->push_back('=');
  const std::vector<uint8_t>& d = value.data;
  if (value.type == kTypeSz && isPlainString(d)) {
    appendQuoted(out, std::string_view(reinterpret_cast<const char*>(d.data()), d.size() - 1));
  } else if (value.type == kTypeDword && d.size() == 4) {
    uint32_t v = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
    std::snprintf(buf, sizeof buf, "dword:%08x", v);
    out->append(buf);
  } else if (value.type == kTypeQword && d.size() == 8) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | d[i];
    std::snprintf(buf, sizeof buf, "qword:%016llx", static_cast<unsigned long long>(v));
    out->append(buf);
  } else {
    if (value.type == kTypeBinary) {
      out->append("hex:");
    } else {
      std::snprintf(buf, sizeof buf, "hex(%x):", value.type);
      out->append(buf);
    }
    for (size_t i = 0; i < d.size(); ++i) {
      std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", d[i]);
      out->append(buf);
    }
  }
  out->push_back('\n');
}

void serializeNode(std::string* out, const RegNode& node, const std::string& path, bool isRoot) {
  // Every key below a root gets its own section, so empty keys survive a
  // round trip; a root key only when it holds values.
  if (!isRoot || !node.values.empty()) {
    out->append("[").append(path).append("]\n");
    for (const auto& entry : node.values) appendValue(out, entry.first, entry.second);
    out->push_back('\n');
  }
  for (const auto& child : node.children) serializeNode(out, *child, path + "\\" + child->name, false);
}

// Reads a registry text file. False with an empty `error` when the file does
// not exist (an empty registry), with the reason when it exists but is not a
// readable regular file.
bool readRegistryText(const std::string& path, std::string* text, std::string* error) {
  error->clear();
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) *error = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  std::stringstream in;
  in << file.rdbuf();
  if (file.bad()) {
    *error = "cannot be read";
    return false;
  }
  *text = in.str();
  return true;
}

// The machine's own registry: the file "registry.txt" at the sandbox root,
// as the install step wrote it (absent: an empty registry).
void loadInstalledLocked(RegStore& s) {
  const std::string path = sandboxRoot() + "/" + kInstalledRegistryFile;
  std::string text;
  std::string error;
  if (!readRegistryText(path, &text, &error)) {
    if (!error.empty()) std::fprintf(stderr, "registry file %s: %s\n", path.c_str(), error.c_str());
    return;
  }
  if (!parseText(s, text, &error)) {
    resetLocked(s);
    std::fprintf(stderr, "registry file %s: %s\n", path.c_str(), error.c_str());
  }
}

void ensureLoadedLocked(RegStore& s) {
  if (s.loaded) return;
  s.loaded = true;
  resetLocked(s);
  loadInstalledLocked(s);
  // The user's file is laid over the machine's: its values add to and
  // replace the installed ones.
  const char* path = std::getenv("ZT_REGISTRY");
  if (!path || !*path) return;
  std::string text;
  std::string error;
  if (!readRegistryText(path, &text, &error)) {
    if (!error.empty()) std::fprintf(stderr, "registry file %s: %s\n", path, error.c_str());
    return;  // an absent file adds nothing
  }
  if (!parseText(s, text, &error)) {
    // Nothing of a bad file stays: the machine's registry as installed.
    resetLocked(s);
    loadInstalledLocked(s);
    std::fprintf(stderr, "registry file %s: %s\n", path, error.c_str());
  }
}

}  // namespace

bool regLoadFile(const std::string& path, std::string* errorOut) {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.loaded = true;
  resetLocked(s);
  // An absent file is an empty registry; one that exists but cannot be read
  // is an error.
  std::string text;
  std::string error;
  if (!readRegistryText(path, &text, &error)) {
    if (error.empty()) return true;
    if (errorOut) *errorOut = path + ": " + error;
    return false;
  }
  if (!parseText(s, text, errorOut)) {
    resetLocked(s);
    return false;
  }
  return true;
}

void regEnsureLoaded() {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensureLoadedLocked(s);
}

void regReset() {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  s.loaded = true;
  resetLocked(s);
}

std::string regSerialize() {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensureLoadedLocked(s);
  std::string out;
  for (const auto& root : s.top.children) serializeNode(&out, *root, root->name, true);
  return out;
}

std::string regNormalizeKey(std::string_view keyPath) {
  std::vector<std::string> parts = keyComponents(keyPath);
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back('\\');
    out += parts[i];
  }
  return out;
}

bool regKeyExists(std::string_view keyPath) {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensureLoadedLocked(s);
  return findKey(s, keyPath) != nullptr;
}

bool regCreateKey(std::string_view keyPath) {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensureLoadedLocked(s);
  bool created = false;
  createKey(s, keyPath, &created);
  return created;
}

bool regDeleteKey(std::string_view keyPath) {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensureLoadedLocked(s);
  std::vector<std::string> parts = keyComponents(keyPath);
  if (parts.size() < 2) return false;  // root keys cannot be deleted
  std::string parentPath;
  for (size_t i = 0; i + 1 < parts.size(); ++i) parentPath += parts[i] + "\\";
  RegNode* parent = findKey(s, parentPath);
  if (!parent) return false;
  RegNode* child = findChild(parent, parts.back());
  if (!child) return false;
  parent->childIndex.erase(lowerName(child->name));
  for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
    if (it->get() == child) {
      parent->children.erase(it);
      break;
    }
  }
  return true;
}

bool regGetValue(std::string_view keyPath, std::string_view name, RegValue* out) {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensureLoadedLocked(s);
  RegNode* node = findKey(s, keyPath);
  if (!node) return false;
  auto* entry = findValue(node, name);
  if (!entry) return false;
  if (out) *out = entry->second;
  return true;
}

void regSetValue(std::string_view keyPath, std::string_view name, uint32_t type, const void* data, size_t size) {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensureLoadedLocked(s);
  RegNode* node = createKey(s, keyPath, nullptr);
  if (!node) return;
  setValueLocked(node, name, type, data, size);
}

bool regDeleteValue(std::string_view keyPath, std::string_view name) {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensureLoadedLocked(s);
  RegNode* node = findKey(s, keyPath);
  if (!node) return false;
  auto found = node->valueIndex.find(lowerName(name));
  if (found == node->valueIndex.end()) return false;
  const size_t at = found->second;
  node->valueIndex.erase(found);
  node->values.erase(node->values.begin() + static_cast<std::ptrdiff_t>(at));
  for (auto& entry : node->valueIndex) {
    if (entry.second > at) --entry.second;
  }
  return true;
}

std::vector<std::string> regSubKeys(std::string_view keyPath) {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensureLoadedLocked(s);
  std::vector<std::string> names;
  if (RegNode* node = findKey(s, keyPath)) {
    for (const auto& child : node->children) names.push_back(child->name);
  }
  return names;
}

std::vector<std::string> regValueNames(std::string_view keyPath) {
  RegStore& s = store();
  std::lock_guard<std::mutex> guard(s.lock);
  ensureLoadedLocked(s);
  std::vector<std::string> names;
  if (RegNode* node = findKey(s, keyPath)) {
    for (const auto& entry : node->values) names.push_back(entry.first);
  }
  return names;
}

void regSetDword(std::string_view keyPath, std::string_view name, uint32_t value) {
  uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  regSetValue(keyPath, name, kTypeDword, bytes, sizeof bytes);
}

void regSetString(std::string_view keyPath, std::string_view name, std::string_view value) {
  std::string text(value);
  regSetValue(keyPath, name, kTypeSz, text.c_str(), text.size() + 1);
}

}  // namespace ztplat
