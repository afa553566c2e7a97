// The 3D-engine blit builder: the program template of each chip, its index
// table, and the builder that fills vertices, texture, render-target,
// colour, blend and pixel-program state from a request or a descriptor.
#include "gpu/blit_builder.h"

#include <cstring>
#include <initializer_list>

#include "gpu/kmd_gpu.h"
#include "gpu/paging_buffer.h"

namespace {

constexpr uint32_t kKorvu = 14;
constexpr uint32_t kSyncWord = 1;

constexpr uint32_t kIndexTable[kBlitIndexEntries] = {
    5,   6,   11,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  47,  53,  57,  292, 58,  62,  296, 66,  67,
    68,  69,  70,  88,  87,  90,  96,  104, 129, 127, 132, 133, 134, 136, 137, 138, 139, 141, 142, 146, 143, 147,
    144, 145, 148, 153, 150, 155, 152, 157, 149, 154, 288, 290, 369, 303, 310, 225, 314, 315, 316, 317, 318, 319,
    327, 351, 352, 353, 354, 355, 367, 86,  0,   350, 287, 366, 1,   2,   356, 357, 370, 289, 368, 308,
};

// Dwords of the program the builder fills.
constexpr uint32_t kWaitBlock = 5;
constexpr uint32_t kSecondWait = 66;
constexpr uint32_t kWaitCopy = 351;
constexpr uint32_t kKorvuTextureHeader = 56;
constexpr uint32_t kKorvuSourceSlot = 58;
constexpr uint32_t kKorvuSecondSlot = 62;
constexpr uint32_t kTextureHeader = 291;
constexpr uint32_t kSourceSlot = 292;
constexpr uint32_t kSecondSlot = 296;
constexpr uint32_t kBlendWord = 127;
constexpr uint32_t kControlWord = 129;
constexpr uint32_t kScissorX = 178;
constexpr uint32_t kScissorY = 180;
constexpr uint32_t kTargetAddress = 225;
constexpr uint32_t kTargetPitch = 230;
constexpr uint32_t kTargetSize = 235;
constexpr uint32_t kTargetLayout = 240;
constexpr uint32_t kShrinkWord = 268;
constexpr uint32_t kSamplerWord = 270;
constexpr uint32_t kTargetDims = 321;
constexpr uint32_t kBoundX = 164;
constexpr uint32_t kBoundY = 166;
constexpr uint32_t kTargetLimits = 182;
constexpr uint32_t kTargetFormatWord = 327;

constexpr uint32_t kInlineHeader4 = 0x41440003;
constexpr uint32_t kInlineHeader8 = 0x41440007;
constexpr uint32_t kCachePacket = 0x56003408;

constexpr uint32_t header(uint32_t count, uint32_t block, uint32_t index) {
  return 0x24000000u | (count - 1) << 16 | block << 10 | index << 2;
}

void reg(uint32_t* p, uint32_t at, uint32_t block, uint32_t index, std::initializer_list<uint32_t> values) {
  p[at] = header(static_cast<uint32_t>(values.size()), block, index);
  for (uint32_t v : values) p[++at] = v;
}

void waitBlock(uint32_t* p, uint32_t at) {
  p[at] = 0x55000008u;
  p[at + 1] = kSyncWord;
  p[at + 2] = 0x55200004u + ((g_ztEngineCode & 0x1F) << 16);
  p[at + 3] = kSyncWord;
  p[at + 4] = 0x18040000u;
}

struct RegisterAt {
  uint16_t at;
  uint8_t block;
  uint8_t index;
  uint32_t value;
};
// Register defaults shared by every chip: {dword, block, index, value}.
constexpr RegisterAt kCommon[] = {
    {71, 0, 0, 4},            {73, 23, 5, 0x13000},      {75, 23, 120, 0x100},     {77, 23, 4, 0},
    {83, 23, 8, 0x08100802},  {89, 23, 48, 0},           {91, 23, 64, 0},          {93, 23, 80, 0x801C},
    {95, 23, 88, 0},          {97, 10, 68, 0x80000001},  {99, 10, 72, 0x08204000}, {101, 10, 74, 0x100},
    {103, 10, 82, 0},         {105, 10, 69, 0x80000001}, {107, 10, 148, 0},        {109, 10, 69, 1},
    {111, 10, 64, 0},         {113, 11, 78, 0},          {115, 11, 80, 0},         {117, 11, 0, 0x80000000},
    {124, 13, 0, 0x80000001}, {126, 13, 4, 0x04104000},  {128, 13, 6, 0},          {130, 13, 40, 0x40000000},
    {135, 13, 14, 0},         {163, 3, 128, 0},          {165, 3, 144, 0},         {167, 4, 10, 0},
    {169, 3, 64, 0},          {171, 3, 80, 0x3F800000},  {173, 3, 160, 1},         {175, 3, 161, 0x194},
    {177, 3, 96, 0},          {179, 3, 112, 0},          {181, 3, 188, 0},         {183, 3, 165, 0x2180},
    {185, 3, 166, 0},         {187, 4, 0, 0x13E},        {189, 4, 1, 0},           {191, 4, 2, 0},
    {193, 4, 3, 0},           {195, 5, 0, 0x4080},       {197, 5, 15, 0x88888888}, {199, 6, 0, 0x100000},
    {201, 6, 1, 0xFFFF},      {203, 6, 13, 0x88888888},  {207, 6, 5, 0},           {210, 7, 0, 0x004F2007},
    {212, 7, 1, 0},           {214, 7, 19, 0x88888888},  {216, 7, 20, 0},          {218, 7, 21, 0},
    {222, 7, 8, 0},           {224, 22, 31, 0},          {229, 22, 39, 0},         {234, 22, 121, 0},
    {239, 22, 113, 0},        {244, 7, 4, 0},            {246, 7, 16, 0},          {254, 8, 33, 0},
    {256, 8, 34, 0x88888888}, {265, 17, 0, 0},           {267, 17, 1, 0x08140600}, {300, 18, 32, 4},
    {309, 22, 0, 2},          {311, 22, 1, 0x380},       {313, 22, 2, 0},          {320, 22, 7, 0},
    {322, 22, 26, 0x00C00007}, {324, 22, 27, 0},         {340, 22, 134, 0x88888888}, {362, 0, 0, 0x3D},
};
struct WordAt {
  uint16_t at;
  uint32_t word;
};
constexpr WordAt kCommonWords[] = {
    {0, 0x54005803},   {1, 0x5400280E},   {2, 0x54003406},   {10, 0x41440015},  {86, 0x56002820},
    {205, 0x54001408}, {206, 0x54001803}, {209, 0x54001804}, {220, 0x54001808}, {221, 0x54001C03},
    {248, 0x54001C04}, {287, 0x55004802}, {342, 0x0900000D}, {344, 3},          {345, 1},
    {350, 0x54005803}, {356, 0x5400280E}, {357, 0x54003406}, {358, 0x54001408}, {359, 0x54001803},
    {360, 0x54001808}, {361, 0x54001C03}, {364, 0x54001C04}, {365, 0x54001804}, {366, 0x55004802},
    {370, 0x54005C01},
};

// Format classes: gamma-corrected reads, and the two classes of the target
// format word.
constexpr uint32_t kGammaFormats[] = {29, 71, 73, 75, 150, 151};
constexpr uint32_t kClass1[] = {11, 24, 28, 29, 35, 45, 46, 49, 55,  56,  60,  61,  65,  66,  68,  69,  80,
                                81, 82, 83, 84, 85, 86, 88, 89, 91,  92,  117, 120, 121, 122, 124, 126, 127,
                                144, 150, 151};
constexpr uint32_t kClass2[] = {13, 31, 37, 51, 58, 63, 106, 107};

template <size_t N>
bool inList(const uint32_t (&list)[N], uint32_t v) {
  for (uint32_t x : list)
    if (x == v) return true;
  return false;
}

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
// Unsigned sizes convert as unsigned values.
float fromUnsigned(uint32_t v) { return static_cast<float>(static_cast<double>(v)); }

struct Corner {
  int32_t x, y;
};
// The three corners of the triangle that covers (l, t, r, b), by rotation
// code (2, 3, 4) or orientation (1, 2, 3 taken as codes 2, 3, 4).
void corners(const BlitRect& q, uint32_t code, Corner out[3]) {
  const int32_t l = q.left, t = q.top, r = q.right, b = q.bottom;
  switch (code) {
    case 2:
      out[0] = {l, b};
      out[1] = {l, 2 * t - b};
      out[2] = {2 * r - l, b};
      break;
    case 3:
      out[0] = {r, b};
      out[1] = {2 * l - r, b};
      out[2] = {r, 2 * t - b};
      break;
    case 4:
      out[0] = {r, t};
      out[1] = {r, 2 * b - t};
      out[2] = {2 * l - r, t};
      break;
    default:
      out[0] = {l, t};
      out[1] = {2 * r - l, t};
      out[2] = {l, 2 * b - t};
      break;
  }
}

void texturePair(const BlitRect& q, uint32_t orientation, uint32_t width, uint32_t height, float u[3], float v[3]) {
  Corner c[3];
  corners(q, orientation >= 1 && orientation <= 3 ? orientation + 1 : 1, c);
  const float w = fromUnsigned(width ? width : 1), h = fromUnsigned(height ? height : 1);
  for (int i = 0; i < 3; ++i) {
    u[i] = static_cast<float>(c[i].x) / w;
    v[i] = static_cast<float>(c[i].y) / h;
  }
}

uint32_t rotationCode(const BlitDescriptor* d) { return (d->flags >> kBlitDescRotationShift) & 7; }
bool quarterTurn(const BlitDescriptor* d) {
  const uint32_t r = rotationCode(d);
  return (r == 2 || r == 4) && !(d->flags & kBlitDescKeepSize);
}

// The four texture words of a surface.
void textureWords(uint32_t* slot, const BlitSurface* s, uint32_t format) {
  const bool linear = !s->tiled;
  slot[0] = (format & 0x7F) << 20 | 2u << 27 | (s->gamma ? 1u << 30 : 0u) | (linear ? 0x80000000u : 0u);
  slot[1] = (s->width & 0xFFFF) | s->height << 16;
  slot[2] = linear ? 0 : (s->level.tilePitch & 0xFFFF);
  slot[3] = linear ? ((s->level.pitch >> 6) & 0x1FFF) : 0;
}

// Blocks 8, 9, 17 and 21 and the colour-write masks, by chip. Every chip
// takes the program's own attribute word (8:1): one pixel input, the
// texture coordinate's slot at its positions 0-3, the last of the list;
// without it the pass would read its inputs through the list the context's
// last draw left. Chips other than 14 also take the fetch's coordinate
// word (9:1: a new slot, positions 0, 1 and 2, the last).
void chipBlocks(bool korvu, uint32_t* p) {
  if (korvu) {
    reg(p, 249, 8, 0, {1});
    reg(p, 251, 8, 1, {0x9A20});
    reg(p, 279, 17, 2, {0});
    reg(p, 282, 17, 18, {0x30});
    reg(p, 284, 17, 212, {0});
    reg(p, 302, 21, 0, {0x20});
    reg(p, 306, 21, 1, {0});
  } else {
    reg(p, 249, 8, 0, {0});
    reg(p, 251, 8, 1, {0x9A20});
    reg(p, 258, 9, 0, {4});
    reg(p, 260, 9, 1, {0x1249});
    reg(p, 263, 9, 17, {0x88888888u});
    reg(p, 279, 17, 2, {0x20004000});
    reg(p, 282, 17, 18, {0x1000});
    reg(p, 284, 17, 212, {0x90});
    reg(p, 302, 21, 0, {1});
    reg(p, 304, 21, 4, {0});
  }
  p[198] = 0x88888888u;
  p[204] = 0x88888888u;
  p[215] = 0x88888888u;
  p[257] = 0x88888888u;
  p[341] = 0x88888888u;
}

void commonState(uint32_t chipId, const BlitDescriptor* d, uint32_t* p) {
  const bool korvu = chipId == kKorvu;
  if (korvu || (d->flags2 & kBlitDesc2Alternate)) {
    p[kKorvuTextureHeader] = kInlineHeader4;
    p[139] = 0xFFFFFF00u;
    reg(p, 140, 13, 44, {0});
  }
  chipBlocks(korvu, p);
}

void vertices(const BlitDescriptor* d, uint32_t* p) {
  Corner pos[3];
  corners(d->targetRect, rotationCode(d), pos);
  const bool program = (d->flags & kBlitDescPixelProgram) != 0;
  float u0[3], v0[3];
  texturePair(d->sourceRect, program ? d->colour >> 16 : 0, d->source->level.width, d->source->level.height, u0, v0);
  const bool cursor = (d->flags2 & kBlitDesc2Cursor) != 0;
  const bool twoPairs = d->second || cursor;
  float u1[3] = {}, v1[3] = {};
  if (d->second) {
    texturePair(d->secondRect, program ? d->blendColour & 0xFFFF : 0, d->second->level.width,
                d->second->level.height, u1, v1);
  } else if (cursor) {
    texturePair(d->targetRect, 0, d->target->level.width, d->target->level.height, u1, v1);
  }
  uint32_t* out = p + kBlitVertexData;
  p[kBlitVertexHeader] = twoPairs ? 0x41440017u : 0x41440015u;
  for (int i = 0; i < 3; ++i) {
    *out++ = bits(static_cast<float>(pos[i].x));
    *out++ = bits(static_cast<float>(pos[i].y));
    *out++ = bits(0.0f);
    *out++ = bits(1.0f);
    *out++ = bits(u0[i]);
    *out++ = bits(v0[i]);
    if (twoPairs) {
      *out++ = bits(u1[i]);
      *out++ = bits(v1[i]);
    } else {
      *out++ = bits(0.0f);  // r: one-level two-dimensional sources
    }
  }
  if (!twoPairs) *out = 0;  // the spare dword
}

// The state that combines two textures, for a second source: the vertex
// stream takes the eight-float form's two coordinate pairs as elements of
// their own (offsets 16 and 24, a vertex of 32 bytes), the linkage carries
// them to the pixel stage as two inputs, and (chips other than 14) two
// fetches sample the source into the first input's registers (r0-r3) and
// the second source into the second's (r4-r7) before the program; the
// second source's address words at dwords 290 and 369 follow
// texture-cache packets of their own. Both pairs share one group of the
// interpolated slots (the first at its positions 0, 1, the second at 2,
// 3), which both the attribute words and the coordinate words name. The
// words are the client's for the same template, but for the vertex size,
// the second fetch's texture and the attribute words, which every chip
// takes.
void secondSourceState(uint32_t chipId, uint32_t* p) {
  auto change = [p](uint32_t at, uint32_t clear, uint32_t set) { p[at] = (p[at] & ~clear) | set; };
  change(85, 0x6F, 0x810);
  p[100] = (p[100] & 0x1FFF) | 0x0C308000u;
  p[84] = (p[84] & 0xFF90FF82u) | 0x08100802u;
  for (uint32_t at : {102u, 74u, 76u}) change(at, 0x1F0000, 0x20000);
  change(122, 0x809, 0x80002726u);
  p[121] &= ~0x80000000u;
  p[269] = 0x24034550u;
  p[79] = 0x24025C40u;
  p[83] = 0x24015C20u;
  p[82] = 24;
  p[94] = (p[94] & ~0xFFFu) | 32;  // the eight-float vertex
  // Two attribute words: the first input takes positions 0 and 1 of the
  // coordinates' slot and starts it, the second positions 2 and 3.
  change(252, 0xBFDC, 0x10020);
  p[251] = 0x24012004u;
  change(253, 0x3F94, 0x8068);
  if (chipId == kKorvu) {
    change(303, 0x7A0, 0x40);
  } else {
    // The second coordinate word: the first one's slot, positions 2 and 3.
    change(283, 0x1D000, 0x2000);
    change(261, 0x11F6, 0x209);
    p[260] = 0x24012404u;
    change(262, 0x3E3, 0x101C);
    change(280, 0x2FFFF000u, 0x20000000u);
    // The second fetch samples texture and sampler 1 (bits 24-27), the
    // second source's slot.
    change(281, 0x2FFFF000u, 0x21020000u);
    p[284] = 0x24014750u;
    p[285] = p[286] = 144;
    change(303, 0x1D, 2);
  }
  p[279] = 0x24014408u;
  p[302] = 0x24005400u;
  p[289] = p[368] = 0x55004802u;
  p[290] = p[369] = 0;
}

void surfaceState(uint32_t chipId, const BlitDescriptor* d, uint32_t* p) {
  const bool korvuForm = chipId == kKorvu || (d->flags2 & kBlitDesc2Alternate);
  // Source and second-source textures.
  if (korvuForm) {
    textureWords(p + kKorvuSourceSlot, d->source, d->sourceFormat);
  } else {
    p[kTextureHeader] = header(4, 17, 20);
    textureWords(p + kSourceSlot, d->source, d->sourceFormat);
  }
  if (d->second) {
    if (korvuForm) {
      p[kKorvuTextureHeader] = kInlineHeader8;
      textureWords(p + kKorvuSecondSlot, d->second, d->second->format);
    } else {
      p[kTextureHeader] = header(8, 17, 20);
      textureWords(p + kSecondSlot, d->second, d->second->format);
    }
    secondSourceState(chipId, p);
  }
  // Render target.
  const BlitSurface* t = d->target;
  const bool linear = !t->tiled;
  const bool turn = quarterTurn(d);
  p[kTargetAddress] &= 0x3Fu;
  uint32_t pitchBits = linear ? (t->level.pitch >> 6) : (turn ? t->height : t->width);
  p[kTargetPitch] = (p[kTargetPitch] & ~0x1FFFu) | (pitchBits & 0x1FFF);
  p[kTargetSize] = (p[kTargetSize] & ~0xFFFFFFu) | (t->level.sizeUnits & 0xFFFFFF);
  p[kTargetLayout] = (p[kTargetLayout] & ~0x1FFu & ~0x20000000u) | (linear ? 0x20000000u : 0u);
  const uint32_t w = turn ? t->height : t->width, h = turn ? t->width : t->height;
  p[kTargetDims] = ((w - 1) & 0xFFFF) | ((h - 1) & 0xFFFF) << 16;
  // The pixel limits of the draw: the upper halves of the x and y bound
  // registers (3:128, 3:144) and the target size (3:188), as the client's
  // blit on the same template writes them.
  p[kBoundX] = (p[kBoundX] & 0xFFFFu) | ((w - 1) & 0xFFFF) << 16;
  p[kBoundY] = (p[kBoundY] & 0xFFFFu) | ((h - 1) & 0xFFFF) << 16;
  p[kTargetLimits] = ((w - 1) & 0xFFFF) | ((h - 1) & 0xFFFF) << 16;
  const uint32_t gamma = (t->gamma || (d->flags & kBlitDescGamma)) ? 1 : 0;
  p[kTargetFormatWord] = (p[kTargetFormatWord] & ~(0x1FEu | 0x200u | 0x300000u | 0x1800000u)) |
                         (d->targetFormat & 0xFF) << 1 | gamma << 9 | (ZtgmFormatClass(d->targetFormat) & 3) << 20;
  // Scissor.
  const BlitRect& s = (d->flags & kBlitDescClip) ? d->clipRect : d->targetRect;
  p[kScissorX] = (static_cast<uint32_t>(s.left) & 0xFFFF) | (static_cast<uint32_t>(s.right - 1) & 0xFFFF) << 16;
  p[kScissorY] = (static_cast<uint32_t>(s.top) & 0xFFFF) | (static_cast<uint32_t>(s.bottom - 1) & 0xFFFF) << 16;
  // Sampling: bilinear for a stretch unless a constant colour or the caller
  // says otherwise.
  const int32_t sw = d->sourceRect.right - d->sourceRect.left, sh = d->sourceRect.bottom - d->sourceRect.top;
  const int32_t tw = d->targetRect.right - d->targetRect.left, th = d->targetRect.bottom - d->targetRect.top;
  const bool stretch = sw != tw || sh != th;
  const bool filter = stretch && !(d->flags & (kBlitDescColour | kBlitDescNoFilter));
  p[kSamplerWord] = filter ? ((p[kSamplerWord] & ~0xF0u) | 0x50u) : (p[kSamplerWord] & ~0xF0u);
  if (sw >= tw && sh >= th && (sw > tw || sh > th)) p[kShrinkWord] &= ~0x3C0000u;
}

void putFloats(uint32_t* at, std::initializer_list<float> values) {
  for (float f : values) *at++ = bits(f);
}

void putWords(uint32_t* at, std::initializer_list<uint32_t> values) {
  for (uint32_t w : values) *at++ = w;
}

float channel(uint32_t word, uint32_t shift) { return static_cast<float>((word >> shift) & 0xFF); }

// The key of a colour-keyed copy is not a constant of its own: the memory
// writes at dwords 36, 46 and 52 put whole instruction words into the key
// program (shader-area dwords 192-199, 218-221 and 230-231, or 2 later on
// Korvu), the literal loads whose low halves are the key's channels, their
// weights and the tolerance of the compare. Every high half is the load's
// own word, so a write replaces values and never the code.
void colourState(const BlitDescriptor* d, uint32_t* p) {
  if (!(d->flags & kBlitDescColour)) return;
  const uint32_t c = d->colour;
  if (d->flags & kBlitDescAllChannels) {
    p[kBlitConstantHeader] = kInlineHeader4;
    putFloats(p + kBlitConstantData,
              {channel(c, 16) / 255.0f, channel(c, 8) / 255.0f, channel(c, 0) / 255.0f, channel(c, 24) / 255.0f});
    return;
  }
  float v[3] = {};
  float weight = 1.0f;
  uint32_t tolerance = 0;
  switch (d->sourceFormat) {
    case 61:
      v[0] = channel(c, 0) / 255.0f;
      weight = 0.0f;  // one channel: the others do not count
      tolerance = 0x3A000000;
      break;
    case 80:
    case 81:
      v[0] = channel(c, 16) / 255.0f;
      v[1] = channel(c, 8) / 255.0f;
      v[2] = channel(c, 0) / 255.0f;
      tolerance = 0x3AC00000;
      break;
    case 82:
      v[0] = static_cast<float>((c >> 11) & 0x1F) / 31.0f;
      v[1] = static_cast<float>((c >> 5) & 0x3F) / 63.0f;
      v[2] = static_cast<float>(c & 0x1F) / 31.0f;
      tolerance = 0x3BC00000;
      break;
    default: return;  // no key for other formats
  }
  // Literal loads of red, green and blue into components 9-11 and a wait
  // of 3; the factors of green and blue (0 for a one-channel key) into
  // components 10 and 8; the tolerance into component 9.
  p[kBlitConstantHeader] = kInlineHeader8;
  putWords(p + kBlitConstantData, {bits(v[0]), 0x3F04C0, bits(v[1]), 0x3F0540, bits(v[2]), 0x3F05C0, 3, 0x3E0078});
  p[46] = kInlineHeader4;
  putWords(p + 48, {bits(weight), 0x3F0540, bits(weight), 0x3F0440});
  p[52] = 0x41440001u;
  putWords(p + 54, {tolerance, 0x3F04C0});
}

void blendState(uint32_t chipId, const BlitDescriptor* d, uint32_t* p) {
  const uint32_t c = d->colour;
  if (d->flags & kBlitDescBlend) {
    p[160] = 0x24013480u;
    p[161] = 0x00FF00FFu;
    p[162] = 255;
    p[158] = 0x24003510u;
    p[159] = 0;
    p[146] = 0x240034D0u;
    p[kBlitConstantHeader] = kInlineHeader4;
    p[143] = kCachePacket;
    p[145] = 0xFFFFFF00u;
    p[kBlendWord] = (p[kBlendWord] & 0xFFF203FFu) | 0x20300u;
    if (chipId == kKorvu) p[140] = 0x240134B0u;
    if (!(d->flags & kBlitDescBlendConstants)) {
      p[kBlendWord] = (p[kBlendWord] & 0xFFFFE1FFu) | 0x100u;
      putFloats(p + kBlitConstantData,
                {channel(c, 16) / 255.0f, channel(c, 8) / 255.0f, channel(c, 0) / 255.0f, channel(c, 24) / 255.0f});
      return;
    }
    const uint32_t b = d->blendColour;
    putFloats(p + kBlitConstantData, {channel(c, 16), channel(c, 8), channel(c, 0), channel(c, 24)});
    p[46] = kInlineHeader4;
    putFloats(p + 48,
              {channel(b, 16) / 255.0f, channel(b, 8) / 255.0f, channel(b, 0) / 255.0f, channel(b, 24) / 255.0f});
    p[148] = kCachePacket;
    p[150] = 0xFFFFFF00u;
    p[151] = 0x240034D4u;
    p[153] = kCachePacket;
    p[155] = 0xFFFFFF80u;
    p[156] = 0x240034D8u;
    return;
  }
  if (!(d->flags2 & kBlitDesc2Cursor)) return;
  // The cursor over the target: the target is the second texture, read
  // with the two-texture state (the blend program finds the image in
  // r0-r3 and the screen under it in r4-r7).
  if (chipId == kKorvu) {
    p[kKorvuTextureHeader] = kInlineHeader8;
    textureWords(p + kKorvuSecondSlot, d->target, d->targetFormat);
  } else {
    p[kTextureHeader] = header(8, 17, 20);
    textureWords(p + kSecondSlot, d->target, d->targetFormat);
  }
  secondSourceState(chipId, p);
  p[kControlWord] = 1;  // the colour export reads register 1 (r4-r7)
  p[314] = (p[314] & 0xFC000000u) | 0x1u | 0xA0u | 0x2000u | 0x140000u;
  p[kBlitConstantHeader] = kInlineHeader4;
  putFloats(p + kBlitConstantData, {0.0f, 1.0f, -1.0f, 0.0f});
  p[143] = kCachePacket;
  p[145] = 0xFFFFFF00u;
  p[146] = 0x240034D0u;
}

struct PixelProgram {
  uint32_t control, fieldA, fieldB, constantSets;
};
constexpr PixelProgram kPixelPrograms[7] = {
    {0, 1, 4, 2}, {0, 1, 2, 2}, {0, 1, 2, 2}, {1, 1, 4, 2}, {0x00020304, 4, 6, 2}, {0, 1, 4, 2}, {0, 1, 4, 2},
};
constexpr uint32_t kMaxConstantBytes = 64;

void pixelProgramState(const BlitDescriptor* d, uint32_t* p) {
  if (!(d->flags & kBlitDescPixelProgram)) return;
  const uint32_t index = d->colour & 0xFFFF;
  if (index >= 7) return;
  const PixelProgram& e = kPixelPrograms[index];
  p[kControlWord] = e.control;
  p[kBlendWord] = (p[kBlendWord] & ~0x03FFFF00u) | (e.fieldA & 0x3F) << 20 | (e.fieldB & 0x7F) << 13 |
                  (e.constantSets & 0x1F) << 8;
  uint32_t bytes = d->blendColour >> 16;
  if (d->constants && bytes) {
    if (bytes > kMaxConstantBytes) bytes = kMaxConstantBytes;
    p[kBlitConstantHeader] = 0x41440001u | (((bytes / 8) - 1) & 0x1FF) << 1;
    std::memcpy(p + kBlitConstantData, d->constants, bytes);
  }
  if (e.constantSets >= 1) {
    p[143] = kCachePacket;
    p[145] = 0xFFFFFF00u;
    p[146] = 0x240034D0u;
    p[158] = 0x24003510u;
    p[159] = 0;
  }
  if (e.constantSets > 1) {
    p[148] = kCachePacket;
    p[150] = 0xFFFFFF00u;
    p[151] = 0x240034D4u;
    p[161] = (p[161] & ~0x0FFC0000u) | 0x30000u;
  }
  p[161] |= 0xFFFu;
  p[153] = kCachePacket;
  p[155] = 0xFFFFF000u;
  p[156] = 0x24003440u;
  p[160] = 0x24003480u;
  // The passes with four outputs and the interleave sample the picture
  // themselves at their interpolated coordinate: no per-input fetch puts
  // a texel over it (the fetch count of 17:18, bits 12-16).
  if (index == 4 || index == 5) p[283] &= ~0x1F000u;
  if (index != 4) return;
  // Four outputs: the render-target packets take four values each.
  const uint32_t headers[4][2] = {{224, 0x2403587C}, {229, 0x2403589C}, {234, 0x240359E4}, {239, 0x240359C4}};
  for (const auto& h : headers) {
    p[h[0]] = h[1];
    for (uint32_t k = 2; k <= 4; ++k) p[h[0] + k] = p[h[0] + 1];
  }
  for (uint32_t k = 1; k <= 3; ++k) p[kTargetFormatWord + k] = p[kTargetFormatWord];
  p[251] = 0x24002004u;
  p[250] = (p[250] & 0xFFFFFFC1u) | 1u;
  p[252] = (p[252] & 0xFFFFDE23u) | 0x19E20u;
  p[259] = (p[259] & 0xFFFFF083u) | 0x80u;
  p[303] = (p[303] & 0xFF83F83Fu) | 0x20020u;
  p[kBlendWord] = (p[kBlendWord] & 0x03FFFFFFu) | 2u << 26;
}

}  // namespace

