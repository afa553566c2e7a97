// The first registry use of a process loads the ZT_REGISTRY file; this
// program holds only that case so that nothing touches the store before it.
#include <base/registry_store.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

TEST(BaseRegistryEnvironment, FirstUseLoadsTheNamedFileOnce) {
  char name[] = "/tmp/zt_registry_env_XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(name) << "[HKEY_LOCAL_MACHINE\\Software\\Lazy]\n\"V\"=dword:2a\n";
  setenv("ZT_REGISTRY", name, 1);

  ztplat::RegValue v;
  ASSERT_TRUE(ztplat::regGetValue("HKEY_LOCAL_MACHINE\\Software\\Lazy", "v", &v));
  EXPECT_EQ(v.data, (std::vector<uint8_t>{0x2a, 0, 0, 0}));

  // Changes stay in memory: later uses do not reload the file.
  ztplat::regSetDword("HKEY_LOCAL_MACHINE\\Software\\Lazy", "V", 1);
  ztplat::regEnsureLoaded();
  ASSERT_TRUE(ztplat::regGetValue("HKEY_LOCAL_MACHINE\\Software\\Lazy", "V", &v));
  EXPECT_EQ(v.data[0], 1);
  std::remove(name);
}
