// The chip rendering layer's ready-made state blocks.
#include "chip/cil_state_blocks.h"

#include <cstring>

#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "cil/profile_lookup.h"

namespace zticd {

namespace {

// The device's prepared control words by number.
enum : uint32_t {
  kCw1408 = 21,
  kCw1804 = 22,
  kCw1803 = 24,
  kCw1808 = 25,
  kCw1c04 = 26,
  kCw1c03 = 28,
};

constexpr uint32_t kWriteHeader = 0x25000000;

// Bits 16 and up hold the count less one, so count must be at least 1. Two registers at 0x1800
// give 0x25011800. Bit 0 marks the masked form, in which each register takes a value and a mask.
constexpr uint32_t header(uint32_t address, uint32_t count, bool masked = false) {
  return kWriteHeader | (count - 1) << 16 | (address & 0x7FFCu) | (masked ? 1u : 0u);
}

bool family9(const CilDevice* d) { return d->clientKind == 0x90000 || d->clientKind == 0x90001; }
bool familyA4(const CilDevice* d) { return d->clientKind == 0xA0000 || d->clientKind == 0x40000; }
// Missing caps read as no capability, and below a missing profile reads as id 0.
uint32_t capsOf(const CilDevice* d) { return d->caps ? d->caps->flags : 0; }
uint32_t profileIdOf(const CilDevice* d) { return d->profile ? d->profile->ruleId : 0; }

// Holds a plain position without an end, so the target needs enough room. The caller's own cursor
// does not move until it is set from `at`.
struct Writer {
  uint32_t* at;
  void put(uint32_t w) { *at++ = w; }
  void one(uint32_t address, uint32_t value) {
    put(header(address, 1));
    put(value);
  }
  // The value comes before the mask; bits outside the mask keep their register contents.
  void masked(uint32_t address, uint32_t value, uint32_t mask) {
    put(header(address, 1, true));
    put(value);
    put(mask);
  }
  void zeros(uint32_t address, uint32_t count) {
    put(header(address, count));
    for (uint32_t i = 0; i < count; ++i) put(0);
  }
};

// Execution-unit assignment words A and B from the four nibbles of
// ZTGDW_EuConfigMask.
void euAssignment(uint32_t config, uint32_t* a, uint32_t* b) {
  // Used where a nibble is 0. A config of 0 gives A = 0xA4 from these defaults and B = 0xAA.
  static const uint32_t kDefaults[4] = {0, 1, 2, 2};
  *a = 0;
  *b = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    // Nibbles 1 to 4 select 0 to 3 in A. In B a 4 gives 0, a 0 gives 2 and other values give 1.
    const uint32_t nibble = config >> (4 * k) & 0xF;
    *a |= ((nibble ? nibble - 1 : kDefaults[k]) & 3) << (2 * k);
    *b |= (nibble == 0 ? 2u : nibble == 4 ? 0u : 1u) << (2 * k);
  }
}

// Copies `count` bits from bit `from` to bit `to`.
uint32_t copyBits(uint32_t w, uint32_t from, uint32_t to, uint32_t count) {
  // count must be below 32 for the shift. The source bits stay in place; only the target field is
  // replaced.
  const uint32_t mask = (1u << count) - 1;
  return (w & ~(mask << to)) | ((w >> from) & mask) << to;
}

uint32_t textureUnitWord(const CilDevice* d) {
  const bool revision = d->familyIdWord == 0x40002;
  uint32_t w = 0x08140400;
  if (!familyA4(d) && !revision) w |= 1;
  if (d->clientKind == 0xA0000) w |= 1u << 9;
  // Five bits of the setting replace bits 3-7 of the base word.
  w = (w & ~0xF8u) | (d->settings.ZTGDW_AF_Ratio_Count & 0x1F) << 3;
  const uint64_t p1 = cilProfileSwitchWord(d, 1);
  // Makes bit 10 follow bit 11 and bits 14-15 follow bits 16-17, as they stand at this point; the
  // steps below may overwrite them.
  if (p1 & 0x1000) w = copyBits(copyBits(w, 11, 10, 1), 16, 14, 2);
  if (cilProfileSwitchWord(d, 4) & 0x1) w |= 1u << 11;
  if (p1 & 0x2000) w = (w & ~(1u << 15 | 1u << 17)) | 0x14C00;
  // Runs last, so this chip's values win over the profile switches. The source fields are set
  // first and then copied down: bits 11, 16, 13 and 20 end up repeated in bits 10, 14, 12 and 18.
  if (revision) {
    w = (w & ~(1u << 17 | 1u << 21)) | 0x112800;
    w = copyBits(w, 11, 10, 1);
    w = copyBits(w, 16, 14, 2);
    w = copyBits(w, 13, 12, 1);
    w = copyBits(w, 20, 18, 2);
  }
  return w;
}

// Rows 8-31 of the sampling table's first variant.
constexpr uint32_t kSamplingRows[24] = {
    0x40eee2b0, 0x40ddd3b0, 0x4fbbb4b0, 0x4faaa5b0, 0x40aaa6b0, 0x409997b0, 0x4f8887b0, 0x408888b0,
    0x40777290, 0x4e666390, 0x40666490, 0x4e555590, 0x40555100, 0x4f444200, 0x4f444200, 0x40444400,
    0x4e333208, 0x48333308, 0x4033310c, 0x47322214, 0x4e22210e, 0x4e22210e, 0x4022220f, 0x4022220f,
};
constexpr uint32_t kSamplingFill = 0x400000c0;

// Rows 0-7 are computed in steps of 0x08000000; row 7 gives 0x400000c0, the same value as
// kSamplingFill.
uint32_t firstVariantRow(uint32_t row) { return row < 8 ? 0x080000c0u + row * 0x08000000u : kSamplingRows[row - 8]; }

// Fills 128 dwords, 32 rows of four, without moving the caller's position.
void samplingTable(const CilDevice* d, uint32_t* table) {
  const bool first = (cilProfileSwitchWord(d, 1) & 0x20000) != 0;
  for (uint32_t row = 0; row < 32; ++row) {
    uint32_t* r = table + 4 * row;
    const uint32_t a = firstVariantRow(row);
    // The first eight rows are the same in both variants.
    if (first || row < 8) {
      r[0] = r[1] = r[2] = r[3] = a;
      continue;
    }
    const uint32_t b = row == 25 ? 0x40333408u : row == 27 ? 0x4f22230cu : a;
    r[0] = r[1] = b;
    // The third column trails the first variant by 8 rows and the fourth by 16: row 24 takes rows
    // 16 and 8. Where no such row from the table exists, the fill value stands in.
    r[2] = row < 16 ? kSamplingFill : firstVariantRow(row - 8);
    r[3] = row < 24 ? kSamplingFill : firstVariantRow(row - 16);
  }
}

uint32_t bit(uint32_t w, uint32_t n) { return w >> n & 1; }

}  // namespace