uint32_t ZtgmFormatClass(uint32_t format) {
  if (inList(kClass1, format)) return 1;
  if (inList(kClass2, format)) return 2;
  return 0;
}

BOOLEAN ZtgmIsGammaFormat(uint32_t format) { return inList(kGammaFormats, format) ? TRUE : FALSE; }

uint32_t ZtgmBlitProgramSize() { return kBlitProgramBytes; }

void ZtgmGetBlitProgramIndex(uint32_t* table) { std::memcpy(table, kIndexTable, sizeof(kIndexTable)); }

void ZtgmInitBlitProgram(uint32_t chipId, uint32_t* p) {
  std::memset(p, 0, kBlitProgramBytes);
  for (const WordAt& w : kCommonWords) p[w.at] = w.word;
  for (const RegisterAt& r : kCommon) reg(p, r.at, r.block, r.index, {r.value});
  reg(p, 79, 23, 16, {0, 0x10});
  reg(p, 119, 11, 46, {0x23222120, 0x80002524, 0, 0});
  reg(p, 269, 17, 84, {0x49000, 0, 0xFFC00, 0});
  reg(p, 326, 22, 105, {0x3C01, 0, 0, 0, 0, 0, 0, 0});
  chipBlocks(chipId == kKorvu, p);
  if (chipId == kKorvu) {
    p[kKorvuTextureHeader] = kInlineHeader4;
    p[139] = 0xFFFFFF00u;
    reg(p, 140, 13, 44, {0});
    return;
  }
  waitBlock(p, kWaitBlock);
  waitBlock(p, kSecondWait);
  reg(p, kTextureHeader, 17, 20, {0, 0, 0, 0});
}

