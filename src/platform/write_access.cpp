#include "platform/write_access.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace halvecote::platform {

namespace {

constexpr std::string_view kEveryone = "S-1-1-0";
constexpr std::string_view kUsers = "S-1-5-32-545";

// Those who may change the policy anyway: Administrators, SYSTEM, TrustedInstaller; and
// OWNER RIGHTS and CREATOR OWNER, which stand for the owner (or, on the object itself, for
// nobody).
constexpr std::array<std::string_view, 5> kAdministrators = {
    "S-1-5-32-544", "S-1-5-18", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
    "S-1-3-4",      "S-1-3-0",
};

// Groups that every user, or any user at all, is in: as owners they vouch for nobody.
constexpr std::array<std::string_view, 7> kEveryUser = {
    kEveryone,
    "S-1-5-7" /* Anonymous */,
    "S-1-5-4" /* Interactive */,
    "S-1-5-11" /* Authenticated Users */,
    kUsers,
    "S-1-5-32-546" /* Guests */,
    "S-1-2-0" /* Local */,
};

bool IsDomainGroupOfEveryUser(std::string_view sid) {
  // Domain Users (513) and Domain Guests (514) of any domain.
  return sid.starts_with("S-1-5-21-") && (sid.ends_with("-513") || sid.ends_with("-514"));
}

bool Contains(const auto& list, std::string_view sid) {
  return std::find(list.begin(), list.end(), sid) != list.end();
}

// The specific file rights that generic rights stand for (FILE_GENERIC_WRITE,
// FILE_ALL_ACCESS); an entry read from a file rarely holds generic rights, but an inherited
// one may.
std::uint32_t SpecificRights(std::uint32_t mask) {
  constexpr std::uint32_t kFileGenericWrite = 0x120116;
  constexpr std::uint32_t kFileAllAccess = 0x1F01FF;
  if ((mask & kGenericWrite) != 0) {
    mask |= kFileGenericWrite;
  }
  if ((mask & kGenericAll) != 0) {
    mask |= kFileAllAccess;
  }
  return mask;
}

}  // namespace

OthersMayWrite EitherWritable(OthersMayWrite first, OthersMayWrite second) {
  if (first == OthersMayWrite::kYes || second == OthersMayWrite::kYes) {
    return OthersMayWrite::kYes;
  }
  if (first == OthersMayWrite::kNo && second == OthersMayWrite::kNo) {
    return OthersMayWrite::kNo;
  }
  return OthersMayWrite::kUnknown;
}

std::string FolderOf(std::string_view path, bool windows) {
  const auto separator = [windows](char c) { return c == '/' || (windows && c == '\\'); };
  const bool drive = windows && path.size() >= 2 && path[1] == ':';
  const auto last = std::find_if(path.rbegin(), path.rend(), separator);
  if (last == path.rend()) {
    return drive ? std::string(path.substr(0, 2)) : ".";
  }
  std::size_t end = static_cast<std::size_t>(path.rend() - last) - 1;
  // "a//b" is in "a", not in "a/".
  while (end > 0 && separator(path[end - 1])) {
    --end;
  }
  // The root keeps its separator: "/" rather than "", "C:\" rather than "C:", the drive's
  // current folder.
  if (end == 0 || (drive && end == 2)) {
    ++end;
  }
  return std::string(path.substr(0, end));
}

OthersMayWrite ModeWritableByOthers(std::uint32_t owner, std::uint32_t mode,
                                    std::uint32_t running_user) {
  // S_IWGRP and S_IWOTH, which POSIX fixes at these values.
  constexpr std::uint32_t kGroupOrOthersWrite = 020 | 02;
  if ((owner != 0 && owner != running_user) || (mode & kGroupOrOthersWrite) != 0) {
    return OthersMayWrite::kYes;
  }
  return OthersMayWrite::kNo;
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    joined.append(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ").append(names[i]);
  }
  return joined;
}

