#include "DeviceService.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <ctime>
#include <iostream>

#include "device/protocol/Auth.h"
#include "device/protocol/MacNotation.h"
#include "text/Ipv4.h"

namespace qzr::camd::onvif {
namespace {

constexpr std::string_view kRealm = "QZR-5500";
constexpr std::string_view kInterfaceToken = "eth0";
constexpr std::string_view kProfileToken = "profile_1";
constexpr std::string_view kVideoSourceToken = "video_source_1";
constexpr std::string_view kDevicePath = "/onvif/device_service";
constexpr std::string_view kMediaPath = "/onvif/media_service";
// Device operations posted here are answered as at the device service: some
// clients send SystemReboot to the DeviceIO address.
constexpr std::string_view kDeviceIoPath = "/onvif/deviceio_service";
constexpr std::string_view kAdministrator = "Administrator";

// An operation's children, in the service's or the schema's namespace:
// clients mix them.
pugi::xml_node Field(pugi::xml_node parent, std::string_view local) {
  return Child(parent, {ns::kDevice, ns::kSchema, ns::kMedia}, local);
}

std::vector<pugi::xml_node> Fields(pugi::xml_node parent, std::string_view local) {
  return Children(parent, {ns::kDevice, ns::kSchema, ns::kMedia}, local);
}

// The passwords of a SetUser or CreateUsers, overwritten in the parsed
// request once it has been handled.
class PasswordsWiped {
public:
  explicit PasswordsWiped(pugi::xml_node operation) : operation_(operation) {}
  PasswordsWiped(const PasswordsWiped&) = delete;
  PasswordsWiped& operator=(const PasswordsWiped&) = delete;
  ~PasswordsWiped() {
    for (const pugi::xml_node user : Fields(operation_, "User")) {
      WipeText(Field(user, "Password"));
    }
  }

private:
  pugi::xml_node operation_;
};

std::string ModelOf(const CameraSettings& settings) {
  return settings.IsWireless() ? "QZR-5500W" : "QZR-5500";
}

std::optional<int> PrefixOfMask(std::string_view mask) {
  const auto bits = text::ParseDottedIpv4(mask);
  if (!bits || ((~*bits) & (~*bits + 1)) != 0) {
    return std::nullopt;
  }
  return std::popcount(*bits);
}

std::string MaskOfPrefix(int prefix) {
  const uint32_t bits = prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix);
  return std::to_string(bits >> 24) + "." + std::to_string((bits >> 16) & 0xFF) + "." +
         std::to_string((bits >> 8) & 0xFF) + "." + std::to_string(bits & 0xFF);
}

bool IsTrue(std::string_view text) {
  return text == "true" || text == "1";
}

http::Response InvalidArg(std::string_view subcode, std::string_view reason) {
  return Fault("env:Sender", {"ter:InvalidArgVal", std::string(subcode)}, reason);
}

void AddDateTime(pugi::xml_node parent, const char* name, const std::tm& parts) {
  pugi::xml_node node = Add(parent, name);
  pugi::xml_node time = Add(node, "tt:Time");
  Add(time, "tt:Hour", std::to_string(parts.tm_hour));
  Add(time, "tt:Minute", std::to_string(parts.tm_min));
  Add(time, "tt:Second", std::to_string(parts.tm_sec));
  pugi::xml_node date = Add(node, "tt:Date");
  Add(date, "tt:Year", std::to_string(parts.tm_year + 1900));
  Add(date, "tt:Month", std::to_string(parts.tm_mon + 1));
  Add(date, "tt:Day", std::to_string(parts.tm_mday));
}

// A UsernameToken without a user name or password: what a client sends
// that was given none.
bool EmptyCredentials(pugi::xml_node security) {
  const pugi::xml_node token = Child(security, ns::kSecurity, "UsernameToken");
  return token && (TextOf(Child(token, ns::kSecurity, "Username")).empty() ||
                   TextOf(Child(token, ns::kSecurity, "Password")).empty());
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool IsWrite(std::string_view operation) {
  return operation.starts_with("Set") || operation == "CreateUsers" || operation == "SystemReboot";
}

// How the camera's Digest quirks shape its challenges.
DigestOffer DigestOfferOf(const Quirks& quirks) {
  DigestOffer offer;
  if (quirks.Has(Quirk::DigestMd5Sess)) {
    offer.algorithms = {"MD5-sess"};
  }
  offer.md5Refused = quirks.Has(Quirk::DigestSha256);
  if (quirks.Has(Quirk::DigestAuthInt)) {
    offer.qop = "auth,auth-int";
  }
  offer.strictQuoting = quirks.Has(Quirk::DigestStrict);
  return offer;
}

// The strict-password quirk's rule: eight letters and digits.
bool StrictlyFormed(std::string_view password) {
  return password.size() == 8 && std::all_of(password.begin(), password.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) != 0;
         });
}

} // namespace

