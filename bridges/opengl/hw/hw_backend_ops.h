// The operations that hwInitFunctionTable installs in a context's
// HwFunctionTable: the shared no-op entries, and every back-end operation
// by the name its slot gives it. Operations that do not exist yet are
// declared from the pending list and stand in as counting placeholders.
#pragma once

#include <cstdint>

#include "hw/hw_buffer_regions.h"
#include "hw/hw_clears.h"
#include "hw/hw_framebuffers.h"
#include "hw/hw_function_table.h"
#include "hw/hw_pixel_ops.h"
#include "hw/hw_pixel_transfers.h"
#include "hw/hw_present.h"

namespace zticd {

// Fills a new context's table with the back end's operations; every slot the
// back end does not handle keeps the GL core's default. The same table for
// every adapter, chip class and profile. Slot 18 (the HwContext) is written
// by the context creation before this runs and is left alone.
void hwInitFunctionTable(GlContext* gc);
// The same, on a bare table (the context's table is gc->hw).
void hwFillFunctionTable(HwFunctionTable* table);

// The shared no-op entries, one per argument count: the context and up to
// seven 32-bit words, all ignored.
void hwNoop1(GlContext*);
void hwNoop2(GlContext*, uint32_t);
void hwNoop3(GlContext*, uint32_t, uint32_t);
void hwNoop4(GlContext*, uint32_t, uint32_t, uint32_t);
void hwNoop5(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t);
void hwNoop6(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
void hwNoop7(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
void hwNoop8(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
// The convolution-filter slots: the back end keeps no filter of its own.
void hwNoopFilter(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*);
void hwNoopSeparableFilter(GlContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*, const void*);

// Operations still pending.
#define HW_PENDING_OP(Name, Ret, types, result) Ret Name types;
#include "hw/pending/hw_ops_pending.inc"
#undef HW_PENDING_OP

// What the pending placeholders have been asked: how many calls, and the
// name of the last one.
struct HwPendingCalls {
  uint32_t count;
  const char* last;
};
extern HwPendingCalls hwPendingCalls;

}  // namespace zticd
