// Time on the virtual clock, calendar conversion, the OS version report,
// processor count and floating-point state.
#include <atomic>
#include <cstring>

#include "ntos_internal.h"
#include "virtual_clock.h"

namespace ztplat {

namespace {

// 2019-03-19 08:00:00 UTC in 100 ns units since 1601-01-01.
constexpr int64_t kDefaultSystemTimeAtStart = 13197456000LL * 10000000LL;
// One day is 86,400 seconds of 10,000,000 ticks each. Both calendar conversions split or build a
// time with this value.
constexpr int64_t kTicksPerDay = 864000000000LL;

// System time at the moment the virtual clock reads kClockStartTicks. Later system times are
// derived from it, so changing it shifts them all at once.
std::atomic<int64_t> gSystemTimeAtStart{kDefaultSystemTimeAtStart};
// Added to system time to give local time, so one hour ahead is +36000000000.
std::atomic<int64_t> gLocalBias{0};
std::atomic<uint32_t> gProcessors{2};

struct VersionState {
  std::mutex lock;
  NtosOsVersion version;
};

// The state is allocated on first use and never deleted, so code running during static destruction
// can still take its lock.
VersionState& versionState() {
  static VersionState* s = new VersionState;
  return *s;
}

// Days since 1601-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls last. 1601-01-01 becomes year 1600, era 4, day 306 of the era: 4 * 146097 + 306 -
  // 719468 = -134774, and adding 134774 gives day 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t daysSince1970 = era * 146097 + static_cast<int64_t>(doe) - 719468;
  return daysSince1970 + 134774;
}

// Inverse of daysFromCivil. Day 0 gives era 4 and doe 306, hence yoe 0, doy 306 and mp 10
// (January), and the month test moves the year from 1600 to 1601.
void civilFromDays(int64_t days1601, int64_t* year, unsigned* month, unsigned* day) {
  int64_t z = days1601 - 134774 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yoe) + era * 400 + (*month <= 2);
}

}  // namespace

uint64_t ntosInterruptTime() { return clockNow(); }

int64_t ntosSystemTimeFromInterrupt(uint64_t interruptTime) {
  return gSystemTimeAtStart.load() + static_cast<int64_t>(interruptTime) - static_cast<int64_t>(kClockStartTicks);
}

int64_t ntosSystemTimeNow() { return ntosSystemTimeFromInterrupt(clockNow()); }

// Negative due times are relative, so -10000 means 1 ms from now; others are absolute system
// times. The clock is read once so that the difference and the base it is added to agree. An
// absolute time already past yields now, never an earlier value.
uint64_t ntosDueToInterruptTime(int64_t dueTime) {
  uint64_t now = clockNow();
  if (dueTime < 0) return now + static_cast<uint64_t>(-dueTime);
  int64_t delta = dueTime - ntosSystemTimeFromInterrupt(now);
  return delta <= 0 ? now : now + static_cast<uint64_t>(delta);
}

// Interrupt times already computed from an absolute due time do not move when this changes.
void ntosSetSystemTimeAtClockStart(int64_t systemTime) { gSystemTimeAtStart = systemTime; }
void ntosSetLocalTimeBias(int64_t ticks100ns) { gLocalBias = ticks100ns; }
// Zero becomes 1, so the affinity mask is never empty.
void ntosSetActiveProcessorCount(uint32_t count) { gProcessors = count ? count : 1; }

void ntosSetOsVersion(const NtosOsVersion& version) {
  std::lock_guard<std::mutex> guard(versionState().lock);
  versionState().version = version;
}

}  // namespace ztplat

using namespace ztplat;

void KeQuerySystemTime(PLARGE_INTEGER time) { time->QuadPart = ntosSystemTimeNow(); }

ULONGLONG KeQueryInterruptTime(void) { return clockNow(); }

void KeQueryTickCount(PLARGE_INTEGER ticks) {
  // At 156250 units per tick, one second of interrupt time is 64 ticks.
  ticks->QuadPart = static_cast<LONGLONG>(clockNow() / KeQueryTimeIncrement());
}

ULONG KeQueryTimeIncrement(void) { return 156250; }  // 15.625 ms

LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency) {
  if (frequency) frequency->QuadPart = static_cast<LONGLONG>(kClockTicksPerSecond);
  LARGE_INTEGER value;
  value.QuadPart = static_cast<LONGLONG>(clockReadAndStep());
  return value;
}

void ExSystemTimeToLocalTime(PLARGE_INTEGER systemTime, PLARGE_INTEGER localTime) {
  localTime->QuadPart = systemTime->QuadPart + gLocalBias.load();
}

