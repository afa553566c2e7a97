// The std140 placement of a uniform block's members (also that of "shared"
// and "packed" blocks): structs and arrays of structs expanded down to
// their scalars, vectors, matrices and arrays of those.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glslang {
class TType;
}  // namespace glslang

namespace ztglsl {

struct BlockLeaf {
  std::string name;       // "s.a", "s[1].m": an array of scalars, vectors or matrices goes by its own name
  uint32_t type;          // the type code of one element
  uint32_t components;    // words of one element (columns x rows for a matrix)
  uint32_t elements;      // 1 unless an array
  uint32_t offset;        // bytes from the block's start
  uint32_t size;          // bytes from the offset to the end of the last element
  uint32_t arrayStride;   // bytes between elements; 0 unless an array
  uint32_t matrixStride;  // bytes between columns (rows when row-major); 0 unless a matrix
  uint32_t rowMajor;      // 1: a matrix kept row by row, each row in a register
};

// The leaves of a block type in declaration order, their names started
// with `prefix` ("B." or ""). A row_major or column_major qualifier holds
// for the matrices of the member that carries it, inside structs too, the
// nearest one counting (the block's own the outermost); matrices are
// column-major otherwise. *dataSize: the block's size, its end rounded up
// to 16 bytes. False with the member's name in *refused when a member has
// a type no uniform record holds.
bool layoutBlockMembers(const glslang::TType& block, const std::string& prefix, std::vector<BlockLeaf>* leaves,
                        uint32_t* dataSize, std::string* refused);

}  // namespace ztglsl
