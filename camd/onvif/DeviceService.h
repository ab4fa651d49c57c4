#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "Auth.h"
#include "CameraSettings.h"
#include "Http.h"
#include "Quirks.h"
#include "Soap.h"

// One camera's ONVIF device service (with the little of the media service
// that clients call on connect): it reads a request, checks its
// credentials and answers, without the network.
namespace qzr::camd::onvif {

// What the ONVIF face may see and do of its camera: the very settings the
// QZR face serves, saved the same way.
class CameraDoor {
public:
  virtual ~CameraDoor() = default;
  virtual const CameraSettings& Settings() const = 0;
  // Saves next; false when it cannot be saved.
  virtual bool Save(const CameraSettings& next) = 0;
  // Puts saved settings in effect at once.
  virtual void Adopt(const CameraSettings& next) = 0;
  // Restarts the camera with saved settings, as the QZR Restart does.
  virtual void Restart(const CameraSettings& next) = 0;
};

struct ServiceOptions {
  Schemes schemes = Schemes::Both;
  std::chrono::seconds clockOffset{0};
  // Until a user is created (through either face), the camera has no user
  // and gives full access; once one is, never again.
  bool factoryState = false;
  uint16_t httpPort = 80;
  uint16_t httpsPort = 0; // 0: no HTTPS
  std::chrono::milliseconds bootDelay{2000};
  Quirks quirks;
};

enum class Transport { Http, Https };

struct Ipv4Config {
  std::string address;
  std::string mask;
  std::string gateway; // empty: none
};

// An answer, and what to do once it has been sent.
struct Reply {
  http::Response response;
  std::function<void()> after;
  bool guessFailed = false;   // wrong credentials: the login throttle counts it
  bool proofAccepted = false; // credentials that prove the account
  bool drop = false;          // the connection ends without the answer
};

class DeviceService {
public:
  DeviceService(CameraDoor& camera, const ServiceOptions& options);

  Reply Handle(const http::Request& request, Transport transport);

  // Whether a request carries credentials (and so waits its turn behind
  // earlier wrong ones).
  static bool CarriesCredentials(const http::Request& request);

  // The camera's clock: the host's, moved by the offset.
  SystemClock::time_point Now() const { return SystemClock::now() + options_.clockOffset; }

  // Forgets what SetNetworkInterfaces left for the next reboot (the camera
  // restarted another way).
  void ForgetPending() { pending_.reset(); }

  // The device service's address over each transport the camera offers.
  std::vector<std::string> XAddrs() const;

  const Quirks& quirks() const { return options_.quirks; }

private:
  struct Context;
  using Operation = http::Response (DeviceService::*)(Context&);
  struct Entry;

  Reply Answer(const http::Request& request, Transport transport);
  std::optional<http::Response> RefuseShape(const http::Request& request) const;
  void Frame(http::Response& response) const;
  std::optional<http::Response> Authorise(Context& context);
  Schemes OfferedSchemes() const;
  // How this camera tells a refused login (its quirks).
  void ShapeRefusal(http::Response& refusal, Proof proof) const;
  bool LockedOut(Proof proof);
  http::Response Ok(Context& context) const;

  http::Response GetSystemDateAndTime(Context& context);
  http::Response GetCapabilities(Context& context);
  http::Response GetServices(Context& context);
  http::Response GetDeviceInformation(Context& context);
  http::Response GetNetworkInterfaces(Context& context);
  http::Response GetNetworkDefaultGateway(Context& context);
  http::Response GetHostname(Context& context);
  http::Response GetDns(Context& context);
  http::Response GetUsers(Context& context);
  http::Response SetNetworkInterfaces(Context& context);
  http::Response SetNetworkDefaultGateway(Context& context);
  http::Response SetUser(Context& context);
  http::Response CreateUsers(Context& context);
  http::Response SystemReboot(Context& context);
  http::Response GetProfiles(Context& context);
  http::Response GetProfile(Context& context);
  http::Response GetStreamUri(Context& context);
  http::Response GetVideoSources(Context& context);

  // The account the schemes check, or nothing when none is kept.
  std::optional<Account> KeptAccount() const;
  bool HasNoUser() const;
  // The network settings as they will be after the next reboot.
  Ipv4Config Configured() const;
  std::optional<http::Response> ChangeAccount(pugi::xml_node user, bool create);
  std::string ServiceAddress(Transport transport, std::string_view path) const;

  CameraDoor& camera_;
  ServiceOptions options_;
  Authenticator authenticator_;
  std::optional<Ipv4Config> pending_;
  // The password-delay quirk: the account before SetUser, and until when it holds.
  struct Previous {
    Account account;
    std::chrono::steady_clock::time_point until;
  };
  std::optional<Previous> previous_;
  uint64_t reads_ = 0; // the drops-reads quirk's count
  // The lockout quirk: refused logins in a row, and until when none is taken.
  int refusedInARow_ = 0;
  std::chrono::steady_clock::time_point lockedUntil_{};
};

} // namespace qzr::camd::onvif
