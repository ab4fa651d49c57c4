// qzr-camd: the camera side of the device protocol. Serves one or many
// cameras from one process: a real camera runs it for itself, the simulator
// for many at once on loopback addresses.
#include <asio.hpp>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>

#include "Daemon.h"
#include "Factory.h"
#include "StateDir.h"
#include "onvif/Face.h"

namespace {

using namespace qzr::camd;

constexpr const char* kHelp = R"(Usage: qzr-camd [--factory FILE] [options]

Serves simulated cameras of the device protocol. Everything listens on
loopback unless told otherwise.

  --factory FILE          factory settings of the cameras (default
                          /etc/qzr/factory.conf, where the package puts them):
                          admin_id, admin_password, ksf_passes and
                          ksf_memory_kib (the login's key stretching),
                          wireless_every, mask, gateway, wlan_*
  --cameras N             number of cameras (default 1)
  --first-address A       address of the first camera; each further camera
                          takes the next address (default 127.0.0.20)
  --camera-address N=A    give camera N (from 0) the address A instead
  --first-mac M           MAC of the first camera, as XX:XX:XX:XX:XX:XX; each
                          further camera takes the next one (default
                          02:51:5A:00:00:00), so that daemons on one segment
                          serve distinct cameras
  --silent N              camera N does not listen at its first address, like a
                          camera on a wrong subnet: found by discovery and
                          reachable by MAC only (repeatable)
  --discovery-address A   address of the discovery socket (default 127.0.0.1);
                          0.0.0.0 takes datagrams on every interface and
                          answers an asker on another subnet by broadcast out
                          of the interface its datagram came in on, as a
                          camera on a real segment does
  --discovery-port P      port of the discovery socket (default 8480)
  --config-port P         port of the cameras' configuration listeners (default 8481)
  --state-dir D           keep each camera's settings in D/<MAC>.conf, written
                          atomically on every restart; without it, settings
                          live in memory only
  --boot-delay-ms MS      how long a restarting camera is away (default 2000)
  --login-deadline-ms MS  how soon a connection must start a login, and a
                          login under way send its proof (default 10000)
  --drop-rate R           drop this share (0 to 1) of datagrams both ways, to
                          test lost packets (default 0)
  --seed S                seed of the choice of lost datagrams, to replay a
                          run (default: a fresh one, told on standard error)

ONVIF face (WS-Discovery and the device service):
  --onvif                 every camera speaks ONVIF too: one camera, two
                          faces, one settings file (which then keeps the
                          password itself, as ONVIF's schemes need it)
  --onvif-only            the cameras speak ONVIF alone (no QZR discovery,
                          no QZR sessions)
  --onvif-port P          port of the device service over HTTP (default 80)
  --onvif-https-port P    port of the device service over HTTPS (default 443;
                          0: none); the self-signed certificate is made on
                          first start and kept in the state folder
  --onvif-discovery-address A
                          address of the WS-Discovery socket (default
                          127.0.0.1, unicast probes only, or 0.0.0.0 when
                          --discovery-address is 0.0.0.0); 0.0.0.0 takes
                          multicast probes on every interface and sends Hello
                          and Bye to the multicast group, as on a segment
  --onvif-discovery-port P  port of the WS-Discovery socket (default 3702)
  --onvif-announce A:P    on loopback runs, where Hello and Bye go (default:
                          nowhere)
  --onvif-auth S          digest, usernametoken or both (default both)
  --onvif-clock-offset S  the cameras' clocks run S seconds off the host's
                          (up to ten years either way)
  --onvif-factory-state   cameras without kept settings have no ONVIF user
                          yet: full access until the first CreateUsers
  --onvif-quirks Q,...    every camera behaves as some cameras in the field
                          do (the quirks below, combined)
  --onvif-camera-quirks N=Q,...
                          camera N (from 0) has these quirks too (repeatable:
                          a mixed site)
  --onvif-scope-mac M     on loopback runs, every camera's MacAddress scope
                          tells M, as ONVIF cameras behind one link all show
                          the link's MAC on a segment
  --help                  this text
  --version               the program's version

ONVIF quirks:
)";

constexpr const char* kHelpEnd = R"(
Prints "qzr-camd: ready" once every socket is bound.
)";

struct Arguments {
  DaemonOptions daemon;
  bool onvif = false;
  qzr::camd::onvif::FaceOptions face;
  std::optional<uint32_t> dropSeed;
  std::string factoryPath = "/etc/qzr/factory.conf";
  size_t cameras = 1;
  std::string firstAddress = "127.0.0.20";
  qzr::protocol::Mac firstMac = kFirstSimulatedMac;
  std::map<size_t, std::string> addresses;
  bool onvifDiscoveryAddressGiven = false;
};

template <typename Number> bool ParseNumber(const std::string& text, Number& out) {
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), out);
  return status == std::errc() && end == text.data() + text.size();
}

