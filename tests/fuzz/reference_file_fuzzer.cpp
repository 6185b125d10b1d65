// The reference version reader on arbitrary bytes. The first byte chooses the encoding of the
// file (see Encoding), and the reader must read the file as it reads the UTF-8 text it stands
// for; the second says which references the command line already gave (one bit each); the
// rest is the file. Compared with a model of
// the documented rules: key/value pairs, the command line and a key's first occurrence win,
// EngineVersion fills both engines, and the two messages.
//
// The second byte's upper bits ask for two more readings of the same file. Bits 4 to 6, when
// not all clear, cut the file after that many eighths of its bytes with a read that fails:
// the reader must say so and change no reference. Bit 7 puts line feeds in front of a UTF-8
// text, up to the reader's first block edge, which then falls in its middle: the tokens, so
// the references and messages, must stay the same.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/attribute.hpp"
#include "fuzz_util.hpp"
#include "input/reference_file.hpp"
#include "input/text_input.hpp"
#include "platform/fake_io.hpp"
#include "platform/text_output.hpp"
#include "policy/load_policy.hpp"

namespace halvecote::fuzz {
namespace {

// Parts of digits joined by single dots, each within the signed 32-bit range.
bool DottedVersion(const std::string& text) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = std::min(text.find('.', start), text.size());
    const std::string part = text.substr(start, dot - start);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    const std::size_t first = part.find_first_not_of('0');
    const std::string digits = first == std::string::npos ? "0" : part.substr(first);
    if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647")) {
      return false;
    }
    if (dot == text.size()) {
      return true;
    }
    start = dot + 1;
  }
}

ReferenceVersions Given(std::uint8_t bits) {
  ReferenceVersions given;
  if ((bits & 1) != 0) given.engine_ver = "arg-engine";
  if ((bits & 2) != 0) given.product_ver = "arg-product";
  if ((bits & 4) != 0) given.signature_ver = "arg-signature";
  if ((bits & 8) != 0) given.nis_engine_ver = "arg-nis-engine";
  return given;
}

void Model(const std::string& text, ReferenceVersions& references, std::string& messages) {
  const std::vector<std::string> tokens = Tokens(text);
  for (std::size_t at = 0; at < tokens.size(); at += 2) {
    const std::string& key = tokens[at];
    if (at + 1 == tokens.size()) {
      messages += "Missing Value: " + key + "\n";
      return;
    }
    const std::string& value = tokens[at + 1];
    if (key == "EngineVersion") {
      if (references.engine_ver.empty()) {
        references.engine_ver = value;
        references.nis_engine_ver = value;
      }
    } else if (key == "PlatformVersion") {
      if (references.product_ver.empty()) references.product_ver = value;
    } else if (key == "Version") {
      if (references.signature_ver.empty()) references.signature_ver = value;
    } else {
      messages += "Invalid Attribute Name: " + key + "\n";
    }
  }
}

}  // namespace
}  // namespace halvecote::fuzz

