// GDI's stock objects: fixed handles, one per index, that every process
// shares and nothing frees. They serve as class backgrounds and selections;
// nothing is drawn with them here.
#include <windows.h>

namespace {

constexpr int kStockCount = DC_PEN + 1;
// One byte each: the handles are the addresses, distinct and never freed.
unsigned char stockObjects[kStockCount];

}  // namespace

extern "C" {

HGDIOBJ WINAPI GetStockObject(int index) {
  // Index 9 is unused.
  if (index < 0 || index >= kStockCount || index == 9) return nullptr;
  return &stockObjects[index];
}

}  // extern "C"
