// The 3D-settings escape and the stereo escape of the control utility: the
// Direct3D and OpenGL switches the 3D drivers read from the adapter's
// registry key when they start, the multi-GPU and surround choices, the
// GPU-load display and the stereo parameters. The profile sub-commands of
// the 3D-settings escape live in config3d_profiles.cpp. The escape DDI has
// checked the header's buffers for the calling process; each sub-command
// checks the words it reads and the reply it writes before touching either.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"

namespace {

// Serves two control-utility escapes that take a sub-command number in the first input word and
// answer in 32-bit words. The 3D-settings escape hands numbers 71 to 82 on, then searches a table
// for plain switch reads and writes, and leaves the rest to a switch statement. The stereo escape
// works from a table of ten parameters. Settings live in the registry, apart from stereo state
// bits in the adapter's shared block. The word helpers check no bounds, so length tests must come
// first. Buffer addresses arrive as 32-bit numbers and are widened here.
void* userAddress(uint32_t address) { return reinterpret_cast<void*>(static_cast<uintptr_t>(address)); }
// A missing buffer counts as length 0, so one length test covers both a null address and a short
// buffer.
uint32_t inLength(const UtilEscape* h) { return h->input ? h->inputLength : 0; }
uint32_t outLength(const UtilEscape* h) { return h->output ? h->outputLength : 0; }
// The index counts words, so the caller must have checked for at least 4 * (i + 1) bytes. Copying
// bytes avoids any need for the buffer to be aligned.
uint32_t inWord(const UtilEscape* h, uint32_t i) {
  uint32_t v = 0;
  std::memcpy(&v, static_cast<const uint8_t*>(userAddress(h->input)) + 4 * i, sizeof(v));
  return v;
}
void outWord(const UtilEscape* h, uint32_t i, uint32_t v) {
  std::memcpy(static_cast<uint8_t*>(userAddress(h->output)) + 4 * i, &v, sizeof(v));
}

bool readDword(AdapterContext* adapter, PCWSTR name, ULONG* value) {
  return ZtgmRegQueryDword(adapter, name, value) == 0;
}
bool writeDword(AdapterContext* adapter, PCWSTR name, ULONG value) {
  return NT_SUCCESS(ZtgmRegSetValue(adapter, name, &value, sizeof(value)));
}

// ---------------------------------------------------------------- switches
struct SwitchRow {
  // The name of the registry value, not its content.
  PCWSTR value;
  // Answered when the registry value cannot be read, and written back by the reset, sub-command 4.
  uint32_t defaultValue;
};
// Switches 1 to 7 are the Direct3D driver's, 8 to 10 the OpenGL driver's.
const SwitchRow kSwitches[11] = {
    {nullptr, 0},
    {ZT_WSTR("ZTGDW_ForceVSyncOn"), 0x80000000u},
    {ZT_WSTR("ZTGDW_DAutoClear"), 0x40000000u},
    {ZT_WSTR("ZTGDW_ZAutoClear"), 0x40000000u},
    {ZT_WSTR("ZTGDW_D3D_MultiSampleCount"), 0x80000000u},
    {ZT_WSTR("ZTGDW_D3D_AnisotropicFilter"), 0x80000000u},
    {ZT_WSTR("ZTGDW_D3D_MipmapLOD"), 0x40000000u},
    {ZT_WSTR("ZTGDW_D3D_ForceZDepth"), 0x80000000u},
    {ZT_WSTR("ZTGDW_OGL_VSYNC"), 0x80000000u},
    {ZT_WSTR("ZTGDW_OGL_MipmapLOD"), 0x40000000u},
    {ZT_WSTR("ZTGDW_OGL_AnisotropicFilter"), 0x80000000u},
};

// The index must be 1 to 10, as row 0 has no name. A stored 0 counts as a real setting and does
// not bring back the default.
uint32_t switchValue(AdapterContext* adapter, uint32_t index) {
  ULONG v = 0;
  return readDword(adapter, kSwitches[index].value, &v) ? v : kSwitches[index].defaultValue;
}

constexpr uint32_t kFlagD3d = 1;
constexpr uint32_t kFlagOgl = 2;

// A switch sub-command: a read answers {kind, value, extra...}, a write
// stores w2. `d3d`/`ogl` name the switch each flag selects (0: none); bit 0
// wins when both are set. `early` is how many reply words (kind first, then
// the extra words) are written before the flags are looked at.
struct SwitchCommand {
  uint32_t sub;
  bool write;
  uint32_t d3d;
  uint32_t ogl;
  uint32_t kind;
  // Write rows keep 0 here, so their output length test passes with no output buffer.
  uint32_t replyWords;  // reads: kind, value and the extra words
  uint32_t extra[2];    // words 2 and 3 of the reply
  bool early;           // kind and extras go in before the flag test
};
// Each even number reads a switch and the next odd number writes the same one. For example, 24
// with flag 2 selects OpenGL switch 10 and replies {6, value, 0x80007FFF}; 25 with flag 2 stores
// word 2 into that switch.
constexpr SwitchCommand kSwitchCommands[] = {
    {10, false, 1, 8, 2, 2, {0, 0}, false},
    {11, true, 1, 8, 0, 0, {0, 0}, false},
    {14, false, 2, 0, 1, 2, {0, 0}, false},
    {15, true, 2, 0, 0, 0, {0, 0}, false},
    {16, false, 3, 0, 1, 2, {0, 0}, false},
    {17, true, 3, 0, 0, 0, {0, 0}, false},
    {22, false, 4, 0, 6, 3, {0x80000045u, 0}, true},
    {23, true, 4, 0, 0, 0, {0, 0}, false},
    {24, false, 5, 10, 6, 3, {0x80007FFFu, 0}, true},
    {25, true, 5, 10, 0, 0, {0, 0}, false},
    {30, false, 6, 9, 5, 4, {0, 8}, false},
    {31, true, 6, 9, 0, 0, {0, 0}, false},
    {32, false, 7, 0, 6, 3, {0x80000007u, 0}, true},
    {33, true, 7, 0, 0, 0, {0, 0}, false},
};

NTSTATUS runSwitchCommand(AdapterContext* adapter, UtilEscape* h, const SwitchCommand& c) {
  // A read needs the sub-command and the flags; a write needs the new value as a third word.
  if (inLength(h) < (c.write ? 12u : 8u)) return STATUS_INVALID_PARAMETER;
  if (outLength(h) < 4 * c.replyWords) return STATUS_BUFFER_TOO_SMALL;
  const uint32_t flags = inWord(h, 1);
  // These rows answer in part even when the flags select nothing: sub-command 22 with flags 0
  // writes 6 to word 0 and 0x80000045 to word 2, leaves word 1 alone and fails.
  if (!c.write && c.early) {
    outWord(h, 0, c.kind);
    for (uint32_t i = 2; i < c.replyWords; ++i) outWord(h, i, c.extra[i - 2]);
  }
  uint32_t index = 0;
  if (flags & kFlagD3d) index = c.d3d;
  else if (flags & kFlagOgl) index = c.ogl;
  // Reached with neither flag set, or with only the OpenGL flag on a switch that has no OpenGL
  // counterpart, such as sub-command 14 with flags 2.
  if (index == 0) return STATUS_UNSUCCESSFUL;
  if (c.write) return writeDword(adapter, kSwitches[index].value, inWord(h, 2)) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
  outWord(h, 0, c.kind);
  outWord(h, 1, switchValue(adapter, index));
  for (uint32_t i = 2; i < c.replyWords; ++i) outWord(h, i, c.extra[i - 2]);
  return STATUS_SUCCESS;
}

// The reply is all or nothing: if it does not fit, no word is written and the header's length
// stays as it was.
NTSTATUS replyWords(UtilEscape* h, const uint32_t* words, uint32_t count, bool setLength) {
  if (outLength(h) < 4 * count) return STATUS_BUFFER_TOO_SMALL;
  for (uint32_t i = 0; i < count; ++i) outWord(h, i, words[i]);
  if (setLength) h->outputLength = 4 * count;
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- linked adapters and surround
constexpr uint32_t kSurroundToggle = 0x400;

// The adapters of this adapter's linked set, in chain order; the count.
uint32_t linkedSet(AdapterContext* adapter, AdapterContext* members[2]) {
  // Cleared first, so a set of fewer than two leaves null entries that callers can test.
  members[0] = members[1] = nullptr;
  if (!adapter->linked) return 0;
  uint32_t count = 0;
  // Every linked adapter in the chain is counted, up to 8, but only the first two are stored. A
  // count above 2 therefore does not mean more usable entries.
  for (AdapterContext* a = AdapterChain.head; a && count < 8; a = a->chainNext) {
    if (!a->linked) continue;
    if (count < 2) members[count] = a;
    ++count;
  }
  return count;
}

NTSTATUS multiGpuAvailability(AdapterContext* adapter, UtilEscape* h) {
  if (outLength(h) < 4) return STATUS_BUFFER_TOO_SMALL;
  AdapterContext* members[2];
  const uint32_t linkedCount = linkedSet(adapter, members);
  // The other road (identical chained adapters enabled through
  // "ZTGDW_MultiG_Enable_In_Utility") needs the bus link code and the
  // multi-GPU support flag, which the adapter record does not keep: only a
  // linked set makes multi-GPU available here.
  const bool available = linkedCount >= 2;
  // This value goes out both when multi-GPU is unavailable and when the OS version is 0x601 or
  // higher; only the returned status tells the two apart.
  uint32_t reply = 2;
  if (available && adapter->osVersion < 0x601) {
    reply = 0x11;
    AdapterContext* other = members[0] == adapter ? members[1] : members[0];
    // The device field is a bit mask, so the bit count is the number of devices. With masks 0x3
    // here and 0x4 on the other adapter the counts are 2 and 1, and the reply becomes 0x11 + 0x400
    // = 0x411.
    const uint32_t mine = __builtin_popcount(adapter->connectedDevices);
    const uint32_t theirs = other ? __builtin_popcount(other->connectedDevices) : 0;
    if (mine == 2 && theirs >= 1) reply += 0x400;
  }
  // The word is written before a failure is returned, so the caller gets a reply in either case.
  outWord(h, 0, reply);
  return available ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS toggleSurround(AdapterContext* adapter) {
  AdapterContext* members[2];
  if (linkedSet(adapter, members) < 2 || !members[0] || !members[1]) return STATUS_UNSUCCESSFUL;
  // Only surround that is on with exactly three views is switched off, to mode 0 with 1 view. Any
  // other state, including on with a different count, goes to mode 1 with 3 views. The choice
  // rests on the adapter record, while the change goes to the registry.
  const bool onWithThree = adapter->surroundingViewOn && adapter->surroundingViewCount == 3;
  const ULONG mode = onWithThree ? 0 : 1;
  const ULONG views = onWithThree ? 1 : 3;
  bool ok = true;
  for (AdapterContext* a : members) {
    // The write stands before the && so that it is tried even after an earlier failure; the other
    // order would skip the remaining values and leave the two adapters further apart.
    ok = writeDword(a, ZT_WSTR("ZTGDW_SurroundingModes"), mode) && ok;
    ok = writeDword(a, ZT_WSTR("ZTGDW_NumberOfSurroundingView"), views) && ok;
  }
  return ok ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// ---------------------------------------------------------------- GPU-load display
NTSTATUS gpuLoadQuery(AdapterContext* adapter, UtilEscape* h) {
  if (outLength(h) < 4) return STATUS_BUFFER_TOO_SMALL;
  ULONG word = 0;
  if (!readDword(adapter, ZT_WSTR("ZTGDW_GPULOAD_Enable"), &word)) word = 0;
  ULONG position = 0xFFFFFFFFu;
  // Positions 0 to 3 add 0x10, 0x20, 0x40 or 0x80, and a missing or larger value adds nothing.
  // Sizes 0 to 2 add 0x100 to 0x400 in the same way. Enable 1, position 2 and size 1 give 1 + 0x40
  // + 0x200 = 0x241.
  if (readDword(adapter, ZT_WSTR("ZTGDW_GPULOAD_Position"), &position) && position <= 3) word += 0x10u << position;
  ULONG size = 0xFFFFFFFFu;
  if (readDword(adapter, ZT_WSTR("ZTGDW_GPULOAD_GraphSize"), &size) && size <= 2) word += 0x100u << size;
  outWord(h, 0, word);
  return STATUS_SUCCESS;
}

NTSTATUS gpuLoadStore(AdapterContext* adapter, UtilEscape* h) {
  // All four words are required, even when the request only turns the display off.
  if (inLength(h) < 16) return STATUS_INVALID_PARAMETER;
  const uint32_t enable = inWord(h, 1);
  bool ok = writeDword(adapter, ZT_WSTR("ZTGDW_GPULOAD_Enable"), enable);
  // Turning the display off leaves the stored position and size alone, so they are still there
  // when it is turned on again.
  if (enable != 0) {
    int32_t position = -1;
    // These input codes differ from the bits the query reports: 0x400 is stored as position 2,
    // which the query returns as 0x40. A queried word cannot simply be sent back.
    switch (inWord(h, 2)) {
      case 0x10: position = 0; break;
      case 0x40: position = 1; break;
      case 0x400: position = 2; break;
      case 0x1000: position = 3; break;
      default: break;
    }
    // An unknown code leaves the stored position as it was and does not make the request fail.
    if (position >= 0) ok = writeDword(adapter, ZT_WSTR("ZTGDW_GPULOAD_Position"), position) && ok;
    int32_t size = -1;
    switch (inWord(h, 3)) {
      case 0x10: size = 0; break;
      case 0x20: size = 1; break;
      case 0x40: size = 2; break;
      default: break;
    }
    if (size >= 0) ok = writeDword(adapter, ZT_WSTR("ZTGDW_GPULOAD_GraphSize"), size) && ok;
  }
  return ok ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// ---------------------------------------------------------------- stereo
constexpr uint32_t kStereoParameters = 10;
constexpr uint32_t kStereoStateWord = 32 / 4;  // word of the adapter's shared block
constexpr uint32_t kStereoStateId = 0xFFFFFFFEu;
// The IEEE 754 single-precision patterns of 1.0 and -1.0, compared as integers so that no
// floating-point code runs here.
constexpr uint32_t kPlusOne = 0x3F800000u;
constexpr uint32_t kMinusOne = 0xBF800000u;

struct StereoRow {
  // Kind 0 restricts the answer to the listed values; the other kinds return whatever is stored.
  uint32_t kind;
  uint32_t allowedCount;
  uint32_t allowed[4];
  PCWSTR value;
  // The default answers sub-command 4, while the field after it is what sub-command 5 gives when
  // nothing usable is stored. They differ only in the last row, 8 against 9.
  uint32_t defaultValue;
  uint32_t missing;
};
const StereoRow kStereo[kStereoParameters] = {
    {0, 2, {12, 13}, ZT_WSTR("ZTGDW_StereoDisplayEnable"), 13, 13},
    {0, 4, {14, 15, 16, 17}, ZT_WSTR("ZTGDW_StereoDisplayType"), 14, 14},
    {1, 0, {}, ZT_WSTR("ZTGDW_StereoSeparateMaxX"), 0x3E99999Au, 0x3E99999Au},
    {1, 0, {}, ZT_WSTR("ZTGDW_StereoDepthStart"), 0x3F000000u, 0x3F000000u},
    {1, 0, {}, ZT_WSTR("ZTGDW_StereoDepthStart_Min"), 0, 0},
    {1, 0, {}, ZT_WSTR("ZTGDW_StereoDepthStart_Max"), 0x3F7D70A4u, 0x3F7D70A4u},
    {1, 0, {}, ZT_WSTR("ZTGDW_StereoDepthEnd"), 0x3F800000u, 0x3F800000u},
    {1, 0, {}, ZT_WSTR("ZTGDW_StereoDepthEnd_Min"), 0x3C23D70Au, 0x3C23D70Au},
    {1, 0, {}, ZT_WSTR("ZTGDW_StereoDepthEnd_Max"), 0x3F800000u, 0x3F800000u},
    {2, 0, {}, ZT_WSTR("ZTGDW_StereoExperienceIndex"), 8, 9},
};

// The current value of a parameter: a listed parameter answers a stored
// value only when it is one of its other listed values.
uint32_t stereoCurrent(AdapterContext* adapter, uint32_t index) {
  const StereoRow& row = kStereo[index];
  ULONG v = 0;
  if (!readDword(adapter, row.value, &v)) return row.missing;
  if (row.kind != 0) return v;
  for (uint32_t i = 0; i < row.allowedCount; ++i)
    if (row.allowed[i] == v) return v;
  // A stored value outside the list counts as not set: 99 under parameter 0 answers 13.
  return row.missing;
}

NTSTATUS stereoState(AdapterContext* adapter, uint32_t which, uint32_t value) {
  uint32_t set = 0;
  uint32_t clear = 0;
  switch (which) {
    // Bit 0 is set whatever the value holds.
    case 0: set = 1u << 0; break;
    case 2:
    case 3:
    case 6: {
      // Each of these selectors owns a pair of bits, the lower for plus one and the upper for
      // minus one. Selector 3 with plus one sets bit 4 and clears bit 5; minus one does the
      // reverse. Any other value leaves both masks 0, so the word is not touched and the call
      // still succeeds.
      const uint32_t low = which == 2 ? 2 : which == 3 ? 4 : 6;
      if (value == kPlusOne) set = 1u << low, clear = 1u << (low + 1);
      else if (value == kMinusOne) set = 1u << (low + 1), clear = 1u << low;
      break;
    }
    default: return STATUS_INVALID_PARAMETER;
  }
  // Tested after the selector, so a bad selector is reported as an invalid parameter even without
  // a shared block.
  if (!adapter->shareInfo) return STATUS_UNSUCCESSFUL;
  if (set | clear) {
    uint32_t& word = adapter->shareInfo[kStereoStateWord];
    // Clearing before setting keeps the two bits of a pair from both being on, and all other bits
    // of the shared word survive.
    word = (word & ~clear) | set;
  }
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS ZtgEscConfig3D(AdapterContext* adapter, UtilEscape* h) {
  if (inLength(h) < 4) return STATUS_INVALID_PARAMETER;
  const uint32_t sub = inWord(h, 0);
  // Routed before the input length is checked further, so the profile code has to test its own
  // words.
  if (sub >= 71 && sub <= 82) return ZtgEscConfig3DProfile(adapter, h);
  for (const SwitchCommand& c : kSwitchCommands)
    if (c.sub == sub) return runSwitchCommand(adapter, h, c);
  switch (sub) {
    case 0: {
      static const uint32_t kReply[] = {0x8003, 1, 1, 3};
      return replyWords(h, kReply, 4, true);
    }
    case 1: {
      if (inLength(h) < 8) return STATUS_INVALID_PARAMETER;
      if (outLength(h) < 12) return STATUS_BUFFER_TOO_SMALL;
      const uint32_t flags = inWord(h, 1);
      static const uint32_t kD3d[] = {0x95, 0x50C, 0};
      static const uint32_t kOgl[] = {5, 0x400, 0};
      if (flags & kFlagD3d) return replyWords(h, kD3d, 3, true);
      if (flags & kFlagOgl) return replyWords(h, kOgl, 3, true);
      return STATUS_UNSUCCESSFUL;
    }
    case 4: {
      if (inLength(h) < 8) return STATUS_INVALID_PARAMETER;
      const uint32_t flags = inWord(h, 1);
      uint32_t first = 0;
      uint32_t last = 0;
      // With both flags set only the Direct3D switches are reset; the OpenGL ones need a request
      // of their own.
      if (flags & kFlagD3d) first = 1, last = 7;
      else if (flags & kFlagOgl) first = 8, last = 10;
      else return STATUS_UNSUCCESSFUL;
      // A reset succeeds whatever the writes return.
      for (uint32_t i = first; i <= last; ++i) writeDword(adapter, kSwitches[i].value, kSwitches[i].defaultValue);
      return STATUS_SUCCESS;
    }
    case 20: {
      if (inLength(h) < 8) return STATUS_INVALID_PARAMETER;
      if (outLength(h) < 8) return STATUS_BUFFER_TOO_SMALL;
      // Word 0 goes out before the flag test, as with the early rows of the switch table, so a
      // failed request still carries it.
      outWord(h, 0, 6);
      if (!(inWord(h, 1) & kFlagD3d)) return STATUS_UNSUCCESSFUL;
      outWord(h, 1, 1);
      return STATUS_SUCCESS;
    }
    case 100: return multiGpuAvailability(adapter, h);
    case 101: {
      AdapterContext* members[2];
      // Without a linked set this succeeds with no reply at all, and a short output buffer does
      // not matter because its test comes later.
      if (linkedSet(adapter, members) < 2) return STATUS_SUCCESS;
      if (outLength(h) < 8) return STATUS_BUFFER_TOO_SMALL;
      outWord(h, 0, 16);
      ULONG mode = 0;
      // Word 1 is written only when a mode is stored; otherwise the caller gets word 0 alone,
      // still with success. A stored mode of 1 with three surround views active is reported as
      // 0x401.
      if (readDword(adapter, ZT_WSTR("ZTGDW_DEFAULT_MULTIG_MODE"), &mode)) {
        if (adapter->surroundingViewOn && adapter->surroundingViewCount > 2) mode += 0x400;
        outWord(h, 1, mode);
      }
      return STATUS_SUCCESS;
    }
    case 102: {
      if (inLength(h) < 8) return STATUS_INVALID_PARAMETER;
      const uint32_t w1 = inWord(h, 1);
      // This value is a request to toggle and is never stored as a mode.
      if (w1 == kSurroundToggle) return toggleSurround(adapter);
      if (w1 == 0) return STATUS_UNSUCCESSFUL;
      writeDword(adapter, ZT_WSTR("ZTGDW_DEFAULT_MULTIG_MODE"), w1);
      return STATUS_SUCCESS;
    }
    case 103: {
      if (outLength(h) < 8) return STATUS_BUFFER_TOO_SMALL;
      ULONG output = 0;
      // The registry is read before any word goes out, so a missing value leaves the output buffer
      // unchanged.
      if (!readDword(adapter, ZT_WSTR("ZTGDW_DEFAULT_MULTIG_OUTPUT"), &output)) return STATUS_UNSUCCESSFUL;
      outWord(h, 0, 2);
      outWord(h, 1, output);
      return STATUS_SUCCESS;
    }
    case 104: {
      if (inLength(h) < 8) return STATUS_INVALID_PARAMETER;
      const uint32_t w1 = inWord(h, 1);
      if (w1 > 1) return STATUS_UNSUCCESSFUL;
      return writeDword(adapter, ZT_WSTR("ZTGDW_DEFAULT_MULTIG_OUTPUT"), w1) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    }
    case 105: {
      static const uint32_t kReply[] = {0x1451, 0x70};
      // The last argument keeps the header's output length as the caller set it, unlike the
      // replies to sub-commands 0 and 1.
      return replyWords(h, kReply, 2, false);
    }
    case 106: return gpuLoadQuery(adapter, h);
    case 107: return gpuLoadStore(adapter, h);
    default: return STATUS_INVALID_PARAMETER;
  }
}

NTSTATUS ZtgEscStereoSettings(AdapterContext* adapter, UtilEscape* h) {
  if (inLength(h) < 4) return STATUS_INVALID_PARAMETER;
  const uint32_t sub = inWord(h, 0);
  const uint32_t in = inLength(h);
  // Taken once at the start, because replies overwrite the length in the header while the checks
  // need the size the caller gave.
  const uint32_t out = outLength(h);
  auto reply4 = [&](uint32_t v) {
    if (out < 4) return STATUS_BUFFER_TOO_SMALL;
    outWord(h, 0, v);
    h->outputLength = 4;
    return STATUS_SUCCESS;
  };
  switch (sub) {
    case 0:
    case 7: return reply4(1);
    case 8: return reply4(0xFFFFFFFFu);
    case 1:
    case 2:
    case 3: {
      if (in < 8) return STATUS_INVALID_PARAMETER;
      const uint32_t id = inWord(h, 1);
      if (id >= kStereoParameters) return STATUS_INVALID_PARAMETER;
      const StereoRow& row = kStereo[id];
      if (sub == 1) return reply4(row.kind);
      if (sub == 2) return reply4(row.allowedCount);
      // A parameter without a list needs no output buffer and reports a length of 0.
      if (out < 4 * row.allowedCount) return STATUS_BUFFER_TOO_SMALL;
      for (uint32_t i = 0; i < row.allowedCount; ++i) outWord(h, i, row.allowed[i]);
      h->outputLength = 4 * row.allowedCount;
      return STATUS_SUCCESS;
    }
    case 4: {
      if (in < 12) return STATUS_INVALID_PARAMETER;
      const uint32_t index = inWord(h, 2);
      if (index >= kStereoParameters) {
        // The caller gets all ones in word 0 along with the error, but a buffer too small for that
        // word is reported first.
        const NTSTATUS st = reply4(0xFFFFFFFFu);
        return st == STATUS_SUCCESS ? STATUS_INVALID_PARAMETER : st;
      }
      return reply4(kStereo[index].defaultValue);
    }
    case 5: {
      if (in < 12) return STATUS_INVALID_PARAMETER;
      const uint32_t index = inWord(h, 2);
      if (index >= kStereoParameters) {
        if (out < 4) return STATUS_BUFFER_TOO_SMALL;
        // Unlike sub-command 4, the length is set here without writing a word.
        h->outputLength = 4;
        return STATUS_INVALID_PARAMETER;
      }
      return reply4(stereoCurrent(adapter, index));
    }
    case 6: {
      if (in < 16) return STATUS_INVALID_PARAMETER;
      // Set before the remaining checks, so failures past this point also report an empty reply.
      h->outputLength = 0;
      const uint32_t id = inWord(h, 1);
      const uint32_t which = inWord(h, 2);
      const uint32_t value = inWord(h, 3);
      // This id turns the request into a change of state bits in the shared block; with any other
      // id, word 2 picks the registry value to write.
      if (id == kStereoStateId) return stereoState(adapter, which, value);
      if (which >= kStereoParameters) return STATUS_INVALID_PARAMETER;
      // The value is stored without a look at the allowed list; stereoCurrent filters unlisted
      // values when they are read back.
      return writeDword(adapter, kStereo[which].value, value) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
    }
    case 9:
      if (in < 2564) return STATUS_INVALID_PARAMETER;
      return reply4(0);
    case 10:
      if (in < 8) return STATUS_INVALID_PARAMETER;
      h->outputLength = 0;
      return STATUS_SUCCESS;
    case 11: {
      if (in < 8) return STATUS_INVALID_PARAMETER;
      // The count is widened so that the products below cannot wrap. In 32 bits a count of
      // 0x40000000 would make 4 * count zero and an 8-byte input would pass.
      const uint64_t count = inWord(h, 1);
      if (in < 8 + 4 * count) return STATUS_INVALID_PARAMETER;
      // Only the room is checked here and nothing is written: a count of 3 needs 20 input bytes
      // and 7680 output bytes.
      return out >= 2560 * count ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
    }
    default: return STATUS_INVALID_PARAMETER;
  }
}

NTSTATUS ZtgEscStereo(AdapterContext* adapter, UtilEscape* header) { return ZtgEscStereoSettings(adapter, header); }
