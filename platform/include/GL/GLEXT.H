/* Another spelling of <GL/glext.h>: Windows file names ignore case. */
#include <GL/glext.h>
