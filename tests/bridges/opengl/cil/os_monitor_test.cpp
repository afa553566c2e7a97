// Rectangle overlap used to pick the monitor of a window.
#include <gtest/gtest.h>

#include "cil/os_monitor.h"

using namespace zticd;

namespace {

TEST(OsRectOverlapArea, Cases) {
  const struct {
    RECT a, b;
    int64_t area;
  } cases[] = {
      {{0, 0, 100, 100}, {50, 50, 150, 150}, 2500},
      {{0, 0, 100, 100}, {0, 0, 100, 100}, 10000},
      {{0, 0, 100, 100}, {100, 0, 200, 100}, 0},  // touching edges
      {{0, 0, 100, 100}, {200, 200, 300, 300}, 0},
      {{-1920, 0, 0, 1080}, {-100, 10, 100, 20}, 1000},
      {{10, 10, 20, 20}, {0, 0, 100, 100}, 100},  // contained
      {{0, 0, 65536, 65536}, {0, 0, 65536, 65536}, int64_t{65536} * 65536},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(osRectOverlapArea(&c.a, &c.b), c.area);
    EXPECT_EQ(osRectOverlapArea(&c.b, &c.a), c.area);
  }
}

}  // namespace
