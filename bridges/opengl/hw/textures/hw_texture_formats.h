// How a GL texture is stored on the chip: the internal format an
// application asks for becomes a TextureFormatInfo id, and the adapter's
// format table turns an id into the chip's format code.
#pragma once

#include <cstdint>

namespace zticd {

struct AdapterInfo;
struct GlContext;

// Entries of the format table (one per TextureFormatInfo id); 112 is the id
// of no format.
constexpr uint32_t kHwFormatTableEntries = 112;
constexpr uint32_t kHwNoFormat = 112;

// The table chip classes 13, 14 and 16 share: the chip format code of an id,
// 0 where the chip has none.
extern const uint32_t hwTextureFormatTable[kHwFormatTableEntries];

// The chip format code of an id in the shared table; 0 for an id without one
// (also 112 and above).
uint32_t hwFormatTableEntry(uint32_t formatId);
// The same through an adapter's own table: 0 when the adapter has none (chip
// classes without format tables).
uint32_t hwAdapterFormatEntry(const AdapterInfo* info, uint32_t formatId);
// The table the adapter of a chip class gets, or null.
const uint32_t* hwFormatTableOfChipClass(uint32_t chipClass);

// The TextureFormatInfo id of an internal format; generateMipmap non-zero
// when the texture has GL_GENERATE_MIPMAP on; the last word is not used.
// GL_DEPTH_COMPONENT follows the current context's depth view.
uint32_t hwChooseTextureFormat(GlContext* gc, uint32_t internalFormat, uint32_t generateMipmap, uint32_t unused);

}  // namespace zticd
