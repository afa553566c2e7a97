// ARB vertex and fragment programs on the GL side: the program objects and
// their name table, the parameters of a context, and the entry points. The
// texts go to the back end (programString, bindProgram, deleteProgram),
// which assembles them and keeps the hardware shaders.
#include "shaderfe/arb_programs.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "glcore/enables.h"
#include "glcore/name_table.h"
#include "glcore/query_neighbours.h"

namespace zticd {

namespace {

// Connects the GL entry points for program texts and parameters to the program objects, the
// context's state and the back end. For each target one program is current, either a named object
// from the name table or the context's own default, and strings, local parameters and queries act
// on that one. Local parameters live twice, in the object and in a context copy, with version
// counters that show when the two have parted. A named program that is still referenced when it is
// deleted is only flagged, and the bind that drops its last reference destroys it.
constexpr int kDirtyProgramWord = 8;
// This and the next two bits are shifted by the target index, so each needs a free neighbour: text
// uses 0x10 and 0x20, env 0x40 and 0x80, local 0x100 and 0x200. A third target would run into the
// next group.
constexpr uint32_t kDirtyProgramText = 0x10;  // << target
constexpr uint32_t kDirtyEnvParameters = 0x40;
constexpr uint32_t kDirtyLocalParameters = 0x100;

NameTable* programNames(GlContext* gc) { return gc->names[kNamesPrograms]; }

// The target index of a GL target, or -1 (GL_INVALID_ENUM recorded).
int32_t targetIndex(GlContext* gc, GLenum target) {
  if (target == GL_VERTEX_PROGRAM_ARB) return kArbTargetVertex;
  if (target == GL_FRAGMENT_PROGRAM_ARB) return kArbTargetFragment;
  gcSetContextError(gc, GL_INVALID_ENUM);
  return -1;
}

const GlProgramLimits& limitsOf(const GlContext* gc, uint32_t t) {
  return t == kArbTargetVertex ? gc->limits.vertexProgram : gc->limits.fragmentProgram;
}

void markProgramChanged(GlContext* gc, uint32_t t) {
  gcDirtyMark(gc->dirty.gl, kDirtyProgramWord, kDirtyProgramText << t);
}

// Sets four fields only. The text pointer, back-end record, flags and locals are left alone, so a
// new object relies on its zeroed allocation for them.
void resetProgram(ArbProgramObject* p, uint32_t target, uint32_t name) {
  p->refCount = 0;
  p->target = target;
  p->name = name;
  p->textVersion = 0;
}

// The program's locals become the context's copy.
void takeLocals(GlContext* gc, uint32_t t, const ArbProgramObject* p) {
  // The version is copied with the values, so that equal versions mean the context's copy matches
  // the object.
  std::memcpy(gc->arb.local[t], p->local, sizeof(p->local));
  gc->arb.localVersion[t] = p->localVersion;
}

// The name is read from the object and the back end gets its record before the object's memory
// goes, so the final free has to stay last. The table slot is not cleared here; that is left to
// the caller.
void destroyProgram(GlContext* gc, ArbProgramObject* p) {
  gc->hw.deleteProgram(gc, &p->hwRecord);
  gcNameTableFreeNames(programNames(gc), gc, p->name, 1);
  gc->services.free(gc, p->text);
  gc->services.free(gc, p);
}

// Which parameter array a setter writes.
enum ParameterKind { kEnv, kLocal };

// Stores one vector after the checks; the same words again change nothing.
void setParameter(GlContext* gc, ParameterKind kind, GLenum target, GLuint index, const float v[4]) {
  if (!gcOutsideBegin(gc)) return;
  const int32_t t = targetIndex(gc, target);
  if (t < 0) return;
  const GlProgramLimits& limits = limitsOf(gc, t);
  const int32_t limit = kind == kEnv ? limits.envParameters : limits.localParameters;
  // The index must pass both the reported limit and the fixed array size, because a limit larger
  // than the arrays would otherwise let a write run past them. A negative limit turns into a huge
  // unsigned value, and then the second test still bounds the index.
  if (index >= static_cast<uint32_t>(limit) || index >= kArbParameterCount) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  ArbProgramState& s = gc->arb;
  float* stored = kind == kEnv ? s.env[t][index] : s.local[t][index];
  // The comparison is on bytes, so 0.0 and -0.0 count as different, while a NaN with the same bits
  // counts as unchanged. Returning here saves the flush and the dirty marks.
  if (std::memcmp(stored, v, 4 * sizeof(float)) == 0) return;
  // Deferred work is flushed before the new words are stored, since it was issued under the old
  // parameter values.
  gcFlushDeferred(gc);
  std::memcpy(stored, v, 4 * sizeof(float));
  // One bit per parameter in 32-bit words: index 37 gives bit 5 of word 1.
  const uint32_t bit = 1u << (index & 31);
  if (kind == kEnv) {
    // Env parameters belong to the context and not to a program, so no object or version is
    // touched.
    gcDirtyMark(gc->dirty.gl, kDirtyProgramWord, kDirtyEnvParameters << t);
    s.envChanged[t][index >> 5] |= bit;
    return;
  }
  // A local goes into the current object as well as the context's copy, so it survives binding
  // another program. Both versions rise by one, which keeps an equal pair equal, and a later bind
  // of the same name then sees no difference.
  ArbProgramObject* p = s.current[t];
  std::memcpy(p->local[index], v, 4 * sizeof(float));
  ++p->localVersion;
  ++s.localVersion[t];
  gcDirtyMark(gc->dirty.gl, kDirtyProgramWord, kDirtyLocalParameters << t);
  s.localChanged[t][index >> 5] |= bit;
}

// Narrowing comes before the comparison in setParameter, so a double that rounds to the stored
// float, such as 0.10000000001 over 0.1, changes nothing.
void setParameterd(GlContext* gc, ParameterKind kind, GLenum target, GLuint index, const GLdouble* v) {
  const float f[4] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                      static_cast<float>(v[3])};
  setParameter(gc, kind, target, index, f);
}

void setParameters(GLenum target, GLuint index, GLsizei count, const GLfloat* params, ParameterKind kind) {
  GlContext* gc = gcCurrent();
  if (count <= 0) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  // Four floats per vector: with index 10, the step i = 2 writes parameter 12 from params + 8.
  // Target, index and begin checks are made by setParameter for each vector.
  for (GLsizei i = 0; i < count; ++i) setParameter(gc, kind, target, index + i, params + 4 * i);
}

// The vector a getter reads, or null after its error.
const float* parameterOf(GlContext* gc, ParameterKind kind, GLenum target, GLuint index) {
  if (!gcOutsideBegin(gc)) return nullptr;
  const int32_t t = targetIndex(gc, target);
  if (t < 0) return nullptr;
  const GlProgramLimits& limits = limitsOf(gc, t);
  const int32_t limit = kind == kEnv ? limits.envParameters : limits.localParameters;
  if (index >= static_cast<uint32_t>(limit) || index >= kArbParameterCount) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  // Locals are read from the context's copy, not from the program object. The pointer leads into
  // live state, so callers copy from it at once.
  return kind == kEnv ? gc->arb.env[t][index] : gc->arb.local[t][index];
}

void getParameterf(ParameterKind kind, GLenum target, GLuint index, GLfloat* params) {
  GlContext* gc = gcCurrent();
  // After an error the caller's array stays untouched.
  if (const float* v = parameterOf(gc, kind, target, index)) std::memcpy(params, v, 4 * sizeof(float));
}

void getParameterd(ParameterKind kind, GLenum target, GLuint index, GLdouble* params) {
  GlContext* gc = gcCurrent();
  if (const float* v = parameterOf(gc, kind, target, index))
    for (int i = 0; i < 4; ++i) params[i] = v[i];
}

// The program object stored under a name, made (and the name reserved) on
// first use; null after GL_OUT_OF_MEMORY.
ArbProgramObject* namedProgram(GlContext* gc, uint32_t target, uint32_t name) {
  NameTable* table = programNames(gc);
  if (auto* p = static_cast<ArbProgramObject*>(gcNameTableLookup(table, name))) return p;
  // The zeroed memory gives a new program no text, no back-end record, no flags and all-zero
  // locals, which resetProgram does not set itself.
  auto* p = static_cast<ArbProgramObject*>(gc->services.calloc(gc, 1, sizeof(ArbProgramObject)));
  if (!p) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  resetProgram(p, target, name);
  // Until the store succeeds nothing else refers to the object, so on failure it can be freed
  // directly.
  if (!gcNameTableStore(table, gc, name, p)) {
    gc->services.free(gc, p);
    return nullptr;  // the table recorded the error
  }
  gcNameTableMarkUsed(table, gc, name);
  return p;
}

}  // namespace

