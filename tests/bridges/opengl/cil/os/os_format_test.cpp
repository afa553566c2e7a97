// The driver's own formatter: conversions, the "%f" rules and the bound on
// the output buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "cil/os/os_format.h"

using namespace zticd;

namespace {

TEST(OsFormatString, Conversions) {
  char out[128];
  const struct {
    std::string got;
    const char* want;
  } cases[] = {
      {(osFormatString(out, sizeof(out), "%d", 0), out), "0"},
      {(osFormatString(out, sizeof(out), "%d", 1234), out), "1234"},
      {(osFormatString(out, sizeof(out), "%d", -56), out), "-56"},
      {(osFormatString(out, sizeof(out), "%d", INT32_MIN), out), "-2147483648"},
      {(osFormatString(out, sizeof(out), "%x", 31u), out), "0000001F"},
      {(osFormatString(out, sizeof(out), "%x", 0xDEADBEEFu), out), "DEADBEEF"},
      {(osFormatString(out, sizeof(out), "%s=%d", "line", 7), out), "line=7"},
      {(osFormatString(out, sizeof(out), "%s", static_cast<const char*>(nullptr)), out), "(null)"},
      {(osFormatString(out, sizeof(out), "%f", 1.0625), out), "1.0625"},
      {(osFormatString(out, sizeof(out), "%f", 2.0), out), "2.0"},
      {(osFormatString(out, sizeof(out), "%f", 0.25), out), "0.25"},
      {(osFormatString(out, sizeof(out), "%f", 1.05), out), "1.049999"},
      {(osFormatString(out, sizeof(out), "%f", -3.5), out), "-3.5"},
      {(osFormatString(out, sizeof(out), "%f", -0.5), out), "-0.5"},
      {(osFormatString(out, sizeof(out), "%f", 3e9), out), "LARGE"},
      {(osFormatString(out, sizeof(out), "%f", -3e9), out), "LARGE"},
      {(osFormatString(out, sizeof(out), "%f", std::nan("")), out), "LARGE"},
      {(osFormatString(out, sizeof(out), "100%%"), out), "100%"},
      {(osFormatString(out, sizeof(out), "%q"), out), "q"},
      {(osFormatString(out, sizeof(out), "end%"), out), "end"},
      {(osFormatString(out, sizeof(out), ""), out), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(OsFormatString, ReturnsTheTerminatorAndNeverPassesTheBuffer) {
  char out[16];
  char* end = osFormatString(out, sizeof(out), "ab%dc", 42);
  EXPECT_EQ(end, out + 5);
  EXPECT_EQ(*end, '\0');

  // Each size cuts the text to size - 1 characters; the byte behind the
  // buffer is never touched.
  const char* text = "value %x of %s";
  const std::string full = "value 0000ABCD of item";
  for (uint32_t size = 1; size <= full.size() + 2; ++size) {
    SCOPED_TRACE(size);
    char guarded[40];
    std::memset(guarded, '#', sizeof(guarded));
    end = osFormatString(guarded, size, text, 0xABCDu, "item");
    const size_t expected = std::min<size_t>(size - 1, full.size());
    EXPECT_EQ(end, guarded + expected);
    EXPECT_EQ(std::string(guarded), full.substr(0, expected));
    EXPECT_EQ(guarded[size], '#');
  }
  EXPECT_EQ(osFormatString(out, 0, "x"), nullptr);
  EXPECT_EQ(osFormatString(nullptr, 8, "x"), nullptr);
}

}  // namespace
