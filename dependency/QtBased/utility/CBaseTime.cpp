/*
 * Implements a time value held as double seconds, and its texts. Comparisons go through one
 * tolerance test, so ordering and equality agree with each other. Conversions to whole numbers go
 * through TruncToInt, and the clock texts are cut into fields by SplitTime and formatted by
 * Printf.
 */
#include "CBaseTime.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

const double kEqualTolerance = 0.00001;
const double kHalfNudgeMs = 0.000001;

// Registered once so that queued signals can carry the type by name.
const int s_nBaseTimeTypeId = qRegisterMetaType<CBaseTime>("CBaseTime");

// Truncation toward zero that stays defined for any double.
int TruncToInt(double value)
{
    // Tested first because a NaN fails both range checks below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Printf(const char* format, ...)
{
    // Measured first: a time of 1e300 seconds prints 305 digits, and a text
    // cut short would read as another time.
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring call uses up args, so the second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // One extra character gives vsnprintf room for its terminating zero; the resize after it
        // drops that again.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), format, again);
        text.resize(static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

struct TimeParts
{
    int nHours;
    int nMinutes;
    int nSeconds;
    int nMilliseconds;
};

TimeParts SplitTime(double s)
{
    // Each field is truncated and taken off before the next, so 3661.5 gives 1, 1, 1 and 500.
    // Nothing rounds up into a higher field: 1.9999 gives 1 second and 999 milliseconds.
    TimeParts parts;
    parts.nHours = TruncToInt(s / 3600.0);
    s -= parts.nHours * 3600.0;
    parts.nMinutes = TruncToInt(s / 60.0);
    s -= parts.nMinutes * 60.0;
    parts.nSeconds = TruncToInt(s);
    parts.nMilliseconds = TruncToInt((s - parts.nSeconds) * 1000.0);
    return parts;
}

} // namespace

CBaseTime& CBaseTime::operator=(const CBaseTime& other)
{
    m_dSeconds = other.m_dSeconds;
    return *this;
}

CBaseTime& CBaseTime::operator=(double seconds)
{
    m_dSeconds = seconds;
    return *this;
}

bool CBaseTime::operator==(const CBaseTime& other) const
{
    // Equality within a tolerance is not transitive: 0 equals 0.000008 and that equals 0.000016,
    // but 0 does not equal 0.000016. A NaN equals nothing, itself included.
    return std::fabs(m_dSeconds - other.m_dSeconds) < kEqualTolerance;
}

bool CBaseTime::operator==(double seconds) const
{
    return std::fabs(m_dSeconds - seconds) < kEqualTolerance;
}

bool CBaseTime::operator!=(const CBaseTime& other) const
{
    return !(*this == other);
}

bool CBaseTime::operator!=(double seconds) const
{
    return !(*this == seconds);
}

CBaseTime CBaseTime::operator+(const CBaseTime& other) const
{
    return CBaseTime(m_dSeconds + other.m_dSeconds);
}

CBaseTime CBaseTime::operator+(double seconds) const
{
    return CBaseTime(m_dSeconds + seconds);
}

CBaseTime CBaseTime::operator-(const CBaseTime& other) const
{
    return CBaseTime(m_dSeconds - other.m_dSeconds);
}

CBaseTime CBaseTime::operator-(double seconds) const
{
    return CBaseTime(m_dSeconds - seconds);
}

bool CBaseTime::operator<(const CBaseTime& other) const
{
    // Strictly less also means outside the tolerance: 1.0 is not less than 1.000005, but it is
    // less than 1.00002. Without the second test two times could be both equal and ordered.
    return other.m_dSeconds > m_dSeconds && *this != other;
}

bool CBaseTime::operator<(double seconds) const
{
    return seconds > m_dSeconds && *this != seconds;
}

bool CBaseTime::operator<=(const CBaseTime& other) const
{
    // Values within the tolerance pass both <= and >=, whichever is larger.
    return other.m_dSeconds > m_dSeconds || *this == other;
}

bool CBaseTime::operator<=(double seconds) const
{
    return seconds > m_dSeconds || *this == seconds;
}

bool CBaseTime::operator>(const CBaseTime& other) const
{
    return m_dSeconds > other.m_dSeconds && *this != other;
}

bool CBaseTime::operator>(double seconds) const
{
    return m_dSeconds > seconds && *this != seconds;
}

bool CBaseTime::operator>=(const CBaseTime& other) const
{
    return m_dSeconds > other.m_dSeconds || *this == other;
}

bool CBaseTime::operator>=(double seconds) const
{
    return m_dSeconds > seconds || *this == seconds;
}

CBaseTime& CBaseTime::operator+=(const CBaseTime& other)
{
    m_dSeconds += other.m_dSeconds;
    return *this;
}

CBaseTime& CBaseTime::operator+=(double seconds)
{
    m_dSeconds += seconds;
    return *this;
}

CBaseTime& CBaseTime::operator-=(const CBaseTime& other)
{
    m_dSeconds -= other.m_dSeconds;
    return *this;
}

CBaseTime& CBaseTime::operator-=(double seconds)
{
    m_dSeconds -= seconds;
    return *this;
}

double CBaseTime::ToSeconds() const
{
    return m_dSeconds;
}

int CBaseTime::ToMillisecond() const
{
    return TruncToInt(m_dSeconds * 1000.0);
}

int CBaseTime::ToNearestMillisecond() const
{
    // A half reached through double arithmetic a hair short (0.5005 s as
    // 500.4999... ms) is still a half.
    const double ms = m_dSeconds * 1000.0;
    // The nudge takes the sign of the value, so negative halves also move away from zero:
    // -500.4999999 becomes -501. A NaN passes through to TruncToInt, which gives 0.
    return TruncToInt(std::round(ms + std::copysign(kHalfNudgeMs, ms)));
}

std::string CBaseTimeFormat::BaseTimeToStrHH_MM_SS(const CBaseTime& time)
{
    const TimeParts parts = SplitTime(time.ToSeconds());
    // The widths are minimums: 3661.5 seconds gives "01:01:01" and 360000 gives "100:00:00".
    return Printf("%02d:%02d:%02d", parts.nHours, parts.nMinutes, parts.nSeconds);
}

std::string CBaseTimeFormat::BaseTimeToStrHH_MM_SS_MS(const CBaseTime& time, bool bColonMs)
{
    const TimeParts parts = SplitTime(time.ToSeconds());
    return Printf(bColonMs ? "%02d:%02d:%02d:%03d" : "%02d:%02d:%02d.%03d", parts.nHours, parts.nMinutes,
                  parts.nSeconds, parts.nMilliseconds);
}

std::string CBaseTimeFormat::BaseTimeToStrSecond(const CBaseTime& time)
{
    // This rounds where the clock texts truncate: 1.9996 gives "2.000" and three spaces of
    // padding. A longer number such as 12345.678 is not cut.
    return Printf("%-8.3f", time.ToSeconds());
}
