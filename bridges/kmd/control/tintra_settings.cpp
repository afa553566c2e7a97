// The colour enhancement settings of the video path: the chosen effects,
// the one level they share, the colour word, and the overlay colour and
// video settings, read at start and kept in the registry with every change.
// Nothing here touches the hardware: the video path reads the words back.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"

namespace {

// Keeps the colour effect words in adapter->control, loads them from the registry at start and
// answers the private escape that reads or changes them. ZtgEscTintraDispatch checks the buffer
// lengths and hands changes to setOneEffect or setSeveralEffects, which update the adapter's words
// and store them with writeDword; currentEffects lists them back. ZtgmInitColourSettings has to
// run before the first escape, because the other paths work on the words it sets up. An effect is
// a bit of the mode word, and the level effects share a single level, so the last one set counts
// for them all.
constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002u);
constexpr uint32_t kColourEffect = 0x400;
constexpr uint32_t kMedianEffect = 0x800;
constexpr uint32_t kResetEffect = 0x1000;
constexpr uint32_t kDefaultColour = 0x80808080u;
constexpr uint32_t kGenericChip14 = 14;

void* userAddress(uint32_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }

void writeDword(AdapterContext* adapter, PCWSTR name, ULONG value) {
  ZtgmRegSetValue(adapter, name, &value, sizeof(value));
}
// Leaves the word as it was when the value cannot be read, so a default stored beforehand survives
// a missing registry entry.
void readInto(AdapterContext* adapter, PCWSTR name, uint32_t* word) {
  ULONG value = 0;
  if (ZtgmRegQueryDword(adapter, name, &value) == 0) *word = value;
}

// The largest level of a level effect; -1 for an effect that takes none.
int32_t largestLevel(uint32_t effect) {
  switch (effect) {
    case 1:
    case 8: return 2;
    case 16: return 1;
    case 32: return 31;
    case 256:
    case 512: return 7;
    default: return -1;
  }
}

// Bits 16 to 23, the byte both setters limit: 0x80BC8080 gives 0xBC = 188, the largest value
// accepted.
uint32_t colourThirdByte(uint32_t colour) { return (colour >> 16) & 0xFF; }

// The two words differ in bit 0x20 alone, the effect 32 with levels 0 to 31, which chip 14 does
// not report.
uint32_t capabilityWord(const AdapterContext* adapter) {
  return adapter->genericChipId == kGenericChip14 ? 0x1E19u : 0x1E39u;
}

// Changes one effect and stores the mode plus the one word that goes with it. A refused value
// returns before anything changes, in memory or in the registry.
bool setOneEffect(AdapterContext* adapter, uint32_t effect, uint32_t value) {
  TintraState& t = adapter->control.tintra;
  if (effect == 0) {
    t.mode = 0;
    t.level = value;
  } else if (largestLevel(effect) >= 0) {
    if (value > static_cast<uint32_t>(largestLevel(effect))) return false;
    // Level effects replace one another here while the colour bit stays: mode 0x408 with effect 16
    // becomes 0x410. The list form in setSeveralEffects adds the bits up instead.
    t.mode = (t.mode & kColourEffect) | effect;
    t.level = value;
  } else if (effect == kColourEffect) {
    if (colourThirdByte(value) > 188) return false;
    t.mode |= kColourEffect;
    t.colour = value;
  } else {
    return false;
  }
  writeDword(adapter, ZT_WSTR("ZTGDW_TintraMode"), t.mode);
  if (effect == kColourEffect) {
    writeDword(adapter, ZT_WSTR("ZTGDW_TintraColor"), t.colour);
  } else {
    writeDword(adapter, ZT_WSTR("ZTGDW_TintraLevel"), t.level);
  }
  return true;
}

