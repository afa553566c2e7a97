// Texture images in display lists: the execute functions of the texture
// image, sub-image, copy and compressed-image opcodes (the save functions
// are the save table's, declared with every GL function).
#pragma once

#include <cstdint>

namespace zticd {

const uint8_t* exTexImage1D(const uint8_t* payload);               // 50
const uint8_t* exTexImage2D(const uint8_t* payload);               // 51
const uint8_t* exCopyTexImage1D(const uint8_t* payload);           // 129
const uint8_t* exCopyTexImage2D(const uint8_t* payload);           // 130
const uint8_t* exCopyTexSubImage1D(const uint8_t* payload);        // 131
const uint8_t* exCopyTexSubImage2D(const uint8_t* payload);        // 132
const uint8_t* exTexSubImage1D(const uint8_t* payload);            // 134
const uint8_t* exTexSubImage2D(const uint8_t* payload);            // 135
const uint8_t* exTexImage3D(const uint8_t* payload);               // 155
const uint8_t* exTexSubImage3D(const uint8_t* payload);            // 156
const uint8_t* exCopyTexSubImage3D(const uint8_t* payload);        // 157
const uint8_t* exCompressedTexImage2D(const uint8_t* payload);     // 168
const uint8_t* exCompressedTexSubImage2D(const uint8_t* payload);  // 171

}  // namespace zticd
