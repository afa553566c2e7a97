// Headless frames: what a present put on a display, saved as a PNG file per
// present of each window (ZT_FRAME_DIR), and the end of the process after a
// number of presents (ZT_FRAME_LIMIT), so that a program that loops until a
// key is pressed runs to an end and leaves its pictures. Both settings are
// read at the first present of the process.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#ifdef ZT_HAVE_PNG
#include <png.h>
#endif

#include "dxgk_state.h"
#include "ntos_control.h"

namespace ztplat {

namespace {

constexpr uint32_t kFrameWaitMs = 2000;
constexpr uint32_t kConvertedWaitMs = 50;  // three vertical blanks of 16 ms and two more milliseconds

struct FrameCapture {
  std::mutex lock;
  bool read = false;
  std::string dir;     // empty: no frame is saved
  uint32_t limit = 0;  // 0: the process is never ended
  uint32_t presents = 0;
  std::map<std::string, uint32_t> perName;  // frames saved so far, by file name stem
};
FrameCapture& frameCapture() {
  static FrameCapture c;
  return c;
}

void readSettings(FrameCapture& c) {
  if (c.read) return;
  c.read = true;
  if (const char* dir = std::getenv("ZT_FRAME_DIR"); dir && *dir) {
    struct stat st {};
    if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode))
      c.dir = dir;
    else
      fprintf(stderr, "ZT_FRAME_DIR %s: not an existing directory; no frame is saved\n", dir);
  }
  if (const char* limit = std::getenv("ZT_FRAME_LIMIT"); limit && *limit) {
    char* end = nullptr;
    errno = 0;
    const unsigned long n = std::strtoul(limit, &end, 10);
    if (*end || errno || n == 0 || n > UINT32_MAX || *limit == '-')
      fprintf(stderr, "ZT_FRAME_LIMIT %s: not a number of presents from 1; the process is not ended\n", limit);
    else
      c.limit = static_cast<uint32_t>(n);
  }
}

// A window title as a file name stem: characters that cannot stand in a
// file name (path separators, the reserved punctuation of Windows names,
// control characters) become '_', at most 64 bytes are kept, and a title of
// only dots or blanks names no file.
std::string titleStem(const std::string& title) {
  std::string stem = title.substr(0, 64);
  for (char& ch : stem)
    if (static_cast<unsigned char>(ch) < 0x20 || std::strchr("/\\:*?\"<>|", ch)) ch = '_';
  if (stem.find_first_not_of(". ") == std::string::npos) stem.clear();
  return stem;
}

DxgkAdapter* adapterOfContext(D3DKMT_HANDLE hContext) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  auto it = s.objects.find(hContext);
  return it != s.objects.end() && it->second.type == DxgkObjectType::Context ? it->second.adapter : nullptr;
}

// What source `source` shows inside `shown` (clipped to the display), once
// the engine drew everything submitted so far.
bool readShown(DxgkAdapter* a, uint32_t source, const RECT& shown, uint32_t* width, uint32_t* height,
               std::vector<uint32_t>* pixels) {
  if (!a || dxgkWaitForIdle(a, kFrameWaitMs) != STATUS_SUCCESS) return false;
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> all;
  if (!dxgkReadDisplaySource(a, source, &w, &h, &all)) return false;
  // A picture of another size than the source's mode (a packed-pixel
  // monitor's converted picture) has no window in it: it is saved whole,
  // once it reached the monitor. The driver's interrupt routine puts it on
  // the controller at a vertical blank after the engine converted it, and
  // the address latches at the blank after that; with the software cursor
  // on, the cursor's redraw thread converts the picture only after the
  // first blank: three blanks of virtual time pass before it is read.
  const DxgkSourceMode mode = dxgkSourceMode(a, source);
  if (w != mode.width || h != mode.height) {
    for (uint32_t ms = 0; ms < kConvertedWaitMs; ++ms) {
      ntosAdvanceClock(1);
      dxgkPump(a);
    }
    if (!dxgkReadDisplaySource(a, source, &w, &h, &all)) return false;
    *width = w;
    *height = h;
    *pixels = std::move(all);
    return true;
  }
  const LONG left = std::max<LONG>(shown.left, 0), top = std::max<LONG>(shown.top, 0);
  const LONG right = std::min<LONG>(shown.right, static_cast<LONG>(w));
  const LONG bottom = std::min<LONG>(shown.bottom, static_cast<LONG>(h));
  if (left >= right || top >= bottom) return false;
  *width = static_cast<uint32_t>(right - left);
  *height = static_cast<uint32_t>(bottom - top);
  pixels->resize(size_t{*width} * *height);
  for (uint32_t y = 0; y < *height; ++y)
    std::memcpy(pixels->data() + size_t{y} * *width, all.data() + size_t(top + y) * w + left, size_t{*width} * 4);
  return true;
}

}  // namespace

bool dxgkWritePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
                  std::string* why) {
#ifndef ZT_HAVE_PNG
  (void)path, (void)width, (void)height, (void)pixels;
  if (why) *why = "built without libpng";
  return false;
#else
  if (pixels.size() < size_t{width} * height || width == 0 || height == 0) {
    if (why) *why = "no pixels";
    return false;
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    if (why) *why = std::string("cannot open for writing: ") + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(size_t{width} * 3);
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t p = pixels[size_t{y} * width + x];
        row[3 * x] = static_cast<png_byte>(p >> 16);
        row[3 * x + 1] = static_cast<png_byte>(p >> 8);
        row[3 * x + 2] = static_cast<png_byte>(p);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (fclose(f) != 0) ok = false;
  if (!ok && why) *why = "libpng failed";
  return ok;
#endif
}

bool dxgkFramePresented(D3DKMT_HANDLE hContext, uint64_t window, const std::string& title, uint32_t source,
                        const RECT& shown) {
  FrameCapture& c = frameCapture();
  std::lock_guard g(c.lock);
  readSettings(c);
  if (c.dir.empty() && c.limit == 0) return false;
  if (!c.dir.empty()) {
    char stem[32];
    if (window)
      snprintf(stem, sizeof stem, "%08" PRIx64, window);
    else
      snprintf(stem, sizeof stem, "source%u", source);
    const std::string named = window ? titleStem(title) : std::string();
    const std::string base = named.empty() ? std::string(stem) : named;
    const uint32_t n = ++c.perName[base];
    const std::string path = c.dir + "/" + base + "-" + std::to_string(n) + ".png";
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::string why = "the display could not be read";
    if (!readShown(adapterOfContext(hContext), source, shown, &width, &height, &pixels) ||
        !dxgkWritePng(path, width, height, pixels, &why))
      fprintf(stderr, "ZT_FRAME_DIR: frame %s not saved: %s\n", path.c_str(), why.c_str());
  }
  return c.limit != 0 && ++c.presents >= c.limit;
}

}  // namespace ztplat