struct DeviceService::Context {
  const http::Request& request;
  Transport transport;
  SoapRequest soap;
  Envelope answer;
  std::function<void()> after;
  bool guessFailed = false;
  bool proofAccepted = false;
  bool anonymous = false; // answered without a login that would be wanted
  bool drop = false;
};

enum class Access { PreAuth, Authenticated };

struct DeviceService::Entry {
  std::string_view space;
  std::string_view name;
  Access access;
  Operation operation;
};

constexpr int kLockoutAfter = 3;
constexpr std::chrono::minutes kLockout{1};
constexpr std::chrono::milliseconds kPasswordDelay{1500};

DeviceService::DeviceService(CameraDoor& camera, const ServiceOptions& options)
    : camera_(camera), options_(options),
      authenticator_(std::string(kRealm), DigestOfferOf(options.quirks)) {
  if (options_.quirks.Has(Quirk::ClockReset)) {
    // The clock starts where a camera without NTP starts after a reboot.
    constexpr std::chrono::seconds k2000{946684800};
    options_.clockOffset = std::chrono::duration_cast<std::chrono::seconds>(
        SystemClock::time_point(k2000) - SystemClock::now());
  }
}

Schemes DeviceService::OfferedSchemes() const {
  if (options_.quirks.Has(Quirk::DigestOnly)) {
    return Schemes::DigestOnly;
  }
  return options_.quirks.Has(Quirk::TokenOnly) ? Schemes::UsernameTokenOnly : options_.schemes;
}

bool DeviceService::CarriesCredentials(const http::Request& request) {
  return request.Header("Authorization") != nullptr ||
         request.body.find("UsernameToken") != std::string::npos;
}

std::vector<std::string> DeviceService::XAddrs() const {
  std::vector<std::string> out{ServiceAddress(Transport::Http, kDevicePath)};
  if (options_.httpsPort != 0) {
    out.push_back(ServiceAddress(Transport::Https, kDevicePath));
  }
  return out;
}

std::string DeviceService::ServiceAddress(Transport transport, std::string_view path) const {
  const bool secure = transport == Transport::Https;
  const uint16_t port = secure ? options_.httpsPort : options_.httpPort;
  std::string address = secure ? "https://" : "http://";
  address += camera_.Settings().address;
  if (port != (secure ? 443 : 80)) {
    address += ':';
    address += std::to_string(port);
  }
  address += path;
  return address;
}

std::optional<Account> DeviceService::KeptAccount() const {
  if (previous_ && std::chrono::steady_clock::now() < previous_->until) {
    return previous_->account; // a new password not in effect yet
  }
  const CameraSettings& settings = camera_.Settings();
  if (settings.onvifPassword.empty()) {
    return std::nullopt;
  }
  return Account{settings.adminId, settings.onvifPassword};
}

// A camera has a user once one was created through ONVIF or its password
// was set through the QZR face (settings from before the mark was kept show
// a user by a kept password).
bool DeviceService::HasNoUser() const {
  const CameraSettings& settings = camera_.Settings();
  return options_.factoryState && !settings.onvifUserCreated && settings.onvifPassword.empty();
}

Ipv4Config DeviceService::Configured() const {
  if (pending_) {
    return *pending_;
  }
  const CameraSettings& settings = camera_.Settings();
  return {settings.address, settings.mask,
          settings.gateway == "0.0.0.0" ? std::string() : settings.gateway};
}

Reply DeviceService::Handle(const http::Request& request, Transport transport) {
  if (auto refusal = RefuseShape(request)) {
    return {std::move(*refusal), {}, false};
  }
  Reply reply = Answer(request, transport);
  Frame(reply.response);
  return reply;
}

// What a camera that wants requests shaped its way answers to others.
std::optional<http::Response> DeviceService::RefuseShape(const http::Request& request) const {
  const std::string* type = request.Header("Content-Type");
  const bool soap12 = type != nullptr && LowerCase(*type).find("application/soap+xml") == 0;
  const bool action = soap12 && LowerCase(*type).find("action=") != std::string::npos;
  if (request.body.empty()) {
    return std::nullopt; // a Digest client's question for the challenge
  }
  if (options_.quirks.Has(Quirk::Soap11Only) && soap12) {
    return Soap11VersionMismatch();
  }
  if (options_.quirks.Has(Quirk::ActionRefused) && action) {
    return http::Response{200, {}, {}, {}}; // an empty answer
  }
  if (options_.quirks.Has(Quirk::ActionRequired) && soap12 && !action) {
    return Fault("env:Sender", {"ter:InvalidArgVal"}, "No action given in Content-Type");
  }
  return std::nullopt;
}

// The camera's framing quirks, and its SOAP version.
void DeviceService::Frame(http::Response& response) const {
  if (options_.quirks.Has(Quirk::Soap11Only)) {
    ToSoap11(response);
  }
  response.chunked = options_.quirks.Has(Quirk::Chunked);
  if (options_.quirks.Has(Quirk::BadLength)) {
    response.lengthSurplus = 16;
    response.closeAfter = true;
  }
  response.closeAfter = response.closeAfter || options_.quirks.Has(Quirk::CloseSilently);
}

