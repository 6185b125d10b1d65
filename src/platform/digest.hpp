// SHA-256, the digest that names a policy's files in the reports: a record says by it which
// definitions judged it, and an administrator compares it with sha256sum of the files. One
// interface, implemented on each platform by a library the system provides (digest_posix.cpp,
// digest_windows.cpp), since a hand-made one is a risk nobody should take for a hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace halvecote {

inline constexpr std::size_t kSha256Size = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

// The digest of the bytes given, piece by piece, in order.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  Sha256(Sha256&&) = delete;
  Sha256& operator=(Sha256&&) = delete;
  ~Sha256();

  void Update(std::string_view bytes);
  // The digest of every byte given so far; nothing when the system could not make it (its
  // provider failed), which no later call changes. Call it once.
  std::optional<Sha256Digest> Finish();

 private:
  struct State;  // the library's, kept out of this header
  std::unique_ptr<State> state_;
};

// `digest` as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string HexText(const Sha256Digest& digest);

}  // namespace halvecote
