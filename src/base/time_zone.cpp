/*
 * Finds local time by adding the zone's offset to the moment and breaking the sum down as UTC,
 * unless a supplied function does it.
 */
#include "base/time_zone.hpp"

#include "base/local_time.hpp"

namespace halvecote {

TimeZone TimeZone::Fixed(std::int64_t offset) {
  return TimeZone([offset](std::int64_t moment) -> std::optional<std::tm> {
    return UtcFields(moment + offset);
  });
}

std::optional<std::tm> TimeZone::LocalTime(std::int64_t moment) const {
  if (rules_) {
    return UtcFields(moment + rules_->OffsetAt(moment));
  }
  return local_time_(moment);
}

}  // namespace halvecote
