// Window classes and windows: creation and destruction with their messages,
// the parent chain, geometry, window words, focus and activation.
#include <algorithm>
#include <climits>
#include <cstring>

#include "user32_internal.h"

namespace ztwin::u32 {

namespace {

// Implements window classes and windows as records in the shared State, guarded by its lock. Calls
// change or read a record under the lock, release it, and only then deliver messages, because a
// window procedure may call straight back into these functions. After a delivery, handles are
// checked again, since the procedure may have destroyed the window. A window's rectangle is stored
// relative to its parent's client area, and screen positions are computed by climbing the parent
// chain. Painting is a single needsPaint flag per window.
constexpr int kCaptionHeight = 20;
constexpr int kThickFrame = 4;
// The size a non-child window gets when its width is CW_USEDEFAULT.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Non-client insets of a style: a fixed caption height and border widths,
// so that client and window rectangles differ in a predictable way.
RECT frameInsets(DWORD style) {
  int border = 0;
  // The sizing frame wins over a thin border when a style has both. WS_OVERLAPPEDWINDOW gives
  // insets of 4 on the left, right and bottom and 24 on top, so a 640 by 480 window has a client
  // area of 632 by 452.
  if (style & WS_THICKFRAME) {
    border = kThickFrame;
  } else if (style & (WS_BORDER | WS_DLGFRAME)) {
    border = 1;
  }
  RECT r{border, border, border, border};
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be present; a plain border
  // alone adds no caption.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += kCaptionHeight;
  return r;
}

void setLastErrorWindow() { SetLastError(ERROR_INVALID_WINDOW_HANDLE); }

// Accepts a name or an atom in the pointer's low word. The atom test comes first because such a
// value must not be read as text. The instance plays no part in the match.
std::shared_ptr<WindowClass> findClassLocked(LPCSTR name) {
  State& s = state();
  for (auto& c : s.classes) {
    if (IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(key(name)) : sameName(c->name, name)) return c;
  }
  return nullptr;
}

// The window and its descendants, parents before children.
void subtreeLocked(HWND root, std::vector<HWND>* out) {
  out->push_back(root);
  State& s = state();
  std::vector<HWND> children;
  for (auto& [k, w] : s.windows) {
    if (w.parent == root) children.push_back(w.handle);
  }
  std::sort(children.begin(), children.end());  // creation order: handles only grow
  for (HWND c : children) subtreeLocked(c, out);
}

// Climbs parent links, not owner links. If a parent's record is gone, the last window found counts
// as the root; an unknown window gives null.
HWND rootLocked(HWND window) {
  Window* w = findWindowLocked(window);
  while (w && w->parent) {
    Window* p = findWindowLocked(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

// A known window; null, with the error set, otherwise.
Window* findWindowOrFailLocked(HWND window) {
  Window* w = findWindowLocked(window);
  if (!w) setLastErrorWindow();
  return w;
}

// A window other than the desktop; null, with the error set, otherwise.
Window* findWindowButDesktopLocked(HWND window) {
  Window* w = findWindowLocked(window);
  if (!w || window == state().desktop) {
    setLastErrorWindow();
    return nullptr;
  }
  return w;
}

// A window's rectangle from a position and a size: a negative size counts as
// zero and the far edges stop at the largest coordinate.
RECT rectFromSize(int x, int y, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // The sum is made in 64 bits, then limited: x = 2147483640 with width 100 ends at 2147483647
  // instead of wrapping negative.
  return RECT{x, y, static_cast<LONG>(std::min<long long>(INT_MAX, static_cast<long long>(x) + width)),
              static_cast<LONG>(std::min<long long>(INT_MAX, static_cast<long long>(y) + height))};
}

// Screen position of the parent's client area; zero for a top-level window
// or when the parent is gone.
POINT parentClientOriginLocked(const Window& w) {
  // Recurses upward, because clientScreenRectLocked asks for the parent's own screen position. It
  // ends because a parent is set only at creation and must already exist then, so no cycle can
  // form.
  if (w.parent) {
    if (Window* p = findWindowLocked(w.parent)) {
      RECT pc = clientScreenRectLocked(*p);
      return POINT{pc.left, pc.top};
    }
  }
  return POINT{0, 0};
}

// The window of a call that writes through `out`; null, with the error set,
// when the window is unknown or `out` is null.
Window* findWindowForOutLocked(HWND window, const void* out) {
  Window* w = findWindowLocked(window);
  if (!w || !out) {
    // When both are wrong, the unknown window decides the error.
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return w;
}

// Screen position of a window's client area, for the point conversions.
bool clientOriginOf(HWND window, const void* point, POINT* origin) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // The point is only tested for null here; callers read and change it after success.
  Window* w = findWindowForOutLocked(window, point);
  if (!w) return false;
  RECT c = clientScreenRectLocked(*w);
  *origin = POINT{c.left, c.top};
  return true;
}

}  // namespace

// Adds the parent's client origin to the stored rectangle. With a captioned, thick-framed parent
// at (100, 100) the client area starts at (104, 124), so a child stored at (10, 10) is at (114,
// 134) on the screen.
RECT windowScreenRectLocked(const Window& w) {
  RECT r = w.rect;
  POINT o = parentClientOriginLocked(w);
  r.left += o.x;
  r.right += o.x;
  r.top += o.y;
  r.bottom += o.y;
  return r;
}

RECT clientScreenRectLocked(const Window& w) {
  RECT r = windowScreenRectLocked(w);
  RECT in = frameInsets(w.style);
  RECT c{r.left + in.left, r.top + in.top, r.right - in.right, r.bottom - in.bottom};
  // A window smaller than its frame gets an empty client area rather than a negative one.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

// Takes the lock itself, so callers must not hold it. Windows already being destroyed are left
// out, and the result is in creation order.
std::vector<HWND> topLevelWindows() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<HWND> out;
  for (auto& [k, w] : s.windows) {
    if (w.handle != s.desktop && !w.parent && !w.destroying) out.push_back(w.handle);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace ztwin::u32

using namespace ztwin;
using namespace ztwin::u32;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
  // The integer-resource test must precede the look at the first character, since an atom is not a
  // readable address. The limits on cbWndExtra keep the later cast to size_t from turning a
  // negative count into a huge allocation.
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || wc->lpszClassName[0] == 0 ||
      wc->cbWndExtra < 0 || wc->cbWndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Names are unique across the process, whatever instance registers them.
  if (findClassLocked(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Shared with each window of the class through its cls pointer.
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  // Atoms only count up; unregistering a class does not give its atom back.
  c->atom = s.nextAtom++;
  s.classes.push_back(c);
  return c->atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::shared_ptr<WindowClass> c = className ? findClassLocked(className) : nullptr;
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // CreateWindowExA raises this count and eraseWindowLocked lowers it.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  s.classes.erase(std::find(s.classes.begin(), s.classes.end(), c));
  return TRUE;
}

// Only the system's predefined icons and cursors exist; they need no
// resources, so any non-null handle stands for them.
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
  if (instance || !IS_INTRESOURCE(name) || key(name) < 32512 || key(name) > 32518) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The handle is the resource number shifted left by four: 32512 (0x7F00) becomes 0x7F000.
  // LoadCursorA also sets bit 3, giving 0x7F008, so an icon and a cursor with the same number stay
  // distinct.
  return reinterpret_cast<HICON>(key(name) << 4);
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
  if (instance || !IS_INTRESOURCE(name) || key(name) < 32512 || key(name) > 32651) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>((key(name) << 4) | 8);
}

// Builds and registers the record under the lock, then runs WM_NCCREATE, WM_CREATE, WM_SIZE and
// WM_MOVE without it. The procedure can refuse the window or destroy it at each step, and the
// caller then gets null.
HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  State& s = state();
  HWND handle;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    std::shared_ptr<WindowClass> c = className ? findClassLocked(className) : nullptr;
    if (!c) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* p = nullptr;
    if (parent) {
      p = findWindowLocked(parent);
      // DestroyWindow has already listed the subtree of a window marked destroying, so a child
      // added now would be missed.
      if (!p || p->destroying) {
        setLastErrorWindow();
        return nullptr;
      }
    }
    if ((style & WS_CHILD) && !p) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    // Makes sure the creating thread has a queue before it owns a window; its id becomes the
    // window's thread.
    ThreadQueue& q = selfQueueLocked();
    Window w;
    w.handle = reinterpret_cast<HWND>(newHandleLocked());
    w.cls = c;
    w.style = style;
    w.exStyle = exStyle;
    // For a child the menu argument carries its control id. Otherwise a given parent only names
    // the owner, which is raised to its root: passing a button inside a dialog makes the dialog
    // the owner.
    if (style & WS_CHILD) {
      w.parent = parent;
      w.id = static_cast<LONG_PTR>(key(menu));
    } else if (p) {
      w.owner = rootLocked(parent);
    }
    w.thread = q.id;
    bool defaultPos = (x == CW_USEDEFAULT) && !(style & WS_CHILD);
    bool defaultSize = (width == CW_USEDEFAULT) && !(style & WS_CHILD);
    // CW_USEDEFAULT in x makes y irrelevant, and both become 0, for child windows as well.
    if (defaultPos || x == CW_USEDEFAULT) x = y = 0;
    // CW_USEDEFAULT in width decides both dimensions: 640 by 480 for a top-level window, 0 by 0
    // for a child.
    if (defaultSize || width == CW_USEDEFAULT) {
      width = defaultSize ? kDefaultWidth : 0;
      height = defaultSize ? kDefaultHeight : 0;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    w.rect = rectFromSize(x, y, width, height);
    w.proc = c->proc;
    w.instance = instance;
    w.extra.assign(static_cast<size_t>(c->wndExtra), 0);
    if (windowName) w.title = windowName;
    // A window created visible starts out owing a paint.
    w.needsPaint = (style & WS_VISIBLE) != 0;
    ++c->windows;
    // Copied out before the record is moved into the map.
    handle = w.handle;
    // The record must be in the map before the first message, so that the procedure can already
    // use the handle.
    s.windows.emplace(key(handle), std::move(w));
  }
  // CREATESTRUCTA lists height before width and y before x, the reverse of the parameters. It
  // carries the resolved position and size, not CW_USEDEFAULT, and lives only on this stack frame.
  CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName, className,
                   exStyle};
  LPARAM lp = reinterpret_cast<LPARAM>(&cs);
  // WM_NCCREATE refuses with zero, whereas WM_CREATE refuses only with -1; a zero from WM_CREATE
  // means success.
  bool ok = deliverNow(handle, WM_NCCREATE, 0, lp, true) != 0;
  if (ok && IsWindow(handle)) ok = deliverNow(handle, WM_CREATE, 0, lp, true) != -1;
  if (!ok || !IsWindow(handle)) {
    // A refused window goes through normal destruction, so its procedure still receives WM_DESTROY
    // and WM_NCDESTROY.
    if (IsWindow(handle)) DestroyWindow(handle);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The new window learns its client size and position, as on Windows.
  RECT client{};
  POINT origin{0, 0};
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Looked up again because the lock was released; the geometry is read afresh since a WM_CREATE
    // handler may have moved the window.
    if (Window* w = findWindowLocked(handle)) {
      RECT c = clientScreenRectLocked(*w);
      client = RECT{0, 0, c.right - c.left, c.bottom - c.top};
      POINT parentOrigin = parentClientOriginLocked(*w);
      // The origin is relative to the parent's client area. A top-level window of default position
      // and size with the standard overlapped style reports size 632 by 452 and position (4, 24).
      origin = POINT{c.left - parentOrigin.x, c.top - parentOrigin.y};
    }
  }
  deliverNow(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom), true);
  if (IsWindow(handle)) deliverNow(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y), true);
  if (!IsWindow(handle)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return handle;
}

// Works in three stages: mark the subtree, send the messages with the lock released, then erase
// the records. Only the thread that created the window may do this.
BOOL WINAPI DestroyWindow(HWND window) {
  State& s = state();
  std::vector<HWND> subtree;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = findWindowButDesktopLocked(window);
    if (!w) return FALSE;
    if (w->thread != currentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Stops re-entry: a WM_DESTROY handler that destroys its own window again gets FALSE instead
    // of a second round of messages.
    if (w->destroying) {
      setLastErrorWindow();
      return FALSE;
    }
    subtreeLocked(window, &subtree);
    // Marked under the same lock that collected the list, so each lookup succeeds and no new child
    // can join in between.
    for (HWND h : subtree) findWindowLocked(h)->destroying = true;
  }
  // WM_DESTROY goes to the window first, then to its children; the windows
  // are still valid while they receive it. WM_NCDESTROY follows, children
  // first. Descendants of other threads are destroyed without messages.
  DWORD self = currentThreadId();
  // Asked again before each message, because an earlier handler may have removed a window from the
  // list.
  auto ownedHere = [&](HWND h) {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = findWindowLocked(h);
    return w && w->thread == self;
  };
  for (HWND h : subtree) {
    if (ownedHere(h)) deliverNow(h, WM_DESTROY, 0, 0, true);
  }
  // The list holds parents before children, so walking it backwards reaches children first.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    if (ownedHere(*it)) deliverNow(*it, WM_NCDESTROY, 0, 0, true);
  }
  std::lock_guard<std::mutex> guard(s.lock);
  // A handle that has already gone is simply ignored by eraseWindowLocked.
  for (HWND h : subtree) eraseWindowLocked(h);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return findWindowLocked(window) != nullptr;
}

// Takes no lock: the handle is set once when the state is built, and a reset keeps it.
HWND WINAPI GetDesktopWindow(void) { return state().desktop; }

// A null result has two meanings: an unknown window, with the error set, or a window with neither
// a parent nor, for a popup, a living owner.
HWND WINAPI GetParent(HWND window) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowOrFailLocked(window);
  if (!w) return nullptr;
  if (w->parent) return w->parent;
  if ((w->style & WS_POPUP) && w->owner && findWindowLocked(w->owner)) return w->owner;
  return nullptr;
}

HWND WINAPI GetAncestor(HWND window, UINT flags) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowOrFailLocked(window);
  if (!w) return nullptr;
  if (window == s.desktop) return nullptr;
  switch (flags) {
    case GA_PARENT:
      // Unlike GetParent, this reports the desktop for a top-level window and never an owner.
      return w->parent ? w->parent : s.desktop;
    case GA_ROOT:
      return rootLocked(window);
    case GA_ROOTOWNER: {
      HWND r = rootLocked(window);
      // Follows owners from the root until one is missing. Owners are stored as roots at creation,
      // so no further climb through parents is needed between steps.
      for (Window* o = findWindowLocked(r); o && o->owner && findWindowLocked(o->owner); o = findWindowLocked(o->owner))
        r = o->owner;
      return r;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

DWORD WINAPI GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowOrFailLocked(window);
  if (!w) return 0;
  // All windows here belong to this process, so the current process id is the answer.
  if (processId) *processId = GetCurrentProcessId();
  return w->thread;
}

BOOL WINAPI GetClientRect(HWND window, LPRECT rect) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowForOutLocked(window, rect);
  if (!w) return FALSE;
  // The desktop's size follows the primary display instead of its record. A negative index,
  // meaning no primary was found, falls back to display 0.
  RECT c = window == s.desktop ? displayRectLocked(std::max(primaryDisplayLocked(), 0)) : clientScreenRectLocked(*w);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowForOutLocked(window, rect);
  if (!w) return FALSE;
  *rect = window == s.desktop ? displayRectLocked(std::max(primaryDisplayLocked(), 0)) : windowScreenRectLocked(*w);
  return TRUE;
}

BOOL WINAPI GetWindowInfo(HWND window, PWINDOWINFO info) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowForOutLocked(window, info);
  if (!w) return FALSE;
  RECT in = frameInsets(w->style);
  info->cbSize = sizeof(WINDOWINFO);
  info->rcWindow = windowScreenRectLocked(*w);
  info->rcClient = clientScreenRectLocked(*w);
  info->dwStyle = w->style;
  info->dwExStyle = w->exStyle;
  info->dwWindowStatus = (s.foreground == window) ? WS_ACTIVECAPTION : 0;
  info->cxWindowBorders = static_cast<UINT>(in.left);
  // Taken from the bottom inset because the top one may include the caption height.
  info->cyWindowBorders = static_cast<UINT>(in.bottom);
  info->atomWindowType = w->cls ? w->cls->atom : 0;
  info->wCreatorVersion = 0x0600;
  return TRUE;
}

