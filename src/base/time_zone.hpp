// How local time is reckoned. The date rule and the writers take a zone from outside: the
// program passes the machine's (platform::SystemTimeZone), and tests pass a fixed one without
// touching the process environment. What is reckoned with it is in base/local_time.hpp.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/zone_rules.hpp"

namespace halvecote {

class TimeZone {
 public:
  // The zone's broken-down local time of a moment (seconds since the epoch), or nothing when
  // the zone cannot convert it.
  using LocalTimeFunction = std::function<std::optional<std::tm>(std::int64_t moment)>;

  explicit TimeZone(LocalTimeFunction local_time) : local_time_(std::move(local_time)) {}
  // A zone read from its zone file once: local times come from its changes, shared by every
  // copy of the zone and every thread, without a lock or a call into the C library.
  explicit TimeZone(std::shared_ptr<const ZoneRules> rules) : rules_(std::move(rules)) {}

  // A zone whose clocks always stand `offset` seconds east of UTC (0: UTC itself).
  static TimeZone Fixed(std::int64_t offset);

  std::optional<std::tm> LocalTime(std::int64_t moment) const;
  // The zone's changes when it was made from them, so that a local time can be placed by
  // them rather than by looking at the zone again and again; nothing for a zone of a function.
  const ZoneRules* rules() const { return rules_.get(); }

 private:
  LocalTimeFunction local_time_;
  std::shared_ptr<const ZoneRules> rules_;  // set instead of local_time_
};

}  // namespace halvecote
