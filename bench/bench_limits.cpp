// Loads that used to grow quadratically with hostile or just large input: a
// 1 MB user profile file (many features, many users, many overrides) checked
// and merged into the profile database, and a registry text file with 50,000
// values in one key. Both should take well under a second in a release build.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "profile_database.h"
#include "profile_files.h"
#include "registry_store.h"

namespace {

using namespace ztprofile;

// A user file as the writer lays it out: features (codes 100..), user
// entries with a list and two short strings each, application overrides.
std::vector<uint8_t> userImage(uint32_t features, uint32_t users, uint32_t overrides) {
  const uint64_t listBytes = uint64_t{features} * 4;
  const uint64_t userAt = 36 + listBytes;
  const uint64_t overrideAt = userAt + uint64_t{users} * 16;
  const uint64_t listsAt = overrideAt + uint64_t{overrides} * 12;
  const uint64_t stringsAt = listsAt + (uint64_t{users} + overrides) * listBytes;
  std::vector<uint8_t> image(stringsAt + uint64_t{users} * 2 * 6, 0);
  uint8_t* p = image.data();
  profileWriteU32(p, static_cast<uint32_t>(image.size()));
  profileWriteU32(p + 4, kUserFileVersion);
  profileWriteU32(p + 12, features);
  profileWriteU32(p + 16, 36);
  profileWriteU32(p + 20, users);
  profileWriteU32(p + 24, static_cast<uint32_t>(userAt));
  profileWriteU32(p + 28, overrides);
  profileWriteU32(p + 32, static_cast<uint32_t>(overrideAt));
  for (uint32_t f = 0; f < features; ++f) profileWriteU32(p + 36 + 4 * f, 100 + f);
  uint64_t list = listsAt, string = stringsAt;
  for (uint32_t u = 0; u < users; ++u, list += listBytes, string += 12) {
    uint8_t* e = p + userAt + 16 * u;
    profileWriteU32(e, static_cast<uint32_t>(-1 - static_cast<int32_t>(u)));
    p[string] = p[string + 6] = 'a';
    profileWriteU32(e + 4, static_cast<uint32_t>(string));
    profileWriteU32(e + 8, static_cast<uint32_t>(string + 6));
    profileWriteU32(e + 12, static_cast<uint32_t>(list));
  }
  for (uint32_t o = 0; o < overrides; ++o, list += listBytes) {
    uint8_t* e = p + overrideAt + 12 * o;
    profileWriteU32(e, kOverrideKindApplication);
    profileWriteU32(e + 4, o + 1);
    profileWriteU32(e + 8, static_cast<uint32_t>(list));
  }
  profileWriteU32(p + 8, profileUserCheckWord(static_cast<uint32_t>(image.size()), p));
  return image;
}

void loadUserFile(benchmark::State& state, uint32_t features, uint32_t users, uint32_t overrides) {
  const std::vector<uint8_t> image = userImage(features, users, overrides);
  ProfileLoadParams params;
  profileInitParams(&params);
  params.userImage = image.data();
  params.userImageLength = static_cast<uint32_t>(image.size());
  for (auto _ : state) {
    const uint32_t size = profileLoadRecords(nullptr, &params);
    std::vector<uint64_t> block((size + 7) / 8);
    benchmark::DoNotOptimize(profileLoadRecords(reinterpret_cast<ProfileDatabase*>(block.data()), &params));
  }
  state.counters["bytes"] = static_cast<double>(image.size());
}

void BM_UserProfileManyFeatures(benchmark::State& state) { loadUserFile(state, 80000, 1, 1); }
void BM_UserProfileManyUsers(benchmark::State& state) { loadUserFile(state, 120, 2000, 0); }
void BM_UserProfileManyOverrides(benchmark::State& state) { loadUserFile(state, 8, 1, 30000); }
BENCHMARK(BM_UserProfileManyFeatures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserProfileManyUsers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserProfileManyOverrides)->Unit(benchmark::kMillisecond);

void BM_RegistryFiftyThousandValues(benchmark::State& state) {
  char name[] = "/tmp/zt_bench_registry_XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  close(fd);
  {
    std::ofstream out(name, std::ios::binary);
    out << "[HKEY_LOCAL_MACHINE\\Big]\n";
    for (int i = 0; i < 50000; ++i) out << "\"Value" << i << "\"=dword:" << (i % 10) << "\n";
  }
  for (auto _ : state) benchmark::DoNotOptimize(ztplat::regLoadFile(name));
  std::remove(name);
  ztplat::regReset();
}
BENCHMARK(BM_RegistryFiftyThousandValues)->Unit(benchmark::kMillisecond);

}  // namespace
