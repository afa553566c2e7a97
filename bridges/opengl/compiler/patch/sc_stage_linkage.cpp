// Stage linkage: slots are handed out to the previous stage's position,
// its point size and then to each pixel input the previous stage writes
// (or a stand-in output with fixed values for one it does not write); the
// slots are packed into groups of four components, and the register list,
// the slot value words, the attribute words and the counts follow from
// them.
#include "compiler/patch/sc_stage_linkage.h"

#include <bit>
#include <cstring>

#include "cil/cil_device.h"
#include "cil/os/os_hash_table.h"
#include "cil/profile_lookup.h"
#include "compiler/encode/sc_code_output.h"
#include "compiler/driver/sc_compile.h"
#include "compiler/translate/sc_fetched_inputs.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "compiler/driver/sc_shader_object.h"

namespace zticd {

const ScMapEntry* scLinkageOutputEntry(const ScCompileState* s, uint32_t e) {
  return e < kScOutputMapEntries && (s->outputMap.header.presence >> e & 1) ? s->outputMap.entries[e] : nullptr;
}

uint8_t scLinkagePresentMask(const ScMapEntry* e) {
  uint8_t m = 0;
  for (uint32_t k = 0; k < 4; ++k)
    if (e->component[k].flags & kScComponentUsed) m |= static_cast<uint8_t>(1u << k);
  return m;
}

namespace {

constexpr uint32_t kMaxSlots = 32;
constexpr uint32_t kNoSlot = 0xFFFFFFFF;
constexpr uint32_t kUsagePosition = 0;
constexpr uint32_t kUsageTexCoord = 5;
constexpr uint32_t kUsageColour = 10;
constexpr uint32_t kUsageFog = 11;
constexpr uint32_t kUsageSystemValue = 28;
constexpr uint32_t kUsageGeneric = 27;
constexpr uint32_t kFamily4 = 0x40000;
constexpr uint32_t kPs30 = 0xFFFF0300;

// Source kinds of a stand-in slot.
enum : uint8_t { kSourceNone = 0, kSourceTexCoord = 1, kSourceColour = 2, kSourceFlat = 3 };

struct Slot {
  int32_t output;       // the previous stage's output entry; -1 for a stand-in
  int32_t input;        // the pixel input entry it feeds; -1 for a fixed slot
  uint8_t source;       // stand-in slots: kSource*
  uint8_t present;      // component mask
  uint8_t backColour;
  uint8_t backOfFront;  // the back colour linked beside its front colour's slot
  uint8_t shares;       // packed with its predecessor
  uint8_t distance;     // a clip or cull distance slot
  uint8_t special;      // after the interpolated range
  uint8_t position[4];  // packed position of each present component
  uint32_t registerCode;
};

struct Build {
  const ScCompileState* previous;
  const ScCompileState* pixel;
  const LinkageKey* key;
  uint32_t* w;
  uint32_t family;
  bool model4;
  bool points;
  Slot slots[kMaxSlots];
  uint32_t count;
  uint32_t fixedSlots;   // position and point size
  uint32_t firstInput;   // the first slot after the distance slots
  uint32_t pointSize;    // PS
  uint32_t backColours;  // BC
  bool positionRead;     // the pixel program reads its position input
  uint32_t positionComponent;
  bool positionCarried;  // a slot feeds the position input's entry
  uint32_t positionSlot;
  uint32_t distances;    // D
  uint32_t unreadDistances;  // DU
  uint32_t distanceSlot[2];  // the first two distance slots
  bool distanceRead[2];
  uint32_t fogSlot;      // kNoSlot without one
  uint32_t entryLoopStart;   // the first slot of the entry loop
  uint32_t end7, end8;       // the slot after those made by input records (without, with flag 0x20)
  uint32_t firstSpecial;     // the first slot after the interpolated range
  uint32_t specials;         // SP
  uint32_t droppedSpecials;  // SPD
  bool secondSpecial23;
  bool face;
  bool positionFlag6;    // flag bit 6 of the read position's component
  bool byRecords;        // chip classes other than 14: texture coordinates by input record
  bool fogInput;         // the fog input was linked by the chip's fog rule
};

const ScMapEntry* outputEntry(const ScCompileState* s, uint32_t e) { return scLinkageOutputEntry(s, e); }
const ScMapEntry* inputEntry(const ScCompileState* s, uint32_t e) {
  return e < kScInputMapEntries && (s->inputMap.header.presence >> e & 1) ? s->inputMap.entries[e] : nullptr;
}
uint8_t presentMask(const ScMapEntry* e) { return scLinkagePresentMask(e); }
const ScMapComponent* firstPresent(const ScMapEntry* e) {
  for (const ScMapComponent& c : e->component)
    if (c.flags & kScComponentUsed) return &c;
  return nullptr;
}
uint32_t usageIndex(const ScMapComponent& c) { return c.flags >> 10; }

// The previous stage's output entry with a present component of this usage
// and index; -1 when none.
int32_t findOutput(const ScCompileState* s, uint32_t usage, uint32_t index) {
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    const ScMapEntry* entry = outputEntry(s, e);
    if (!entry) continue;
    for (const ScMapComponent& c : entry->component)
      if ((c.flags & kScComponentUsed) && c.usage == usage && usageIndex(c) == index) return static_cast<int32_t>(e);
  }
  return -1;
}

bool linked(const Build& b, int32_t output) {
  for (uint32_t s = 0; s < b.count; ++s)
    if (b.slots[s].output == output) return true;
  return false;
}

uint32_t addSlot(Build& b, int32_t output, int32_t input, uint8_t source) {
  if (b.count >= kMaxSlots) return kNoSlot;
  Slot& s = b.slots[b.count];
  s = {};
  s.output = output;
  s.input = input;
  s.source = source;
  s.present = 0xF;
  if (output >= 0) {
    const ScMapEntry* e = outputEntry(b.previous, static_cast<uint32_t>(output));
    s.present = presentMask(e);
    const ScMapComponent* first = firstPresent(e);
    s.registerCode = first ? static_cast<uint32_t>(first->link) : 0;
  }
  return b.count++;
}

// A stand-in output for a pixel input the previous stage does not write.
uint8_t standInSource(const Build& b, uint32_t usage, uint32_t index, const CilDevice* device) {
  if (usage == kUsageTexCoord) return kSourceTexCoord;
  if (usage != kUsageColour) return kSourceFlat;
  const uint16_t f = b.key->flags;
  const uint32_t vs = b.previous->version, ps = b.pixel->version;
  const bool early = index == 0 && !(f & kLinkageColourA) && vs > 0xFFFE0101 && (f & kLinkageColourB) &&
                     ps > 0xFFFF0101 && ps < 0xFFFF0202;
  return early && !(device->profile && device->profile->ruleId == 145) ? kSourceTexCoord : kSourceColour;
}

void setField(uint32_t& word, uint32_t shift, uint32_t bits, uint32_t value) {
  const uint32_t mask = ((1u << bits) - 1) << shift;
  word = (word & ~mask) | ((value << shift) & mask);
}

void setBit(uint32_t& word, uint32_t bit) {
  if (bit < 32) word |= 1u << bit;
}

// Every pixel input entry the previous stage should feed, in entry order.
// The pixel program's input records (at most 64).
const ScSampleInputRecord* inputRecords(const ScCompileState* ps, uint32_t* n) {
  *n = ps->inputRecords ? ps->inputRecordCount : 0;
  if (*n > kScMaxSampleInputRecords) *n = kScMaxSampleInputRecords;
  return reinterpret_cast<const ScSampleInputRecord*>(ps->inputRecords);
}

bool coveredByRecord(const Build& b, uint32_t entry) {
  uint32_t n = 0;
  const ScSampleInputRecord* r = inputRecords(b.pixel, &n);
  for (uint32_t k = 0; k < n; ++k)
    if (r[k].mapEntry == entry) return true;
  return false;
}

// The first record of this usage and usage index, when its flag 0x20 is
// as asked.
const ScSampleInputRecord* findInputRecord(const Build& b, uint32_t usage, uint32_t index, bool flagged) {
  uint32_t k = 0;
  if (!scFindInputRecord(b.pixel, usage, &k, index)) return nullptr;
  const ScSampleInputRecord* r = reinterpret_cast<const ScSampleInputRecord*>(b.pixel->inputRecords) + k;
  return ((r->flags & 0x20) != 0) == flagged ? r : nullptr;
}

// Model 4: a pixel input component without the linear bit makes the slot
// constant and linear; one with it but without flag bit 8 is not flat.
void recordFlatBits(Build& b, uint32_t s, uint32_t entry) {
  const ScMapEntry* in = inputEntry(b.pixel, entry);
  if (!b.model4 || !in) return;
  for (const ScMapComponent& c : in->component) {
    if (!(c.flags & kScComponentUsed)) continue;
    if (!(c.needed & 0x20)) {
      setBit(b.w[kLinkConstantSlots], s);
      setBit(b.w[kLinkLinearSlots], s);
    } else if (!(c.flags & 0x100) && s < 32) {
      b.w[kLinkFlatSlots] &= ~(1u << s);
    }
  }
}

// A slot made for a record of texture-coordinate set `index` whose bit in
// the key's mark mask is clear is a point-sprite coordinate slot.
void markRecordSlot(Build& b, uint32_t s, uint32_t index) {
  if (b.family == kFamily4 && (b.pixel->version >> 8 & 0xFF) >= 4) index -= 8;
  if (index < 16 && !(b.key->spriteMarkMask >> index & 1)) setBit(b.w[kLinkSpriteSlots], s - b.pointSize);
}

// The texture coordinates (usage 5; any usage in model-4 mode) by usage
// index, for ps_3_0 programs alternating with the colours 0-3, through the
// pixel input records: without flag 0x20 (flagged false), then with it.
void linkRecords(Build& b, bool flagged) {
  const uint32_t usage = b.model4 ? 255 : kUsageTexCoord;
  const bool ps30 = b.pixel->version == kPs30;
  int32_t previousOutput = -1;
  bool texCoordMade = false;
  for (uint32_t i = 0; i < 32; ++i) {
    for (uint32_t colour = 0; colour < (ps30 && i < 4 ? 2u : 1u); ++colour) {
      const ScSampleInputRecord* r =
          colour ? findInputRecord(b, kUsageColour, i, flagged) : findInputRecord(b, usage, i, flagged);
      if (!r) continue;
      const int32_t entry = static_cast<int32_t>(r->mapEntry);
      if (flagged) {
        const ScMapEntry* in = inputEntry(b.pixel, r->mapEntry);
        uint32_t s = kNoSlot;
        const int32_t out = findOutput(b.previous, r->usage, r->slot);
        if (out >= 0 && linked(b, out)) continue;
        s = addSlot(b, out, entry, kSourceTexCoord);
        if (s == kNoSlot) return;
        for (uint32_t k = 0; in && k < 4; ++k) {
          if (!(in->component[k].flags & kScComponentUsed)) continue;
          if (in->component[k].needed & 0x10) setBit(b.w[kLinkConstantSlots], s);
          if (in->component[k].needed & 0x20) setBit(b.w[kLinkLinearSlots], s);
        }
        markRecordSlot(b, s, r->slot);
        recordFlatBits(b, s, r->mapEntry);
        continue;
      }
      const int32_t out = findOutput(b.previous, r->usage, r->slot);
      if (out >= 0) {
        if (out == previousOutput || linked(b, out)) continue;  // shares the previous record's coordinate
        const uint32_t s = addSlot(b, out, entry, kSourceNone);
        if (s == kNoSlot) return;
        if (!colour) previousOutput = out;
        texCoordMade = true;
        markRecordSlot(b, s, r->slot);
        recordFlatBits(b, s, r->mapEntry);
      } else if (!texCoordMade || (r->flags & 0x100) || colour) {
        const uint32_t s = addSlot(b, -1, entry, kSourceTexCoord);
        if (s == kNoSlot) return;
        texCoordMade = true;
        markRecordSlot(b, s, r->slot);
      }
      // Otherwise the record reads the previous coordinate's register.
    }
  }
}

// Whether input entry e takes part in the entry loop of this pass: on
// family 0x40000 the colours, then usage 54, then the others.
bool entryInPass(const Build& b, uint32_t pass, uint32_t usage) {
  if (b.family != kFamily4) return true;
  if (pass == 0) return usage == kUsageColour;
  if (pass == 1) return usage == 54;
  return usage != kUsageColour && usage != 54;
}

// The chip's own fog (chip description flag 0x1 with key flag bit 4): the
// pixel input of usage 11 takes the next slot from the previous stage's
// fog output, or from a stand-in output when it writes none.
bool chipFog(const CilDevice* device) { return device->chipClass && (device->chipClass->flagWord & 0x1); }

void linkFogInput(Build& b, const CilDevice* device) {
  b.fogInput = false;
  if (!chipFog(device) || !(b.key->flags & kLinkageFogInput)) return;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* in = inputEntry(b.pixel, e);
    const ScMapComponent* c = in ? firstPresent(in) : nullptr;
    if (!c || c->usage != kUsageFog) continue;
    int32_t out = findOutput(b.previous, kUsageFog, usageIndex(*c));
    if (out >= 0 && linked(b, out)) out = -1;
    if (addSlot(b, out, static_cast<int32_t>(e), kSourceFlat) == kNoSlot) return;
    b.fogInput = true;
    return;
  }
}

