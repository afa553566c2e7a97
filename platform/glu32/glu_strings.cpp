// GLU's error and version strings.
#include <GL/glu.h>

extern "C" {

// Turns GL and GLU error codes, and the two GLU string names, into constant text. Both functions
// return pointers to string literals, which callers must neither free nor modify, and both answer
// an unlisted value with null, so a caller has to check before printing.
const GLubyte* APIENTRY gluErrorString(GLenum errorCode) {
  const char* text = nullptr;
  switch (errorCode) {
    case GL_NO_ERROR: text = "no error"; break;
    case GL_INVALID_ENUM: text = "invalid enumerant"; break;
    case GL_INVALID_VALUE: text = "invalid value"; break;
    case GL_INVALID_OPERATION: text = "invalid operation"; break;
    case GL_STACK_OVERFLOW: text = "stack overflow"; break;
    case GL_STACK_UNDERFLOW: text = "stack underflow"; break;
    case GL_OUT_OF_MEMORY: text = "out of memory"; break;
    case 0x0506: text = "invalid framebuffer operation"; break;
    // GLU's codes are numbered apart from GL's, so both sets fit in one switch and can share the
    // same wording.
    case GLU_INVALID_ENUM: text = "invalid enumerant"; break;
    case GLU_INVALID_VALUE: text = "invalid value"; break;
    case GLU_OUT_OF_MEMORY: text = "out of memory"; break;
    case GLU_INCOMPATIBLE_GL_VERSION: text = "incompatible gl version"; break;
    default: break;
  }
  return reinterpret_cast<const GLubyte*>(text);
}

const GLubyte* APIENTRY gluGetString(GLenum name) {
  switch (name) {
    case GLU_VERSION: return reinterpret_cast<const GLubyte*>("1.2");
    case GLU_EXTENSIONS: return reinterpret_cast<const GLubyte*>("");
    default: return nullptr;
  }
}

}  // extern "C"
