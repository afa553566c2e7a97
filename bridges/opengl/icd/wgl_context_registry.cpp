// The context list: every IcdContext handed out, linked after dummyContext.
#include "icd/icd_process.h"
#include "icd/wgl_registry.h"

namespace zticd {

namespace {

// Keeps the live contexts in a doubly linked list headed by dummyContext, adding at the front and
// finding by linear walk. This guard holds contextListLock until each function returns, early
// returns included. The lock can be re-entered, so icdDeleteAllContexts may unlink while holding
// it. A found pointer outlives the lock, so deletion and sharing also hold globalLock around
// lookup and use.
struct ListGuard {
  ListGuard() { icdLock(&contextListLock.cs); }
  ~ListGuard() { icdUnlock(&contextListLock.cs); }
};

}  // namespace

void icdLinkContext(IcdContext* context) {
  ListGuard guard;
  context->prev = &dummyContext;
  context->next = dummyContext.next;
  if (dummyContext.next) dummyContext.next->prev = context;
  dummyContext.next = context;
}

void icdUnlinkContext(IcdContext* context) {
  if (context == &dummyContext) return;
  ListGuard guard;
  // Only a linked context is taken out, so that a second unlink does nothing.
  for (IcdContext* c = dummyContext.next; c; c = c->next) {
    if (c != context) continue;
    if (c->prev) c->prev->next = c->next;
    if (c->next) c->next->prev = c->prev;
    c->prev = c->next = nullptr;
    return;
  }
}

IcdContext* icdFindContext(uint32_t handle) {
  ListGuard guard;
  for (IcdContext* c = &dummyContext; c; c = c->next)
    if (c->handle == handle) return c;
  return nullptr;
}

IcdContext* icdFindContextByGlContext(GlContext* glContext) {
  if (!glContext) return nullptr;
  ListGuard guard;
  for (IcdContext* c = &dummyContext; c; c = c->next)
    if (c->glContext == glContext) return c;
  return nullptr;
}

IcdContext* icdFindContextByWindow(IcdContext* after, HWND window) {
  ListGuard guard;
  // Passing the last match as after continues the search behind it; null starts past dummyContext,
  // which is therefore not returned.
  for (IcdContext* c = after ? after->next : dummyContext.next; c; c = c->next)
    if (c->window == window) return c;
  return nullptr;
}

}  // namespace zticd
