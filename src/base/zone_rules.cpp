/*
 * Reads a zone file once into an ordered list of offset changes and an optional yearly rule, then
 * answers from those alone. FromZoneFile takes the bytes front to back through Bytes and hands the
 * closing line to ParseRule; input it refuses gives nothing rather than a partial zone. OffsetAt
 * picks a listed change or, from the last one on, RuleOffset, for which RuleChange turns the
 * rule's days into moments of one year. NextChange draws candidates from the same two sources and
 * asks OffsetAt about them, so the two agree.
 */
#include "base/zone_rules.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ctime>

#include "base/duration.hpp"
#include "base/local_time.hpp"

namespace halvecote {

namespace {

// The bytes of a zone file, taken from the front.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : rest_(bytes) {}

  bool Take(std::size_t count, std::string_view& taken) {
    if (count > rest_.size()) {
      return false;
    }
    taken = rest_.substr(0, count);
    rest_.remove_prefix(count);
    return true;
  }
  // The count is 64 bits wide so that a sum of header counts cannot wrap, and it is narrowed only
  // once it is known to fit.
  bool Skip(std::uint64_t count) {
    if (count > rest_.size()) {
      return false;
    }
    rest_.remove_prefix(static_cast<std::size_t>(count));
    return true;
  }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// A big-endian number of `size` bytes at `at`, as a signed one of that width.
std::int64_t BigEndian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  // Copies the sign bit into the bytes above: four bytes FFFFF1F0 become -3600. Eight bytes need
  // no filling, and shifting by 64 would be undefined.
  if (size < 8 && (value >> (8 * size - 1)) != 0) {
    value |= ~std::uint64_t{0} << (8 * size);
  }
  return static_cast<std::int64_t>(value);
}

// The counts of a zone file's header, in the file's order.
struct Counts {
  std::uint32_t is_ut = 0;
  std::uint32_t is_standard = 0;
  std::uint32_t leaps = 0;
  std::uint32_t times = 0;
  std::uint32_t types = 0;
  std::uint32_t characters = 0;
};

bool ReadHeader(Bytes& bytes, char& version, Counts& counts) {
  std::string_view header;
  if (!bytes.Take(44, header) || header.substr(0, 4) != "TZif") {
    return false;
  }
  version = header[4];
  std::array<std::uint32_t*, 6> fields = {&counts.is_ut, &counts.is_standard, &counts.leaps,
                                          &counts.times, &counts.types,       &counts.characters};
  // The six counts fill bytes 20 to 43, the end of the 44-byte header, so the array must keep the
  // file's order.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    *fields[i] = static_cast<std::uint32_t>(BigEndian(header, 20 + 4 * i, 4));
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A number of up to `digits` digits at the front of `text`.
bool TakeNumber(std::string_view& text, int digits, std::int64_t& value) {
  // The digit limit keeps the value from overflowing. Further digits stay in the text: "1234" with
  // a limit of 3 gives 123 and leaves "4" for the caller to refuse.
  int taken = 0;
  value = 0;
  while (taken < digits && !text.empty() && IsDigit(text.front())) {
    value = value * 10 + (text.front() - '0');
    text.remove_prefix(1);
    ++taken;
  }
  return taken > 0;
}

// A zone's name: three letters or more, or anything but '>' in "<...>".
bool TakeName(std::string_view& text) {
  if (!text.empty() && text.front() == '<') {
    const std::size_t close = text.find('>');
    // The position counts the opening '<', so 4 means at least three characters between the
    // brackets: "<+03>" passes and "<03>" does not.
    if (close == std::string_view::npos || close < 4) {
      return false;
    }
    text.remove_prefix(close + 1);
    return true;
  }
  std::size_t length = 0;
  while (length < text.size() && IsLetter(text[length])) {
    ++length;
  }
  text.remove_prefix(length);
  return length >= 3;
}

// "[+-]hh[:mm[:ss]]" in seconds, with at most `hours` hours.
bool TakeClock(std::string_view& text, std::int64_t hours, std::int64_t& seconds) {
  std::int64_t sign = 1;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    sign = text.front() == '-' ? -1 : 1;
    text.remove_prefix(1);
  }
  std::int64_t hour = 0;
  if (!TakeNumber(text, 3, hour) || hour > hours) {
    return false;
  }
  seconds = hour * 3600;
  // Minutes, then seconds, each only if a colon follows. The sign comes last so that it covers
  // every part: "-1:30" is 3600 + 30 * 60, then -5400.
  for (const std::int64_t unit : {60, 1}) {
    if (text.empty() || text.front() != ':') {
      break;
    }
    text.remove_prefix(1);
    std::int64_t part = 0;
    if (!TakeNumber(text, 2, part) || part > 59) {
      return false;
    }
    seconds += part * unit;
  }
  seconds *= sign;
  return true;
}

bool IsLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Seconds from the epoch to January 1 of `year`, 00:00 UTC.
std::int64_t YearStart(std::int64_t year) {
  std::tm fields{};
  fields.tm_year = static_cast<int>(year - 1900);
  fields.tm_mday = 1;
  return FieldsAsUtc(fields);
}

}  // namespace