void RtlTimeToTimeFields(PLARGE_INTEGER time, PTIME_FIELDS fields) {
  // Times before 1601 are clamped to its first instant, which keeps the remainders below
  // non-negative.
  int64_t t = time->QuadPart < 0 ? 0 : time->QuadPart;
  int64_t days = t / kTicksPerDay;
  int64_t rest = t % kTicksPerDay;
  int64_t year;
  unsigned month, day;
  civilFromDays(days, &year, &month, &day);
  fields->Year = static_cast<CSHORT>(year);
  fields->Month = static_cast<CSHORT>(month);
  fields->Day = static_cast<CSHORT>(day);
  fields->Hour = static_cast<CSHORT>(rest / 36000000000LL);
  // Whole minutes of the day, reduced to the hour: 12:34:56 is 754 minutes, and 754 % 60 = 34.
  fields->Minute = static_cast<CSHORT>(rest / 600000000LL % 60);
  fields->Second = static_cast<CSHORT>(rest / 10000000LL % 60);
  fields->Milliseconds = static_cast<CSHORT>(rest / 10000LL % 1000);
  fields->Weekday = static_cast<CSHORT>((days + 1) % 7);  // 1601-01-01 was a Monday
}

BOOLEAN RtlTimeFieldsToTime(PTIME_FIELDS f, PLARGE_INTEGER time) {
  // A rejected record leaves the output untouched. Weekday is not consulted.
  if (f->Year < 1601 || f->Month < 1 || f->Month > 12 || f->Day < 1 || f->Day > 31 || f->Hour < 0 || f->Hour > 23 ||
      f->Minute < 0 || f->Minute > 59 || f->Second < 0 || f->Second > 59 || f->Milliseconds < 0 ||
      f->Milliseconds > 999) {
    return FALSE;
  }
  int64_t days = daysFromCivil(f->Year, static_cast<unsigned>(f->Month), static_cast<unsigned>(f->Day));
  // The 64-bit constants keep the products from being computed in int, which a single hour in
  // ticks would overflow.
  time->QuadPart = days * kTicksPerDay + f->Hour * 36000000000LL + f->Minute * 600000000LL + f->Second * 10000000LL +
                   f->Milliseconds * 10000LL;
  return TRUE;
}

ULONG KeQueryActiveProcessorCount(PKAFFINITY activeProcessors) {
  uint32_t count = gProcessors.load();
  // One bit per processor, so 2 gives mask 3. Counts of 64 and up take the full mask because a
  // shift that wide is undefined.
  if (activeProcessors) *activeProcessors = count >= 64 ? ~KAFFINITY(0) : ((KAFFINITY(1) << count) - 1);
  return count;
}

ULONG KeGetCurrentProcessorNumber(void) { return 0; }

NTSTATUS KeSaveFloatingPointState(PKFLOATING_SAVE save) {
  if (!save) return STATUS_INVALID_PARAMETER;
  // The record holds just this marker, which the restore checks.
  save->Dummy = 0x46505530;  // 'FPU0'
  return STATUS_SUCCESS;
}

NTSTATUS KeRestoreFloatingPointState(PKFLOATING_SAVE save) {
  if (!save || save->Dummy != 0x46505530) {
    ntosViolation("KeRestoreFloatingPointState without a matching save");
    return STATUS_INVALID_PARAMETER;
  }
  // Clearing the marker makes a second restore from the same record fail.
  save->Dummy = 0;
  return STATUS_SUCCESS;
}

NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW info) {
  if (!info) return STATUS_INVALID_PARAMETER;
  // Kept aside because the memset below wipes the caller's size field.
  const ULONG size = info->dwOSVersionInfoSize;
  if (size != sizeof(RTL_OSVERSIONINFOW) && size != sizeof(RTL_OSVERSIONINFOEXW)) return STATUS_INVALID_PARAMETER;
  NtosOsVersion v;
  {
    // Copying under the lock prevents a report that mixes two versions while ntosSetOsVersion
    // runs.
    std::lock_guard<std::mutex> guard(versionState().lock);
    v = versionState().version;
  }
  // Zeroing also terminates the service pack string, and leaves it empty when there is no service
  // pack.
  std::memset(info, 0, size);
  info->dwOSVersionInfoSize = size;
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = v.platformId;
  if (v.servicePackMajor) {
    const char* prefix = "Service Pack ";
    size_t i = 0;
    for (; prefix[i]; ++i) info->szCSDVersion[i] = static_cast<WCHAR>(prefix[i]);
    info->szCSDVersion[i] = static_cast<WCHAR>('0' + v.servicePackMajor % 10);
  }
  if (size == sizeof(RTL_OSVERSIONINFOEXW)) {
    // The size check above is what permits this cast: the caller declared room for the extended
    // fields.
    PRTL_OSVERSIONINFOEXW ex = reinterpret_cast<PRTL_OSVERSIONINFOEXW>(info);
    ex->wServicePackMajor = v.servicePackMajor;
    ex->wServicePackMinor = v.servicePackMinor;
    ex->wSuiteMask = v.suiteMask;
    ex->wProductType = v.productType;
  }
  return STATUS_SUCCESS;
}

// RtlGetVersion recognises the extended form by this exact size, so a layout change must stop the
// build.
static_assert(sizeof(RTL_OSVERSIONINFOEXW) == 284, "the extended version record is 284 bytes");
static_assert(sizeof(KEY_BASIC_INFORMATION) >= 16 && offsetof(KEY_BASIC_INFORMATION, Name) == 16,
              "key names start 16 bytes into the basic key information");
static_assert(sizeof(FILE_STANDARD_INFORMATION) == 24, "the standard file information is 24 bytes");