// A plain offset by the client origin; points outside the client area are converted just the same.
// ScreenToClient is the exact reverse.
BOOL WINAPI ClientToScreen(HWND window, LPPOINT point) {
  POINT o;
  if (!clientOriginOf(window, point, &o)) return FALSE;
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND window, LPPOINT point) {
  POINT o;
  if (!clientOriginOf(window, point, &o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// Coordinates are relative to the parent's client area for a child and to the screen otherwise.
// Stacking order is not kept, so the insert-after argument is ignored.
BOOL WINAPI SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  State& s = state();
  // Shared with notifyWindow, so the structure's lifetime is not bound to this stack frame.
  auto pos = std::make_shared<WINDOWPOS>();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = findWindowButDesktopLocked(window);
    if (!w) return FALSE;
    RECT r = w->rect;
    if (flags & SWP_NOMOVE) {
      x = r.left;
      y = r.top;
    }
    if (flags & SWP_NOSIZE) {
      width = r.right - r.left;
      height = r.bottom - r.top;
    }
    RECT n = rectFromSize(x, y, width, height);
    UINT changed = flags;
    // Adds the no-move and no-size flags when nothing really changed, and DefWindowProcA uses them
    // to skip WM_MOVE or WM_SIZE. Moving a 100 by 50 window from (10, 10) to (30, 10) adds only
    // SWP_NOSIZE, so only WM_MOVE follows.
    if (n.left == r.left && n.top == r.top) changed |= SWP_NOMOVE;
    if (n.right - n.left == r.right - r.left && n.bottom - n.top == r.bottom - r.top) changed |= SWP_NOSIZE;
    w->rect = n;
    // Must test the old style before the next line sets the bit: only a change from hidden to
    // visible makes a paint due.
    if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) w->needsPaint = true;
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    // Comes after the show step, so hiding wins if both flags are given.
    if (flags & SWP_HIDEWINDOW) w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    *pos = WINDOWPOS{window, nullptr, n.left, n.top, n.right - n.left, n.bottom - n.top, changed};
  }
  notifyWindow(window, WM_WINDOWPOSCHANGED, 0, 0, pos);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns the earlier visibility, not success. SW_HIDE hides; every other command only makes the
// window visible.
BOOL WINAPI ShowWindow(HWND window, int command) {
  BOOL wasVisible;
  {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = findWindowOrFailLocked(window);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  }
  // The zero coordinates are unused, as both no-move and no-size are set. SetWindowPos takes the
  // lock itself, so the block above must have released it.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (command == SW_HIDE ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
  return wasVisible;
}

BOOL WINAPI InvalidateRect(HWND window, const RECT*, BOOL) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!window) return TRUE;  // the whole desktop
  Window* w = findWindowOrFailLocked(window);
  if (!w) return FALSE;
  // Counts calls, not paints: three calls before one WM_PAINT add three. user32InvalidateCount
  // reports it.
  ++w->invalidations;
  w->needsPaint = true;
  return TRUE;
}

