#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CameraSettings.h"
#include "device/protocol/Auth.h"
#include "device/protocol/Message.h"
#include "device/protocol/Seal.h"

// One camera's side of the protocol, without the network: it answers
// requests within a session, stages the writes of one apply attempt and
// applies them on restart, all or none.
namespace qzr::camd {

struct NetworkSettings {
  std::string address;
  std::string mask;
  std::string gateway;
};

// The writes of one apply attempt, in the order they came. A new password
// arrives as a registration: the seed and key pair the camera answered its
// start with, then the record the agent made.
struct StagedWrites {
  std::vector<std::pair<std::string, ParamValue>> params;
  std::optional<NetworkSettings> network;
  std::optional<protocol::opaque::ServerSetup> registering;
  std::optional<protocol::auth::Credential> credential;

  bool empty() const { return params.empty() && !network && !credential; }
  void clear();
};

// A login between its KE2 and its KE3.
struct PendingLogin {
  protocol::opaque::ServerState state;
  bool userKnown = false;
};

// One client's conversation with the camera: a stream connection, or a run of
// datagrams. Logged in once it has a sealed session.
struct Session {
  std::optional<PendingLogin> pending;
  std::optional<protocol::SealedSession> sealed;
  StagedWrites staged;
  protocol::Message lastReply; // the last sealed answer, for a retransmission

  bool loggedIn() const { return sealed.has_value(); }
  // Forgets the login and everything staged.
  void Reset();
};

// What a message did to the login throttle: a KE2 answered (one password
// guess, counted as failed until its KE3 proves the password), a KE3 that
// proved nothing, or a login completed.
enum class LoginEnd { None, Offered, Failed, Succeeded };

struct Outcome {
  Outcome() = default;
  Outcome(protocol::Message answer) : reply(std::move(answer)) {} // NOLINT: a plain answer

  protocol::Message reply;
  LoginEnd login = LoginEnd::None;           // for the camera's login throttle
  bool refusedSealed = false;                // a sealed message that did not open
  std::optional<CameraSettings> restartWith; // after answering: adopt and restart
};

class Camera {
public:
  // save keeps the settings a restart is about to adopt; false refuses the
  // restart. locked: the camera's stored settings could not be read, so it
  // takes no login until they are repaired.
  explicit Camera(CameraSettings settings, bool locked = false);

  void SaveWith(std::function<bool(const CameraSettings&)> save) { save_ = std::move(save); }

  Outcome Handle(const protocol::Message& request, Session& session) const;
  // Adopts settings that a restart applied.
  void Adopt(CameraSettings settings) { settings_ = std::move(settings); }

  const CameraSettings& settings() const { return settings_; }
  bool locked() const { return locked_; }
  // The camera's record in a discovery reply.
  std::string DiscoveryRecord() const;

private:
  Outcome HandleClear(const protocol::Message& request, Session& session) const;
  Outcome HandleSealed(const protocol::Message& request, Session& session) const;
  protocol::Message Answer(const protocol::Message& inner, Session& session,
                           Outcome& outcome) const;
  Outcome LoginStart(const protocol::Message& request, Session& session) const;
  Outcome LoginProof(const protocol::Message& request, Session& session) const;
  protocol::Message GetParam(const protocol::Message& request, const Session& session) const;
  protocol::Message SetParam(const protocol::Message& request, Session& session) const;
  protocol::Message SetNetwork(const protocol::Message& request, Session& session) const;
  protocol::Message Restart(const protocol::Message& request, Session& session,
                            Outcome& outcome) const;
  protocol::Message AttemptReply(const protocol::Message& request) const;
  protocol::Message RegistrationStart(const protocol::Message& request, Session& session) const;
  protocol::Message RegistrationUpload(const protocol::Message& request, Session& session) const;

  CameraSettings settings_;
  bool locked_ = false;
  std::function<bool(const CameraSettings&)> save_;
  // Answers a login for an unknown ID as if it were registered.
  protocol::opaque::RegistrationRecord fakeRecord_;
};

} // namespace qzr::camd
