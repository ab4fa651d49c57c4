/*
 * Seals and opens logged-in messages with libsodium's XChaCha20-Poly1305. A SealedSession holds
 * both directions' keys, the session id and the camera's MAC. Seal encodes an inner Message,
 * encrypts it under the send key with the next counter, and wraps the box in a Sealed message.
 * Open checks that wrapper, decrypts under the receive key and decodes the inner message. Both
 * sides derive the nonce and associated data from the same counter and direction, and sent_ and
 * received_ advance only after success.
 */
#include "device/protocol/Seal.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace qzr::protocol {
namespace {

using NonceBytes = std::array<uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES>;

std::string CounterBytes(uint64_t counter) {
  // Eight bytes, big-endian, built as two U32Bytes halves.
  return U32Bytes(static_cast<uint32_t>(counter >> 32)) + U32Bytes(static_cast<uint32_t>(counter));
}

uint64_t ReadCounter(const std::string& bytes) {
  // The inverse of CounterBytes for an eight-byte value.
  return static_cast<uint64_t>(ReadU32(bytes.substr(0, 4))) << 32 | ReadU32(bytes.substr(4, 4));
}

// The counter and the direction make each nonce unique under its key.
NonceBytes NonceFor(uint64_t counter, Direction direction) {
  // The 24-byte nonce holds the direction in byte 0, the counter in bytes 1 to 8, and zeros after
  // that. For example, counter 1 to the camera gives 01, then seven zero bytes, then 01, then
  // zeros.
  NonceBytes nonce{};
  nonce[0] = static_cast<uint8_t>(direction);
  const std::string counterBytes = CounterBytes(counter);
  std::memcpy(nonce.data() + 1, counterBytes.data(), counterBytes.size());
  return nonce;
}

Direction Other(Direction direction) {
  return direction == Direction::ToCamera ? Direction::ToAgent : Direction::ToCamera;
}

} // namespace

SealedSession::SealedSession(const auth::SessionKeys& keys, const SessionId& id, const Mac& mac,
                             Direction sending)
    : sendKey_(keys.send), receiveKey_(keys.receive), id_(id), mac_(mac), sending_(sending) {}

SealedSession::~SealedSession() {
  // The copy constructor duplicates the keys, so each copy wipes its own.
  auth::Wipe(sendKey_.data(), sendKey_.size());
  auth::Wipe(receiveKey_.data(), receiveKey_.size());
}

std::string SealedSession::AssociatedData(uint32_t requestId, uint64_t counter,
                                          Direction direction) const {
  // Binds the outer header fields other than the payload length, plus the MAC, session id, counter
  // and direction, so altering any of them fails authentication.
  std::string data = "QZ";
  data += static_cast<char>(kVersion);
  data += static_cast<char>(Type::Sealed);
  data += U32Bytes(requestId);
  data.append(reinterpret_cast<const char*>(mac_.data()), mac_.size());
  data.append(reinterpret_cast<const char*>(id_.data()), id_.size());
  data += CounterBytes(counter);
  data += static_cast<char>(direction);
  return data;
}

std::optional<Message> SealedSession::Seal(const Message& inner) {
  const std::string plain = Encode(inner);
  if (plain.empty()) {
    return std::nullopt;
  }
  // sent_ is updated only at the end, once the outer message is known to encode, so a failed Seal
  // uses up no counter.
  const uint64_t counter = sent_ + 1;
  const std::string associated = AssociatedData(inner.requestId(), counter, sending_);
  const NonceBytes nonce = NonceFor(counter, sending_);
  std::string box(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long boxSize = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      reinterpret_cast<unsigned char*>(box.data()), &boxSize,
      reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
      reinterpret_cast<const unsigned char*>(associated.data()), associated.size(), nullptr,
      nonce.data(), sendKey_.data());
  box.resize(boxSize);
  Message outer(Type::Sealed, inner.requestId());
  outer.Add(Tag::Session, std::string(reinterpret_cast<const char*>(id_.data()), id_.size()))
      .Add(Tag::Counter, CounterBytes(counter))
      .Add(Tag::Box, box);
  // The box adds the tag and the outer fields add more, so an inner message near kMaxPayload can
  // encode on its own but not once sealed.
  if (Encode(outer).empty()) {
    return std::nullopt;
  }
  sent_ = counter;
  return outer;
}

SealedSession::Opened SealedSession::Open(const Message& outer) {
  const std::string* session = outer.Find(Tag::Session);
  const std::string* counterBytes = outer.Find(Tag::Counter);
  const std::string* box = outer.Find(Tag::Box);
  // All structural checks come before decryption. Any failure returns an empty Opened: no message
  // and repeat false.
  if (outer.type() != Type::Sealed || session == nullptr || counterBytes == nullptr ||
      box == nullptr || session->size() != id_.size() ||
      !std::equal(id_.begin(), id_.end(), reinterpret_cast<const uint8_t*>(session->data())) ||
      box->size() < crypto_aead_xchacha20poly1305_ietf_ABYTES) {
    return {};
  }
  const uint64_t counter = ReadCounter(*counterBytes);
  // A message with the same counter and identical box as the last one opened is a retransmission.
  // It is reported as a repeat without being decrypted again. The received_ > 0 test keeps counter
  // 0 from matching before any message has opened.
  if (received_ > 0 && counter == received_ && *box == lastBox_) {
    return {std::nullopt, true};
  }
  // Only the exact next counter is accepted: after 4, only 5 opens.
  if (counter != received_ + 1) {
    return {}; // replayed, reordered or skipped
  }
  // Our receiving direction is the peer's sending one, so the nonce and associated data match what
  // the peer's Seal used.
  const Direction receiving = Other(sending_);
  const std::string associated = AssociatedData(outer.requestId(), counter, receiving);
  const NonceBytes nonce = NonceFor(counter, receiving);
  std::string plain(box->size() - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long plainSize = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &plainSize, nullptr,
          reinterpret_cast<const unsigned char*>(box->data()), box->size(),
          reinterpret_cast<const unsigned char*>(associated.data()), associated.size(),
          nonce.data(), receiveKey_.data()) != 0) {
    return {};
  }
  plain.resize(plainSize);
  auto inner = Decode(plain);
  // The plaintext copy is wiped once decoded, though the decoded Message still holds its fields.
  auth::Wipe(plain.data(), plain.size());
  // The inner request id must equal the authenticated outer one, and a Sealed message inside a
  // Sealed message is refused.
  if (!inner || inner->requestId() != outer.requestId() || inner->type() == Type::Sealed) {
    return {};
  }
  // State changes only here, after every check has passed, so a rejected message leaves the
  // counter and lastBox_ untouched.
  received_ = counter;
  lastBox_ = *box;
  return {std::move(inner), false};
}

} // namespace qzr::protocol
