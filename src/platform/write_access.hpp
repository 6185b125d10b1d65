// Who may change a file, decided from what the system says of it: the rules behind
// WritableByOthers, FolderWritableByOthers and PathWritableByOthers (system.hpp), as pure
// functions so that the tests run them on every platform, with made-up owners, access entries
// and trees of folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.hpp"

namespace halvecote::platform {

// kYes when either says kYes, kNo when both say kNo, else kUnknown: a file may be changed by
// whoever may write it or the folder it is in.
OthersMayWrite EitherWritable(OthersMayWrite first, OthersMayWrite second);

// The folder that holds the file at `path`: the path up to its last separator ('/', and with
// `windows` '\\' too), which stays when it is the root ("/", "C:\\"); "." for a bare name
// ("C:" for a bare name on drive C: with `windows`).
std::string FolderOf(std::string_view path, bool windows = kIsWindows);

// POSIX: a file or folder owned by neither root nor `running_user`, or writable by its group
// or by others, is kYes; `mode` is st_mode.
OthersMayWrite ModeWritableByOthers(std::uint32_t owner, std::uint32_t mode,
                                    std::uint32_t running_user);

// POSIX: what the walk learns of a name in a folder, or of the folder itself, never following
// a link.
struct EntryStatus {
  enum class Type { kFolder, kLink, kOther };
  Type type = Type::kOther;
  std::uint32_t owner = 0;
  std::uint32_t mode = 0;  // st_mode's permission bits, 07777
  std::uint32_t group = 0;
};

// Names as Writers joins them: "a", "a and b", "a, b and c".
std::string JoinedNames(const std::vector<std::string>& names);

// POSIX: the name of a user or group by its number, as Writers gives it: "nobody (uid
// 65534)", "staff (gid 50)".
using NameOf = std::function<std::string(std::uint32_t)>;

// POSIX: who besides root and `running_user` may change `entry`, a file or folder that
// ModeWritableByOthers says others may write: its owner, its group, every user, and the mode
// that shows it.
Writers ModeWriters(const EntryStatus& entry, std::uint32_t running_user, const NameOf& user_name,
                    const NameOf& group_name);

// POSIX: whether users other than root and `running_user` may rename or replace what is in
// `folder`: when ModeWritableByOthers says so of the folder, unless the folder is sticky (like
// /tmp) and root's or the running user's. Others may then add names to it, but only an
// entry's owner may rename or remove it: the walk asks who owns each entry of its own. With
// `names_matter` (the folder that the policy's files are named in, where adding a name is
// enough) a sticky folder counts as any other.
OthersMayWrite FolderLetsOthersReplace(const EntryStatus& folder, std::uint32_t running_user,
                                       bool names_matter);

// The file system as the walk of a path sees it: one current folder, looked into by name.
// system_posix.cpp holds it by a descriptor, so that nothing renamed meanwhile can move the
// walk onto another path; the tests walk made-up trees.
class PathWalker {
 public:
  PathWalker() = default;
  PathWalker(const PathWalker&) = delete;
  PathWalker& operator=(const PathWalker&) = delete;
  PathWalker(PathWalker&&) = delete;
  PathWalker& operator=(PathWalker&&) = delete;
  virtual ~PathWalker() = default;

  // The working folder's absolute path; nothing when the system does not tell.
  virtual std::optional<std::string> WorkingFolder() = 0;
  // Makes the root the current folder; false when it cannot.
  virtual bool EnterRoot() = 0;
  // The current folder.
  virtual std::optional<EntryStatus> Current() = 0;
  // The name `name` in the current folder, a link as itself.
  virtual std::optional<EntryStatus> Look(const std::string& name) = 0;
  // The target of the link `name` in the current folder.
  virtual std::optional<std::string> ReadLink(const std::string& name) = 0;
  // Makes the folder `name` (or "..") of the current folder the current one, never through a
  // link; false when it cannot (`name` is a link, or no folder), the current folder staying.
  virtual bool Enter(const std::string& name) = 0;
  // Marks the current folder to come back to, in place of any marked before: the very folder,
  // however it is renamed or replaced meanwhile.
  virtual void Keep() = 0;
  // Makes the folder that Keep marked the current one again; false when none is marked.
  virtual bool Return() = 0;
  // The names of users and groups, for Writers.
  virtual std::string UserName(std::uint32_t id) { return "uid " + std::to_string(id); }
  virtual std::string GroupName(std::uint32_t id) { return "gid " + std::to_string(id); }
};

// How many links one path may lead through, as Linux counts them; past it, ELOOP.
inline constexpr int kMaxLinksFollowed = 40;

// POSIX: PathWritableByOthers (system.hpp) over `walker`: the path's names one by one, each
// folder judged by FolderLetsOthersReplace, each link also by its owner and then its target's
// names in its place. The file at the end is not judged: its descriptor is.
PathAccess WalkPath(std::string_view path, std::uint32_t running_user, PathWalker& walker);

// POSIX: WalkPath for the files of one run, which are named in one folder but for their
// last name: the way to that folder is walked once, for the first path that names a file in
// it, and the walker keeps the folder it led to (PathWalker::Keep). A later path in the same
// folder takes what that walk found on the way, and its own name is looked up in the folder
// kept, the very one judged then, whatever was renamed since: the walk of its name, and of
// any link it is, goes on from there as WalkPath's would. The working folder is asked once.
class FolderWalks {
 public:
  // Walks with `walker`, which must outlive it.
  FolderWalks(std::uint32_t running_user, PathWalker& walker)
      : running_user_(running_user), walker_(walker) {}