Writers ModeWriters(const EntryStatus& entry, std::uint32_t running_user, const NameOf& user_name,
                    const NameOf& group_name) {
  Writers writers;
  std::vector<std::string> who;
  if (entry.owner != 0 && entry.owner != running_user) {
    writers.foreign_owner = true;
    who.push_back("its owner " + user_name(entry.owner));
  }
  if ((entry.mode & 020) != 0) {
    who.push_back("group " + group_name(entry.group));
  }
  if ((entry.mode & 02) != 0) {
    who.emplace_back("every user");
  }
  writers.mode_writable = (entry.mode & (020 | 02)) != 0;
  writers.who = JoinedNames(who);
  std::array<char, 8> mode{};
  std::snprintf(mode.data(), mode.size(), "%04o", static_cast<unsigned>(entry.mode & 07777));
  writers.why = std::string("mode ") + mode.data();
  return writers;
}

OthersMayWrite FolderLetsOthersReplace(const EntryStatus& folder, std::uint32_t running_user,
                                       bool names_matter) {
  const OthersMayWrite answer = ModeWritableByOthers(folder.owner, folder.mode, running_user);
  if (answer != OthersMayWrite::kYes || names_matter) {
    return answer;
  }
  // S_ISVTX: in a sticky folder only the entry's owner, the folder's and root may rename or
  // remove an entry, and so replace it. Another owner of the entry is found at the entry
  // itself, and named there, where it is to be mended.
  constexpr std::uint32_t kSticky = 01000;
  return (folder.mode & kSticky) != 0 && (folder.owner == 0 || folder.owner == running_user)
             ? OthersMayWrite::kNo
             : OthersMayWrite::kYes;
}

void FolderWalks::PushNames(std::vector<PendingName>& pending, std::string_view path,
                            bool last_matters) {
  std::vector<PendingName> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    names.push_back({std::string(path.substr(start, end - start)), false});
    start = end + 1;
  }
  names.back().names_matter = last_matters;
  pending.insert(pending.end(), names.rbegin(), names.rend());
}

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names) {
    path.append("/").append(name);
  }
  return path.empty() ? "/" : path;
}

}  // namespace

PathAccess WalkPath(std::string_view path, std::uint32_t running_user, PathWalker& walker) {
  FolderWalks walks(running_user, walker);
  return walks.Walk(path);
}

PathAccess FolderWalks::Answer(Progress& progress, bool whole) {
  PathAccess access = std::move(progress.access);
  access.writable = !access.parts.empty() ? OthersMayWrite::kYes
                    : whole               ? OthersMayWrite::kNo
                                          : OthersMayWrite::kUnknown;
  return access;
}

PathAccess FolderWalks::Walk(std::string_view path) {
  Progress progress;
  if (path.empty()) {
    return Answer(progress, false);
  }
  std::string absolute(path);
  if (!absolute.starts_with('/')) {
    if (!working_) {
      working_ = walker_.WorkingFolder();
    }
    if (!*working_ || !(*working_)->starts_with('/')) {
      return Answer(progress, false);
    }
    absolute = **working_ + "/" + absolute;
  }
  // Every name but the last leads to the folder that the last is named in; the last, and
  // wherever it leads when it is a link, is each path's own to walk.
  const std::size_t last = absolute.rfind('/');
  const std::string_view folder = std::string_view(absolute).substr(0, last);
  if (kept_ && folder == folder_ && (folder_broke_off_ || walker_.Return())) {
    progress = *kept_;
    if (folder_broke_off_) {
      return Answer(progress, false);
    }
    progress.pending.push_back({absolute.substr(last + 1), true});
    return Answer(progress, Advance(progress, 0));
  }
  PushNames(progress.pending, absolute, true);
  if (!walker_.EnterRoot()) {
    return Answer(progress, false);
  }
  const bool reached = Advance(progress, 1);
  folder_ = folder;
  folder_broke_off_ = !reached;
  kept_ = progress;
  kept_->pending.clear();
  if (!reached) {
    return Answer(progress, false);
  }
  // The folder is what the next name of every path in it is judged in.
  walker_.Keep();
  kept_->current = progress.current = walker_.Current();
  return Answer(progress, Advance(progress, 0));
}

