// Window and monitor queries of the OS layer.
#include "os_monitor.h"

#include <algorithm>

namespace zticd {

int64_t osRectOverlapArea(const RECT* a, const RECT* b) {
  const int64_t maxLeft = std::max(a->left, b->left);
  const int64_t minRight = std::min(a->right, b->right);
  const int64_t maxTop = std::max(a->top, b->top);
  const int64_t minBottom = std::min(a->bottom, b->bottom);
  if (maxLeft < minRight && maxTop < minBottom) return (maxLeft - minRight) * (maxTop - minBottom);
  return 0;
}

}  // namespace zticd
