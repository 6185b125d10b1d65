// FolderListing (platform/system.hpp), the same on every system.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/system.hpp"

namespace halvecote::platform {

namespace {

// How many bytes of names are sorted at a time, once a folder holds more, and how much of each
// sorted part is read back at a time while they are merged.
constexpr std::size_t kPartBytes = std::size_t{128} * 1024;
constexpr std::size_t kPartBuffer = 2048;

// A written entry's kinds, in the byte before its name.
constexpr unsigned kFolderKind = 1;
constexpr unsigned kLinkKind = 2;
constexpr unsigned kHiddenKind = 4;

}  // namespace

FolderListing::FolderListing(const std::vector<FolderEntry>& entries) {
  for (const FolderEntry& entry : entries) {
    Hold(entry.name, entry.folder, entry.link, entry.hidden);
  }
}

FolderListing::FolderListing(FolderListing&& other) noexcept { *this = std::move(other); }

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
  if (this != &other) {
    Release();
    names_ = std::move(other.names_);
    entries_ = std::move(other.entries_);
    count_ = std::exchange(other.count_, 0);
    next_ = std::exchange(other.next_, 0);
    scratch_ = std::exchange(other.scratch_, -1);
    held_whole_ = other.held_whole_;
    written_ = std::exchange(other.written_, 0);
    parts_ = std::move(other.parts_);
    heap_ = std::move(other.heap_);
    error_ = std::exchange(other.error_, 0);
    other.names_.clear();
    other.entries_.clear();
    other.parts_.clear();
    other.heap_.clear();
  }
  return *this;
}

FolderListing::~FolderListing() { Release(); }

void FolderListing::Release() {
  if (scratch_ >= 0) {
    CloseFile(scratch_);
    scratch_ = -1;
  }
}

void FolderListing::Hold(std::string_view name, bool folder, bool link, bool hidden) {
  std::uint64_t entry = names_.size();
  entry |= std::uint64_t{folder} << kFolderBit;
  entry |= std::uint64_t{link} << kLinkBit;
  entry |= std::uint64_t{hidden} << kHiddenBit;
  names_.append(name).push_back('\0');
  entries_.push_back(entry);
  ++count_;
}

void FolderListing::Add(std::string_view name, bool folder, bool link, bool hidden) {
  if (!held_whole_ && names_.size() + name.size() >= kPartBytes) {
    SpillPart();
  }
  Hold(name, folder, link, hidden);
}

const char* FolderListing::NameAt(std::uint64_t entry) const {
  return names_.c_str() + (entry & kStartMask);
}

FolderEntry FolderListing::EntryAt(std::size_t at) const {
  const std::uint64_t entry = entries_[at];
  return {std::string(NameAt(entry)), ((entry >> kFolderBit) & 1) != 0,
          ((entry >> kLinkBit) & 1) != 0, ((entry >> kHiddenBit) & 1) != 0};
}

void FolderListing::SpillPart() {
  if (scratch_ < 0) {
    scratch_ = CreateScratchFile();
    if (scratch_ < 0) {
      held_whole_ = true;  // as a small folder is, however large this one grows
      return;
    }
  }
  // strcmp compares the bytes unsigned, as the names' bytewise order does.
  std::sort(entries_.begin(), entries_.end(), [this](std::uint64_t a, std::uint64_t b) {
    return std::strcmp(NameAt(a), NameAt(b)) < 0;
  });
  Part& part = parts_.emplace_back();
  part.at = written_;
  std::string out;
  const auto flush = [&] {
    std::size_t done = 0;
    while (error_ == 0 && done < out.size()) {
      const std::int64_t wrote = WriteSome(scratch_, out.data() + done, out.size() - done);
      if (wrote <= 0) {
        error_ = wrote < 0 && errno != 0 ? errno : EIO;
      } else {
        done += static_cast<std::size_t>(wrote);
      }
    }
    written_ += done;
    out.clear();
  };
  for (const std::uint64_t entry : entries_) {
    unsigned kinds = 0;
    kinds |= ((entry >> kFolderBit) & 1) != 0 ? kFolderKind : 0;
    kinds |= ((entry >> kLinkBit) & 1) != 0 ? kLinkKind : 0;
    kinds |= ((entry >> kHiddenBit) & 1) != 0 ? kHiddenKind : 0;
    out.push_back(static_cast<char>(kinds));
    out.append(NameAt(entry)).push_back('\0');
    if (out.size() >= kPartBuffer * 8) {
      flush();
    }
  }
  flush();
  part.end = written_;
  part.buffer_at = part.at;
  // The next part fills the same room.
  names_.clear();
  entries_.clear();
}