bool FolderWalks::Advance(Progress& progress, std::size_t left) {
  PathAccess& access = progress.access;
  std::vector<PendingName>& pending = progress.pending;
  std::vector<std::string>& reached = progress.reached;
  const auto add = [&access](WritablePart part) {
    if (std::find(access.parts.begin(), access.parts.end(), part) == access.parts.end()) {
      access.parts.push_back(std::move(part));
    }
  };
  const NameOf user_name = [this](std::uint32_t id) { return walker_.UserName(id); };
  const NameOf group_name = [this](std::uint32_t id) { return walker_.GroupName(id); };
  while (pending.size() > left) {
    const PendingName next = std::move(pending.back());
    pending.pop_back();
    if (next.name.empty() || next.name == ".") {
      continue;
    }
    if (next.name == "..") {
      progress.current.reset();
      if (!walker_.Enter("..")) {
        return false;
      }
      if (!reached.empty()) {
        reached.pop_back();
      }
      continue;
    }
    if (!progress.current) {
      progress.current = walker_.Current();
      if (!progress.current) {
        return false;
      }
    }
    const EntryStatus& folder = *progress.current;
    if (FolderLetsOthersReplace(folder, running_user_, next.names_matter) == OthersMayWrite::kYes) {
      Writers writers = ModeWriters(folder, running_user_, user_name, group_name);
      add(next.names_matter ? WritablePart{WritablePart::Kind::kFolder, "", std::move(writers)}
                            : WritablePart{WritablePart::Kind::kFolderOnPath, Joined(reached),
                                           std::move(writers)});
    }
    // A name with more after it is a folder to enter, or a link to follow: entered at once,
    // the folder is what the walk holds and judges next, and only a name that will not enter
    // is looked at to see whether it is a link.
    if (!pending.empty() && walker_.Enter(next.name)) {
      progress.current.reset();
      reached.push_back(next.name);
      continue;
    }
    const std::optional<EntryStatus> entry = walker_.Look(next.name);
    if (!entry) {
      return false;
    }
    if (entry->type == EntryStatus::Type::kLink) {
      // A link's mode means nothing; whoever owns it may remove it from a sticky folder and
      // put another in its place.
      if (entry->owner != 0 && entry->owner != running_user_) {
        std::vector<std::string> link = reached;
        link.push_back(next.name);
        Writers writers;
        writers.who = "its owner " + walker_.UserName(entry->owner);
        writers.foreign_owner = true;
        add({WritablePart::Kind::kLink, Joined(link), std::move(writers)});
      }
      const std::optional<std::string> target =
          ++progress.links > kMaxLinksFollowed ? std::nullopt : walker_.ReadLink(next.name);
      if (!target || target->empty()) {
        return false;
      }
      if (target->starts_with('/')) {
        progress.current.reset();
        if (!walker_.EnterRoot()) {
          return false;
        }
        reached.clear();
      }
      PushNames(pending, *target, false);
      continue;
    }
    // The file at the end, which is not judged here; or a file in the way, or a folder that
    // would not be entered.
    return pending.empty();
  }
  return true;
}

OthersMayWrite DaclWritableByOthers(const std::optional<std::vector<AccessEntry>>& dacl,
                                    std::string_view owner, bool folder) {
  return DaclWriters(dacl, owner, folder).writable;
}

DaclAccess DaclWriters(const std::optional<std::vector<AccessEntry>>& dacl, std::string_view owner,
                       bool folder) {
  DaclAccess access;
  if (!dacl) {
    return {OthersMayWrite::kYes, {std::string(kEveryone)}};
  }
  const std::uint32_t changes = folder
                                    ? kWriteData | kDeleteChild | kWriteDac | kWriteOwner
                                    : kWriteData | kAppendData | kDelete | kWriteDac | kWriteOwner;
  const bool owner_vouches =
      !owner.empty() && !Contains(kEveryUser, owner) && !IsDomainGroupOfEveryUser(owner);
  std::uint32_t denied_to_everyone = 0;
  std::vector<std::pair<std::string_view, std::uint32_t>> denied;
  for (const AccessEntry& entry : *dacl) {
    if (entry.inherit_only) {
      continue;
    }
    const std::uint32_t rights = SpecificRights(entry.mask);
    if (!entry.allows) {
      if (entry.sid == kEveryone) {
        denied_to_everyone |= rights;
      } else {
        denied.emplace_back(entry.sid, rights);
      }
      continue;
    }
    if (Contains(kAdministrators, entry.sid) || (owner_vouches && entry.sid == owner)) {
      continue;
    }
    std::uint32_t granted = rights & changes & ~denied_to_everyone;
    for (const auto& [sid, rights_denied] : denied) {
      if (sid == entry.sid) {
        granted &= ~rights_denied;
      }
    }
    if (granted != 0) {
      access.writable = OthersMayWrite::kYes;
      if (!Contains(access.sids, entry.sid)) {
        access.sids.push_back(entry.sid);
      }
    }
  }
  return access;
}

