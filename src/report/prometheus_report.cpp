#include "report/prometheus_report.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute.hpp"
#include "base/unicode.hpp"

namespace halvecote {

namespace {

// A label value as the format reads it: UTF-8, with only these three escaped.
std::string LabelValue(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  std::string escaped;
  escaped.reserve(valid.size());
  for (const char c : valid) {
    if (c == '\\') {
      escaped.append("\\\\");
    } else if (c == '"') {
      escaped.append("\\\"");
    } else if (c == '\n') {
      escaped.append("\\n");
    } else {
      escaped += c;
    }
  }
  return escaped;
}

void WriteFamily(std::string_view name, std::string_view help, TextOutput& out) {
  out.Write("# HELP ");
  out.Write(name);
  out.WriteLine(" ", help);
  out.Write("# TYPE ");
  out.Write(name);
  out.WriteLine(" gauge");
}

// `labels` is written as it stands, braces included, or empty for none.
void WriteSample(std::string_view name, std::string_view labels, std::int64_t value,
                 TextOutput& out) {
  out.Write(name);
  out.Write(labels);
  out.WriteLine(" ", std::to_string(value));
}

void WriteSingle(std::string_view name, std::string_view help, std::int64_t value,
                 TextOutput& out) {
  WriteFamily(name, help, out);
  WriteSample(name, {}, value, out);
}

// A row that has a series, with the name label (and the occurrence of a repeated name) made
// once for all its metrics.
struct RowSeries {
  const RowOutcome* row;
  std::string name_labels;  // name="..." and, for a repeat, ,occurrence="N"
};

std::vector<RowSeries> SeriesOfRows(const CheckOutcome& outcome) {
  std::vector<RowSeries> series;
  // Keyed by the label value, not the name: two names may repair to the same one.
  std::map<std::string, int, std::less<>> seen;
  for (const RowOutcome& row : outcome.rows) {
    if (row.state == RowState::kIgnored) {
      continue;
    }
    std::string value = LabelValue(row.name);
    const int occurrence = ++seen[value];
    std::string labels = "name=\"";
    labels.append(value).append("\"");
    if (occurrence > 1) {
      labels.append(",occurrence=\"").append(std::to_string(occurrence)).append("\"");
    }
    series.push_back({&row, std::move(labels)});
  }
  return series;
}

// A D_T moment of every row that has one; nothing written when no row has.
void WriteRowMoments(const std::vector<RowSeries>& series, std::string_view name,
                     std::string_view help,
                     std::optional<std::int64_t> (RowOutcome::*moment)() const, TextOutput& out) {
  bool any = false;
  for (const RowSeries& row : series) {
    const std::optional<std::int64_t> value = (row.row->*moment)();
    if (row.row->type != ValueType::kDt || !value) {
      continue;
    }
    if (!any) {
      WriteFamily(name, help, out);
      any = true;
    }
    WriteSample(name, "{" + row.name_labels + "}", *value, out);
  }
}

}  // namespace

void WritePrometheusReport(const CheckOutcome& outcome, TextOutput& out) {
  WriteSingle("halvecote_check_success",
              "1 when the check was made: every file it needs was read and current.",
              outcome.conclusive ? 1 : 0, out);
  WriteSingle("halvecote_exit_status", "The exit status of the check in text mode.",
              outcome.exit_status, out);

  constexpr std::string_view kRows = "halvecote_rows";
  WriteFamily(kRows, "Rows of the definition file by result; all 0 when no check was made.", out);
  const std::pair<RowState, int> counts[] = {
      {RowState::kOlder, outcome.older},
      {RowState::kNewer, outcome.newer},
      {RowState::kCompliant, outcome.compliant},
      {RowState::kIgnored, outcome.ignored},
  };
  for (const auto& [state, count] : counts) {
    std::string labels = "{result=\"";
    labels.append(RowStateName(state)).append("\"}");
    WriteSample(kRows, labels, count, out);
  }

  const std::vector<RowSeries> series = SeriesOfRows(outcome);
  if (!series.empty()) {
    constexpr std::string_view kCompliant = "halvecote_row_compliant";
    WriteFamily(kCompliant, "1 when the row is compliant, 0 when it is older or newer.", out);
    for (const RowSeries& row : series) {
      std::string labels = "{";
      labels.append(row.name_labels).append(",type=\"");
      labels.append(ValueTypeKeyword(row.row->type)).append("\"}");
      WriteSample(kCompliant, labels, row.row->state == RowState::kCompliant ? 1 : 0, out);
    }
  }
  WriteRowMoments(series, "halvecote_row_time_seconds",
                  "The time a D_T row's status line gives, in seconds since the epoch.",
                  &RowOutcome::reading, out);
  WriteRowMoments(series, "halvecote_row_threshold_seconds",
                  "The moment a D_T row's time had to reach, in seconds since the epoch.",
                  &RowOutcome::threshold, out);

  WriteSingle("halvecote_check_timestamp_seconds",
              "The moment of the check, in seconds since the epoch.", outcome.checked_at, out);
  if (const std::optional<std::int64_t>& modified = outcome.file(InputKind::kStatus).modified) {
    WriteSingle("halvecote_status_file_modified_seconds",
                "When the status file was last written, in seconds since the epoch.", *modified,
                out);
  }
}

}  // namespace halvecote
