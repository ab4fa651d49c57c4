#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The device protocol's messages, as the agent and the camera service both
// read and write them. Every message, datagram or stream frame alike, is
//
//   "QZ" | version (1) | type (1) | request id (4) | payload length (2) | payload
//
// with integers in network byte order, and the payload a sequence of fields:
// tag (1) | length (2) | value. Decoding refuses anything malformed: a wrong
// magic or version, an unknown type or tag, a field of the wrong size, a
// length that does not add up, or more than kMaxPayload bytes.
namespace qzr::protocol {

inline constexpr uint8_t kVersion = 1;
inline constexpr size_t kHeaderSize = 10;
inline constexpr size_t kMaxPayload = 4096;
inline constexpr uint16_t kConfigPort = 8481;
inline constexpr uint16_t kDiscoveryPort = 8480;

enum class Type : uint8_t {
  DiscoverProbe = 1, // agent -> any camera: who is there? Padding
  DiscoverReply = 2, // camera -> agent: one Camera field per camera
  LoginStateRequest = 10,
  LoginStateReply = 11, // State
  LoginStart = 12,      // User, Ke1, Padding; after a LoginPuzzle also Puzzle, PuzzleSolution
  LoginChallenge = 13,  // Ke2, KsfPasses, KsfMemory
  LoginProof = 14,      // Ke3
  LoginResult = 15,     // State; when accepted also Session
  LoginPuzzle = 16,     // Puzzle: a busy camera's answer to a start without its solution
  GetParam = 20,        // Name
  ParamValue = 21,      // Int or Str; or Status with Reason
  SetParam = 22,        // Name, Int or Str
  SetNetwork = 23,      // TextIp, TextMask, TextGateway
  Restart = 24,         // Int (mode), Int2 (delay), Attempt
  Status = 25,          // Status, Reason
  Abandon = 26,         // discard every staged write
  AttemptQuery = 27,    // Attempt (its handle), Nonce
  AttemptReply = 28,    // State (1: applied, 0: not known), Proof when applied
  Sealed = 30,          // Session, Counter, Box: one message sealed after login
  // A new password is a new registration, inside the sealed session: the
  // agent blinds it, the camera evaluates it under a fresh OPRF seed and
  // answers with its key stretching cost, and the agent uploads the record,
  // which is staged like any other write.
  RegistrationStart = 31,  // RegistrationRequest
  RegistrationReply = 32,  // RegistrationResponse, KsfPasses, KsfMemory; or Status
  RegistrationUpload = 33, // RegistrationRecord
};

enum class Tag : uint8_t {
  Mac = 1,                   // 6 bytes
  Ip = 2,                    // 4 bytes
  Mask = 3,                  // 4 bytes
  Gateway = 4,               // 4 bytes
  Text = 5,                  // UTF-8
  DeviceType = 6,            // 4 bytes, signed
  Name = 7,                  // UTF-8
  Int = 8,                   // 4 bytes, signed
  Str = 9,                   // UTF-8
  Nonce = 10,                // 32 bytes
  KsfPasses = 12,            // 4 bytes: Argon2id passes
  KsfMemory = 13,            // 4 bytes: Argon2id memory in KiB
  Proof = 14,                // 32 bytes
  State = 15,                // 4 bytes, signed
  Session = 16,              // 16 bytes
  User = 17,                 // UTF-8
  Status = 18,               // 1 byte: a StatusCode
  Reason = 19,               // UTF-8
  Camera = 20,               // nested fields of one camera in a DiscoverReply
  Int2 = 21,                 // 4 bytes, signed
  TextIp = 22,               // UTF-8: an address as the user typed it
  TextMask = 23,             // UTF-8
  TextGateway = 24,          // UTF-8
  Counter = 27,              // 8 bytes: a sealed message's number in its direction
  Box = 28,                  // bytes: a sealed message
  Attempt = 29,              // 16 bytes: an apply attempt's identifier, or its handle
  Padding = 31,              // bytes: makes a request as large as the answers it may get
  Ke1 = 32,                  // 96 bytes: OPAQUE's KE1
  Ke2 = 33,                  // 320 bytes: OPAQUE's KE2
  Ke3 = 34,                  // 64 bytes: OPAQUE's KE3
  RegistrationRequest = 35,  // 32 bytes
  RegistrationResponse = 36, // 64 bytes
  RegistrationRecord = 37,   // 192 bytes
  ProofHandle = 38,          // 16 bytes: in a login start by datagram, the handle of a secret
  ProofSecret = 39,          // 16 bytes: that secret, in the login's proof
  Puzzle = 40,               // 40 bytes: a client puzzle (Puzzle.h)
  PuzzleSolution = 41,       // 8 bytes: the counter that solves it
};

enum class StatusCode : uint8_t {
  Ok = 0,
  NotLoggedIn = 1,
  UnknownName = 2,
  WrongType = 3,
  InvalidValue = 4,
  Refused = 5, // not readable (secrets), or not allowed now
  Malformed = 6,
  Locked = 7, // the camera's settings could not be read: it takes no login
};

using Mac = std::array<uint8_t, 6>;

struct Field {
  Tag tag;
  std::string value;
};

class Message {
public:
  Message() = default;
  Message(Type type, uint32_t requestId) : type_(type), requestId_(requestId) {}

