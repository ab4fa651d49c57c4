/*
 * Builds seed inputs for two fuzz targets by running messages through the codec itself, so every
 * seed is shaped the way the codec reads. Hand-built messages for known exchanges come from
 * KnownMessages. ProtocolSeeds encodes them, then adds one message for each type the codec
 * round-trips that none of them covers; that message carries a field of every tag the codec
 * accepts. Field sizes are found by probing: a field is encoded at each size and kept if it
 * decodes back. DiscoverySeeds makes discovery replies and bare camera records, and CodecSeeds
 * pairs each list with its target's folder name.
 */
#include "ProtocolSeeds.h"

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "device/protocol/DeviceFacts.h"
#include "device/protocol/Message.h"

namespace qzr::fuzzseeds {
namespace {

using protocol::Message;
using protocol::Tag;
using protocol::Type;

// The request id carried by every message built here, including the messages used only to probe
// the codec.
constexpr uint32_t kRequestId = 7;
// Field sizes tried when asking the codec what a tag takes.
constexpr size_t kLargestProbedSize = 512;
// The size given to a field of a tag that takes any size.
constexpr size_t kVariableSize = 16;
// Length of the all-zero padding field added to the discover probe and to each login start.
constexpr size_t kProbePadding = 600;

// A type counts as known when an empty message of that type survives Encode and then Decode; an
// empty optional from Decode means the codec refused it.
bool CodecKnowsType(uint8_t type) {
  return protocol::Decode(protocol::Encode(Message(static_cast<Type>(type), kRequestId)))
      .has_value();
}

std::vector<Type> TypesTheCodecKnows() {
  std::vector<Type> types;
  // The counter is unsigned rather than uint8_t: a uint8_t counter would wrap from 255 back to 0,
  // so the loop would never end.
  for (unsigned type = 0; type <= UINT8_MAX; ++type) {
    if (CodecKnowsType(static_cast<uint8_t>(type))) {
      types.push_back(static_cast<Type>(type));
    }
  }
  return types;
}

// The sizes the codec takes for a field of the tag, up to kLargestProbedSize.
std::set<size_t> AcceptedSizes(Tag tag) {
  // Computed once, on the first call, from the lowest-numbered known type; it relies on the codec
  // knowing at least one type.
  static const Type carrier = TypesTheCodecKnows().front();
  std::set<size_t> sizes;
  // Each of the 513 sizes, from 0 to 512, costs one encode and one decode. A tag with a fixed size
  // of 32 yields {32}; a tag that takes any length yields every size.
  for (size_t size = 0; size <= kLargestProbedSize; ++size) {
    Message message(carrier, kRequestId);
    message.Add(tag, std::string(size, 'A'));
    if (protocol::Decode(protocol::Encode(message))) {
      sizes.insert(size);
    }
  }
  return sizes;
}

// A value of the size the codec demands for the tag, filled with one byte.
std::string Filled(Tag tag, char fill) {
  const std::set<size_t> sizes = AcceptedSizes(tag);
  // With sizes {32}, the value is 32 fill bytes. With many accepted sizes, or none at all, it
  // falls back to kVariableSize, which is 16 bytes.
  return std::string(sizes.size() == 1 ? *sizes.begin() : kVariableSize, fill);
}

// Encodes the fields alone, without a message header, so the result can be the value of a Camera
// field or a seed on its own. Mask and gateway are the same fixed four bytes in every record.
std::string CameraRecord(const std::string& mac, const std::string& address, int32_t deviceType,
                         std::string_view model) {
  Message record;
  record.Add(Tag::Mac, mac)
      .Add(Tag::Ip, address)
      .Add(Tag::Mask, std::string("\xFF\xFF\xFF\x00", 4))
      .Add(Tag::Gateway, std::string("\x7F\x00\x00\x01", 4))
      .Add(Tag::Text, model)
      .AddI32(Tag::DeviceType, deviceType);
  return protocol::EncodeFields(record.fields());
}

// The wired and wireless records differ only in MAC, address, device type (0 here) and model text.
std::string WiredRecord() {
  return CameraRecord(std::string("\x02\x51\x5A\x00\x00\x01", 6),
                      std::string("\x7F\x00\x00\x15", 4), 0, "QZR-5500");
}

std::string WirelessRecord() {
  // The device type is protocol::kWirelessModelMask, unlike the 0 of the wired record.
  return CameraRecord(std::string("\x02\x51\x5A\x00\x00\x02", 6),
                      std::string("\x7F\x00\x00\x16", 4), protocol::kWirelessModelMask,
                      "QZR-5500W");
}

// Returns a bare message of the type; callers chain Add calls onto the returned value.
Message With(Type type) {
  return Message(type, kRequestId);
}

// A parameter read carries only its name, under Tag::Name.
Message GetParam(std::string_view name) {
  return With(Type::GetParam).Add(Tag::Name, name);
}

// Text values go under Tag::Str, while SetNumber puts numbers under Tag::Int as a 32-bit signed
// value.
Message SetText(std::string_view name, std::string_view value) {
  return With(Type::SetParam).Add(Tag::Name, name).Add(Tag::Str, value);
}

Message SetNumber(std::string_view name, int32_t value) {
  return With(Type::SetParam).Add(Tag::Name, name).AddI32(Tag::Int, value);
}

// The messages of a search, a login, the reads and writes of the wizard, a
// restart and the question after a lost restart answer.
std::vector<std::pair<std::string, Message>> KnownMessages() {
  // Both records are built once and reused in discover-reply.
  const std::string wired = WiredRecord();
  const std::string wireless = WirelessRecord();
  // Each name becomes a file name in the target's folder, so names must differ; otherwise a later
  // seed overwrites an earlier one.
  return {
      {"discover-probe",
       With(Type::DiscoverProbe).Add(Tag::Padding, std::string(kProbePadding, '\0'))},
      {"discover-reply",
       With(Type::DiscoverReply).Add(Tag::Camera, wired).Add(Tag::Camera, wireless)},
      {"login-state-request", With(Type::LoginStateRequest)},
      {"login-state-reply",
       With(Type::LoginStateReply).AddI32(Tag::State, protocol::kAdministratorLoggedIn)},
      {"login-start", With(Type::LoginStart)
                          .Add(Tag::User, "admin")
                          .Add(Tag::Ke1, Filled(Tag::Ke1, '\x11'))
                          .Add(Tag::Padding, std::string(kProbePadding, '\0'))},
      {"login-challenge", With(Type::LoginChallenge)
                              .Add(Tag::Ke2, Filled(Tag::Ke2, '\x22'))
                              .AddU32(Tag::KsfPasses, 2)
                              .AddU32(Tag::KsfMemory, 1 << 16)},
      {"login-proof", With(Type::LoginProof).Add(Tag::Ke3, Filled(Tag::Ke3, '\x33'))},
      // By datagram (the repair road): the start names the handle of a secret
      // that its proof carries, beside the challenge's token.
      {"login-start-by-mac", With(Type::LoginStart)
                                 .Add(Tag::User, "admin")
                                 .Add(Tag::Ke1, Filled(Tag::Ke1, '\x11'))
                                 .Add(Tag::ProofHandle, Filled(Tag::ProofHandle, '\x12'))
                                 .Add(Tag::Mac, Filled(Tag::Mac, '\x02'))
                                 .Add(Tag::Padding, std::string(kProbePadding, '\0'))},
      {"login-proof-by-mac", With(Type::LoginProof)
                                 .Add(Tag::Ke3, Filled(Tag::Ke3, '\x33'))
                                 .Add(Tag::Session, Filled(Tag::Session, '\x88'))
                                 .Add(Tag::ProofSecret, Filled(Tag::ProofSecret, '\x34'))
                                 .Add(Tag::Mac, Filled(Tag::Mac, '\x02'))},
      // A busy camera's puzzle, and the start again with its solution.
      {"login-puzzle", With(Type::LoginPuzzle).Add(Tag::Puzzle, Filled(Tag::Puzzle, '\x41'))},
      {"login-start-solved", With(Type::LoginStart)
                                 .Add(Tag::User, "admin")
                                 .Add(Tag::Ke1, Filled(Tag::Ke1, '\x11'))
                                 .Add(Tag::ProofHandle, Filled(Tag::ProofHandle, '\x12'))
                                 .Add(Tag::Puzzle, Filled(Tag::Puzzle, '\x41'))
                                 .Add(Tag::PuzzleSolution, Filled(Tag::PuzzleSolution, '\x42'))
                                 .Add(Tag::Mac, Filled(Tag::Mac, '\x02'))
                                 .Add(Tag::Padding, std::string(kProbePadding, '\0'))},
      {"login-result-accepted", With(Type::LoginResult)
                                    .AddI32(Tag::State, protocol::kAdministratorLoggedIn)
                                    .Add(Tag::Session, Filled(Tag::Session, '\x88'))},
      {"login-result-refused",
       With(Type::LoginResult).AddI32(Tag::State, protocol::kAdministratorLoginExpected)},
      {"registration-start",
       With(Type::RegistrationStart)
           .Add(Tag::RegistrationRequest, Filled(Tag::RegistrationRequest, '\x44'))},
      {"registration-reply",
       With(Type::RegistrationReply)
           .Add(Tag::RegistrationResponse, Filled(Tag::RegistrationResponse, '\x55'))
           .AddU32(Tag::KsfPasses, 2)
           .AddU32(Tag::KsfMemory, 1 << 16)},
      {"registration-upload",
       With(Type::RegistrationUpload)
           .Add(Tag::RegistrationRecord, Filled(Tag::RegistrationRecord, '\x66'))},
      {"get-param-device-type", GetParam("DeviceType")},
      {"get-param-admin-id", GetParam("SysAdminID")},
      {"get-param-admin-password", GetParam("SysAdminPassword")},
      {"get-param-wep-key", GetParam("WlanWEPKey")},
      {"param-value-number", With(Type::ParamValue).AddI32(Tag::Int, protocol::kWirelessModelMask)},
      {"param-value-text", With(Type::ParamValue).Add(Tag::Str, "Office")},
      {"param-value-refused", With(Type::ParamValue)
                                  .AddStatus(protocol::StatusCode::Refused)
                                  .Add(Tag::Reason, "not readable")},
      {"set-param-admin-password", SetText("SysAdminPassword", "secret")},
      {"set-param-essid", SetText("WlanESSID", "Caf\xC3\xA9")},
      {"set-param-wep-key-hex", SetText("WlanWEPKeyHEX", "0123456789")},
      {"set-param-channel", SetNumber("WlanChannel", protocol::kLastChannel)},
      {"set-param-wep-flag", SetNumber("WlanWEPFlag", protocol::kHexKeyMask | 1)},
      {"set-network", With(Type::SetNetwork)
                          .Add(Tag::TextIp, "127.0.0.77")
                          .Add(Tag::TextMask, "255.0.0.0")
                          .Add(Tag::TextGateway, "127.0.0.1")},
      {"restart", With(Type::Restart)
                      .AddI32(Tag::Int, 1)
                      .AddI32(Tag::Int2, 0)
                      .Add(Tag::Attempt, Filled(Tag::Attempt, '\x99'))},
      {"status", With(Type::Status).AddStatus(protocol::StatusCode::Ok).Add(Tag::Reason, "")},
      {"abandon", With(Type::Abandon)},
      {"attempt-query", With(Type::AttemptQuery)
                            .Add(Tag::Attempt, Filled(Tag::Attempt, '\xAA'))
                            .Add(Tag::Nonce, Filled(Tag::Nonce, '\xBB'))},
      {"attempt-reply-applied",
       With(Type::AttemptReply).AddI32(Tag::State, 1).Add(Tag::Proof, Filled(Tag::Proof, '\xCC'))},
      {"sealed", With(Type::Sealed)
                     .Add(Tag::Session, Filled(Tag::Session, '\xDD'))
                     .Add(Tag::Counter, Filled(Tag::Counter, '\x00'))
                     .Add(Tag::Box, std::string(48, '\xEE'))},
  };
}

// A message of the type with one field of every tag the codec takes.
Message EveryField(Type type) {
  // Tags that the codec refuses at every probed size are skipped. For each kept tag, Filled probes
  // the sizes again, so each tag costs up to twice 513 round trips.
  Message message(type, kRequestId);
  for (unsigned tag = 0; tag <= UINT8_MAX; ++tag) {
    const auto asTag = static_cast<Tag>(tag);
    if (!AcceptedSizes(asTag).empty()) {
      message.Add(asTag, Filled(asTag, 'A'));
    }
  }
  return message;
}

std::vector<Seed> ProtocolSeeds() {
  std::vector<Seed> seeds;
  // Holds the types the known messages already use, so the every-field message is made only for
  // the remaining types.
  std::set<Type> covered;
  for (const auto& [name, message] : KnownMessages()) {
    // The seed's bytes are the encoded message, so it decodes as the same message.
    seeds.push_back({name, protocol::Encode(message)});
    covered.insert(message.type());
  }
  for (const Type type : TypesTheCodecKnows()) {
    if (!covered.contains(type)) {
      // A type numbered 40, for example, gives the file name "type-40-every-field".
      seeds.push_back({"type-" + std::to_string(static_cast<unsigned>(type)) + "-every-field",
                       protocol::Encode(EveryField(type))});
    }
  }
  // Known messages come first, then the every-field messages in ascending type order.
  return seeds;
}

std::vector<Seed> DiscoverySeeds() {
  const std::string wired = WiredRecord();
  const std::string wireless = WirelessRecord();
  Message unnamed; // no MAC: refused
  // The record carries an address and a device type but no Mac field, so the fuzzer also starts
  // from a record lacking one.
  unnamed.Add(Tag::Ip, std::string("\x7F\x00\x00\x17", 4)).AddI32(Tag::DeviceType, 0);
  // The two-camera reply also carries an Int2 field of 2 next to its two Camera records.
  return {
      {"reply-two-cameras", protocol::Encode(With(Type::DiscoverReply)
                                                 .Add(Tag::Camera, wired)
                                                 .Add(Tag::Camera, wireless)
                                                 .AddI32(Tag::Int2, 2))},
      {"record-wired", wired},
      {"record-wireless", wireless},
      {"record-without-mac", protocol::EncodeFields(unnamed.fields())},
  };
}

} // namespace

// The folder names match the fuzz targets protocol_fuzz and discovery_fuzz. Each call repeats all
// the probing, because only the carrier type is cached.
std::vector<SeedFolder> CodecSeeds() {
  return {{"protocol_fuzz", ProtocolSeeds()}, {"discovery_fuzz", DiscoverySeeds()}};
}

} // namespace qzr::fuzzseeds
