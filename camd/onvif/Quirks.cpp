#include "Quirks.h"

#include <algorithm>
#include <array>

namespace qzr::camd::onvif {
namespace {

struct Named {
  Quirk quirk;
  std::string_view name;
  std::string_view what;
};

constexpr std::array<Named, static_cast<size_t>(Quirk::Count)> kQuirks = {{
    {Quirk::OpenGetUsers, "open-getusers",
     "GetUsers without credentials lists no user; all else wants a login"},
    {Quirk::NoGatewayRead, "no-gateway-read", "GetNetworkDefaultGateway answers ter:ActionFailed"},
    {Quirk::DigestOnly, "digest-only", "HTTP Digest only; a UsernameToken is ignored"},
    {Quirk::TokenOnly, "token-only", "UsernameToken only; a NotAuthorized fault, no challenge"},
    {Quirk::Html401, "html-401", "a refused login is a 401 with an HTML page"},
    {Quirk::Fault500, "fault-500", "a refused login is a 500 whose fault text says unauthorized"},
    {Quirk::Lockout, "lockout", "three refused logins lock every login out for a minute"},
    {Quirk::DateNeedsLogin, "date-needs-login", "GetSystemDateAndTime wants a login"},
    {Quirk::ClockReset, "clock-reset", "the clock starts at 2000-01-01 (no NTP)"},
    {Quirk::NoGetServices, "no-getservices", "GetServices is not supported"},
    {Quirk::GatewayIgnored, "gateway-ignored",
     "SetNetworkDefaultGateway answers success and changes nothing"},
    {Quirk::RebootIgnored, "reboot-ignored", "SystemReboot answers success and does not reboot"},
    {Quirk::AddressIgnored, "address-ignored",
     "SetNetworkInterfaces answers success; the camera reboots at its old address"},
    {Quirk::MovesAtOnce, "moves-at-once",
     "SetNetworkInterfaces takes effect at once (RebootNeeded false)"},
    {Quirk::MovesSilently, "moves-silently",
     "SetNetworkInterfaces takes effect at once and the connection drops unanswered"},
    {Quirk::ManyXAddrs, "many-xaddrs",
     "XAddrs lists a link-local and an IPv6 address before the usable ones"},
    {Quirk::LooseMatches, "loose-matches", "ProbeMatches in SOAP 1.1, without RelatesTo"},
    {Quirk::StrictProbe, "strict-probe",
     "answers only a probe whose Types is dn:NetworkVideoTransmitter alone"},
    {Quirk::OnvifUsersApart, "onvif-users-apart",
     "ONVIF has its own user list: the web administrator's login is refused"},
    {Quirk::UserLevel, "user-level",
     "the account is an ONVIF user below Administrator: writes answer NotAuthorized"},
    {Quirk::Inactive, "inactive",
     "not activated: all but the clock and capabilities answer \"Device is not activated\""},
    {Quirk::AuthOff, "auth-off",
     "authentication off: all is answered, a token with empty credentials refused"},
    {Quirk::PasswordDelay, "password-delay",
     "a new password takes effect 1.5 s after SetUser answers; the old one until then"},
    {Quirk::StrictPassword, "strict-password",
     "a password must be 8 letters and digits, else a generic fault"},
    {Quirk::DigestSha256, "digest-sha256",
     "Digest challenges MD5 then SHA-256; only SHA-256 answers are taken"},
    {Quirk::DigestMd5Sess, "digest-md5-sess", "one Digest challenge, algorithm MD5-sess"},
    {Quirk::DigestAuthInt, "digest-auth-int", "Digest challenges offer qop=\"auth,auth-int\""},
    {Quirk::DigestStrict, "digest-strict", "a Digest answer with a quoted qop or nc is refused"},
    {Quirk::Chunked, "chunked", "answers in chunks, without a Content-Length"},
    {Quirk::BadLength, "bad-length",
     "a Content-Length 16 bytes over the body, then the connection closes"},
    {Quirk::CloseSilently, "close-silently", "closes after every answer without Connection: close"},
    {Quirk::Latin1, "latin1", "Latin-1 bytes (not UTF-8) in its fault texts and maker's name"},
    {Quirk::DropsReads, "drops-reads", "every other read's connection closes unanswered"},
    {Quirk::DropsWrites, "drops-writes",
     "every write received is logged; one taken, its connection closes unanswered"},
    {Quirk::ActionRequired, "action-required",
     "a SOAP 1.2 request without the action parameter of Content-Type is refused"},
    {Quirk::ActionRefused, "action-refused",
     "a request with the action parameter of Content-Type gets an empty 200"},
    {Quirk::Soap11Only, "soap11-only", "speaks SOAP 1.1 only (text/xml, SOAPAction)"},
}};

} // namespace

std::optional<Quirks> ParseQuirks(std::string_view list, std::string& error) {
  Quirks quirks;
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (name.empty()) {
      continue;
    }
    const auto* found = std::find_if(kQuirks.begin(), kQuirks.end(),
                                     [&](const Named& named) { return named.name == name; });
    if (found == kQuirks.end()) {
      error = "unknown ONVIF quirk " + std::string(name) + " (see --help)";
      return std::nullopt;
    }
    quirks.Add(found->quirk);
  }
  return quirks;
}

std::string QuirkList() {
  std::string out;
  for (const Named& named : kQuirks) {
    std::string line = "    " + std::string(named.name);
    line.resize(24, ' ');
    out += line + std::string(named.what) + "\n";
  }
  return out;
}

} // namespace qzr::camd::onvif
