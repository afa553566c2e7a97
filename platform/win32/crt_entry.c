/* The C run-time's start-up of a GUI program. A program that defines only
 * WinMain (or wWinMain) gets this main, as the Windows C run-time's start-up
 * calls the program's entry: the module handle of the program, no previous
 * instance, the command line after the program's name, SW_SHOWDEFAULT.
 * It lives in a static archive (libwinmain.a): a program with a main of its
 * own never takes this one from it. */
#include <windows.h>

#include <stdio.h>

#pragma weak WinMain
#pragma weak wWinMain

/* The command line without the program's name: a quoted name ends at its
 * closing quote, another at the first blank; the blanks after it go too. */
static const char* afterProgramName(const char* line) {
  if (*line == '"') {
    ++line;
    while (*line && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

static LPWSTR wideAfterProgramName(LPWSTR line) {
  if (*line == '"') {
    ++line;
    while (*line && *line != '"') ++line;
    if (*line == '"') ++line;
  } else {
    while (*line && *line != ' ' && *line != '\t') ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  HINSTANCE instance = (HINSTANCE)GetModuleHandleA(NULL);
  if (WinMain) return WinMain(instance, NULL, (LPSTR)afterProgramName(GetCommandLineA()), SW_SHOWDEFAULT);
  if (wWinMain) return wWinMain(instance, NULL, wideAfterProgramName(GetCommandLineW()), SW_SHOWDEFAULT);
  fputs("the program defines no main, WinMain or wWinMain\n", stderr);
  return 255;
}