// On failure the rule may be partly filled, so the caller must drop it.
// "CET-1CEST,M3.5.0,M10.5.0/3" gives standard 3600, daylight 7200, a start at 02:00 and an end at
// 03:00.
bool ZoneRules::ParseRule(std::string_view text, YearRule& rule) {
  std::int64_t west = 0;
  if (!TakeName(text) || !TakeClock(text, 24, west)) {
    return false;
  }
  // The text counts west of UTC as positive and the rule counts east, hence the change of sign
  // here and for daylight time.
  rule.standard = -west;
  if (text.empty()) {
    return true;
  }
  if (!TakeName(text)) {
    return false;
  }
  rule.has_daylight = true;
  // Daylight time is an hour ahead of standard time unless the text gives its own offset.
  rule.daylight = rule.standard + 3600;
  if (!text.empty() && text.front() != ',') {
    if (!TakeClock(text, 24, west)) {
      return false;
    }
    rule.daylight = -west;
  }
  for (YearRule::Day* day : {&rule.start, &rule.end}) {
    if (text.empty() || text.front() != ',') {
      return false;  // no rule: the C library would guess one
    }
    text.remove_prefix(1);
    std::int64_t number = 0;
    if (!text.empty() && text.front() == 'M') {
      text.remove_prefix(1);
      std::int64_t week = 0;
      std::int64_t weekday = 0;
      if (!TakeNumber(text, 2, number) || number < 1 || number > 12 || text.empty() ||
          text.front() != '.') {
        return false;
      }
      text.remove_prefix(1);
      if (!TakeNumber(text, 1, week) || week < 1 || week > 5 || text.empty() ||
          text.front() != '.') {
        return false;
      }
      text.remove_prefix(1);
      if (!TakeNumber(text, 1, weekday) || weekday > 6) {
        return false;
      }
      day->kind = YearRule::Day::Kind::kMonthWeekDay;
      day->month = static_cast<int>(number);
      day->week = static_cast<int>(week);
      day->weekday = static_cast<int>(weekday);
    } else if (!text.empty() && text.front() == 'J') {
      text.remove_prefix(1);
      if (!TakeNumber(text, 3, number) || number < 1 || number > 365) {
        return false;
      }
      day->kind = YearRule::Day::Kind::kJulianNoLeap;
      day->day = static_cast<int>(number);
    } else {
      if (!TakeNumber(text, 3, number) || number > 365) {
        return false;
      }
      day->kind = YearRule::Day::Kind::kZeroBased;
      day->day = static_cast<int>(number);
    }
    // A change happens at 02:00 local time unless "/time" follows. That time may be negative or
    // beyond 24 hours, which moves the change to another day.
    day->time = 7200;
    if (!text.empty() && text.front() == '/') {
      text.remove_prefix(1);
      if (!TakeClock(text, 167, day->time)) {
        return false;
      }
    }
  }
  // Anything left over makes the whole rule invalid.
  return text.empty();
}

