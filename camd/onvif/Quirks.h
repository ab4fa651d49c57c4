#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

// Behaviours of ONVIF cameras in the field that the ONVIF standard does not
// describe, each one observable on the wire, given to simulated cameras by
// name so that clients can be tried against a mixed site.
namespace qzr::camd::onvif {

enum class Quirk {
  OpenGetUsers,    // GetUsers without credentials lists no user; all else wants a login
  NoGatewayRead,   // GetNetworkDefaultGateway answers ter:ActionFailed
  DigestOnly,      // HTTP Digest only: a UsernameToken is ignored
  TokenOnly,       // no Digest: a NotAuthorized fault instead of a challenge
  Html401,         // a refused login is a 401 with an HTML page
  Fault500,        // a refused login is a 500 whose fault text says "unauthorized"
  Lockout,         // three refused logins lock every login out for a minute
  DateNeedsLogin,  // GetSystemDateAndTime wants a login
  ClockReset,      // the clock starts at 2000-01-01 (no NTP after a reboot)
  NoGetServices,   // GetServices is not supported
  GatewayIgnored,  // SetNetworkDefaultGateway answers success and changes nothing
  RebootIgnored,   // SystemReboot answers success and does not reboot
  AddressIgnored,  // SetNetworkInterfaces answers success; the reboot keeps the old address
  MovesAtOnce,     // SetNetworkInterfaces takes effect at once, without a reboot
  MovesSilently,   // the same, and the connection drops without an answer
  ManyXAddrs,      // a link-local and an IPv6 address before the usable XAddrs
  LooseMatches,    // ProbeMatches in SOAP 1.1 without RelatesTo
  StrictProbe,     // answers only a probe for dn:NetworkVideoTransmitter alone
  OnvifUsersApart, // ONVIF keeps its own user list: the web administrator's login is refused
  UserLevel,       // the account is an ONVIF user below Administrator: writes are NotAuthorized
  Inactive,        // not activated: everything but the clock and capabilities is refused
  AuthOff,         // authentication off: all answered, empty credentials refused
  PasswordDelay,   // a new password takes effect 1.5 s after SetUser answers
  StrictPassword,  // passwords of 8 letters and digits only, else a generic fault
  DigestSha256,    // challenges MD5 and SHA-256, takes SHA-256 answers only
  DigestMd5Sess,   // one Digest challenge, MD5-sess
  DigestAuthInt,   // qop="auth,auth-int" in its challenges
  DigestStrict,    // refuses a quoted qop or nc value
  Chunked,         // answers in chunks, without a Content-Length
  BadLength,       // a Content-Length 16 bytes over the body, then the connection closes
  CloseSilently,   // closes after every answer without saying Connection: close
  Latin1,          // non-UTF-8 (Latin-1) bytes in its texts
  DropsReads,      // every other read's connection closes unanswered
  DropsWrites,     // every write received is logged; one taken, its connection closes unanswered
  ActionRequired,  // a SOAP 1.2 request without the action parameter is refused
  ActionRefused,   // a request with the action parameter gets an empty 200
  Soap11Only,      // speaks SOAP 1.1 only
  Count
};

class Quirks {
public:
  bool Has(Quirk quirk) const { return set_.test(static_cast<size_t>(quirk)); }
  void Add(Quirk quirk) { set_.set(static_cast<size_t>(quirk)); }
  Quirks& operator|=(const Quirks& other) {
    set_ |= other.set_;
    return *this;
  }

private:
  std::bitset<static_cast<size_t>(Quirk::Count)> set_;
};

// "name,name,...": nothing (error says why) when a name is unknown.
std::optional<Quirks> ParseQuirks(std::string_view list, std::string& error);

// One line a quirk, for --help.
std::string QuirkList();

} // namespace qzr::camd::onvif
