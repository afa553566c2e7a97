// The software cursor's drawing: its 64 x 64 image clipped against the
// screen, saved and restored with 2D copies, and drawn as a 2D copy or a
// 3D alpha blend over the screen.
#include <cstring>

#include "gpu/engine_2d.h"
#include "gpu/present_geometry.h"

namespace {

constexpr uint32_t kCopyCommandBytes = 40;
// The value Ztgm2DWideWord gives for the 2D engine's copy word 0x11CCB100, so the points and the
// size that follow it are packed as 16-bit halves.
constexpr uint32_t kCursorCopyWord = 0x59CCB100u;

uint32_t descriptorOf(const CursorSurfaceDesc* d) {
  return d ? Ztgm2DDescriptor(d->tiled, d->format, d->pitch) : 0;
}

}  // namespace

// Gives 0 and fills nothing when the record or its surface is null.
uint32_t ZtgmSetupCursorSurface(CursorSurfaceDesc* d) {
  if (!d || !d->surface) return 0;
  ZtgmFillBlitSurface(d->surface, d->width, d->height, d->pitch, d->tilePitch, d->pixelPitch, d->rows, d->format,
                      d->tiled);
  return 1;
}

// The rectangle is first set as if nothing were cut, then trimmed side by side. On a 1920-wide
// screen x = -10 gives sourceX 10, target 0 to 54 and width 54; x = 1900 gives target 1900 to 1920
// and width 20. With a result of 0 no pixel is visible and the record keeps the untrimmed
// rectangle.
uint32_t ZtgmClipCursorRect(CursorRecord* c) {
  const int32_t x = c->cursorX, y = c->cursorY;
  const auto w = static_cast<int32_t>(c->screenWidth), h = static_cast<int32_t>(c->screenHeight);
  const auto size = static_cast<int32_t>(kCursorSize);
  c->sourceX = c->sourceY = 0;
  c->width = c->height = kCursorSize;
  c->targetLeft = x;
  c->targetTop = y;
  c->targetRight = x + size;
  c->targetBottom = y + size;
  if (x >= w || x + size <= 0 || y >= h || y + size <= 0) return 0;
  if (x < 0) {
    c->sourceX = -x;
    c->targetLeft = 0;
  }
  if (y < 0) {
    c->sourceY = -y;
    c->targetTop = 0;
  }
  if (x + size > w) c->targetRight = w;
  if (y + size > h) c->targetBottom = h;
  c->width = static_cast<uint32_t>(c->targetRight - c->targetLeft);
  c->height = static_cast<uint32_t>(c->targetBottom - c->targetTop);
  if (c->operation == kCursorSave) {
    // The screen under the cursor into the save buffer.
    c->sourceX = c->targetLeft;
    c->sourceY = c->targetTop;
    c->targetLeft = c->targetTop = 0;
    c->targetRight = static_cast<int32_t>(c->width);
    c->targetBottom = static_cast<int32_t>(c->height);
  } else if (c->operation == kCursorRestore) {
    // The save put the trimmed piece at the buffer's origin, so the offset into the cursor image
    // found above must not apply here.
    c->sourceX = c->sourceY = 0;
  }
  return 1;
}

// Writes ten dwords, exactly kCopyCommandBytes. A null surface record leaves a zero descriptor.
// Bit 0 of the flags lands in bit 1 of the copy word.
void ZtgmBuildCursorCopy(uint32_t* w, const CursorRecord* c) {
  w[0] = 0x25006804u;
  w[1] = 0xFFFFFFFFu;
  w[2] = kCursorCopyWord | (c->flags & 1) << 1;
  w[3] = 0;
  w[4] = descriptorOf(c->target);
  w[5] = 0;
  w[6] = descriptorOf(c->source);
  w[7] = (static_cast<uint32_t>(c->sourceX) & 0xFFFF) | static_cast<uint32_t>(c->sourceY) << 16;
  w[8] = (static_cast<uint32_t>(c->targetLeft) & 0xFFFF) | static_cast<uint32_t>(c->targetTop) << 16;
  w[9] = (c->width & 0xFFFF) | c->height << 16;
}

void ZtgmBuildCursorBlit(uint32_t* program, CursorRecord* c) {
  ZtgmSetupCursorSurface(c->source);
  ZtgmSetupCursorSurface(c->target);
  // Without both surfaces the program memory stays untouched.
  if (!c->source || !c->source->surface || !c->target || !c->target->surface) return;
  BlitDescriptor d{};
  d.source = c->source->surface;
  d.target = c->target->surface;
  d.sourceRect = BlitRect{c->sourceX, c->sourceY, c->sourceX + static_cast<int32_t>(c->width),
                          c->sourceY + static_cast<int32_t>(c->height)};
  d.targetRect = BlitRect{c->targetLeft, c->targetTop, c->targetRight, c->targetBottom};
  d.clipRect = d.targetRect;
  d.flags = 1u << kBlitDescRotationShift | kBlitDescNoFilter;
  d.flags2 = kBlitDesc2Cursor;
  d.sourceFormat = d.source->format;
  d.targetFormat = d.target->format;
  // The template fills the program first; the dword copy below and the builder then change it in
  // place.
  ZtgmInitBlitProgram(c->chipId, program);
  program[368] = program[366];
  ZtgmBuildBlitFromDescriptor(c->chipId, &d, program);
  // Copied after the build, so dwords 351 to 355 repeat 5 to 9 as the builder left them.
  std::memcpy(program + 351, program + 5, 5 * sizeof(uint32_t));
}

// Clipping must come first, since both builders read the rectangles it stores. Gives 0, with no
// command written, for an unknown operation or a cursor wholly off the screen.
uint32_t ZtgmBuildCursorOperation(CursorRecord* c) {
  if (c->operation > kCursorRestore) return 0;
  if (!ZtgmClipCursorRect(c)) return 0;
  if (c->operation == kCursorSave || c->operation == kCursorRestore) {
    c->flags &= ~1u;
    ZtgmBuildCursorCopy(reinterpret_cast<uint32_t*>(c->output), c);
    return 1;
  }
  if (c->cursorType == kCursorAlpha3D) {
    // Drawing starts 40 bytes in, past the room that a save or restore takes at the start of the
    // output.
    ZtgmBuildCursorBlit(reinterpret_cast<uint32_t*>(c->output + kCopyCommandBytes), c);
  } else if (c->cursorType == kCursorCopy2D) {
    c->flags |= 1u;
    ZtgmBuildCursorCopy(reinterpret_cast<uint32_t*>(c->output + kCopyCommandBytes), c);
  }
  return 1;
}

// An unknown kind gives 0xFFFFFFFF, which a caller must test for before using it as a size.
uint32_t ZtgmCursorCommandSize(uint32_t kind) {
  switch (kind) {
    case 0: return 0;
    case 1: return kCopyCommandBytes;
    case 2: return 0;
    default: return 0xFFFFFFFFu;
  }
}