namespace halvecote::fuzz {
// Lists the policy's problems of the same file; defined at the end.
void CheckProblems(const EncodedFile& input, std::uint8_t given_bits);
}  // namespace halvecote::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvecote;
  using namespace halvecote::fuzz;
  if (size < 2) {
    return 0;
  }
  const EncodedFile input = Encode(Text(data + 2, size - 2), EncodingOf(data[0]));
  const std::string& text = input.text;
  MessageLog messages;
  ReferenceVersions references = Given(data[1]);
  test::TextSource in(input.file);
  // Text in memory never fails to read.
  HALVECOTE_REQUIRE(LoadReferenceVersions(in, references, messages));

  MessageLog utf8_messages;
  ReferenceVersions from_utf8 = Given(data[1]);
  test::TextSource utf8_in(text);
  HALVECOTE_REQUIRE(LoadReferenceVersions(utf8_in, from_utf8, utf8_messages));
  HALVECOTE_REQUIRE(Joined(messages) == Joined(utf8_messages));
  HALVECOTE_REQUIRE(references.engine_ver == from_utf8.engine_ver);
  HALVECOTE_REQUIRE(references.product_ver == from_utf8.product_ver);
  HALVECOTE_REQUIRE(references.signature_ver == from_utf8.signature_ver);
  HALVECOTE_REQUIRE(references.nis_engine_ver == from_utf8.nis_engine_ver);

  ReferenceVersions expected = Given(data[1]);
  std::string expected_messages;
  Model(text, expected, expected_messages);

  HALVECOTE_REQUIRE(references.engine_ver == expected.engine_ver);
  HALVECOTE_REQUIRE(references.product_ver == expected.product_ver);
  HALVECOTE_REQUIRE(references.signature_ver == expected.signature_ver);
  HALVECOTE_REQUIRE(references.nis_engine_ver == expected.nis_engine_ver);
  HALVECOTE_REQUIRE(Joined(messages) == expected_messages);

  RequireLimitsAtTheirEdges(input.file, LongestOf(Tokens(text), SIZE_MAX), Joined(messages), true,
                            [&](ByteSource& source, const ReadLimits& limits) {
                              ReferenceVersions limited = Given(data[1]);
                              MessageLog limited_messages;
                              LimitedReading reading;
                              reading.whole = LoadReferenceVersions(
                                  source, limited, limited_messages, {}, limits, &reading.passed);
                              reading.messages = Joined(limited_messages);
                              return reading;
                            });

  const std::size_t eighths = (data[1] >> 4) & 7;
  if (eighths != 0) {
    ReferenceVersions kept = Given(data[1]);
    MessageLog cut_messages;
    test::FailingSource cut(input.file, input.file.size() * eighths / 8);
    HALVECOTE_REQUIRE(!LoadReferenceVersions(cut, kept, cut_messages));
    HALVECOTE_REQUIRE(cut.failed());
    const ReferenceVersions given = Given(data[1]);
    HALVECOTE_REQUIRE(kept.engine_ver == given.engine_ver);
    HALVECOTE_REQUIRE(kept.product_ver == given.product_ver);
    HALVECOTE_REQUIRE(kept.signature_ver == given.signature_ver);
    HALVECOTE_REQUIRE(kept.nis_engine_ver == given.nis_engine_ver);
  }

  const std::string_view mark = std::string_view(input.file).substr(0, 2);
  const bool utf16 = mark == "\xFF\xFE" || mark == "\xFE\xFF";
  if ((data[1] & 0x80) != 0 && !utf16 && input.file.size() < kReadBlockSize) {
    // A byte order mark counts only at the very start, so the line feeds go after it.
    const std::size_t mark_size = input.file.starts_with(kBom) ? kBom.size() : 0;
    const std::string_view body = std::string_view(input.file).substr(mark_size);
    std::string padded = input.file.substr(0, mark_size);
    padded.append(kReadBlockSize - mark_size - body.size() / 2, '\n');
    padded.append(body);
    ReferenceVersions from_padded = Given(data[1]);
    MessageLog padded_messages;
    test::TextSource padded_in(padded);
    HALVECOTE_REQUIRE(LoadReferenceVersions(padded_in, from_padded, padded_messages));
    HALVECOTE_REQUIRE(Joined(padded_messages) == Joined(messages));
    HALVECOTE_REQUIRE(from_padded.engine_ver == references.engine_ver);
    HALVECOTE_REQUIRE(from_padded.product_ver == references.product_ver);
    HALVECOTE_REQUIRE(from_padded.signature_ver == references.signature_ver);
    HALVECOTE_REQUIRE(from_padded.nis_engine_ver == references.nis_engine_ver);
  }
  CheckProblems(input, data[1]);
  return 0;
}

// The policy's problems name exactly the pairs that the check does not take as written: a key that
// is none of the three, a key given before (the first wins) and a last key without a value, each on
// the line of its key. It never reports anything of a definition file that has no rows.

