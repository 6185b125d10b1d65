// The names of the three input files in their folder (see DefaultInputFiles). The definition
// and reference version files go by these names in messages and problems too, wherever they
// were read from.
#pragma once

#include <string_view>

namespace halvecote {

inline constexpr std::string_view kDefinitionFileName = "Vantorel.cfg";
inline constexpr std::string_view kReferenceFileName = "Brenmoor.cfg";
inline constexpr std::string_view kStatusFileName = "Brenmoor.txt";

}  // namespace halvecote
