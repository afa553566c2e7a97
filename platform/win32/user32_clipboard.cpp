// The clipboard: one opener at a time; CF_BITMAP data becomes the
// clipboard's own bitmap until the clipboard is emptied or the data is
// replaced.
#include "user32_internal.h"

namespace ztwin::u32 {

namespace {

// Gives up a clipboard bitmap: freed now, or once its memory DC lets go.
void dropBitmapLocked(HANDLE data) {
  // A handle that no longer names a bitmap, or a bitmap the clipboard does not hold, is left
  // alone, so dropping the same data twice releases it once.
  Bitmap* b = findBitmapLocked(data);
  if (!b || !b->clipboard) return;
  b->clipboard = false;
  releaseBitmapLocked(static_cast<HBITMAP>(data));
}

// Call with the state lock held. Ownership goes by thread, not by window: a thread that opened
// with a null window still passes, and openThread 0 means nobody has it open.
bool openedHereLocked() {
  Clipboard& c = state().clipboard;
  return c.openThread != 0 && c.openThread == currentThreadId();
}

}  // namespace

}  // namespace ztwin::u32

using namespace ztwin;
using namespace ztwin::u32;

extern "C" {

BOOL WINAPI OpenClipboard(HWND owner) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (owner && !findWindowLocked(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  Clipboard& c = s.clipboard;
  // The thread that already holds the clipboard may open it again. That only replaces openWindow;
  // no depth is counted, so one CloseClipboard ends it.
  if (c.openThread != 0 && c.openThread != currentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.openThread = currentThreadId();
  c.openWindow = owner;
  return TRUE;
}

BOOL WINAPI EmptyClipboard(void) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!openedHereLocked()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  Clipboard& c = s.clipboard;
  // Bitmaps are the one kind of data released here; handles of other formats are simply forgotten
  // with the list.
  for (auto& [format, data] : c.entries) {
    if (format == CF_BITMAP) dropBitmapLocked(data);
  }
  c.entries.clear();
  // The owner is the window given to OpenClipboard, so it becomes null after an open without a
  // window.
  c.owner = c.openWindow;
  return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE data) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!openedHereLocked()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (format == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Bitmap* b = nullptr;
  if (format == CF_BITMAP && data) {
    b = findBitmapLocked(data);
    // Checked before the entries are touched, so a refused bitmap leaves the previous data in
    // place.
    if (!b || b->stock) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  Clipboard& c = s.clipboard;
  auto it = c.entries.begin();
  while (it != c.entries.end() && it->first != format) ++it;
  if (it != c.entries.end()) {
    // Setting the same bitmap again must not drop it, or the entry would keep a handle that was
    // just released. Null data does replace, and so drops, the old bitmap.
    if (format == CF_BITMAP && it->second != data) dropBitmapLocked(it->second);
    it->second = data;
  } else {
    c.entries.emplace_back(format, data);
  }
  if (b) {
    // This mark is what lets dropBitmapLocked release the bitmap later.
    b->clipboard = true;
    b->orphan = false;
  }
  ++c.setCount;
  return data;
}

BOOL WINAPI CloseClipboard(void) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!openedHereLocked()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  // Only the open state ends here; entries and owner stay for the next opener.
  s.clipboard.openThread = 0;
  s.clipboard.openWindow = nullptr;
  return TRUE;
}

}  // extern "C"

namespace ztplat {

ClipboardContent user32Clipboard() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  const Clipboard& c = s.clipboard;
  ClipboardContent out;
  out.open = c.openThread != 0;
  out.openThread = c.openThread;
  out.owner = c.owner;
  out.setCount = c.setCount;
  for (const auto& [format, data] : c.entries) {
    out.formats.push_back(format);
    if (format != CF_BITMAP) continue;
    Bitmap* b = findBitmapLocked(data);
    // A CF_BITMAP entry with null data is still listed in formats but leaves hasBitmap false.
    if (!b) continue;
    out.hasBitmap = true;
    out.bitmapWidth = b->width;
    out.bitmapHeight = b->height;
    out.bitmapBitsPerPixel = b->bitsPerPixel;
    out.bitmapPixels.reserve(static_cast<size_t>(b->width) * b->height);
    // Rows follow each other without padding: in a bitmap 4 wide, pixel (1, 2) lands at index 2 *
    // 4 + 1 = 9.
    for (int32_t y = 0; y < b->height; ++y) {
      for (int32_t x = 0; x < b->width; ++x) out.bitmapPixels.push_back(bitmapPixel(*b, x, y));
    }
  }
  return out;
}

}  // namespace ztplat