  // What WalkPath says of `path`.
  PathAccess Walk(std::string_view path);

 private:
  // A name still to be looked up; `names_matter` for the path's last one, in the folder where
  // the policy's files are named.
  struct PendingName {
    std::string name;
    bool names_matter = false;
  };
  // A walk part way: what it found, the names from the root to the walker's current folder
  // (always reached through its own parent, so ".." leads back to the one before), the names
  // still to walk, taken from the back, and the links followed.
  struct Progress {
    PathAccess access;
    std::vector<std::string> reached;
    std::vector<PendingName> pending;
    int links = 0;
    // What the walker's current folder was seen to be, while the walk has not moved since.
    std::optional<EntryStatus> current;
  };

  // Adds the names of `path` to `pending`, which is taken from its back, the first name last.
  static void PushNames(std::vector<PendingName>& pending, std::string_view path,
                        bool last_matters);
  // Walks `progress` on until only `left` names are pending; false when the walk breaks off,
  // its findings standing.
  bool Advance(Progress& progress, std::size_t left);
  // The walk's answer: kYes when it found anything, else kNo for a whole walk and kUnknown for
  // one broken off.
  static PathAccess Answer(Progress& progress, bool whole);

  std::uint32_t running_user_;
  PathWalker& walker_;
  std::optional<std::optional<std::string>> working_;  // asked once, when a path is relative
  // The folder walked last, as its absolute path names it, and the walk that led there; the
  // walker keeps that folder while `kept_` is set.
  std::string folder_;
  std::optional<Progress> kept_;
  bool folder_broke_off_ = false;  // the walk to `folder_` broke off: `kept_` holds its findings
};

// One entry of a Windows DACL, as the rule needs it.
struct AccessEntry {
  bool allows = true;  // an access-allowed entry, else an access-denied one
  std::string sid;     // as text, "S-1-5-32-544"
  std::uint32_t mask = 0;
  bool inherit_only = false;  // it only passes to what is created inside, and grants nothing here
};

// Windows access rights, as winnt.h numbers them (this file includes no system header).
inline constexpr std::uint32_t kWriteData = 0x2;       // FILE_WRITE_DATA; a folder's FILE_ADD_FILE
inline constexpr std::uint32_t kAppendData = 0x4;      // FILE_APPEND_DATA
inline constexpr std::uint32_t kDeleteChild = 0x40;    // FILE_DELETE_CHILD, of a folder
inline constexpr std::uint32_t kDelete = 0x10000;      // DELETE
inline constexpr std::uint32_t kWriteDac = 0x40000;    // WRITE_DAC
inline constexpr std::uint32_t kWriteOwner = 0x80000;  // WRITE_OWNER
inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;

// Windows: whether the DACL `dacl` (nothing for a missing one, which lets everyone do
// everything) of a file, or with `folder` of a folder, lets anyone but Administrators, SYSTEM,
// TrustedInstaller and `owner` (the owner's SID as text) change it. Rights that change a file:
// writing or appending to it, deleting it (without Brenmoor.cfg the VER rows that name its
// versions pass), and rewriting its permissions or owner; of a folder: adding a file to it,
// deleting one in it, and rewriting its permissions or owner. Generic rights count as the
// file rights they stand for. Inherit-only entries grant nothing. An entry that denies, before
// one that allows, takes its rights from it when both name the same SID, or the denial names
// Everyone; any other denial may not apply to the one allowed, and is passed over. An owner
// that is a group every user is in (Everyone, Users, Authenticated Users, ...) vouches for
// nobody.
OthersMayWrite DaclWritableByOthers(const std::optional<std::vector<AccessEntry>>& dacl,
                                    std::string_view owner, bool folder);

// Windows: what DaclWritableByOthers decides, with the SIDs of the entries that grant the
// rights, each once, in the DACL's order; for a missing DACL, Everyone's.
struct DaclAccess {
  OthersMayWrite writable = OthersMayWrite::kNo;
  std::vector<std::string> sids;
};
DaclAccess DaclWriters(const std::optional<std::vector<AccessEntry>>& dacl, std::string_view owner,
                       bool folder);

// What a mend command is to change: a file, a folder whose files inherit from it, or a link
// itself rather than what it leads to.
enum class MendTarget { kFile, kFolder, kLink };

// The command that lets only the administrators change the file, folder or link at `path`,
// taking from `writers` what they may: on POSIX "chown root: <path>" for a foreign owner
// (with -h for a link) and "chmod go-w <path>" for a mode, joined by "&&"; with `windows`
// the icacls line that gives a folder the permissions the installer gives the policy's own
// (Administrators and SYSTEM full control, Users reading, inherited by what is in it,
// nothing inherited from above), a file or a link the same for itself, first removing the
// entries of the other SIDs that let others write. The groups are named by SID, the same in
// every language, and each argument is quoted, so that the line runs as written in cmd and
// in PowerShell alike; a POSIX path is quoted for the shell when it holds anything but
// letters, digits and /._-+,:@%=.
std::string MendCommand(std::string_view path, const Writers& writers, MendTarget target,
                        bool windows = kIsWindows);

// A SID in its binary form (revision, count of subauthorities, 48-bit authority big-endian,
// 32-bit subauthorities little-endian) as text, "S-1-5-18"; nothing when `size` bytes hold no
// whole SID of revision 1.
std::optional<std::string> SidText(const unsigned char* sid, std::size_t size);

}  // namespace halvecote::platform