// Whether the pixel program has an input of colour `index`.
bool readsColour(const Build& b, uint32_t index) {
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* in = inputEntry(b.pixel, e);
    const ScMapComponent* c = in ? firstPresent(in) : nullptr;
    if (c && c->usage == kUsageColour && usageIndex(*c) == index) return true;
  }
  return false;
}

// A model-4 pixel input whose read components are all declared without
// interpolation (the declaration's interpolated flag 0x20 clear): a
// constant-interpolated slot, as the records' slots are.
bool declaredConstant(const ScMapEntry* in) {
  bool any = false;
  for (const ScMapComponent& c : in->component) {
    if (!(c.flags & kScComponentUsed)) continue;
    if (c.flags & 0x20) return false;
    any = true;
  }
  return any;
}

// Every pixel input entry the previous stage should feed.
void linkInputs(Build& b, const CilDevice* device) {
  const bool twoSided = b.key->flags & kLinkageTwoSided;
  b.entryLoopStart = b.count;
  for (uint32_t pass = 0; pass < 3; ++pass) {
    for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
      const ScMapEntry* in = inputEntry(b.pixel, e);
      const ScMapComponent* c = in ? firstPresent(in) : nullptr;
      if (!c) continue;
      const uint32_t usage = c->usage, index = usageIndex(*c);
      if (!entryInPass(b, pass, usage)) continue;
      if (usage == kUsagePosition || usage == 29 || usage == 31 || usage == 32 || usage == kScUsageNone) continue;
      if (usage == kUsageFog && b.fogInput) continue;
      if (b.byRecords && (usage == kUsageTexCoord || usage == kUsageColour) && coveredByRecord(b, e)) continue;
      // Model 4: system values and the face are linked after the
      // interpolated range.
      if (b.model4 && (usage == kUsageSystemValue || usage == 26)) continue;
      int32_t out = findOutput(b.previous, usage, index);
      if (out < 0 && twoSided && usage == kUsageColour && index < 2) out = findOutput(b.previous, usage, index + 2);
      if (out >= 0 && linked(b, out)) continue;
      const uint32_t s =
          out >= 0 ? addSlot(b, out, static_cast<int32_t>(e), kSourceNone)
                   : addSlot(b, -1, static_cast<int32_t>(e), standInSource(b, usage, index, device));
      if (s == kNoSlot) return;
      const bool constantColour = b.model4 && usage == kUsageColour && declaredConstant(in);
      if (constantColour) {
        setBit(b.w[kLinkConstantSlots], s);
        setBit(b.w[kLinkLinearSlots], s);
      }
      if (twoSided && usage == kUsageColour &&
          ((index < 2 && findOutput(b.previous, usage, index + 2) >= 0) ||
           (index >= 2 && index < 4 && findOutput(b.previous, usage, index - 2) >= 0))) {
        b.slots[s].backColour = 1;
        ++b.backColours;
        // A front colour the previous stage writes takes its back colour
        // (index + 2) into the slot after it when the pixel program reads
        // no back colour itself: the two share the front's attribute word
        // and the chip reads the back one on back faces.
        const int32_t back = index < 2 ? findOutput(b.previous, usage, index + 2) : -1;
        if (out >= 0 && back >= 0 && back != out && !linked(b, back) && !readsColour(b, index + 2)) {
          const uint32_t t = addSlot(b, back, static_cast<int32_t>(e), kSourceNone);
          if (t == kNoSlot) return;
          b.slots[t].backColour = 1;
          b.slots[t].backOfFront = 1;
          ++b.backColours;
          if (constantColour) {
            setBit(b.w[kLinkConstantSlots], t);
            setBit(b.w[kLinkLinearSlots], t);
          }
        }
      }
      if (out < 0 && ((usage == kUsageTexCoord && index < 16 && !(b.key->spriteMarkMask >> index & 1)) || usage == 54))
        setBit(b.w[kLinkSpriteSlots], s - b.pointSize);
    }
    if (b.family != kFamily4) break;
  }
}

