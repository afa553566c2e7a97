// The packed-pixel surface of a committed source: the monitor's answer to
// the packed-pixel query, turned to the source's rotation, gives the
// display buffer's size and pitch and the conversion's record; the result
// is published, with the monitor's look-up table, in the buffer the user-
// mode driver shares.
#include "adapter/packed_pixel_surface.h"

#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_services.h"
#include "adapter/device_context.h"
#include "adapter/monitor_config.h"
#include "adapter/packed_pixel_layout.h"
#include "adapter/vidpn_commit.h"
#include "gpu/engine_2d.h"
#include "gpu/kmd_gpu.h"

namespace {

// Works out how a committed source has to be laid out in its display buffer and hands the result
// to the user-mode driver. ZtgmComputePackedPixelSurfaceInfo queries the monitor, turns the
// answer, sizes the buffer and stores all of it in the source's entry of
// adapter->gpu.packedRecords. Publishing and logging read those records back, so the record has to
// be complete before either runs. The request array is input and output: its size words can be
// exchanged on the way, and the source size is recorded before that happens.
constexpr ULONG kQueryIoctl = 0x232D20;
constexpr uint32_t kAnswerWords = 10;
constexpr uint32_t kAnswerKind = 0, kAnswerDirection = 1, kAnswerComposition = 2, kAnswerPartOrder = 3,
                   kAnswerChannelFirst = 4, kAnswerWord5 = 5, kAnswerDevice = 6, kAnswerChannel = 7,
                   kAnswerFound = 9;
// Bits of boardClass. When both are set, the packed-pixel branch decides how the answer is read.
constexpr uint32_t kFileKindPackedPixel = 0x1, kFileKindEdid = 0x2;

// The height must fit in 16 bits or it would run into the width. 1920x1080 gives 0x07800438.
uint32_t sizeKey(uint32_t width, uint32_t height) { return width << 16 | height; }

// Asks the packed-pixel query about the source's monitor at a mode size;
// a failed query leaves the answer empty (not a packed-pixel monitor).
void query(AdapterContext* adapter, uint32_t source, uint32_t key, uint32_t answer[kAnswerWords]) {
  uint32_t input[4] = {source, key, 0, 0};
  std::memset(answer, 0, kAnswerWords * 4);
  STATUS_BLOCK status{};
  VIDEO_REQUEST_PACKET packet{};
  // The packet points at this function's stack and the caller's array, so the request has to be
  // finished when ZtgmStartIO returns.
  packet.IoControlCode = kQueryIoctl;
  packet.StatusBlock = &status;
  packet.InputBuffer = input;
  packet.InputBufferLength = sizeof(input);
  packet.OutputBuffer = answer;
  packet.OutputBufferLength = kAnswerWords * 4;
  // Clearing again drops whatever a failed request may have written. Kind 0 and found 0 are what
  // the caller reads as no packed-pixel monitor.
  if (!ZtgmStartIO(adapter, &packet, 0) || status.Status != 0) std::memset(answer, 0, kAnswerWords * 4);
}

// The monitor of the source's device is in the configuration table (by
// its EDID's name); a DisplayPort monitor on DP5 or DP6 counts as absent.
bool monitorConfigured(AdapterContext* adapter, uint32_t device) {
  DeviceContext* dc = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  if (!dc || !dc->edidValid) return false;
  if ((device == kDevDp5 || device == kDevDp6) && (dc->monitorType & kMonitorDp)) return false;
  char name[kMonitorConfigTextBytes] = {};
  ZtgmGetEdidMonitorName(dc->edid, kDeviceEdidBytes, name);
  return ZtgmFindMonitorConfigByName(adapter, name) != 0;
}

bool listed(AdapterContext* adapter, uint32_t device, uint32_t width, uint32_t height) {
  return ZtgmBiosGetDeviceModeList(adapter, device, width, height) != 0;
}

bool quarterTurn(uint32_t rotation) { return rotation == 2 || rotation == 4; }
bool vertical(uint32_t direction) { return direction == 1 || direction == 3; }
// Wider than the tiled flag: composition 8 counts as four-part here, but ZtgmPackedGreyBufferSize
// leaves its tiled flag at 0.
bool fourPart(uint32_t composition) { return composition >= 6 && composition <= 8; }

// The answer of a packed-pixel monitor file, turned to the rotation.
// landscape: the answer for the mode's own size. The request takes the
// size the monitor scans.
void rotateAnswer(uint32_t* answer, uint32_t rotation, uint32_t landscape, uint32_t* request, uint32_t sw,
                  uint32_t sh) {
  uint32_t direction = answer[kAnswerDirection];
  const uint32_t composition = answer[kAnswerComposition];
  // Judged on the direction before turning. A 1920x1080 source on a monitor scanning in direction
  // 1 puts 1080x1920 in the request, and the path's size key has to follow it.
  const bool turned = vertical(direction);
  request[kRequestWidth] = turned ? sh : sw;
  request[kRequestHeight] = turned ? sw : sh;
  request[kRequestPath0 + kPathSize] = sizeKey(request[kRequestWidth], request[kRequestHeight]);
  // An answer found for the exchanged size is already a quarter turn away from the mode, so there
  // the upright rotations 1 and 3 are the ones that exchange the composition.
  const bool swapped = landscape ? quarterTurn(rotation) : rotation == 1 || rotation == 3;
  if (fourPart(composition)) {
    // Four-part panels add steps to the monitor's own direction instead of rebuilding it from a
    // start value. Portrait answers are one step further on: direction 3 with portrait rotation 2
    // gives (3 + 2) % 4 = 1.
    uint32_t step;
    if (landscape) {
      step = rotation == 2 ? 1 : rotation == 3 ? 2 : rotation == 4 ? 3 : 0;
    } else {
      step = rotation == 2 ? 2 : rotation == 3 ? 3 : rotation == 4 ? 0 : 1;
    }
    direction = (direction + step) % 4;
    answer[kAnswerPartOrder] = ZtgmRotatePartOrder(rotation, answer[kAnswerPartOrder], landscape);
    answer[kAnswerChannelFirst] = ZtgmRotateChannelFirstTiled(rotation, answer[kAnswerChannelFirst], landscape);
  } else {
    // Has to come before the direction is turned below, because its choice of rotations is keyed
    // to the monitor's unturned direction.
    answer[kAnswerChannelFirst] =
        ZtgmRotateChannelFirst(rotation, direction, composition, landscape, answer[kAnswerChannelFirst]);
    direction = ZtgmRotateScanDirection(rotation, direction, landscape);
    if (swapped) {
      // Exchanges 2 with 3 and 4 with 5. The range check keeps the index inside the table and
      // leaves other compositions as they are.
      static constexpr uint32_t kSwapped[6] = {0, 1, 3, 2, 5, 4};
      if (composition >= 2 && composition <= 5) answer[kAnswerComposition] = kSwapped[composition];
    }
  }
  answer[kAnswerDirection] = direction;
}

}  // namespace

