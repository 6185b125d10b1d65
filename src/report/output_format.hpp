// The forms a result can be written in.
#pragma once

namespace halvecote {

// How the results are written: the table for people, one JSON object for tools that gather
// results, the lines and states of a monitoring plugin, metrics for a textfile collector, or
// the settings of a custom compliance script for Intune.
enum class OutputFormat { kText, kJson, kNagios, kPrometheus, kIntune };

// The form when the command line names none, and the one a bad --format is reported in.
inline constexpr OutputFormat kDefaultOutputFormat = OutputFormat::kText;

}  // namespace halvecote