// The pixel input of usage 37, linked to the previous stage's output of the
// same usage and index when that output is not linked yet: its
// interpolation bits give the slot's constant and linear bits, and the
// slot's flat bit is cleared when no component is both used and flagged
// 0x100.
void linkUsage37(Build& b) {
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* in = inputEntry(b.pixel, e);
    const ScMapComponent* c = in ? firstPresent(in) : nullptr;
    if (!c || c->usage != 37) continue;
    const int32_t out = findOutput(b.previous, 37, usageIndex(*c));
    if (out < 0 || linked(b, out)) return;
    const uint32_t s = addSlot(b, out, static_cast<int32_t>(e), kSourceNone);
    if (s == kNoSlot) return;
    bool flat = false;
    for (const ScMapComponent& ic : in->component) {
      if (!(ic.flags & kScComponentUsed)) continue;
      if (ic.needed & 0x10) setBit(b.w[kLinkConstantSlots], s);
      if (ic.needed & 0x20) setBit(b.w[kLinkLinearSlots], s);
      if ((ic.flags & 0x101) == 0x101) flat = true;
    }
    if (!flat && s < 32) b.w[kLinkFlatSlots] &= ~(1u << s);
    return;
  }
}

// The pixel input entry with a used component of this usage; -1 when none.
int32_t findInput(const ScCompileState* s, uint32_t usage, uint32_t index) {
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* entry = inputEntry(s, e);
    if (!entry) continue;
    for (const ScMapComponent& c : entry->component)
      if ((c.flags & kScComponentUsed) && c.usage == usage && usageIndex(c) == index) return static_cast<int32_t>(e);
  }
  return -1;
}

// A special slot (steps after the interpolated range): constant and linear.
uint32_t addSpecial(Build& b, int32_t output, int32_t input, uint8_t source) {
  const uint32_t s = addSlot(b, output, input, source);
  if (s == kNoSlot) return s;
  b.slots[s].special = 1;
  setBit(b.w[kLinkConstantSlots], s);
  setBit(b.w[kLinkLinearSlots], s);
  ++b.specials;
  return s;
}

// The geometry program's two special outputs (usages 22 and 23), each
// linked to the next slot when not linked yet; one the pixel program does
// not read is a dropped special.
void linkGeometrySpecials(Build& b, const ScCompileState* gs) {
  for (uint32_t i = 0; i < 2; ++i) {
    const ScRegisterSlot& r = gs->special.outputs[3 + i];
    if (!(r.component & 1)) continue;
    const uint32_t k = r.component >> 1;
    const ScMapEntry* e = outputEntry(gs, r.entry);
    if (!e || k > 3 || linked(b, r.entry)) continue;
    const ScMapComponent& c = e->component[k];
    const int32_t input = findInput(b.pixel, c.usage, usageIndex(c));
    const uint32_t s = addSpecial(b, r.entry, input, kSourceNone);
    if (s == kNoSlot) return;
    const bool dropped = input < 0;
    if (dropped) ++b.droppedSpecials;
    const uint32_t at = s * 4 + k;
    if (i == 0) {
      setField(b.w[kLinkSpecials121], 17, 8, 0x80 + at);
      if (dropped) b.w[kLinkSpecials121] |= 1u << 26;
    } else {
      setField(b.w[kLinkCounts98], 11, 7, at);
      setField(b.w[kLinkCounts124], 21, 9, 0x100 | at);
      if (c.usage != 23 || dropped) b.w[kLinkCounts124] |= 1u << 28;
      if (c.usage == 23 && (c.flags & kScComponentUsed)) b.secondSpecial23 = true;
    }
  }
}

// Model 4: the face input the pixel program flags takes a slot of its own:
// the face its declarations name (usage 29), else one of usage 26.
void linkFace(Build& b) {
  const ScRegisterSlot& r =
      b.pixel->special.inputs[2].component & 1 ? b.pixel->special.inputs[2] : b.pixel->special.inputs[3];
  if (!(r.component & 1)) return;
  const uint32_t k = r.component >> 1;
  const ScMapEntry* in = inputEntry(b.pixel, r.entry);
  if (!in || k > 3) return;
  b.face = true;
  uint32_t s = kNoSlot;
  for (uint32_t i = 0; i < b.count && s == kNoSlot; ++i)
    if (b.slots[i].input == static_cast<int32_t>(r.entry)) s = i;
  if (s == kNoSlot) s = addSpecial(b, -1, r.entry, kSourceTexCoord);
  if (s == kNoSlot) return;
  uint32_t& w93 = b.w[kLinkFace];
  setField(w93, 8, 7, k + s * 4);
  if (b.family == kFamily4) w93 |= 1u << 6;
  w93 |= 1u << 15;
  setField(b.w[kLinkSpecials121], 0, 8, (static_cast<uint32_t>(in->component[k].link) | k | 0x80) & 0xFF);
}