// Negative indexes name fixed fields and the others are byte offsets into the window's extra
// bytes. Zero can be a stored value as well as a failure.
LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowOrFailLocked(window);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    default:
      break;
  }
  // The whole value must fit: with 16 extra bytes and an 8-byte LONG_PTR, index 8 is accepted and
  // 9 is not. The sign is tested first because the cast would turn a negative index into a huge
  // one.
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    LONG_PTR v;
    // Copied bytewise, as the offset need not be aligned.
    std::memcpy(&v, w->extra.data() + index, sizeof(v));
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

// Returns the previous value. The desktop is refused, and GWLP_HWNDPARENT, though readable, is not
// settable here, which keeps parent chains as they were at creation.
LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowButDesktopLocked(window);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
      old = static_cast<LONG_PTR>(w->style);
      // The child bit goes with the parent link, which this call does not change.
      w->style = (static_cast<DWORD>(value) & ~static_cast<DWORD>(WS_CHILD)) | (w->style & WS_CHILD);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default:
      break;
  }
  if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
    std::memcpy(&old, w->extra.data() + index, sizeof(old));
    std::memcpy(w->extra.data() + index, &value, sizeof(value));
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    // Zero here would make CreateWindowExA abandon the window.
    case WM_NCCREATE:
      return TRUE;
    case WM_PAINT: {
      // Painting nothing validates the window, so WM_PAINT stops coming.
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_NCACTIVATE:
      return TRUE;
    // WM_MOVE and WM_SIZE after a SetWindowPos come from here, so a procedure that handles this
    // message without passing it on does not get them.
    case WM_WINDOWPOSCHANGED: {
      // Tells the window about its new client position and size.
      const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!pos) return 0;
      RECT client{};
      POINT origin{0, 0};
      {
        State& s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = findWindowLocked(window);
        if (!w) return 0;
        RECT c = clientScreenRectLocked(*w);
        client = RECT{0, 0, c.right - c.left, c.bottom - c.top};
        POINT parentOrigin = parentClientOriginLocked(*w);
        origin = POINT{c.left - parentOrigin.x, c.top - parentOrigin.y};
      }
      // Each value is cut to 16 bits, so an origin of -5 travels as 0xFFFB and the receiver must
      // read it back as signed.
      if (!(pos->flags & SWP_NOMOVE)) SendMessageA(window, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
      if (!(pos->flags & SWP_NOSIZE)) SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
      return 0;
    }
    default:
      return 0;
  }
}

