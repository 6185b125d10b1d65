// The system's SHA-256 (bcrypt.dll, Windows Vista on): no library to ship. A provider that
// fails leaves the digest unknown, which the reports say as such rather than stopping a check.
// windows.h would otherwise define min and max as macros, and much that is never used.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include "platform/digest.hpp"

namespace halvecote {

namespace {

bool Succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool failed = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  State& state = *state_;
  // The hash object's memory is the provider's to allocate (a null buffer), so that nothing
  // here depends on its size.
  state.failed =
      !Succeeded(
          BCryptOpenAlgorithmProvider(&state.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !Succeeded(BCryptCreateHash(state.algorithm, &state.hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() {
  if (state_->hash != nullptr) {
    BCryptDestroyHash(state_->hash);
  }
  if (state_->algorithm != nullptr) {
    BCryptCloseAlgorithmProvider(state_->algorithm, 0);
  }
}

void Sha256::Update(std::string_view bytes) {
  State& state = *state_;
  // The call takes a ULONG of bytes: a larger piece goes in parts.
  constexpr std::size_t kLargestPiece = 1U << 30;
  while (!state.failed && !bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kLargestPiece);
    // The call does not write the input; its parameter is only declared without const.
    auto* const input = reinterpret_cast<PUCHAR>(const_cast<char*>(piece.data()));
    state.failed =
        !Succeeded(BCryptHashData(state.hash, input, static_cast<ULONG>(piece.size()), 0));
    bytes.remove_prefix(piece.size());
  }
}

std::optional<Sha256Digest> Sha256::Finish() {
  State& state = *state_;
  Sha256Digest digest{};
  if (state.failed || !Succeeded(BCryptFinishHash(state.hash, digest.data(),
                                                  static_cast<ULONG>(digest.size()), 0))) {
    state.failed = true;
    return std::nullopt;
  }
  // The handle is spent: a second Finish would fail in the provider as it does here.
  state.failed = true;
  return digest;
}

}  // namespace halvecote