// Model 4: system-value inputs (usage 28) that are no face or special
// output, linked to the previous stage's output or to a stand-in.
void linkSystemValues(Build& b) {
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* in = inputEntry(b.pixel, e);
    const ScMapComponent* c = in ? firstPresent(in) : nullptr;
    if (!c || c->usage != kUsageSystemValue) continue;
    bool other = false;
    for (const ScMapComponent& ic : in->component)
      if ((ic.flags & kScComponentUsed) && (ic.usage == 22 || ic.usage == 23 || ic.usage == 26)) other = true;
    if (other) continue;
    // A constant-interpolated varying: the previous stage declares the
    // register it writes as a plain output of the same index.
    int32_t out = findOutput(b.previous, kUsageSystemValue, usageIndex(*c));
    if (out < 0) out = findOutput(b.previous, kUsageGeneric, usageIndex(*c));
    if (out >= 0 && linked(b, out)) continue;
    if (addSpecial(b, out, static_cast<int32_t>(e), kSourceTexCoord) == kNoSlot) return;
  }
}

uint32_t componentCount(uint8_t present) {
  uint32_t n = 0;
  for (uint32_t k = 0; k < 4; ++k)
    if (present >> k & 1) n = k + 1;
  return n;
}

// Groups of four components; returns the number of slots that share their
// predecessor's group.
uint32_t pack(Build& b) {
  uint32_t p = 0, shared = 0;
  // Model 4: from the first present component that follows a missing one,
  // missing components below a slot's last present one take positions too.
  bool missingSeen = false, gap = false;
  const uint32_t flat = b.w[kLinkFlatSlots];
  for (uint32_t s = 0; s < b.count; ++s) {
    Slot& slot = b.slots[s];
    const uint32_t n = componentCount(slot.present);
    if (p % 4) {
      const bool share = s > b.firstInput && s < b.firstSpecial && s != b.end7 && s != b.entryLoopStart &&
                         s != b.fogSlot &&
                         (flat >> s & 1) == (flat >> (s - 1) & 1) &&
                         !(b.key->flags & kLinkagePointSprite) && n <= 4 - p % 4;
      if (share) {
        slot.shares = 1;
        ++shared;
      } else {
        p = (p + 3) & ~3u;
      }
    }
    if (p > 15) {
      if (s) b.w[kLinkSlotWords + s - 1] |= 1u << 30;
      p %= 16;
    }
    for (uint32_t k = 0; k < n; ++k) {
      const bool present = slot.present >> k & 1;
      if (!present && !gap) {
        missingSeen = true;
        continue;
      }
      if (present && missingSeen && b.model4) gap = true;
      slot.position[k] = static_cast<uint8_t>(p);
      if (present) {
        b.w[kLinkSlotWords + s] |= (0x20u | uint32_t{b.model4} << 4 | (p % 16)) << (8 * k);
        b.w[kLinkComponentMasks + k] |= 1u << s;
      }
      ++p;
    }
  }
  if (b.count) b.w[kLinkSlotWords + b.count - 1] |= 1u << 31;
  return shared;
}

uint32_t attributeWord(const Build& b, const Slot& s) {
  static constexpr uint8_t kStandIn[4][4] = {{4, 4, 4, 5}, {4, 4, 4, 5}, {5, 5, 5, 5}, {4, 4, 4, 4}};
  constexpr uint8_t kSelectorDivisor = 6;
  uint8_t sel[4];
  uint32_t word = s.shares ? 0 : 1u << 16;
  if (s.output >= 0) {
    for (uint32_t k = 0; k < 4; ++k) sel[k] = (s.present >> k & 1) ? s.position[k] % 4 : (k == 3 ? 5 : 4);
    const ScMapEntry* in = s.input >= 0 ? inputEntry(b.pixel, static_cast<uint32_t>(s.input)) : nullptr;
    const ScMapComponent* c = in ? firstPresent(in) : nullptr;
    if (!c) {
      word |= 1u << 1;
    } else {
      const bool keyB = b.key->flags & kLinkageColourB;
      const bool colour = c->usage == kUsageColour;
      if (keyB && ((c->flags & 0x40) || (colour && b.pixel->version <= kPs30))) word |= 1u << 14;
      if (keyB && ((c->flags & 0x200) || (!b.model4 && (b.key->flags & kLinkageForceFlat)))) word |= 1u << 17;
      if ((c->flags & 0x100) && !(colour && (b.key->colourMode & 3) == 1)) word |= 1u << 1;
      // A component the pixel program does not read but its set-up took
      // for a divisor (interpolation bit 0x10 or 0x20) gets the divisor, in
      // model-4 mode too: there the declared interpolation is in the flags
      // and an unread component's bits are only the set-up's mark.
      for (uint32_t k = 0; k < 4; ++k) {
        const ScMapComponent& ik = in->component[k];
        if (!(ik.flags & kScComponentUsed) && (ik.needed & 0x30)) sel[k] = kSelectorDivisor;
      }
    }
  } else {
    std::memcpy(sel, kStandIn[s.source & 3], 4);
  }
  if (s.special) {
    // After the interpolated range: a group of its own, bit 0, whole
    // registers when linked.
    word = (word & (1u << 14 | 1u << 17)) | 1u << 16 | 1u;
    if (s.output >= 0)
      for (uint32_t k = 0; k < 4; ++k) sel[k] = static_cast<uint8_t>(k);
  }
  for (uint32_t k = 0; k < 4; ++k) word |= uint32_t{sel[k]} << (2 + 3 * k);
  return word;
}

void writeAttributes(Build& b, uint32_t slots, bool& interpolatedBits) {
  uint32_t written = 0;
  for (uint32_t s = b.fixedSlots; s < slots && written < 32; ++s) {
    const Slot& slot = b.slots[s];
    if (s == b.fogSlot || (slot.distance && slot.input < 0)) continue;
    if (slot.backOfFront) continue;  // read through its front colour's word
    if (slot.backColour && slot.input >= 0) {
      const ScMapComponent* c = firstPresent(inputEntry(b.pixel, static_cast<uint32_t>(slot.input)));
      if (c && usageIndex(*c) >= 2) continue;  // the back colour shares its front colour's word
    }
    const uint32_t word = attributeWord(b, slot);
    if (word & (1u << 14 | 1u << 17)) interpolatedBits = true;
    b.w[kLinkAttributes + written++] = word;
  }
  // The pixel position the pixel program reads comes from no slot.
  if (b.positionRead && !b.positionCarried && written < 32) b.w[kLinkAttributes + written++] = 0x10001;
  b.w[kLinkAttributes + (written ? written - 1 : 0)] |= 1u << 15;
}

// Clip (usage 20) and cull (usage 21) distance outputs of the previous
// stage when its current output record says it writes distances: each
// takes the next slot. In model-4 mode a pixel input of the same usage and
// index reads it (its interpolation bits give the slot's constant and
// linear bits, a cull component without the linear bit makes the slot
// constant and linear); otherwise the slot is an unread distance.
void linkDistances(Build& b) {
  const ScCompiledShader* current = b.previous->result;
  if (!current || !current->writesDistances) return;
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    const ScMapEntry* entry = outputEntry(b.previous, e);
    const ScMapComponent* c = nullptr;
    for (uint32_t k = 0; entry && k < 4 && !c; ++k)
      if ((entry->component[k].flags & kScComponentUsed) &&
          (entry->component[k].usage == 20 || entry->component[k].usage == 21))
        c = &entry->component[k];
    if (!c) continue;
    int32_t input = -1;
    if (b.model4) {
      for (uint32_t i = 0; i < kScInputMapEntries && input < 0; ++i) {
        const ScMapEntry* in = inputEntry(b.pixel, i);
        const ScMapComponent* ic = in ? firstPresent(in) : nullptr;
        if (ic && ic->usage == c->usage && usageIndex(*ic) == usageIndex(*c)) input = static_cast<int32_t>(i);
      }
    }
    const uint32_t s = addSlot(b, static_cast<int32_t>(e), input, kSourceNone);
    if (s == kNoSlot) return;
    b.slots[s].distance = 1;
    if (b.distances < 2) {
      b.distanceSlot[b.distances] = s;
      b.distanceRead[b.distances] = input >= 0;
    }
    ++b.distances;
    if (input < 0) {
      ++b.unreadDistances;
      continue;
    }
    for (const ScMapComponent& ic : inputEntry(b.pixel, static_cast<uint32_t>(input))->component) {
      if (!(ic.flags & kScComponentUsed)) continue;
      if (ic.needed & 0x10) setBit(b.w[kLinkConstantSlots], s);
      if (ic.needed & 0x20) setBit(b.w[kLinkLinearSlots], s);
      if (ic.usage == 21 && !(ic.needed & 0x20)) {
        setBit(b.w[kLinkConstantSlots], s);
        setBit(b.w[kLinkLinearSlots], s);
      }
    }
  }
}

