// GLU's quadrics: spheres, cylinders, disks and partial disks drawn with GL's
// immediate mode. Angles go from the +y axis towards the +x axis; texture
// coordinates follow the same sweep (s from 0 at +y through 0.25 at +x), t
// rises with z; faces wind counter-clockwise seen from the outside (from +z
// for disks), and an inside orientation reverses winding and normals.
#include <GL/glu.h>

#include <cmath>
#include <new>

class GLUquadric {
 public:
  GLenum drawStyle = GLU_FILL;
  GLenum normals = GLU_SMOOTH;
  GLenum orientation = GLU_OUTSIDE;
  GLboolean texture = GL_FALSE;
  void(CALLBACK* error)() = nullptr;
};

namespace {

constexpr double kPi = 3.14159265358979323846;

void fail(GLUquadric* q, GLenum code) {
  if (q->error) reinterpret_cast<void(CALLBACK*)(GLenum)>(q->error)(code);
}

// One vertex with the normal and texture coordinate the quadric's settings ask for.
void vertex(const GLUquadric* q, double x, double y, double z, double nx, double ny, double nz, double s, double t) {
  if (q->normals != GLU_NONE) {
    const double sign = q->orientation == GLU_INSIDE ? -1.0 : 1.0;
    glNormal3d(sign * nx, sign * ny, sign * nz);
  }
  if (q->texture) glTexCoord2d(s, t);
  glVertex3d(x, y, z);
}

// A surface of revolution or a disk as a grid of (slices + 1) x (rings + 1)
// points; point(i, j) gives the position, normal and texture coordinate of
// slice i, ring j. Rings run in the direction that, with the slices' sweep,
// winds the outside counter-clockwise.
struct Point {
  double x, y, z, nx, ny, nz, s, t;
};

template <typename F>
void drawGrid(GLUquadric* q, GLint slices, GLint rings, bool closedLoop, F point, bool silhouetteRingsOnlyAtEnds) {
  auto emit = [&](int i, int j) {
    Point p = point(i, j);
    vertex(q, p.x, p.y, p.z, p.nx, p.ny, p.nz, p.s, p.t);
  };
  switch (q->drawStyle) {
    case GLU_FILL: {
      const bool inside = q->orientation == GLU_INSIDE;
      for (GLint j = 0; j < rings; ++j) {
        glBegin(GL_QUAD_STRIP);
        for (GLint i = 0; i <= slices; ++i) {
          if (q->normals == GLU_FLAT && i > 0) {
            // One normal per facet: that of the facet's middle.
            Point m = point(i, j);
            Point n = point(i - 1, j + 1);
            const double sign = inside ? -1.0 : 1.0;
            glNormal3d(sign * (m.nx + n.nx) / 2, sign * (m.ny + n.ny) / 2, sign * (m.nz + n.nz) / 2);
          }
          GLUquadric flat = *q;
          if (q->normals == GLU_FLAT) flat.normals = i == 0 ? GLU_SMOOTH : GLU_NONE;
          Point a = point(i, inside ? j + 1 : j);
          Point b = point(i, inside ? j : j + 1);
          vertex(&flat, a.x, a.y, a.z, a.nx, a.ny, a.nz, a.s, a.t);
          vertex(&flat, b.x, b.y, b.z, b.nx, b.ny, b.nz, b.s, b.t);
        }
        glEnd();
      }
      break;
    }
    case GLU_POINT:
      glBegin(GL_POINTS);
      for (GLint j = 0; j <= rings; ++j) {
        for (GLint i = 0; i < slices + (closedLoop ? 0 : 1); ++i) emit(i, j);
      }
      glEnd();
      break;
    case GLU_LINE:
    case GLU_SILHOUETTE:
    default: {
      for (GLint j = 0; j <= rings; ++j) {
        if (q->drawStyle == GLU_SILHOUETTE && silhouetteRingsOnlyAtEnds && j != 0 && j != rings) continue;
        glBegin(closedLoop ? GL_LINE_LOOP : GL_LINE_STRIP);
        for (GLint i = 0; i < slices + (closedLoop ? 0 : 1); ++i) emit(i, j);
        glEnd();
      }
      for (GLint i = 0; i < slices + (closedLoop ? 0 : 1); ++i) {
        glBegin(GL_LINE_STRIP);
        for (GLint j = 0; j <= rings; ++j) emit(i, j);
        glEnd();
      }
      break;
    }
  }
}

}  // namespace

