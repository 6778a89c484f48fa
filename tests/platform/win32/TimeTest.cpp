#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

std::uint64_t Ticks(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromTicks(std::uint64_t ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

} // namespace

TEST(SystemTime, ConvertsBothWaysWithTheWeekday)
{
    const struct {
        SYSTEMTIME time;
        std::uint64_t ticks;
    } cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2022, 8, 1, 1, 1, 35, 25, 0}, 133037913250000000ULL},
        {{2024, 2, 4, 29, 23, 59, 59, 999}, 133537247999990000ULL},
    };
    for (const auto& c : cases) {
        FILETIME file{};
        ASSERT_TRUE(SystemTimeToFileTime(&c.time, &file));
        EXPECT_EQ(Ticks(file), c.ticks);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&file, &back));
        EXPECT_EQ(std::memcmp(&back, &c.time, sizeof(back)), 0)
            << back.wYear << "-" << back.wMonth << "-" << back.wDay << " weekday " << back.wDayOfWeek;
    }
}

TEST(SystemTime, AddsSecondsAsTheFixedStepClockDoes)
{
    // 2022-08-01 01:35:25.000 plus 0.9999999776482582 s, in 100-ns units.
    const SYSTEMTIME base{2022, 8, 1, 1, 1, 35, 25, 0};
    FILETIME file{};
    ASSERT_TRUE(SystemTimeToFileTime(&base, &file));
    file = FromTicks(Ticks(file) + static_cast<std::uint64_t>(0.9999999776482582 * 10000000.0));
    SYSTEMTIME later{};
    ASSERT_TRUE(FileTimeToSystemTime(&file, &later));
    EXPECT_EQ(later.wSecond, 25);
    EXPECT_EQ(later.wMilliseconds, 999);
}

TEST(SystemTime, RejectsImpossibleDates)
{
    const SYSTEMTIME cases[] = {
        {2023, 2, 0, 29, 0, 0, 0, 0},  {2022, 13, 0, 1, 0, 0, 0, 0}, {2022, 0, 0, 1, 0, 0, 0, 0},
        {2022, 4, 0, 31, 0, 0, 0, 0},  {2022, 1, 0, 1, 24, 0, 0, 0}, {2022, 1, 0, 1, 0, 0, 0, 1000},
        {1600, 12, 0, 31, 0, 0, 0, 0}, {1900, 2, 0, 29, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& time : cases) {
        FILETIME file{};
        EXPECT_FALSE(SystemTimeToFileTime(&time, &file)) << time.wYear << "-" << time.wMonth << "-" << time.wDay;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    const FILETIME tooLate{0, 0x80000000u};
    SYSTEMTIME time{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &time));
}

TEST(SystemTime, ReadsTheClockInUtcAndLocalTime)
{
    const char* oldZone = std::getenv("TZ");
    const std::string saved = oldZone != nullptr ? oldZone : "";
    setenv("TZ", "<+03>-3", 1);
    tzset();

    const std::time_t before = std::time(nullptr);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    const std::int64_t seconds = static_cast<std::int64_t>(Ticks(now) / 10000000ULL) - 11644473600LL;
    EXPECT_LE(std::llabs(seconds - before), 2);
    const int minutesAhead = ((local.wHour * 60 + local.wMinute) - (utc.wHour * 60 + utc.wMinute) + 1440) % 1440;
    EXPECT_NEAR(minutesAhead, 180, 1);

    FILETIME localFile{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&now, &localFile));
    EXPECT_EQ(Ticks(localFile) - Ticks(now), 3ULL * 3600 * 10000000);

    if (oldZone != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Timers, CountForwardOnOneClock)
{
    LARGE_INTEGER frequency{}, start{}, end{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000000);
    ASSERT_TRUE(QueryPerformanceCounter(&start));
    const DWORD tickStart = GetTickCount();
    const DWORD mmStart = timeGetTime();
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&end));
    EXPECT_GE(end.QuadPart - start.QuadPart, 20000000);
    EXPECT_GE(GetTickCount() - tickStart, 19u);
    EXPECT_GE(timeGetTime() - mmStart, 19u);
    EXPECT_LE(timeGetTime() - GetTickCount() + 1, 2u);
}

TEST(Timers, AnswerResolutionRequests)
{
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_GE(caps.wPeriodMax, caps.wPeriodMin);
    EXPECT_EQ(timeGetDevCaps(&caps, 4), static_cast<MMRESULT>(TIMERR_NOCANDO));
    EXPECT_EQ(timeBeginPeriod(caps.wPeriodMin), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(timeEndPeriod(caps.wPeriodMin), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(timeBeginPeriod(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
}
