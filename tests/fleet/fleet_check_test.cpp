#include "fleet/fleet_check.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/fake_io.hpp"

namespace halvecote {
namespace {

// A policy with more messages than a report keeps: each machine's report keeps and counts them
// as a single check of its dump does, in text and in JSON.
TEST(RunFleet, GivesEachDumpEveryMessageOfThePolicy) {
  std::string references = "EngineVersion 1.0\n";
  for (int i = 0; i < 105; ++i) {
    references += "Bogus" + std::to_string(i) + " 1\n";
  }
  const std::map<std::string, std::string> disk = {
      {"p/Brenmoor.cfg", references},
      {"p/Vantorel.cfg", "Mode STR On 0\n"},
      {"d/WS-1.txt", "Mode      : Off\nStranger  : 1\n"},
  };
  const FileOpener open = [&](const std::string& path) -> std::unique_ptr<ByteSource> {
    if (const auto found = disk.find(path); found != disk.end()) {
      return std::make_unique<test::TextSource>(found->second);
    }
    return std::make_unique<test::UnopenedSource>(ENOENT);
  };
  for (const OutputFormat format : {OutputFormat::kText, OutputFormat::kJson}) {
    SCOPED_TRACE(static_cast<int>(format));
    FleetSettings settings;
    settings.policy = {"p/Brenmoor.cfg", "p/Vantorel.cfg", ""};
    settings.format = format;
    settings.open = open;
    DumpList dumps({"d/WS-1.txt"}, nullptr, false);
    test::StringOutput out;
    test::StringOutput err;
    EXPECT_EQ(RunFleet(dumps, settings, out, err), 1);
    if (format == OutputFormat::kText) {
      // Every policy message, then the dump's own, before the report.
      EXPECT_NE(out.text().find("Invalid Attribute Name: Bogus104\nUnknown Record: Stranger\n"),
                std::string::npos)
          << out.text();
    } else {
      const nlohmann::json report = nlohmann::json::parse(out.text());
      EXPECT_EQ(report.at("messages").size(), 100U);
      EXPECT_EQ(report.at("messages_omitted"), 6);
    }
  }
}

}  // namespace
}  // namespace halvecote
