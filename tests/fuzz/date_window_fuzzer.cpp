// The D_T rule on arbitrary texts, "days\nstatus time", at a fixed moment in a fixed zone
// with daylight saving. Compared with a model built on the C library: the day count through
// strtoll, the time cut with strtok_r, its fields placed with timegm and localtime_r, the
// threshold formatted with strftime. The same times are also read in zones of a fixed offset,
// against timegm and gmtime_r alone, and the threshold written as RFC 3339 there.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/attribute.hpp"
#include "base/local_time.hpp"
#include "fuzz_util.hpp"
#include "rules/date_window.hpp"

namespace halvecote::fuzz {
namespace {

bool SameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The moment of local fields in the fixed zone, which keeps UTC+1 in winter and UTC+2 in
// summer: timegm rolls the fields over, then each of the two offsets is tried and kept when
// localtime_r shows the fields again. Both kept: the clocks passed that time twice, and the
// earlier instant counts. Neither: the clocks skipped it, which here happens only in spring,
// and winter's offset, the one before the change, places it. Nothing outside 1970 .. 3000.
std::optional<std::int64_t> LocalMoment(std::tm fields) {
  const std::time_t as_utc = timegm(&fields);  // normalises `fields` too
  if (as_utc == -1) {
    return std::nullopt;  // overflow; or 1969-12-31 23:59:59, before the range anyway
  }
  std::optional<std::int64_t> first;
  for (const std::int64_t offset : {7200, 3600}) {
    const std::int64_t moment = std::int64_t{as_utc} - offset;
    if (moment < 0 || moment > kLatest) {
      continue;
    }
    const auto seconds = static_cast<std::time_t>(moment);
    std::tm shown{};
    // Summer's offset is tried first: when both fit, it gives the earlier instant.
    if (!first && localtime_r(&seconds, &shown) != nullptr && SameFields(shown, fields)) {
      first = moment;
    }
  }
  const std::int64_t moment = first.value_or(std::int64_t{as_utc} - 3600);
  if (moment < 0 || moment > kLatest) {
    return std::nullopt;
  }
  return moment;
}

// "month/day/year hour:minute:second AM|PM" read the way strtok reads it; nothing when one
// of the six numbers is missing or does not fit.
std::optional<std::int64_t> StatusMoment(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  char* save = nullptr;
  const char* month = strtok_r(buffer.data(), "/", &save);
  const char* day = strtok_r(nullptr, "/", &save);
  const char* year = strtok_r(nullptr, " ", &save);
  const char* hour = strtok_r(nullptr, ":", &save);
  const char* minute = strtok_r(nullptr, ":", &save);
  const char* second = strtok_r(nullptr, " ", &save);
  const char* marker = strtok_r(nullptr, "M", &save);
  if (!month || !day || !year || !hour || !minute || !second) {
    return std::nullopt;
  }
  std::int64_t hour24 = ReadNumber(hour).value;
  if (marker != nullptr) {
    if (marker[0] == 'P' && hour24 != 12) {
      hour24 += 12;
    } else if (marker[0] != 'P' && hour24 == 12) {
      hour24 = 0;
    }
  }
  const std::int64_t month0 = std::int64_t{ReadNumber(month).value} - 1;
  const std::int64_t year1900 = std::int64_t{ReadNumber(year).value} - 1900;
  auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  if (!fits(month0) || !fits(year1900) || !fits(hour24)) {
    return std::nullopt;
  }
  std::tm local{};
  local.tm_sec = ReadNumber(second).value;
  local.tm_min = ReadNumber(minute).value;
  local.tm_hour = static_cast<int>(hour24);
  local.tm_mday = ReadNumber(day).value;
  local.tm_mon = static_cast<int>(month0);
  local.tm_year = static_cast<int>(year1900);
  return LocalMoment(local);
}

// Zones without daylight saving, as tests build them and as the JSON report writes offsets:
// one west of UTC by whole minutes, and one east by minutes and seconds, as the local mean
// time of an old zone stands, which RFC 3339 cannot write.
constexpr std::int64_t kFixedOffsets[] = {-(5 * 3600 + 30 * 60), 9 * 60 + 21};

// The moment of local fields in a zone of a fixed offset; nothing outside 1970 .. 3000.
std::optional<std::int64_t> FixedMoment(std::tm fields, std::int64_t offset) {
  errno = 0;
  const std::time_t as_utc = timegm(&fields);
  if (as_utc == -1 && errno != 0) {
    return std::nullopt;
  }
  const std::int64_t moment = std::int64_t{as_utc} - offset;
  if (moment < 0 || moment > kLatest) {
    return std::nullopt;
  }
  return moment;
}

std::tm FixedFields(std::int64_t moment, std::int64_t offset) {
  const auto seconds = static_cast<std::time_t>(moment + offset);
  std::tm fields{};
  gmtime_r(&seconds, &fields);
  return fields;
}

// RFC 3339 by strftime: the local time and its offset, or UTC ("Z") when the offset is no
// whole number of minutes.
std::string FixedRfc3339(std::int64_t moment, std::int64_t offset) {
  const bool whole_minutes = offset % 60 == 0;
  const std::tm fields = FixedFields(moment, whole_minutes ? offset : 0);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
  std::string rfc3339 = text;
  if (!whole_minutes) {
    return rfc3339 + "Z";
  }
  const std::int64_t minutes = (offset < 0 ? -offset : offset) / 60;
  std::snprintf(text, sizeof text, "%c%02lld:%02lld", offset < 0 ? '-' : '+',
                static_cast<long long>(minutes / 60), static_cast<long long>(minutes % 60));
  return rfc3339 + text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "MM/dD/YYYY HH:MM:SS AM" or "... PM": 22 characters, the day padded with a space.
bool HasThresholdLayout(const std::string& text) {
  constexpr std::string_view kLayout = "99/ 9/9999 99:99:99 _M";
  if (text.size() != kLayout.size()) {
    return false;
  }
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char want = kLayout[k];
    const char got = text[k];
    const bool ok = want == '9'   ? IsDigit(got)
                    : want == ' ' ? (k == 3 ? got == ' ' || IsDigit(got) : got == ' ')
                    : want == '_' ? got == 'A' || got == 'P'
                                  : got == want;
    if (!ok) {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace halvecote::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halvecote::fuzz::FixTimeZone();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvecote;
  using namespace halvecote::fuzz;
  std::vector<std::string> texts = SplitAt(Text(data, size), "\n");
  texts.resize(2);
  const std::string& days = texts[0];
  const std::string& actual = texts[1];

  const Verdict verdict = CompareDateWindow(days, actual, kNow, Zone());
  HALVECOTE_REQUIRE(verdict.result != CheckResult::kNewer);

  // The threshold: there whenever the day count converts and the moment has a local time,
  // and shown as strftime shows it.
  const std::optional<Threshold> threshold = ThresholdOf(days, kNow);
  HALVECOTE_REQUIRE(verdict.threshold.has_value() == threshold.has_value());
  if (threshold) {
    HALVECOTE_REQUIRE(*verdict.threshold == threshold->moment);
    const std::optional<std::tm> local = ToLocalTime(*verdict.threshold, Zone());
    HALVECOTE_REQUIRE(local.has_value());
    const std::string display = FormatThreshold(*local);
    HALVECOTE_REQUIRE(display == threshold->text);
    HALVECOTE_REQUIRE(HasThresholdLayout(display));
  }

  // The status moment and the verdict. strtok_r stops at a NUL byte where the rule reads on,
  // so such texts get only the weaker property: no threshold, no pass. The moment is compared
  // on its own too, because the threshold's fixed time of day never falls inside the hours
  // that the clocks skip or repeat, where the verdict alone would not tell two readings apart.
  const bool cut_by_nul = actual.find('\0') != std::string::npos;
  if (!cut_by_nul) {
    const std::optional<std::tm> fields = ParseStatusTime(actual);
    const std::optional<std::int64_t> read = fields ? FromLocalTime(*fields, Zone()) : std::nullopt;
    HALVECOTE_REQUIRE(read == StatusMoment(actual));
  }
  if (!threshold) {
    HALVECOTE_REQUIRE(verdict.result == CheckResult::kOlder);
  } else if (!cut_by_nul) {
    const std::optional<std::int64_t> moment = StatusMoment(actual);
    const bool compliant = moment && *moment >= threshold->moment;
    HALVECOTE_REQUIRE((verdict.result == CheckResult::kCompliant) == compliant);
  }

  // In a zone of a fixed offset every local time occurs once: the fields are read with timegm
  // alone, and the threshold's local time and RFC 3339 form follow gmtime_r.
  const std::optional<std::tm> status_fields = cut_by_nul ? std::nullopt : ParseStatusTime(actual);
  for (const std::int64_t offset : kFixedOffsets) {
    const TimeZone zone = TimeZone::Fixed(offset);
    if (threshold) {
      const std::optional<std::tm> local = ToLocalTime(threshold->moment, zone);
      HALVECOTE_REQUIRE(local && SameFields(*local, FixedFields(threshold->moment, offset)));
      HALVECOTE_REQUIRE(FormatRfc3339Local(threshold->moment, zone) ==
                        FixedRfc3339(threshold->moment, offset));
    }
    if (status_fields) {
      HALVECOTE_REQUIRE(FromLocalTime(*status_fields, zone) == FixedMoment(*status_fields, offset));
    }
  }

  // The same texts again decide the same: no state is left behind.
  const Verdict again = CompareDateWindow(days, actual, kNow, Zone());
  HALVECOTE_REQUIRE(again.result == verdict.result && again.threshold == verdict.threshold);
  return 0;
}
