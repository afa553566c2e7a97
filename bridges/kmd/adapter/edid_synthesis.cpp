// EDIDs the driver builds: from a packed-pixel monitor configuration, and
// the generic ones of outputs whose monitor gives none. Both record what
// they put in the output's EDID timing table, which the mode lists match.
#include "edid_synthesis.h"

#include <cstring>
#include <initializer_list>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "device_context.h"
#include "device_detection.h"
#include "mode_records.h"
#include "acpi_methods.h"
#include "monitor_config.h"
#include "ztgm_os.h"

namespace {

// Start of each 18-byte descriptor block. The four run back to back from byte 54 to byte 125 and
// stop short of bytes 126 and 127, the last of which checksum() fills.
constexpr uint32_t kBlockOffsets[4] = {54, 72, 90, 108};
constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr uint8_t kColour[10] = {0x78, 0xA0, 0x56, 0x48, 0x9A, 0x26, 0x12, 0x48, 0x4C, 0xFF};

// A size travels as one word, width in the upper 16 bits and height in the lower: 1024x768 is
// 0x04000300. Two sizes can therefore be compared with a single ==.
uint32_t widthOf(uint32_t size) { return size >> 16; }
uint32_t heightOf(uint32_t size) { return size & 0xFFFF; }
uint32_t pack(uint32_t w, uint32_t h) { return w << 16 | h; }

// Relies on the builders zeroing the EDID first. A name block counts as taken through its tag 0xFC
// in byte 3, a detailed timing through the low bytes of its clock, width or horizontal blanking.
bool freeBlock(const uint8_t* block) { return !block[0] && !block[2] && !block[3]; }

// Returns 0 to 3, or -1 when no block is free. The callers use the same index for the block and
// for the matching entry of the table's detailed list.
int firstFreeBlock(const uint8_t* edid) {
  for (int i = 0; i < 4; ++i)
    if (freeBlock(edid + kBlockOffsets[i])) return i;
  return -1;
}

bool nameBlock(const uint8_t* d) { return !d[0] && !d[1] && !d[2] && d[3] == 0xFC && !d[4]; }

// Makes all 128 bytes add up to 0 modulo 256. If bytes 0 to 126 sum to 0x1234, byte 127 becomes
// 0x100 - 0x34 = 0xCC; a low byte of 0 gives 0x100, which the cast turns into 0. It has to follow
// the last write to the block, since a later change would invalidate the sum.
void checksum(uint8_t* edid) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < 127; ++i) sum += edid[i];
  edid[127] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

// The bytes every built EDID shares; the caller sets input, size and identity.
void writeCommon(uint8_t* edid, uint8_t input, uint8_t widthCm, uint8_t heightCm) {
  std::memcpy(edid, kHeader, 8);
  edid[16] = 1;
  edid[17] = 10;
  // Bytes 18 and 19 declare EDID version 1.3, the layout the timing builders below follow.
  edid[18] = 1;
  edid[19] = 3;
  edid[20] = input;
  edid[21] = widthCm;
  edid[22] = heightCm;
  edid[23] = 0;
  edid[24] = 0xEA;
  std::memcpy(edid + 25, kColour, sizeof(kColour));
  // The pair 0x01 0x01 marks a standard-timing slot as unused. ZtgmEdidAddStandardTiming searches
  // for exactly this pair, so without the fill it would find no slot and return 0.
  for (uint32_t i = 38; i < 54; ++i) edid[i] = 0x01;
}

// The refresh comes in as whole Hz and is stored in hundredths, so 60 becomes 6000. Comparisons
// against a stored item must scale their side too, as ZtgmEdidAddEstablishedTiming does.
void record(EdidTimingItem* item, uint32_t size, uint32_t refresh) {
  item->height = static_cast<uint16_t>(heightOf(size));
  item->width = static_cast<uint16_t>(widthOf(size));
  item->refresh = static_cast<uint16_t>(refresh * 100);
  item->inUse = 1;
}