// Applies the pairs in order; any refused pair puts back the words saved at
// the start, in the adapter and in the registry.
bool setSeveralEffects(AdapterContext* adapter, const uint32_t* pairs, uint32_t count) {
  TintraState& t = adapter->control.tintra;
  // This copy serves both the undo after a refused pair and the reset effect, so it must be taken
  // before the words are cleared.
  const TintraState saved = t;
  t.mode = 0;
  t.medianFilter = 0;
  bool stopped = false;
  for (uint32_t i = 0; i < count && !stopped; ++i) {
    const uint32_t effect = pairs[2 * i];
    const uint32_t value = pairs[2 * i + 1];
    enum { kLevel, kColour, kNone } changed = kLevel;
    if (effect == 0) {
      t.mode = 0;
      t.colour = kDefaultColour;
      t.level = value;
    } else if (largestLevel(effect) >= 0) {
      if (value > static_cast<uint32_t>(largestLevel(effect))) {
        stopped = true;
        break;
      }
      t.mode |= effect;
      // With the pairs {1, 2} and {16, 1} the mode ends as 0x11 and the shared level as 1.
      t.level = value;
    } else if (effect == kColourEffect) {
      if (colourThirdByte(value) < 68 || colourThirdByte(value) > 188) {
        stopped = true;
        break;
      }
      t.mode |= kColourEffect;
      t.colour = value;
      changed = kColour;
    } else if (effect == kMedianEffect) {
      t.mode |= kMedianEffect;
      t.medianFilter = 1;
      changed = kNone;
    } else if (effect == kResetEffect) {
      // Reset drops the bits earlier pairs added and keeps at most the colour bit from before the
      // call: a saved mode of 0x410 leaves 0x400.
      t.mode = saved.mode & kColourEffect;
      t.colour = saved.colour;
      t.level = value;
    } else {
      stopped = true;
      break;
    }
    // Level and colour reach the registry pair by pair, which is why a later refusal has to write
    // the saved words back.
    if (changed == kLevel) writeDword(adapter, ZT_WSTR("ZTGDW_TintraLevel"), t.level);
    if (changed == kColour) writeDword(adapter, ZT_WSTR("ZTGDW_TintraColor"), t.colour);
    writeDword(adapter, ZT_WSTR("ZTGDW_MedianFilter"), t.medianFilter);
  }
  if (stopped) {
    t.mode = saved.mode;
    t.level = saved.level;
    t.colour = saved.colour;
    t.medianFilter = saved.medianFilter;
    writeDword(adapter, ZT_WSTR("ZTGDW_TintraMode"), t.mode);
    writeDword(adapter, ZT_WSTR("ZTGDW_TintraLevel"), t.level);
    writeDword(adapter, ZT_WSTR("ZTGDW_TintraColor"), t.colour);
    writeDword(adapter, ZT_WSTR("ZTGDW_MedianFilter"), t.medianFilter);
    return false;
  }
  if (count == 0) return false;
  writeDword(adapter, ZT_WSTR("ZTGDW_TintraMode"), t.mode);
  return true;
}

// The current effects as {effect, value} pairs in ascending bit order,
// as many as the output holds.
NTSTATUS currentEffects(AdapterContext* adapter, UtilEscape* h, uint32_t* out, uint32_t outBytes) {
  const TintraState& t = adapter->control.tintra;
  out[0] = t.mode;
  // With no effect on, the answer is still one pair, {0, 0}, in 16 bytes; the dispatcher has
  // already refused a shorter output.
  if (t.mode == 0) {
    out[1] = 1;
    out[2] = 0;
    out[3] = 0;
    h->outputLength = 16;
    return STATUS_SUCCESS;
  }
  uint32_t pairs = 0;
  bool leftOver = false;
  // The test for 0 ends the loop once the bit is shifted out of the word; with bit 31 set in the
  // mode, the second test alone would stay true forever.
  for (uint32_t bit = 1; bit != 0 && bit <= t.mode; bit <<= 1) {
    if (!(t.mode & bit)) continue;
    // Counts the two header words and the next pair together: 24 bytes hold two pairs, a third
    // needs 32.
    if (8 + 8 * (pairs + 1) > outBytes) {
      leftOver = true;
      break;
    }
    uint32_t* pair = out + 2 + 2 * pairs;
    pair[0] = bit;
    if (bit == kColourEffect) {
      pair[1] = t.colour;
    } else if (bit != kMedianEffect) {
      pair[1] = t.level;
    }
    ++pairs;
  }
  out[1] = pairs;
  // Mode 0x410 gives pairs for 16 and 0x400 and a length of 24. If pairs were left over, the
  // length covers those that fit, although the call returns a failure.
  h->outputLength = 8 + 8 * pairs;
  if (leftOver) {
    ZTG_PRINT(0, "ZtTintraGetCurrentEffects_NPH: NOT enough memory to get all modes and levels\n");
    return kStatusNotImplemented;
  }
  return STATUS_SUCCESS;
}

}  // namespace