// Returns without touching the record when a pointer is null or the source is out of range.
// Otherwise it refills the record step by step; fields that a branch does not set keep the value
// of an earlier call.
void ZtgmComputePackedPixelSurfaceInfo(AdapterContext* adapter, uint32_t sourceId, ViewInfo* view,
                                       uint32_t* request) {
  if (!adapter || !view || !request || sourceId >= kPackedPixelSources) return;
  PackedPixelRecord& rec = adapter->gpu.packedRecords[sourceId];
  const uint32_t rotation = request[kRequestRotation];
  const uint32_t sw = static_cast<uint32_t>(view->committedSource.Format.Graphics.PrimSurfSize.cx);
  const uint32_t sh = static_cast<uint32_t>(view->committedSource.Format.Graphics.PrimSurfSize.cy);
  const uint32_t bpp = request[kRequestBpp];
  const uint32_t device = request[kRequestPath0 + kPathDevice];

  // 1. The source's mode, and whether its monitor is configured.
  rec.sourceWidth = request[kRequestWidth];
  // Read before rotateAnswer can exchange the request's size words, so the record keeps the mode
  // as requested.
  rec.sourceHeight = request[kRequestHeight];
  rec.sourceRotation = rotation;
  rec.sourceRefresh = request[kRequestRefresh];
  rec.view = request[kRequestView];
  // Reset on each call, since only the packed-grey branch below can set it again.
  rec.fourPartTiled = 0;
  const bool configured = monitorConfigured(adapter, device);

  // 2. The monitor's answer for the committed size.
  uint32_t answer[kAnswerWords];
  query(adapter, sourceId, sizeKey(sw, sh), answer);
  uint32_t direction, composition;

  if (adapter->boardClass & kFileKindPackedPixel) {
    // 3. The monitor file knows the monitor in landscape, or only for the
    // exchanged size (portrait).
    uint32_t landscape = 1;
    if (!answer[kAnswerFound]) {
      // The second query replaces the whole answer, so landscape must record which of the two
      // sizes was matched; the turning rules depend on it.
      landscape = 0;
      query(adapter, sourceId, sizeKey(sh, sw), answer);
    }
    // Wipes the kind as well, so a monitor the file does not know goes down the kind 0 path.
    if (!answer[kAnswerFound]) std::memset(answer, 0, sizeof(answer));
    // Copied before rotateAnswer changes the answer. Step 5 sizes the buffer with these unturned
    // values, together with the request size already exchanged for a vertical scan, while step 6
    // records the turned ones.
    direction = answer[kAnswerDirection];
    composition = answer[kAnswerComposition];
    if (answer[kAnswerFound]) rotateAnswer(answer, rotation, landscape, request, sw, sh);
  } else {
    direction = answer[kAnswerDirection];
    composition = answer[kAnswerComposition];
    const uint32_t kind = answer[kAnswerKind];
    if ((adapter->boardClass & kFileKindEdid) && (kind == 1 || kind == 2 || kind == 4)) {
      // 4. The EDID file: the mode list of the device decides whether the
      // panel is laid sideways.
      const uint32_t w = request[kRequestWidth], h = request[kRequestHeight];
      // For a quarter turn the list is asked for the exchanged size: rotation 2 with a 1080x1920
      // request looks up 1920x1080.
      const bool listedPlain =
          quarterTurn(rotation) ? listed(adapter, device, h, w) : listed(adapter, device, w, h);
      // A listed size leads to a horizontal direction (0 or 2), an unlisted one to a vertical
      // direction (1 or 3).
      if (rotation == 2) {
        direction = listedPlain ? 0 : 1;
      } else if (rotation == 4) {
        direction = listedPlain ? 2 : 3;
      } else {
        direction = listedPlain ? (rotation == 3 ? 2 : 0) : (rotation == 3 ? 1 : 3);
      }
      if (kind == 4) composition = listedPlain ? 25 : 26;
      else composition = listedPlain ? 3 : 2;
      // Stored in both places because the buffer size uses the locals and the record is filled
      // from the answer.
      answer[kAnswerDirection] = direction;
      answer[kAnswerComposition] = composition;
    }
  }

  // 5. The display buffer.
  const uint32_t kind = answer[kAnswerKind];
  uint32_t width = request[kRequestWidth], height = request[kRequestHeight];
  uint32_t bufferBits = 32;
  // Kind 0 leaves jobMode as it was; the branches below replace the 4 in some cases.
  if (kind != 0) rec.jobMode = 4;
  // The EDID file's exchange: the exchanged size is listed (quarter
  // turns) or the plain size is not (other rotations).
  auto exchangeByList = [&]() {
    // Works on the local width and height, not on the request. Rotation 2 with a 1080x1920 request
    // and 1920x1080 listed becomes 1920x1080, which direction 0 and composition 3 then halve to
    // 960x1080. Rotation 1 with 1920x1080 unlisted becomes 1080x1920, and direction 3 with
    // composition 2 gives 540x1920.
    const bool exchange = quarterTurn(rotation) ? listed(adapter, device, height, width)
                                                : !listed(adapter, device, width, height);
    if (exchange) {
      const uint32_t t = width;
      width = height;
      height = t;
    }
  };
  if (kind == 1 || kind == 2) {
    if (adapter->boardClass & kFileKindEdid) {
      rec.jobMode = 5;
      exchangeByList();
    }
    PackedPixelBuffer buffer{};
    // Without a size rule the record's output size stays as it was and the tiled flag stays 0 from
    // step 1.
    if (ZtgmPackedGreyBufferSize(composition, direction, width, height, &buffer)) {
      rec.outputWidth = buffer.width;
      rec.outputHeight = buffer.height;
      rec.fourPartTiled = buffer.tiled;
    }
  } else if (kind == 4) {
    rec.outputWidth = width;
    rec.outputHeight = height;
    // An exact comparison, unlike the bit test for kinds 1 and 2: with any further bit set in
    // boardClass the size is kept whole.
    if (adapter->boardClass == kFileKindEdid) {
      rec.jobMode = 5;
      exchangeByList();
      // Divided after the exchange, so it is the exchanged width that shrinks: 1920 gives 640, and
      // a remainder is dropped.
      rec.outputWidth = width / 3;
      rec.outputHeight = height;
    }
  } else if (kind != 0) {
    if (!configured) {
      // A monitor that is not configured gets its direction from the rotation alone, rotation 1 to
      // 4 giving 0 to 3. A configured one keeps the direction of its answer.
      answer[kAnswerDirection] = rotation == 2 ? 1 : rotation == 3 ? 2 : rotation == 4 ? 3 : 0;
    }
    rec.outputWidth = width;
    rec.outputHeight = height;
    if (bpp != 8) rec.jobMode = 3;
  } else {
    // No packed-pixel conversion: the buffer has the committed size and the source's own depth.
    rec.outputWidth = sw;
    rec.outputHeight = sh;
    bufferBits = bpp;
  }

  // 6. The record.
  rec.outputBitsPerPixel = bufferBits;
  // Bytes per pixel of the source, not of the display buffer. Publishing compares it with 1 to
  // pick out 8-bit sources.
  rec.lutMode = bpp / 8;
  rec.lutKind = kind;
  rec.orientation = answer[kAnswerDirection];
  rec.layoutKind = answer[kAnswerComposition];
  rec.passLayoutCodes = answer[kAnswerPartOrder];
  rec.flipWord = answer[kAnswerChannelFirst];
  rec.answerWord5 = answer[kAnswerWord5];
  rec.outputFormat = kind == 5 ? 88 : 80;
  rec.outputDevice = answer[kAnswerDevice];
  rec.secondOfPair = answer[kAnswerChannel];
  rec.valid = kind != 0;
  if (rec.fourPartTiled) {
    // One tiled record serves the whole adapter, so the latest tiled source replaces it; a source
    // that is not tiled leaves it alone.
    PackedPixelTiledRecord& t = adapter->gpu.packedTiled;
    t.layoutKind = rec.layoutKind;
    t.passLayoutCodes = rec.passLayoutCodes;
    t.flipWord = rec.flipWord;
    t.format = rec.outputFormat;
    t.device = rec.outputDevice;
    t.bitsPerPixel = rec.outputBitsPerPixel;
    t.width = rec.outputWidth;
    t.height = rec.outputHeight;
    t.valid = 1;
  }

  // 7. The pitch: whole 128-byte units.
  const uint32_t bytes = rec.outputBitsPerPixel / 8;
  rec.pitchBytes = ZtgmPackedPixelPitchBytes(rec.outputBitsPerPixel, rec.outputWidth);
  // Zero bytes per pixel is possible when kind 0 carries a source depth below 8, hence the guard.
  // A width of 540 at 32 bits gives 2176 bytes and 544 pixels.
  rec.pitchPixels = bytes ? rec.pitchBytes / bytes : 0;

  // 8. Publish, and log a channel-mode source.
  ZtgmPublishPackedPixelInfo(adapter, adapter->shareBuffer);
  // The mask gates the log alone. Publishing has already refreshed the blocks of all channel-mode
  // sources, not just this one.
  if (adapter->channelSourceMask & (1u << sourceId)) {
    ZTG_PRINT(0, "CommitVidPnPresentPath: SourceId-0x%x  packed pixel surface information:\n", sourceId);
    ZtgmLogPackedPixelInfo(adapter, sourceId);
  }
}