namespace halvecote::fuzz {

void CheckProblems(const EncodedFile& input, std::uint8_t given_bits) {
  const FileOpener open = [&](const std::string& path) {
    return std::make_unique<test::TextSource>(path == "refs" ? std::string_view(input.file) : "");
  };
  MessageLog unshown(0);
  const Policy outcome = LoadPolicy({"refs", "defs", ""}, Given(given_bits), unshown, kNow, open,
                                    PolicyReading::kToTheEnd);
  HALVECOTE_REQUIRE(PolicyProblemsStatus(outcome) == (outcome.problems.empty() ? 0 : 65));

  // The keys with their lines, counted by line feeds after a leading byte order mark.
  std::string_view text = input.text;
  if (text.substr(0, kBom.size()) == kBom) {
    text.remove_prefix(kBom.size());
  }
  std::vector<std::size_t> lines;
  std::size_t line = 1;
  bool in_token = false;
  for (const char c : text) {
    const bool space = c == ' ' || (c >= '\t' && c <= '\r');
    if (!space && !in_token) {
      lines.push_back(line);
    }
    in_token = !space;
    line += c == '\n' ? 1 : 0;
  }
  const std::vector<std::string> tokens = Tokens(input.text);
  HALVECOTE_REQUIRE(lines.size() == tokens.size());

  std::set<std::size_t> unknown;
  std::set<std::size_t> again;
  std::optional<std::size_t> missing;
  std::map<std::string, bool> seen;
  // A first value that is no version is a problem where it is in effect: for a key whose
  // argument was not given. The arguments' texts are no versions; one is a problem unless the
  // file's engine version took the second engine's place.
  const ReferenceVersions given = Given(given_bits);
  std::set<std::size_t> bad_versions;
  std::set<std::string> bad_arguments;
  bool file_engine = false;
  for (std::size_t at = 0; at < tokens.size(); at += 2) {
    const std::string& key = tokens[at];
    if (at + 1 == tokens.size()) {
      missing = lines[at];
    } else if (key != "EngineVersion" && key != "PlatformVersion" && key != "Version") {
      unknown.insert(lines[at]);
    } else if (seen[key]) {
      again.insert(lines[at]);
    } else {
      const std::string& argument = key == "EngineVersion"     ? given.engine_ver
                                    : key == "PlatformVersion" ? given.product_ver
                                                               : given.signature_ver;
      file_engine = file_engine || (key == "EngineVersion" && argument.empty());
      if (argument.empty() && !DottedVersion(tokens[at + 1])) {
        bad_versions.insert(lines[at]);
      }
    }
    seen[key] = true;
  }
  for (const auto& [name, version] :
       {std::pair<std::string, std::string>{"ENGINE", given.engine_ver},
        {"PRODUCT", given.product_ver},
        {"SIGNATURE", given.signature_ver},
        {"NIS-ENGINE", file_engine ? std::string() : given.nis_engine_ver}}) {
    if (!version.empty()) {
      bad_arguments.insert(name);
    }
  }

  std::set<std::size_t> reported_unknown;
  std::set<std::size_t> reported_again;
  std::optional<std::size_t> reported_missing;
  std::set<std::size_t> reported_versions;
  std::set<std::string> reported_arguments;
  for (const PolicyProblem& problem : outcome.problems) {
    if (problem.file == "arguments") {
      HALVECOTE_REQUIRE(problem.kind == ProblemKind::kReferenceVersion && problem.line == 0);
      reported_arguments.insert(problem.name);
      continue;
    }
    HALVECOTE_REQUIRE(problem.file == "Brenmoor.cfg");
    if (problem.kind == ProblemKind::kReferenceVersion) {
      reported_versions.insert(problem.line);
    } else if (problem.kind == ProblemKind::kUnknownKey) {
      reported_unknown.insert(problem.line);
    } else if (problem.kind == ProblemKind::kDuplicateKey) {
      reported_again.insert(problem.line);
    } else {
      HALVECOTE_REQUIRE(problem.kind == ProblemKind::kMissingValue && !reported_missing);
      reported_missing = problem.line;
    }
  }
  HALVECOTE_REQUIRE(reported_unknown == unknown);
  HALVECOTE_REQUIRE(reported_again == again);
  HALVECOTE_REQUIRE(reported_missing == missing);
  HALVECOTE_REQUIRE(reported_versions == bad_versions);
  HALVECOTE_REQUIRE(reported_arguments == bad_arguments);
}

}  // namespace halvecote::fuzz
