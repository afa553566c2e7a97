// The GL commands that set uniform values of the current GLSL program:
// glUniform{1,2,3,4}{f,i,ui}[v] and the nine glUniformMatrix*fv. A setter
// checks the call against the uniform's record, converts booleans, returns
// early when nothing would change, and otherwise writes the values into the
// constant storage of every stage that reads the uniform and marks the
// written registers for the back end. glUniform1i and glUniform1iv also
// assign texture units to samplers.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "immediate/vertex_batch.h"
#include "shaderfe/glsl_objects.h"

namespace zticd {

namespace {

// Carries a glUniform call from its entry point to the constant storage or to the sampler units.
// Each entry point describes itself with a Setter, and setter() looks up the location and picks
// setSamplers or setUniform. setUniform checks the record, collects a Target per stage (or one for
// a bound buffer), and reads the caller's data through Source, which does the conversions for both
// the comparison and the write. An open immediate-mode batch is flushed before a value changes, so
// the order compare, flush, write, mark dirty matters.
enum SetterForm : uint8_t { kFormScalar, kFormArray, kFormMatrix };
enum SetterValue : uint8_t { kValueFloat, kValueInt, kValueUint };

// One setter: words per register (the width, or a matrix's rows), registers
// per element (1, or a matrix's columns), its form and the type of its values.
struct Setter {
  // For a matrix this is the height of a column, so a 2x3 matrix has rows 3 and columns 2, and
  // each column fills three words of its own register.
  uint8_t rows;
  uint8_t columns;
  uint8_t form;
  uint8_t value;
};

constexpr uint32_t kTypeIntBase = 0;     // int, ivec2 to ivec4: 0 to 3
constexpr uint32_t kTypeBoolBase = 4;    // bool to bvec4: 4 to 7
constexpr uint32_t kTypeFloatBase = 8;   // float to vec4: 8 to 11
constexpr uint32_t kTypeUintBase = 21;   // uint to uvec4: 21 to 24
constexpr int32_t kMaxSamplerUnit = 47;  // texture units a sampler may name

// Hardware sampler index base of each stage: vertex 16, geometry 32, fragment 0.
constexpr uint32_t kSamplerStageBase[kGlslStages] = {16, 32, 0};

// The matrix type code of columns x rows; 0 for none.
uint32_t matrixType(uint32_t columns, uint32_t rows) {
  // Columns choose the line and rows the entry, both counted from 2, so 2 columns by 3 rows gives
  // 15. Sizes outside 2 to 4 would index past the table.
  static const uint8_t kCodes[3][3] = {{12, 15, 16}, {17, 13, 18}, {19, 20, 14}};
  return kCodes[columns - 2][rows - 2];
}

void flushOpenBatch(GlContext* gc) {
  // Vertices already collected in an open batch were issued under the old values, so they have to
  // go out before a uniform or sampler unit changes.
  if (gc->batch.DeferredMode == kDeferredImmediateOpen) vcFlushBatch(gc);
}

// Copies bytes, so values may point at floats or integers alike and the result is the raw bit
// pattern.
uint32_t loadWord(const uint8_t* values, uint64_t index) {
  uint32_t word;
  std::memcpy(&word, values + index * 4, 4);
  return word;
}

// Where one stage's words of a uniform go.
struct Target {
  UniformStorageHandle* handle;
  uint32_t byteOffset;
};

// The word register c, word w of element j (counted from the first element
// written) receives.
struct Source {
  const uint8_t* values;
  Setter setter;
  uint8_t transpose;
  uint8_t boolean;
  uint8_t toFloat;  // integers into a float vector

