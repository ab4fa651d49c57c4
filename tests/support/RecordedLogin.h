#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "device/protocol/Login.h"
#include "device/protocol/Message.h"

// What a listener who recorded a login's datagrams can do with them offline:
// nothing that tests a password. With the right password as much as with a
// wrong one, the recorded KE2 opens no envelope, so no KE3 (and no session
// key) can be recomputed to hold against the recorded one.
namespace recorded_login {

namespace opaque = qzr::protocol::opaque;

// The login messages found in a recording.
struct Transcript {
  bool ke1 = false;
  std::optional<opaque::KE2> ke2;
  std::optional<opaque::KE3> ke3;
  std::optional<qzr::protocol::auth::Cost> cost;
  size_t sealed = 0; // sealed messages, both ways
};

inline Transcript Read(const std::vector<std::string>& datagrams) {
  using qzr::protocol::Tag;
  Transcript transcript;
  for (const std::string& datagram : datagrams) {
    const auto message = qzr::protocol::Decode(datagram);
    if (!message) {
      continue;
    }
    transcript.ke1 = transcript.ke1 || message->Find(Tag::Ke1) != nullptr;
    if (const auto ke2 = qzr::protocol::OpaqueField<opaque::KE2>(*message, Tag::Ke2)) {
      transcript.ke2 = ke2;
      transcript.cost = qzr::protocol::CostOf(*message);
    }
    if (const auto ke3 = qzr::protocol::OpaqueField<opaque::KE3>(*message, Tag::Ke3)) {
      transcript.ke3 = ke3;
    }
    if (message->type() == qzr::protocol::Type::Sealed) {
      ++transcript.sealed;
    }
  }
  return transcript;
}

// The recording holds a whole login of user to the camera mac, and no
// candidate password opens its envelope.
inline void ExpectNoGuessCanBeTested(const std::vector<std::string>& datagrams,
                                     const qzr::protocol::Mac& mac, const std::string& user,
                                     std::initializer_list<const char*> candidates) {
  const Transcript transcript = Read(datagrams);
  ASSERT_TRUE(transcript.ke1 && transcript.ke2 && transcript.ke3 && transcript.cost)
      << "the recording holds no whole login";
  for (const char* candidate : candidates) {
    SCOPED_TRACE(candidate);
    opaque::ClientState guess;
    ASSERT_TRUE(opaque::GenerateKE1(guess, opaque::ToBytes(candidate)));
    const auto outcome =
        opaque::GenerateKE3(guess, qzr::protocol::auth::LoginContext(mac, user, *transcript.cost),
                            {}, *transcript.ke2, qzr::protocol::auth::KsfOf(*transcript.cost));
    ASSERT_TRUE(std::holds_alternative<opaque::ClientError>(outcome));
    EXPECT_EQ(std::get<opaque::ClientError>(outcome), opaque::ClientError::EnvelopeRecoveryError);
  }
}

} // namespace recorded_login