bool ParseArguments(int argc, char** argv, Arguments& args, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help") {
      std::cout << kHelp << qzr::camd::onvif::QuirkList() << kHelpEnd;
      std::exit(0);
    }
    if (option == "--version") {
      std::cout << "qzr-camd " QZR_VERSION "\n";
      std::exit(0);
    }
    if (option == "--onvif" || option == "--onvif-only" || option == "--onvif-factory-state") {
      args.onvif = true;
      args.daemon.qzrFace = args.daemon.qzrFace && option != "--onvif-only";
      args.face.service.factoryState |= option == "--onvif-factory-state";
      continue;
    }
    if (i + 1 >= argc) {
      error = "missing value after " + option;
      return false;
    }
    const std::string value = argv[++i];
    bool ok = true;
    if (option == "--factory") {
      args.factoryPath = value;
    } else if (option == "--cameras") {
      ok = ParseNumber(value, args.cameras) && args.cameras >= 1 && args.cameras <= 65535;
    } else if (option == "--first-address") {
      args.firstAddress = value;
      ok = IsDottedIpv4(value);
    } else if (option == "--camera-address") {
      const size_t equals = value.find('=');
      size_t index = 0;
      ok = equals != std::string::npos && ParseNumber(value.substr(0, equals), index) &&
           IsDottedIpv4(value.substr(equals + 1));
      if (ok) {
        args.addresses[index] = value.substr(equals + 1);
      }
    } else if (option == "--first-mac") {
      const auto mac = qzr::protocol::ParseColonNotation(value);
      ok = mac.has_value();
      args.firstMac = mac.value_or(kFirstSimulatedMac);
    } else if (option == "--silent") {
      size_t index = 0;
      ok = ParseNumber(value, index);
      args.daemon.silent.push_back(index);
    } else if (option == "--discovery-address") {
      args.daemon.discoveryAddress = value;
      ok = IsDottedIpv4(value);
    } else if (option == "--discovery-port") {
      ok = ParseNumber(value, args.daemon.discoveryPort);
    } else if (option == "--config-port") {
      ok = ParseNumber(value, args.daemon.configPort);
    } else if (option == "--onvif-port") {
      ok = ParseNumber(value, args.face.service.httpPort);
    } else if (option == "--onvif-https-port") {
      ok = ParseNumber(value, args.face.service.httpsPort);
    } else if (option == "--onvif-discovery-address") {
      args.face.discoveryAddress = value;
      args.onvifDiscoveryAddressGiven = true;
      ok = IsDottedIpv4(value);
    } else if (option == "--onvif-discovery-port") {
      ok = ParseNumber(value, args.face.discoveryPort);
    } else if (option == "--onvif-announce") {
      const size_t colon = value.find(':');
      uint16_t port = 0;
      ok = colon != std::string::npos && IsDottedIpv4(value.substr(0, colon)) &&
           ParseNumber(value.substr(colon + 1), port);
      if (ok) {
        args.face.announceTo.emplace(asio::ip::make_address(value.substr(0, colon)), port);
      }
    } else if (option == "--onvif-auth") {
      using qzr::camd::onvif::Schemes;
      const std::map<std::string, Schemes> names = {{"digest", Schemes::DigestOnly},
                                                    {"usernametoken", Schemes::UsernameTokenOnly},
                                                    {"both", Schemes::Both}};
      const auto found = names.find(value);
      ok = found != names.end();
      args.face.service.schemes = ok ? found->second : Schemes::Both;
    } else if (option == "--onvif-quirks") {
      const auto quirks = qzr::camd::onvif::ParseQuirks(value, error);
      if (!quirks) {
        return false;
      }
      args.face.service.quirks |= *quirks;
    } else if (option == "--onvif-camera-quirks") {
      const size_t equals = value.find('=');
      size_t index = 0;
      if (equals == std::string::npos || !ParseNumber(value.substr(0, equals), index)) {
        error = "invalid value for " + option + ": " + value + " (N=QUIRK,...)";
        return false;
      }
      const auto quirks = qzr::camd::onvif::ParseQuirks(value.substr(equals + 1), error);
      if (!quirks) {
        return false;
      }
      args.face.cameraQuirks[index] |= *quirks;
    } else if (option == "--onvif-scope-mac") {
      args.face.scopeMac = qzr::protocol::ParseColonNotation(value);
      ok = args.face.scopeMac.has_value();
    } else if (option == "--onvif-clock-offset") {
      int64_t seconds = 0;
      constexpr int64_t kTenYears = 10LL * 365 * 24 * 3600;
      ok = ParseNumber(value, seconds) && seconds >= -kTenYears && seconds <= kTenYears;
      args.face.service.clockOffset = std::chrono::seconds(seconds);
    } else if (option == "--state-dir") {
      args.daemon.stateDir = value;
    } else if (option == "--boot-delay-ms") {
      int64_t ms = 0;
      ok = ParseNumber(value, ms) && ms >= 0;
      args.daemon.bootDelay = std::chrono::milliseconds(ms);
    } else if (option == "--login-deadline-ms") {
      int64_t ms = 0;
      ok = ParseNumber(value, ms) && ms > 0;
      args.daemon.loginDeadline = std::chrono::milliseconds(ms);
    } else if (option == "--drop-rate") {
      std::istringstream in(value);
      ok = static_cast<bool>(in >> args.daemon.dropRate) && args.daemon.dropRate >= 0 &&
           args.daemon.dropRate <= 1;
    } else if (option == "--seed") {
      uint32_t seed = 0;
      ok = ParseNumber(value, seed);
      args.dropSeed = seed;
    } else {
      error = "unknown option " + option + " (see --help)";
      return false;
    }
    if (!ok) {
      error = "invalid value for " + option + ": " + value;
      return false;
    }
  }
  // A camera on a segment is heard there by both faces.
  if (!args.onvifDiscoveryAddressGiven && args.daemon.discoveryAddress == "0.0.0.0") {
    args.face.discoveryAddress = "0.0.0.0";
  }
  return true;
}

