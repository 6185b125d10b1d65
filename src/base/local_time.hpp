// Local time and the calendar: the broken-down fields of a moment in UTC or in a zone, the
// moment of such fields, and the texts that moments are shown in. The date rule reads status
// times with it and the check and the reports write moments with it. Local time is read only
// through the TimeZone given, never from the process's own.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "base/duration.hpp"
#include "base/time_zone.hpp"

namespace halvecote {

// Moments that local time can be computed for, on every platform the program runs on: from
// the epoch to the last second of the year 3000 (UTC). Outside them there is no local time.
inline constexpr std::int64_t kEarliestMoment = 0;
inline constexpr std::int64_t kLatestMoment = 32535215999;

// The fields of a moment in UTC, from the calendar alone: every moment has them.
std::tm UtcFields(std::int64_t moment);

// Broken-down fields read as if they were UTC: seconds since the epoch. Out-of-range fields
// roll over the way mktime rolls them: months into years first, then days, hours, minutes and
// seconds simply add up, negative ones included. Every int field fits, so nothing overflows.
std::int64_t FieldsAsUtc(const std::tm& fields);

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

}  // namespace halvecote