void ZtgmBuildBlitFromDescriptor(uint32_t chipId, const BlitDescriptor* d, uint32_t* p) {
  commonState(chipId, d, p);
  vertices(d, p);
  surfaceState(chipId, d, p);
  colourState(d, p);
  blendState(chipId, d, p);
  pixelProgramState(d, p);
}

void ZtgmFillBlitSurface(BlitSurface* s, uint32_t width, uint32_t height, uint32_t pitch, uint32_t tilePitch,
                         uint32_t pixelPitch, uint32_t rows, uint32_t format, uint32_t tiled) {
  *s = BlitSurface{};
  s->width = width;
  s->height = height;
  s->depth = 1;
  s->format = format;
  s->bitsPerPixel = ZtgmFormatBitsPerElement(format);
  s->gamma = ZtgmIsGammaFormat(format) ? 1 : 0;
  s->tiled = tiled ? 1 : 0;
  BlitLevel& l = s->level;
  l.width = width;
  l.height = height;
  l.rowBytes = static_cast<uint32_t>((static_cast<uint64_t>(width) * s->bitsPerPixel + 7) / 8);
  l.pitch = pitch;
  l.size = pitch * rows;
  l.sizeUnits = tiled ? l.size >> 14 : l.size >> 6;
  l.tilePitch = tilePitch;
  l.pixelPitch = pixelPitch;
}

