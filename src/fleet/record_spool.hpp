// Records that a fleet check puts aside and reads back later: written one after another, read
// back in the same order or one by the place Append gave it. They wait in a scratch file
// (platform::CreateScratchFile), so memory stays flat however many there are; where no
// scratch file can be made, in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace halvecote {

class RecordSpool {
 public:
  RecordSpool();
  RecordSpool(const RecordSpool&) = delete;
  RecordSpool& operator=(const RecordSpool&) = delete;
  ~RecordSpool();

  // Appends `record`; returns its place, for ReadAt.
  std::uint64_t Append(std::string_view record);
  // Next reads from the first record again.
  void Rewind() { next_ = 0; }
  // The next record in the order appended into `record`; false after the last one or when
  // the file failed (error()).
  bool Next(std::string& record);
  // The record at `place` into `record`; false when the file failed.
  bool ReadAt(std::uint64_t place, std::string& record);
  // The same, and the place of the record after it into `after`; false also past the last.
  bool ReadAt(std::uint64_t place, std::string& record, std::uint64_t& after);
  // Whether any record was appended.
  bool empty() const { return end_ == 0; }
  // The errno value of a write or read of the file that failed; 0 while none has.
  int error() const { return error_; }

 private:
  // Writes what waits in `pending_` to the file.
  bool Flush();
  // Reads `size` bytes at `place` into `out`.
  bool ReadBytes(std::uint64_t place, char* out, std::size_t size);
  // The record at `place`, whose next record's place goes to `after`.
  bool ReadRecord(std::uint64_t place, std::string& record, std::uint64_t& after);

  int file_ = -1;
  std::string memory_;         // every record, when there is no file
  std::string pending_;        // appended, not yet written to the file
  std::uint64_t written_ = 0;  // bytes in the file
  std::uint64_t end_ = 0;      // bytes appended in all
  std::uint64_t next_ = 0;     // where Next reads
  // What was last read from the file, from `buffer_at_`: records are read in order mostly.
  std::string buffer_;
  std::uint64_t buffer_at_ = 0;
  int error_ = 0;
};

// A record made of numbers and texts, in the order they are read back (RecordReader).
class RecordBuilder {
 public:
  RecordBuilder& Number(std::uint64_t number);
  RecordBuilder& Signed(std::int64_t number) { return Number(static_cast<std::uint64_t>(number)); }
  RecordBuilder& Text(std::string_view text);
  template <typename T>
  RecordBuilder& Maybe(const std::optional<T>& value) {
    Number(value ? 1 : 0);
    if (value) {
      Put(*value);
    }
    return *this;
  }
  std::string_view record() const { return record_; }

 private:
  void Put(const std::string& text) { Text(text); }
  void Put(std::int64_t number) { Signed(number); }
  void Put(std::uint64_t number) { Number(number); }

  std::string record_;
};

// Reads a RecordBuilder's record back. A record cut short reads as zeros and empty texts,
// and says so in ok().
class RecordReader {
 public:
  explicit RecordReader(std::string_view record) : rest_(record) {}

  std::uint64_t Number();
  std::int64_t Signed() { return static_cast<std::int64_t>(Number()); }
  std::string Text();
  template <typename T>
  std::optional<T> Maybe() {
    if (Number() == 0) {
      return std::nullopt;
    }
    if constexpr (std::is_same_v<T, std::string>) {
      return Text();
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
      return Signed();
    } else {
      return Number();
    }
  }
  bool ok() const { return ok_; }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace halvecote