// The fog coordinate (key flag bit 3, the fog input not taken from the
// chip's own fog): the previous stage's fog output takes the next slot,
// the fog slot, for a vertex program below vs_2_1, or from vs_2_1 on with
// a pixel program below ps_3_0.
void linkFogCoordinate(Build& b, const ScCompileState* vs) {
  b.fogSlot = kNoSlot;
  const ScSpecialRegisters& sp = b.previous->special;
  if (!(b.key->flags & kLinkageFogCoordinate) || !(sp.flags & kScSpecialFog)) return;
  if (vs->version >= 0xFFFE0201 && b.pixel->version >= kPs30) return;
  const int32_t fog = sp.fogEntry;
  if (!outputEntry(b.previous, sp.fogEntry) || linked(b, fog)) return;
  b.fogSlot = addSlot(b, fog, -1, kSourceFlat);
}

// With a geometry program: the vertex outputs it reads, as register numbers
// in the bytes of words 1-8 and their count in word 10. A program that
// takes the vertex outputs as one entry reads the first present one.
void linkVertexToGeometry(Build& b, const ScCompileState* vs, const ScCompileState* gs) {
  uint32_t n = 0;
  const auto put = [&](const ScMapEntry* e) {
    const ScMapComponent* c = e ? firstPresent(e) : nullptr;
    const uint32_t reg = c ? static_cast<uint32_t>(c->link) / 4 : 0;
    if (n < 32) b.w[kLinkRegisterList + n / 4] |= (reg & 0xFF) << (8 * (n % 4));
    ++n;
  };
  if (gs->programFlags & kScProgramFirstOutputEntry) {
    for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
      const ScMapEntry* entry = outputEntry(vs, e);
      if (entry && firstPresent(entry)) {
        put(entry);
        break;
      }
    }
    n = 1;
  } else {
    const uint32_t mask = gs->result ? gs->result->inputMask : 0;
    for (uint32_t i = 0; i < kScOutputMapEntries; ++i)
      if (mask >> i & 1) put(outputEntry(vs, i));
  }
  setField(b.w[kLinkRegisterCount], 20, 6, n);
}

// The geometry program's outputs by slot, packed into runs: the present
// components of the slots' outputs in slot order (a stand-in gives code 0),
// each byte of words 13-20 a run's first register code | (its length - 1)
// << 6, a run being component codes that follow on inside one register.
void mapGeometryOutputs(Build& b, const ScCompileState* gs) {
  uint32_t bytes = 0, runStart = 0, runLength = 0;
  const auto endRun = [&] {
    if (runLength && bytes < 32)
      b.w[kLinkGeometryRuns + bytes / 4] |= ((runStart & 0x3F) | (runLength - 1) << 6) << (8 * (bytes % 4));
    if (runLength) ++bytes;
    runLength = 0;
  };
  const auto add = [&](uint32_t code) {
    if (runLength && code == runStart + runLength && code / 4 == runStart / 4) {
      ++runLength;
      return;
    }
    endRun();
    runStart = code;
    runLength = 1;
  };
  for (uint32_t s = 0; s < b.count; ++s) {
    const ScMapEntry* e = b.slots[s].output >= 0 ? outputEntry(gs, static_cast<uint32_t>(b.slots[s].output)) : nullptr;
    if (!e) {
      add(0);
      continue;
    }
    for (const ScMapComponent& c : e->component)
      if (c.flags & kScComponentUsed) add(static_cast<uint32_t>(c.link));
  }
  endRun();
  const uint32_t count = b.count, groups = (count + 3) / 4;
  setField(b.w[kLinkGeometryCount], 20, 6, count);
  setField(b.w[kLinkGeometryVertices], 0, 11, (groups ? groups : 1) * (gs->geometryInfo & 0xFFFF));
  setField(b.w[kLinkGeometryGroups], 2, 6, groups);
}