HWND WINAPI GetForegroundWindow(void) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.foreground;
}

HWND WINAPI GetFocus(void) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowLocked(s.focus);
  // The focus is kept once for all threads, but a thread is told of it only when it owns the
  // focused window.
  return (w && w->thread == currentThreadId()) ? s.focus : nullptr;
}

// A null window clears the focus. A null result can mean failure or simply that nothing had the
// focus before.
HWND WINAPI SetFocus(HWND window) {
  State& s = state();
  HWND old;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (window) {
      Window* w = findWindowButDesktopLocked(window);
      if (!w) return nullptr;
      if (w->thread != currentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
    }
    old = s.focus;
    if (old == window) return old;
    // Changed before any message goes out, so handlers of WM_KILLFOCUS and WM_SETFOCUS already see
    // the new focus.
    s.focus = window;
  }
  if (old && IsWindow(old)) notifyWindow(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window) notifyWindow(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

// Activation moves the foreground to the window's top-level window: the old
// one is deactivated, WM_ACTIVATEAPP goes to every top-level window of the
// two threads when the active thread changes, then the focus follows.
BOOL WINAPI SetForegroundWindow(HWND window) {
  State& s = state();
  HWND old, target, oldFocus;
  DWORD oldThread = 0, newThread = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = findWindowButDesktopLocked(window);
    if (!w) return FALSE;
    // A child stands for its root, and the focus also goes to that root, not to the child passed
    // in.
    target = rootLocked(window);
    old = s.foreground;
    if (old == target) return TRUE;
    Window* o = findWindowLocked(old);
    oldThread = o ? o->thread : 0;
    // Cannot be null: rootLocked found the target under this same lock.
    newThread = findWindowLocked(target)->thread;
    s.foreground = target;
    oldFocus = s.focus;
    s.focus = target;
  }
  if (old && IsWindow(old)) {
    notifyWindow(old, WM_NCACTIVATE, FALSE, 0);
    notifyWindow(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(target));
  }
  if (oldThread != newThread) {
    // The list is fixed before any message is sent. A window destroyed by a handler meanwhile
    // reports thread 0 below and is skipped.
    std::vector<HWND> tops = topLevelWindows();
    for (HWND t : tops) {
      // Without the test for zero, having no previous foreground window would match windows that
      // are already gone, since they also report 0.
      if (oldThread && GetWindowThreadProcessId(t, nullptr) == oldThread)
        notifyWindow(t, WM_ACTIVATEAPP, FALSE, static_cast<LPARAM>(newThread));
    }
    for (HWND t : tops) {
      if (GetWindowThreadProcessId(t, nullptr) == newThread)
        notifyWindow(t, WM_ACTIVATEAPP, TRUE, static_cast<LPARAM>(oldThread));
    }
  }
  notifyWindow(target, WM_NCACTIVATE, TRUE, 0);
  notifyWindow(target, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  // When the target already had the focus, neither focus message is sent.
  if (oldFocus != target) {
    if (oldFocus && IsWindow(oldFocus)) notifyWindow(oldFocus, WM_KILLFOCUS, reinterpret_cast<WPARAM>(target), 0);
    notifyWindow(target, WM_SETFOCUS, reinterpret_cast<WPARAM>(oldFocus), 0);
  }
  return TRUE;
}

}  // extern "C"

namespace ztplat {

uint32_t user32InvalidateCount(HWND window) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowLocked(window);
  return w ? w->invalidations : 0;
}

std::string user32WindowTitle(HWND window) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowLocked(window);
  // The copy is made before the lock is released. An unknown window gives an empty string.
  return w ? w->title : std::string();
}

}  // namespace ztplat

