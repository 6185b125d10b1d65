#include "base/time_zone.hpp"

#include <chrono>

namespace halvecote {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (month 0 is January):
// counted in 400-year eras from a year that starts in March, so the leap day comes last.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month0, std::int64_t day) {
  year -= month0 < 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * ((month0 + 10) % 12) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::int64_t FieldsAsUtc(const std::tm& fields) {
  const std::int64_t month = fields.tm_mon;
  const std::int64_t year_shift = month >= 0 ? month / 12 : -((11 - month) / 12);
  const std::int64_t year = std::int64_t{fields.tm_year} + 1900 + year_shift;
  const std::int64_t days = DaysFromCivil(year, month - year_shift * 12, 1) + fields.tm_mday - 1;
  return days * kSecondsPerDay + std::int64_t{fields.tm_hour} * 3600 +
         std::int64_t{fields.tm_min} * 60 + fields.tm_sec;
}

std::tm UtcFields(std::int64_t moment) {
  const std::chrono::sys_seconds time{std::chrono::seconds{moment}};
  const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{time - day};
  std::tm fields{};
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.tm_hour = static_cast<int>(clock.hours().count());
  fields.tm_min = static_cast<int>(clock.minutes().count());
  fields.tm_sec = static_cast<int>(clock.seconds().count());
  fields.tm_wday = static_cast<int>(std::chrono::weekday{day}.c_encoding());
  fields.tm_yday = static_cast<int>(
      (day - std::chrono::sys_days{date.year() / std::chrono::January / 1}).count());
  return fields;
}

TimeZone TimeZone::Fixed(std::int64_t offset) {
  return TimeZone([offset](std::int64_t moment) -> std::optional<std::tm> {
    return UtcFields(moment + offset);
  });
}

}  // namespace halvecote
