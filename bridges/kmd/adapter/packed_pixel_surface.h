// The packed-pixel surface of a source committed in channel mode, and its
// publication to the user-mode driver.
#pragma once

#include <cstdint>

#include "adapter/view_info.h"

struct AdapterContext;

// The packed-pixel area of the share buffer: from word 592 on, one block
// of 4,107 words per source 0-2 (words 0-8 the layout, the look-up table
// from word 9, word 4105 the cursor's no-reload word, 4106 the format of a
// 30-bit colour monitor).
constexpr uint32_t kPackedPixelShareWord = 592;
constexpr uint32_t kPackedPixelShareSources = 3;
constexpr uint32_t kPackedPixelShareBlockWords = 4107;
constexpr uint32_t kPackedPixelShareLutWord = 9;
constexpr uint32_t kPackedPixelShareCursorWord = 4105;
constexpr uint32_t kPackedPixelShareFormatWord = 4106;

// Asks how the monitor of the source's device wants its pixels, turns the
// answer to the request's rotation and fills the source's packed-pixel
// record (display buffer size, pitch, conversion kind); the request takes
// the size the monitor scans. Then publishes every channel-mode source.
void ZtgmComputePackedPixelSurfaceInfo(AdapterContext* adapter, uint32_t sourceId, ViewInfo* view, uint32_t* request);
// Clears the share buffer's three source blocks and fills those of the
// channel-mode sources; nothing without a share buffer.
void ZtgmPublishPackedPixelInfo(AdapterContext* adapter, uint8_t* shareBuffer);
void ZtgmLogPackedPixelInfo(AdapterContext* adapter, uint32_t sourceId);