uint64_t cilProfileSwitchWord(const CilDevice* device, uint32_t n) {
  const ProfileRecord* p = device->profile;
  // n counts from 1; the check also keeps n - 1 from wrapping at 0.
  if (!p || n < 1) return 0;
  // Switch word n sits at value bytes 4 + 8 (n - 1).
  const uint32_t offset = 4 + 8 * (n - 1);
  // Word 2 lies in bytes 12-19 and needs at least 20 value bytes. Shorter records read as 0, that
  // is, with all switches of the word off.
  if (p->valueByteCount < offset + 8) return 0;
  uint64_t word = 0;
  // Copied bytewise because offset 4 is not aligned for a 64-bit read.
  std::memcpy(&word, profileRecordValues(p) + offset, 8);
  return word;
}

void cilWriteInitialState(CilDevice* device, uint32_t** cursor) {
  // Must run before start is taken, since it gets the cursor and may add words of its own.
  cilEmitPendingSync(device, cursor);
  uint32_t* start = *cursor;
  // The block has a fixed size. Clearing it first leaves zeros wherever a conditional part below
  // is not written.
  std::memset(start, 0, kCilInitialStateDwords * sizeof(uint32_t));
  const CilSettings& s = device->settings;
  const bool contextSwitch = s.ZTGDW_DisableHWContextSwitch == 0;
  const uint32_t* cw = device->controlWords;
  Writer w = {start};
  w.one(0x0000, 0x3C + (device->clientKind == 0xA0000 ? 1 : 0));
  w.one(0x5C10, 0);
  w.one(0x0E80, 0x00040400 | (family9(device) ? 0x00400000 : 0));
  w.one(0x0E88, 0x7F000000);
  w.one(0x0E94, contextSwitch ? 0x40 : 0);
  w.one(0x0EF0, 0x1FFF1FFF);
  w.one(0x1008, 1);
  w.one(0x100C, 0x8000 | (familyA4(device) ? 0 : 0x10000000) | (contextSwitch ? 0x80000000 : 0));
  w.one(0x101C, 0);
  w.one(0x1400, 6 | (familyA4(device) ? 0x4000 : 0) | (contextSwitch ? 0x20 : 0));
  w.put(header(0x1800, 2));
  w.put(0);
  w.put(family9(device) ? 0xFFFF : 1);
  w.put(header(0x1808, 3));
  w.put(0x010002AA);
  w.put(0x403DF504);
  w.put(0x01F53C01);
  // The prepared control words go in as they are, between the register writes; their places are
  // part of the fixed layout.
  w.put(cw[kCw1408]);
  w.put(cw[kCw1803]);
  w.one(0x1824, 0);
  w.one(0x1818, 0x1FF3FEE7);
  w.put(cw[kCw1804]);
  w.one(0x1C00, 0x000C2000);
  w.put(cw[kCw1808]);
  w.put(cw[kCw1c03]);
  w.one(0x1C38, 0);
  w.one(0x1C3C, 0x1FF7FEE3);
  w.put(cw[kCw1c04]);
  w.one(0x2000, family9(device) ? 0x00100000 : 0);
  w.one(0x2910, 0x80000000);
  w.one(0x2914, 0);
  w.one(0x294C, 0x003F0000);
  w.one(0x29B0, 0x80000000);
  w.one(0x2A7C, 0x00FF0000);
  w.one(0x2AE0, 0x80000000);
  w.put(header(0x2AE4, 9));
  for (int i = 0; i < 9; ++i) w.put(0xE4E4E4E4);
  uint32_t euA, euB;
  euAssignment(s.ZTGDW_EuConfigMask, &euA, &euB);
  w.one(0x2B80, euA);
  w.one(0x2B88, euB);
  const uint32_t profile = profileIdOf(device);
  uint32_t threads = 0x200;
  if (profile == 76) threads = 0x80;
  // The profile id alone is not enough here: without one of these switch bits the value stays
  // 0x200.
  if (profile == 353 && ((cilProfileSwitchWord(device, 2) & 0x10) || (cilProfileSwitchWord(device, 3) & 0x4)))
    threads = 0x800;
  w.one(0x2B9C, threads);
  w.one(0x2C00, 0x80000000);
  w.one(0x2BB8, 0x55000010);
  w.one(0x2BBC, 0x1FFF1110 | ((s.ZTGDW_DynamicEupPowerManagement & 1) ? 0x80000000 : 0));
  w.one(0x3400, 0x80000000 | (profile == 75 ? 1 : 0));
  w.one(0x343C, 0x003F0000);
  w.one(0x34A0, 0x80000000);
  w.put(header(0x4400, 2));
  w.put(0x12410000);
  w.put(textureUnitWord(device));
  w.one(0x4448, 0x18);
  w.one(0x4880, familyA4(device) ? 4 : 0);
  // Dwords 92-220: the sampling table, or zeros without the adapter's
  // feature bit 2.
  if (device->adapterFeatureWord & 0x4) {
    w.put(header(0x4C00, 128));
    samplingTable(device, w.at);
  }
  // Set from the start of the block, because samplingTable does not advance the writer and the
  // table may be absent. What follows sits at dword 221 either way.
  w.at = start + 221;
  w.one(0x5A08, 0);
  if (cilChipClassOf(device) == kCilChipClass14) w.one(0x7480, s.ZTGDW_IlaDebugMode ? 0x3000 : 0x400);
  *cursor = start + kCilInitialStateDwords;
}