Reply DeviceService::Answer(const http::Request& request, Transport transport) {
  if (!request.target.starts_with("/onvif/")) {
    return {http::Response{404, {}, {}, {}}, {}, false};
  }
  if (request.method != "POST") {
    return {http::Response{405, {{"Allow", "POST"}}, {}, {}}, {}, false};
  }
  static const Entry kOperations[] = {
      {ns::kDevice, "GetSystemDateAndTime", Access::PreAuth, &DeviceService::GetSystemDateAndTime},
      {ns::kDevice, "GetCapabilities", Access::PreAuth, &DeviceService::GetCapabilities},
      {ns::kDevice, "GetServices", Access::PreAuth, &DeviceService::GetServices},
      {ns::kDevice, "GetDeviceInformation", Access::Authenticated,
       &DeviceService::GetDeviceInformation},
      {ns::kDevice, "GetNetworkInterfaces", Access::Authenticated,
       &DeviceService::GetNetworkInterfaces},
      {ns::kDevice, "GetNetworkDefaultGateway", Access::Authenticated,
       &DeviceService::GetNetworkDefaultGateway},
      {ns::kDevice, "GetHostname", Access::Authenticated, &DeviceService::GetHostname},
      {ns::kDevice, "GetDNS", Access::Authenticated, &DeviceService::GetDns},
      {ns::kDevice, "GetUsers", Access::Authenticated, &DeviceService::GetUsers},
      {ns::kDevice, "SetNetworkInterfaces", Access::Authenticated,
       &DeviceService::SetNetworkInterfaces},
      {ns::kDevice, "SetNetworkDefaultGateway", Access::Authenticated,
       &DeviceService::SetNetworkDefaultGateway},
      {ns::kDevice, "SetUser", Access::Authenticated, &DeviceService::SetUser},
      {ns::kDevice, "CreateUsers", Access::Authenticated, &DeviceService::CreateUsers},
      {ns::kDevice, "SystemReboot", Access::Authenticated, &DeviceService::SystemReboot},
      {ns::kMedia, "GetProfiles", Access::Authenticated, &DeviceService::GetProfiles},
      {ns::kMedia, "GetProfile", Access::Authenticated, &DeviceService::GetProfile},
      {ns::kMedia, "GetStreamUri", Access::Authenticated, &DeviceService::GetStreamUri},
      {ns::kMedia, "GetVideoSources", Access::Authenticated, &DeviceService::GetVideoSources},
  };
  Context context{request, transport, {}, {}, {}, false, false, false, false};
  if (request.body.empty() && request.Header("Authorization") == nullptr) {
    // Digest clients first ask with no body, for the challenge.
    if (auto refusal = Authorise(context)) {
      return {std::move(*refusal), {}, false};
    }
  }
  if (const auto problem =
          ReadEnvelope(request.body, context.soap,
                       options_.quirks.Has(Quirk::Soap11Only) ? ns::kSoap11 : ns::kSoap)) {
    return {Fault(*problem), {}, false};
  }
  const QName name = NameOf(context.soap.operation);
  for (const Entry& entry : kOperations) {
    if (entry.space != name.space || entry.name != name.local) {
      continue;
    }
    const bool dropsWrite = options_.quirks.Has(Quirk::DropsWrites) && IsWrite(entry.name);
    if (dropsWrite) {
      // The camera's own record of every write it received.
      std::cerr << "qzr-camd: camera " << protocol::ColonNotation(camera_.Settings().mac)
                << " received " << entry.name << std::endl;
    }
    if (options_.quirks.Has(Quirk::DropsReads) && entry.name.starts_with("Get") &&
        ++reads_ % 2 == 1) {
      return {{}, {}, false, false, true}; // the connection ends unanswered
    }
    if (options_.quirks.Has(Quirk::Inactive) && entry.access == Access::Authenticated) {
      // Nothing useful until the camera is activated on its web page.
      http::Response refusal =
          Fault("env:Sender", {"ter:NotAuthorized"}, "Device is not activated");
      refusal.status = 401;
      return {std::move(refusal), {}, false};
    }
    const bool open = options_.quirks.Has(Quirk::OpenGetUsers) &&
                      entry.operation == &DeviceService::GetUsers && !CarriesCredentials(request);
    const bool closed = options_.quirks.Has(Quirk::DateNeedsLogin) &&
                        entry.operation == &DeviceService::GetSystemDateAndTime;
    context.anonymous = open;
    if ((entry.access == Access::Authenticated && !open) || closed) {
      if (auto refusal = Authorise(context)) {
        return {std::move(*refusal), {}, context.guessFailed};
      }
    }
    if (options_.quirks.Has(Quirk::UserLevel) && entry.access == Access::Authenticated &&
        IsWrite(entry.name)) {
      // An account of the User level reads but does not write.
      return {Fault("env:Sender", {"ter:NotAuthorized"}, "The sender is not authorized"),
              {},
              false,
              context.proofAccepted};
    }
    http::Response response = (this->*entry.operation)(context);
    context.drop = context.drop || dropsWrite;
    return {std::move(response), std::move(context.after), false, context.proofAccepted,
            context.drop};
  }
  return {Fault("env:Receiver", {"ter:ActionNotSupported"}, "The operation is not supported"),
          {},
          false};
}