  uint32_t word(uint32_t j, uint32_t c, uint32_t w) const {
    const uint64_t perElement = uint64_t{setter.rows} * setter.columns;
    // The caller's data is packed without padding. For 2 columns by 3 rows, column 1, row 0 is
    // word 1 * 3 + 0 = 3 in column order, but word 0 * 2 + 1 = 1 when the caller passes rows
    // first. Element j starts j * 6 words further on.
    const uint64_t index = j * perElement + (transpose ? uint64_t{w} * setter.columns + c : uint64_t{c} * setter.rows + w);
    const uint32_t raw = loadWord(values, index);
    if (boolean) {
      if (setter.form != kFormScalar) return raw != 0 ? 1u : 0u;
      // Compared as a number and not as bits, so -0.0 counts as false although its sign bit is
      // set.
      if (setter.value == kValueFloat) {
        float f;
        std::memcpy(&f, &raw, 4);
        return f != 0.0f ? 0xFFFFFFFFu : 0u;
      }
      return raw != 0 ? 0xFFFFFFFFu : 0u;
    }
    // Converts the value, not the bits: the integer 3 is stored as 0x40400000, which is 3.0.
    if (toFloat) {
      const float f = static_cast<float>(static_cast<int32_t>(raw));
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return bits;
    }
    return raw;
  }
};

bool acceptedType(const Setter& s, uint32_t type) {
  // A matrix has to match in both columns and rows. The component count alone could not tell 2x3
  // from 3x2, which both have six.
  if (s.form == kFormMatrix) return type == matrixType(s.columns, s.rows);
  const uint32_t width = s.rows;
  // Codes within a family run by width, so bvec3 is 4 + 3 - 1 = 6. A boolean takes float, int and
  // uint setters of its own width.
  if (type == kTypeBoolBase + width - 1) return true;
  switch (s.value) {
    case kValueFloat: return type == kTypeFloatBase + width - 1;
    case kValueUint: return type == kTypeUintBase + width - 1;
    default:
      if (type == kTypeIntBase + width - 1) return true;
      // The int array setters of width 2 to 4 also take float vectors, and Source converts those
      // values. The scalar int forms and width 1 do not.
      return s.form == kFormArray && width > 1 && type == kTypeFloatBase + width - 1;
  }
}

// Raises the buffer-changed byte of every handle reading a bound buffer.
void markBufferUsers(BufferObject* buffer) {
  if (!buffer->uniformUsers) return;
  for (BufferUniformUserNode* node = buffer->uniformUsers->users; node; node = node->next)
    if (node->user) node->user[1] = 1;
}

// A bindable uniform's target: the first stage's handle over the bound
// buffer; false with the error set when the buffer cannot take the values.
bool bindableTarget(GlContext* gc, const GlslProgramObject* p, const GlslUniformRecord& r, uint32_t index,
                    Target* target) {
  if (r.boundBuffer == 0) return gcSetContextError(gc, GL_INVALID_OPERATION), false;
  const GlslLinkInfo& info = p->linkInfo;
  // Bindable uniforms may share one buffer only if they have the same topLevel. Another one with a
  // different topLevel makes the call fail before anything is written.
  for (uint32_t i = 0; i < info.settableCount; ++i) {
    const GlslUniformRecord& other = info.uniforms[i];
    if (i != index && other.bindable && other.boundBuffer == r.boundBuffer && other.topLevel != r.topLevel)
      return gcSetContextError(gc, GL_INVALID_OPERATION), false;
  }
  // Stages share the bound buffer, so the first stage that uses the record supplies the handle and
  // the loop ends there.
  for (int s = 0; s < kGlslStages; ++s) {
    if (!r.used[s]) continue;
    UniformStorageHandle* handle = r.slot[s] < static_cast<uint32_t>(kGlslConstantSlots)
                                       ? p->constantBuffers[s][r.slot[s]]
                                       : nullptr;
    if (!handle || !handle->storage) return gcSetContextError(gc, GL_INVALID_OPERATION), false;
    BufferObject* buffer = handle->storage;
    if (buffer->size < 0 || static_cast<uint64_t>(buffer->size) < uint64_t{r.elements} * 4)
      return gcSetContextError(gc, GL_INVALID_OPERATION), false;
    // Values are written to the system copy, so a buffer without one gets a zero-filled copy of
    // its full size, kept for later calls.
    if (!buffer->shadow) {
      auto* copy = static_cast<uint8_t*>(gc->services.calloc(gc, 1, static_cast<uint32_t>(buffer->size)));
      if (!copy) return gcSetContextError(gc, GL_OUT_OF_MEMORY), false;
      buffer->shadow = copy;
      buffer->shadowCapacity = buffer->size;
    }
    target->handle = handle;
    // A placeholder; setUniform computes the real offset, since it depends on the element and the
    // register count.
    target->byteOffset = 0;
    return true;
  }
  // No stage uses the uniform: the call succeeds, and the null handle tells setUniform there is
  // nothing to write.
  target->handle = nullptr;
  return true;
}

// The common path of every setter but the sampler case. values holds
// count elements of the setter's words.
void setUniform(GlContext* gc, GlslProgramObject* p, uint32_t index, int32_t location, const Setter& s,
                uint32_t count, uint8_t transpose, const void* values) {
  const GlslLinkInfo& info = p->linkInfo;
  if (index >= info.settableCount) return gcSetContextError(gc, GL_INVALID_OPERATION);
  const GlslUniformRecord& r = info.uniforms[index];
  // Compares total components, so a vec4 setter passes this test for a mat2 as well; acceptedType
  // then tells the two apart.
  if (r.components != uint32_t{s.rows} * s.columns) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (!acceptedType(s, r.type)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  // The element within the array. As an unsigned difference, a location before the record also
  // fails the range test.
  const uint32_t e = static_cast<uint32_t>(location) - r.firstLocation;
  if (e >= r.elements) return gcSetContextError(gc, GL_INVALID_OPERATION);
  // An array call that runs past the end is cut to the elements that remain: 10 values from
  // element 6 of 8 set two.
  const uint32_t n = s.form == kFormScalar ? 1 : (count < r.elements - e ? count : r.elements - e);
  const uint32_t k = s.columns;
  // The registers written and the bytes the last of them reaches.
  const uint64_t registers = uint64_t{n} * k;
  // The last register counts only as far as its used words. Two mat3 elements are 6 registers, so
  // reach is 5 * 16 + 12 = 92 bytes, not 96.
  const uint64_t reach = registers == 0 ? 0 : (registers - 1) * 16 + uint64_t{s.rows} * 4;

  Target targets[kGlslStages] = {};
  int targetCount = 0;
  if (r.bindable) {
    Target t{};
    if (!bindableTarget(gc, p, r, index, &t)) return;
    if (t.handle) {
      for (int st = 0; st < kGlslStages; ++st)
        if (r.used[st]) {
          // Record offsets are in words. With offset 8, a mat3 and e = 2 this gives (8 + 24) * 4 =
          // byte 128.
          t.byteOffset = static_cast<uint32_t>((uint64_t{r.offset[st]} + 4ull * k * e) * 4);
          break;
        }
      if (t.byteOffset + reach > static_cast<uint64_t>(t.handle->storage->size))
        return gcSetContextError(gc, GL_INVALID_OPERATION);
      targets[targetCount++] = t;
    }
  } else {
    // Each stage has its own storage and offset for the same uniform, so each gets its own target.
    // A stage whose storage is absent or too small is passed over without an error.
    for (int st = 0; st < kGlslStages; ++st) {
      if (!r.used[st] || r.slot[st] >= static_cast<uint32_t>(kGlslConstantSlots)) continue;
      UniformStorageHandle* handle = p->constantBuffers[st][r.slot[st]];
      if (!handle || !handle->storage || !handle->storage->shadow) continue;
      const uint64_t byteOffset = (uint64_t{r.offset[st]} + 4ull * k * e) * 4;
      if (byteOffset + reach > static_cast<uint64_t>(handle->storage->size)) continue;
      targets[targetCount++] = {handle, static_cast<uint32_t>(byteOffset)};
    }
  }

  // The type range covers bool to bvec4. Integers go to float conversion only if the record is not
  // boolean; acceptedType has by then ruled out every target but a float vector.
  const bool boolean = r.type >= kTypeBoolBase && r.type < kTypeBoolBase + 4 && s.form != kFormMatrix;
  const Source source{static_cast<const uint8_t*>(values), s, transpose, static_cast<uint8_t>(boolean),
                      static_cast<uint8_t>(!boolean && s.value == kValueInt && r.type >= kTypeFloatBase)};

  if (targetCount > 0) {
    // Only the first target is compared, standing for the rest because the loop below gives all
    // targets the same words. The comparison uses converted words, since those are what the
    // storage holds.
    const uint8_t* stored = targets[0].handle->storage->shadow + targets[0].byteOffset;
    bool same = true;
    for (uint32_t j = 0; j < n && same; ++j)
      for (uint32_t c = 0; c < k && same; ++c)
        for (uint32_t w = 0; w < s.rows; ++w)
          if (loadWord(stored, (uint64_t{j} * k + c) * 4 + w) != source.word(j, c, w)) {
            same = false;
            break;
          }
    if (same) return;
  }

  // Comes after the comparison, so setting an unchanged value does not break up a batch, and
  // before the writes, so the batch does not see the new values.
  flushOpenBatch(gc);
  for (int t = 0; t < targetCount; ++t) {
    BufferObject* storage = targets[t].handle->storage;
    uint8_t* base = storage->shadow + targets[t].byteOffset;
    for (uint32_t j = 0; j < n; ++j)
      for (uint32_t c = 0; c < k; ++c)
        for (uint32_t w = 0; w < s.rows; ++w) {
          const uint32_t word = source.word(j, c, w);
          // The source is packed but the storage is not: every column starts at a 16-byte
          // boundary, and words beyond rows keep their old content.
          std::memcpy(base + ((uint64_t{j} * k + c) * 4 + w) * 4, &word, 4);
        }
    // A bound buffer can be read through several handles, so all its users are told. Private
    // storage has just this one handle to mark.
    if (targets[t].handle->bound)
      markBufferUsers(storage);
    else
      targets[t].handle->dirty = 1;
    // One byte per register: a mat4 at byte offset 64 marks bytes 4 to 7 of the map.
    if (storage->uniformUsers && storage->uniformUsers->dirtyMap)
      std::memset(storage->uniformUsers->dirtyMap + targets[t].byteOffset / 16, 1, static_cast<size_t>(registers));
  }
  gcDirtyMark(gc->dirty.gl, 8, kGcDirty8GlslUniformConstants);
}

// Texture unit `unit` for element e of a sampler; the caller checked both.
void setSamplerUnit(GlContext* gc, GlslProgramObject* p, GlslSamplerRecord& r, uint32_t e, int32_t unit) {
  // Kept apart from the per-stage units below because glGetUniformiv answers from here.
  if (r.units) r.units[e] = static_cast<uint32_t>(unit);
  if (!r.stages) return;
  for (int s = 0; s < kGlslStages; ++s) {
    if (!r.stages[e].used[s]) continue;
    // A stage's slot becomes a hardware index by adding its base, so slot 3 is index 19 in the
    // vertex stage and 3 in the fragment stage.
    const uint32_t index = kSamplerStageBase[s] + r.stages[e].slot[s];
    // A stage that already reads this unit causes no flush, dirty bit or serial change.
    if (index >= static_cast<uint32_t>(kGlslSamplerIndices) || p->samplerUnits[index] == unit) continue;
    flushOpenBatch(gc);
    p->samplerUnits[index] = unit;
    // The shifted one is 64 bits wide because indices go past 31; geometry samplers start at 32.
    gc->glsl.samplerDirtyMask |= uint64_t{1} << index;
    // The validation rebuilds the program's unit tables from this bit.
    gc->validation.samplerUnitsChanged |= uint64_t{1} << index;
    gcDirtyMark(gc->dirty.gl, 8, kGcDirty8GlslSamplers);
    // Both serials advance with each changed index, so holders of an earlier count can tell that
    // the assignment moved.
    ++p->samplerSerial;
    ++gc->glsl.samplerSerial;
  }
}

bool unitInRange(GlContext* gc, int32_t unit) {
  if (unit >= 0 && unit <= kMaxSamplerUnit) return true;
  gcSetContextError(gc, GL_INVALID_VALUE);
  return false;
}

// Sets count units from element location - firstLocation on.
void setSamplers(GlContext* gc, GlslProgramObject* p, int32_t location, uint32_t count, const GLint* units) {
  // Has to precede the reads of units[0] and entries: with a count of zero there may be no array
  // behind the pointer.
  if (count == 0) return;
  const uint32_t index = p->locations.entries[location];
  if (index >= p->linkInfo.samplerCount) return gcSetContextError(gc, GL_INVALID_OPERATION);
  GlslSamplerRecord& r = p->linkInfo.samplers[index];
  const uint32_t e = static_cast<uint32_t>(location) - r.firstLocation;
  // The first unit is checked before the element, so a call with both at fault reports
  // GL_INVALID_VALUE.
  if (!unitInRange(gc, units[0])) return;
  if (e >= r.elements) return gcSetContextError(gc, GL_INVALID_OPERATION);
  const uint32_t m = count < r.elements - e ? count : r.elements - e;
  for (uint32_t i = 0; i < m; ++i) {
    if (!unitInRange(gc, units[i])) return;
    setSamplerUnit(gc, p, r, e + i, units[i]);
  }
}

// The checks every setter makes first, then the sampler or common path.
void setter(const Setter& s, bool samplers, GLint location, GLsizei count, uint8_t transpose, const void* values) {
  GlContext* gc = gcCurrent();
  if (!gc || !gcOutsideBegin(gc)) return;
  // GL defines -1 as a location whose values are silently dropped, so callers need not check for
  // an inactive uniform.
  if (location == -1) return;
  if (location < -1) return gcSetContextError(gc, GL_INVALID_OPERATION);
  GlslProgramObject* p = gc->glslInUse.program;
  if (!p) return gcSetContextError(gc, GL_INVALID_VALUE);
  const uint32_t at = static_cast<uint32_t>(location);
  // Sampler locations follow the uniform locations. Just glUniform1i and glUniform1iv pass
  // samplers as true; the other setters get an error there.
  if (at >= p->locations.uniformCount) {
    if (!samplers || at >= p->locations.totalCount) return gcSetContextError(gc, GL_INVALID_VALUE);
    return setSamplers(gc, p, location, static_cast<uint32_t>(count), static_cast<const GLint*>(values));
  }
  setUniform(gc, p, p->locations.entries[at], location, s, static_cast<uint32_t>(count), transpose, values);
}

// A vector is a single register, so width takes the place of rows and columns is 1.
constexpr Setter vec(uint8_t width, uint8_t form, uint8_t value) { return {width, 1, form, value}; }
// Arguments come in GL's order, columns first, while Setter stores rows first; mat(2, 3) becomes
// {3, 2, ...}.
constexpr Setter mat(uint8_t columns, uint8_t rows) { return {rows, columns, kFormMatrix, kValueFloat}; }

template <typename T, uint8_t Value, uint8_t Width>
void scalar(GLint location, T x, T y = 0, T z = 0, T w = 0) {
  // Missing components default to 0 and are never read, since Source stops at the width given in
  // the Setter.
  const T v[4] = {x, y, z, w};
  setter(vec(Width, kFormScalar, Value), Value == kValueInt && Width == 1, location, 1, 0, v);
}

}  // namespace

void imUniform1f(GLint l, GLfloat x) { scalar<GLfloat, kValueFloat, 1>(l, x); }
void imUniform2f(GLint l, GLfloat x, GLfloat y) { scalar<GLfloat, kValueFloat, 2>(l, x, y); }
void imUniform3f(GLint l, GLfloat x, GLfloat y, GLfloat z) { scalar<GLfloat, kValueFloat, 3>(l, x, y, z); }
void imUniform4f(GLint l, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  scalar<GLfloat, kValueFloat, 4>(l, x, y, z, w);
}
void imUniform1i(GLint l, GLint x) { scalar<GLint, kValueInt, 1>(l, x); }
void imUniform2i(GLint l, GLint x, GLint y) { scalar<GLint, kValueInt, 2>(l, x, y); }
void imUniform3i(GLint l, GLint x, GLint y, GLint z) { scalar<GLint, kValueInt, 3>(l, x, y, z); }
void imUniform4i(GLint l, GLint x, GLint y, GLint z, GLint w) { scalar<GLint, kValueInt, 4>(l, x, y, z, w); }
void imUniform1ui(GLint l, GLuint x) { scalar<GLuint, kValueUint, 1>(l, x); }
void imUniform2ui(GLint l, GLuint x, GLuint y) { scalar<GLuint, kValueUint, 2>(l, x, y); }
void imUniform3ui(GLint l, GLuint x, GLuint y, GLuint z) { scalar<GLuint, kValueUint, 3>(l, x, y, z); }
void imUniform4ui(GLint l, GLuint x, GLuint y, GLuint z, GLuint w) { scalar<GLuint, kValueUint, 4>(l, x, y, z, w); }

void imUniform1fv(GLint l, GLsizei n, const GLfloat* v) { setter(vec(1, kFormArray, kValueFloat), false, l, n, 0, v); }
void imUniform2fv(GLint l, GLsizei n, const GLfloat* v) { setter(vec(2, kFormArray, kValueFloat), false, l, n, 0, v); }
void imUniform3fv(GLint l, GLsizei n, const GLfloat* v) { setter(vec(3, kFormArray, kValueFloat), false, l, n, 0, v); }
void imUniform4fv(GLint l, GLsizei n, const GLfloat* v) { setter(vec(4, kFormArray, kValueFloat), false, l, n, 0, v); }
// The one array setter that may reach samplers; n consecutive units then go to consecutive array
// elements.
void imUniform1iv(GLint l, GLsizei n, const GLint* v) { setter(vec(1, kFormArray, kValueInt), true, l, n, 0, v); }
void imUniform2iv(GLint l, GLsizei n, const GLint* v) { setter(vec(2, kFormArray, kValueInt), false, l, n, 0, v); }
void imUniform3iv(GLint l, GLsizei n, const GLint* v) { setter(vec(3, kFormArray, kValueInt), false, l, n, 0, v); }
void imUniform4iv(GLint l, GLsizei n, const GLint* v) { setter(vec(4, kFormArray, kValueInt), false, l, n, 0, v); }
void imUniform1uiv(GLint l, GLsizei n, const GLuint* v) { setter(vec(1, kFormArray, kValueUint), false, l, n, 0, v); }
void imUniform2uiv(GLint l, GLsizei n, const GLuint* v) { setter(vec(2, kFormArray, kValueUint), false, l, n, 0, v); }
void imUniform3uiv(GLint l, GLsizei n, const GLuint* v) { setter(vec(3, kFormArray, kValueUint), false, l, n, 0, v); }
void imUniform4uiv(GLint l, GLsizei n, const GLuint* v) { setter(vec(4, kFormArray, kValueUint), false, l, n, 0, v); }

// t goes through to Source, which picks the index order for each word. In the names below the
// first digit is columns, so 2x3 passes mat(2, 3).
void imUniformMatrix2fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { setter(mat(2, 2), false, l, n, t, v); }
void imUniformMatrix3fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { setter(mat(3, 3), false, l, n, t, v); }
void imUniformMatrix4fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { setter(mat(4, 4), false, l, n, t, v); }
void imUniformMatrix2x3fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { setter(mat(2, 3), false, l, n, t, v); }
void imUniformMatrix2x4fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { setter(mat(2, 4), false, l, n, t, v); }
void imUniformMatrix3x2fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { setter(mat(3, 2), false, l, n, t, v); }
void imUniformMatrix3x4fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { setter(mat(3, 4), false, l, n, t, v); }
void imUniformMatrix4x2fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { setter(mat(4, 2), false, l, n, t, v); }
void imUniformMatrix4x3fv(GLint l, GLsizei n, GLboolean t, const GLfloat* v) { setter(mat(4, 3), false, l, n, t, v); }

}  // namespace zticd
