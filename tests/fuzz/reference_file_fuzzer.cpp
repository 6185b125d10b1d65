// The reference version reader on arbitrary bytes. The first byte chooses the encoding of the
// file (see Encoding), and the reader must read the file as it reads the UTF-8 text it stands
// for; the second says which references the command line already gave (one bit each); the
// rest is the file. Compared with a model of
// the documented rules: key/value pairs, the command line and a key's first occurrence win,
// EngineVersion fills both engines, and the two messages.
#include <cstdint>
#include <string>
#include <vector>

#include "base/attribute.hpp"
#include "fuzz_util.hpp"
#include "input/reference_file.hpp"
#include "platform/byte_source.hpp"
#include "platform/text_output.hpp"

namespace halvecote::fuzz {
namespace {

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
  ByteSource in = ByteSource::FromText(input.file);
  // Text in memory never fails to read.
  HALVECOTE_REQUIRE(LoadReferenceVersions(in, references, messages));

  MessageLog utf8_messages;
  ReferenceVersions from_utf8 = Given(data[1]);
  ByteSource utf8_in = ByteSource::FromText(text);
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
  return 0;
}
