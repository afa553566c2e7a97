// GLU's matrix helpers (each multiplies the current matrix, as glOrtho does)
// and the projection of points between object and window coordinates.
// Matrices are column-major, as GL keeps them.
#include <GL/glu.h>

#include <cmath>

namespace {

// Builds 4x4 double matrices for the GL matrix stack and maps points through matrices the caller
// passes in. The gluOrtho2D, gluPerspective, gluPickMatrix and gluLookAt calls change whichever GL
// matrix is current, so the matrix mode and the order of calls matter. gluProject and gluUnProject
// touch no GL state: the first runs a point through modelview, projection and viewport, the second
// undoes this with the inverse of the combined matrix.
constexpr double kPi = 3.14159265358979323846;

// r = a * b, column-major.
void multiply(const double* a, const double* b, double* r) {
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      // Element (row, k) lies at k * 4 + row. r is written while a and b are still being read, so
      // it must be a different array from both.
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = sum;
    }
  }
}

void transform(const double* m, const double* in, double* out) {
  for (int row = 0; row < 4; ++row) {
    out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
  }
}

// Inverse by Gauss-Jordan elimination with partial pivoting; false when the
// matrix is singular.
bool invert(const double* m, double* inv) {
  // Working copy laid out by rows, with m on the left and the identity on the right. The row steps
  // that turn the left half into the identity turn the right half into the inverse.
  double a[4][8];
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) {
      a[row][c] = m[c * 4 + row];
      a[row][c + 4] = row == c ? 1.0 : 0.0;
    }
  }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int row = c + 1; row < 4; ++row) {
      if (std::fabs(a[row][c]) > std::fabs(a[pivot][c])) pivot = row;
    }
    // The largest candidate being zero means no remaining row can supply a pivot. inv has not been
    // written at this point.
    if (a[pivot][c] == 0.0) return false;
    if (pivot != c) {
      for (int k = 0; k < 8; ++k) std::swap(a[pivot][k], a[c][k]);
    }
    // Copied first, because the loop sets a[c][c] to 1 and the later columns still need the old
    // divisor. f below is copied for the same reason.
    const double d = a[c][c];
    for (int k = 0; k < 8; ++k) a[c][k] /= d;
    for (int row = 0; row < 4; ++row) {
      if (row == c) continue;
      const double f = a[row][c];
      if (f == 0.0) continue;
      for (int k = 0; k < 8; ++k) a[row][k] -= f * a[c][k];
    }
  }
  for (int row = 0; row < 4; ++row) {
    for (int c = 0; c < 4; ++c) inv[c * 4 + row] = a[row][c + 4];
  }
  return true;
}

void normalize(double* v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector stays zero instead of becoming NaN through 0 / 0.
  if (length == 0.0) return;
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

void cross(const double* a, const double* b, double* r) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

extern "C" {

void APIENTRY gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
  glOrtho(left, right, bottom, top, -1.0, 1.0);
}

void APIENTRY gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  const double half = fovy / 2.0 * kPi / 180.0;
  const double depth = zFar - zNear;
  const double sine = std::sin(half);
  // A degenerate frustum leaves the matrix as it was.
  if (depth == 0.0 || sine == 0.0 || aspect == 0.0) return;
  // Cotangent of half the vertical angle: fovy 90 gives f = 1, and an aspect of 2 then makes m[0]
  // 0.5.
  const double f = std::cos(half) / sine;
  double m[16] = {};
  m[0] = f / aspect;
  m[5] = f;
  // Maps eye z = -zNear to depth -1 and z = -zFar to 1 after the divide by w = -z. With zNear 1
  // and zFar 3, m[10] is -2 and m[14] is -3, so z = -3 gives 6 - 3 = 3 over w = 3, which is 1.
  m[10] = -(zFar + zNear) / depth;
  m[11] = -1.0;
  m[14] = -2.0 * zNear * zFar / depth;
  glMultMatrixd(m);
}

