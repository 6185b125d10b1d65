/*
 * Builds a fixed-offset zone by shifting the moment and reading it as UTC.
 */
#include "base/time_zone.hpp"

#include "base/local_time.hpp"

namespace halvecote {

TimeZone TimeZone::Fixed(std::int64_t offset) {
  return TimeZone([offset](std::int64_t moment) -> std::optional<std::tm> {
    return UtcFields(moment + offset);
  });
}

}  // namespace halvecote
