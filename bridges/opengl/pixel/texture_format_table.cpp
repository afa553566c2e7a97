// The 112 texture-format records, the empty record, the internal formats
// that select each record, and the choice of a level's fetch function.
#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>
#include <iterator>

#include "pixel/pixel_transfer.h"
#include "pixel/texture_formats.h"

namespace zticd {

// Describes each texture storage format as a constant record, maps GL internal formats to those
// records, and picks the function that reads a texel from a level. The records are built at
// compile time by constexpr helpers, so a misplaced id or a wrong row count stops the build. At
// run time pxTextureFormatId turns an internal format into an id, that id is the index of a record
// in the table, and pxChooseTexelFetch takes a function pointer from the record. The empty
// function here fills the bordered 2D slot of the block layouts: calling it is harmless and leaves
// the output bytes unchanged.
void nopArgBytes24(const TextureLevel*, const TextureObject*, int32_t, int32_t, int32_t, uint8_t*) {}

namespace {

// Short names for the component types, which keep the channel lists below on few lines.
constexpr uint32_t un = GL_UNSIGNED_NORMALIZED;
constexpr uint32_t ui = GL_UNSIGNED_INT;
constexpr uint32_t si = GL_INT;
constexpr uint32_t fl = GL_FLOAT;
// Zero is also the type that E gives the shared exponent, so a zero type alone does not prove that
// a channel is signed normalised.
constexpr uint32_t sn = 0;  // signed normalised

// One channel on its way into a record: slot is the index into the record's per-channel arrays,
// and the rest are the values stored there.
struct Ch {
  int32_t slot;
  uint32_t bits;
  uint32_t mask;
  uint32_t type;
};
// The letter helpers fix the slot, so a channel list may name its channels in any order; record 33
// lists alpha before luminance. The arguments are bits, mask and component type.
constexpr Ch R(uint32_t bits, uint32_t mask, uint32_t type) { return {kTexRed, bits, mask, type}; }
constexpr Ch G(uint32_t bits, uint32_t mask, uint32_t type) { return {kTexGreen, bits, mask, type}; }
constexpr Ch B(uint32_t bits, uint32_t mask, uint32_t type) { return {kTexBlue, bits, mask, type}; }
constexpr Ch A(uint32_t bits, uint32_t mask, uint32_t type) { return {kTexAlpha, bits, mask, type}; }
constexpr Ch D(uint32_t bits, uint32_t mask, uint32_t type) { return {kTexDepth, bits, mask, type}; }
constexpr Ch S(uint32_t bits, uint32_t mask, uint32_t type) { return {kTexStencil, bits, mask, type}; }
// Intensity has no helper like this one; single() fills in its slot directly.
constexpr Ch L(uint32_t bits, uint32_t mask, uint32_t type) { return {kTexLuminance, bits, mask, type}; }
// The shared exponent passes only its width. Its mask and type are 0, although it does occupy bits
// of the texel.
constexpr Ch E(uint32_t bits) { return {kTexSharedExponent, bits, 0, 0}; }

// The four ways to read a format, by border and by dimension. The member order matters, because
// the macros and kRgba8sFetch fill it by position.
struct Fetch {
  TexelFetchFn plain2D, bordered2D, plain3D, bordered3D;
};
// For formats that have no texel fetch. The null pointers reach the caller of pxChooseTexelFetch,
// which has to test for them.
constexpr Fetch kNoFetch{nullptr, nullptr, nullptr, nullptr};
// Pastes the names that PX_FAMILY defines, so a family works here only if it was stamped out there
// under the same name.
#define FAMILY(f) Fetch{pxTexel##f##_2D, pxTexel##f##_2DB, pxTexel##f##_3D, pxTexel##f##_3DB}
// Block layouts have one real fetch. The bordered 2D slot gets the empty function instead of null,
// whereas both 3D slots are null.
#define BLOCK(f) Fetch{pxTexel##f##_2D, nopArgBytes24, nullptr, nullptr}

// Builds one complete record from its parts. needsDecode comes last with a default of 0, so only
// the block layouts and RGB9E5 spell it out.
constexpr TextureFormatInfo rec(uint32_t id, uint32_t base, uint32_t type, uint32_t bitsPerTexel,
                                uint32_t elementBytes, Fetch fetch, std::initializer_list<Ch> channels,
                                uint32_t needsDecode = 0) {
  // Value-initialised first, so that slots named by no channel hold a defined value; a constant
  // expression could not read them otherwise.
  TextureFormatInfo r{};
  r.id = id;
  r.needsDecode = needsDecode;
  for (const Ch& c : channels) {
    r.channelMask[c.slot] = c.mask;
    r.channelBits[c.slot] = c.bits;
    // Masks and widths are kept for every slot but component types only for slots below 8, so a
    // higher slot drops its type without notice.
    if (c.slot < 8) r.componentType[c.slot] = c.type;
  }
  // For block layouts this is the size of a whole 4x4 block: DXT1 has 64, the 8 bytes its fetch
  // steps by, and DXT5 has 128. Code that computes storage sizes must not multiply it by the texel
  // count there.
  r.bitsPerTexel = bitsPerTexel;
  r.baseFormat = base;
  r.pixelType = type;
  // The element size is separate from the texel size: record 71 has 128 bits per texel, made of
  // four elements of 4 bytes.
  r.elementBytes = elementBytes;
  r.fetch2D = fetch.plain2D;
  r.fetch2DBorder = fetch.bordered2D;
  r.fetch3D = fetch.plain3D;
  r.fetch3DBorder = fetch.bordered3D;
  return r;
}

// Ids 0-32: member k of the alpha (0-10), luminance (11-21) and intensity
// (22-32) families.
struct SingleMember {
  // Component type of the channel, as opposed to pixelType, which describes how the element is
  // laid out in memory.
  uint32_t type;
  uint32_t pixelType;
  // Used twice by single(): as the size of the texel and as the width of its only channel.
  uint32_t bits;
  uint32_t mask;
  uint32_t bytes;
  // Selects the integer base format of the family. It is true exactly for the members whose type
  // is ui or si.
  bool integer;
};
// The order is part of the id scheme, since single() finds a member by id % 11. Moving a row would
// change the meaning of three ids at once, and the numbers in the choice table and in the switch
// below would then name other layouts.
constexpr SingleMember kSingle[11] = {
    {un, GL_UNSIGNED_BYTE, 8, 0xFF, 1, false},
    {ui, GL_UNSIGNED_BYTE, 8, 0xFF, 1, true},
    {si, GL_BYTE, 8, 0xFF, 1, true},
    {un, GL_UNSIGNED_SHORT, 16, 0xFFFF, 2, false},
    {ui, GL_UNSIGNED_SHORT, 16, 0xFFFF, 2, true},
    {si, GL_SHORT, 16, 0xFFFF, 2, true},
    {fl, GL_HALF_FLOAT, 16, 0xFFFF, 2, false},
    {un, kPxTypeUnorm24Low, 32, 0xFFFFFF, 4, false},
    {ui, GL_UNSIGNED_INT, 32, 0xFFFFFFFF, 4, true},
    {si, GL_INT, 32, 0xFFFFFFFF, 4, true},
    {fl, GL_FLOAT, 32, 0xFFFFFFFF, 4, false},
};

// Splits an id into family and member: 25 is family 2, member 3, the 16-bit normalised intensity
// format. Only ids 0 to 32 are valid; 33 would index past the arrays of base formats, which a
// constant expression rejects.
constexpr TextureFormatInfo single(uint32_t id) {
  const uint32_t family = id / 11;
  const SingleMember& m = kSingle[id % 11];
  const int32_t slot = family == 0 ? kTexAlpha : family == 1 ? kTexLuminance : kTexIntensity;
  constexpr uint32_t plain[3] = {GL_ALPHA, GL_LUMINANCE, GL_INTENSITY};
  constexpr uint32_t integer[3] = {GL_ALPHA_INTEGER, GL_LUMINANCE_INTEGER_EXT, kPxFormatIntensityInteger};
  Fetch fetch = kNoFetch;
  // Only the 8-bit and 16-bit normalised members, 0 and 3 of each family, can be fetched. The
  // other 27 ids keep the null pointers.
  switch (id) {
    case 0: fetch = FAMILY(A8); break;
    case 3: fetch = FAMILY(A16); break;
    case 11: fetch = FAMILY(L8); break;
    case 14: fetch = FAMILY(L16); break;
    case 22: fetch = FAMILY(I8); break;
    case 25: fetch = FAMILY(I16); break;
    default: break;
  }
  // A one-channel list: the slot follows from the family, everything else from the member.
  return rec(id, m.integer ? integer[family] : plain[family], m.pixelType, m.bits, m.bytes, fetch,
             {Ch{slot, m.bits, m.mask, m.type}});
}

// Base formats of the two-channel records 33 to 43 and of LATC2, shortened for the rows below.
constexpr uint32_t LA = GL_LUMINANCE_ALPHA;
constexpr uint32_t LAI = GL_LUMINANCE_ALPHA_INTEGER_EXT;
// Mask of a channel that fills a whole 32-bit element.
constexpr uint32_t kAll = 0xFFFFFFFF;
// These fill the pixelType field, where an uncompressed record has a GL type. The sRGB records 82
// to 85 reuse the values of 55 to 58, so pixelType does not tell the two sets apart; the ids and
// fetch functions do.
constexpr uint32_t kDxt1Rgb = 0x1FFFFF, kDxt1Rgba = 0x2FFFFF, kDxt3 = 0x3FFFFF, kDxt5 = 0x4FFFFF;
// The RGBA8S record reads with its own plain pair and the bytes-as-they-are
// bordered pair of RGBA8.
constexpr Fetch kRgba8sFetch{pxTexelRGBA8S_2D, pxTexelRGBA8_2DB, pxTexelRGBA8S_3D, pxTexelRGBA8_3DB};

}  // namespace

// The position in the array is the format id. Masks refer to the whole texel in packed records
// such as 47, but to a single element where each channel has its own, as in 48 or 101, and they
// are 0 for blocks. The extern is needed because a constexpr variable at namespace scope would
// otherwise be visible in this source only.
extern constexpr TextureFormatInfo textureFormatTable[] = {
    single(0), single(1), single(2), single(3), single(4), single(5), single(6), single(7), single(8),
    single(9), single(10), single(11), single(12), single(13), single(14), single(15), single(16),
    single(17), single(18), single(19), single(20), single(21), single(22), single(23), single(24),
    single(25), single(26), single(27), single(28), single(29), single(30), single(31), single(32),
    rec(33, LA, kPxTypeLuminance4Alpha4, 8, 1, FAMILY(L4A4), {A(4, 0xF0, un), L(4, 0xF, un)}),
    rec(34, LA, GL_UNSIGNED_BYTE, 16, 1, FAMILY(L8A8), {A(8, 0xFF00, un), L(8, 0xFF, un)}),
    rec(35, LAI, GL_UNSIGNED_BYTE, 16, 1, kNoFetch, {A(8, 0xFF00, ui), L(8, 0xFF, ui)}),
    rec(36, LAI, GL_BYTE, 16, 1, kNoFetch, {A(8, 0xFF00, si), L(8, 0xFF, si)}),
    rec(37, LA, GL_UNSIGNED_SHORT, 32, 2, FAMILY(L16A16), {A(16, 0xFFFF0000, un), L(16, 0xFFFF, un)}),
    rec(38, LAI, GL_UNSIGNED_SHORT, 32, 2, kNoFetch, {A(16, 0xFFFF0000, ui), L(16, 0xFFFF, ui)}),
    rec(39, LAI, GL_SHORT, 32, 2, kNoFetch, {A(16, 0xFFFF0000, si), L(16, 0xFFFF, si)}),
    rec(40, LA, GL_HALF_FLOAT, 32, 2, kNoFetch, {A(16, 0xFFFF0000, fl), L(16, 0xFFFF, fl)}),
    rec(41, LAI, GL_UNSIGNED_INT, 64, 4, kNoFetch, {A(32, kAll, ui), L(32, kAll, ui)}),
    rec(42, LAI, GL_INT, 64, 4, kNoFetch, {A(32, kAll, si), L(32, kAll, si)}),
    rec(43, LA, GL_FLOAT, 64, 4, kNoFetch, {A(32, kAll, fl), L(32, kAll, fl)}),
    rec(44, GL_BGR, GL_UNSIGNED_SHORT_5_6_5_REV, 16, 2, FAMILY(RGB565),
        {R(5, 0xF800, un), G(6, 0x7E0, un), B(5, 0x1F, un)}),
    rec(45, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 16, 2, FAMILY(ARGB4444),
        {R(4, 0xF00, un), G(4, 0xF0, un), B(4, 0xF, un), A(4, 0xF000, un)}),
    rec(46, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 16, 2, FAMILY(ARGB1555),
        {R(5, 0x7C00, un), G(5, 0x3E0, un), B(5, 0x1F, un), A(1, 0x8000, un)}),
    rec(47, GL_BGRA, GL_UNSIGNED_BYTE, 32, 1, FAMILY(BGRA8),
        {R(8, 0xFF0000, un), G(8, 0xFF00, un), B(8, 0xFF, un), A(8, 0xFF000000, un)}),
    rec(48, GL_RGBA, GL_UNSIGNED_SHORT, 64, 2, kNoFetch,
        {R(16, 0xFFFF, un), G(16, 0xFFFF, un), B(16, 0xFFFF, un), A(16, 0xFFFF, un)}),
    rec(49, GL_BGR, GL_UNSIGNED_BYTE, 32, 1, FAMILY(BGRX8), {R(8, 0xFF0000, un), G(8, 0xFF00, un), B(8, 0xFF, un)}),
    rec(50, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 32, 4, FAMILY(A2RGB10),
        {R(10, 0x3FF00000, un), G(10, 0xFFC00, un), B(10, 0x3FF, un), A(2, 0xC0000000, un)}),
    rec(51, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 16, 2, kNoFetch, {D(16, 0xFFFF, un)}),
    rec(52, GL_DEPTH_COMPONENT, kPxTypeUnorm24Low, 32, 4, kNoFetch, {D(24, 0xFFFFFF, un)}),
    rec(53, GL_DEPTH_COMPONENT, kPxTypeUnorm24Low, 32, 4, kNoFetch, {D(24, 0xFFFFFF, un), S(8, 0xFF000000, un)}),
    rec(54, GL_DEPTH_COMPONENT, GL_FLOAT, 32, 4, kNoFetch, {D(32, kAll, fl)}),
    rec(55, GL_RGB, kDxt1Rgb, 64, 1, BLOCK(DXT1), {R(5, 0, un), G(5, 0, un), B(5, 0, un)}, 1),
    rec(56, GL_RGBA, kDxt1Rgba, 64, 1, BLOCK(DXT1A), {R(5, 0, un), G(5, 0, un), B(5, 0, un), A(1, 0, un)}, 1),
    rec(57, GL_RGBA, kDxt3, 128, 1, BLOCK(DXT3), {R(4, 0, un), G(4, 0, un), B(4, 0, un), A(8, 0, un)}, 1),
    rec(58, GL_RGBA, kDxt5, 128, 1, BLOCK(DXT5), {R(4, 0, un), G(4, 0, un), B(4, 0, un), A(8, 0, un)}, 1),
    rec(59, GL_DEPTH_COMPONENT, kPxTypeDepth24High, 32, 4, kNoFetch, {D(24, 0xFFFFFF00, un)}),
    rec(60, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 32, 4, kNoFetch, {D(24, 0xFFFFFF00, un), S(8, 0xFF, un)}),
    rec(61, GL_LUMINANCE, 0x5FFFFF, 64, 1, BLOCK(LATC1), {L(4, 0, un)}, 1),
    rec(62, GL_LUMINANCE, 0x6FFFFF, 64, 1, BLOCK(LATC1S), {L(4, 0, sn)}, 1),
    rec(63, LA, 0x7FFFFF, 128, 1, BLOCK(LATC2), {A(4, 0, un), L(4, 0, un)}, 1),
    rec(64, LA, 0x8FFFFF, 128, 1, BLOCK(LATC2S), {A(4, 0, sn), L(4, 0, sn)}, 1),
    rec(65, GL_RED, 0x9FFFFF, 64, 1, BLOCK(RGTC1), {R(4, 0, un)}, 1),
    rec(66, GL_RED, 0xAFFFFF, 64, 1, BLOCK(RGTC1S), {R(4, 0, sn)}, 1),
    rec(67, GL_RG, 0xBFFFFF, 128, 1, BLOCK(RGTC2), {R(4, 0, un), G(4, 0, un)}, 1),
    rec(68, GL_RG, 0xCFFFFF, 128, 1, BLOCK(RGTC2S), {R(4, 0, sn), G(4, 0, sn)}, 1),
    rec(69, GL_RGBA, GL_UNSIGNED_BYTE, 32, 1, FAMILY(RGBA8),
        {R(8, 0xFF, un), G(8, 0xFF00, un), B(8, 0xFF0000, un), A(8, 0xFF000000, un)}),
    rec(70, GL_RGBA, GL_BYTE, 32, 1, kRgba8sFetch,
        {R(8, 0xFF, sn), G(8, 0xFF00, sn), B(8, 0xFF0000, sn), A(8, 0xFF000000, sn)}),
    rec(71, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 128, 4, kNoFetch,
        {R(32, kAll, ui), G(32, kAll, ui), B(32, kAll, ui), A(32, kAll, ui)}),
    rec(72, GL_RGBA_INTEGER, GL_INT, 128, 4, kNoFetch, {R(32, kAll, si), G(32, kAll, si), B(32, kAll, si), A(32, kAll, si)}),
    rec(73, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 64, 2, kNoFetch,
        {R(16, 0xFFFF, ui), G(16, 0xFFFF, ui), B(16, 0xFFFF, ui), A(16, 0xFFFF, ui)}),
    rec(74, GL_RGBA_INTEGER, GL_SHORT, 64, 2, kNoFetch,
        {R(16, 0xFFFF, si), G(16, 0xFFFF, si), B(16, 0xFFFF, si), A(16, 0xFFFF, si)}),
    rec(75, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 32, 1, kNoFetch,
        {R(8, 0xFF, ui), G(8, 0xFF00, ui), B(8, 0xFF0000, ui), A(8, 0xFF000000, ui)}),
    rec(76, GL_RGBA_INTEGER, GL_BYTE, 32, 1, kNoFetch,
        {R(8, 0xFF, si), G(8, 0xFF00, si), B(8, 0xFF0000, si), A(8, 0xFF000000, si)}),
    rec(77, GL_RGB_INTEGER, GL_UNSIGNED_INT, 96, 4, kNoFetch, {R(32, kAll, ui), G(32, kAll, ui), B(32, kAll, ui)}),
    rec(78, GL_RGB_INTEGER, GL_INT, 96, 4, kNoFetch, {R(32, kAll, si), G(32, kAll, si), B(32, kAll, si)}),
    rec(79, GL_RGBA, GL_HALF_FLOAT, 64, 2, kNoFetch,
        {R(16, 0xFFFF, fl), G(16, 0xFFFF, fl), B(16, 0xFFFF, fl), A(16, 0xFFFF, fl)}),
    rec(80, GL_RGBA, GL_FLOAT, 128, 4, kNoFetch, {R(32, kAll, fl), G(32, kAll, fl), B(32, kAll, fl), A(32, kAll, fl)}),
    rec(81, GL_RGBA, GL_UNSIGNED_BYTE, 32, 1, FAMILY(SRGBA8),
        {R(8, 0xFF, un), G(8, 0xFF00, un), B(8, 0xFF0000, un), A(8, 0xFF000000, un)}),
    rec(82, GL_RGB, kDxt1Rgb, 64, 1, BLOCK(SrgbDXT1), {R(5, 0, un), G(5, 0, un), B(5, 0, un)}, 1),
    // Its blocks carry a one-bit alpha: the level is read and written with it.
    rec(83, GL_RGBA, kDxt1Rgba, 64, 1, BLOCK(SrgbDXT1A), {R(5, 0, un), G(5, 0, un), B(5, 0, un), A(1, 0, un)}, 1),
    rec(84, GL_RGBA, kDxt3, 128, 1, BLOCK(SrgbDXT3), {R(4, 0, un), G(4, 0, un), B(4, 0, un), A(8, 0, un)}, 1),
    rec(85, GL_RGBA, kDxt5, 128, 1, BLOCK(SrgbDXT5), {R(4, 0, un), G(4, 0, un), B(4, 0, un), A(8, 0, un)}, 1),
    rec(86, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 32, 4, FAMILY(RGB9E5),
        {R(9, 0x1FF, fl), G(9, 0x3FE00, fl), B(9, 0x7FC0000, fl), E(5)}, 1),
    rec(87, GL_RGB, GL_FLOAT, 96, 4, kNoFetch, {R(32, kAll, fl), G(32, kAll, fl), B(32, kAll, fl)}),
    rec(88, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 32, 1, kNoFetch,
        {R(11, 0x7FF, fl), G(11, 0x3FF800, fl), B(10, 0xFFC00000, fl)}),
    rec(89, GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, 32, 4, kNoFetch,
        {R(10, 0x3FF, un), G(10, 0xFFC00, un), B(10, 0x3FF00000, un), A(2, 0xC0000000, un)}),
    rec(90, GL_STENCIL_INDEX, GL_UNSIGNED_INT, 8, 1, kNoFetch, {S(8, 0xFF, ui)}),
    rec(91, GL_RED, GL_UNSIGNED_BYTE, 8, 1, kNoFetch, {R(8, 0xFF, un)}),
    rec(92, GL_RED, GL_UNSIGNED_SHORT, 16, 2, kNoFetch, {R(16, 0xFFFF, un)}),
    rec(93, GL_RED, GL_HALF_FLOAT, 16, 2, kNoFetch, {R(16, 0xFFFF, fl)}),
    rec(94, GL_RED, GL_FLOAT, 32, 4, kNoFetch, {R(32, kAll, fl)}),
    rec(95, GL_RED_INTEGER, GL_BYTE, 8, 1, kNoFetch, {R(8, 0xFF, si)}),
    rec(96, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 8, 1, kNoFetch, {R(8, 0xFF, ui)}),
    rec(97, GL_RED_INTEGER, GL_SHORT, 16, 2, kNoFetch, {R(16, 0xFFFF, si)}),
    rec(98, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 16, 2, kNoFetch, {R(16, 0xFFFF, ui)}),
    rec(99, GL_RED_INTEGER, GL_INT, 32, 4, kNoFetch, {R(32, kAll, si)}),
    rec(100, GL_RED_INTEGER, GL_UNSIGNED_INT, 32, 4, kNoFetch, {R(32, kAll, ui)}),
    rec(101, GL_RG, GL_UNSIGNED_BYTE, 16, 1, kNoFetch, {R(8, 0xFF, un), G(8, 0xFF, un)}),
    rec(102, GL_RG, GL_UNSIGNED_SHORT, 32, 2, kNoFetch, {R(16, 0xFFFF, un), G(16, 0xFFFF, un)}),
    rec(103, GL_RG, GL_HALF_FLOAT, 32, 2, kNoFetch, {R(16, 0xFFFF, fl), G(16, 0xFFFF, fl)}),
    rec(104, GL_RG, GL_FLOAT, 64, 4, kNoFetch, {R(32, kAll, fl), G(32, kAll, fl)}),
    rec(105, GL_RG_INTEGER, GL_BYTE, 16, 1, kNoFetch, {R(8, 0xFF, si), G(8, 0xFF, si)}),
    rec(106, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 16, 1, kNoFetch, {R(8, 0xFF, ui), G(8, 0xFF, ui)}),
    rec(107, GL_RG_INTEGER, GL_SHORT, 32, 2, kNoFetch, {R(16, 0xFFFF, si), G(16, 0xFFFF, si)}),
    rec(108, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 32, 2, kNoFetch, {R(16, 0xFFFF, ui), G(16, 0xFFFF, ui)}),
    rec(109, GL_RG_INTEGER, GL_INT, 64, 4, kNoFetch, {R(32, kAll, si), G(32, kAll, si)}),
    rec(110, GL_RG_INTEGER, GL_UNSIGNED_INT, 64, 4, kNoFetch, {R(32, kAll, ui), G(32, kAll, ui)}),
    rec(111, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 64, 4, kNoFetch, {D(32, kAll, fl), S(8, 0xFF, ui)}),
};
// Catches a missing or surplus record. It cannot see two records that changed places, which is the
// job of the check that follows.
static_assert(std::size(textureFormatTable) == kTextureFormatCount, "one record per format id");

namespace {
// Walks the finished table during compilation and compares each record's id with its index.
// Without it, two swapped rows would pass the count check and each id would silently select the
// other's layout.
constexpr bool idsMatchIndices() {
  for (int32_t i = 0; i < kTextureFormatCount; ++i)
    if (textureFormatTable[i].id != static_cast<uint32_t>(i)) return false;
  return true;
}
// Code that indexes the table by id relies on this, so a new record must go at the end with the
// next number, and kTextureFormatCount must grow with it.
static_assert(idsMatchIndices(), "every record sits at its own id");
}  // namespace

// Stands apart from the table: it does not go through rec(), has no row of its own and is not
// covered by the two checks above. It is extern for the same linkage reason as the table.
extern constexpr TextureFormatInfo emptyTextureFormat{};

#undef FAMILY
#undef BLOCK

// Internal formats with the ids they select, the substitute flag clear and
// set. The substitute ids trade luminance, intensity, shared-exponent, sRGB
// and most block layouts for RGBA-class ones.
extern constexpr TextureFormatChoice textureFormatChoices[] = {
    {GL_ALPHA, 0, 0},
    {GL_ALPHA4, 0, 0},
    {GL_ALPHA8, 0, 0},
    {GL_ALPHA12, 3, 3},
    {GL_ALPHA16, 3, 3},
    {GL_ALPHA32F_ARB, 10, 80},
    {GL_ALPHA16F_ARB, 10, 79},
    {1, 11, 69},
    {GL_LUMINANCE, 11, 69},
    {GL_LUMINANCE4, 11, 69},
    {GL_LUMINANCE8, 11, 69},
    {GL_LUMINANCE12, 14, 69},
    {GL_LUMINANCE16, 14, 69},
    {GL_LUMINANCE32F_ARB, 21, 80},
    {GL_LUMINANCE16F_ARB, 21, 79},
    {GL_INTENSITY, 22, 69},
    {GL_INTENSITY4, 22, 69},
    {GL_INTENSITY8, 22, 69},
    {GL_INTENSITY12, 25, 48},
    {GL_INTENSITY16, 25, 48},
    {GL_INTENSITY32F_ARB, 32, 80},
    {GL_INTENSITY16F_ARB, 32, 79},
    {GL_LUMINANCE4_ALPHA4, 33, 69},
    {2, 34, 69},
    {GL_LUMINANCE_ALPHA, 34, 69},
    {GL_LUMINANCE6_ALPHA2, 34, 69},
    {GL_LUMINANCE8_ALPHA8, 34, 69},
    {GL_LUMINANCE12_ALPHA4, 37, 69},
    {GL_LUMINANCE12_ALPHA12, 37, 69},
    {GL_LUMINANCE16_ALPHA16, 37, 69},
    {GL_R3_G3_B2, 44, 44},
    {GL_RGB4, 44, 44},
    {GL_RGB5, 44, 44},
    {GL_RGB565, 44, 44},
    {GL_RGBA2, 45, 45},
    {GL_RGBA4, 45, 45},
    {GL_RGB5_A1, 46, 46},
    {kTexInternalWindowColor, 47, 47},
    {GL_RGBA12, 48, 48},
    {GL_RGBA16, 48, 48},
    {GL_DEPTH_COMPONENT16, 51, 51},
    {GL_DEPTH_COMPONENT, 52, 52},
    {GL_DEPTH_COMPONENT24, 52, 52},
    {GL_DEPTH_COMPONENT32, 54, 54},
    {GL_DEPTH_COMPONENT32F, 54, 54},
    {0x83A0, 55, 44},
    {0x83A1, 55, 44},
    {0x83F0, 55, 44},  // DXT1 RGB
    {0x83F1, 56, 46},  // DXT1 RGBA
    {0x83A6, 57, 46},
    {0x83F2, 57, 46},  // DXT3
    {0x83A2, 58, 69},
    {0x83A5, 58, 69},
    {0x83F3, 58, 69},  // DXT5
    {GL_DEPTH_STENCIL, 60, 60},
    {GL_DEPTH24_STENCIL8, 60, 60},
    {0x83A3, 61, 69},
    {GL_COMPRESSED_LUMINANCE_LATC1_EXT, 61, 69},
    {GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT, 62, 70},
    {0x83A4, 63, 69},
    {GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT, 63, 69},
    {GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT, 64, 70},
    {GL_COMPRESSED_RED_RGTC1, 65, 69},
    {GL_COMPRESSED_SIGNED_RED_RGTC1, 66, 70},
    {GL_COMPRESSED_RG_RGTC2, 67, 69},
    {GL_COMPRESSED_SIGNED_RG_RGTC2, 68, 70},
    {GL_RGBA32UI, 71, 71},
    {GL_ALPHA32UI_EXT, 71, 71},
    {GL_INTENSITY32UI_EXT, 71, 71},
    {GL_LUMINANCE32UI_EXT, 71, 71},
    {GL_LUMINANCE_ALPHA32UI_EXT, 71, 71},
    {GL_RGBA32I, 72, 72},
    {GL_ALPHA32I_EXT, 72, 72},
    {GL_INTENSITY32I_EXT, 72, 72},
    {GL_LUMINANCE32I_EXT, 72, 72},
    {GL_LUMINANCE_ALPHA32I_EXT, 72, 72},
    {GL_RGBA16UI, 73, 73},
    {GL_RGB16UI, 73, 73},
    {GL_ALPHA16UI_EXT, 73, 73},
    {GL_INTENSITY16UI_EXT, 73, 73},
    {GL_LUMINANCE16UI_EXT, 73, 73},
    {GL_LUMINANCE_ALPHA16UI_EXT, 73, 73},
    {GL_RGBA16I, 74, 74},
    {GL_RGB16I, 74, 74},
    {GL_ALPHA16I_EXT, 74, 74},
    {GL_INTENSITY16I_EXT, 74, 74},
    {GL_LUMINANCE16I_EXT, 74, 74},
    {GL_LUMINANCE_ALPHA16I_EXT, 74, 74},
    {GL_RGBA8UI, 75, 75},
    {GL_RGB8UI, 75, 75},
    {GL_ALPHA8UI_EXT, 75, 75},
    {GL_INTENSITY8UI_EXT, 75, 75},
    {GL_LUMINANCE8UI_EXT, 75, 75},
    {GL_LUMINANCE_ALPHA8UI_EXT, 75, 75},
    {GL_RGBA8I, 76, 76},
    {GL_RGB8I, 76, 76},
    {GL_ALPHA8I_EXT, 76, 76},
    {GL_INTENSITY8I_EXT, 76, 76},
    {GL_LUMINANCE8I_EXT, 76, 76},
    {GL_LUMINANCE_ALPHA8I_EXT, 76, 76},
    {GL_RGB32UI, 77, 77},
    {GL_RGB32I, 78, 78},
    {GL_RGBA16F, 79, 79},
    {GL_RGB16F, 79, 79},
    {GL_LUMINANCE_ALPHA16F_ARB, 79, 79},
    {GL_RGBA32F, 80, 80},
    {GL_LUMINANCE_ALPHA32F_ARB, 80, 80},
    {GL_SRGB, 81, 69},
    {GL_SRGB8, 81, 69},
    {GL_SRGB_ALPHA, 81, 69},
    {GL_SRGB8_ALPHA8, 81, 69},
    {GL_SLUMINANCE_ALPHA, 81, 69},
    {GL_SLUMINANCE8_ALPHA8, 81, 69},
    {GL_SLUMINANCE, 81, 69},
    {GL_SLUMINANCE8, 81, 69},
    {0x8C4C, 82, 44},  // sRGB DXT1 RGB
    {0x8C4D, 83, 46},  // sRGB DXT1 RGBA
    {0x8C4E, 84, 46},  // sRGB DXT3
    {0x8C4F, 85, 69},  // sRGB DXT5
    {GL_RGB9_E5, 86, 69},
    {GL_RGB32F, 87, 87},
    {GL_R11F_G11F_B10F, 88, 88},
    {GL_RGB10_A2, 89, 89},
    {GL_STENCIL_INDEX, 90, 90},
    {GL_STENCIL_INDEX1, 90, 90},
    {GL_STENCIL_INDEX4, 90, 90},
    {GL_STENCIL_INDEX8, 90, 90},
    {GL_STENCIL_INDEX16, 90, 90},
    {GL_R8, 91, 91},
    {GL_R16, 92, 92},
    {GL_R16F, 93, 93},
    {GL_R32F, 94, 94},
    {GL_R8I, 95, 95},
    {GL_R8UI, 96, 96},
    {GL_R16I, 97, 97},
    {GL_R16UI, 98, 98},
    {GL_R32I, 99, 99},
    {GL_R32UI, 100, 100},
    {GL_RG8, 101, 101},
    {GL_RG16, 102, 102},
    {GL_RG16F, 103, 103},
    {GL_RG32F, 104, 104},
    {GL_RG8I, 105, 105},
    {GL_RG8UI, 106, 106},
    {GL_RG16I, 107, 107},
    {GL_RG16UI, 108, 108},
    {GL_RG32I, 109, 109},
    {GL_RG32UI, 110, 110},
    {GL_DEPTH32F_STENCIL8, 111, 111},
};
// Computed from the array, so it follows when rows are added or removed. It is exported beside the
// array because a declaration without a bound does not reveal the length.
extern constexpr int32_t textureFormatChoiceCount = static_cast<int32_t>(std::size(textureFormatChoices));
// Unlike the count above, 149 is written by hand: adding or removing a row stops the build until
// the number is changed as well, which guards against accidental edits.
static_assert(std::size(textureFormatChoices) == 149, "every internal format the table names");

// Linear search in which the first matching row wins, so a duplicate row further down would have
// no effect. GL_LUMINANCE8 gives 11, or 69 with substitute set. The old component counts 1 and 2
// are ordinary rows, giving 11 and 34 without substitution. The result is always a valid index
// into the table, never an error value.
int32_t pxTextureFormatId(uint32_t internalFormat, bool substitute) {
  for (const TextureFormatChoice& c : textureFormatChoices)
    if (c.internalFormat == internalFormat) return substitute ? c.substituteId : c.id;
  // Anything without a row becomes 69, the four-byte RGBA record. This is also the normal route
  // for GL_RGBA8 and GL_RGB8, which the table does not list, so an unknown enum cannot be told
  // from those by the result.
  return 69;
}

// Any non-zero border selects the bordered variant, whose address arithmetic expects a stored
// border one texel wide. The result can be null, for kNoFetch records and for block layouts with a
// 3D target. A block layout with a border yields the empty function instead, so a null test does
// not detect that case.
TexelFetchFn pxChooseTexelFetch(const TextureFormatInfo* info, int32_t targetKind, int32_t border) {
  // Only the 3D target uses the slice-aware pair. All other kinds share the 2D functions.
  if (targetKind == kTexture3D) return border ? info->fetch3DBorder : info->fetch3D;
  // One-dimensional targets land here as well; bordered2D looks at the texture's target kind
  // itself to decide whether a border row lies above the image.
  return border ? info->fetch2DBorder : info->fetch2D;
}

}  // namespace zticd