extern "C" {

GLUquadric* APIENTRY gluNewQuadric(void) { return new (std::nothrow) GLUquadric; }

void APIENTRY gluDeleteQuadric(GLUquadric* state) { delete state; }

void APIENTRY gluQuadricNormals(GLUquadric* q, GLenum normals) {
  if (!q) return;
  if (normals != GLU_SMOOTH && normals != GLU_FLAT && normals != GLU_NONE) return fail(q, GLU_INVALID_ENUM);
  q->normals = normals;
}

void APIENTRY gluQuadricTexture(GLUquadric* q, GLboolean textureCoords) {
  if (q) q->texture = textureCoords ? GL_TRUE : GL_FALSE;
}

void APIENTRY gluQuadricOrientation(GLUquadric* q, GLenum orientation) {
  if (!q) return;
  if (orientation != GLU_OUTSIDE && orientation != GLU_INSIDE) return fail(q, GLU_INVALID_ENUM);
  q->orientation = orientation;
}

void APIENTRY gluQuadricDrawStyle(GLUquadric* q, GLenum drawStyle) {
  if (!q) return;
  if (drawStyle != GLU_FILL && drawStyle != GLU_LINE && drawStyle != GLU_POINT && drawStyle != GLU_SILHOUETTE) {
    return fail(q, GLU_INVALID_ENUM);
  }
  q->drawStyle = drawStyle;
}

void APIENTRY gluQuadricCallback(GLUquadric* q, GLenum which, void(CALLBACK* fn)()) {
  if (q && which == GLU_ERROR) q->error = fn;
}

void APIENTRY gluSphere(GLUquadric* q, GLdouble radius, GLint slices, GLint stacks) {
  if (!q) return;
  if (radius < 0.0 || slices < 2 || stacks < 1) return fail(q, GLU_INVALID_VALUE);
  drawGrid(
      q, slices, stacks, true,
      [&](int i, int j) {
        const double theta = 2.0 * kPi * i / slices;
        const double phi = kPi * j / stacks;  // 0 at z = -radius
        const double ring = std::sin(phi), z = -std::cos(phi);
        const double x = ring * std::sin(theta), y = ring * std::cos(theta);
        return Point{radius * x, radius * y, radius * z, x, y, z, static_cast<double>(i) / slices,
                     static_cast<double>(j) / stacks};
      },
      false);
}

void APIENTRY gluCylinder(GLUquadric* q, GLdouble baseRadius, GLdouble topRadius, GLdouble height, GLint slices,
                          GLint stacks) {
  if (!q) return;
  if (baseRadius < 0.0 || topRadius < 0.0 || height < 0.0 || slices < 2 || stacks < 1) {
    return fail(q, GLU_INVALID_VALUE);
  }
  // The side's normal leans by the radius change over the height.
  const double lean = height > 0.0 ? (baseRadius - topRadius) / height : 0.0;
  const double scale = 1.0 / std::sqrt(1.0 + lean * lean);
  drawGrid(
      q, slices, stacks, true,
      [&](int i, int j) {
        const double theta = 2.0 * kPi * i / slices;
        const double t = static_cast<double>(j) / stacks;
        const double r = baseRadius + (topRadius - baseRadius) * t;
        const double sx = std::sin(theta), cy = std::cos(theta);
        return Point{r * sx, r * cy, height * t, sx * scale, cy * scale, lean * scale,
                     static_cast<double>(i) / slices, t};
      },
      true);
}

void APIENTRY gluPartialDisk(GLUquadric* q, GLdouble innerRadius, GLdouble outerRadius, GLint slices, GLint loops,
                             GLdouble startAngle, GLdouble sweepAngle) {
  if (!q) return;
  if (innerRadius < 0.0 || outerRadius < innerRadius || slices < 2 || loops < 1) return fail(q, GLU_INVALID_VALUE);
  if (sweepAngle > 360.0) sweepAngle = 360.0;
  if (sweepAngle < -360.0) sweepAngle = -360.0;
  if (sweepAngle < 0.0) {
    startAngle += sweepAngle;
    sweepAngle = -sweepAngle;
  }
  const bool full = sweepAngle == 360.0;
  const double start = startAngle * kPi / 180.0, sweep = sweepAngle * kPi / 180.0;
  // Rings run from the outer edge inwards, which winds the face
  // counter-clockwise seen from +z with the clockwise sweep of the slices.
  drawGrid(
      q, slices, loops, full,
      [&](int i, int j) {
        const double theta = start + sweep * i / slices;
        const double r = outerRadius - (outerRadius - innerRadius) * j / loops;
        const double x = r * std::sin(theta), y = r * std::cos(theta);
        return Point{x, y, 0.0, 0.0, 0.0, 1.0, 0.5 + x / (2.0 * outerRadius), 0.5 + y / (2.0 * outerRadius)};
      },
      true);
}

void APIENTRY gluDisk(GLUquadric* q, GLdouble innerRadius, GLdouble outerRadius, GLint slices, GLint loops) {
  gluPartialDisk(q, innerRadius, outerRadius, slices, loops, 0.0, 360.0);
}

}  // extern "C"