std::optional<http::Response> DeviceService::Authorise(Context& context) {
  if (HasNoUser()) {
    return std::nullopt; // the factory state: no user yet, full access
  }
  const pugi::xml_node security = Child(context.soap.header, ns::kSecurity, "Security");
  if (options_.quirks.Has(Quirk::AuthOff)) {
    return EmptyCredentials(security) ? std::optional(Fault("env:Sender", {"ter:NotAuthorized"},
                                                            "The sender is not authorized"))
                                      : std::nullopt;
  }
  // A camera whose ONVIF users are kept apart has none for the web login.
  const auto account = options_.quirks.Has(Quirk::OnvifUsersApart) ? std::nullopt : KeptAccount();
  // Without a kept password nothing proves the account.
  Verdict verdict =
      account ? authenticator_.Check(context.request, security, *account, OfferedSchemes(), Now())
              : Verdict{Proof::Refused,
                        static_cast<bool>(Child(security, ns::kSecurity, "UsernameToken"))};
  if (LockedOut(verdict.proof)) {
    verdict.proof = Proof::Refused;
  }
  if (verdict.proof == Proof::Accepted) {
    context.proofAccepted = true;
    return std::nullopt;
  }
  context.guessFailed = verdict.proof == Proof::Refused;
  http::Response refusal =
      Fault("env:Sender", {"ter:NotAuthorized"},
            options_.quirks.Has(Quirk::Latin1) ? "The sender is not authorized (acc\xE8s refus\xE9)"
                                               : "The sender is not authorized");
  if (DigestOffered(OfferedSchemes()) && !verdict.usernameToken) {
    refusal.status = 401;
    for (std::string& challenge : authenticator_.Challenges(verdict.proof == Proof::Stale)) {
      refusal.headers.emplace_back("WWW-Authenticate", std::move(challenge));
    }
  }
  ShapeRefusal(refusal, verdict.proof);
  return refusal;
}

// Counts refused logins; after three in a row every login, right or wrong,
// is refused for a while. Judged on the proof before the lock is looked at.
bool DeviceService::LockedOut(Proof proof) {
  if (!options_.quirks.Has(Quirk::Lockout) || proof == Proof::None) {
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < lockedUntil_) {
    return true;
  }
  if (proof != Proof::Refused) {
    refusedInARow_ = 0;
    return false;
  }
  if (++refusedInARow_ >= kLockoutAfter) {
    refusedInARow_ = 0;
    lockedUntil_ = now + kLockout;
  }
  return false;
}

void DeviceService::ShapeRefusal(http::Response& refusal, Proof proof) const {
  if (options_.quirks.Has(Quirk::Fault500) && proof == Proof::Refused) {
    refusal = Fault("env:Receiver", {"ter:ActionFailed"}, "Unauthorized access");
    refusal.status = 500;
  }
  if (options_.quirks.Has(Quirk::Html401)) {
    refusal.status = 401;
    refusal.contentType = "text/html";
    refusal.body = "<html><head><title>401 Unauthorized</title></head>"
                   "<body><h1>401 Unauthorized</h1></body></html>";
  }
}

http::Response DeviceService::Ok(Context& context) const {
  http::Response response;
  response.body = context.answer.Text();
  return response;
}

http::Response DeviceService::GetSystemDateAndTime(Context& context) {
  const std::time_t seconds = SystemClock::to_time_t(Now());
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  pugi::xml_node answer =
      Add(Add(context.answer.body(), "tds:GetSystemDateAndTimeResponse"), "tds:SystemDateAndTime");
  Add(answer, "tt:DateTimeType", "Manual");
  Add(answer, "tt:DaylightSavings", "false");
  Add(Add(answer, "tt:TimeZone"), "tt:TZ", "UTC0");
  AddDateTime(answer, "tt:UTCDateTime", parts);
  AddDateTime(answer, "tt:LocalDateTime", parts);
  return Ok(context);
}

