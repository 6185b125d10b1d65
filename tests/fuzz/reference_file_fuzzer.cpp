// The reference version reader on arbitrary bytes. The first byte says which references the
// command line already gave (one bit each); the rest is the file. Compared with a model of
// the documented rules: key/value pairs, the command line and a key's first occurrence win,
// EngineVersion fills both engines, and the two messages.
#include <cstdint>
#include <string>
#include <vector>

#include "check/compliance_check.hpp"
#include "fuzz_util.hpp"
#include "input/text_input.hpp"

namespace halvecote::fuzz {
namespace {

ReferenceVersions Given(std::uint8_t bits) {
  ReferenceVersions given;
  if ((bits & 1) != 0) given.EngineVer = "arg-engine";
  if ((bits & 2) != 0) given.ProductVer = "arg-product";
  if ((bits & 4) != 0) given.SignatureVer = "arg-signature";
  if ((bits & 8) != 0) given.NISEngineVer = "arg-nis-engine";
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
      if (references.EngineVer.empty()) {
        references.EngineVer = value;
        references.NISEngineVer = value;
      }
    } else if (key == "PlatformVersion") {
      if (references.ProductVer.empty()) references.ProductVer = value;
    } else if (key == "Version") {
      if (references.SignatureVer.empty()) references.SignatureVer = value;
    } else {
      messages += "Invalid Attribute Name: " + key + "\n";
    }
  }
}

}  // namespace
}  // namespace halvecote::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halvecote;
  using namespace halvecote::fuzz;
  if (size == 0) {
    return 0;
  }
  const std::string text(Text(data + 1, size - 1));
  TextOutput messages;
  ComplianceCheck check(messages);
  check.references = Given(data[0]);
  ByteSource in = ByteSource::FromText(text);
  check.LoadReferenceVersions(in);

  ReferenceVersions expected = Given(data[0]);
  std::string expected_messages;
  Model(text, expected, expected_messages);

  HALVECOTE_REQUIRE(check.references.EngineVer == expected.EngineVer);
  HALVECOTE_REQUIRE(check.references.ProductVer == expected.ProductVer);
  HALVECOTE_REQUIRE(check.references.SignatureVer == expected.SignatureVer);
  HALVECOTE_REQUIRE(check.references.NISEngineVer == expected.NISEngineVer);
  HALVECOTE_REQUIRE(messages.text() == expected_messages);
  // The reference file loads no rows.
  HALVECOTE_REQUIRE(check.loaded_count() == 0 && !check.definitions_unreadable());
  return 0;
}
