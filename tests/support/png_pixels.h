// Reads a PNG file the programs under test wrote, as 0x00RRGGBB pixels
// (alpha dropped, palette, grey and 16-bit images expanded), with libpng.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zttest {

struct PngPixels {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // row by row from the top, 0x00RRGGBB
  // The pixel at (x, y), or 0xFFFFFFFF outside the picture.
  uint32_t at(uint32_t x, uint32_t y) const { return x < width && y < height ? pixels[size_t{y} * width + x] : ~0u; }
};

// False when the file is missing or not a PNG.
inline bool readPng(const std::string& path, PngPixels* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row;
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png))) ok = false;
  if (ok) {
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->pixels.assign(size_t{out->width} * out->height, 0);
    row.resize(png_get_rowbytes(png, info));
    for (uint32_t y = 0; y < out->height; ++y) {
      png_read_row(png, row.data(), nullptr);
      for (uint32_t x = 0; x < out->width; ++x)
        out->pixels[size_t{y} * out->width + x] =
            uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2];
    }
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  fclose(f);
  return ok;
}

}  // namespace zttest