// The EDID 1.3 detailed-timing layout of bytes 0 to 11 of a block.
void layDetailed(uint8_t* d, uint32_t clock, uint32_t width, uint32_t hBlank, uint32_t height, uint32_t vBlank,
                 uint32_t hso, uint32_t hsw, uint32_t vso, uint32_t vsw) {
  // The clock is in units of 10 kHz, low byte first.
  d[0] = static_cast<uint8_t>(clock);
  d[1] = static_cast<uint8_t>(clock >> 8);
  d[2] = static_cast<uint8_t>(width);
  d[3] = static_cast<uint8_t>(hBlank);
  // Active and blanking are 12-bit values: low bytes stand alone, the upper four bits share a
  // byte. Width 1920 (0x780) with blanking 280 (0x118) gives d[2] = 0x80, d[3] = 0x18, d[4] =
  // 0x71. Anything above 4095 loses its upper bits.
  d[4] = static_cast<uint8_t>(((width >> 8) & 0xF) << 4 | ((hBlank >> 8) & 0xF));
  d[5] = static_cast<uint8_t>(height);
  d[6] = static_cast<uint8_t>(vBlank);
  d[7] = static_cast<uint8_t>(((height >> 8) & 0xF) << 4 | ((vBlank >> 8) & 0xF));
  d[8] = static_cast<uint8_t>(hso);
  d[9] = static_cast<uint8_t>(hsw);
  d[10] = static_cast<uint8_t>((vso & 0xF) << 4 | (vsw & 0xF));
  // Collects the top two bits of all four sync values. Horizontal ones therefore have 10 bits (up
  // to 1023), vertical ones 6 bits (up to 63), their low four bits being in d[10].
  d[11] = static_cast<uint8_t>(((hso >> 8) & 3) << 6 | ((hsw >> 8) & 3) << 4 | ((vso >> 4) & 3) << 2 | ((vsw >> 4) & 3));
}

uint16_t field16(const uint8_t* t, uint32_t offset) { return static_cast<uint16_t>(t[offset] | t[offset + 1] << 8); }

// The result is null while the output has no table, so callers test it. The device context itself
// is dereferenced without a test and must exist for the given bit.
EdidTimingTable* tableOf(AdapterContext* adapter, uint32_t bit) {
  return static_cast<EdidTimingTable*>(ZtgmGetDeviceContextFromDeviceType(adapter, bit)->edidTimingTable);
}

bool packedPixel(const AdapterContext* adapter) { return (adapter->featureByte & kFeaturePackedPixel) != 0; }

// The stored refresh of a monitor configuration mode.
bool modeRefresh(AdapterContext* adapter, uint32_t bit, const MonitorConfigMode& mode, uint32_t* refresh) {
  MonitorConfigTiming timing;
  timing.dispTmgType = static_cast<uint32_t>(mode.dispTmgType);
  timing.dotClock = mode.deviceTmg[kTmgDotClock];
  timing.hActive = mode.deviceTmg[kTmgHActive];
  timing.hBlanking = mode.deviceTmg[kTmgHBlanking];
  timing.vActive = mode.deviceTmg[kTmgVActive];
  timing.vBlanking = mode.deviceTmg[kTmgVBlanking];
  // The mode holds raw timing numbers and no refresh, so it is worked out from clock, active and
  // blanking. A false result means the refresh must not be used.
  return ZtgmCalRefreshrateFromTmg(adapter, bit, &timing, refresh) != 0;
}

// Swaps a portrait size to landscape, so 768x1024 becomes 1024x768 and a rotated mode compares
// equal to its unrotated twin.
uint32_t landscape(uint32_t size) { return widthOf(size) < heightOf(size) ? pack(heightOf(size), widthOf(size)) : size; }

}  // namespace

