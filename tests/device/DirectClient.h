#pragma once

#include <optional>
#include <string>
#include <variant>

#include "Camera.h"
#include "device/protocol/Login.h"
#include "device/protocol/Seal.h"

// The agent's side of the protocol talking to a Camera directly, without a
// network: logs in, then seals what it asks and opens what it gets.
class DirectClient {
public:
  explicit DirectClient(const qzr::camd::Camera& camera, qzr::camd::Session& session)
      : camera_(camera), session_(session) {}

  // Logs in; nothing on success, else why not.
  std::optional<qzr::protocol::LoginFailure> LogIn(const std::string& user,
                                                   const std::string& password) {
    qzr::protocol::AgentLogin login(user, camera_.settings().mac);
    lastChallenge = camera_.Handle(*login.Start(Next(), password), session_);
    auto proof = login.Prove(lastChallenge.reply, Next());
    if (const auto* failure = std::get_if<qzr::protocol::LoginFailure>(&proof)) {
      return *failure;
    }
    lastLogin = camera_.Handle(std::get<qzr::protocol::Message>(proof), session_);
    auto sealed = login.Finish(lastLogin.reply);
    if (const auto* failure = std::get_if<qzr::protocol::LoginFailure>(&sealed)) {
      return *failure;
    }
    sealed_.emplace(std::move(std::get<qzr::protocol::SealedSession>(sealed)));
    return std::nullopt;
  }

  // Changes the password by a registration within the session; the
  // camera's answer to the upload, or nothing when the registration failed
  // before it.
  std::optional<qzr::protocol::Message> Register(const std::string& password) {
    qzr::protocol::AgentRegistration registration;
    const auto reply = Ask(*registration.Start(Next(), password));
    if (!reply) {
      return std::nullopt;
    }
    auto upload = registration.Finish(*reply, Next());
    if (std::holds_alternative<qzr::protocol::LoginFailure>(upload)) {
      return reply; // the camera's refusal
    }
    return Ask(std::get<qzr::protocol::Message>(upload));
  }

  // The sealed form of the next request.
  qzr::protocol::Message Seal(const qzr::protocol::Message& inner) { return *sealed_->Seal(inner); }

  // Asks within the session; the opened answer, or nothing.
  std::optional<qzr::protocol::Message> Ask(const qzr::protocol::Message& inner) {
    lastOutcome = camera_.Handle(Seal(inner), session_);
    return sealed_->Open(lastOutcome.reply).message;
  }

  qzr::protocol::Message Write(const std::string& name, const qzr::camd::ParamValue& value) {
    qzr::protocol::Message request(qzr::protocol::Type::SetParam, Next());
    request.Add(qzr::protocol::Tag::Name, name);
    if (const auto* number = std::get_if<int32_t>(&value)) {
      request.AddI32(qzr::protocol::Tag::Int, *number);
    } else {
      request.Add(qzr::protocol::Tag::Str, std::get<std::string>(value));
    }
    return request;
  }

  uint32_t Next() { return ++requestId_; }

  qzr::camd::Outcome lastChallenge;
  qzr::camd::Outcome lastLogin;
  qzr::camd::Outcome lastOutcome;

private:
  const qzr::camd::Camera& camera_;
  qzr::camd::Session& session_;
  std::optional<qzr::protocol::SealedSession> sealed_;
  uint32_t requestId_ = 0;
};
