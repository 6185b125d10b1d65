/*
 * Checks which command-line position fills which setting, and what is used when no arguments are
 * given.
 */
#include "check/program.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvecote {
namespace {

TEST(ParseArguments, TakesUpToFivePositionalArguments) {
  const Arguments defaults = ParseArguments({}, "default.txt");
  EXPECT_EQ(defaults.status_path, "default.txt");
  EXPECT_EQ(defaults.references.engine_ver, "");

  // The empty first argument is kept as the path and not replaced by the default, which stands in
  // only for an absent one.
  const std::vector<std::string> six = {"", "1", "2", "3", "4", "5"};
  const Arguments all = ParseArguments(six, "default.txt");
  EXPECT_EQ(all.status_path, "");
  EXPECT_EQ(all.references.engine_ver, "1");
  EXPECT_EQ(all.references.product_ver, "2");
  EXPECT_EQ(all.references.signature_ver, "3");
  EXPECT_EQ(all.references.nis_engine_ver, "4");
}

}  // namespace
}  // namespace halvecote
