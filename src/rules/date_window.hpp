// The date-window rule (D_T): the status time must not be earlier than the present moment
// shifted by a signed number of days. The present moment and the zone that local times are
// read in come from the caller.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "base/attribute.hpp"
#include "base/time_zone.hpp"

namespace halvecote {

// Moments that local time can be computed for, on every platform the program runs on: from
// the epoch to the last second of the year 3000 (UTC). Outside them there is no local time.
inline constexpr std::int64_t kEarliestMoment = 0;
inline constexpr std::int64_t kLatestMoment = 32535215999;

// Decides a D_T row: `days` is the definition's signed number of days, `status_time` the
// status value, "month/day/year hour:minute:second AM|PM". The threshold is `now` shifted by
// the days; the verdict carries it, or nothing when the days are no number that ToInt takes
// or the moment has no local time (kNoThreshold), and the moment the status time was read as.
// Older when there is no threshold, when the time lacks one of its first six pieces or cannot
// be converted (kUnreadableTime), or when it is earlier than the threshold (kBeforeThreshold).
Verdict CompareDateWindow(std::string_view days, std::string_view status_time, std::int64_t now,
                          const TimeZone& zone);

// The problem of a D_T row's days, worded for the person who wrote them (see
// WholeNumberProblem): days that CompareDateWindow does not read as written, or whose
// threshold at `now` has no local time. Nothing when the days read as written and give a
// threshold.
std::optional<std::string> DaysProblem(std::string_view days, std::int64_t now,
                                       const TimeZone& zone);

// The local time of a moment, or nothing outside kEarliestMoment .. kLatestMoment.
std::optional<std::tm> ToLocalTime(std::int64_t moment, const TimeZone& zone);

// The moment of a local broken-down time by the zone's rules alone; the daylight-saving flag
// and anything read before play no part. Out-of-range fields roll over as mktime rolls them
// (September 31 is October 1). A time that the clocks pass twice is the first of its instants;
// a time that they skip is read with the offset from before the change (2:10 on a spring night
// that jumps from 2:00 to 3:00 is 3:10). Changes of offset may lie however close together, but
// a zone that leaves an offset and is back to it within three hours may be misread. Nothing
// when the moment lies out of range. Asks the zone for a dozen local times or so, up to three
// dozen next to a change.
std::optional<std::int64_t> FromLocalTime(const std::tm& local, const TimeZone& zone);

// "%m/%e/%Y %I:%M:%S %p" in the C locale, formatted here so that every platform prints
// the same text (the Windows runtime has no %e): two-digit month, day padded with a space,
// 12-hour clock, AM or PM.
std::string FormatThreshold(const std::tm& local);

// A moment as RFC 3339 in UTC: "2026-12-13T22:10:05Z". Computed on the calendar, so every
// moment has one; years beyond 9999 take more digits than RFC 3339 allows.
std::string FormatRfc3339Utc(std::int64_t moment);

// A moment as RFC 3339 in local time with the zone's offset: "2026-12-06T09:05:03-05:00".
// An offset that is no whole number of minutes (local mean time of old zones) has no RFC 3339
// form: the moment is then written in UTC. Nothing when the moment has no local time.
std::optional<std::string> FormatRfc3339Local(std::int64_t moment, const TimeZone& zone);
// The same, from the moment's local time already read.
std::string FormatRfc3339(std::int64_t moment, const std::tm& local);

// Reads a status time piece by piece into a broken-down time (daylight saving unknown).
// Nothing when one of month, day, year, hour, minute or second is missing or a field does
// not fit. A missing AM/PM marker leaves the hour as written.
std::optional<std::tm> ParseStatusTime(std::string_view text);

}  // namespace halvecote