void cilInitContextRegisterBlock(CilDevice* device, uint8_t* block) {
  const bool family4 = device->clientKind == 0x40000;
  const uint16_t flags = family4 ? 0x203 : 0x202;
  // Written with memcpy since the block is a byte array and the field is placed by byte offset.
  std::memcpy(block + kCilLinkageKeyFlagsOffset, &flags, sizeof(flags));
  if (family4) {
    const uint16_t all = 0xFFFF;
    std::memcpy(block + kCilLinkageKeyUnitMaskOffset, &all, sizeof(all));
  }
  auto* start = reinterpret_cast<uint32_t*>(block + kCilContextRegisterHeadBytes);
  Writer w = {start};
  w.zeros(0x2928, 8);
  w.masked(0x2920, 0, 0x03F00000);
  w.zeros(0x2A58, 8);
  w.zeros(0x2A54, 1);
  w.masked(0x2A50, 0, 0x03F00000);
  w.zeros(0x2C38, 32);
  w.zeros(0x2CB8, 32);
  w.zeros(0x2D38, 1);
  w.masked(0x2D3C, 0, 0xFC);
  w.masked(0x0E80, 0, 0x0023FBFF);
  w.masked(0x0E84, 0, 0x60000000);
  w.zeros(0x0E98, 1);
  w.zeros(0x0EB0, 4);
  w.zeros(0x1020, 1);
  w.zeros(0x1004, 1);
  // Sets bits 1-31 and leaves bit 0 as it is, unlike the other masked writes here, which clear
  // their bits.
  w.masked(0x1008, 0xFFFFFFFE, 0xFFFFFFFE);
  w.zeros(0x1028, 2);
  w.masked(0x100C, 0, 0x05FE7FFF);
  w.masked(0x1000, 0, 0x3FE01FFE);
  w.masked(0x2000, 0, 0x01402FFF);
  w.zeros(0x2004, 32);
  // The two group-9 packets: 20 dwords left zero on chip class 14.
  if (cilChipClassOf(device) != kCilChipClass14) {
    w.masked(0x2400, 0, 0x058FFFFF);
    w.zeros(0x2404, 16);
  } else {
    // 3 words for the masked write and 17 for the run of sixteen. They are skipped, not cleared,
    // so the block must come in zero-filled; the offsets behind them stay equal for all chip
    // classes.
    w.at += 20;
  }
  w.masked(0x4448, 0, 0x0001FFFE);
  // Sixteen registers in masked form take 32 words, a value and a mask for each. The mask leaves
  // bits 14 and 15 alone.
  w.put(header(0x4408, 16, true));
  for (int i = 0; i < 16; ++i) {
    w.put(0);
    w.put(0xFFFF3FFF);
  }
  w.zeros(0x4750, 16);
}