// ---- objects ----

int32_t arbInitProgramState(GlContext* gc) {
  ArbProgramState& s = gc->arb;
  s.errorPosition = -1;
  s.errorString[0] = 0;
  for (uint32_t t = 0; t < kArbTargetCount; ++t) {
    resetProgram(&s.defaults[t], t, 0);
    // The current pointer is set to the default from the start, so the entry points can use it
    // without a null test.
    s.current[t] = &s.defaults[t];
    std::memset(s.envChanged[t], 0, sizeof(s.envChanged[t]));
  }
  return 1;
}

void arbReleaseProgramState(GlContext* gc) {
  ArbProgramState& s = gc->arb;
  for (uint32_t t = 0; t < kArbTargetCount; ++t) {
    if (!s.current[t]) continue;  // never set up
    // Binding name 0 first drops the context's reference to a named program and destroys it if its
    // deletion was waiting. That needs the name table, so it must still exist at this point.
    if (s.current[t]->name != 0 && programNames(gc)) arbBindProgram(gc, t, 0);
    ArbProgramObject& d = s.defaults[t];
    // A default program has a back-end record only once it was bound with
    // a back end in place (a failed context creation releases before that).
    if (d.hwRecord) gc->hw.deleteProgram(gc, &d.hwRecord);
    // Default programs are embedded in the context and have no table entry, so their text is freed
    // here while the object itself is not.
    gc->services.free(gc, d.text);
    d.text = nullptr;
    s.current[t] = nullptr;
  }
}

