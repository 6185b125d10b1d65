// Nettle's SHA-256: plain functions over a context the caller owns, with no library-wide
// set-up, no configuration read and nothing loaded at run time, so that the static program
// stays as small and quick to start as it was.
#include <nettle/sha2.h>

#include "platform/digest.hpp"

namespace halvecote {

struct Sha256::State {
  sha256_ctx context{};
};

Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->context); }

Sha256::~Sha256() = default;

void Sha256::Update(std::string_view bytes) {
  // The library takes unsigned bytes; the text's are the same bytes.
  sha256_update(&state_->context, bytes.size(),
                reinterpret_cast<const std::uint8_t*>(bytes.data()));
}

std::optional<Sha256Digest> Sha256::Finish() {
  Sha256Digest digest{};
  sha256_digest(&state_->context, digest.size(), digest.data());
  return digest;
}

}  // namespace halvecote
