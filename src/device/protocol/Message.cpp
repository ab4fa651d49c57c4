/*
 * Encodes and decodes the protocol's framed messages and their tag-length-value fields. Encode
 * writes the ten-byte header followed by EncodeFields' output. Decode runs FrameSize on the header
 * and ParseFields on the payload, and rebuilds a Message only when both accept the bytes exactly.
 * ParseFields checks each length against FieldSize's table and validates text fields as UTF-8,
 * descending one level into Camera fields. Message keeps its fields in insertion order, duplicates
 * included, and Find and FindAll return pointers into that vector, so a later Add can invalidate
 * them.
 */
#include "device/protocol/Message.h"

#include "text/Utf.h"

namespace qzr::protocol {
namespace {

// One tag byte and a two-byte big-endian length come before every field value.
constexpr size_t kFieldHeaderSize = 3;

// Every Type is listed by hand, so a new Type must be added here too or FrameSize rejects its
// messages. Any byte outside the enum reaches the final return false.
bool IsKnownType(uint8_t type) {
  switch (static_cast<Type>(type)) {
  case Type::DiscoverProbe:
  case Type::DiscoverReply:
  case Type::LoginStateRequest:
  case Type::LoginStateReply:
  case Type::LoginStart:
  case Type::LoginChallenge:
  case Type::LoginProof:
  case Type::LoginResult:
  case Type::LoginPuzzle:
  case Type::GetParam:
  case Type::ParamValue:
  case Type::SetParam:
  case Type::SetNetwork:
  case Type::Restart:
  case Type::Status:
  case Type::Abandon:
  case Type::AttemptQuery:
  case Type::AttemptReply:
  case Type::Sealed:
  case Type::RegistrationStart:
  case Type::RegistrationReply:
  case Type::RegistrationUpload:
    return true;
  }
  return false;
}

// The exact size a field of the tag must have; 0 for variable-size texts;
// nothing for an unknown tag.
std::optional<size_t> FieldSize(uint8_t tag) {
  // A tag that this switch does not list makes every message carrying it fail to decode.
  switch (static_cast<Tag>(tag)) {
  case Tag::Mac:
    return 6;
  case Tag::Ip:
  case Tag::Mask:
  case Tag::Gateway:
  case Tag::DeviceType:
  case Tag::Int:
  case Tag::Int2:
  case Tag::KsfPasses:
  case Tag::KsfMemory:
  case Tag::State:
    return 4;
  case Tag::Puzzle:
    return 40;
  case Tag::Nonce:
  case Tag::Proof:
  case Tag::RegistrationRequest:
    return 32;
  case Tag::RegistrationResponse:
    return 64;
  case Tag::Ke1:
    return 96;
  case Tag::Ke2:
    return 320;
  case Tag::Ke3:
    return 64;
  case Tag::RegistrationRecord:
    return 192;
  case Tag::Session:
  case Tag::Attempt:
  case Tag::ProofHandle:
  case Tag::ProofSecret:
    return 16;
  case Tag::Counter:
  case Tag::PuzzleSolution:
    return 8;
  case Tag::Status:
    return 1;
  case Tag::Text:
  case Tag::Name:
  case Tag::Str:
  case Tag::User:
  case Tag::Reason:
  case Tag::Camera:
  case Tag::TextIp:
  case Tag::TextMask:
  case Tag::TextGateway:
  case Tag::Box:
  case Tag::Padding:
    return 0;
  }
  return std::nullopt;
}

// Variable-size fields that hold bytes rather than text.
bool IsBinary(Tag tag) {
  return tag == Tag::Box || tag == Tag::Padding;
}

// Walks the payload field by field until the bytes are used up exactly. Inside a Camera value,
// nested is true and forbids a further Camera field, so recursion goes only one level deep.
std::optional<std::vector<Field>> ParseFields(std::string_view bytes, bool nested) {
  std::vector<Field> fields;
  size_t pos = 0;
  while (pos < bytes.size()) {
    // One or two leftover bytes cannot hold a field header, so the payload is malformed.
    if (bytes.size() - pos < kFieldHeaderSize) {
      return std::nullopt;
    }
    const auto tag = static_cast<uint8_t>(bytes[pos]);
    const size_t length = (static_cast<unsigned char>(bytes[pos + 1]) << 8) |
                          static_cast<unsigned char>(bytes[pos + 2]);
    pos += kFieldHeaderSize;
    const auto size = FieldSize(tag);
    // The check at the loop top keeps pos within the size, so the subtraction cannot wrap. For
    // example, a Mac field of length 5 fails because FieldSize says 6, while a Text field of any
    // length passes if that many bytes remain.
    if (!size || bytes.size() - pos < length || (*size != 0 && length != *size)) {
      return std::nullopt;
    }
    const std::string_view value = bytes.substr(pos, length);
    // A Camera value is parsed only to validate it. The field keeps its raw bytes, which
    // DecodeFields reads.
    if (static_cast<Tag>(tag) == Tag::Camera) {
      if (nested || !ParseFields(value, true)) {
        return std::nullopt;
      }
    } else if (*size == 0 && !IsBinary(static_cast<Tag>(tag)) && !text::IsValidUtf8(value)) {
      return std::nullopt;
    }
    fields.push_back({static_cast<Tag>(tag), std::string(value)});
    pos += length;
  }
  return fields;
}

} // namespace

Message& Message::Add(Tag tag, std::string_view value) {
  fields_.push_back({tag, std::string(value)});
  return *this;
}

Message& Message::AddU32(Tag tag, uint32_t value) {
  return Add(tag, U32Bytes(value));
}

const std::string* Message::Find(Tag tag) const {
  for (const Field& field : fields_) {
    if (field.tag == tag) {
      return &field.value;
    }
  }
  return nullptr;
}

std::vector<const std::string*> Message::FindAll(Tag tag) const {
  std::vector<const std::string*> found;
  for (const Field& field : fields_) {
    if (field.tag == tag) {
      found.push_back(&field.value);
    }
  }
  return found;
}

// Reads only the first field with the tag. A value that is not exactly four bytes, which is
// possible in a Message built with Add, gives nothing rather than a partial number.
std::optional<uint32_t> Message::U32(Tag tag) const {
  const std::string* value = Find(tag);
  if (value == nullptr || value->size() != 4) {
    return std::nullopt;
  }
  return ReadU32(*value);
}

// Reads the same four bytes as two's complement, so 0xFFFFFFFF gives -1.
std::optional<int32_t> Message::I32(Tag tag) const {
  const auto value = U32(tag);
  return value ? std::optional<int32_t>(static_cast<int32_t>(*value)) : std::nullopt;
}

std::optional<StatusCode> Message::Status() const {
  const std::string* value = Find(Tag::Status);
  if (value == nullptr || value->size() != 1) {
    return std::nullopt;
  }
  // Any byte is cast through, including values that no StatusCode names.
  return static_cast<StatusCode>(static_cast<unsigned char>((*value)[0]));
}

// Measures the message as if an empty Padding field were already present. For example, a 600-byte
// message padded to 1024 gets 1024 - 603 = 421 zero bytes and becomes exactly 1024 bytes. When
// even the empty field would push the message past size, no field is added.
Message Padded(Message message, size_t size) {
  const size_t bare = Encode(message).size() + kFieldHeaderSize;
  if (bare <= size) {
    message.Add(Tag::Padding, std::string(size - bare, '\0'));
  }
  return message;
}

// Has no length check of its own. Encode rejects values over 0xFFFF first, so the two length bytes
// always hold the full size.
std::string EncodeFields(const std::vector<Field>& fields) {
  std::string out;
  for (const Field& field : fields) {
    out += static_cast<char>(field.tag);
    out += static_cast<char>((field.value.size() >> 8) & 0xFF);
    out += static_cast<char>(field.value.size() & 0xFF);
    out += field.value;
  }
  return out;
}

std::string Encode(const Message& message) {
  for (const Field& field : message.fields()) {
    // A value over 65535 bytes cannot be described by a two-byte length, so the whole message
    // encodes to empty. Seal treats that as failure.
    if (field.value.size() > 0xFFFF) {
      return {};
    }
  }
  const std::string payload = EncodeFields(message.fields());
  if (payload.size() > kMaxPayload) {
    return {};
  }
  // The header is the magic "QZ", the version, the type, the big-endian request id and the
  // big-endian payload length, ten bytes in all.
  std::string out = "QZ";
  out += static_cast<char>(kVersion);
  out += static_cast<char>(message.type());
  out += U32Bytes(message.requestId());
  out += static_cast<char>((payload.size() >> 8) & 0xFF);
  out += static_cast<char>(payload.size() & 0xFF);
  return out + payload;
}

// Reads only the first kHeaderSize bytes, so a stream reader can size a frame before its payload
// arrives. Unknown types are rejected here, before any payload is read.
std::optional<size_t> FrameSize(std::string_view header) {
  if (header.size() < kHeaderSize || header[0] != 'Q' || header[1] != 'Z' ||
      static_cast<uint8_t>(header[2]) != kVersion ||
      !IsKnownType(static_cast<uint8_t>(header[3]))) {
    return std::nullopt;
  }
  // Bytes 8 and 9 hold the payload length. Bytes 4 to 7 are the request id and are not checked.
  const size_t length =
      (static_cast<unsigned char>(header[8]) << 8) | static_cast<unsigned char>(header[9]);
  if (length > kMaxPayload) {
    return std::nullopt;
  }
  return kHeaderSize + length;
}

std::optional<Message> Decode(std::string_view bytes) {
  const auto size = FrameSize(bytes);
  // Requiring an exact match rejects both a truncated frame and trailing bytes after a frame.
  if (!size || *size != bytes.size()) {
    return std::nullopt;
  }
  auto fields = ParseFields(bytes.substr(kHeaderSize), false);
  if (!fields) {
    return std::nullopt;
  }
  // FrameSize has already vetted the type byte, so the cast gives a named Type.
  Message message(static_cast<Type>(bytes[3]), ReadU32(bytes.substr(4, 4)));
  for (Field& field : *fields) {
    message.Add(field.tag, field.value);
  }
  return message;
}

std::optional<std::vector<Field>> DecodeFields(std::string_view bytes) {
  // Uses nested mode, so a Camera field inside these bytes is rejected.
  return ParseFields(bytes, true);
}

std::string U32Bytes(uint32_t value) {
  std::string out(4, '\0');
  out[0] = static_cast<char>((value >> 24) & 0xFF);
  out[1] = static_cast<char>((value >> 16) & 0xFF);
  out[2] = static_cast<char>((value >> 8) & 0xFF);
  out[3] = static_cast<char>(value & 0xFF);
  return out;
}

// Reads big-endian, at most four bytes, and fewer if fewer are given: "\x01\x02" gives 0x0102
// rather than failing.
uint32_t ReadU32(std::string_view bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && i < bytes.size(); ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

} // namespace qzr::protocol
