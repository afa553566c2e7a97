/* Another spelling of <GL/gl.h>: Windows file names ignore case. */
#include <GL/gl.h>
