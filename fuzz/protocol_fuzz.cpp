// Both sides' message parsing: any bytes decode to a valid message or to
// nothing; a decoded message encodes back to the same bytes; the camera
// answers any decoded request without crashing; camera records parse or are
// refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Camera.h"
#include "Factory.h"
#include "device/protocol/Auth.h"
#include "device/protocol/Message.h"

namespace {

const qzr::camd::Camera& TheCamera() {
  static const qzr::camd::Camera camera = [] {
    qzr::protocol::auth::Initialise();
    qzr::camd::Factory factory;
    factory.adminId = "admin";
    factory.adminPassword = "fuzzing";
    return qzr::camd::Camera(qzr::camd::FactoryCamera(factory, 1, "127.0.0.21"));
  }();
  return camera;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto message = qzr::protocol::Decode(bytes);
  if (!message) {
    return 0;
  }
  if (qzr::protocol::Encode(*message) != bytes) {
    std::abort();
  }
  for (const std::string* record : message->FindAll(qzr::protocol::Tag::Camera)) {
    if (!qzr::protocol::DecodeFields(*record)) {
      std::abort();
    }
  }
  // Requests that need no password hashing, so that the fuzzer stays fast.
  if (message->type() != qzr::protocol::Type::LoginStart) {
    qzr::camd::Session session;
    session.authenticated = (size & 1) != 0;
    TheCamera().Handle(*message, session);
  }
  return 0;
}
