/* Another spelling of <GL/glu.h>: Windows file names ignore case. */
#include <GL/glu.h>