void ZtgmPublishPackedPixelInfo(AdapterContext* adapter, uint8_t* shareBuffer) {
  if (!adapter || !shareBuffer) return;
  auto* area = reinterpret_cast<uint32_t*>(shareBuffer) + kPackedPixelShareWord;
  // Clearing first means that a source which left channelSourceMask shows zeros instead of its
  // last layout.
  std::memset(area, 0, kPackedPixelShareSources * kPackedPixelShareBlockWords * 4);
  for (uint32_t s = 0; s < kPackedPixelShareSources; ++s) {
    if (!(adapter->channelSourceMask & (1u << s))) continue;
    const PackedPixelRecord& r = adapter->gpu.packedRecords[s];
    // Offsets are in 32-bit words: source 1 starts at word 592 + 4107 = 4699 of the share buffer.
    uint32_t* block = area + s * kPackedPixelShareBlockWords;
    const uint32_t set = r.secondOfPair == 2 ? 1 : 0;
    DeviceContext* dc = ZtgmGetDeviceContextFromDeviceType(adapter, r.outputDevice);
    // A missing device context counts as a look-up table state of 0.
    const uint32_t lutState = dc ? dc->lutEnabled[set] : 0;
    block[1] = r.lutKind;
    block[2] = r.orientation;
    block[3] = fourPart(r.layoutKind) ? 1 : 0;
    // Composition 8 sets word 3 but is not tiled, so this word then holds the composition and not
    // the part order.
    block[4] = r.fourPartTiled ? r.passLayoutCodes : r.layoutKind;
    block[5] = r.flipWord;
    block[6] = r.answerWord5;
    block[7] = r.outputWidth;
    block[8] = r.outputHeight;
    uint32_t* lut = block + kPackedPixelShareLutWord;
    const uint32_t* table = ZtgmPackedPixelDeviceLut(adapter, r.outputDevice, set, r.lutKind);
    switch (r.lutKind) {
      case 1:
      case 2:
        block[0] = (lutState & 0x2) ? 5 : 1;
        // 16384 bytes are 4096 words and fill words 9 to 4104 exactly; a larger copy would run
        // into the cursor word at 4105.
        if (table) std::memcpy(lut, table, r.lutKind == 1 ? 4096 : 16384);
        break;
      case 4:
        // 256 words. Word 0 stays 0 for this kind.
        if (table) std::memcpy(lut, table, 1024);
        break;
      case 3:
      case 5: {
        // An 8-bit source leaves word 0 at 0.
        if (r.lutMode != 1) block[0] = 3;
        if (r.lutKind == 5) block[kPackedPixelShareFormatWord] = 88;
        if (!table) break;
        PVOID fp = nullptr;
        const bool saved = ZtgmSaveFloatingPointState(&fp) == STATUS_SUCCESS;
        auto* floats = reinterpret_cast<float*>(lut);
        // Maps 0 to 255 onto 0.0 to 1.0, so 51 becomes 0.2. The 1024 floats take words 9 to 1032.
        for (uint32_t i = 0; i < 1024; ++i) floats[i] = static_cast<float>(table[i]) / 255.0f;
        if (saved) ZtgmRestoreFloatingPointState(fp);
        break;
      }
      default:
        break;
    }
    // The software cursor keeps no reload request of its own.
    block[kPackedPixelShareCursorWord] = 1;
  }
}

