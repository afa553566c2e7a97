/* The OpenGL utility library of the platform (glu32): matrix helpers,
 * projection of points, image scaling and mipmap building, quadrics, and the
 * error and version strings, with the SDK's names, types and values. The
 * polygon tessellator and NURBS are not offered. Link with -lglu32. */
#ifndef ZT_GL_GLU_H
#define ZT_GL_GLU_H

#include <GL/gl.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef CALLBACK
/* Declares a C-linkage interface in which the matrix calls act on the current GL matrix and the
   quadric calls act on an object the caller owns. A quadric comes from gluNewQuadric, keeps its
   settings from one shape to the next, and ends with gluDeleteQuadric. Shapes are issued as
   immediate-mode vertices, so they need a current GL context and must not be called between
   glBegin and glEnd. */
#define CALLBACK __stdcall
#endif

#define GLU_VERSION_1_1 1
#define GLU_VERSION_1_2 1

#define GLU_FALSE 0
#define GLU_TRUE 1

/* Strings. */
#define GLU_VERSION 100800
#define GLU_EXTENSIONS 100801

/* Errors. */
#define GLU_INVALID_ENUM 100900
#define GLU_INVALID_VALUE 100901
#define GLU_OUT_OF_MEMORY 100902
#define GLU_INCOMPATIBLE_GL_VERSION 100903

/* Quadric normals, draw styles and orientation. */
#define GLU_SMOOTH 100000
/* When filled, a facet's normal is the average of the normals at two opposite corners, and it is
   not rescaled to unit length. */
#define GLU_FLAT 100001
#define GLU_NONE 100002
#define GLU_POINT 100010
#define GLU_LINE 100011
#define GLU_FILL 100012
/* Like GLU_LINE, except that cylinders and disks drop the rings between the first and the last.
   Spheres keep every ring. */
#define GLU_SILHOUETTE 100013
#define GLU_OUTSIDE 100020
#define GLU_INSIDE 100021

/* Callback kinds. */
#define GLU_ERROR 100103

#ifdef __cplusplus
/* Callers hold just a pointer, so fields can change without affecting them. The class keyword
   matches the definition in the quadric source; C has no classes and sees a struct tag instead. */
class GLUquadric;
#else
typedef struct GLUquadric GLUquadric;
#endif
typedef GLUquadric GLUquadricObj;

/* Default visibility keeps each of these functions exported even when the library is built with
   hidden symbols. An unknown code returns null. */
__attribute__((visibility("default"))) const GLubyte* APIENTRY gluErrorString(GLenum errorCode);
__attribute__((visibility("default"))) const GLubyte* APIENTRY gluGetString(GLenum name);

__attribute__((visibility("default"))) void APIENTRY gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom,
                                                                GLdouble top);
/* fovy is the full vertical angle in degrees. Equal zNear and zFar, or a zero aspect, leave the
   current matrix unchanged without an error. */
__attribute__((visibility("default"))) void APIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear,
                                                                    GLdouble zFar);
/* x and y are the centre of the region in window coordinates, with y counted upwards as GL does. A
   width or height of zero or less, or a null viewport, makes the call do nothing. */
__attribute__((visibility("default"))) void APIENTRY gluPickMatrix(GLdouble x, GLdouble y, GLdouble width,
                                                                   GLdouble height, GLint viewport[4]);
__attribute__((visibility("default"))) void APIENTRY gluLookAt(GLdouble eyex, GLdouble eyey, GLdouble eyez,
                                                               GLdouble centerx, GLdouble centery,
                                                               GLdouble centerz, GLdouble upx, GLdouble upy,
                                                               GLdouble upz);
__attribute__((visibility("default"))) int APIENTRY gluProject(GLdouble objx, GLdouble objy, GLdouble objz,
                                                               const GLdouble modelMatrix[16],
                                                               const GLdouble projMatrix[16],
                                                               const GLint viewport[4], GLdouble* winx,
                                                               GLdouble* winy, GLdouble* winz);