void APIENTRY gluPickMatrix(GLdouble x, GLdouble y, GLdouble width, GLdouble height, GLint viewport[4]) {
  if (width <= 0.0 || height <= 0.0 || !viewport) return;
  // The scale is issued last and so acts on points first. In a viewport 100 wide at 0, picking x =
  // 25 with width 10 gives scale 10 and shift 5: the normalized -0.5 becomes -5, then 0, the
  // centre. The call belongs before the projection is multiplied in.
  glTranslated((viewport[2] - 2.0 * (x - viewport[0])) / width, (viewport[3] - 2.0 * (y - viewport[1])) / height,
               0.0);
  glScaled(viewport[2] / width, viewport[3] / height, 1.0);
}

void APIENTRY gluLookAt(GLdouble eyex, GLdouble eyey, GLdouble eyez, GLdouble centerx, GLdouble centery,
                        GLdouble centerz, GLdouble upx, GLdouble upy, GLdouble upz) {
  double f[3] = {centerx - eyex, centery - eyey, centerz - eyez};
  double up[3] = {upx, upy, upz};
  normalize(f);
  normalize(up);
  double s[3], u[3];
  cross(f, up, s);
  // f and up need not be perpendicular, so their cross product can be shorter than one. u needs no
  // such step, being the product of two perpendicular unit vectors.
  normalize(s);
  cross(s, f, u);
  const double m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
  glMultMatrixd(m);
  // Issued after the rotation so that it acts on points first, moving the eye to the origin before
  // the axes are turned.
  glTranslated(-eyex, -eyey, -eyez);
}

int APIENTRY gluProject(GLdouble objx, GLdouble objy, GLdouble objz, const GLdouble modelMatrix[16],
                        const GLdouble projMatrix[16], const GLint viewport[4], GLdouble* winx, GLdouble* winy,
                        GLdouble* winz) {
  if (!modelMatrix || !projMatrix || !viewport || !winx || !winy || !winz) return GL_FALSE;
  const double in[4] = {objx, objy, objz, 1.0};
  double eye[4], clip[4];
  transform(modelMatrix, in, eye);
  transform(projMatrix, eye, clip);
  // No perspective divide is possible; the outputs keep their old values, as on the other failure
  // paths.
  if (clip[3] == 0.0) return GL_FALSE;
  for (int i = 0; i < 3; ++i) clip[i] /= clip[3];
  *winx = viewport[0] + viewport[2] * (clip[0] + 1.0) / 2.0;
  *winy = viewport[1] + viewport[3] * (clip[1] + 1.0) / 2.0;
  *winz = (clip[2] + 1.0) / 2.0;
  return GL_TRUE;
}

int APIENTRY gluUnProject(GLdouble winx, GLdouble winy, GLdouble winz, const GLdouble modelMatrix[16],
                          const GLdouble projMatrix[16], const GLint viewport[4], GLdouble* objx, GLdouble* objy,
                          GLdouble* objz) {
  if (!modelMatrix || !projMatrix || !viewport || !objx || !objy || !objz) return GL_FALSE;
  if (viewport[2] == 0 || viewport[3] == 0) return GL_FALSE;
  double both[16], inv[16];
  // Projection on the left, so that modelview applies to a point first, as in gluProject.
  multiply(projMatrix, modelMatrix, both);
  if (!invert(both, inv)) return GL_FALSE;
  // Window back to the -1 to 1 range: winx 75 in a viewport starting at 0 and 100 wide gives 1.5 -
  // 1 = 0.5.
  const double in[4] = {(winx - viewport[0]) * 2.0 / viewport[2] - 1.0,
                        (winy - viewport[1]) * 2.0 / viewport[3] - 1.0, 2.0 * winz - 1.0, 1.0};
  double out[4];
  transform(inv, in, out);
  if (out[3] == 0.0) return GL_FALSE;
  *objx = out[0] / out[3];
  *objy = out[1] / out[3];
  *objz = out[2] / out[3];
  return GL_TRUE;
}

}  // extern "C"
