/*
 * Gives each test a temporary directory as its sandbox root and resets the Win32 and registry
 * state before and after it, removing the directory last.
 */
#include "win32_fixture.h"

#include <base/registry_store.h>
#include <base/sandbox.h>
#include <stdlib.h>

#include <filesystem>

void Win32Test::SetUp() {
  char tmpl[] = "/tmp/zt_win32_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  std::filesystem::create_directories(root_ + "/C/Windows/System32");
  ztplat::sandboxSetRoot(root_);
  ztplat::win32Reset();
  ztplat::regReset();
  SetLastError(0);
}

void Win32Test::TearDown() {
  ztplat::win32Reset();
  ztplat::regReset();
  std::filesystem::remove_all(root_);
}
