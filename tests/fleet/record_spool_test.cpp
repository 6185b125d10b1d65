#include "fleet/record_spool.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.hpp"
#include "test_util.hpp"

namespace halvecote {
namespace {

// Records come back as they went in, in order and each by its place, whether they wait in a
// scratch file or in memory: empty ones, ones of a length that takes several bytes to say,
// ones larger than the blocks the file is written and read in, and many small ones.
TEST(RecordSpool, GivesBackEveryRecordInOrderAndByItsPlace) {
  std::vector<std::string> records = {"", "a", std::string(200, 'b'), std::string(300000, 'c'),
                                      std::string(1, '\0')};
  for (int i = 0; i < 20000; ++i) {
    records.push_back("WS-" + std::to_string(i));
  }
  records.push_back(std::string(70000, 'd'));
  for (const bool scratch : {true, false}) {
    SCOPED_TRACE(scratch ? "in a scratch file" : "in memory");
    std::optional<test::NoScratchFiles> none;
    if (!scratch) {
      none.emplace();
      ASSERT_LT(platform::CreateScratchFile(), 0);
    }
    RecordSpool spool;
    EXPECT_TRUE(spool.empty());
    std::vector<std::uint64_t> places;
    for (const std::string& record : records) {
      places.push_back(spool.Append(record));
    }
    EXPECT_FALSE(spool.empty());
    // Twice over: the second time from the start again.
    for (int pass = 0; pass < 2; ++pass) {
      spool.Rewind();
      std::string record;
      for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_TRUE(spool.Next(record)) << i;
        ASSERT_EQ(record, records[i]) << i;
      }
      EXPECT_FALSE(spool.Next(record));
    }
    for (const std::size_t i :
         {std::size_t{3}, std::size_t{0}, records.size() - 1, std::size_t{4000}, std::size_t{2}}) {
      std::string record;
      ASSERT_TRUE(spool.ReadAt(places[i], record)) << i;
      EXPECT_EQ(record, records[i]) << i;
    }
    // From a place on, each record gives the place of the next, and the last one none.
    std::string record;
    std::uint64_t place = places[4000];
    for (std::size_t i = 4000; i < 4003; ++i) {
      ASSERT_TRUE(spool.ReadAt(place, record, place)) << i;
      EXPECT_EQ(record, records[i]) << i;
    }
    place = places.back();
    ASSERT_TRUE(spool.ReadAt(place, record, place));
    EXPECT_EQ(record, records.back());
    EXPECT_FALSE(spool.ReadAt(place, record, place));
    EXPECT_EQ(spool.error(), 0);
  }
}

TEST(RecordBuilder, ReadsBackWhatWasBuiltAndSaysWhenARecordIsCut) {
  RecordBuilder out;
  out.Number(0).Number(127).Number(128).Number(UINT64_MAX).Signed(-1).Signed(INT64_MIN);
  out.Text("").Text(std::string(300, 'x')).Maybe(std::optional<std::string>("y"));
  out.Maybe(std::optional<std::int64_t>()).Maybe(std::optional<std::uint64_t>(42));
  const std::string record(out.record());

  RecordReader in(record);
  EXPECT_EQ(in.Number(), 0U);
  EXPECT_EQ(in.Number(), 127U);
  EXPECT_EQ(in.Number(), 128U);
  EXPECT_EQ(in.Number(), UINT64_MAX);
  EXPECT_EQ(in.Signed(), -1);
  EXPECT_EQ(in.Signed(), INT64_MIN);
  EXPECT_EQ(in.Text(), "");
  EXPECT_EQ(in.Text(), std::string(300, 'x'));
  EXPECT_EQ(in.Maybe<std::string>(), "y");
  EXPECT_EQ(in.Maybe<std::int64_t>(), std::nullopt);
  EXPECT_EQ(in.Maybe<std::uint64_t>(), 42U);
  EXPECT_TRUE(in.ok());

  // Cut inside the long text: what is read past the cut is nothing, and the reader says so.
  RecordReader cut(std::string_view(record).substr(0, 40));
  for (int i = 0; i < 6; ++i) {
    cut.Number();
  }
  EXPECT_EQ(cut.Text(), "");
  EXPECT_EQ(cut.Text(), "");
  EXPECT_FALSE(cut.ok());
}

}  // namespace
}  // namespace halvecote