// The fetch of each pixel input record (at most 16, in record order), then
// of each input a patch added for the chip to fill (the stipple and
// smooth-point discards'): the coordinate it reads (words 166-181, one per
// coordinate a record does not share with its predecessor), its defaults
// (words 219-234) and its fetch word (words 186 + 2k). Returns the number
// of fetches the patches added.
uint32_t writeFetches(Build& b, const HwShader* pixelShader, bool* recordFlagged) {
  const ScCompileState* ps = b.pixel;
  const auto* own = reinterpret_cast<const ScSampleInputRecord*>(ps->inputRecords);
  const uint32_t count = own ? (ps->inputRecordCount < 16 ? ps->inputRecordCount : 16u) : 0;
  ScSampleInputRecord records[16];
  for (uint32_t k = 0; k < count; ++k) records[k] = own[k];
  const uint32_t added = scFetchedInputRecords(ps, records + count, 16 - count);
  const uint32_t n = count + added;
  const uint16_t f = b.key->flags;
  const bool below14 = ps->version < 0xFFFF0104;
  uint32_t coordinates = 0, lastCoordinate = kNoSlot, lastWord11 = 0;
  uint32_t usedSlots = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const ScSampleInputRecord& r = records[k];
    if (r.flags & 0x208) *recordFlagged = true;
    // The slot that carries the record's input entry, and which of the
    // input's components it writes.
    uint32_t slot = kNoSlot;
    for (uint32_t s = 0; s < b.count && slot == kNoSlot; ++s)
      if (b.slots[s].input == static_cast<int32_t>(r.mapEntry)) slot = s;
    const Slot* sl = slot != kNoSlot ? &b.slots[slot] : nullptr;
    const auto written = [&](uint32_t c) { return sl && sl->output >= 0 && (sl->present >> (c & 3) & 1); };
    const uint32_t set = r.slot & 0xF;
    bool shares = false;
    if (k > 0) {
      const ScSampleInputRecord& p = records[k - 1];
      shares = p.mapEntry == r.mapEntry && p.coordinateCount == r.coordinateCount && !(p.flags & 0x20) &&
               !(r.flags & 0x20) && (p.flags & 0x4) == (r.flags & 0x4) && !(f & kLinkagePointSprite) &&
               (b.key->spriteMarkMask >> (p.slot & 0xF) & 1) == (b.key->spriteMarkMask >> set & 1);
      for (uint32_t c = 0; shares && c < r.coordinateCount && c < 4; ++c) shares = p.selectors[c] == r.selectors[c];
    }
    // Projected.
    const bool stage = below14 && set < 16 && (b.key->stageMask >> set & 1);
    bool projected = stage || (r.flags & 0x4);
    if (b.family == kFamily4 && r.coordinateCount < 3 && (b.key->samplerMask >> (r.sampler & 0xF) & 1))
      projected = false;
    if (!shares) {
      uint32_t word = 0;
      for (uint32_t c = 0; c < 4; ++c) {
        const uint32_t sel = r.selectors[c] & 3;
        if (written(sel)) word |= (sl->position[sel] % 4u) << (1 + 2 * c);
      }
      if ((r.flags & 0x8) || (r.flags & 0x200) || (f & kLinkageForceFlat)) word |= 1u << 11;
      if ((r.flags & 0x200) || (!b.model4 && (f & kLinkageForceFlat))) word |= 1u << 13;
      if (slot != kNoSlot && !(usedSlots >> (slot & 31) & 1)) word |= 1u;
      if (projected) word |= 1u << 9;
      if (slot != kNoSlot) usedSlots |= 1u << (slot & 31);
      if (coordinates < 16) {
        b.w[kLinkCoordinates + coordinates] = word;
        lastCoordinate = coordinates;
      }
      lastWord11 = word >> 11 & 1;
      ++coordinates;
    }
    // Defaults of the components not written: x, y, z 1, w 2.
    uint32_t defaults = 0;
    for (uint32_t c = 0; c < 4; ++c)
      if (!written(r.selectors[c] & 3)) defaults |= (c == 3 ? 2u : 1u) << (2 * c);
    if (r.flags & 0x40) defaults |= 1u << 8;
    b.w[kLinkFetchDefaults + k] = defaults;
    // The fetch word.
    uint32_t fetch = 0;
    switch (r.sampleWord) {
      case 0x80131F10: fetch |= 1u << 12; break;
      case 0x80131F20: fetch |= 3u << 12; break;
      case 0x80131F50: fetch |= 2u << 12; break;
      default: break;
    }
    fetch |= (r.texelOffsets[0] & 0xF) | (r.texelOffsets[1] & 0xF) << 4 | (r.texelOffsets[2] & 0xF) << 8;
    if (ps->stateSource.layoutFlags & 0x8) fetch |= 1u << 16;
    fetch |= (r.sampler & 0xF) << 24;
    const uint32_t reg = r.texture & 0x7F;
    const uint32_t compact = pixelShader ? pixelShader->pixelUsage.slotOfRegister[reg] : 0;
    fetch |= ((r.flags & 0x100) ? reg : compact & 0x7F) << 17;
    if (projected) fetch |= 1u << 28;
    if ((r.flags & 0x2) && !b.points) fetch |= 1u << 29;
    if ((fetch & 1u << 29) && scLinkageFetchUnwrapped(ps, &r, b.key->registerTypeMask)) fetch &= ~(1u << 29 | 1u << 28);
    if (lastWord11) fetch |= 1u << 30;
    if (shares) fetch |= 1u << 31;
    b.w[kLinkFetchWords + 2 * k] = fetch;
  }
  b.w[kLinkCoordinates + (lastCoordinate != kNoSlot ? lastCoordinate : 0)] |= 1u << 12;
  return added;
}

// The register maps of a program as its current output record keeps them
// (vertex: the output map; pixel: the input and the output map; geometry:
// the output map 8 bytes on); a copy that holds no entry leaves the map.
void reloadMaps(ScCompileState* s) {
  const ScCompiledShader* r = s ? s->result : nullptr;
  if (!r) return;
  const auto reload = [](void* map, const uint8_t* copy, size_t bytes) {
    ScRegisterMapHeader header;
    std::memcpy(&header, copy, sizeof(header));
    if (header.presence) std::memcpy(map, copy, bytes);
  };
  switch (s->kind) {
    case kScKindVertex:
      reload(&s->outputMap, r->mapCopies, sizeof(ScOutputMap));
      break;
    case kScKindPixel:
      reload(&s->inputMap, r->mapCopies, sizeof(ScInputMap));
      reload(&s->outputMap, r->mapCopies + sizeof(ScInputMap), sizeof(ScOutputMap));
      break;
    case kScKindGeometry:
      reload(&s->outputMap, r->mapCopies + 8, sizeof(ScOutputMap));
      break;
    default:
      break;
  }
}

// The slot of an output entry; kNoSlot when it has none.
uint32_t slotOf(const Build& b, int32_t output) {
  for (uint32_t s = 0; s < b.count; ++s)
    if (b.slots[s].output == output) return s;
  return kNoSlot;
}

// The stream-output map: byte k of a slot's word sends component k of its
// output, 0x80 | the component's place in its group of four | the buffer
// (or, packed, the group) << 2. Outputs without a slot take the slots
// after the linked ones; gaps only move their buffer's component count on.
void buildStreamOutMap(Build& b, const LinkageStreamOutDecl* decl) {
  uint32_t running[16] = {};
  const uint32_t n = decl->count < kLinkageStreamOutEntries ? decl->count : kLinkageStreamOutEntries;
  for (uint32_t i = 0; i < n; ++i) {
    const LinkageStreamOutEntry& d = decl->entries[i];
    uint32_t& c = running[d.buffer & 0xF];
    if (d.outputEntry < 0) {
      for (uint32_t k = 0; k < 4; ++k) c += d.componentMask >> k & 1;
      continue;
    }
    const ScMapEntry* e = outputEntry(b.previous, static_cast<uint32_t>(d.outputEntry));
    if (!e) continue;
    uint32_t s = slotOf(b, d.outputEntry);
    if (s == kNoSlot) s = addSlot(b, d.outputEntry, -1, kSourceNone);
    if (s == kNoSlot) return;
    const uint8_t present = presentMask(e);
    for (uint32_t k = 0; k < 4; ++k) {
      if (!(d.componentMask >> k & 1) || !(present >> k & 1)) continue;
      const uint32_t group = decl->packed ? c / 4 : d.buffer;
      const uint32_t byte = 0x80 | (((c & 3) | group << 2) & 0x3F);
      uint32_t& word = b.w[kLinkStreamOutWords + s];
      word = (word & ~(0xFFu << (8 * k))) | byte << (8 * k);
      ++c;
    }
  }
}

// The slot masks in packed numbering: a slot that shares its predecessor's
// group keeps its predecessor's number.
uint32_t packedMask(const Build& b, uint32_t mask) {
  uint32_t out = 0, number = 0;
  for (uint32_t s = 0; s < b.count; ++s) {
    if (s && !b.slots[s].shares) ++number;
    if (mask >> s & 1) setBit(out, number);
  }
  return out;
}

// Chip class 14, points drawn, point-sprite replacement, outside family
// 0x40000: the previous stage's texture coordinate 0 is hidden and a fresh
// output entry e (the first of 32 that is absent or empty, its record taken
// from the map pool when absent) stands for it: four components of usage 5,
// index 0, register e (codes 4e + 0..3), which the chip fills with the
// sprite coordinate. The swap is undone when the build ends.
struct SpriteSwap {
  ScCompileState* state;
  int32_t hidden;     // the entry taken out of the presence mask; -1 none
  int32_t added;      // the fresh entry; -1 none
  bool pooled;        // its record came from the pool
  bool wasPresent;    // the fresh entry's presence bit before
  ScMapEntry saved;   // and its record's contents
};