  Type type() const { return type_; }
  uint32_t requestId() const { return requestId_; }
  const std::vector<Field>& fields() const { return fields_; }

  Message& Add(Tag tag, std::string_view value);
  Message& AddU32(Tag tag, uint32_t value);
  Message& AddI32(Tag tag, int32_t value) { return AddU32(tag, static_cast<uint32_t>(value)); }
  Message& AddStatus(StatusCode status) {
    return Add(Tag::Status, std::string(1, static_cast<char>(status)));
  }

  // The first field with the tag, if any.
  const std::string* Find(Tag tag) const;
  std::optional<uint32_t> U32(Tag tag) const;
  std::optional<int32_t> I32(Tag tag) const;
  std::optional<StatusCode> Status() const;
  // All fields with the tag, in order.
  std::vector<const std::string*> FindAll(Tag tag) const;

private:
  Type type_ = Type::Status;
  uint32_t requestId_ = 0;
  std::vector<Field> fields_;
};

// The wire form of a message; empty when its payload would exceed
// kMaxPayload.
std::string Encode(const Message& message);
// A request that needs no login is padded to at least this size (its
// answer is never larger than it): no answer to a forged source outweighs
// what the forger sent.
inline constexpr size_t kClearRequestSize = 1024;

// The message with a Padding field that makes its wire form size bytes long;
// unchanged when it is that long already.
Message Padded(Message message, size_t size);

// The fields of a nested payload (a Camera field), encoded.
std::string EncodeFields(const std::vector<Field>& fields);

// A complete message, or nothing when the bytes are not exactly one valid
// message.
std::optional<Message> Decode(std::string_view bytes);
// Nested fields (a Camera field's value), or nothing when malformed.
std::optional<std::vector<Field>> DecodeFields(std::string_view bytes);

// For stream framing: the total size of the message whose header starts the
// bytes (at least kHeaderSize of them), or nothing when the header is invalid.
std::optional<size_t> FrameSize(std::string_view header);

// Helpers for field values.
std::string U32Bytes(uint32_t value);
uint32_t ReadU32(std::string_view bytes);

// A fixed-size field's value from bytes, and the bytes back from a field
// value; false when the field is missing or of another size.
template <size_t N> std::string FieldBytes(const std::array<uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}
template <size_t N> bool ReadFieldBytes(const std::string* value, std::array<uint8_t, N>& out) {
  if (value == nullptr || value->size() != N) {
    return false;
  }
  std::copy(value->begin(), value->end(), out.begin());
  return true;
}

} // namespace qzr::protocol