http::Response DeviceService::GetCapabilities(Context& context) {
  pugi::xml_node capabilities =
      Add(Add(context.answer.body(), "tds:GetCapabilitiesResponse"), "tds:Capabilities");
  pugi::xml_node device = Add(capabilities, "tt:Device");
  Add(device, "tt:XAddr", ServiceAddress(context.transport, kDevicePath));
  pugi::xml_node network = Add(device, "tt:Network");
  for (const char* name : {"tt:IPFilter", "tt:ZeroConfiguration", "tt:IPVersion6", "tt:DynDNS"}) {
    Add(network, name, "false");
  }
  pugi::xml_node system = Add(device, "tt:System");
  Add(system, "tt:DiscoveryResolve", "false");
  Add(system, "tt:DiscoveryBye", "true");
  Add(system, "tt:RemoteDiscovery", "false");
  Add(system, "tt:SystemBackup", "false");
  Add(system, "tt:SystemLogging", "false");
  Add(system, "tt:FirmwareUpgrade", "false");
  pugi::xml_node version = Add(system, "tt:SupportedVersions");
  Add(version, "tt:Major", "2");
  Add(version, "tt:Minor", "0");
  pugi::xml_node security = Add(device, "tt:Security");
  Add(security, "tt:TLS1.1", "false");
  Add(security, "tt:TLS1.2", options_.httpsPort != 0 ? "true" : "false");
  Add(security, "tt:OnboardKeyGeneration", "false");
  Add(security, "tt:AccessPolicyConfig", "false");
  Add(security, "tt:X.509Token", "false");
  Add(security, "tt:SAMLToken", "false");
  Add(security, "tt:KerberosToken", "false");
  Add(security, "tt:RELToken", "false");
  pugi::xml_node media = Add(capabilities, "tt:Media");
  Add(media, "tt:XAddr", ServiceAddress(context.transport, kMediaPath));
  pugi::xml_node streaming = Add(media, "tt:StreamingCapabilities");
  Add(streaming, "tt:RTPMulticast", "false");
  Add(streaming, "tt:RTP_TCP", "true");
  Add(streaming, "tt:RTP_RTSP_TCP", "true");
  pugi::xml_node deviceIo = Add(Add(capabilities, "tt:Extension"), "tt:DeviceIO");
  Add(deviceIo, "tt:XAddr", ServiceAddress(context.transport, kDeviceIoPath));
  for (const char* name : {"tt:VideoSources", "tt:VideoOutputs", "tt:AudioSources",
                           "tt:AudioOutputs", "tt:RelayOutputs"}) {
    Add(deviceIo, name, name == std::string_view("tt:VideoSources") ? "1" : "0");
  }
  return Ok(context);
}

http::Response DeviceService::GetServices(Context& context) {
  if (options_.quirks.Has(Quirk::NoGetServices)) {
    return Fault("env:Receiver", {"ter:ActionNotSupported"}, "The operation is not supported");
  }
  pugi::xml_node response = Add(context.answer.body(), "tds:GetServicesResponse");
  for (const auto& [space, path] : {std::pair{ns::kDevice, kDevicePath},
                                    {ns::kMedia, kMediaPath},
                                    {ns::kDeviceIo, kDeviceIoPath}}) {
    pugi::xml_node service = Add(response, "tds:Service");
    Add(service, "tds:Namespace", space);
    Add(service, "tds:XAddr", ServiceAddress(context.transport, path));
    pugi::xml_node version = Add(service, "tds:Version");
    Add(version, "tt:Major", "2");
    Add(version, "tt:Minor", "0");
  }
  return Ok(context);
}

http::Response DeviceService::GetDeviceInformation(Context& context) {
  const CameraSettings& settings = camera_.Settings();
  pugi::xml_node response = Add(context.answer.body(), "tds:GetDeviceInformationResponse");
  std::string serial = protocol::ColonNotation(settings.mac);
  std::erase(serial, ':');
  Add(response, "tds:Manufacturer", options_.quirks.Has(Quirk::Latin1) ? "QZR Cam\xE9ras" : "QZR");
  Add(response, "tds:Model", ModelOf(settings));
  Add(response, "tds:FirmwareVersion", "0.1.0");
  Add(response, "tds:SerialNumber", serial);
  Add(response, "tds:HardwareId", std::to_string(settings.deviceType));
  return Ok(context);
}

http::Response DeviceService::GetNetworkInterfaces(Context& context) {
  const Ipv4Config config = Configured();
  pugi::xml_node interface =
      Add(Add(context.answer.body(), "tds:GetNetworkInterfacesResponse"), "tds:NetworkInterfaces");
  interface.append_attribute("token") = kInterfaceToken.data();
  Add(interface, "tt:Enabled", "true");
  pugi::xml_node info = Add(interface, "tt:Info");
  Add(info, "tt:Name", kInterfaceToken);
  Add(info, "tt:HwAddress", protocol::ColonNotation(camera_.Settings().mac));
  Add(info, "tt:MTU", "1500");
  pugi::xml_node ipv4 = Add(interface, "tt:IPv4");
  Add(ipv4, "tt:Enabled", "true");
  pugi::xml_node ipConfig = Add(ipv4, "tt:Config");
  pugi::xml_node manual = Add(ipConfig, "tt:Manual");
  Add(manual, "tt:Address", config.address);
  Add(manual, "tt:PrefixLength", std::to_string(PrefixOfMask(config.mask).value_or(0)));
  Add(ipConfig, "tt:DHCP", "false");
  return Ok(context);
}