// ---------------------------------------------------------------- timing builders
ULONG ZtgmEdidAddEstablishedTiming(uint32_t, uint8_t* edid, uint32_t size, uint32_t refresh, EdidTimingTable* table) {
  // One established timing: the mode, the EDID byte that lists it (0x23 to 0x25) and its bit in
  // that byte.
  struct Bit {
    uint16_t width, height, refresh;
    uint8_t byte, mask;
  };
  static const Bit kBits[] = {
      {720, 400, 70, 0x23, 0x80},  {720, 400, 88, 0x23, 0x40},  {640, 480, 60, 0x23, 0x20},
      {640, 480, 67, 0x23, 0x10},  {640, 480, 72, 0x23, 0x08},  {640, 480, 75, 0x23, 0x04},
      {800, 600, 56, 0x23, 0x02},  {800, 600, 60, 0x23, 0x01},  {800, 600, 72, 0x24, 0x80},
      {800, 600, 75, 0x24, 0x40},  {832, 624, 75, 0x24, 0x20},  {1024, 768, 87, 0x24, 0x10},
      {1024, 768, 60, 0x24, 0x08}, {1024, 768, 70, 0x24, 0x04}, {1024, 768, 75, 0x24, 0x02},
      {1280, 1024, 75, 0x24, 0x01}, {1152, 864, 75, 0x25, 0x80},
  };
  if (!edid) return 0;
  for (const Bit& b : kBits) {
    // Size and whole-Hz refresh must match exactly; 1024x768 at 60 sets bit 0x08 of byte 0x24,
    // while 1024x768 at 61 matches nothing and the function returns 0, letting the caller try
    // another kind of timing.
    if (b.width != widthOf(size) || b.height != heightOf(size) || b.refresh != refresh) continue;
    edid[b.byte] |= b.mask;
    if (!table) return 1;
    // A mode already recorded is not entered twice. Setting its EDID bit again changes nothing, so
    // a repeat still reports success.
    for (EdidTimingItem& item : table->established)
      if (item.inUse && item.width == b.width && item.height == b.height && item.refresh == refresh * 100) return 1;
    // Takes the first unused entry. With none left the mode stays unrecorded, but the EDID bit is
    // set and the result is still 1.
    for (EdidTimingItem& item : table->established) {
      if (item.inUse) continue;
      record(&item, size, refresh);
      break;
    }
    return 1;
  }
  return 0;
}

ULONG ZtgmEdidAddStandardTiming(uint32_t, uint8_t* edid, uint32_t size, uint32_t refresh, EdidTimingTable* table) {
  const uint32_t w = widthOf(size), h = heightOf(size);
  // These limits come from the two-byte encoding. Width is stored as w / 8 - 31, so it must divide
  // by 8; the widths that pass, 264 to 2280, give 2 to 254, and the first byte can never be the
  // 0x01 of an unused slot. Refresh is stored as an offset from 60 in six bits, hence 60 to 123.
  if (!edid || w % 8 || w < 257 || w > 2287 || refresh < 60 || refresh > 123) return 0;
  uint8_t aspect;
  // The ratio goes into the top two bits of the second byte, in order 16:10, 4:3, 5:4 and 16:9.
  // Cross-multiplying keeps the test exact: 1280x1024 gives 1280 * 4 == 1024 * 5, so 0x80. Other
  // ratios cannot be expressed and are refused.
  if (w * 10 == h * 16) aspect = 0x00;
  else if (w * 3 == h * 4) aspect = 0x40;
  else if (w * 4 == h * 5) aspect = 0x80;
  else if (w * 9 == h * 16) aspect = 0xC0;
  else return 0;
  for (uint32_t i = 0; i < 8; ++i) {
    uint8_t* slot = edid + 38 + 2 * i;
    if (slot[0] != 0x01 || slot[1] != 0x01) continue;
    // 1600x1200 at 60 becomes 200 - 31 = 0xA9 and 0x40 + 0 = 0x40.
    slot[0] = static_cast<uint8_t>(w / 8 - 31);
    slot[1] = static_cast<uint8_t>(aspect + refresh - 60);
    // Entry i of the table mirrors EDID slot i; an entry already in use is left as it is.
    if (table && !table->standard[i].inUse) record(&table->standard[i], size, refresh);
    return 1;
  }
  return 0;
}