// Makes the program of that name current for the target, creating it on first use; name 0 selects
// the default. The new program is resolved before the old one is released, so a failed allocation
// or a wrong target leaves the old binding in place.
void arbBindProgram(GlContext* gc, uint32_t t, uint32_t name) {
  gcFlushDeferred(gc);
  ArbProgramState& s = gc->arb;
  ArbProgramObject* old = s.current[t];
  if (name == old->name) {
    // The versions differ when the object's locals changed without this context's copy following.
    // The copy is then refreshed even though the binding stays the same.
    if (s.localVersion[t] != old->localVersion) {
      takeLocals(gc, t, old);
      markProgramChanged(gc, t);
    }
    // The back end is asked even for an unchanged binding, and a true result is treated as a
    // changed program.
    if (gc->hw.bindProgram(gc, old, 0)) {
      markProgramChanged(gc, t);
      gcInvalidateArrayPaths(gc);
    }
    return;
  }
  ArbProgramObject* program = &s.defaults[t];
  if (name != 0) {
    program = namedProgram(gc, t, name);
    if (!program) return;
    // A program keeps the target of its first bind. One just made by namedProgram has the right
    // target, so only an existing object can fail here.
    if (program->target != t) {
      gcSetContextError(gc, GL_INVALID_OPERATION);
      return;
    }
  }
  // Defaults have name 0 and are not counted. For a named program the count drops first, and
  // destruction needs both a count of zero and a pending deletion; without the flag the object
  // stays in the table, unbound.
  if (old->name != 0 && --old->refCount == 0 && (old->flags & kArbFlagDeletePending)) {
    // The name is saved because destroyProgram frees the object that holds it, and the slot must
    // be cleared afterwards so that no lookup finds the freed pointer.
    const uint32_t oldName = old->name;
    destroyProgram(gc, old);
    gcNameTableClearSlot(programNames(gc), gc, oldName);
  }
  if (program->name != 0) ++program->refCount;
  s.current[t] = program;
  takeLocals(gc, t, program);
  markProgramChanged(gc, t);
  gcInvalidateArrayPaths(gc);
  // The result can be ignored, as the program is already marked changed and the array paths
  // invalidated.
  gc->hw.bindProgram(gc, program, 0);
}

bool arbFreeProgramObject(GlContext* gc, void* object) {
  auto* p = static_cast<ArbProgramObject*>(object);
  if (!p) return false;
  if (p->target < kArbTargetCount && gc->arb.current[p->target] == p) {
    // The flag is cleared before unbinding. Otherwise the bind of name 0 could drop the last
    // reference and destroy the object, which the lines below still use.
    p->flags &= ~kArbFlagDeletePending;
    arbBindProgram(gc, p->target, 0);
  }
  // A reference remains, so the object must outlive this call. The flag hands its destruction to
  // the arbBindProgram call that takes the count to zero.
  if (p->refCount != 0) {
    p->flags |= kArbFlagDeletePending;
    return false;
  }
  destroyProgram(gc, p);
  return true;
}

const GLubyte* gcArbProgramErrorString(GlContext* gc) {
  // This is the context's own buffer, which the next program string call overwrites.
  return reinterpret_cast<const GLubyte*>(gc->arb.errorString);
}

// ---- entry points ----