std::string AddressOf(const Arguments& args, size_t index) {
  if (const auto found = args.addresses.find(index); found != args.addresses.end()) {
    return found->second;
  }
  const auto first = asio::ip::make_address_v4(args.firstAddress).to_uint();
  return asio::ip::make_address_v4(static_cast<uint32_t>(first + index)).to_string();
}

// The admin_password line of the factory settings.
std::string FactoryPassword(const std::string& path) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("admin_password=", 0) == 0) {
      return line.substr(std::string_view("admin_password=").size());
    }
  }
  return {};
}

// Runs the service until a signal stops it. A fault in one handler is told
// and the others go on: it never stops every camera.
void RunUntilStopped(asio::io_context& io) {
  while (!io.stopped()) {
    try {
      io.run();
    } catch (const std::exception& e) {
      std::cerr << "qzr-camd: " << e.what() << "\n";
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  Arguments args;
  std::string error;
  if (!ParseArguments(argc, argv, args, error)) {
    std::cerr << "qzr-camd: " << error << "\n";
    return 2;
  }
  args.daemon.dropSeed = args.dropSeed.value_or(std::random_device{}());
  if (args.daemon.dropRate > 0 && !args.dropSeed) {
    std::cerr << "qzr-camd: datagrams lost with --seed " << args.daemon.dropSeed << "\n";
  }
  if (!qzr::protocol::auth::Initialise()) {
    std::cerr << "qzr-camd: cannot initialise the cryptography library\n";
    return 1;
  }
  const auto factory = ReadFactory(args.factoryPath, error);
  if (!factory) {
    std::cerr << "qzr-camd: " << error << "\n";
    return 2;
  }
  if (!args.daemon.stateDir.empty() && !PrepareStateDir(args.daemon.stateDir, error)) {
    std::cerr << "qzr-camd: " << error << "\n";
    return 1;
  }
  // The ONVIF face keeps the password itself; the factory settings keep only
  // its registration.
  const std::string factoryPassword =
      args.onvif ? FactoryPassword(args.factoryPath) : std::string();
  std::vector<StartingCamera> cameras;
  for (size_t i = 0; i < args.cameras; ++i) {
    CameraSettings camera = FactoryCamera(*factory, i, AddressOf(args, i), args.firstMac);
    if (args.onvif && !args.face.service.factoryState) {
      camera.onvifPassword = factoryPassword;
    }
    cameras.push_back(args.daemon.stateDir.empty()
                          ? StartingCamera{std::move(camera), false}
                          : LoadCamera(args.daemon.stateDir, std::move(camera)));
    if (args.onvif && !args.face.service.factoryState &&
        cameras.back().settings.onvifPassword.empty()) {
      std::cerr << "qzr-camd: camera " << qzr::protocol::ColonNotation(cameras.back().settings.mac)
                << " keeps no password for ONVIF (its settings come from a run without "
                   "--onvif): its ONVIF face takes no login until the password is set again"
                << std::endl;
    }
  }
  args.face.stateDir = args.daemon.stateDir;
  args.face.service.bootDelay = args.daemon.bootDelay;
  try {
    asio::io_context io;
    Daemon daemon(io, args.daemon, std::move(cameras));
    daemon.Start();
    std::optional<qzr::camd::onvif::Face> face;
    if (args.onvif) {
      face.emplace(io, daemon, args.face);
      face->Start();
    }
    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&io, &face](const asio::error_code&, int) {
      if (face) {
        face->Stop(); // says Bye
      }
      io.stop();
    });
    std::cout << "qzr-camd: ready" << std::endl;
    RunUntilStopped(io);
    const DaemonCounters& counters = daemon.counters();
    std::cout << "qzr-camd: stopped; " << counters.malformed << " malformed messages dropped, "
              << counters.refusedSealed << " sealed messages refused, "
              << counters.refusedConnections << " connections refused or timed out, "
              << counters.probesIgnored << " probes ignored, " << counters.unpadded
              << " requests too small for their answers ignored, " << counters.strayProofs
              << " stray login proofs dropped, " << counters.loginStartsIgnored
              << " login starts over a source's share ignored, " << counters.dropped
              << " datagrams dropped on purpose" << std::endl;
    if (face) {
      const auto& onvif = face->counters();
      std::cout << "qzr-camd: ONVIF: " << onvif.probesAnswered << " probes answered, "
                << onvif.probesIgnored << " ignored, " << onvif.answersWithheld
                << " answers over their budget, " << onvif.malformed << " malformed datagrams, "
                << onvif.refusedConnections << " connections refused" << std::endl;
    }
  } catch (const std::exception& e) {
    std::cerr << "qzr-camd: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