ULONG ZtgmEdidAddDetailedTiming(AdapterContext* adapter, uint32_t deviceBit, uint8_t* edid, uint32_t size,
                                uint32_t refresh, EdidTimingTable* table) {
  if (!edid) return 0;
  const int index = firstFreeBlock(edid);
  if (index < 0) return 0;
  uint8_t* d = edid + kBlockOffsets[index];
  const uint32_t w = widthOf(size), h = heightOf(size);
  // The library entry is looked up by name and may be absent. Without it, or without the adapter's
  // library extension, the timing is estimated in the else branch.
  auto getTiming = reinterpret_cast<PFN_CBiosGetModeTiming>(ZtgmCBiosGetProc("CBiosGetModeTiming"));
  if (getTiming && adapter && adapter->cbiosExtension) {
    CBiosModeTimingMode mode = {};
    mode.Width = w;
    mode.Height = h;
    mode.Refresh = refresh * 100;
    CBiosTiming timing;
    std::memset(&timing, 0, sizeof(timing));
    CBiosModeTimingRequest request = {};
    request.Size = sizeof(request);
    request.Device = deviceBit;
    request.Mode = &mode;
    request.Timing = &timing;
    getTiming(adapter->cbiosExtension, &request);
    // The fields are picked out by byte offset from a copy of the first 44 bytes of the timing, as
    // little-endian 16-bit values.
    uint8_t t[44];
    std::memcpy(t, &timing, sizeof(t));
    const uint32_t hBlank = static_cast<uint16_t>(field16(t, 0x12) - 40 - field16(t, 0x16));
    const uint32_t vBlank = static_cast<uint16_t>(field16(t, 0x1E) - 2 - field16(t, 0x22));
    // The refresh is in hundredths of Hz and the result in 10 kHz units. For 6000, 1125 total
    // lines and 2200 total pixels: 60 * 1125 * 2200 / 10000 + 1 = 14851. Dividing by 100 first
    // keeps the product within 32 bits; 6000 * 1125 * 2200 would overflow.
    const uint32_t clock = (field16(t, 8) / 100u) * (h + vBlank) * (w + hBlank) / 10000u + 1;
    // Offset 0x16 serves as the start of blanking, 0x1A as sync start and 0x1C as sync end. Values
    // 1920, 2008 and 2052 give a sync offset of 88 and a width of 44.
    const uint32_t hso = static_cast<uint16_t>(field16(t, 0x1A) - field16(t, 0x16));
    const uint32_t hsw = static_cast<uint16_t>(field16(t, 0x1C) - field16(t, 0x1A));
    const uint32_t vso = static_cast<uint16_t>(field16(t, 0x26) - field16(t, 0x22));
    const uint8_t vEnd = static_cast<uint8_t>(t[0x28] - (field16(t, 0x26) & 0xF0));
    const uint32_t vsw = static_cast<uint16_t>(vEnd - field16(t, 0x26));
    layDetailed(d, clock, w, hBlank, h, vBlank, hso, hsw, vso, vsw);
  } else {
    // The estimate takes blanking as a quarter of the active size and leaves the sync values at 0.
    // For 1024x768 at 60: 960 * 1280 * 60 / 10000 + 1 = 7373, or 73.73 MHz.
    const uint32_t clock = (h + h / 4) * (w + w / 4) * refresh / 10000u + 1;
    layDetailed(d, clock, w, w / 4, h, h / 4, 0, 0, 0, 0);
  }
  const bool wide = size == pack(1280, 720) || size == pack(1280, 768) || size == pack(1920, 1080);
  d[12] = wide ? 50 : 40;
  d[13] = 30;
  d[14] = d[15] = d[16] = d[17] = 0;
  if (table && !table->detailed[index].inUse) record(&table->detailed[index], size, refresh);
  return 1;
}

ULONG ZtgmEdidAddMonitorName(uint32_t, uint8_t* edid, const char* name) {
  if (!edid) return 0;
  const int index = firstFreeBlock(edid);
  if (index < 0) return 0;
  uint8_t* d = edid + kBlockOffsets[index];
  d[0] = d[1] = d[2] = 0;
  d[3] = 0xFC;
  d[4] = 0;
  // Copies at most 13 characters and stops after writing the terminating zero. "Digital Panel" has
  // exactly 13, so it fills the block with no terminator. A null name is treated like an empty one
  // and still occupies a block.
  for (uint32_t i = 0; i < 13; ++i) {
    const char c = name ? name[i] : 0;
    d[5 + i] = static_cast<uint8_t>(c);
    if (!c) break;
  }
  return 1;
}