http::Response DeviceService::GetNetworkDefaultGateway(Context& context) {
  if (options_.quirks.Has(Quirk::NoGatewayRead)) {
    return Fault("env:Receiver", {"ter:ActionFailed"}, "Action failed");
  }
  const Ipv4Config config = Configured();
  pugi::xml_node gateway =
      Add(Add(context.answer.body(), "tds:GetNetworkDefaultGatewayResponse"), "tds:NetworkGateway");
  if (!config.gateway.empty()) {
    Add(gateway, "tt:IPv4Address", config.gateway);
  }
  return Ok(context);
}

http::Response DeviceService::GetHostname(Context& context) {
  std::string mac = protocol::ColonNotation(camera_.Settings().mac);
  std::erase(mac, ':');
  pugi::xml_node info =
      Add(Add(context.answer.body(), "tds:GetHostnameResponse"), "tds:HostnameInformation");
  Add(info, "tt:FromDHCP", "false");
  Add(info, "tt:Name", "qzr-" + mac);
  return Ok(context);
}

// The camera resolves no names: no DNS servers.
http::Response DeviceService::GetDns(Context& context) {
  Add(Add(Add(context.answer.body(), "tds:GetDNSResponse"), "tds:DNSInformation"), "tt:FromDHCP",
      "false");
  return Ok(context);
}

http::Response DeviceService::GetUsers(Context& context) {
  pugi::xml_node response = Add(context.answer.body(), "tds:GetUsersResponse");
  if (!HasNoUser() && !context.anonymous) {
    pugi::xml_node user = Add(response, "tds:User");
    Add(user, "tt:Username", camera_.Settings().adminId);
    Add(user, "tt:UserLevel", kAdministrator);
  }
  return Ok(context);
}

// The address takes effect at the next reboot; until then it is what the
// camera reports as configured.
http::Response DeviceService::SetNetworkInterfaces(Context& context) {
  const pugi::xml_node operation = context.soap.operation;
  const std::string token = TextOf(Field(operation, "InterfaceToken"));
  const pugi::xml_node interface = Field(operation, "NetworkInterface");
  if (token != kInterfaceToken || !interface) {
    return InvalidArg("ter:InvalidNetworkInterface", "The camera has one interface, eth0");
  }
  const pugi::xml_node ipv4 = Field(interface, "IPv4");
  const pugi::xml_node enabled = Field(interface, "Enabled");
  if (!ipv4 || (enabled && !IsTrue(TextOf(enabled))) || IsTrue(TextOf(Field(ipv4, "DHCP")))) {
    return Fault("env:Receiver", {"ter:ActionNotSupported"},
                 "The camera takes a manual IPv4 address only");
  }
  const pugi::xml_node manual = Field(ipv4, "Manual");
  const std::string address = TextOf(Field(manual, "Address"));
  int prefix = -1;
  const std::string prefixText = TextOf(Field(manual, "PrefixLength"));
  std::from_chars(prefixText.data(), prefixText.data() + prefixText.size(), prefix);
  if (prefix < 1 || prefix > 30 || !text::IsDottedIpv4(address)) {
    return InvalidArg("ter:InvalidIPv4Address", "The address or its prefix length is not valid");
  }
  Ipv4Config next{address, MaskOfPrefix(prefix), Configured().gateway};
  if (const auto problem = NetworkProblem(next.address, next.mask, "")) {
    return InvalidArg("ter:InvalidIPv4Address", *problem);
  }
  if (NetworkProblem(next.address, next.mask, next.gateway)) {
    next.gateway.clear(); // the old gateway is not on the new subnet
  }
  const bool atOnce =
      options_.quirks.Has(Quirk::MovesAtOnce) || options_.quirks.Has(Quirk::MovesSilently);
  if (atOnce) {
    // The camera restarts its network with the address once it has answered.
    CameraSettings settings = camera_.Settings();
    settings.address = next.address;
    settings.mask = next.mask;
    settings.gateway = next.gateway;
    if (!camera_.Save(settings)) {
      return Fault("env:Receiver", {"ter:Action"}, "The camera cannot save its settings");
    }
    pending_.reset();
    context.after = [this, settings] { camera_.Restart(settings); };
    context.drop = options_.quirks.Has(Quirk::MovesSilently);
  } else {
    pending_ = next;
  }
  Add(Add(context.answer.body(), "tds:SetNetworkInterfacesResponse"), "tds:RebootNeeded",
      atOnce ? "false" : "true");
  return Ok(context);
}

