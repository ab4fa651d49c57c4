// The camera's session without the network: who may log in, which sealed
// messages open, and which writes a restart applies.
#include <gtest/gtest.h>

#include <sodium.h>

#include "Camera.h"
#include "DirectClient.h"
#include "Factory.h"
#include "TestFactory.h"
#include "device/protocol/DeviceFacts.h"

namespace {

using namespace qzr::camd;
using namespace qzr::protocol;

// The password every camera from Wireless() is registered with by default; TestFactory caches each
// registered password, so reusing this one keeps the slow registration to one run per test
// program.
const char* kPassword = "s3cretpw";

CameraSettings Wireless(const char* password = kPassword) {
  Factory factory = TestFactory(password);
  factory.wlanWepKey = "abcde";
  factory.mask = "255.255.255.0";
  factory.gateway = "10.0.0.1";
  return FactoryCamera(factory, 1, "10.0.0.21");
}

class SessionTest : public testing::Test {};

TEST_F(SessionTest, LoginsAcceptTheRightAccountAndRefuseEverythingElse) {
  const CameraSettings plain = Wireless();
  // Impostors at the camera's MAC: one registered with another password, one
  // holding the stolen record without the OPRF seed it was made with, one
  // with record and seed but not the camera's private key.
  const CameraSettings otherPassword = Wireless("guessed1");
  // Keeps plain's record but takes the OPRF seed from otherPassword, so the record is right and
  // the seed it was made with is not.
  CameraSettings recordOnly = plain;
  recordOnly.admin.setup.oprf_seed = otherPassword.admin.setup.oprf_seed;
  // Keeps plain's record and seed but takes the other camera's private key; the expected failure
  // is CameraNotProven, not Rejected, so the client notices this at the camera's proof rather than
  // as a wrong password.
  CameraSettings noPrivateKey = plain;
  noPrivateKey.admin.setup.server_private_key = otherPassword.admin.setup.server_private_key;
  // The three cost cases keep the right record and password but change only the cost: one pass
  // under the floor, one KiB under the floor, or the maximum passes with twice the maximum memory;
  // each expects CostOutOfBounds rather than Rejected.
  CameraSettings cheap = Wireless();
  cheap.admin.cost = {auth::kMinimumCost.passes - 1, auth::kMinimumCost.memoryKiB};
  CameraSettings thin = Wireless();
  thin.admin.cost = {auth::kMinimumCost.passes, auth::kMinimumCost.memoryKiB - 1};
  CameraSettings dear = Wireless();
  dear.admin.cost = {auth::kMaximumCost.passes, auth::kMaximumCost.memoryKiB * 2};
  // One row per login attempt; locked builds the camera locked, and an empty expected means the
  // login must succeed.
  const struct {
    const char* name;
    const CameraSettings* camera;
    bool locked;
    const char* user;
    const char* password;
    std::optional<LoginFailure> expected;
  } cases[] = {
      {"right", &plain, false, "admin", kPassword, std::nullopt},
      {"wrong password", &plain, false, "admin", "s3cretpx", LoginFailure::Rejected},
      {"unknown ID", &plain, false, "root", kPassword, LoginFailure::Rejected},
      {"impostor with another password", &otherPassword, false, "admin", kPassword,
       LoginFailure::Rejected},
      {"impostor with the record only", &recordOnly, false, "admin", kPassword,
       LoginFailure::Rejected},
      {"impostor without the private key", &noPrivateKey, false, "admin", kPassword,
       LoginFailure::CameraNotProven},
      {"passes below the floor", &cheap, false, "admin", kPassword, LoginFailure::CostOutOfBounds},
      {"memory below the floor", &thin, false, "admin", kPassword, LoginFailure::CostOutOfBounds},
      {"cost above the maximum", &dear, false, "admin", kPassword, LoginFailure::CostOutOfBounds},
      {"locked camera", &plain, true, "admin", kPassword, LoginFailure::Locked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh camera and session, so no failure or login from an earlier case
    // carries into the next.
    const Camera camera(*c.camera, c.locked);
    Session session;
    DirectClient client(camera, session);
    EXPECT_EQ(client.LogIn(c.user, c.password), c.expected);
    // The session must be logged in exactly when no failure was expected.
    EXPECT_EQ(session.loggedIn(), !c.expected.has_value());
  }
}

// Each answered start lets its asker test one password: it counts as a
// failure until a valid KE3 completes its login. A KE3 that names no login
// costs nothing.
TEST_F(SessionTest, EveryAnsweredStartCountsUntilItsLoginCompletes) {
  const Camera camera(Wireless());
  Session session;
  DirectClient client(camera, session);
  // A wrong password still has its start answered, which is what lets it count as one guess.
  EXPECT_EQ(client.LogIn("admin", "wrongpw"), LoginFailure::Rejected);
  EXPECT_EQ(client.lastChallenge.login, LoginEnd::Offered);
  EXPECT_FALSE(session.pending.has_value() && session.loggedIn());
  // A KE3 of 64 bytes of 0x01 under request id 9: the first copy ends the login left pending by
  // the wrong password and counts as Failed; the second finds no pending login and counts as None.
  Message forged(Type::LoginProof, 9);
  forged.Add(Tag::Ke3, std::string(64, '\x01'));
  EXPECT_EQ(camera.Handle(forged, session).login, LoginEnd::Failed); // ends the pending login
  EXPECT_EQ(camera.Handle(forged, session).login, LoginEnd::None);   // names none
  EXPECT_FALSE(session.loggedIn());
  // The same client and session still log in with the right password, and this time the answered
  // start completes as Succeeded.
  ASSERT_EQ(client.LogIn("admin", kPassword), std::nullopt);
  EXPECT_EQ(client.lastChallenge.login, LoginEnd::Offered);
  EXPECT_EQ(client.lastLogin.login, LoginEnd::Succeeded);
}

// What a listener records of a login (KE1, KE2, KE3) tests no guess: even
// the right password, tried with everything the transcript holds, neither
// opens the envelope nor gives the recorded KE3, exactly as a wrong one.
TEST_F(SessionTest, ARecordedLoginTestsNoGuess) {
  const Camera camera(Wireless());
  Session session;
  DirectClient client(camera, session);
  ASSERT_EQ(client.LogIn("admin", kPassword), std::nullopt);
  // The challenge reply of a completed login holds the KE2 and the cost, which is what a listener
  // would have recorded.
  const Message& challenge = client.lastChallenge.reply;
  const auto ke2 = OpaqueField<opaque::KE2>(challenge, Tag::Ke2);
  const auto cost = CostOf(challenge);
  ASSERT_TRUE(ke2 && cost);
  for (const char* candidate : {kPassword, "wrongpw"}) {
    SCOPED_TRACE(candidate);
    // The listener's best: its own KE1 state for the candidate, answered by
    // the recorded KE2.
    opaque::ClientState guess;
    // A fresh KE1 for the candidate uses its own blinding, while the recorded KE2 answers the real
    // client's blinded element, so the recorded evaluation cannot be unblinded correctly here even
    // for the right password.
    ASSERT_TRUE(opaque::GenerateKE1(guess, opaque::ToBytes(candidate)));
    // The login context is built exactly as for the real login, from the camera's MAC, the ID and
    // the recorded cost, so only the password guess differs.
    const auto outcome =
        opaque::GenerateKE3(guess, auth::LoginContext(camera.settings().mac, "admin", *cost), {},
                            *ke2, auth::KsfOf(*cost));
    // Both candidates must end in the same EnvelopeRecoveryError, so the outcome tells the right
    // password from the wrong one in no way.
    ASSERT_TRUE(std::holds_alternative<opaque::ClientError>(outcome));
    EXPECT_EQ(std::get<opaque::ClientError>(outcome), opaque::ClientError::EnvelopeRecoveryError);
  }
}

// Each case breaks one sealed SetParam; none may open, and none may stage.
TEST_F(SessionTest, OnlyTheNextMessageOfThisSessionOpens) {
  const Camera camera(Wireless());
  // A camera identical to the first except for one flipped bit in the last MAC byte, so it shares
  // the credential but not the identity.
  const Camera otherCamera([] {
    CameraSettings settings = Wireless();
    settings.mac[5] ^= 1;
    return settings;
  }());
  // Rebuilds the message with the same type, request id and fields in the same order, passing only
  // the Box field's value through change.
  const auto tampered = [](Message message, const std::function<void(std::string&)>& change) {
    Message copy(message.type(), message.requestId());
    for (const Field& field : message.fields()) {
      std::string value = field.value;
      if (field.tag == Tag::Box) {
        change(value);
      }
      copy.Add(field.tag, value);
    }
    return copy;
  };
  // Declared outside the cases so the replayed case can hand its first message to the camera under
  // the very session the loop then tests.
  Session session;
  const struct {
    const char* name;
    std::function<Message(DirectClient& client, DirectClient& other)> make;
  } cases[] = {
      {"replayed",
       [&](DirectClient& client, DirectClient&) {
         // The first write is accepted, then a LoginStateRequest moves the session on; unlike the
         // immediate repeat in the next test, first is sent again after another message has been
         // taken.
         Message first = client.Seal(client.Write("WlanChannel", 3));
         camera.Handle(first, session);
         client.Ask(Message(Type::LoginStateRequest, client.Next()));
         return first;
       }},
      {"reordered",
       [](DirectClient& client, DirectClient&) {
         // Sealing the write for 3 uses up its place in the order even though it is never sent, so
         // the write for 4 arrives out of turn.
         client.Seal(client.Write("WlanChannel", 3)); // never sent
         return client.Seal(client.Write("WlanChannel", 4));
       }},
      {"forged",
       [&](DirectClient& client, DirectClient&) {
         // Flips one bit in the middle byte of the sealed box, so it no longer authenticates.
         return tampered(client.Seal(client.Write("WlanChannel", 3)),
                         [](std::string& box) { box[box.size() / 2] ^= 0x20; });
       }},
      {"truncated",
       [&](DirectClient& client, DirectClient&) {
         // Drops the box's last byte.
         return tampered(client.Seal(client.Write("WlanChannel", 3)),
                         [](std::string& box) { box.resize(box.size() - 1); });
       }},
      {"other session's",
       [](DirectClient&, DirectClient& other) {
         // other is logged into the same camera but in otherSession, so its message is sealed
         // under that session's keys, not this one's.
         return other.Seal(other.Write("WlanChannel", 3));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session per case, since the replayed case has already moved the old one on.
    session = Session();
    Session otherSession;
    DirectClient client(camera, session);
    DirectClient other(camera, otherSession);
    ASSERT_EQ(client.LogIn("admin", kPassword), std::nullopt);
    ASSERT_EQ(other.LogIn("admin", kPassword), std::nullopt);
    const Message broken = c.make(client, other);
    // The staged count is taken just before the broken message, so any staging it caused would
    // show as a difference.
    const size_t staged = session.staged.params.size();
    const Outcome outcome = camera.Handle(broken, session);
    EXPECT_TRUE(outcome.refusedSealed);
    EXPECT_EQ(session.staged.params.size(), staged);
  }
  // Another camera's message: the same session keys cannot exist there, and
  // a camera without the session refuses it.
  session = Session();
  // This login makes session keys on camera only; otherCamera is handed an empty session and has
  // none to open the message with.
  DirectClient client(camera, session);
  ASSERT_EQ(client.LogIn("admin", kPassword), std::nullopt);
  Session elsewhere;
  EXPECT_TRUE(
      otherCamera.Handle(client.Seal(client.Write("WlanChannel", 3)), elsewhere).refusedSealed);
}

TEST_F(SessionTest, ARepeatedMessageIsAnsweredAgainButDoneOnce) {
  const Camera camera(Wireless());
  Session session;
  DirectClient client(camera, session);
  ASSERT_EQ(client.LogIn("admin", kPassword), std::nullopt);
  // The same sealed bytes go to the camera twice.
  const Message write = client.Seal(client.Write("WlanChannel", 3));
  const Outcome first = camera.Handle(write, session);
  const Outcome again = camera.Handle(write, session);
  EXPECT_FALSE(again.refusedSealed);
  // The repeat is answered with exactly the same encoded reply, while the staged count shows the
  // write was applied only once.
  EXPECT_EQ(Encode(again.reply), Encode(first.reply));
  EXPECT_EQ(session.staged.params.size(), 1U);
}

class AttemptTest : public SessionTest {
protected:
  // Members are built in declaration order, so camera_ and session_ exist before client_ takes
  // references to them.
  AttemptTest() : camera_(Wireless()), client_(camera_, session_) {
    // Saving is replaced by capturing the settings in saved_ and reporting success, so tests can
    // see what a restart would write without touching a disk.
    camera_.SaveWith([this](const CameraSettings& settings) {
      saved_ = settings;
      return true;
    });
  }
  // Every AttemptTest starts with the client logged in on session_.
  void SetUp() override { ASSERT_EQ(client_.LogIn("admin", kPassword), std::nullopt); }

  std::optional<Message> Write(const std::string& name, const ParamValue& value) {
    return client_.Ask(client_.Write(name, value));
  }
  // Sends a Restart carrying the attempt identifier's raw bytes (default {7}), keeps the reply for
  // tests that read its reason, and returns the settings the camera would restart with, empty when
  // it refused.
  std::optional<CameraSettings> Restart(const AttemptId& attempt = AttemptId{7}) {
    Message restart(Type::Restart, client_.Next());
    restart.AddI32(Tag::Int, 1)
        .AddI32(Tag::Int2, 0)
        .Add(Tag::Attempt,
             std::string(reinterpret_cast<const char*>(attempt.data()), attempt.size()));
    lastReply_ = client_.Ask(restart);
    return client_.lastOutcome.restartWith;
  }
  // True only for a reply that exists and has Ok status; a missing reply counts as not Ok.
  static bool Ok(const std::optional<Message>& reply) {
    return reply && reply->Status() == StatusCode::Ok;
  }

  Camera camera_;
  Session session_;
  DirectClient client_;
  std::optional<CameraSettings> saved_;
  std::optional<Message> lastReply_;
};

TEST_F(AttemptTest, ARefusedWriteDiscardsTheAttemptAndOnlyTheRetryIsApplied) {
  ASSERT_TRUE(Ok(client_.Register("newpass1")));
  ASSERT_TRUE(Ok(Write("SysAdminID", std::string("keeper"))));
  const auto refused = Write("SysIPAddress", std::string("10.0.0.256"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Status(), StatusCode::InvalidValue);
  // The refusal empties everything staged, including the registration and the admin ID staged
  // before it.
  EXPECT_TRUE(session_.staged.empty());
  // The retry leaves the password out.
  ASSERT_TRUE(Ok(Write("SysIPAddress", std::string("10.0.0.77"))));
  const auto applied = Restart();
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->address, "10.0.0.77");
  // The admin ID and the credential are still the camera's current ones, so neither the discarded
  // registration nor the "keeper" write reached the restart.
  EXPECT_EQ(applied->adminId, "admin");
  EXPECT_EQ(auth::CredentialText(applied->admin), auth::CredentialText(camera_.settings().admin));
  EXPECT_EQ(saved_->address, "10.0.0.77"); // saved before it is adopted
}

// A new password is a registration within the session, under a seed and key
// pair of the camera's own, staged until the restart: before it the old
// password logs in, after it only the new one.
TEST_F(AttemptTest, APasswordChangeIsARegistrationAppliedAtRestart) {
  // A password sent as an ordinary parameter is refused; only a registration can change it.
  const auto refused = Write("SysAdminPassword", std::string("newpass1"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Status(), StatusCode::Refused);
  // A registration record of the right size, filled with 0x02, sent while no registration has
  // started.
  Message stray(Type::RegistrationUpload, client_.Next());
  stray.Add(Tag::RegistrationRecord, std::string(opaque::RegistrationRecord::kSize, '\x02'));
  EXPECT_EQ(client_.Ask(stray)->Status(), StatusCode::Malformed); // no registration under way
  ASSERT_TRUE(Ok(client_.Register("newpass1")));
  {
    Session other;
    // While the new registration is only staged, a separate session still logs in with the old
    // password.
    EXPECT_EQ(DirectClient(camera_, other).LogIn("admin", kPassword), std::nullopt);
  }
  const auto applied = Restart();
  ASSERT_TRUE(applied);
  // The new credential has its own OPRF seed and server key pair, not the old camera's, and keeps
  // the old cost.
  EXPECT_NE(applied->admin.setup.oprf_seed, camera_.settings().admin.setup.oprf_seed);
  EXPECT_NE(applied->admin.setup.server_public_key,
            camera_.settings().admin.setup.server_public_key);
  EXPECT_EQ(applied->admin.cost, camera_.settings().admin.cost);
  // A camera built from the applied settings stands in for the camera after its restart.
  const Camera restarted(*applied);
  for (const auto& [password, expected] :
       {std::pair<const char*, std::optional<LoginFailure>>{"newpass1", std::nullopt},
        {kPassword, LoginFailure::Rejected}}) {
    Session session;
    EXPECT_EQ(DirectClient(restarted, session).LogIn("admin", password), expected) << password;
  }
}

TEST_F(AttemptTest, ANewLoginAndAnAbandonEachDiscardWhatWasStaged) {
  ASSERT_TRUE(Ok(Write("SysAdminID", std::string("keeper"))));
  // A new login on the same session drops what was staged under the earlier one.
  ASSERT_EQ(client_.LogIn("admin", kPassword), std::nullopt);
  EXPECT_TRUE(session_.staged.empty());
  ASSERT_TRUE(Ok(Write("SysAdminID", std::string("keeper"))));
  // Abandon likewise empties the staged writes.
  ASSERT_TRUE(Ok(client_.Ask(Message(Type::Abandon, client_.Next()))));
  EXPECT_TRUE(session_.staged.empty());
}

// The reason column is a phrase the refusal's reason must contain.
TEST_F(AttemptTest, SettingsTheCameraCouldNotUseAreRefusedWithTheirReasonAndNothingApplies) {
  const struct {
    const char* address;
    const char* mask;
    const char* gateway;
    const char* reason;
  } cases[] = {
      {"10.0.0.0", "255.255.255.0", "", "network or broadcast"},
      {"10.0.0.255", "255.255.255.0", "", "network or broadcast"},
      {"10.0.0.7", "255.0.255.0", "", "subnet mask"},
      {"10.0.0.7", "255.255.255.255", "", "subnet mask"},
      {"224.0.0.7", "255.255.255.0", "", "cannot be given"},
      {"10.0.0.7", "255.255.255.0", "10.0.1.1", "gateway"},
      {"10.0.0.7", "255.255.255.0", "10.0.0.7", "gateway"},
  };
  // Each case begins from an empty stage, because the previous refusal emptied it, as the check at
  // the end of the loop confirms.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address + std::string("/") + c.mask + " via " + c.gateway);
    ASSERT_TRUE(Ok(Write("SysIPAddress", std::string(c.address))));
    ASSERT_TRUE(Ok(Write("SysSubnetMask", std::string(c.mask))));
    ASSERT_TRUE(Ok(Write("SysDefaultGateway", std::string(c.gateway))));
    // The restart is refused, its reply carries the reason, and saved_ stays empty, so nothing was
    // written.
    EXPECT_FALSE(Restart());
    ASSERT_TRUE(lastReply_ && lastReply_->Find(Tag::Reason));
    EXPECT_NE(lastReply_->Find(Tag::Reason)->find(c.reason), std::string::npos);
    EXPECT_FALSE(saved_);
    EXPECT_TRUE(session_.staged.empty());
  }
  // The same check guards the repair path's one write.
  Message network(Type::SetNetwork, client_.Next());
  network.Add(Tag::TextIp, "10.0.0.7")
      .Add(Tag::TextMask, "255.255.255.0")
      .Add(Tag::TextGateway, "10.9.0.1");
  const auto reply = client_.Ask(network);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Status(), StatusCode::InvalidValue);
  EXPECT_NE(reply->Find(Tag::Reason)->find("gateway"), std::string::npos);
}

TEST_F(AttemptTest, AnAppliedAttemptIsProvenToWhoeverKnowsItsIdentifier) {
  const AttemptId attempt{1, 2, 3};
  // The restart records attempt {1, 2, 3}, and adopting the saved settings stands in for the
  // camera after its restart.
  ASSERT_TRUE(Restart(attempt));
  camera_.Adopt(*saved_);
  // Asks as a stranger with a fresh, empty session: the query carries only the 16-byte
  // auth::Handle of the identifier and a fresh 32-byte nonce, never the identifier itself.
  const auto ask = [&](const AttemptId& id) {
    const auto handle = auth::Handle(id.data(), id.size());
    const auth::Nonce nonce = auth::RandomNonce();
    Message query(Type::AttemptQuery, 5);
    query.Add(Tag::Attempt, std::string(reinterpret_cast<const char*>(handle.data()), 16))
        .Add(Tag::Nonce, std::string(reinterpret_cast<const char*>(nonce.data()), 32));
    Session anyone;
    const Message reply = camera_.Handle(query, anyone).reply;
    // HMAC-SHA-256 of the nonce under the identifier, computed here.
    std::array<uint8_t, crypto_auth_hmacsha256_BYTES> expected{};
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, id.data(), id.size());
    crypto_auth_hmacsha256_update(&state, nonce.data(), nonce.size());
    crypto_auth_hmacsha256_final(&state, expected.data());
    const std::string* proof = reply.Find(Tag::Proof);
    // The answer counts only if its state is 1 and its proof is the HMAC computed here, which
    // needs the identifier as the key.
    return reply.I32(Tag::State) == 1 && proof != nullptr &&
           *proof == std::string(reinterpret_cast<const char*>(expected.data()), 32);
  };
  EXPECT_TRUE(ask(attempt));
  // An identifier the camera never applied must not yield that proof.
  EXPECT_FALSE(ask(AttemptId{9}));
}

TEST_F(AttemptTest, SecretsTravelOnlySealedAndAreNeverEchoed) {
  const std::string password = "n3wpass!";
  const std::string key = "9f8e7d6c5b4a39281706f5e4d3";
  std::vector<Message> wire;
  // Records both the sealed request and the camera's reply of each exchange, which is all that
  // crosses the wire.
  const auto send = [&](const Message& inner) {
    const Message sealed = client_.Seal(inner);
    wire.push_back(sealed);
    const Outcome outcome = camera_.Handle(sealed, session_);
    wire.push_back(outcome.reply);
  };
  send(client_.Write("SysAdminPassword", password)); // refused: a password is never sent
  send(client_.Write("WlanWEPKeyHEX", key));
  // The key with "zz" appended is not hex, so it is refused; because the key is a prefix of that
  // value, the search for the key below also catches any echo of the longer value in the refusal's
  // reason.
  send(client_.Write("WlanWEPKeyHEX", key + "zz")); // refused: the reason must not echo it
  for (const Message& message : wire) {
    // Neither secret may appear anywhere in the encoded bytes of any request or reply.
    const std::string bytes = Encode(message);
    EXPECT_EQ(bytes.find(password), std::string::npos);
    EXPECT_EQ(bytes.find(key), std::string::npos);
  }
}

} // namespace