// ---------------------------------------------------------------- EDID of a monitor configuration
ULONG ZtgmSynthesizeMonitorEdid(AdapterContext* adapter, uint8_t* edid, EdidTimingTable* table, ULONG length,
                                uint32_t deviceBit, const MonitorConfigEntry* entry) {
  if (!adapter || !edid || length < 128) return 0;
  // The buffer is both input and output: an EDID already in it may hold a monitor name, which has
  // to be saved before the memset below wipes it.
  uint8_t kept[18] = {};
  bool haveName = false;
  for (uint32_t offset : kBlockOffsets) {
    if (!nameBlock(edid + offset)) continue;
    std::memcpy(kept, edid + offset, sizeof(kept));
    haveName = true;
    break;
  }
  // One byte longer than the name field, so a full 13-character name is still zero-terminated for
  // the print.
  char text[14] = {};
  std::memcpy(text, kept + 5, 13);
  ZTG_PRINT(1, "    The third detail time block for Device 0x%04x is %s\n", deviceBit, text);

  std::memset(edid, 0, length);
  writeCommon(edid, 0, 50, 30);
  uint32_t detailed = 0;
  // A null entry counts as no modes; the result is then an EDID with the common bytes and possibly
  // a name.
  const uint32_t count = entry ? entry->modeCount : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const MonitorConfigMode& mode = entry->modes[i];
    uint32_t refresh = 0;
    // One mode without a refresh abandons the whole build. The buffer's former content is gone by
    // then and no checksum has been written, so on 0 the caller must not use it.
    if (!modeRefresh(adapter, deviceBit, mode, &refresh)) return 0;
    const uint32_t size = landscape(mode.dispAreaSize);
    bool repeat = false;
    // Skips a mode that equals an earlier one in landscape size and refresh: 768x1024 at 60 after
    // 1024x768 at 60 is dropped. Without this, repeats could use up the few standard slots and
    // detailed blocks.
    for (uint32_t j = 0; j < i && !repeat; ++j) {
      uint32_t earlier = 0;
      repeat = landscape(entry->modes[j].dispAreaSize) == size &&
               modeRefresh(adapter, deviceBit, entry->modes[j], &earlier) && earlier == refresh;
    }
    if (repeat) continue;
    // The first mode goes straight to a detailed timing, because EDID 1.3 treats the first
    // detailed block as the preferred mode. Later ones try the cheaper established and standard
    // forms first and take one of the four blocks only if both refuse.
    if (i > 0) {
      if (ZtgmEdidAddEstablishedTiming(deviceBit, edid, size, refresh, table)) continue;
      if (ZtgmEdidAddStandardTiming(deviceBit, edid, size, refresh, table)) continue;
      if (detailed == 4) {
        ZTG_PRINT(0, "Can not Add mode to EDID: failed\n");
        continue;
      }
    }
    if (ZtgmAddDetailedTimingToEdid(adapter, deviceBit, table, edid, size, refresh)) ++detailed;
  }
  bool named = false;
  // The count of detailed timings doubles as the index of the next block: with two timings the
  // name goes to block 2 at byte 90. The saved name is restored only if at most two blocks are
  // taken.
  if (detailed < 3 && haveName) {
    std::memcpy(edid + kBlockOffsets[detailed], kept, sizeof(kept));
    named = true;
  }
  // Fallback for a DVI monitor when no saved name was written back; it may use the last block as
  // well, so it also applies when three timings are present.
  if (!named && ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit)->monitorType == kMonitorDvi && detailed < 4) {
    static const uint8_t kGenericDvi[18] = {0, 0, 0, 0xFC, 0, 'G', 'e', 'n', 'e', 'r', 'i', 'c', ' ', 'D', 'V', 'I',
                                            0x0A, 0x20};
    std::memcpy(edid + kBlockOffsets[detailed], kGenericDvi, sizeof(kGenericDvi));
  }
  checksum(edid);
  return 1;
}

// ---------------------------------------------------------------- generic EDIDs
namespace {

// The entries of an output's no-EDID resolution table, up to the first
// unusable one (a side of 0 or above 2048, a refresh of 0 or above 123): the
// first as a detailed timing, each later one as an established, else a
// standard, else a detailed timing.
void addResolutionTable(AdapterContext* adapter, uint32_t bit, uint8_t* edid,
                        const uint32_t (&entries)[kNoEdidResEntries][2], EdidTimingTable* table) {
  for (uint32_t i = 0; i < kNoEdidResEntries; ++i) {
    const uint32_t size = entries[i][0], refresh = entries[i][1];
    const uint32_t w = widthOf(size), h = heightOf(size);
    // This returns rather than skips, so entries after a bad one are ignored. The zeros behind a
    // short registry value end the list the same way.
    if (!w || !h || w > 2048 || h > 2048 || !refresh || refresh > 123) return;
    if (i != 0 && (ZtgmEdidAddEstablishedTiming(bit, edid, size, refresh, table) ||
                   ZtgmEdidAddStandardTiming(bit, edid, size, refresh, table)))
      continue;
    ZtgmEdidAddDetailedTiming(adapter, bit, edid, size, refresh, table);
  }
}

// An HDMI output's made-up block takes its second descriptor (bytes 72 to
// 89) from bytes 90 to 107 of the EDID the first HDMI output holds.
void copyHdmiDescriptor(AdapterContext* adapter, uint32_t bit, uint8_t* edid) {
  // The copy replaces whatever the second block holds, so it is called after the timings are in
  // and before the name looks for a free block.
  if (bit & (kDevHdmi1 | kDevHdmi2 | kDevHdmi3 | kDevHdmi4))
    std::memcpy(edid + 72, ZtgmGetDeviceContextFromDeviceType(adapter, kDevHdmi1)->edid + 90, 18);
}

}  // namespace