bool FolderListing::ReadHead(Part& part) {
  while (part.at < part.end && error_ == 0) {
    const std::uint64_t from = part.at - part.buffer_at;
    if (from + 1 < part.buffer.size()) {
      const std::string_view record =
          std::string_view(part.buffer).substr(static_cast<std::size_t>(from));
      if (const std::size_t end = record.find('\0', 1); end != std::string_view::npos) {
        const auto kinds = static_cast<unsigned char>(record[0]);
        part.head.name.assign(record.substr(1, end - 1));
        part.head.folder = (kinds & kFolderKind) != 0;
        part.head.link = (kinds & kLinkKind) != 0;
        part.head.hidden = (kinds & kHiddenKind) != 0;
        part.at += end + 1;
        return true;
      }
    }
    // The entry is not whole in what was read: read from its start, more than before when
    // that is where the buffer already starts (a name longer than the buffer).
    std::size_t want =
        part.buffer_at == part.at && !part.buffer.empty() ? part.buffer.size() * 2 : kPartBuffer;
    want = static_cast<std::size_t>(std::min<std::uint64_t>(want, part.end - part.at));
    if (part.buffer_at == part.at && part.buffer.size() >= want) {
      error_ = EIO;  // the part's bytes end within an entry: not what was written
      return false;
    }
    part.buffer.resize(want);
    std::size_t got = 0;
    while (got < want) {
      const std::int64_t read = ReadAt(scratch_, static_cast<std::int64_t>(part.at + got),
                                       part.buffer.data() + got, want - got);
      if (read <= 0) {
        error_ = read < 0 && errno != 0 ? errno : EIO;
        part.buffer.clear();
        return false;
      }
      got += static_cast<std::size_t>(read);
    }
    part.buffer_at = part.at;
  }
  return false;
}

void FolderListing::Sort() {
  if (parts_.empty()) {
    std::sort(entries_.begin(), entries_.end(), [this](std::uint64_t a, std::uint64_t b) {
      return std::strcmp(NameAt(a), NameAt(b)) < 0;
    });
    // The listing is done growing, and a large one is held for as long as it is walked.
    names_.shrink_to_fit();
    entries_.shrink_to_fit();
    return;
  }
  if (!entries_.empty()) {
    SpillPart();
  }
  std::string().swap(names_);
  std::vector<std::uint64_t>().swap(entries_);
  heap_.clear();
  for (std::size_t n = 0; n < parts_.size(); ++n) {
    if (ReadHead(parts_[n])) {
      heap_.push_back(n);
    }
  }
  std::make_heap(heap_.begin(), heap_.end(), [this](std::size_t a, std::size_t b) {
    return parts_[a].head.name > parts_[b].head.name;
  });
}

bool FolderListing::Next(FolderEntry& entry) {
  if (parts_.empty()) {
    if (next_ == entries_.size()) {
      return false;
    }
    entry = EntryAt(next_++);
    return true;
  }
  if (error_ != 0 || heap_.empty()) {
    return false;
  }
  const auto later = [this](std::size_t a, std::size_t b) {
    return parts_[a].head.name > parts_[b].head.name;
  };
  std::pop_heap(heap_.begin(), heap_.end(), later);
  Part& part = parts_[heap_.back()];
  entry = std::move(part.head);
  part.head = {};
  if (ReadHead(part)) {
    std::push_heap(heap_.begin(), heap_.end(), later);
  } else {
    heap_.pop_back();
  }
  return true;
}

}  // namespace halvecote::platform