bool swapInSpriteCoordinate(SpriteSwap& swap, ScCompileState* previous, BlockPool* pool) {
  swap = {previous, -1, -1, false, false, {}};
  ScOutputMap& map = previous->outputMap;
  const int32_t original = findOutput(previous, kUsageTexCoord, 0);
  uint32_t e = 0;
  for (; e < kScOutputMapEntries; ++e) {
    const ScMapEntry* entry = map.entries[e];
    if (!(map.header.presence >> e & 1) || !entry || !presentMask(entry)) break;
  }
  if (e == kScOutputMapEntries) return true;
  ScMapEntry* record = map.entries[e];
  swap.wasPresent = (map.header.presence >> e & 1) != 0;
  if (record) swap.saved = *record;
  if (!record) {
    record = static_cast<ScMapEntry*>(scTakeMapItem(pool));
    if (!record) return false;
    swap.pooled = true;
    map.entries[e] = record;
  }
  for (uint32_t k = 0; k < 4; ++k)
    record->component[k] = {kScComponentUsed, 0, kUsageTexCoord, -1, -1, static_cast<int32_t>(4 * e + k)};
  map.header.presence |= uint64_t{1} << e;
  swap.added = static_cast<int32_t>(e);
  if (original >= 0) {
    map.header.presence &= ~(uint64_t{1} << original);
    swap.hidden = original;
  }
  return true;
}

// Undoes the swap: the fresh entry leaves the map (its record back to the
// pool when it came from there, else emptied) and the hidden one returns.
void undoSpriteSwap(const SpriteSwap& swap, BlockPool* pool) {
  if (!swap.state) return;
  ScOutputMap& map = swap.state->outputMap;
  if (swap.added >= 0) {
    const uint32_t e = static_cast<uint32_t>(swap.added);
    if (swap.pooled) {
      scReturnMapItem(pool, map.entries[e]);
      map.entries[e] = nullptr;
    } else {
      *map.entries[e] = swap.saved;
    }
    if (!swap.wasPresent) map.header.presence &= ~(uint64_t{1} << e);
  }
  if (swap.hidden >= 0) map.header.presence |= uint64_t{1} << swap.hidden;
}

// The constant-interpolated slots (packed numbering) below a slot's group.
uint32_t constantSlotsBelow(const Build& b, uint32_t slot) {
  const uint32_t at = packedMask(b, 1u << (slot & 31));
  return static_cast<uint32_t>(std::popcount(b.w[kLinkConstantSlots] & (at - 1)));
}

}  // namespace

void scBuildStageLinkage(LinkageContext* context, CilDevice* device) {
  if (!context || !context->target || !context->vertex || !context->pixel) return;
  const ScCompileState* vs = context->vertex->compileState;
  const ScCompileState* gs = context->geometry ? context->geometry->compileState : nullptr;
  const ScCompileState* ps = context->pixel->compileState;
  if (!vs || !ps) return;
  if (gs && !gs->firstInstr) gs = nullptr;  // counts as bound only with instructions
  reloadMaps(context->vertex->compileState);
  if (gs) reloadMaps(context->geometry->compileState);
  reloadMaps(context->pixel->compileState);
  Build b = {};
  b.previous = gs ? gs : vs;
  b.pixel = ps;
  b.key = &context->target->key;
  b.w = context->target->words;
  b.family = device->clientKind;
  const uint32_t vsModel = vs->version >> 8 & 0xFF, psModel = ps->version >> 8 & 0xFF;
  b.model4 = b.family == kFamily4 ? vsModel >= 4 && psModel >= 4 : vsModel >= 4 || psModel >= 4;
  b.points = gs ? (gs->stateSource.outputTopology & 0x3F) == 1 : (b.key->flags & kLinkagePoints) != 0;
  uint32_t* w = b.w;

  // Fixed slots: the position, then the point size when points are drawn.
  const ScSpecialRegisters& sp = b.previous->special;
  int32_t position = (sp.flags & kScSpecialPositionOutput) ? sp.positionOutputEntry : findOutput(b.previous, 0, 0);
  if (position >= 0 && outputEntry(b.previous, static_cast<uint32_t>(position))) addSlot(b, position, -1, 0);
  if (b.points && (!b.model4 || b.family == kFamily4) && (sp.flags & kScSpecialPointSize) &&
      outputEntry(b.previous, sp.pointSizeEntry)) {
    addSlot(b, sp.pointSizeEntry, -1, 0);
    b.pointSize = 1;
  }
  b.fixedSlots = b.count;
  SpriteSwap sprite = {};
  BlockPool* pool = context->options ? context->options->registerMapPool : nullptr;
  if (cilChipClassOf(device) == 14 && b.points && (b.key->flags & kLinkagePointSprite) && b.family != kFamily4 &&
      !swapInSpriteCoordinate(sprite, gs ? context->geometry->compileState : context->vertex->compileState, pool)) {
    undoSpriteSwap(sprite, pool);
    return;
  }
  linkDistances(b);
  b.firstInput = b.count;
  b.byRecords = cilChipClassOf(device) != 14;
  if (b.byRecords) linkRecords(b, false);
  b.end7 = b.count;
  if (b.byRecords) linkRecords(b, true);
  b.end8 = b.count;
  linkUsage37(b);
  linkFogInput(b, device);
  linkInputs(b, device);
  if (!chipFog(device)) linkFogCoordinate(b, vs);
  else b.fogSlot = kNoSlot;
  b.firstSpecial = b.count;
  if (gs) linkGeometrySpecials(b, gs);
  if (b.model4) {
    linkFace(b);
    linkSystemValues(b);
  }
  if (b.count == 0) {
    undoSpriteSwap(sprite, pool);
    return;
  }
  if (ps->special.flags & kScSpecialPositionInput) {
    const ScMapEntry* in = inputEntry(ps, ps->special.positionInputEntry);
    for (uint32_t k = 0; in && k < 4; ++k)
      if ((in->component[k].flags & kScComponentUsed) && in->component[k].usage == kUsagePosition) {
        b.positionRead = true;
        b.positionComponent = k;
        b.positionFlag6 = (in->component[k].flags & 0x40) != 0;
        break;
      }
    for (uint32_t s = 0; b.positionRead && s < b.count && !b.positionCarried; ++s)
      if (b.slots[s].input == static_cast<int32_t>(ps->special.positionInputEntry)) {
        b.positionCarried = true;
        b.positionSlot = s;
      }
  }
  if ((b.key->colourMode & 3) == 1) {
    for (uint32_t s = b.fixedSlots; s < b.count; ++s) {
      const Slot& slot = b.slots[s];
      const ScMapComponent* c =
          slot.input >= 0 ? firstPresent(inputEntry(b.pixel, static_cast<uint32_t>(slot.input))) : nullptr;
      if (c && c->usage == kUsageColour) {
        setBit(w[kLinkConstantSlots], s);
        setBit(w[kLinkLinearSlots], s);
      }
    }
  }
  for (uint32_t s = 0; s < b.count; ++s)
    if (b.slots[s].backColour) {
      setBit(w[kLinkBackColours], s);
      setBit(w[kLinkBackColours + 1], s);
    }

  const uint32_t shared = pack(b);
  for (uint32_t word : {kLinkConstantSlots, kLinkLinearSlots, kLinkBackColours, kLinkBackColours + 1u})
    w[word] = packedMask(b, w[word]);
  // The slots the pixel program reads; stream output may add more.
  const uint32_t S = b.count;
  if (context->streamOut) buildStreamOutMap(b, context->streamOut);

  // The register list: one byte per slot, the output's register; with a
  // geometry program the list names the vertex outputs it reads, and its
  // own outputs go into the run list.
  if (gs) {
    linkVertexToGeometry(b, vs, gs);
    mapGeometryOutputs(b, gs);
  } else {
    for (uint32_t s = 0; s < b.count; ++s) {
      const uint32_t reg = b.slots[s].registerCode / 4;
      w[kLinkRegisterList + s / 4] |= (reg & 0xFF) << (8 * (s % 4));
    }
    setField(w[kLinkRegisterCount], 20, 6, b.count);
  }

  bool interpolatedBits = false;
  writeAttributes(b, S, interpolatedBits);

  // Counts. S slots, H of them packed with their predecessor, PS point
  // size, BC back colours.
  const uint32_t H = shared, PS = b.pointSize, BC = b.backColours;
  const uint32_t D = b.distances, DU = b.unreadDistances, F = b.fogSlot != kNoSlot ? 1 : 0;
  const uint32_t SP = b.specials, SPD = b.droppedSpecials;
  const uint32_t R7 = b.end7 - b.firstInput, R8 = b.end8 - b.end7;
  uint32_t HT = 0, HC = 0, HO = 0;
  for (uint32_t s = 0; s < S; ++s)
    if (b.slots[s].shares) ++(s < b.end7 ? HT : s < b.entryLoopStart ? HC : HO);
  const uint16_t f = b.key->flags;
  setField(w[kLinkCounts98], 0, 5, S - H - 1);
  setField(w[kLinkCounts98], 5, 5, SP);
  if (b.points && !(b.model4 && (b.family != kFamily4 || (gs && !PS)))) w[kLinkCounts98] |= 1u << 21;
  if (D >= 1 && b.distanceRead[0]) w[kLinkCounts101] |= 1u << 29;
  if (D >= 2 && b.distanceRead[1]) w[kLinkCounts101] |= 1u << 30;
  const bool positionApart = b.positionRead && !b.positionCarried;
  setField(w[kLinkCounts124], 8, 5, S - H - BC - SPD - F - PS - DU - 1 + (positionApart ? 1 : 0));
  if (b.positionRead) {
    setField(w[kLinkCounts124], 1, 5, positionApart ? 31 : constantSlotsBelow(b, b.positionSlot));
    setField(w[kLinkCounts124], 6, 2, b.positionComponent);
  }
  const bool interpolation = interpolatedBits || b.face || b.positionFlag6;
  uint32_t& w127 = w[kLinkCounts127];
  setField(w127, 0, 6, S - HO - HC - SP - BC - R7 - F - PS - DU - 1);
  // The position no slot carries counts as one more special.
  setField(w127, 6, 6, (SP - SPD + (positionApart ? 3u : 2u)) / 3);
  if (interpolation) w127 |= 1u << 13;
  if (b.face) w127 |= 1u << 22;
  if (f & kLinkageForceFlat) w127 |= 1u << 24;
  bool recordFlagged = false;
  uint32_t addedFetches = 0;
  if (cilChipClassOf(device) != 14) addedFetches = writeFetches(b, context->pixel, &recordFlagged);
  if (cilChipClassOf(device) != 14) {
    uint32_t& w163 = w[kLinkCounts163];
    if (recordFlagged) w163 |= 1u << 18;
    setField(w163, 0, 2, D - DU);
    setField(w163, 2, 5, R7 - HT);
    setField(w163, 7, 5, R8 - HC);
    setField(w163, 12, 6, (w127 >> 6 & 0x3F) + S - HO - SP - BC - R8 - R7 - PS - F - D - 1);
    if (f & kLinkageForceFlat) w163 |= 1u << 18 | 1u << 26;
    if (interpolation) w163 |= 1u << 19;
  }
  if (b.secondSpecial23) w[kLinkBackColours] |= 1u;
  if (b.points) w[kLinkFlatSlots] = F ? 1u << ((b.fogSlot - PS) & 31) : 0;
  w[kLinkFlatSlots] &= ~w[kLinkLinearSlots];
  setField(w[kLinkFetchCount], 12, 5, ps->inputRecordCount + addedFetches);
  setField(w[kLinkFetchCount], 1, 11, scLinkageSampledResourceField(context, cilChipClassOf(device)));
  undoSpriteSwap(sprite, pool);
}