void ZtgmInitNoEdidFakeResTables(AdapterContext* adapter) {
  for (uint32_t index = 0; index < kDeviceContextCount; ++index) {
    const uint32_t bit = ZtgmDeviceIndexToDeviceBit(index);
    if (!(adapter->supportedDeviceMask & bit)) continue;
    DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
    std::memset(c->noEdidResTable, 0, sizeof(c->noEdidResTable));
    WCHAR name[40] = {};
    // The registry value name is this prefix completed for each output. The value is binary: pairs
    // of 32-bit words, packed size then refresh, so 1024x768 at 60 is 0x04000300 followed by 60.
    ZtgmStringCatW(name, sizeof(name), reinterpret_cast<PCWSTR>(u"NoEdidFakeResTBL"));
    ZtgmBuildDeviceValueName(adapter, c, name, 40);
    ULONG length = 0;
    // A failed query may have left part of its data, so the table is cleared again. A zero first
    // size makes ZtgmBuildGenericEdid use its built-in modes.
    if (ZtgmRegQueryBuffer(adapter, name, REG_BINARY, c->noEdidResTable, sizeof(c->noEdidResTable), &length) != 0)
      std::memset(c->noEdidResTable, 0, sizeof(c->noEdidResTable));
  }
}

ULONG ZtgmBuildGenericEdid(AdapterContext* adapter, uint8_t* edid, EdidTimingTable* table, ULONG length,
                           uint32_t bit, ULONG fill) {
  // bit must name exactly one output: bit & (bit - 1) is nonzero as soon as two bits are set.
  if (!adapter || !edid || length < 128 || !bit || (bit & (bit - 1))) return 0;
  std::memset(edid, 0, length);
  const bool panel = bit == kDevLcd || bit == kDevLcd2;
  uint32_t size = 0;
  const char* name = "";
  uint8_t identity[4] = {0, 0, 0, 0};
  if (panel) {
    ULONG info[7] = {};
    // Words 4 and 5 of the BIOS answer are the panel's width and height. If the query fails, size
    // stays 0 and the code below stays 0 too.
    if (ZtgmBiosQueryDeviceInfo(adapter, ZtgmDeviceBitToBiosDeviceId(bit), info) == 0) size = pack(info[4], info[5]);
    static const uint32_t kPanelSizes[6] = {pack(640, 480),   pack(800, 600),   pack(1024, 768),
                                            pack(1152, 864),  pack(1280, 1024), pack(1600, 1200)};
    // Position of the panel size in the list counted from 1, or 0 for a size not listed; 1024x768
    // gives 3. It ends up in EDID byte 10.
    uint8_t code = 0;
    for (uint8_t i = 0; i < 6; ++i)
      if (kPanelSizes[i] == size) code = static_cast<uint8_t>(i + 1);
    identity[0] = 0x36;
    identity[1] = 0x7F;
    identity[2] = code;
    name = "Digital Panel";
  } else if (bit == kDevTv) {
    identity[0] = 0x41, identity[1] = 0xD0, identity[2] = 0xFE, identity[3] = 0x09;
    size = pack(1024, 768);
    name = "Generic TV";
  } else if (bit == kDevHdtv) {
    identity[0] = 0x41, identity[1] = 0xD0, identity[2] = 0xFF, identity[3] = 0x09;
    size = pack(1920, 1080);
    name = "Generic HDTV";
  } else if ((bit == kDevCrt || bit == kDevCrt2) && packedPixel(adapter)) {
    name = "Generic VGA";
  }
  const bool analogue = bit == kDevCrt || bit == kDevCrt2 || bit == kDevTv || bit == kDevHdtv;
  const bool wide = size == pack(1280, 720) || size == pack(1280, 768) || size == pack(1280, 800) ||
                    size == pack(1920, 1080);
  // The top bit of the input byte declares a digital input; the CRT and TV outputs leave it clear.
  writeCommon(edid, analogue ? 0 : 0x80, wide ? 50 : 40, 30);
  std::memcpy(edid + 8, identity, sizeof(identity));

  // With any other fill value the EDID gets only the common bytes, identity and name, and the
  // timing table is left untouched.
  if (fill == 1) {
    if (table) {
      // Cleared before the modes are added; otherwise entries of an earlier EDID would stay in use
      // and block the new records.
      std::memset(table, 0, sizeof(*table));
      reinterpret_cast<uint8_t*>(&table->lead)[0] = 1;
    }
    if (panel) {
      ZtgmEdidAddEstablishedTiming(bit, edid, pack(640, 480), 60, table);
      ZtgmEdidAddEstablishedTiming(bit, edid, pack(800, 600), 60, table);
      ZtgmEdidAddEstablishedTiming(bit, edid, pack(1024, 768), 60, table);
      // The panel's own size is the only detailed timing here, which makes it the preferred mode.
      ZtgmEdidAddDetailedTiming(adapter, bit, edid, size, 60, table);
    } else if (bit == kDevTv) {
      const uint32_t format = ZtgmGetDeviceContextFromDeviceType(adapter, bit)->tvFormat;
      // Formats 0 and 4 select the 480-line size, every other format the 576-line one.
      const uint32_t sd = format && format != 4 ? pack(720, 576) : pack(720, 480);
      for (uint32_t s : {pack(1024, 768), pack(800, 600), sd, pack(640, 480)})
        ZtgmEdidAddDetailedTiming(adapter, bit, edid, s, 60, table);
    } else if (bit == kDevHdtv) {
      // By the bits of kBits these bytes stand for 640x480, 800x600 and 1024x768, all at 60.
      edid[0x23] = 0x21;
      edid[0x24] = 0x08;
      edid[0x25] = 0;
      for (uint32_t refresh : {60u, 59u})
        for (uint32_t s : {pack(720, 483), pack(1280, 720), pack(1920, 1080)})
          ZtgmEdidAddDetailedTiming(adapter, bit, edid, s, refresh, table);
    } else if (ZtgmGetDeviceContextFromDeviceType(adapter, bit)->noEdidResTable[0][0] != 0) {
      addResolutionTable(adapter, bit, edid, ZtgmGetDeviceContextFromDeviceType(adapter, bit)->noEdidResTable, table);
      copyHdmiDescriptor(adapter, bit, edid);
    } else {
      ZtgmEdidAddEstablishedTiming(bit, edid, pack(640, 480), 60, table);
      ZtgmEdidAddStandardTiming(bit, edid, pack(1600, 1200), 60, table);
      if (packedPixel(adapter)) {
        ZtgmEdidAddEstablishedTiming(bit, edid, pack(800, 600), 60, table);
        ZtgmEdidAddDetailedTiming(adapter, bit, edid, pack(1024, 768), 60, table);
        // 2560 is beyond the 2287 limit of a standard timing, so this mode needs a detailed block.
        // It follows 1024x768, which stays the preferred mode.
        ZtgmEdidAddDetailedTiming(adapter, bit, edid, pack(2560, 1600), 30, table);
        // Together with the 1600x1200 added above, these seven fill all eight standard slots; a
        // further standard timing would be refused.
        for (uint32_t s : {pack(1280, 1024), pack(1440, 900), pack(1680, 1050), pack(1920, 1080), pack(1920, 1200),
                           pack(1600, 1200), pack(1600, 900)})
          ZtgmEdidAddStandardTiming(bit, edid, s, 60, table);
      } else {
        ZtgmEdidAddEstablishedTiming(bit, edid, pack(1024, 768), 60, table);
        ZtgmEdidAddStandardTiming(bit, edid, pack(1280, 1024), 60, table);
        ZtgmEdidAddDetailedTiming(adapter, bit, edid, pack(800, 600), 60, table);
      }
      copyHdmiDescriptor(adapter, bit, edid);
    }
  }
  // A panel with this subsystem vendor on either the adapter or the host gets no name block. For
  // the others the name comes after the timings, so it takes a block only if they left one.
  const bool fujitsu = adapter->subsystemVendorId == 0x10CF || adapter->hostSubsystemVendorId == 0x10CF;
  if (!panel || !fujitsu) ZtgmEdidAddMonitorName(bit, edid, name);
  if (length >= 256) checksum(edid);
  return 256;
}