// A gateway takes effect at once, or with the address a reboot brings.
http::Response DeviceService::SetNetworkDefaultGateway(Context& context) {
  const auto gateways = Fields(context.soap.operation, "IPv4Address");
  if (gateways.size() > 1) {
    return InvalidArg("ter:InvalidGatewayAddress", "The camera has one gateway");
  }
  if (options_.quirks.Has(Quirk::GatewayIgnored)) {
    Add(context.answer.body(), "tds:SetNetworkDefaultGatewayResponse");
    return Ok(context);
  }
  Ipv4Config next = Configured();
  next.gateway = gateways.empty() ? std::string() : TextOf(gateways.front());
  if (!next.gateway.empty() && !text::IsDottedIpv4(next.gateway)) {
    return InvalidArg("ter:InvalidGatewayAddress", "The gateway is not an IPv4 address");
  }
  if (const auto problem = NetworkProblem(next.address, next.mask, next.gateway)) {
    return InvalidArg("ter:InvalidGatewayAddress", *problem);
  }
  if (pending_) {
    pending_ = next;
  } else {
    CameraSettings settings = camera_.Settings();
    settings.gateway = next.gateway;
    if (!camera_.Save(settings)) {
      return Fault("env:Receiver", {"ter:Action"}, "The camera cannot save its settings");
    }
    camera_.Adopt(settings);
  }
  Add(context.answer.body(), "tds:SetNetworkDefaultGatewayResponse");
  return Ok(context);
}

http::Response DeviceService::SetUser(Context& context) {
  const PasswordsWiped wiped(context.soap.operation);
  for (const pugi::xml_node user : Fields(context.soap.operation, "User")) {
    if (auto refusal = ChangeAccount(user, false)) {
      return std::move(*refusal);
    }
  }
  Add(context.answer.body(), "tds:SetUserResponse");
  return Ok(context);
}

http::Response DeviceService::CreateUsers(Context& context) {
  const PasswordsWiped wiped(context.soap.operation);
  const auto users = Fields(context.soap.operation, "User");
  if (users.size() > 1 || (!users.empty() && !HasNoUser())) {
    const bool clash = !users.empty() &&
                       TextOf(Field(users.front(), "Username")) == camera_.Settings().adminId &&
                       !HasNoUser();
    return clash ? Fault("env:Sender", {"ter:OperationProhibited", "ter:UsernameClash"},
                         "The user exists already")
                 : Fault("env:Receiver", {"ter:Action", "ter:TooManyUsers"},
                         "The camera has one account, the administrator's");
  }
  for (const pugi::xml_node user : users) {
    if (auto refusal = ChangeAccount(user, true)) {
      return std::move(*refusal);
    }
  }
  Add(context.answer.body(), "tds:CreateUsersResponse");
  return Ok(context);
}

// Sets the administrator's password (and, when creating, its ID) with the
// QZR face's rules; it is saved and in effect at once.
std::optional<http::Response> DeviceService::ChangeAccount(pugi::xml_node user, bool create) {
  const std::string name = TextOf(Field(user, "Username"));
  const pugi::xml_node passwordNode = Field(user, "Password");
  std::string password = TextOf(passwordNode);
  const WipedOnExit wipedPassword(password);
  const std::string level = TextOf(Field(user, "UserLevel"));
  if (!create && name != camera_.Settings().adminId) {
    return InvalidArg("ter:UsernameMissing", "No such user");
  }
  if (!level.empty() && level != kAdministrator) {
    return Fault("env:Sender", {"ter:OperationProhibited", "ter:FixedUser"},
                 "The camera's one account is an administrator");
  }
  if (create) {
    if (name.empty()) {
      return Fault("env:Sender", {"ter:OperationProhibited", "ter:UsernameTooShort"},
                   "The user name is empty");
    }
    if (CheckWrite(camera_.Settings(), "SysAdminID", name)) {
      return Fault("env:Sender", {"ter:OperationProhibited", "ter:UsernameTooLong"},
                   "The user name has more than 12 characters");
    }
  }
  if (!passwordNode && !create) {
    return std::nullopt; // nothing to change
  }
  if (password.empty()) {
    return Fault("env:Sender", {"ter:OperationProhibited", "ter:PasswordTooWeak"},
                 "The password is empty");
  }
  if (AdminPasswordProblem(password)) {
    return Fault("env:Sender", {"ter:OperationProhibited", "ter:PasswordTooLong"},
                 "The password has more than 8 characters");
  }
  if (options_.quirks.Has(Quirk::StrictPassword) && !StrictlyFormed(password)) {
    return Fault("env:Receiver", {"ter:Action"}, "Set user failed");
  }
  if (options_.quirks.Has(Quirk::PasswordDelay) && !create) {
    if (auto before = KeptAccount()) {
      previous_ = Previous{std::move(*before), std::chrono::steady_clock::now() + kPasswordDelay};
    }
  }
  CameraSettings next = camera_.Settings();
  ApplyWrite(next, "SysAdminID", name);
  // The QZR face's login gets a registration of its own for the password.
  auto credential = protocol::auth::RegisterLocally(password, next.admin.cost);
  if (!credential) {
    return Fault("env:Receiver", {"ter:Action"}, "The camera cannot register the password");
  }
  next.admin = std::move(*credential);
  next.onvifPassword = password;
  next.onvifUserCreated = true;
  if (!camera_.Save(next)) {
    return Fault("env:Receiver", {"ter:Action"}, "The camera cannot save its settings");
  }
  camera_.Adopt(next);
  return std::nullopt;
}

