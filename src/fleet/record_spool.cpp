/*
 * Keeps records as one growing stream of bytes, each record behind its length, so a record's place
 * is simply its offset in that stream. With a scratch file, appended bytes gather in `pending_`
 * and go to the file in blocks, and reads take them from whichever of the two holds them, so no
 * flush is needed before reading. The first failure stays in `error_` and stops later file writes
 * and record reads. RecordBuilder and RecordReader use the same length coding inside one record,
 * without type marks, so fields must be read in the order they were added.
 */
#include "fleet/record_spool.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system.hpp"

namespace halvecote {

namespace {

// What waits to be written, and what is read back, at a time: the machine names read one
// path at a time from all over their file, and a large fleet keeps several spools.
constexpr std::size_t kBlock = std::size_t{16} * 1024;

// A record's length, seven bits a byte, the last byte's high bit clear.
void AppendLength(std::string& out, std::uint64_t length) {
  // For 300 this writes 0xAC (the low seven bits, 44, with the high bit set), then 0x02.
  while (length >= 0x80) {
    out.push_back(static_cast<char>((length & 0x7F) | 0x80));
    length >>= 7;
  }
  out.push_back(static_cast<char>(length));
}

}  // namespace

// A negative descriptor is not recorded in `error_`; it makes the other methods use `memory_`
// instead.
RecordSpool::RecordSpool() : file_(platform::CreateScratchFile()) {}

RecordSpool::~RecordSpool() {
  if (file_ >= 0) {
    platform::CloseFile(file_);
  }
}

std::uint64_t RecordSpool::Append(std::string_view record) {
  const std::uint64_t place = end_;
  std::string& out = file_ >= 0 ? pending_ : memory_;
  const std::size_t before = out.size();
  AppendLength(out, record.size());
  out.append(record);
  end_ += out.size() - before;
  if (file_ >= 0 && pending_.size() >= kBlock) {
    Flush();
  }
  return place;
}

bool RecordSpool::Flush() {
  std::size_t done = 0;
  while (error_ == 0 && done < pending_.size()) {
    const std::int64_t wrote =
        platform::WriteSome(file_, pending_.data() + done, pending_.size() - done);
    if (wrote <= 0) {
      // A write of nothing counts as a failure too, or this loop would never end.
      error_ = wrote < 0 && errno != 0 ? errno : EIO;
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  // Even after a partial write, `written_ + pending_.size()` stays equal to `end_`, which
  // ReadBytes relies on to find bytes.
  written_ += done;
  pending_.erase(0, done);
  return error_ == 0;
}

bool RecordSpool::ReadBytes(std::uint64_t place, char* out, std::size_t size) {
  if (place + size > end_) {
    error_ = error_ != 0 ? error_ : EIO;
    return false;
  }
  if (file_ < 0) {
    std::memcpy(out, memory_.data() + place, size);
    return true;
  }
  // A read may span both stores: with 16400 bytes written, 30 bytes at 16390 take 10 from the
  // file, then 20 from the start of `pending_`.
  while (size > 0) {
    if (place >= written_) {  // still waiting to be written
      const std::size_t from = static_cast<std::size_t>(place - written_);
      std::memcpy(out, pending_.data() + from, size);
      return true;
    }
    if (place < buffer_at_ || place >= buffer_at_ + buffer_.size()) {
      buffer_.resize(kBlock);
      const std::int64_t got =
          platform::ReadAt(file_, static_cast<std::int64_t>(place), buffer_.data(), buffer_.size());
      if (got <= 0) {
        buffer_.clear();
        error_ = got < 0 && errno != 0 ? errno : EIO;
        return false;
      }
      buffer_.resize(static_cast<std::size_t>(got));
      buffer_at_ = place;
    }
    const std::size_t from = static_cast<std::size_t>(place - buffer_at_);
    const std::size_t take = std::min(size, buffer_.size() - from);
    std::memcpy(out, buffer_.data() + from, take);
    out += take;
    place += take;
    size -= take;
  }
  return true;
}

bool RecordSpool::ReadRecord(std::uint64_t place, std::string& record, std::uint64_t& after) {
  std::uint64_t length = 0;
  for (int shift = 0;; shift += 7) {
    char byte = 0;
    // Ten bytes, shifts 0 to 63, are the most a 64-bit length needs.
    if (error_ != 0 || shift > 63 || !ReadBytes(place++, &byte, 1)) {
      return false;
    }
    length |= std::uint64_t{static_cast<unsigned char>(byte) & 0x7FU} << shift;
    if ((static_cast<unsigned char>(byte) & 0x80U) == 0) {
      break;
    }
  }
  record.resize(static_cast<std::size_t>(length));
  if (!ReadBytes(place, record.data(), record.size())) {
    return false;
  }
  after = place + length;
  return true;
}

bool RecordSpool::Next(std::string& record) {
  // `next_` moves only when the whole record was read.
  return next_ < end_ && ReadRecord(next_, record, next_);
}

bool RecordSpool::ReadAt(std::uint64_t place, std::string& record) {
  std::uint64_t after = 0;
  return ReadRecord(place, record, after);
}

bool RecordSpool::ReadAt(std::uint64_t place, std::string& record, std::uint64_t& after) {
  // The check against `end_` lets a caller run off the last record without setting `error_`.
  return place < end_ && ReadRecord(place, record, after);
}

RecordBuilder& RecordBuilder::Number(std::uint64_t number) {
  AppendLength(record_, number);
  return *this;
}

RecordBuilder& RecordBuilder::Text(std::string_view text) {
  AppendLength(record_, text.size());
  record_.append(text);
  return *this;
}

std::uint64_t RecordReader::Number() {
  std::uint64_t number = 0;
  for (int shift = 0; ok_; shift += 7) {
    if (rest_.empty() || shift > 63) {
      ok_ = false;
      return 0;
    }
    const auto byte = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    number |= std::uint64_t{byte & 0x7FU} << shift;
    if ((byte & 0x80U) == 0) {
      return number;
    }
  }
  return 0;
}

std::string RecordReader::Text() {
  const std::uint64_t length = Number();
  // The length is checked before anything is copied, and a failure makes all later reads return
  // zero or empty.
  if (!ok_ || length > rest_.size()) {
    ok_ = false;
    return {};
  }
  std::string text(rest_.substr(0, static_cast<std::size_t>(length)));
  rest_.remove_prefix(static_cast<std::size_t>(length));
  return text;
}

}  // namespace halvecote