void ZtgmClearEdidTimingTable(AdapterContext* adapter, uint32_t bit) {
  EdidTimingTable* table = tableOf(adapter, bit);
  if (table) std::memset(table, 0, sizeof(*table));
}

void ZtgmAllocEdidTimingTables(AdapterContext* adapter) {
  // The test for a nonzero bit ends the loop if the shift runs off the top of the word.
  for (uint32_t bit = 1; bit && bit <= kDeviceBitsAll; bit <<= 1) {
    if (!(adapter->supportedDeviceMask & bit)) continue;
    DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
    // An output that already has a table keeps it, so calling this again neither leaks nor loses
    // recorded timings.
    if (context->deviceType != bit || context->edidTimingTable) continue;
    context->edidTimingTable = ZtgmAllocPool(ZTGM_POOL_PAGED, sizeof(EdidTimingTable), ZTGM_POOL_TAG);
  }
}

void ZtgmFreeEdidTimingTables(AdapterContext* adapter) {
  // Walks the contexts themselves rather than the supported mask, so a table is freed even if its
  // output is no longer in the mask. Resetting the pointer makes a second call harmless and lets
  // the tables be allocated anew.
  for (DeviceContext& context : adapter->deviceContexts) {
    if (!context.edidTimingTable) continue;
    ZtgmFreePool(context.edidTimingTable);
    context.edidTimingTable = nullptr;
  }
}

