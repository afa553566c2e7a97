// The span drivers of draws, reads, copies and copies to textures: each
// builds the transfer's routine list once and runs one loop over the
// rectangle, a row (span) at a time. The loops of 0, 1 and 2 stages call
// their routines directly; longer lists alternate through the two span
// buffers; a list with a delay stage runs the delayed loop over a ring of
// rows. Overlapping copies run in two passes over a clone of the
// descriptor.
#include "pixel/span_drivers.h"

#include <GL/gl.h>

#include <cstring>

#include "context/gl_context.h"
#include "context/icd_services.h"
#include "pixel/pixel_pipeline.h"
#include "pixel/drawable_queries.h"
#include "pixel/framebuffer_access.h"
#include "pixel/framebuffer_stages.h"
#include "pixel/span_stages.h"
#include "swrast/sw_buffers.h"

namespace zticd {

namespace {

constexpr uint32_t kRingRowBytes = 524288;  // 32,768 pixels of four floats

// The window row (or column) a position lies in, rounded down: a zoomed
// walk that runs down past row 0 ends in row -1, not again in row 0.
inline int32_t floorRow(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  const int32_t i = static_cast<int32_t>(v);
  return static_cast<float>(i) > v ? i - 1 : i;
}

// Stages first..end-1 from in, alternating between two buffers (the
// output is never the input); the last writes `last` when given. Returns
// the last output, or in when no stage runs.
template <int N>
const void* runStages(GlContext* gc, PixelTransfer* t, const void* in, int32_t first, int32_t end, void* last,
                      uint8_t* a, uint8_t* b) {
  const int32_t stop = N >= 0 ? N : end;
  const void* cur = in;
  for (int32_t j = N >= 0 ? 0 : first; j < stop; ++j) {
    void* out = (j == stop - 1 && last) ? last : (cur == a ? b : a);
    t->stages[j](gc, t, cur, out);
    cur = out;
  }
  return cur;
}

template <int N>
inline const void* runAll(GlContext* gc, PixelTransfer* t, const void* in, void* last = nullptr) {
  return runStages<N>(gc, t, in, 0, t->stageCount, last, t->spanBufferA, t->spanBufferB);
}

// The zoomed row walk of draws and copies: a source row whose zoomed
// extent ends in the framebuffer row of the last row run is skipped; the
// last source row always runs.
template <typename Row, typename Skip>
void zoomedRows(PixelTransfer* t, Row row, Skip skip) {
  float y = t->targetY;
  int32_t last = floorRow(y);
  int32_t i = 0;
  while (i < t->height) {
    float e = y + t->zoomY;
    t->targetY = y;
    while (floorRow(e) == last && i < t->height - 1) {
      skip();
      ++i;
      y = e;
      t->targetY = y;
      e = y + t->zoomY;
    }
    row();
    last = floorRow(e);
    y = e;
    ++i;
  }
}

template <int N>
void drawLoop(GlContext* gc, PixelTransfer* t) {
  auto row = [&] {
    t->store(gc, t, runAll<N>(gc, t, t->srcAddress));
    t->srcAddress += t->srcRowStride;
  };
  if (t->targetSurface) {
    for (int32_t i = 0; i < t->height; ++i) {
      row();
      t->targetY += static_cast<float>(t->targetRowStep);
    }
    return;
  }
  pxComputeZoomRuns(t);
  zoomedRows(t, row, [&] { t->srcAddress += t->srcRowStride; });
}

template <int N>
void readLoop(GlContext* gc, PixelTransfer* t) {
  int32_t rows = t->height;
  if (N < 0 && (t->targetBlockRows == 4 || t->srcBlockRows == 4)) rows = (t->height + 3) / 4;
  const int32_t count = N >= 0 ? N : t->stageCount;
  for (int32_t r = 0; r < rows; ++r) {
    if (count == 0) {
      t->fetch(gc, t, t->targetAddress);
    } else {
      t->fetch(gc, t, t->spanBufferA);
      runAll<N>(gc, t, t->spanBufferA, t->targetAddress);
    }
    t->targetAddress += t->targetRowStride;
    t->srcY += static_cast<float>(t->srcYStep);
  }
}

// The source row step of copies: downward in a bottom-up window.
int32_t copyStep(const GlContext* gc) { return pxDrawDrawableBottomUp(gc) ? -1 : 1; }

template <int N>
void copyLoop(GlContext* gc, PixelTransfer* t) {
  const int32_t s = copyStep(gc);
  pxComputeZoomRuns(t);
  if (t->overlapping) {
    pxCopySpansOverlapped(gc, t, N >= 0 ? N : t->stageCount);
    return;
  }
  zoomedRows(
      t,
      [&] {
        t->fetch(gc, t, t->spanBufferA);
        t->store(gc, t, runAll<N>(gc, t, t->spanBufferA));
        t->srcY += static_cast<float>(s);
      },
      [&] { t->srcY += static_cast<float>(s); });
}

enum class Form { Draw, Read, Copy };

// The delay ring: 16 rows from the ICD heap, or none (GL_OUT_OF_MEMORY).
bool allocateRing(GlContext* gc, void** ring) {
  for (int k = 0; k < kPxRingRows; ++k) {
    ring[k] = icdAlloc(gc, kRingRowBytes);
    if (ring[k]) continue;
    for (int j = 0; j < k; ++j) icdFree(gc, ring[j]);
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

void delayedLoop(GlContext* gc, PixelTransfer* t, Form form) {
  const int32_t s = form == Form::Copy ? copyStep(gc) : 1;
  if (form != Form::Read) pxComputeZoomRuns(t);
  void* ring[kPxRingRows];
  if (!allocateRing(gc, ring)) return;
  t->rowRing = ring;
  const int32_t width = t->width;
  const int32_t spanPixels = t->spanPixels;  // the delay stage may narrow both
  const int32_t count = t->stageCount;
  const int32_t delay = t->delayStage < 0 ? 0 : (t->delayStage >= count ? count - 1 : t->delayStage);
  float y = t->targetY;
  int32_t last = floorRow(y);
  for (int32_t r = 0; r < t->height + t->flushRows; ++r) {
    t->delayRow = r;
    t->width = width;
    t->spanPixels = spanPixels;
    const bool priming = r < t->primeRows;
    const bool trailing = r >= t->height;
    const int32_t first = trailing ? delay : 0;
    const int32_t end = priming ? delay + 1 : count;
    const void* out = nullptr;
    if (form == Form::Draw) {
      out = runStages<-1>(gc, t, t->srcAddress, first, end, nullptr, t->spanBufferA, t->spanBufferB);
      t->srcAddress += t->srcRowStride;
    } else {
      if (!trailing) t->fetch(gc, t, t->spanBufferA);
      void* target = form == Form::Read && !priming ? t->targetAddress : nullptr;
      out = runStages<-1>(gc, t, t->spanBufferA, first, end, target, t->spanBufferA, t->spanBufferB);
      t->srcY += static_cast<float>(form == Form::Read ? t->srcYStep : s);
      if (form == Form::Read && !priming) t->targetAddress += t->targetRowStride;
    }
    if (form != Form::Read && !priming) {
      t->targetY = y;
      y += t->zoomY;
      if (floorRow(y) != last) {
        t->store(gc, t, out);
        last = floorRow(y);
      }
    }
  }
  t->width = width;
  t->spanPixels = spanPixels;
  for (void* row : ring) icdFree(gc, row);
  t->rowRing = nullptr;
}

// One pass of an overlapping copy.
struct CopyPass {
  PixelTransfer* t;
  uint8_t* buffer;   // its fetch buffer
  uint8_t* scratch;  // the buffer its stages alternate with
  int32_t rows;     // source rows left
  float y, z;       // start of its next row, and its zoom step
  int32_t srcStep;
  int32_t lead;     // leading turns without a row
  bool fetched = false;
  bool ended = false;
};

// Takes the pass's next row: skips rows that add no framebuffer row and
// fetches the first one that does.
void takeRow(GlContext* gc, CopyPass& p) {
  --p.rows;
  p.t->targetY = p.y;
  float e = p.y + p.z;
  const int32_t last = floorRow(p.y);
  while (p.rows > 0 && floorRow(e) == last) {
    --p.rows;
    p.t->targetY = e;
    e += p.z;
    p.t->srcY += static_cast<float>(p.srcStep);
  }
  if (floorRow(e) == last) {
    p.ended = true;
    return;
  }
  p.y = e;
  p.t->fetch(gc, p.t, p.buffer);
  p.fetched = true;
  p.t->srcY += static_cast<float>(p.srcStep);
}

void runPass(GlContext* gc, CopyPass& p, int32_t stageCount) {
  if (!p.fetched) return;
  const void* out = runStages<-1>(gc, p.t, p.buffer, 0, stageCount, nullptr, p.buffer, p.scratch);
  p.t->store(gc, p.t, out);
}

// The framebuffer rows of a pass: from its start row to the row before
// its end, within lo..hi.
void narrowRows(PixelTransfer* t, int32_t rows, int32_t lo, int32_t hi) {
  const int32_t start = floorRow(t->targetY);
  int32_t end = floorRow(t->targetY + static_cast<float>(rows) * t->zoomY);
  end += end > start ? -1 : (end < start ? 1 : 0);
  const int32_t s = start < lo ? lo : (start > hi ? hi : start);
  const int32_t e = end < lo ? lo : (end > hi ? hi : end);
  t->targetRow = s;
  t->targetRowsLeft = (e > s ? e - s : s - e) + 1;
}

void passAlone(GlContext* gc, CopyPass& p, int32_t stageCount) {
  while (p.rows > 0 && !p.ended) {
    takeRow(gc, p);
    if (p.ended) break;
    runPass(gc, p, stageCount);
  }
}

void runDriver(GlContext* gc, PixelTransfer* t, int32_t sourceKind, int32_t targetKind, int32_t operation) {
  PixelPathSetup setup{};
  setup.sourceKind = sourceKind, setup.targetKind = targetKind, setup.operation = operation;
  t->applyTransfer = pxIsIntegerFormat(t->srcFormat) ? 0 : 1;
  t->stageCount = 0;
  pxBuildPipeline(&setup, t, gc);
}

// A span must fit the span buffers (four floats a pixel) and, zoomed, the
// run table; a larger one is not run rather than overrun.
bool fits(const PixelTransfer* t) { return pxSpanFits(t, 16); }

}  // namespace

void pxDrawSpans0(GlContext* gc, PixelTransfer* t) { drawLoop<0>(gc, t); }
void pxDrawSpans1(GlContext* gc, PixelTransfer* t) { drawLoop<1>(gc, t); }
void pxDrawSpans2(GlContext* gc, PixelTransfer* t) { drawLoop<2>(gc, t); }
void pxDrawSpansN(GlContext* gc, PixelTransfer* t) { drawLoop<-1>(gc, t); }
void pxDrawSpansDelayed(GlContext* gc, PixelTransfer* t) { delayedLoop(gc, t, Form::Draw); }
void pxReadSpans0(GlContext* gc, PixelTransfer* t) { readLoop<0>(gc, t); }
void pxReadSpans1(GlContext* gc, PixelTransfer* t) { readLoop<1>(gc, t); }
void pxReadSpans2(GlContext* gc, PixelTransfer* t) { readLoop<2>(gc, t); }
void pxReadSpansN(GlContext* gc, PixelTransfer* t) { readLoop<-1>(gc, t); }
void pxReadSpansDelayed(GlContext* gc, PixelTransfer* t) { delayedLoop(gc, t, Form::Read); }
void pxCopySpans0(GlContext* gc, PixelTransfer* t) { copyLoop<0>(gc, t); }
void pxCopySpans1(GlContext* gc, PixelTransfer* t) { copyLoop<1>(gc, t); }
void pxCopySpans2(GlContext* gc, PixelTransfer* t) { copyLoop<2>(gc, t); }
void pxCopySpansN(GlContext* gc, PixelTransfer* t) { copyLoop<-1>(gc, t); }
void pxCopySpansDelayed(GlContext* gc, PixelTransfer* t) { delayedLoop(gc, t, Form::Copy); }

void pxDrawPixels(int32_t targetKind, PixelTransfer* t, GlContext* gc) {
  runDriver(gc, t, 2, targetKind, 1);
  if (!t->store || !fits(t)) return;
  if (t->hasDelayStage) return pxDrawSpansDelayed(gc, t);
  switch (t->stageCount) {
    case 0: return pxDrawSpans0(gc, t);
    case 1: return pxDrawSpans1(gc, t);
    case 2: return pxDrawSpans2(gc, t);
    default: return pxDrawSpansN(gc, t);
  }
}

namespace {
// The general chain of a B, G, R, A byte surface to GL_BGRA bytes, whose
// rows come out as pxReadSpanBgra8AsBgraBytes gives them.
bool bgraBytesChain(const PixelTransfer* t) {
  return t->fetch == pxFetchSpanBgra8 && !t->hasDelayStage && t->stageCount == 3 && t->stages[0] == pxSwapRedBlue &&
         t->stages[1] == pxClampUnit && t->stages[2] == pxPackUbyte && t->targetComponents == 4 &&
         t->spanPixels == t->width && t->targetBlockRows == 1 && t->srcBlockRows == 1;
}

void readBgraBytes(GlContext* gc, PixelTransfer* t) {
  for (int32_t r = 0; r < t->height; ++r) {
    pxReadSpanBgra8AsBgraBytes(gc, t, t->targetAddress);
    t->targetAddress += t->targetRowStride;
    t->srcY += static_cast<float>(t->srcYStep);
  }
}

void readSpans(GlContext* gc, PixelTransfer* t) {
  if (bgraBytesChain(t)) return readBgraBytes(gc, t);
  if (t->hasDelayStage) return pxReadSpansDelayed(gc, t);
  switch (t->stageCount) {
    case 0: return pxReadSpans0(gc, t);
    case 1: return pxReadSpans1(gc, t);
    case 2: return pxReadSpans2(gc, t);
    default: return pxReadSpansN(gc, t);
  }
}
}  // namespace

void pxReadPixels(int32_t sourceKind, PixelTransfer* t, GlContext* gc) {
  runDriver(gc, t, sourceKind, 2, 2);
  if (!t->fetch || !fits(t)) return;
  readSpans(gc, t);
}

void pxCopyPixels(PixelTransfer* t, GlContext* gc) {
  runDriver(gc, t, 1, 1, 3);
  if (!t->fetch || !t->store || !fits(t)) return;
  if (t->hasDelayStage) {
    // The delayed loop has no two-pass form: an overlapping copy with a
    // delay stage copies nothing.
    if (!t->overlapping) pxCopySpansDelayed(gc, t);
    return;
  }
  switch (t->stageCount) {
    case 0: return pxCopySpans0(gc, t);
    case 1: return pxCopySpans1(gc, t);
    case 2: return pxCopySpans2(gc, t);
    default: return pxCopySpansN(gc, t);
  }
}

void pxCopyPixelsToTexture(PixelTransfer* t, GlContext* gc) {
  runDriver(gc, t, 1, 2, 4);
  if (!t->fetch || !fits(t)) return;
  const int32_t format = t->targetFormat;
  swLockBuffersForFormat(format, gc, 1);
  readSpans(gc, t);
  swUnlockBuffersForFormat(format, 1, gc);
}

void pxComputeZoomRuns(PixelTransfer* t) {
  const float z = t->zoomX;
  int32_t n = 0;
  auto append = [&](int32_t v) {
    if (n < kPxZoomRunEntries) t->zoomRuns[n++] = static_cast<int16_t>(v);
  };
  if (z > -1.0f && z < 1.0f) {
    float x = t->targetX;
    int32_t last = floorRow(x);
    int32_t p = 0, i = 0;
    while (i < t->width) {
      x += z;
      int32_t c = floorRow(x);
      while (c == last && i < t->width) {
        ++i;
        x += z;
        c = floorRow(x);
      }
      if (i != 0) append(i - p);
      p = i;
      ++i;
      last = c;
    }
    append(1);
  } else if (z < -1.0f || z > 1.0f) {
    // 16-bit arithmetic, as the table holds.
    float x = t->targetX;
    int16_t p = static_cast<int16_t>(t->targetFirstColumn);
    for (int32_t k = 1; k < t->width; ++k) {
      x += z;
      const int16_t c = static_cast<int16_t>(floorRow(x));
      append(static_cast<int16_t>(c - p));
      p = c;
    }
    const int32_t end = t->targetColumnStep == 1 ? t->targetFirstColumn + t->targetColumnCount
                                                 : t->targetFirstColumn - t->targetColumnCount;
    append(static_cast<int16_t>(end - p));
  }
}

void pxCopySpansOverlapped(GlContext* gc, PixelTransfer* t, int32_t stageCount) {
  PixelTransfer* clone = static_cast<PixelTransfer*>(icdCalloc(gc, 1, sizeof(PixelTransfer)));
  if (!clone) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  std::memcpy(clone, t, sizeof(PixelTransfer));
  clone->targetRowStep = -clone->targetRowStep;
  clone->zoomY = -clone->zoomY;
  t->targetY = t->firstPassTargetY;
  t->srcY = static_cast<float>(t->firstPassSrcY);
  clone->targetY = t->secondPassTargetY;
  clone->srcY = static_cast<float>(t->secondPassSrcY);
  // The framebuffer rows of the descriptor's range, lowest and highest.
  const int32_t lo = t->zoomY > 0 ? t->targetRow : t->targetRow - t->targetRowsLeft + 1;
  const int32_t hi = t->zoomY > 0 ? t->targetRow + t->targetRowsLeft - 1 : t->targetRow;
  narrowRows(t, t->firstPassRows, lo, hi);
  narrowRows(clone, t->secondPassRows, lo, hi);

  const int32_t s = copyStep(gc);
  // Both passes use the descriptor's span buffers.
  CopyPass first{t, t->spanBufferA, t->spanBufferC, t->firstPassRows, t->targetY, t->zoomY, s, t->firstPassSkip};
  CopyPass second{clone, t->spanBufferB, t->spanBufferC, t->secondPassRows, clone->targetY, clone->zoomY, -s,
                  t->secondPassSkip};
  bool secondOnly = false;
  while (first.rows > 0 && !secondOnly) {
    if (second.rows <= 0 || second.ended) break;
    if (first.lead > 0) {
      --first.lead;
    } else {
      takeRow(gc, first);
      if (first.ended) {
        secondOnly = true;
        break;
      }
    }
    if (second.lead > 0) {
      --second.lead;
    } else {
      takeRow(gc, second);
      if (second.ended) {
        runPass(gc, first, stageCount);
        break;
      }
    }
    runPass(gc, first, stageCount);
    runPass(gc, second, stageCount);
  }
  if (!secondOnly) passAlone(gc, first, stageCount);
  passAlone(gc, second, stageCount);
  icdFree(gc, clone);
}

}  // namespace zticd