// ---- sizing, visibility and painting ----

extern "C" {

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The same insets the windows themselves get; no menu bar is ever drawn.
  const RECT insets = frameInsets(style);
  // The reverse of clientScreenRectLocked: a wanted client area of (0, 0, 800, 600) with
  // WS_OVERLAPPEDWINDOW becomes (-4, -24, 804, 604), a window of 808 by 628.
  rect->left -= insets.left;
  rect->top -= insets.top;
  rect->right += insets.right;
  rect->bottom += insets.bottom;
  return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL WINAPI IsWindowVisible(HWND window) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Each window up to the top must have WS_VISIBLE. If a parent's record is missing, the loop runs
  // out and the answer is FALSE.
  for (Window* w = findWindowLocked(window); w; w = w->parent ? findWindowLocked(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
    if (!w->parent) return TRUE;
  }
  return FALSE;
}

BOOL WINAPI IsIconic(HWND window) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowLocked(window);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT client{};
  {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = findWindowOrFailLocked(window);
    if (!w) return nullptr;
    // Cleared before the caller paints, so an invalidation made during painting survives and leads
    // to another paint.
    w->needsPaint = false;
    RECT c = clientScreenRectLocked(*w);
    client = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  }
  HDC hdc = GetDC(window);
  std::memset(paint, 0, sizeof *paint);
  paint->hdc = hdc;
  paint->fErase = FALSE;  // the background needs no erasing: nothing is shown
  paint->rcPaint = client;
  return hdc;
}

