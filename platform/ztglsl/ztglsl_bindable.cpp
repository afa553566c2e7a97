// "bindable uniform" declarations, found by their words in the text.
#include "ztglsl_bindable.h"

#include <cctype>
#include <cstring>

namespace ztglsl {

namespace {

// The cast matters because isalnum is undefined for a negative char, such as a byte of UTF-8 text
// in a comment.
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The word at i when it is exactly `word`.
bool wordAt(const std::string& t, size_t i, const char* word) {
  const size_t n = std::strlen(word);
  // Both neighbours are checked, so "unbindable" and "bindable2" do not match; compare cuts short
  // at the text's end.
  return t.compare(i, n, word) == 0 && (i == 0 || !wordChar(t[i - 1])) && (i + n >= t.size() || !wordChar(t[i + n]));
}

size_t skipSpace(const std::string& t, size_t i) {
  while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
  return i;
}

size_t wordEnd(const std::string& t, size_t i) {
  while (i < t.size() && wordChar(t[i])) ++i;
  return i;
}

// Where "uniform" follows the "bindable" at i, or npos.
size_t uniformAfter(const std::string& t, size_t i) {
  if (!wordAt(t, i, "bindable")) return std::string::npos;
  const size_t u = skipSpace(t, i + 8);
  // At least one space or newline must separate the words.
  return u > i + 8 && wordAt(t, u, "uniform") ? u : std::string::npos;
}

}  // namespace

std::string withoutBindable(const std::string& text) {
  std::string t = text;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '#') {
      const size_t end = t.find('\n', i);
      const size_t last = end == std::string::npos ? t.size() : end;
      // A match on a later line, or npos, is not below `last`, so other directives stay.
      if (t.find("GL_EXT_bindable_uniform", i) < last) std::fill(t.begin() + i, t.begin() + last, ' ');
      i = last;
      continue;
    }
    // Eight spaces replace eight letters, which keeps later columns unchanged.
    if (uniformAfter(t, i) != std::string::npos) std::fill(t.begin() + i, t.begin() + i + 8, ' ');
  }
  return t;
}

void addBindableNames(const std::string& text, std::set<std::string>* names) {
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t u = uniformAfter(text, i);
    if (u == std::string::npos) continue;
    const size_t type = skipSpace(text, u + 7);
    // In "bindable uniform vec4 bones[4];" u is 9, type 17, name 22 and end 27, giving "bones"
    // without its brackets.
    const size_t name = skipSpace(text, wordEnd(text, type));
    const size_t end = wordEnd(text, name);
    if (end > name) names->insert(text.substr(name, end - name));
  }
}

}  // namespace ztglsl