http::Response DeviceService::SystemReboot(Context& context) {
  if (options_.quirks.Has(Quirk::RebootIgnored)) {
    Add(Add(context.answer.body(), "tds:SystemRebootResponse"), "tds:Message", "Rebooting");
    return Ok(context);
  }
  CameraSettings next = camera_.Settings();
  if (pending_ && !options_.quirks.Has(Quirk::AddressIgnored)) {
    next.address = pending_->address;
    next.mask = pending_->mask;
    next.gateway = pending_->gateway;
  }
  if (!camera_.Save(next)) {
    return Fault("env:Receiver", {"ter:Action"}, "The camera cannot save its settings");
  }
  pending_.reset();
  context.after = [this, next] { camera_.Restart(next); };
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(options_.bootDelay).count();
  Add(Add(context.answer.body(), "tds:SystemRebootResponse"), "tds:Message",
      "Rebooting in " + std::to_string(seconds) + " seconds");
  return Ok(context);
}

namespace {

void AddProfile(pugi::xml_node parent, const char* name) {
  pugi::xml_node profile = Add(parent, name);
  profile.append_attribute("token") = kProfileToken.data();
  profile.append_attribute("fixed") = "true";
  Add(profile, "tt:Name", "MainStream");
  pugi::xml_node source = Add(profile, "tt:VideoSourceConfiguration");
  source.append_attribute("token") = "video_source_config_1";
  Add(source, "tt:Name", "VideoSource");
  Add(source, "tt:UseCount", "1");
  Add(source, "tt:SourceToken", kVideoSourceToken);
  pugi::xml_node bounds = Add(source, "tt:Bounds");
  bounds.append_attribute("x") = "0";
  bounds.append_attribute("y") = "0";
  bounds.append_attribute("width") = "1280";
  bounds.append_attribute("height") = "720";
  pugi::xml_node encoder = Add(profile, "tt:VideoEncoderConfiguration");
  encoder.append_attribute("token") = "video_encoder_config_1";
  Add(encoder, "tt:Name", "VideoEncoder");
  Add(encoder, "tt:UseCount", "1");
  Add(encoder, "tt:Encoding", "H264");
  pugi::xml_node resolution = Add(encoder, "tt:Resolution");
  Add(resolution, "tt:Width", "1280");
  Add(resolution, "tt:Height", "720");
  Add(encoder, "tt:Quality", "5");
  pugi::xml_node rate = Add(encoder, "tt:RateControl");
  Add(rate, "tt:FrameRateLimit", "25");
  Add(rate, "tt:EncodingInterval", "1");
  Add(rate, "tt:BitrateLimit", "4096");
  pugi::xml_node h264 = Add(encoder, "tt:H264");
  Add(h264, "tt:GovLength", "50");
  Add(h264, "tt:H264Profile", "Main");
  Add(encoder, "tt:SessionTimeout", "PT60S");
}

} // namespace

http::Response DeviceService::GetProfiles(Context& context) {
  AddProfile(Add(context.answer.body(), "trt:GetProfilesResponse"), "trt:Profiles");
  return Ok(context);
}

http::Response DeviceService::GetProfile(Context& context) {
  if (TextOf(Field(context.soap.operation, "ProfileToken")) != kProfileToken) {
    return InvalidArg("ter:NoProfile", "No such profile");
  }
  AddProfile(Add(context.answer.body(), "trt:GetProfileResponse"), "trt:Profile");
  return Ok(context);
}

http::Response DeviceService::GetStreamUri(Context& context) {
  if (TextOf(Field(context.soap.operation, "ProfileToken")) != kProfileToken) {
    return InvalidArg("ter:NoProfile", "No such profile");
  }
  pugi::xml_node uri = Add(Add(context.answer.body(), "trt:GetStreamUriResponse"), "trt:MediaUri");
  Add(uri, "tt:Uri", "rtsp://" + camera_.Settings().address + ":554/stream1");
  Add(uri, "tt:InvalidAfterConnect", "false");
  Add(uri, "tt:InvalidAfterReboot", "false");
  Add(uri, "tt:Timeout", "PT0S");
  return Ok(context);
}

http::Response DeviceService::GetVideoSources(Context& context) {
  pugi::xml_node source =
      Add(Add(context.answer.body(), "trt:GetVideoSourcesResponse"), "trt:VideoSources");
  source.append_attribute("token") = kVideoSourceToken.data();
  Add(source, "tt:Framerate", "25");
  pugi::xml_node resolution = Add(source, "tt:Resolution");
  Add(resolution, "tt:Width", "1280");
  Add(resolution, "tt:Height", "720");
  return Ok(context);
}

} // namespace qzr::camd::onvif
