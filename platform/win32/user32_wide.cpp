// The wide forms of user32's class, window and message functions, and the
// message box. Class and window names are converted to UTF-8 and the ANSI
// forms do the work; messages carry no text here, so the message functions
// are the ANSI ones. A message box has no one to answer on this session:
// its text goes to the debugger output and it returns its first button.
#include <cstdio>
#include <string>

#include "user32_internal.h"

using namespace ztwin;

namespace {

// Adapts the wide entry points to the ANSI ones by converting class, menu and window names to
// UTF-8 and forwarding everything else unchanged. The two RegisterClassEx forms are likewise
// reduced to the plain WNDCLASSA that RegisterClassA takes, so classes from all forms land in one
// list. Converted text lives in local strings or temporaries that last just as long as the
// forwarded call. Message boxes end in MessageBoxA, which logs one line and returns at once with a
// button chosen from the type.
int firstButton(UINT type) {
  // The low four bits select the button set; icon and default-button flags lie above them.
  // MB_YESNO | MB_ICONQUESTION is 0x24, which masks to 4, MB_YESNO, and gives IDYES.
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return IDOK;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    case MB_CANCELTRYCONTINUE:
      return IDCANCEL;
    // MB_OK is 0 and lands here, together with any button set not listed.
    default:
      return IDOK;
  }
}

}  // namespace

extern "C" {

ATOM WINAPI RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // These hold the converted names and must stay alive until RegisterClassA returns.
  std::string menu, name;
  // Filled by position, so the values must follow the field order of WNDCLASSA.
  WNDCLASSA narrow = {windowClass->style,         windowClass->lpfnWndProc, windowClass->cbClsExtra,
                      windowClass->cbWndExtra,    windowClass->hInstance,   windowClass->hIcon,
                      windowClass->hCursor,       windowClass->hbrBackground,
                      wideNameArgument(windowClass->lpszMenuName, &menu),
                      wideNameArgument(windowClass->lpszClassName, &name)};
  return RegisterClassA(&narrow);
}

// cbSize must match exactly. It and the small icon have no place in WNDCLASSA and are not passed
// on.
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSA narrow = {windowClass->style,    windowClass->lpfnWndProc, windowClass->cbClsExtra,
                      windowClass->cbWndExtra, windowClass->hInstance, windowClass->hIcon,
                      windowClass->hCursor,  windowClass->hbrBackground, windowClass->lpszMenuName,
                      windowClass->lpszClassName};
  return RegisterClassA(&narrow);
}

// Combines the size check of RegisterClassExA with the name conversion of RegisterClassW; the
// small icon is dropped here too.
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string menu, name;
  WNDCLASSA narrow = {windowClass->style,         windowClass->lpfnWndProc, windowClass->cbClsExtra,
                      windowClass->cbWndExtra,    windowClass->hInstance,   windowClass->hIcon,
                      windowClass->hCursor,       windowClass->hbrBackground,
                      wideNameArgument(windowClass->lpszMenuName, &menu),
                      wideNameArgument(windowClass->lpszClassName, &name)};
  return RegisterClassA(&narrow);
}

// Both forms search the same class list, so a class registered through the ANSI form can be
// removed here.
BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  std::string name;
  return UnregisterClassA(wideNameArgument(className, &name), instance);
}

// A textual name still fails after conversion, since LoadIconA accepts only integer resource
// names.
HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR name) {
  std::string narrow;
  return LoadIconA(instance, wideNameArgument(name, &narrow));
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  std::string narrow;
  return LoadCursorA(instance, wideNameArgument(name, &narrow));
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Must outlive the whole call: the CREATESTRUCTA sent with WM_NCCREATE and WM_CREATE points at
  // this text. A window procedure therefore sees UTF-8 names there even for a window created
  // through the wide form.
  std::string cls, title;
  return CreateWindowExA(exStyle, wideNameArgument(className, &cls), windowName ? wideNameArgument(windowName, &title) : nullptr,
                         style, x, y, width, height, parent, menu, instance, param);
}

LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index) { return GetWindowLongPtrA(window, index); }
LONG_PTR WINAPI SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  return SetWindowLongPtrA(window, index, value);
}
// The value is cut to 32 bits, so pointer-sized values need the LongPtr form.
LONG WINAPI GetWindowLongW(HWND window, int index) { return GetWindowLongA(window, index); }
LONG WINAPI SetWindowLongW(HWND window, int index, LONG value) { return SetWindowLongA(window, index, value); }

BOOL WINAPI SetWindowTextW(HWND window, LPCWSTR text) {
  // The temporary string lives to the end of the full expression, which covers the call. Null
  // stays null and becomes an empty title.
  return SetWindowTextA(window, text ? wideToUtf8(text).c_str() : nullptr);
}

// Both parameters pass through untouched; a pointer in lParam reaches the window procedure exactly
// as given.
LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(window, message, wParam, lParam);
}

BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageA(window, message, wParam, lParam);
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return PeekMessageA(msg, window, filterMin, filterMax, removeFlags);
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  return GetMessageA(msg, window, filterMin, filterMax);
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) { return DispatchMessageA(msg); }

// Never waits. With text "Disk full", a null caption and MB_OKCANCEL it writes "MessageBox: Error:
// Disk full" and returns IDOK.
int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  std::string line = "MessageBox: ";
  line += caption ? caption : "Error";
  line += ": ";
  line += text ? text : "";
  line += "\n";
  OutputDebugStringA(line.c_str());
  return firstButton(type);
}

int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // Nulls are kept as nulls so that MessageBoxA applies its own defaults for a missing caption or
  // text.
  return MessageBoxA(owner, text ? wideToUtf8(text).c_str() : nullptr, caption ? wideToUtf8(caption).c_str() : nullptr,
                     type);
}

}  // extern "C"
