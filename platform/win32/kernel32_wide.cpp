// The wide forms of kernel32's name functions, the string functions
// (lstr*, MultiByteToWideChar, WideCharToMultiByte), the command line and
// process exit. ANSI text is UTF-8 here: the wide forms convert their names
// and call the ANSI forms.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include <strings.h>

#include "win32_internal.h"

namespace ztwin {

// Negative units means read up to the terminator, which is not converted. Otherwise exactly that
// many units are read, zeros included.
std::string wideToUtf8(LPCWSTR text, int units) {
  std::string out;
  if (!text) return out;
  for (int i = 0; units < 0 ? text[i] != 0 : i < units; ++i) {
    uint32_t c = text[i];
    // A high surrogate counts only with a low one right after it. Looking one unit ahead stays in
    // bounds: a counted text is checked against units, and in a terminated one the next unit is at
    // worst the terminator.
    if (c >= 0xD800 && c < 0xDC00 && (units < 0 || i + 1 < units) && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Each half carries 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // Half of a pair on its own has no UTF-8 form and becomes the replacement character.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // U+00E9 becomes C3 A9: the top bits 3 go into the lead byte, the low six bits 0x29 into the
      // second.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string utf8ToWide(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // The number of continuation bytes, read from the lead byte's top bits; -1 marks a byte that
    // cannot start a sequence.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    // A sequence cut off by the end of the text fails here, before the loop would read past it.
    bool ok = extra >= 0 && i + extra < text.size() + (extra == 0 ? 1 : 0);
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char t = static_cast<unsigned char>(text[i + k]);
      ok = (t & 0xC0) == 0x80;
      // Each continuation byte adds six bits. E2 82 AC goes 0x2, 0x82, 0x20AC.
      c = (c << 6) | (t & 0x3F);
    }
    if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out.push_back(u'\xFFFD');
      // Skips one byte only, so that a valid character after a broken sequence survives: E2 82 41
      // gives two replacement characters and then "A".
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      // The reverse of the joining in wideToUtf8: 0x1F600 less 0x10000 is 0xF600, which splits
      // into D83D and DE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Null and values below 0x10000 are not text, so they pass through unread. Otherwise the result
// points into *storage, which must outlive its use and stay unchanged meanwhile.
LPCSTR wideNameArgument(LPCWSTR name, std::string* storage) {
  if (!name || (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0) return reinterpret_cast<LPCSTR>(name);
  *storage = wideToUtf8(name);
  return storage->c_str();
}

namespace {

size_t wideLength(LPCWSTR text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// The command line: the arguments of the running program, each quoted when
// it holds a space, separated by spaces.
std::string commandLineText() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string line, argument;
  // The kernel ends each argument with a zero byte, so getline splits on that instead of on
  // newlines.
  while (std::getline(in, argument, '\0')) {
    if (!line.empty()) line.push_back(' ');
    if (argument.find_first_of(" \t") != std::string::npos) line += "\"" + argument + "\"";
    else line += argument;
  }
  return line;
}

}  // namespace
}  // namespace ztwin

using namespace ztwin;

extern "C" {

HMODULE WINAPI LoadLibraryW(LPCWSTR name) {
  // Needed here because wideToUtf8 turns null into an empty string, which would hide the
  // difference from the ANSI form.
  if (!name) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return LoadLibraryA(wideToUtf8(name).c_str());
}

HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
  if (!name) return GetModuleHandleA(nullptr);
  return GetModuleHandleA(wideToUtf8(name).c_str());
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  char narrow[MAX_PATH * 4];
  const DWORD got = GetModuleFileNameA(module, narrow, sizeof narrow);
  if (got == 0) return 0;
  const std::u16string wide = utf8ToWide(std::string(narrow, got));
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // As the ANSI form: a short buffer gets the truncated name, terminated.
  const DWORD copied = wide.size() < size ? static_cast<DWORD>(wide.size()) : size - 1;
  // Size is at least 1 here, so size - 1 cannot wrap. A 10-unit name with size 4 leaves 3 units
  // and a terminator, and returns 4.
  std::memcpy(buffer, wide.data(), copied * sizeof(WCHAR));
  buffer[copied] = 0;
  if (copied < wide.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return copied;
}

void WINAPI OutputDebugStringW(LPCWSTR text) { OutputDebugStringA(text ? wideToUtf8(text).c_str() : nullptr); }

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  // Declared outside the call because the converted name points into it until CreateEventA
  // returns.
  std::string narrow;
  return CreateEventA(attributes, manualReset, initialState, wideNameArgument(name, &narrow));
}

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name) {
  std::string narrow;
  return CreateMutexA(attributes, initialOwner, wideNameArgument(name, &narrow));
}

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* value = std::getenv(wideToUtf8(name).c_str());
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const std::u16string wide = utf8ToWide(value);
  // Too small a buffer is left untouched and the needed size, terminator included, is returned;
  // success returns the length without it. For "abc", size 3 returns 4, while size 4 returns 3.
  if (!buffer || size <= wide.size()) return static_cast<DWORD>(wide.size() + 1);
  std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(wide.size());
}

// The three accepted code pages all mean UTF-8, and the flags are ignored: malformed input turns
// into replacement characters instead of failing the call.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int bytes, LPWSTR wide, int units) {
  if (!text || bytes == 0 || bytes < -1 || units < 0 || (codePage != CP_ACP && codePage != CP_UTF8 && codePage != CP_OEMCP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted too.
  const std::string narrow = bytes < 0 ? std::string(text, std::strlen(text) + 1) : std::string(text, bytes);
  const std::u16string out = utf8ToWide(narrow);
  // Units of 0 only measures. The bytes C3 A9 with a length of -1 measure 2: one unit and the
  // terminator.
  if (units == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(units)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The output ends in a terminator only if the input included one.
  std::memcpy(wide, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int units, LPSTR text, int bytes, LPCSTR,
                               LPBOOL usedDefault) {
  if (!wide || units == 0 || units < -1 || bytes < 0 || (codePage != CP_ACP && codePage != CP_UTF8 && codePage != CP_OEMCP)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Written before converting, so it is also set when the call only measures or the buffer proves
  // too small.
  if (usedDefault) *usedDefault = FALSE;
  std::string out = units < 0 ? wideToUtf8(wide) : wideToUtf8(wide, units);
  // wideToUtf8 stops before the terminator, but with -1 the caller expects it in both the output
  // and the count.
  if (units < 0) out.push_back('\0');
  if (bytes == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(bytes)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(text, out.data(), out.size());
  return static_cast<int>(out.size());
}

int WINAPI lstrlenA(LPCSTR text) { return text ? static_cast<int>(std::strlen(text)) : 0; }
int WINAPI lstrlenW(LPCWSTR text) { return text ? static_cast<int>(wideLength(text)) : 0; }

LPSTR WINAPI lstrcpyA(LPSTR to, LPCSTR from) {
  if (!to || !from) return nullptr;
  return std::strcpy(to, from);
}

LPWSTR WINAPI lstrcpyW(LPWSTR to, LPCWSTR from) {
  if (!to || !from) return nullptr;
  // The + 1 carries the terminator along; memmove allows the two strings to overlap.
  std::memmove(to, from, (wideLength(from) + 1) * sizeof(WCHAR));
  return to;
}

// Copies at most units - 1 characters and always terminates.
LPSTR WINAPI lstrcpynA(LPSTR to, LPCSTR from, int units) {
  if (!to || !from || units <= 0) return nullptr;
  int i = 0;
  // The test on i + 1 keeps one place free for the terminator. With units 4, "hello" is cut to
  // "hel".
  for (; i + 1 < units && from[i]; ++i) to[i] = from[i];
  to[i] = '\0';
  return to;
}

LPWSTR WINAPI lstrcpynW(LPWSTR to, LPCWSTR from, int units) {
  if (!to || !from || units <= 0) return nullptr;
  int i = 0;
  for (; i + 1 < units && from[i]; ++i) to[i] = from[i];
  to[i] = 0;
  return to;
}

LPSTR WINAPI lstrcatA(LPSTR to, LPCSTR from) {
  if (!to || !from) return nullptr;
  return std::strcat(to, from);
}

LPWSTR WINAPI lstrcatW(LPWSTR to, LPCWSTR from) {
  if (!to || !from) return nullptr;
  // Copying starts on the terminator of to, which the first unit of from replaces. The caller must
  // have room for both strings.
  lstrcpyW(to + wideLength(to), from);
  return to;
}

// Null compares as an empty string, and strcmp's result is reduced to -1, 0 or 1.
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
  const int r = std::strcmp(a ? a : "", b ? b : "");
  return (r > 0) - (r < 0);
}

// UTF-8 bytes sort by code point, which differs from the order of UTF-16 units: U+FFFD comes
// before U+10000 here, although the latter's first unit, D800, is smaller.
int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) { return lstrcmpA(wideToUtf8(a).c_str(), wideToUtf8(b).c_str()); }

// Case is folded by strcasecmp, byte by byte under the current C locale.
int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
  const int r = strcasecmp(a ? a : "", b ? b : "");
  return (r > 0) - (r < 0);
}

int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) { return lstrcmpiA(wideToUtf8(a).c_str(), wideToUtf8(b).c_str()); }

LPSTR WINAPI GetCommandLineA(void) {
  // Built on the first call and never freed, so the pointer stays valid until the process ends.
  // Callers share this one buffer, and what one writes into it the others see.
  static std::string* line = new std::string(commandLineText());
  return line->data();
}

LPWSTR WINAPI GetCommandLineW(void) {
  // Converted from a fresh read, not from the ANSI buffer, so changes made there do not show here.
  static std::u16string* line = new std::u16string(utf8ToWide(commandLineText()));
  return reinterpret_cast<LPWSTR>(line->data());
}

ULONGLONG WINAPI GetTickCount64(void) { return GetTickCount(); }

// Process end as the C run-time's exit: exit handlers run, which detach the
// loaded modules and stop the machine.
void WINAPI ExitProcess(UINT exitCode) { std::exit(static_cast<int>(exitCode)); }

}  // extern "C"