// ---------------------------------------------------------------- the library's EDID
BOOLEAN ZtgmSetEdid_OLM(AdapterContext* adapter, const UCHAR* edid, ULONG length, uint32_t deviceBit,
                        uint32_t channel, uint32_t flagA, uint32_t flagB) {
  auto setEdid = reinterpret_cast<PFN_CBiosSetEdid>(ZtgmCBiosGetProc("CBiosSetEdid"));
  if (!setEdid) {
    ZTG_PRINT(0, "ZtgmSetEdid_OLM: CBiosSetEdid not supported by CBios!");
    return FALSE;
  }
  CBiosSetEdidRequest request = {};
  request.Size = sizeof(request);
  request.Device = deviceBit;
  // Only the pointer is passed on, so the caller's buffer must stay valid through the library
  // call.
  request.Edid = edid;
  request.Length = length;
  request.FlagA = flagA;
  request.Channel = channel;
  request.FlagB = flagB;
  // TRUE tells only that the library offers the entry point: it is also returned when the call is
  // skipped for want of an adapter or extension, and the library's own result is not passed on.
  if (adapter && adapter->cbiosExtension) setEdid(adapter->cbiosExtension, &request);
  return TRUE;
}

// ---------------------------------------------------------------- small wrappers
// Audio of display engine 1 (register 0x82A0) and 2 (0x33040) on bit 4 each,
// and the library's audio switch.
void ZtgmSetHdAudioEnable(AdapterContext* adapter, ULONG bits) {
  if (!adapter) return;
  if (adapter->mmioBase) {
    const struct {
      uint32_t offset;
      ULONG bit;
    } engines[2] = {{0x82A0, 1}, {0x33040, 2}};
    for (const auto& e : engines) {
      auto* reg = reinterpret_cast<volatile ULONG*>(adapter->mmioBase + e.offset);
      const ULONG value = READ_REGISTER_ULONG(reg);
      // Read, change, write back, so the register's other bits survive. Both engines are set on
      // each call: bits = 1 turns engine 1 on and engine 2 off.
      WRITE_REGISTER_ULONG(reg, (bits & e.bit) ? (value | 0x10u) : (value & ~0x10u));
    }
  }
  // One switch serves both engines and is on if either is. It is written even when the registers
  // are not mapped.
  ZtgmCBiosWriteReg(adapter, 8, 0xF1, (bits & 3) ? 0x40 : 0, 0xBF);
}

void ZtgmInitDeviceInterfaceGuid(AdapterContext* adapter) {
  static const GUID kDisplayAdapterInterface = {0x02C62061, 0x1097, 0x11D1, {0x92, 0x0F, 0x00, 0xA0, 0x24, 0xDF, 0x15, 0x6E}};
  if (adapter) adapter->deviceInterfaceGuid = kDisplayAdapterInterface;
}