/* winz is a depth from 0 to 1, where 0 is the near plane. Returns GL_FALSE, with the outputs
   untouched, for a null pointer, an empty viewport or a combined matrix that cannot be inverted. */
__attribute__((visibility("default"))) int APIENTRY gluUnProject(GLdouble winx, GLdouble winy, GLdouble winz,
                                                                 const GLdouble modelMatrix[16],
                                                                 const GLdouble projMatrix[16],
                                                                 const GLint viewport[4], GLdouble* objx,
                                                                 GLdouble* objy, GLdouble* objz);

__attribute__((visibility("default"))) int APIENTRY gluScaleImage(GLenum format, GLint widthin, GLint heightin,
                                                                  GLenum typein, const void* datain,
                                                                  GLint widthout, GLint heightout,
                                                                  GLenum typeout, void* dataout);
__attribute__((visibility("default"))) int APIENTRY gluBuild1DMipmaps(GLenum target, GLint components, GLint width,
                                                                      GLenum format, GLenum type,
                                                                      const void* data);
__attribute__((visibility("default"))) int APIENTRY gluBuild2DMipmaps(GLenum target, GLint components, GLint width,
                                                                      GLint height, GLenum format, GLenum type,
                                                                      const void* data);

/* Returns null when memory runs out. A new quadric is filled, smooth, outside-facing and without
   texture coordinates. */
__attribute__((visibility("default"))) GLUquadric* APIENTRY gluNewQuadric(void);
__attribute__((visibility("default"))) void APIENTRY gluDeleteQuadric(GLUquadric* state);
/* A value outside the three normal kinds goes to the error callback as GLU_INVALID_ENUM and the
   old setting stays. A null quadric is ignored. */
__attribute__((visibility("default"))) void APIENTRY gluQuadricNormals(GLUquadric* quadObject, GLenum normals);
__attribute__((visibility("default"))) void APIENTRY gluQuadricTexture(GLUquadric* quadObject,
                                                                       GLboolean textureCoords);
__attribute__((visibility("default"))) void APIENTRY gluQuadricOrientation(GLUquadric* quadObject,
                                                                           GLenum orientation);
__attribute__((visibility("default"))) void APIENTRY gluQuadricDrawStyle(GLUquadric* quadObject, GLenum drawStyle);
/* Draws the side alone, without end caps, from z = 0 up to height. Normals lean with the taper:
   base 2, top 1 and height 1 give a lean of 1, so the normal points equally outwards and up. */
__attribute__((visibility("default"))) void APIENTRY gluCylinder(GLUquadric* qobj, GLdouble baseRadius,
                                                                 GLdouble topRadius, GLdouble height,
                                                                 GLint slices, GLint stacks);
__attribute__((visibility("default"))) void APIENTRY gluDisk(GLUquadric* qobj, GLdouble innerRadius,
                                                             GLdouble outerRadius, GLint slices, GLint loops);
/* Angles are in degrees and the sweep is clamped to 360 either way. A negative sweep is turned
   round: start 90 with sweep -30 becomes start 60 with sweep 30, so the winding stays the same. */
__attribute__((visibility("default"))) void APIENTRY gluPartialDisk(GLUquadric* qobj, GLdouble innerRadius,
                                                                    GLdouble outerRadius, GLint slices,
                                                                    GLint loops, GLdouble startAngle,
                                                                    GLdouble sweepAngle);
/* Needs a radius of at least 0, 2 slices and 1 stack; otherwise the error callback gets
   GLU_INVALID_VALUE and nothing is drawn. */
__attribute__((visibility("default"))) void APIENTRY gluSphere(GLUquadric* qobj, GLdouble radius, GLint slices,
                                                               GLint stacks);
/* Kinds other than GLU_ERROR are ignored. fn is stored as a function without parameters but is
   called with the GLenum error code, so it must really take one. Null turns reporting off. */
__attribute__((visibility("default"))) void APIENTRY gluQuadricCallback(GLUquadric* qobj, GLenum which,
                                                                        void(CALLBACK* fn)());

#ifdef __cplusplus
}
#endif

#endif