void ZtgmBuild3DBlit(const BlitRequest* r, uint32_t chipId, uint8_t** program) {
  auto* p = reinterpret_cast<uint32_t*>(*program);
  const uint32_t sourceFormat = r->sourceFormat == 29 ? 28 : r->sourceFormat;
  BlitSurface source, target;
  ZtgmFillBlitSurface(&source, r->sourceWidth, r->sourceHeight, r->sourcePitch, r->sourceTilePitch,
                      r->sourcePixelPitch, r->sourceRows, sourceFormat, r->flags & kBlitSourceTiled);
  ZtgmFillBlitSurface(&target, r->targetWidth, r->targetHeight, r->targetPitch, r->targetTilePitch,
                      r->targetPixelPitch, r->targetRows, r->targetFormat, r->flags & kBlitTargetTiled);
  BlitDescriptor d{};
  d.source = &source;
  d.target = &target;
  d.sourceRect = r->sourceRect;
  std::memcpy(d.sourceExtra, r->sourceExtra, sizeof(d.sourceExtra));
  d.targetRect = r->targetRect;
  std::memcpy(d.targetExtra, r->targetExtra, sizeof(d.targetExtra));
  d.clipRect = r->clipRect;
  std::memcpy(d.furtherWords, r->furtherWords, sizeof(d.furtherWords));
  d.colour = r->colour;
  d.blendColour = r->blendColour;
  d.constants = r->constants;
  d.targetFormat = r->targetFormat;
  const uint32_t f = r->flags;
  const bool usesProgram = (f & kBlitPixelProgram) != 0;
  const uint32_t index = r->colour & 0xFFFF;
  d.sourceFormat = usesProgram && index == 2 ? 56 : sourceFormat;
  d.flags = ((f & kBlitRotationMask) >> kBlitRotationShift) << kBlitDescRotationShift;
  if (f & kBlitColourConstant) d.flags |= kBlitDescColour;
  if (f & kBlitBlend) d.flags |= kBlitDescBlend;
  if (f & kBlitBlendConstants) d.flags |= kBlitDescBlendConstants;
  if (f & kBlitAllChannels) d.flags |= kBlitDescAllChannels;
  if (f & kBlitScissorClip) d.flags |= kBlitDescClip;
  if (f & kBlitGammaTarget) d.flags |= kBlitDescGamma;
  if (usesProgram) d.flags |= kBlitDescPixelProgram;
  if (f & (kBlitKeepTargetSize | kBlitKeepTargetSizeToo)) d.flags |= kBlitDescKeepSize;
  if (f & kBlitNoFilter) d.flags |= kBlitDescNoFilter;
  if (f & kBlitAlternateLayout) d.flags2 |= kBlitDesc2Alternate;
  if (f & kBlitBlend) {
    d.second = &target;
    d.secondRect = r->targetRect;
    std::memcpy(d.secondExtra, r->targetExtra, sizeof(d.secondExtra));
  } else if (usesProgram && index == 0) {
    d.second = &source;
    d.secondRect = r->secondRect;
    std::memcpy(d.secondExtra, r->secondExtra, sizeof(d.secondExtra));
  }
  ZtgmBuildBlitFromDescriptor(chipId, &d, p);
  std::memcpy(p + kWaitCopy, p + kWaitBlock, 5 * sizeof(uint32_t));
  *program += kBlitProgramBytes;
}