// Only gives back the DC; the window was already validated in BeginPaint.
BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (paint && paint->hdc) ReleaseDC(window, paint->hdc);
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND window, const RECT*) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // With no window given there is nothing to validate, and the call still succeeds.
  if (!window) return TRUE;
  Window* w = findWindowOrFailLocked(window);
  if (!w) return FALSE;
  w->needsPaint = false;
  return TRUE;
}

// Sends WM_PAINT at once when the window needs painting.
BOOL WINAPI UpdateWindow(HWND window) {
  bool due;
  {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = findWindowOrFailLocked(window);
    if (!w) return FALSE;
    // Copied so the message can be sent without the lock. The flag itself is cleared by the
    // handler through BeginPaint or ValidateRect, not here.
    due = w->needsPaint;
  }
  if (due) SendMessageA(window, WM_PAINT, 0, 0);
  return TRUE;
}

// The title is shown nowhere; saved frames are named by it.
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowOrFailLocked(window);
  if (!w) return FALSE;
  // Null and empty text both leave an empty title; no message is sent.
  w->title = text ? text : "";
  return TRUE;
}

LONG WINAPI GetWindowLongA(HWND window, int index) { return static_cast<LONG>(GetWindowLongPtrA(window, index)); }

// The value is sign-extended on the way in, but the style cases cast back to DWORD, so a style
// with its top bit set, such as WS_POPUP, arrives intact.
LONG WINAPI SetWindowLongA(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

}  // extern "C"
