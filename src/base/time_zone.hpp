// How local time is reckoned. The date rule and the writers take a zone from outside: the
// program passes the machine's (platform::SystemTimeZone), and tests pass a fixed one without
// touching the process environment. What is reckoned with it is in base/local_time.hpp.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <utility>

namespace halvecote {

class TimeZone {
 public:
  // The zone's broken-down local time of a moment (seconds since the epoch), or nothing when
  // the zone cannot convert it.
  using LocalTimeFunction = std::function<std::optional<std::tm>(std::int64_t moment)>;

  explicit TimeZone(LocalTimeFunction local_time) : local_time_(std::move(local_time)) {}

  // A zone whose clocks always stand `offset` seconds east of UTC (0: UTC itself).
  static TimeZone Fixed(std::int64_t offset);

  std::optional<std::tm> LocalTime(std::int64_t moment) const { return local_time_(moment); }

 private:
  LocalTimeFunction local_time_;
};

}  // namespace halvecote
