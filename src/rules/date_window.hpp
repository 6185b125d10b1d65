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

// Decides a D_T row: `days` is the definition's signed number of days, `status_time` the
// status value, "month/day/year hour:minute:second AM|PM". The threshold is DateThreshold of
// the days; the verdict carries it, or nothing when the days are no number that ToInt takes
// or the moment has no local time (kNoThreshold), and the moment the status time was read as.
// Older when there is no threshold, when the time lacks one of its first six pieces or cannot
// be converted (kUnreadableTime), or when it is earlier than the threshold (kBeforeThreshold).
Verdict CompareDateWindow(std::string_view days, std::string_view status_time, std::int64_t now,
                          const TimeZone& zone);

// The moment `day_count` days reach from `now`, which the rule measures a status time against:
// nothing when it has no local time, lying outside kEarliestMoment .. kLatestMoment, the
// moments that every platform's zones place. Plain arithmetic, so the problems of the policy
// ask it of every D_T row for nothing.
std::optional<std::int64_t> DateThreshold(std::int32_t day_count, std::int64_t now);

// The problem of a D_T row's days, worded for the person who wrote them (see
// WholeNumberProblem): days that CompareDateWindow does not read as written, or whose
// threshold at `now` has no local time (DateThreshold). Nothing when the days read as
// written and give a threshold.
std::optional<std::string> DaysProblem(std::string_view days, std::int64_t now);

// Reads a status time piece by piece into a broken-down time (daylight saving unknown).
// Nothing when one of month, day, year, hour, minute or second is missing or a field does
// not fit. A missing AM/PM marker leaves the hour as written.
std::optional<std::tm> ParseStatusTime(std::string_view text);

}  // namespace halvecote
