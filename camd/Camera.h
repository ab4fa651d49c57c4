#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CameraSettings.h"
#include "device/protocol/Auth.h"
#include "device/protocol/Message.h"

// One camera's side of the protocol, without the network: it answers
// requests within a session, stages writes and applies them on restart.
namespace qzr::camd {

struct NetworkSettings {
  std::string address;
  std::string mask;
  std::string gateway;
};

// One client's conversation with the camera: a stream connection, or a run of
// datagrams that carry the same session token.
struct Session {
  bool authenticated = false;
  std::vector<std::pair<std::string, ParamValue>> staged;
  std::optional<NetworkSettings> stagedNetwork;
  // A login between its start and its proof.
  bool loginPending = false;
  bool userMatches = false;
  std::string user;
  protocol::auth::Nonce clientNonce{};
  protocol::auth::Nonce cameraNonce{};
};

struct Outcome {
  protocol::Message reply;
  bool failedLogin = false; // answer late: failed logins are slowed down
  bool restart = false;     // after answering, apply the session's writes and restart
};

class Camera {
public:
  explicit Camera(CameraSettings settings);

  Outcome Handle(const protocol::Message& request, Session& session) const;

  // Applies the session's staged writes in the order they came.
  void ApplyStaged(const Session& session);

  const CameraSettings& settings() const { return settings_; }
  // The camera's record in a discovery reply.
  std::string DiscoveryRecord() const;

private:
  Outcome LoginStart(const protocol::Message& request, Session& session) const;
  Outcome LoginProof(const protocol::Message& request, Session& session) const;
  Outcome GetParam(const protocol::Message& request, const Session& session) const;
  Outcome SetParam(const protocol::Message& request, Session& session) const;
  Outcome SetNetwork(const protocol::Message& request, Session& session) const;

  CameraSettings settings_;
  // Makes the challenge for an unknown user look like a real one.
  protocol::auth::Key decoySecret_{};
};

} // namespace qzr::camd