void imProgramStringARB(GLenum target, GLenum format, GLsizei len, const void* string) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const int32_t t = targetIndex(gc, target);
  if (t < 0) return;
  if (format != GL_PROGRAM_FORMAT_ASCII_ARB) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  if (len <= 0 || !string) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcFlushDeferred(gc);
  ArbProgramState& s = gc->arb;
  ArbProgramObject* p = s.current[t];
  // The old text goes before the new one is allocated, so when memory runs out the program is left
  // with a null text and length 0.
  gc->services.free(gc, p->text);
  p->text = static_cast<char*>(gc->services.alloc(gc, static_cast<uint32_t>(len) + 1));
  if (!p->text) {
    p->length = 0;
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return;
  }
  std::memcpy(p->text, string, static_cast<size_t>(len));
  // The application passes a length and need not terminate its text, hence the extra byte. The
  // stored length leaves the terminator out.
  p->text[len] = 0;
  p->length = static_cast<uint32_t>(len);
  ++p->textVersion;
  p->format = GL_PROGRAM_FORMAT_ASCII_ARB;
  if (gc->hw.programString(gc, p)) {
    s.errorPosition = -1;
    s.errorString[0] = 0;
    p->status |= kArbStatusAssembled;
  } else {
    // The back end reports into the object, while the GL error queries are per context, so message
    // and position are copied over. The last byte is forced to zero in case the message fills the
    // buffer.
    std::memcpy(s.errorString, p->errorString, kArbMessageBytes);
    s.errorString[kArbMessageBytes - 1] = 0;
    s.errorPosition = p->errorPosition;
    p->status &= ~kArbStatusAssembled;
    gcSetContextError(gc, GL_INVALID_OPERATION);
  }
  // Set whether or not the text assembled: a rejected text stays in the object and can still be
  // queried, and only the assembled bit tells the two cases apart.
  p->status |= kArbStatusText;
  gcInvalidateArrayPaths(gc);
  markProgramChanged(gc, t);
}

void imBindProgramARB(GLenum target, GLuint program) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const int32_t t = targetIndex(gc, target);
  if (t >= 0) arbBindProgram(gc, t, program);
}

void imGenProgramsARB(GLsizei n, GLuint* programs) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (n <= 0 || !programs) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  NameTable* table = programNames(gc);
  const uint32_t first = gcNameTableGenNames(table, gc, static_cast<uint32_t>(n));
  // Zero is no valid name and means that none were generated; the output array is then left alone.
  if (first == 0) return;
  // The names form one consecutive run: first = 5 and n = 3 give 5, 6 and 7. The reserve call
  // below gets 8, the end of the run, computed in 64 bits so that it cannot wrap.
  for (GLsizei i = 0; i < n; ++i) programs[i] = first + i;
  if (table->directObjects) gcNameTableReserve(table, gc, uint64_t{first} + static_cast<uint32_t>(n));
}

void imDeleteProgramsARB(GLsizei n, const GLuint* programs) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (n <= 0 || !programs) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  gcFlushDeferred(gc);
  // Zeros are skipped, so the default programs cannot be deleted this way. For other names the
  // table's free callback, arbFreeProgramObject, decides whether the object goes now or later.
  for (GLsizei i = 0; i < n; ++i)
    if (programs[i] != 0) gcNameTableDeleteName(programNames(gc), gc, programs[i]);
}

GLboolean imIsProgramARB(GLuint program) {
  GlContext* gc = gcCurrent();
  return program != 0 && gcNameTableIsName(programNames(gc), program) ? GL_TRUE : GL_FALSE;
}

void imProgramEnvParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  const float v[4] = {x, y, z, w};
  setParameter(gcCurrent(), kEnv, target, index, v);
}
void imProgramEnvParameter4fvARB(GLenum target, GLuint index, const GLfloat* params) {
  setParameter(gcCurrent(), kEnv, target, index, params);
}
void imProgramEnvParameter4dARB(GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
  const GLdouble v[4] = {x, y, z, w};
  setParameterd(gcCurrent(), kEnv, target, index, v);
}
void imProgramEnvParameter4dvARB(GLenum target, GLuint index, const GLdouble* params) {
  setParameterd(gcCurrent(), kEnv, target, index, params);
}
void imProgramLocalParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
  const float v[4] = {x, y, z, w};
  setParameter(gcCurrent(), kLocal, target, index, v);
}
void imProgramLocalParameter4fvARB(GLenum target, GLuint index, const GLfloat* params) {
  setParameter(gcCurrent(), kLocal, target, index, params);
}
void imProgramLocalParameter4dARB(GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {
  const GLdouble v[4] = {x, y, z, w};
  setParameterd(gcCurrent(), kLocal, target, index, v);
}
void imProgramLocalParameter4dvARB(GLenum target, GLuint index, const GLdouble* params) {
  setParameterd(gcCurrent(), kLocal, target, index, params);
}
void imProgramEnvParameters4fvEXT(GLenum target, GLuint index, GLsizei count, const GLfloat* params) {
  setParameters(target, index, count, params, kEnv);
}
void imProgramLocalParameters4fvEXT(GLenum target, GLuint index, GLsizei count, const GLfloat* params) {
  setParameters(target, index, count, params, kLocal);
}

void imGetProgramEnvParameterfvARB(GLenum target, GLuint index, GLfloat* params) {
  getParameterf(kEnv, target, index, params);
}
void imGetProgramEnvParameterdvARB(GLenum target, GLuint index, GLdouble* params) {
  getParameterd(kEnv, target, index, params);
}
void imGetProgramLocalParameterfvARB(GLenum target, GLuint index, GLfloat* params) {
  getParameterf(kLocal, target, index, params);
}
void imGetProgramLocalParameterdvARB(GLenum target, GLuint index, GLdouble* params) {
  getParameterd(kLocal, target, index, params);
}

void imGetProgramivARB(GLenum target, GLenum pname, GLint* params) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const int32_t t = targetIndex(gc, target);
  if (t < 0) return;
  const ArbProgramObject* p = gc->arb.current[t];
  // Two limit sets are in use: l follows the queried target, while f is the fragment set whatever
  // the target.
  const GlProgramLimits& l = limitsOf(gc, t);
  const GlProgramLimits& f = gc->limits.fragmentProgram;
  GLint value = 0;
  switch (pname) {
    case GL_PROGRAM_LENGTH_ARB: value = static_cast<GLint>(p->length); break;
    case GL_PROGRAM_BINDING_ARB: value = static_cast<GLint>(p->name); break;
    case GL_PROGRAM_FORMAT_ARB: value = static_cast<GLint>(p->format); break;
    // A fixed figure for both targets, unlike the native instruction limit, which comes from the
    // context's limits.
    case GL_MAX_PROGRAM_INSTRUCTIONS_ARB: value = 4096; break;
    case GL_PROGRAM_NATIVE_INSTRUCTIONS_ARB: value = static_cast<GLint>(p->nativeInstructions); break;
    case GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB: value = l.nativeInstructions; break;
    case GL_MAX_PROGRAM_TEMPORARIES_ARB:
    case GL_MAX_PROGRAM_NATIVE_TEMPORARIES_ARB: value = l.temporaries; break;
    case GL_MAX_PROGRAM_PARAMETERS_ARB:
    case GL_MAX_PROGRAM_NATIVE_PARAMETERS_ARB: value = l.parameters; break;
    case GL_MAX_PROGRAM_ATTRIBS_ARB:
    case GL_MAX_PROGRAM_NATIVE_ATTRIBS_ARB: value = l.attribs; break;
    case GL_MAX_PROGRAM_ADDRESS_REGISTERS_ARB:
    case GL_MAX_PROGRAM_NATIVE_ADDRESS_REGISTERS_ARB: value = l.addressRegisters; break;
    case GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB: value = l.localParameters; break;
    case GL_MAX_PROGRAM_ENV_PARAMETERS_ARB: value = l.envParameters; break;
    case GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB: value = static_cast<GLint>(p->underNativeLimits); break;
    // One value for both targets: the fragment program's.
    case GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB:
    case GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB: value = f.aluInstructions; break;
    case GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB:
    case GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB: value = f.texInstructions; break;
    case GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB:
    case GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB: value = f.texIndirections; break;
    case 0x8805: case 0x8806: case 0x8807: case 0x8808: case 0x8809: case 0x880A:
    case 0x88A0: case 0x88A4: case 0x88A6: case 0x88A8: case 0x88AA: case 0x88AC: case 0x88AE: case 0x88B0:
    case 0x88B2:
      return;  // the program's own counts: accepted, nothing written
    default: gcSetContextError(gc, GL_INVALID_ENUM); return;
  }
  if (params) *params = value;
}

void imGetProgramStringARB(GLenum target, GLenum pname, void* string) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  const int32_t t = targetIndex(gc, target);
  if (t < 0) return;
  if (pname != GL_PROGRAM_STRING_ARB) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  const ArbProgramObject* p = gc->arb.current[t];
  if (!string) return;
  // Copies exactly the stored length with no terminator, so the caller sizes the buffer from
  // GL_PROGRAM_LENGTH_ARB.
  if (p->text) std::memcpy(string, p->text, p->length);
  else *static_cast<char*>(string) = 0;
}

}  // namespace zticd
