// Both sides' message parsing and the session's state machines: any bytes
// decode to a valid message or to nothing; a decoded message encodes back to
// the same bytes; the camera answers any decoded request, in clear or sealed
// into a logged-in session, without crashing and without a sealed message of
// the wrong kind opening; the agent's login takes any challenge and result;
// camera records parse or are refused. Every OPAQUE message a field carries
// (KE1, KE2, KE3 and the registration's) parses only at its size, encodes
// back to the same bytes, and is taken by the side that receives it without
// a forged one ever completing a login. A busy camera's puzzles let no
// start go on whose solution was not made from one of them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Camera.h"
#include "Factory.h"
#include "admission/LoginPuzzles.h"
#include "device/protocol/Auth.h"
#include "device/protocol/Login.h"
#include "device/protocol/Message.h"
#include "device/protocol/Seal.h"

namespace {

using namespace qzr;

namespace opaque = protocol::opaque;

struct LoggedIn {
  camd::Camera camera;
  camd::Session session;
  std::optional<protocol::SealedSession> agent;
  // An OPAQUE client after its KE1 and a server after its KE2, for messages
  // of the step after (with the identity as key stretching: fast).
  opaque::ClientState client;
  opaque::ServerState server;
  std::optional<opaque::ClientRegistration> registration;
};

const opaque::Bytes kPassword = opaque::ToBytes("fuzzing");

// A camera, and a session logged into it once: each input starts from copies.
const LoggedIn& Start() {
  static const LoggedIn start = [] {
    protocol::auth::Initialise();
    camd::Factory factory;
    factory.adminId = "admin";
    factory.adminCredential =
        *protocol::auth::RegisterLocally("fuzzing", protocol::auth::kMinimumCost);
    LoggedIn made{camd::Camera(camd::FactoryCamera(factory, 1, "127.0.0.21")), {}, {}, {}, {}, {}};
    protocol::AgentLogin login("admin", made.camera.settings().mac);
    const auto challenge = made.camera.Handle(*login.Start(1, "fuzzing"), made.session).reply;
    auto proof = login.Prove(challenge, 2);
    const auto result = made.camera.Handle(std::get<protocol::Message>(proof), made.session).reply;
    made.agent.emplace(std::get<protocol::SealedSession>(login.Finish(result)));
    const auto ke1 = opaque::GenerateKE1(made.client, kPassword);
    const auto& admin = made.camera.settings().admin;
    opaque::GenerateKE2(made.server, {}, {}, admin.setup, admin.record,
                        opaque::ToBytes(protocol::auth::kCredentialIdentifier), *ke1);
    made.registration = opaque::CreateRegistrationRequest(kPassword);
    return made;
  }();
  return start;
}

// value holds a T exactly when it has T's size, and then reads back the same.
template <typename T> std::optional<T> Parsed(const std::string& value) {
  const opaque::Bytes bytes(value.begin(), value.end());
  auto parsed = opaque::Deserialize<T>(bytes);
  if (parsed.has_value() != (bytes.size() == T::kSize) ||
      (parsed && opaque::Serialize(*parsed) != bytes)) {
    std::abort();
  }
  return parsed;
}

// Each OPAQUE message the fields carry, to the side that takes it.
void OpaqueSteps(const protocol::Message& message, const LoggedIn& start) {
  const auto& admin = start.camera.settings().admin;
  for (const protocol::Field& field : message.fields()) {
    switch (field.tag) {
    case protocol::Tag::Ke1:
      if (const auto ke1 = Parsed<opaque::KE1>(field.value)) {
        opaque::ServerState server;
        opaque::GenerateKE2(server, {}, {}, admin.setup, admin.record,
                            opaque::ToBytes(protocol::auth::kCredentialIdentifier), *ke1);
      }
      break;
    case protocol::Tag::Ke2:
      if (const auto ke2 = Parsed<opaque::KE2>(field.value)) {
        const auto finish =
            opaque::GenerateKE3(start.client, {}, {}, *ke2, opaque::ksf::Ksf::Identity());
        if (std::holds_alternative<opaque::ClientFinish>(finish)) {
          std::abort(); // a KE2 nobody made from the record proved the server
        }
      }
      break;
    case protocol::Tag::Ke3:
      if (const auto ke3 = Parsed<opaque::KE3>(field.value);
          ke3 && opaque::ServerFinish(start.server, *ke3)) {
        std::abort(); // a KE3 nobody made from the password proved the client
      }
      break;
    case protocol::Tag::RegistrationRequest:
      if (const auto request = Parsed<opaque::RegistrationRequest>(field.value)) {
        opaque::CreateRegistrationResponse(*request, admin.setup.server_public_key,
                                           opaque::ToBytes("x"), admin.setup.oprf_seed);
      }
      break;
    case protocol::Tag::RegistrationResponse:
      if (const auto response = Parsed<opaque::RegistrationResponse>(field.value)) {
        opaque::FinalizeRegistrationRequest(kPassword, start.registration->blind, *response, {},
                                            opaque::ksf::Ksf::Identity());
      }
      break;
    case protocol::Tag::RegistrationRecord:
      Parsed<opaque::RegistrationRecord>(field.value);
      break;
    default:
      break;
    }
  }
}

// The puzzles of a camera that sees many starts at one moment: it asks a
// puzzle of every start.
bool PassesABusyCamerasPuzzles(const protocol::Message& start, const protocol::Mac& mac) {
  using Clock = camd::admission::LoginPuzzles::Clock;
  static const Clock::time_point busy = Clock::now();
  static camd::admission::LoginPuzzles puzzles(mac, busy);
  static const bool warmed = [&] {
    for (int i = 0; i < 16; ++i) {
      puzzles.Screen(start, asio::ip::address_v4::loopback(), busy);
    }
    return true;
  }();
  (void)warmed;
  return puzzles.Screen(start, asio::ip::address_v4::loopback(), busy).verdict !=
         camd::admission::LoginPuzzles::Verdict::Puzzle;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto message = protocol::Decode(bytes);
  if (!message) {
    return 0;
  }
  if (protocol::Encode(*message) != bytes) {
    std::abort();
  }
  for (const std::string* record : message->FindAll(protocol::Tag::Camera)) {
    if (!protocol::DecodeFields(*record)) {
      std::abort();
    }
  }
  const LoggedIn& start = Start();
  OpaqueSteps(*message, start);
  // The stored credential's text form.
  protocol::auth::ParseCredential(bytes);
  // In clear, to a camera with no session (the camera runs no key
  // stretching: a login start is cheap for it).
  {
    camd::Session fresh;
    start.camera.Handle(*message, fresh);
  }
  if (message->type() == protocol::Type::LoginStart &&
      PassesABusyCamerasPuzzles(*message, start.camera.settings().mac)) {
    std::abort(); // a solution forged without the camera's key
  }
  // Into the logged-in session as it stands: a message the agent did not seal
  // must never open.
  camd::Session session = start.session;
  const camd::Outcome unsealed = start.camera.Handle(*message, session);
  if (message->type() == protocol::Type::Sealed && !unsealed.refusedSealed) {
    std::abort();
  }
  // Sealed by the agent: the camera's logged-in handling of any request.
  auto agent = start.agent;
  session = start.session;
  if (const auto sealed = agent->Seal(*message)) {
    const camd::Outcome outcome = start.camera.Handle(*sealed, session);
    if (message->type() != protocol::Type::Sealed && outcome.refusedSealed) {
      std::abort();
    }
  }
  // The agent's login, given this message as the camera's result.
  protocol::AgentLogin login("admin", start.camera.settings().mac);
  login.Finish(*message);
  return 0;
}