OsHashTable* scCreateLinkageCache() { return osHashCreate(sizeof(LinkageKey), sizeof(LinkageBlock), 64, 8, 0); }

LinkageBlock* scSelectLinkageBlock(OsHashTable* cache, const LinkageKey* key, const uint32_t* templateWords,
                                   LinkageContext* context, CilDevice* device, uint32_t* missed) {
  if (missed) *missed = 0;
  uint32_t index = kOsHashNoEntry;
  if (!cache || !key) return nullptr;
  const uint32_t result = osHashLookupInsert(key, cache, &index);
  if (index == kOsHashNoEntry) return nullptr;
  auto* entry = static_cast<LinkageBlock*>(osHashPayload(cache, index));
  if (result == kOsHashInserted) {
    if (templateWords) {
      std::memcpy(entry->words, templateWords, sizeof(entry->words));
    } else {
      uint8_t layout[kCilContextRegisterBlockBytes] = {};
      cilInitContextRegisterBlock(device, layout);
      std::memcpy(entry->words, layout + kCilContextRegisterHeadBytes, sizeof(entry->words));
    }
    entry->key = *key;
    context->target = entry;
    scBuildStageLinkage(context, device);
    if (missed) *missed = 1;
  }
  return entry;
}

void scRelinkContextBlock(LinkageContext* context, CilDevice* device, uint8_t* contextBlock) {
  uint8_t layout[kCilContextRegisterBlockBytes] = {};
  LinkageBlock block;
  cilInitContextRegisterBlock(device, layout);
  std::memcpy(block.words, layout + kCilContextRegisterHeadBytes, sizeof(block.words));
  std::memcpy(&block.key, contextBlock, sizeof(block.key));
  context->target = &block;
  scBuildStageLinkage(context, device);
  std::memcpy(contextBlock + kCilContextRegisterHeadBytes, block.words, sizeof(block.words));
}

namespace {

// The selected variant's key CRC and the program's serial of one stage.
void stageIdentity(const HwShader* shader, uint32_t* crc, uint32_t* serial) {
  *crc = 0xFFFFFFFF;
  *serial = 0xFFFFFFFF;
  if (!shader) return;
  *serial = shader->serial;
  if (shader->variants && shader->selectedIndex >= 0)
    *crc = scVariantEntry(shader, static_cast<uint32_t>(shader->selectedIndex))->keyCrc;
}

}  // namespace

uint32_t scLinkStagesThroughCache(OsHashTable** cache, LinkageContext* context, CilDevice* device,
                                  uint8_t* contextBlock, uint32_t* missed) {
  if (missed) *missed = 0;
  LinkageKey key;
  std::memcpy(&key, contextBlock, sizeof(key));
  const HwShader* stages[3] = {context->vertex, context->geometry, context->pixel};
  for (uint32_t i = 0; i < 3; ++i) stageIdentity(stages[i], &key.variantCrc[i], &key.ownerSerial[i]);
  std::memcpy(contextBlock, &key, sizeof(key));
  if (!*cache) *cache = scCreateLinkageCache();
  LinkageBlock* entry = *cache ? scSelectLinkageBlock(*cache, &key, nullptr, context, device, missed) : nullptr;
  uint8_t* words = contextBlock + kCilContextRegisterHeadBytes;
  if (!entry) {
    // No cache entry to be had: the block is built in place.
    scRelinkContextBlock(context, device, contextBlock);
    if (missed) *missed = 1;
    return 1;
  }
  if (std::memcmp(words, entry->words, sizeof(entry->words)) == 0) return 0;
  std::memcpy(words, entry->words, sizeof(entry->words));
  return 1;
}

}  // namespace zticd
