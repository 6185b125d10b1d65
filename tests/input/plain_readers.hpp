// The token reader and the status reader as they were before they looked at their bytes a
// block at a time: a byte loop over each token and memchr over each line, with a plain scan
// of the rows for a name. Kept only as the oracle that the readers of the program must agree
// with, byte for byte, on every input (tests/input/reader_oracle_test.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/attribute_table.hpp"
#include "input/message_log.hpp"
#include "input/text_input.hpp"
#include "platform/byte_source.hpp"

namespace halvecote::test {

// TokenReader: whitespace-separated tokens, line numbers and limits alike.
class PlainTokenReader {
 public:
  explicit PlainTokenReader(ByteSource& source, const ReadLimits& limits = {});

  bool Next(std::string& token);
  bool failed() const { return input_.failed(); }
  PassedLimit passed() const { return input_.passed(); }
  std::size_t line() const { return line_; }

 private:
  BlockInput input_;
  std::size_t line_ = 1;
};

// ReadStatusFile, with the same results, messages and rows.
std::optional<std::size_t> PlainReadStatusFile(ByteSource& in, AttributeTable& table,
                                               MessageLog& messages, const ReadLimits& limits,
                                               PassedLimit* passed);

}  // namespace halvecote::test
