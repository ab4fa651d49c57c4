// Both sides' message parsing and the session's state machines: any bytes
// decode to a valid message or to nothing; a decoded message encodes back to
// the same bytes; the camera answers any decoded request, in clear or sealed
// into a logged-in session, without crashing and without a sealed message of
// the wrong kind opening; the agent's login takes any challenge and result;
// camera records parse or are refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Camera.h"
#include "Factory.h"
#include "device/protocol/Auth.h"
#include "device/protocol/Login.h"
#include "device/protocol/Message.h"
#include "device/protocol/Seal.h"

namespace {

using namespace qzr;

struct LoggedIn {
  camd::Camera camera;
  camd::Session session;
  std::optional<protocol::SealedSession> agent;
};

// A camera, and a session logged into it once: each input starts from copies.
const LoggedIn& Start() {
  static const LoggedIn start = [] {
    protocol::auth::Initialise();
    camd::Factory factory;
    factory.adminId = "admin";
    factory.adminPassword = "fuzzing";
    LoggedIn made{camd::Camera(camd::FactoryCamera(factory, 1, "127.0.0.21")), {}, {}};
    protocol::AgentLogin login("admin", made.camera.settings().mac);
    const auto challenge = made.camera.Handle(login.Start(1), made.session).reply;
    auto proof = login.Prove(challenge, "fuzzing", 2);
    const auto result = made.camera.Handle(std::get<protocol::Message>(proof), made.session).reply;
    made.agent.emplace(std::get<protocol::SealedSession>(login.Finish(result)));
    return made;
  }();
  return start;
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
  // In clear, to a camera with no session: requests that need no password
  // hashing, so that the fuzzer stays fast.
  if (message->type() != protocol::Type::LoginStart) {
    camd::Session fresh;
    start.camera.Handle(*message, fresh);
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