void cilBuildDepthStencilBlock(CilDevice* device, CilDepthStencilBlock* block) {
  const CilSettings& s = device->settings;
  const uint32_t chipClass = cilChipClassOf(device);
  const bool class14 = chipClass == kCilChipClass14;
  const uint32_t caps = capsOf(device);
  const uint32_t k1 = block->key.k1;
  const uint32_t kd = cilDepthStencilKeyWord(block->key);
  // The key fields are read through these short forms: K1 and KD test single bits, set and is work
  // on the register words being built.
  const bool k0 = block->key.k0 != 0;
  auto K1 = [&](uint32_t n) { return bit(k1, n) != 0; };
  auto KD = [&](uint32_t n) { return bit(kd, n) != 0; };
  uint32_t A = 0, Z = 0, Y = 0, S0 = 0, S1 = 0, T = 0, U = 0, V = 0, X0 = 0, X1 = 0, F = 0;
  auto set = [](uint32_t& w, uint32_t n, bool v) { w = (w & ~(1u << n)) | (v ? 1u << n : 0u); };
  auto is = [](uint32_t w, uint32_t n) { return (w >> n & 1) != 0; };

  // 1. Whether fragments can be killed, and early depth.
  const bool kill = (!K1(1) && KD(6)) || (!K1(2) && KD(7));
  // Both start true and are narrowed by two groups of key bits. K1(1) and K1(2) each take one
  // group out, so with both set front and back stay true.
  bool front = true, back = true;
  if (!K1(1)) {
    front = KD(8);
    back = KD(10);
  }
  if (!K1(2)) {
    front = front && KD(9);
    back = back && KD(11);
  }
  // KD(4) rules this out altogether; back alone suffices only while K1(0) is clear.
  const bool early = !KD(4) && (front || (back && !K1(0)));
  set(F, 2, early);
  set(F, 3, early && back);

  // 2. The first depth level.
  set(Z, 16, s.ZTGDW_ZL1EndPipe & 1);
  // With the setting at 0, A and Y stay 0 and Z keeps only bit 16 from this step.
  if (s.ZTGDW_ZL1Enable != 0) {
    set(Z, 0, k0);
    set(Z, 7, early || (!kill && !back));
    set(Z, 8, false);
    set(Z, 15, K1(6) && KD(2));
    set(Z, 18, K1(3));
    bool zl1;
    if (class14) {
      // The first match wins: KD(17) gives 2, KD(18) gives 3, any of the remaining conditions 1.
      const uint32_t func = KD(17) ? 2 : KD(18) ? 3 : (KD(1) || KD(2) || k0) ? 1 : 0;
      Z = (Z & ~(3u << 22)) | func << 22;
      set(Z, 24, KD(16));
      const uint32_t l = kd >> 19 & 3;
      if (l != 2) set(Z, 25, is(F, 3) ? l == 0 : (l & 1) != 0);
      // Overrides bits 24 and 15 set above, so this must stay behind them.
      if (is(F, 3)) {
        set(Z, 24, false);
        set(Z, 15, true);
      }
      set(Y, 1, KD(0) && K1(6) && KD(3));
      set(Y, 2, KD(0) && K1(6) && (KD(3) || KD(4)));
      set(Y, 3, KD(0) && K1(6) && KD(4));
      zl1 = KD(0) && (Y & 0xE);
    } else {
      set(Y, 1, K1(6) && (KD(3) || (KD(4) && (KD(12) || k0))));
      set(Y, 2, K1(6) && (KD(3) || KD(4)));
      set(Y, 3, K1(6) && KD(4));
      zl1 = (Y & 0xE) != 0;
    }
    set(A, 3, zl1);
    set(Z, 21, K1(6) && KD(0));
  }

  // 3. Late depth (f) or the second level (e).
  bool f, e;
  // f and e are exclusive in the two forced cases and by default; only the chip-class case below
  // sets both.
  if (s.ZTGDW_ZL2Enable == 0) {
    f = true;
    e = false;
  } else if (s.ZTGDW_ForceZL2 != 0) {
    f = false;
    e = true;
  } else {
    f = K1(3) || (k0 && (KD(4) || kill));
    e = !f;
    // Adds the second level to late depth. Setting value 1 allows it for K1(7) either way,
    // 0x40000000 only while K1(7) is clear.
    if ((chipClass == kCilChipClass16 || class14) && f && !K1(3) && KD(14) && !early &&
        (s.ZTGDW_ZL2ZL3BothEnable == 1 || (s.ZTGDW_ZL2ZL3BothEnable == 0x40000000 && !K1(7))))
      e = true;
  }
  set(F, 1, f);
  set(F, 0, e);

  // 4. The second level's depth, occlusion and stencil parts.
  const bool g = e && K1(4) && KD(2);
  set(S0, 4, g);
  set(T, 6, f);
  const bool o = e && K1(4) && KD(0);
  set(S0, 20, o);
  const bool r = e && K1(5) && KD(1);
  set(S1, 17, r);
  const bool og = o || g;

  // 5.
  set(T, 2, og && (KD(3) || KD(4)));
  set(T, 1, og && (KD(3) || (KD(4) && KD(12))));
  // Class 14 takes its bits straight from the key, and replaces S1 bit 17 with a stricter form
  // that also needs late depth to be off.
  if (class14) {
    set(T, 0, e);
    set(S1, 17, K1(5) && KD(1) && e && !f);
    set(T, 3, K1(4) && KD(4));
    set(T, 16, K1(5) && KD(5));
    set(T, 17, K1(5) && kill);
  } else if (e && f) {
    set(T, 7, true);
    set(T, 16, r && KD(5));
  } else {
    set(T, 3, o && KD(4));
    set(T, 16, r && KD(5));
    set(T, 17, r && kill);
  }

  // 6.
  if ((caps & 0x100) || !KD(15)) {
    if (is(T, 17) && !is(T, 16)) set(T, 16, true);
  }
  // Drops the bit when nothing would use it. It follows the step above because that one can still
  // set T bit 16.
  if (!is(T, 16) && !is(T, 17) && !KD(12)) set(S1, 17, false);

  // 7.
  set(Z, 4, (is(T, 16) || is(T, 17)) && (!class14 || e));
  set(Z, 19, (T & 0xE) && (!class14 || e));

  // 8. Late depth's own depth and stencil parts.
  if (f) {
    // Steps 4 to 6 are repeated for late depth, with the results in X0 and X1 and partly mirrored
    // in T bits 20-23.
    const bool a = K1(4) && KD(2);
    const bool b = K1(4) && KD(0);
    set(X0, 5, a);
    set(X1, 0, b);
    set(X1, 4, K1(5) && KD(1));
    set(X1, 2, (a || b) && (KD(3) || KD(4)));
    set(X1, 1, (a || b) && (KD(3) || (KD(4) && KD(12))));
    set(X1, 3, is(X1, 0) && KD(4));
    set(X1, 5, is(X1, 4) && KD(5));
    set(X1, 6, is(X1, 4) && kill);
    if ((caps & 0x100) || !KD(15)) {
      if (is(X1, 6)) set(X1, 5, true);
    }
    if (!is(X1, 5) && !is(X1, 6) && !KD(12)) set(X1, 4, false);
    set(T, 20, is(X1, 2));
    set(T, 21, is(X1, 1));
    set(T, 22, is(X1, 3));
    if (!class14) set(T, 0, is(X1, 5));
    set(T, 23, is(X1, 6));
    // Without the second level, its T bits take the late values, so both sets describe the same
    // work.
    if (!e) {
      set(T, 2, is(T, 20));
      set(T, 1, is(T, 21));
      set(T, 3, is(T, 22));
      if (!class14) set(T, 16, is(T, 0));
      set(T, 17, is(T, 23));
    } else if (!class14) {
      const bool wide = (caps & 0x30000) != 0;
      // With both levels active, late depth keeps bit 0 only if X1 bit 3 is set; bits 1 and 2 also
      // go unless one of the two wide caps is present.
      if (!is(X1, 3)) {
        set(X1, 0, false);
        if (!wide) {
          set(X1, 1, false);
          set(X1, 2, false);
          set(T, 20, false);
          set(T, 21, false);
        }
      }
      set(S1, 17, is(S1, 17) && KD(12));
      set(T, 16, is(T, 16) && is(S1, 17));
      set(Z, 8, true);
      if (wide && is(X1, 5)) set(T, 16, true);
      set(Z, 4, is(T, 16) || is(T, 17));
    }
  } else {
    // No late depth: T bits 20-22 and X1 bits 0-6 are cleared. X1 bits 7 and 8 are left for step
    // 9, which computes them in either case.
    T &= ~(7u << 20);
    set(X0, 5, false);
    X1 &= ~0x7Fu;
    if (!class14) set(T, 0, false);
    set(T, 23, false);
  }

  // 9.
  set(Z, 5, is(S1, 17) || is(X1, 4));
  set(U, 0, g || o || is(X0, 5) || is(X1, 0));
  set(X1, 7, is(U, 0));
  set(X1, 8, is(S1, 17) || is(X1, 4));
  set(V, 0, is(X1, 8));

  const uint32_t* cw = device->controlWords;
  Writer w = {block->words};
  w.masked(0x1400, A, 0x18);
  // Class 14 adds 0x03C00000 to the mask, bits 22-25, which step 2 fills only for that class.
  w.masked(0x1800, Z, class14 ? 0x03ED81B1 : 0x002D81B1);
  w.put(cw[kCw1408]);
  w.put(cw[kCw1803]);
  w.masked(0x1814, Y, 0xE);
  w.put(cw[kCw1804]);
  // One masked header for two registers, so value and mask alternate: S0 with bits 4 and 20, then
  // S1 with bit 17.
  w.put(header(0x1C00, 2, true));
  w.put(S0);
  w.put(0x00100010);
  w.put(S1);
  w.put(0x00020000);
  w.put(cw[kCw1808]);
  w.put(cw[kCw1c03]);
  w.masked(0x1C10, T, 0x00FF00CF);
  w.masked(0x1C28, U, 1);
  w.masked(0x1C20, V, 1);
  w.put(cw[kCw1c04]);
  w.put(header(0x5868, 2, true));
  w.put(X0);
  w.put(0x20);
  w.put(X1);
  w.put(0x1FF);
  // Bits 0 and 1 hold e and f, bit 2 early, and bit 3 early together with back.
  block->flags = F;
}

