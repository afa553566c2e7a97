// EXT_vertex_shader symbols as the back end's function table hands them
// out: blocks of variant, invariant, local-constant and local records with
// their slots and register numbers, and the conversion of swizzle selectors
// and write-mask flags into the words the recorded instructions keep.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "hw/device/hw_backend_ops.h"

namespace zticd {

namespace {

// Hands out blocks of symbol records and encodes swizzles and write masks for the recorded
// instructions. evsHwGenSymbols picks the table for a storage type through kindTable, checks the
// room left, fills consecutive records and returns the id of the first. Two counters advance
// together, one for records and one for value slots, and they differ as soon as a matrix is
// generated. The two encoders keep no state, except that a bad swizzle selector marks the current
// shader invalid.
constexpr uint8_t kLocalConstantTag = 242;
constexpr uint32_t kVariantRegisterLimit = 15;  // register numbers 1-15: generic attributes

// Where the records of one storage type live and how they are bounded.
struct SymbolKindTable {
  EvsSymbol* records;
  uint32_t* count;
  // Counts slots rather than records: a matrix advances it by four, a scalar or vector by one.
  uint32_t* registerCounter;
  uint32_t recordLimit;  // the count must stay below it
  uint32_t slotLimit;    // slot + slots of the last record must not pass it
  uint32_t kind;
  uint32_t idBase;
  // Added to the slot to give the register number, so slot 0 is register 1 for a variant and 256
  // for a local constant.
  uint32_t registerBase;
};

// Variants and invariants are kept in the context and shared by its shaders; local constants and
// locals belong to the given shader.
bool kindTable(GlContext* gc, EvsShaderObject* shader, uint32_t storageType, SymbolKindTable* t) {
  EvsContextState& s = gc->evs;
  switch (storageType) {
    case GL_VARIANT_EXT:
      *t = {s.variants, &s.variantCount, &s.variantRegisterCounter, kEvsVariantRecords, kVariantRegisterLimit,
            kEvsKindVariant, kEvsIdVariant, 1};
      return true;
    case GL_INVARIANT_EXT:
      *t = {s.invariants, &s.invariantCount, &s.invariantRegisterCounter, kEvsInvariantRecords, kEvsValueSlots,
            kEvsKindInvariant, kEvsIdInvariant, 0};
      return true;
    case GL_LOCAL_CONSTANT_EXT:
      *t = {shader->localConstants, &shader->localConstantCount, &shader->localConstantRegisterCounter,
            kEvsLocalConstantRecords, kEvsValueSlots, kEvsKindLocalConstant, kEvsIdLocalConstant, 256};
      return true;
    case GL_LOCAL_EXT:
      *t = {shader->locals, &shader->localCount, &shader->localRegisterCounter, kEvsLocalRecords, kEvsValueSlots,
            kEvsKindLocal, kEvsIdLocal, 0};
      return true;
    default: return false;
  }
}

}  // namespace

uint32_t evsHwGenSymbols(GlContext* gc, EvsShaderObject* shader, uint32_t dataType, uint32_t storageType,
                         uint32_t range, uint32_t components) {
  uint32_t type = 0, slots = 1, values = 0, swizzle = 0xE4, localMask = 0xF;
  switch (dataType) {
    // Swizzle 0 repeats x in all four positions, and the mask of 1 limits writes to x.
    case GL_SCALAR_EXT: type = kEvsTypeScalar, values = 1, swizzle = 0, localMask = 1; break;
    case GL_VECTOR_EXT: type = kEvsTypeVector, values = 4; break;
    case GL_MATRIX_EXT: type = kEvsTypeMatrix, values = 16, slots = 4; break;
    default: return 0;
  }
  if (range != GL_NORMALIZED_RANGE_EXT && range != GL_FULL_RANGE_EXT) return 0;
  SymbolKindTable t;
  if (!kindTable(gc, shader, storageType, &t) || components == 0) return 0;
  // Sums are formed in 64 bits, so a huge component count cannot wrap round and pass the limits.
  const uint64_t first = *t.count;
  const uint64_t firstSlot = *t.registerCounter;
  if (first + components >= t.recordLimit) return 0;
  // For variants the limit is 15 slots: three matrices take 12, and a fourth would need 16 and is
  // refused. All refusals come before the first write, so they leave records and counters
  // unchanged.
  if (firstSlot + uint64_t{components} * slots > t.slotLimit) return 0;
  const uint32_t mask = storageType == GL_LOCAL_EXT ? localMask : 0;
  for (uint32_t i = 0; i < components; ++i) {
    const uint32_t slot = static_cast<uint32_t>(firstSlot) + i * slots;
    EvsSymbol& e = t.records[first + i];
    e.flags = evsSymbolFlags(type, t.kind, range == GL_NORMALIZED_RANGE_EXT, swizzle, mask, slots, slot);
    e.registerNumber = static_cast<uint16_t>(t.registerBase + slot);
    e.reserved = 0;
    e.slot = static_cast<uint16_t>(slot & 0xFF);
    e.constantTag = storageType == GL_LOCAL_CONSTANT_EXT ? kLocalConstantTag : 0;
    // Records left in the block, this one included: 3, 2, 1 for a block of three. evsCheckShaderOp
    // uses it to mark an indexed block.
    e.blockRemainder = static_cast<uint8_t>(components - i);
    e.components = values;
  }
  *t.count += components;
  *t.registerCounter += components * slots;
  // Ids in a block are consecutive: three symbols generated at count 5 have indices 5, 6 and 7,
  // and only the first id is returned.
  return t.idBase | static_cast<uint32_t>(first);
}

void evsHwSwizzle(GlContext* gc, uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t* first,
                  uint32_t* second) {
  const uint32_t selectors[4] = {x, y, z, w};
  for (int k = 0; k < 3; ++k) first[k] = second[k] = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t s = selectors[k];
    int group;
    uint32_t component;
    if (s >= GL_X_EXT && s <= GL_W_EXT) {
      group = 0, component = s - GL_X_EXT;
    } else if (s >= GL_NEGATIVE_X_EXT && s <= GL_NEGATIVE_W_EXT) {
      group = 1, component = s - GL_NEGATIVE_X_EXT;
    } else if (s == GL_ZERO_EXT || s == GL_ONE_EXT || s == GL_NEGATIVE_ONE_EXT) {
      // The hidden constant (0, 0.5, 1, -1): x, z or w.
      group = 2, component = s == GL_ZERO_EXT ? 0 : s == GL_ONE_EXT ? 2 : 3;
    } else {
      // No GL error is recorded here; the position stays unset in all groups and the loop goes on
      // with the next selector.
      gc->evs.current->status |= kEvsStatusInvalid;
      continue;
    }
    // Two bits per position say which component is read, and one bit in second says that this
    // group supplies the position. For x, y, z, zero, group 0 gets 0x24 and 7, group 2 gets 0 and
    // 8.
    first[group] |= component << (2 * k);
    second[group] |= 1u << k;
  }
}

// Bit 0 stands for x up to bit 3 for w, so x, y and w enabled give 1 + 2 + 8 = 11.
void evsHwWriteMask(uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t* mask) {
  *mask = (x ? 1u : 0u) | (y ? 2u : 0u) | (z ? 4u : 0u) | (w ? 8u : 0u);
}

}  // namespace zticd
