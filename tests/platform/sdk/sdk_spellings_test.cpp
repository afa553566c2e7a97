// Every spelling of the platform headers that a Windows file system accepts in
// its usual forms names a header that compiles, all of them in one file.
#include <TCHAR.h>
#include <Tchar.h>
#include <WINDOWS.h>
#include <WINDOWSX.h>
#include <WINERROR.h>
#include <WinError.h>
#include <Windows.h>
#include <WindowsX.h>
#include <Windowsx.h>
#include <Winerror.h>
#include <tchar.h>
#include <windows.h>
#include <windowsx.h>
#include <winerror.h>
#include <TCHAR.H>
#include <WINDOWS.H>
#include <WINDOWSX.H>
#include <WINERROR.H>
#include <Windows.H>
#include <GL/GL.h>
#include <GL/GLEXT.h>
#include <GL/GLU.h>
#include <GL/Gl.h>
#include <GL/Glext.h>
#include <GL/Glu.h>
#include <GL/glu.h>
#include <GL/GL.H>
#include <GL/GLEXT.H>
#include <GL/GLU.H>
#include <gl/GL.h>
#include <gl/GLEXT.h>
#include <gl/GLU.h>
#include <gl/Gl.h>
#include <gl/Glext.h>
#include <gl/Glu.h>
#include <gl/gl.h>
#include <gl/glext.h>
#include <gl/glu.h>
#include <gl/GL.H>
#include <gl/GLEXT.H>
#include <gl/GLU.H>
#include <Gl/GL.h>
#include <Gl/GLEXT.h>
#include <Gl/GLU.h>
#include <Gl/Gl.h>
#include <Gl/Glext.h>
#include <Gl/Glu.h>
#include <Gl/gl.h>
#include <Gl/glext.h>
#include <Gl/glu.h>
#include <Gl/GL.H>
#include <Gl/GLEXT.H>
#include <Gl/GLU.H>

#include <gtest/gtest.h>

namespace {

TEST(SdkHeaders, EverySpellingNamesTheSameHeader) {
  // One declaration reached through all of them: the guards kept one copy.
  EXPECT_EQ(GLU_VERSION, 100800);
  EXPECT_EQ(GET_X_LPARAM(0xFFFF0002), 2);
  EXPECT_EQ(GET_Y_LPARAM(0xFFFF0002), -1);
  EXPECT_EQ(sizeof(_TCHAR), 1u);
}

}  // namespace