bool cilWriteStageConstantAddresses(CilDevice* device, const CilStageConstantMemory* stage, uint32_t** cursor) {
  // One row of register addresses and reference kinds per stage kind, so the code below is the
  // same for all of them.
  struct KindRow {
    uint32_t kind;
    uint32_t addressBlock;
    uint32_t rangeRegister;
    uint32_t referenceKind;
    uint32_t extraBlock;
    uint32_t extraKind;
    uint32_t extraPair;
  };
  static const KindRow kRows[] = {
      {0xFFFE, 0x29E0, 0x2990, 19, 0x2954, 22, 0x2A40},
      {0xFFFD, 0x2B10, 0x2AC0, 25, 0x2A84, 28, 0x2B70},
      {0xFFFF, 0x34B0, 0x3480, 34, 0x3444, 37, 0x3510},
  };
  const KindRow* row = nullptr;
  for (const KindRow& k : kRows)
    if (k.kind == stage->kind) row = &k;
  // An unknown kind or a missing constant allocation returns false before anything is written, and
  // the cursor stays put.
  if (!row || !stage->constantBlock || !stage->constantBlock->allocation) return false;
  CmContext* cm = device->cmContext;
  uint32_t* start = *cursor;
  const CilAllocRecord* constants = stage->constantBlock;
  // Without a context the references are left out but the same words are written.
  if (cm)
    for (uint32_t i = 0; i < 8; ++i)
      cmAddAllocationRef(cm, row->referenceKind, start, constants->allocation, i, 0, 256 * i, i + 1);
  Writer w = {start};
  w.put(header(row->addressBlock, 8));
  // Eight consecutive pieces of 256 bytes; piece 3 starts at byte 768.
  for (uint32_t i = 0; i < 8; ++i) w.put(constants->addressWord + 256 * i);
  w.masked(row->rangeRegister, 0xFF, 0xFFFF);
  if (family9(device) && stage->auxBlock && stage->auxOffsets) {
    const CilAllocRecord* aux = stage->auxBlock;
    // Starts at 1: auxOffsets[0] is not used here, so the array needs at least four entries. Index
    // 3 with block 0x2954 writes register 0x295C.
    for (uint32_t j = 1; j <= 3; ++j) {
      if (cm) cmAddAllocationRef(cm, row->extraKind, w.at, aux->allocation, j, 0, stage->auxOffsets[j], 1);
      w.one(row->extraBlock + 4 * (j - 1), aux->addressWord + stage->auxOffsets[j]);
    }
    w.put(header(row->extraPair, 2));
    w.put(0);
    w.put(0);
    // The high half of this register is written twice, with another register in between, and ends
    // as 0x000F. The mask protects the 0xFF written to the low half earlier.
    w.masked(row->rangeRegister, 0x00FF0000, 0xFFFF0000);
    w.masked(row->rangeRegister + 4, 15, 0xFFFF);
    w.masked(row->rangeRegister, 0x000F0000, 0xFFFF0000);
  }
  *cursor = w.at;
  return true;
}

}  // namespace zticd