void ZtgmInitColourSettings(AdapterContext* adapter) {
  if (!adapter) return;
  TintraState& t = adapter->control.tintra;
  OverlayColourState& o = adapter->control.overlay;
  // Defaults must come before the registry reads, which overwrite a word only when its value
  // exists.
  t = TintraState{0, 0, 0, kDefaultColour, 0, 0, 0};
  o = OverlayColourState{750, 10000, 0, 10000, 0, 0x1EE11E};
  readInto(adapter, ZT_WSTR("ZTGDW_DisableTintraFunc"), &t.disable);
  readInto(adapter, ZT_WSTR("ZTGDW_TintraMode"), &t.mode);
  readInto(adapter, ZT_WSTR("ZTGDW_TintraLevel"), &t.level);
  readInto(adapter, ZT_WSTR("ZTGDW_TintraColor"), &t.colour);
  readInto(adapter, ZT_WSTR("ZTGDW_MedianFilter"), &t.medianFilter);
  readInto(adapter, ZT_WSTR("ZTGDW_CinematicMode"), &t.cinematicMode);
  readInto(adapter, ZT_WSTR("ZTGDW_TonalAdjustment"), &o.tonalAdjustment);
  readInto(adapter, ZT_WSTR("ZTGDW_OverlayDisplayDevice"), &o.displayDevice);
  readInto(adapter, ZT_WSTR("ZTGDW_OverlayBrightness"), &o.brightness);
  readInto(adapter, ZT_WSTR("ZTGDW_OverlayContrast"), &o.contrast);
  readInto(adapter, ZT_WSTR("ZTGDW_OverlayHue"), &o.hue);
  readInto(adapter, ZT_WSTR("ZTGDW_OverlaySaturation"), &o.saturation);
  readInto(adapter, ZT_WSTR("ZTGDW_NonlinearScaling"), &t.nonlinearScaling);
}

NTSTATUS ZtgEscTintraDispatch(AdapterContext* adapter, UtilEscape* header) {
  // A null address counts as length 0, so the length checks below also keep null buffers from
  // being used.
  const uint32_t inBytes = header->input ? header->inputLength : 0;
  const uint32_t outBytes = header->output ? header->outputLength : 0;
  if (inBytes < 4) return STATUS_INVALID_PARAMETER;
  const auto* in = static_cast<const uint32_t*>(userAddress(header->input));
  auto* out = static_cast<uint32_t*>(userAddress(header->output));
  const uint32_t sub = in[0];
  TintraState& t = adapter->control.tintra;
  switch (sub) {
    case 0:
    case 1:
    case 5:
      // These calls write without a further check, so their minimum is set here: 4 bytes, or 16
      // for sub 5.
      if (outBytes <= (sub == 5 ? 15u : 3u)) {
        header->outputLength = 0;
        return STATUS_BUFFER_TOO_SMALL;
      }
      break;
    default: break;
  }
  switch (sub) {
    case 0:
      out[0] = capabilityWord(adapter);
      header->outputLength = 4;
      return STATUS_SUCCESS;
    case 1: {
      if (inBytes < 8) return kStatusNotImplemented;
      const uint32_t effect = in[1];
      if (effect == kColourEffect) {
        // In memory order the third byte is the limited one: read as a little-endian word this is
        // 0xFFBCFFFF, with 188 in bits 16 to 23.
        const uint8_t largest[4] = {255, 255, 188, 255};
        std::memcpy(out, largest, sizeof(largest));
      } else {
        const int32_t level = largestLevel(effect);
        out[0] = level < 0 ? 0 : static_cast<uint32_t>(level);
      }
      header->outputLength = 4;
      return STATUS_SUCCESS;
    }
    case 2:
      if (inBytes < 12) return kStatusNotImplemented;
      header->outputLength = 0;
      return setOneEffect(adapter, in[1], in[2]) ? STATUS_SUCCESS : kStatusNotImplemented;
    case 3:
      // Nothing is written to an output too short for both words.
      if (outBytes < 8) return kStatusNotImplemented;
      out[0] = t.mode;
      // The colour is answered only when its effect stands alone; with mode 0x410 the second word
      // is the level.
      out[1] = t.mode == kColourEffect ? t.colour : t.level;
      header->outputLength = 8;
      return STATUS_SUCCESS;
    case 4: {
      // Refusing short input first keeps inBytes - 8 from wrapping below. An input of 24 bytes
      // then admits (24 - 8) / 8 = 2 pairs, and dividing avoids the overflow that 8 * count could
      // have.
      if (inBytes < 8) return kStatusNotImplemented;
      const uint32_t count = in[1];
      // Every pair must lie inside the input.
      if (count > (inBytes - 8) / 8) return kStatusNotImplemented;
      header->outputLength = 0;
      return setSeveralEffects(adapter, in + 2, count) ? STATUS_SUCCESS : kStatusNotImplemented;
    }
    case 5: return currentEffects(adapter, header, out, outBytes);
    case 6:
    case 7:
    case 8: return kStatusNotImplemented;
    default:
      ZTG_PRINT(1, "We currently can't support escape call 0x%d in ZtgEscTintraDispatch\n", sub);
      return STATUS_INVALID_PARAMETER;
  }
}