void ZtgmLogPackedPixelInfo(AdapterContext* adapter, uint32_t sourceId) {
  if (!adapter || sourceId >= kPackedPixelSources) return;
  const PackedPixelRecord& r = adapter->gpu.packedRecords[sourceId];
  ZTG_PRINT(0, "    Source Mode width                  -0x%x\n", r.sourceWidth);
  ZTG_PRINT(0, "    Source Mode height                 -0x%x\n", r.sourceHeight);
  ZTG_PRINT(0, "    OS display orientation             -0x%x\n", r.sourceRotation);
  // Multiplies the stored byte count back, so a depth that is not a multiple of 8 shows rounded
  // down.
  ZTG_PRINT(0, "    Source Mode bpp                    -0x%x\n", r.lutMode * 8);
  ZTG_PRINT(0, "    Blt type                           -0x%x\n", r.jobMode);
  ZTG_PRINT(0, "    Input Signal type                  -0x%x\n", r.lutKind);
  ZTG_PRINT(0, "    ScanLine direction                 -0x%x\n", r.orientation);
  ZTG_PRINT(0, "    DisplayPart Composition            -0x%x\n", r.layoutKind);
  ZTG_PRINT(0, "    DisplayPart Composition for 3D use -0x%x\n", r.passLayoutCodes);
  ZTG_PRINT(0, "    RGB Channel first information      -0x%x\n", r.flipWord);
  ZTG_PRINT(0, "    Is 4PartTiled??                    -%d  \n", static_cast<int>(r.fourPartTiled));
  ZTG_PRINT(0, "    Display Buffer Width:              -0x%x\n", r.outputWidth);
  ZTG_PRINT(0, "    Display Buffer Height:             -0x%x\n", r.outputHeight);
}