std::optional<ZoneRules> ZoneRules::FromZoneFile(std::string_view file) {
  Bytes bytes(file);
  char version = 0;
  Counts counts;
  if (!ReadHeader(bytes, version, counts) || version < '2') {
    return std::nullopt;
  }
  // The 32-bit part says again what the 64-bit part says.
  if (!bytes.Skip(std::uint64_t{counts.times} * 5 + std::uint64_t{counts.types} * 6 +
                  counts.characters + std::uint64_t{counts.leaps} * 8 + counts.is_standard +
                  counts.is_ut) ||
      !ReadHeader(bytes, version, counts) || counts.leaps != 0 || counts.types == 0) {
    return std::nullopt;
  }
  std::string_view times;
  std::string_view indices;
  std::string_view types;
  // The blocks must be taken in this order, as each starts where the one before ends. A type
  // record has six bytes: a four-byte offset, the daylight flag and a byte that is not used here.
  if (!bytes.Take(std::size_t{counts.times} * 8, times) || !bytes.Take(counts.times, indices) ||
      !bytes.Take(std::size_t{counts.types} * 6, types) ||
      !bytes.Skip(std::uint64_t{counts.characters} + counts.is_standard + counts.is_ut)) {
    return std::nullopt;
  }
  ZoneRules rules;
  const auto offset_of = [&](std::size_t type) { return BigEndian(types, 6 * type, 4); };
  const auto daylight = [&](std::size_t type) { return types[6 * type + 4] != 0; };
  // Looks for the first type that is not daylight time. When all are, type 0 serves, which exists
  // because a count of zero was refused above.
  std::size_t first = 0;
  while (first < counts.types && daylight(first)) {
    ++first;
  }
  rules.first_offset_ = offset_of(first == counts.types ? 0 : first);
  // The counted times were already taken from the file, so its size bounds this reservation.
  rules.changes_.reserve(counts.times);
  for (std::size_t i = 0; i < counts.times; ++i) {
    const auto type = static_cast<unsigned char>(indices[i]);
    const std::int64_t moment = BigEndian(times, 8 * i, 8);
    // The index must name a type that was read, and the moments must strictly rise, because the
    // binary searches below rely on their order. Two changes at one moment are refused.
    if (type >= counts.types ||
        (!rules.changes_.empty() && moment <= rules.changes_.back().moment)) {
      return std::nullopt;
    }
    rules.changes_.push_back({moment, offset_of(type)});
  }
  // The rule between two line feeds at the end; an empty one is none.
  const std::string_view footer = bytes.rest();
  if (footer.size() < 2 || footer.front() != '\n') {
    return std::nullopt;
  }
  const std::size_t close = footer.find('\n', 1);
  if (close == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view text = footer.substr(1, close - 1);
  if (!text.empty()) {
    YearRule rule;
    if (!ParseRule(text, rule)) {
      return std::nullopt;
    }
    rules.rule_ = rule;
  }
  return rules;
}

// The offset is the one in force just before the change; subtracting it turns local time into UTC.
// For M3.5.0 in 2024 at offset 3600, the day is March 31 and the moment 01:00 UTC.
std::int64_t ZoneRules::RuleChange(const YearRule::Day& day, std::int64_t year,
                                   std::int64_t offset) const {
  std::int64_t days = 0;
  switch (day.kind) {
    case YearRule::Day::Kind::kJulianNoLeap:
      // Jn never counts February 29, so J60 is March 1 in every year: 59 days after January 1, or
      // 60 in a leap year.
      days = day.day - 1 + (day.day >= 60 && IsLeapYear(year) ? 1 : 0);
      break;
    case YearRule::Day::Kind::kZeroBased:
      // This form counts February 29: 59 is that day in a leap year and March 1 in others.
      days = day.day;
      break;
    case YearRule::Day::Kind::kMonthWeekDay: {
      std::tm fields{};
      fields.tm_year = static_cast<int>(year - 1900);
      fields.tm_mon = day.month - 1;
      fields.tm_mday = 1;
      const std::int64_t month_start = FieldsAsUtc(fields) / kSecondsPerDay;
      // The month after, whose start gives this month's length. For December this is 12, which
      // FieldsAsUtc has to carry into the next January.
      fields.tm_mon = day.month;
      const std::int64_t month_days = FieldsAsUtc(fields) / kSecondsPerDay - month_start;
      // 1970-01-01 was a Thursday.
      const std::int64_t first_weekday = ((month_start + 4) % 7 + 7) % 7;
      // Days from the 1st to the first such weekday. The remainder can be negative, so 7 is added:
      // from a Friday to a Sunday, -5 becomes 2.
      std::int64_t date = ((day.weekday - first_weekday) % 7 + 7) % 7;
      // Stops at the last such weekday in the month, so week 5 works where there are only four:
      // for Sundays in February 2023 the date goes 4, 11, 18, 25, which is the 26th.
      for (int week = 1; week < day.week && date + 7 < month_days; ++week) {
        date += 7;
      }
      days = month_start - YearStart(year) / kSecondsPerDay + date;
      break;
    }
  }
  return YearStart(year) + days * kSecondsPerDay - offset + day.time;
}

// Needs rule_ to be set; OffsetAt checks that first.
std::int64_t ZoneRules::RuleOffset(std::int64_t moment) const {
  if (!rule_->has_daylight) {
    return rule_->standard;
  }
  const std::int64_t year = std::int64_t{UtcFields(moment).tm_year} + 1900;
  // Daylight time starts while clocks show standard time and ends while they show daylight time,
  // so each change is reckoned with the other's offset.
  const std::int64_t start = RuleChange(rule_->start, year, rule_->standard);
  const std::int64_t end = RuleChange(rule_->end, year, rule_->daylight);
  // A start later than the end means daylight time runs over the new year, as in the southern
  // hemisphere. Equal moments leave no daylight time.
  const bool daylight =
      start > end ? moment < end || moment >= start : moment >= start && moment < end;
  return daylight ? rule_->daylight : rule_->standard;
}

std::int64_t ZoneRules::OffsetAt(std::int64_t moment) const {
  if (changes_.empty() || moment < changes_.front().moment) {
    return first_offset_;
  }
  if (moment >= changes_.back().moment) {
    // The rule also decides at the last change itself, overriding the offset listed there.
    return rule_ ? RuleOffset(moment) : changes_.back().offset;
  }
  // Finds the first change strictly after the moment, so a moment equal to a change already has
  // its offset. The checks above ensure there is a change before it to step back to.
  const auto after = std::upper_bound(
      changes_.begin(), changes_.end(), moment,
      [](std::int64_t value, const Change& change) { return value < change.moment; });
  return std::prev(after)->offset;
}

std::optional<ZoneRules::Change> ZoneRules::NextChange(std::int64_t moment) const {
  const std::int64_t offset = OffsetAt(moment);
  if (changes_.empty()) {
    return std::nullopt;
  }
  if (moment < changes_.back().moment) {
    auto next = std::upper_bound(
        changes_.begin(), changes_.end(), moment,
        [](std::int64_t value, const Change& change) { return value < change.moment; });
    // A listed change may keep the offset, for instance when only the daylight flag differs, and
    // is then passed over.
    for (; next != changes_.end(); ++next) {
      // The last change's offset is the rule's, as for every moment from it on.
      const std::int64_t next_offset = OffsetAt(next->moment);
      if (next_offset != offset) {
        return Change{next->moment, next_offset};
      }
    }
    // No listed change differed, so the search goes on from the last one, still comparing with the
    // offset at the original moment.
    moment = changes_.back().moment;
  }
  if (!rule_ || !rule_->has_daylight) {
    return std::nullopt;
  }
  // By the rule the offset changes only where daylight time starts or ends in a year, or
  // where one year's reckoning gives way to the next.
  const std::int64_t year = std::int64_t{UtcFields(moment).tm_year} + 1900;
  std::array<std::int64_t, 9> candidates{};
  std::size_t count = 0;
  // Three years, because late in a year both of its daylight changes may already be past.
  for (std::int64_t y = year; y < year + 3; ++y) {
    candidates[count++] = RuleChange(rule_->start, y, rule_->standard);
    candidates[count++] = RuleChange(rule_->end, y, rule_->daylight);
    candidates[count++] = YearStart(y + 1);
  }
  // Start and end come in either order within a year, so the candidates are sorted to find the
  // earliest.
  std::sort(candidates.begin(), candidates.end());
  for (const std::int64_t candidate : candidates) {
    if (candidate > moment) {
      const std::int64_t candidate_offset = OffsetAt(candidate);
      // A year's start mostly leaves the offset alone and is skipped. If no candidate differs, as
      // when daylight and standard offsets are equal, there is no next change.
      if (candidate_offset != offset) {
        return Change{candidate, candidate_offset};
      }
    }
  }
  return std::nullopt;
}

}  // namespace halvecote