namespace {

// `path` as one word of a POSIX shell.
std::string ShellWord(std::string_view path) {
  const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,:@%=").find(c) != std::string_view::npos;
  });
  std::string word = plain ? std::string(path) : "'";
  if (!plain) {
    for (const char c : path) {
      word.append(c == '\'' ? "'\\''" : std::string(1, c));
    }
    word.append("'");
  }
  // A name that begins with '-' would be read as an option.
  return path.starts_with('-') ? "./" + word : word;
}

// `path` as one quoted argument of a Windows program: a backslash before the closing quote
// is doubled, or it would escape the quote.
std::string WindowsArgument(std::string_view path) {
  std::string argument = "\"";
  argument.append(path);
  if (path.ends_with('\\')) {
    argument.append("\\");
  }
  return argument.append("\"");
}

}  // namespace

std::string MendCommand(std::string_view path, const Writers& writers, MendTarget target,
                        bool windows) {
  if (windows) {
    std::string command = "icacls " + WindowsArgument(path);
    if (target == MendTarget::kLink) {
      command.append(" /L");
    }
    command.append(" /inheritance:r");
    for (const std::string& sid : writers.sids) {
      if (sid == kUsers) {
        continue;  // the grant below leaves them reading
      }
      command.append(" /remove:g \"*").append(sid).append("\"");
    }
    const std::string_view inherited = target == MendTarget::kFolder ? "(OI)(CI)" : "";
    command.append(" /grant:r");
    for (const std::string_view grant : {"S-1-5-32-544:", "S-1-5-18:"}) {
      command.append(" \"*").append(grant).append(inherited).append("F\"");
    }
    return command.append(" \"*S-1-5-32-545:").append(inherited).append("RX\"");
  }
  const std::string word = ShellWord(path);
  std::string command;
  if (writers.foreign_owner || target == MendTarget::kLink) {
    command = (target == MendTarget::kLink ? "chown -h root: " : "chown root: ") + word;
  }
  if (writers.mode_writable && target != MendTarget::kLink) {
    command.append(command.empty() ? "" : " && ").append("chmod go-w ").append(word);
  }
  return command;
}

std::optional<std::string> SidText(const unsigned char* sid, std::size_t size) {
  constexpr std::size_t kFixedPart = 8;
  constexpr std::size_t kMaxSubauthorities = 15;
  if (sid == nullptr || size < kFixedPart || sid[0] != 1 || sid[1] > kMaxSubauthorities ||
      size < kFixedPart + 4 * std::size_t{sid[1]}) {
    return std::nullopt;
  }
  std::uint64_t authority = 0;
  for (std::size_t i = 2; i < kFixedPart; ++i) {
    authority = authority << 8 | sid[i];
  }
  std::string text = "S-1-";
  // Authorities past 32 bits are written in hexadecimal, as Windows writes them.
  if (authority >> 32 != 0) {
    std::array<char, 20> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%012llX", static_cast<unsigned long long>(authority));
    text.append(hex.data());
  } else {
    text.append(std::to_string(authority));
  }
  for (std::size_t i = 0; i < sid[1]; ++i) {
    const unsigned char* part = sid + kFixedPart + 4 * i;
    const std::uint32_t value = std::uint32_t{part[0]} | std::uint32_t{part[1]} << 8 |
                                std::uint32_t{part[2]} << 16 | std::uint32_t{part[3]} << 24;
    text.append("-").append(std::to_string(value));
  }
  return text;
}

}  // namespace halvecote::platform
