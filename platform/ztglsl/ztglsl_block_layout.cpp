// std140: a scalar aligns to 4 bytes, a two-component vector to 8, a three-
// or four-component one to 16; an array's elements, a matrix's columns (its
// rows when row-major) and a struct align to 16 and take 16-byte multiples,
// so that what follows an array, a matrix or a struct starts on the next
// 16-byte boundary. A struct's size is its members' end rounded up to 16,
// an array of structs' stride that size.
#include "ztglsl_block_layout.h"

#include <glslang/Include/Types.h>

#include <algorithm>

#include "ztglsl_link.h"

namespace ztglsl {

namespace {

uint32_t roundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

bool rowMajorOf(const glslang::TQualifier& q, bool inherited) {
  if (q.layoutMatrix == glslang::ElmRowMajor) return true;
  if (q.layoutMatrix == glslang::ElmColumnMajor) return false;
  return inherited;
}

struct Placer {
  std::vector<BlockLeaf>* leaves;
  std::string* refused;
};

// Places a member of type `t` at the first offset its alignment allows
// from *end, and moves *end past it.
bool place(Placer& p, const glslang::TType& t, const std::string& name, bool rowMajor, uint32_t* end) {
  glslang::TType element;
  element.shallowCopy(t);
  if (t.isArray()) element.clearArraySizes();
  const uint32_t count = t.isArray() ? static_cast<uint32_t>(std::max(t.getOuterArraySize(), 1)) : 1u;
  if (element.getBasicType() == glslang::EbtStruct) {
    for (uint32_t e = 0; e < count; ++e) {
      const std::string at = t.isArray() ? name + "[" + std::to_string(e) + "]" : name;
      *end = roundUp(*end, 16);
      for (const glslang::TTypeLoc& m : *element.getStruct()) {
        const glslang::TType& mt = *m.type;
        if (!place(p, mt, at + "." + mt.getFieldName().c_str(), rowMajorOf(mt.getQualifier(), rowMajor), end))
          return false;
      }
      *end = roundUp(*end, 16);
    }
    return true;
  }
  BlockLeaf leaf{};
  if (!typeCodeOf(element, &leaf.type)) {
    *p.refused = name;
    return false;
  }
  leaf.name = name;
  leaf.elements = count;
  const bool matrix = element.isMatrix();
  const uint32_t columns = matrix ? static_cast<uint32_t>(element.getMatrixCols()) : 1u;
  const uint32_t rows = matrix ? static_cast<uint32_t>(element.getMatrixRows()) : static_cast<uint32_t>(element.getVectorSize());
  leaf.components = columns * rows;
  leaf.rowMajor = matrix && rowMajor ? 1u : 0u;
  uint32_t align = rows == 1 ? 4u : rows == 2 ? 8u : 16u, size = 4u * rows;
  if (matrix || t.isArray()) {
    const uint32_t registers = !matrix ? 1u : leaf.rowMajor ? rows : columns;
    const uint32_t stride = 16u * registers;
    align = 16u;
    size = stride * count;
    leaf.matrixStride = matrix ? 16u : 0u;
    leaf.arrayStride = t.isArray() ? stride : 0u;
  }
  leaf.offset = roundUp(*end, align);
  leaf.size = size;
  *end = leaf.offset + size;
  p.leaves->push_back(std::move(leaf));
  return true;
}

}  // namespace

bool layoutBlockMembers(const glslang::TType& block, const std::string& prefix, std::vector<BlockLeaf>* leaves,
                        uint32_t* dataSize, std::string* refused) {
  Placer p{leaves, refused};
  const bool rowMajor = rowMajorOf(block.getQualifier(), false);
  uint32_t end = 0;
  for (const glslang::TTypeLoc& m : *block.getStruct()) {
    const glslang::TType& mt = *m.type;
    if (!place(p, mt, prefix + mt.getFieldName().c_str(), rowMajorOf(mt.getQualifier(), rowMajor), &end)) return false;
  }
  *dataSize = roundUp(end, 16);
  return true;
}

}  // namespace ztglsl
