/*
 * Builds test network segments out of Linux namespaces: a switch namespace holding one bridge per
 * segment, a computer namespace, and one namespace per camera, each joined to the bridges by veth
 * pairs and running its own daemon. All setup shells out to ip through RunIp, and Ip turns a
 * failed command into an exception. Each namespace is recorded as soon as it exists, so Remove can
 * kill the daemons and delete the namespaces in reverse order whether construction finished or
 * threw. InsideComputer moves the calling thread into the computer's namespace for its lifetime
 * and back afterwards.
 */
#include "VirtualSegment.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "DaemonProcess.h"
#include "support/TestPaths.h"

// Passed to posix_spawnp so that ip inherits this process's environment, PATH included.
extern char** environ;

namespace {

// Names are "qzr<pid>-<n>-<role>", for example "qzr4242-0-sw"; RemoveStaleNamespaces reads the pid
// back from just after this prefix.
constexpr const char* kNamespacePrefix = "qzr";
// Gives each segment made in one process its own n, so two segments never share namespace names.
std::atomic<int> segmentsMade{0};

// Runs ip with arguments and returns whether it succeeded; its standard
// output goes to output when one is given.
bool RunIp(std::vector<std::string> arguments, std::string* output = nullptr) {
  arguments.insert(arguments.begin(), "ip");
  // The argv pointers point into the by-value copy of arguments, so the copy must outlive the
  // spawn.
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  int pipeEnds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A pipe is made only when output is wanted; if pipe() fails, output stays empty and ip writes
  // to the inherited stdout.
  if (output != nullptr && pipe(pipeEnds) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  }
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "ip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end before reading, otherwise read would never see end-of-file
  // after ip exits.
  if (pipeEnds[1] >= 0) {
    close(pipeEnds[1]);
    char buffer[256];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
      output->append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
  }
  // The wait comes after the pipe is drained, so ip never blocks on a full pipe while the parent
  // waits for it.
  int status = 0;
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void Ip(const std::vector<std::string>& arguments) {
  if (!RunIp(arguments)) {
    std::string line = "ip";
    for (const auto& argument : arguments) {
      line += " " + argument;
    }
    throw std::runtime_error("failed: " + line);
  }
}

// Stops whatever still runs in the namespace, then removes it.
void RemoveNamespace(const std::string& name) {
  std::string pids;
  // If ip fails, pids stays empty and nothing is killed.
  RunIp({"netns", "pids", name}, &pids);
  std::istringstream in(pids);
  for (pid_t pid = 0; in >> pid;) {
    ::kill(pid, SIGKILL);
  }
  RunIp({"netns", "del", name});
}

// Namespaces left behind by a test process that no longer runs.
void RemoveStaleNamespaces() {
  std::error_code error;
  // The error_code form yields an empty range instead of throwing when /run/netns does not exist.
  for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
    const std::string name = entry.path().filename();
    if (name.rfind(kNamespacePrefix, 0) != 0) {
      continue;
    }
    // atoi stops at the first non-digit, so "qzr4242-1-cam0" gives 4242; a name without digits
    // gives 0 and is skipped.
    const pid_t owner = std::atoi(name.c_str() + std::char_traits<char>::length(kNamespacePrefix));
    // Only ESRCH (no such process) counts as stale; a live owner, or an EPERM answer, keeps its
    // namespaces.
    if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) {
      RemoveNamespace(name);
    }
  }
}

} // namespace

std::string VirtualSegment::WhyUnavailable() {
  if (geteuid() != 0) {
    return "making network namespaces needs root (CAP_NET_ADMIN)";
  }
  // The probe name carries this pid, so a probe left behind by a dead run is cleared by
  // RemoveStaleNamespaces.
  const std::string probe = kNamespacePrefix + std::to_string(getpid()) + "-probe";
  if (!RunIp({"netns", "add", probe})) {
    return "\"ip netns add\" failed: network namespaces cannot be made here";
  }
  RunIp({"netns", "del", probe});
  return {};
}

VirtualSegment::VirtualSegment(const std::vector<std::string>& computer)
    : prefix_(kNamespacePrefix + std::to_string(getpid()) + "-" + std::to_string(segmentsMade++) +
              "-") {
  RemoveStaleNamespaces();
  char pattern[] = "/tmp/qzr-segment-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
  stateDir_ = mkdtemp(pattern);
  factoryPath_ = stateDir_ + "/factory.conf";
  // One factory file serves every camera this segment starts.
  std::ofstream(factoryPath_) << "admin_id=admin\nadmin_password=admin\nwireless_every=2\n"
                                 "mask=255.255.255.0\ngateway=0.0.0.0\n";
  try {
    // The switch and all its bridges come first, because Plug attaches each new port to a bridge
    // by segment number.
    switch_ = MakeNamespace("sw");
    for (size_t segment = 0; segment < computer.size(); ++segment) {
      const std::string bridge = "br" + std::to_string(segment);
      Ip({"-n", switch_, "link", "add", bridge, "type", "bridge"});
      Ip({"-n", switch_, "link", "set", bridge, "up"});
    }
    computer_ = MakeNamespace("pc");
    for (size_t segment = 0; segment < computer.size(); ++segment) {
      const std::string interface = ComputerInterface(static_cast<int>(segment));
      Plug(computer_, interface, static_cast<int>(segment));
      Ip({"-n", computer_, "addr", "add", computer[segment], "dev", interface});
    }
  } catch (...) {
    // A throwing constructor never reaches the destructor, so whatever was already made is removed
    // here.
    Remove();
    throw;
  }
}

VirtualSegment::~VirtualSegment() {
  Remove();
}

void VirtualSegment::Remove() {
  for (const pid_t pid : daemons_) {
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  daemons_.clear();
  // Camera namespaces go first and the switch last, the reverse of creation order.
  for (auto space = namespaces_.rbegin(); space != namespaces_.rend(); ++space) {
    RemoveNamespace(*space);
  }
  namespaces_.clear();
  std::error_code ignored;
  std::filesystem::remove_all(stateDir_, ignored);
}

std::string VirtualSegment::MakeNamespace(const std::string& role) {
  const std::string name = prefix_ + role;
  if (!RunIp({"netns", "add", name})) {
    throw std::runtime_error("cannot make network namespace " + name);
  }
  // Remembered at once, so that it is removed even if the next step fails.
  namespaces_.push_back(name);
  Ip({"-n", name, "link", "set", "lo", "up"});
  return name;
}

std::string VirtualSegment::ComputerInterface(int segment) {
  return "eth" + std::to_string(segment);
}

void VirtualSegment::Plug(const std::string& space, const std::string& interface, int segment) {
  // ports_ counts every plug on this segment, computer and cameras alike, so port names never
  // repeat inside the switch namespace.
  const std::string port = "port" + std::to_string(ports_++);
  // The pair is made in the switch namespace and its peer is moved into space under the requested
  // name, so every namespace can have its own eth0.
  Ip({"-n", switch_, "link", "add", port, "type", "veth", "peer", "name", interface, "netns",
      space});
  Ip({"-n", switch_, "link", "set", port, "master", "br" + std::to_string(segment), "up"});
  Ip({"-n", space, "link", "set", interface, "up"});
}

int VirtualSegment::AddCamera(const Camera& camera, const std::vector<std::string>& arguments,
                              bool multicast) {
  // Taken before the daemon is pushed, so camera n lives in namespace "cam<n>", which is what
  // cameraNamespace(n) and MoveCameraAddress rebuild.
  const int number = static_cast<int>(daemons_.size());
  const std::string space = MakeNamespace("cam" + std::to_string(number));
  for (size_t leg = 0; leg < camera.legs.size(); ++leg) {
    // Legs become eth0, eth1 and so on in order; the multicast route and MoveCameraAddress only
    // ever use eth0, the first leg.
    const std::string interface = "eth" + std::to_string(leg);
    Plug(space, interface, camera.legs[leg].segment);
    Ip({"-n", space, "addr", "add", camera.legs[leg].address, "dev", interface});
  }
  const std::string state = stateDir_ + "/cam" + std::to_string(number);
  std::filesystem::create_directories(state);
  if (multicast) {
    Ip({"-n", space, "route", "add", "224.0.0.0/4", "dev", "eth0"});
  }
  std::vector<std::string> line = {"ip",
                                   "netns",
                                   "exec",
                                   space,
                                   test_paths::kCamd,
                                   "--factory",
                                   factoryPath_,
                                   "--cameras",
                                   "1",
                                   "--first-address",
                                   camera.address,
                                   "--first-mac",
                                   camera.mac,
                                   "--discovery-address",
                                   "0.0.0.0",
                                   "--boot-delay-ms",
                                   "300",
                                   "--state-dir",
                                   state};
  line.insert(line.end(), arguments.begin(), arguments.end());
  // The daemon's pid is kept so that Remove can kill and reap it.
  daemons_.push_back(StartUntilReady(std::move(line)));
  return number;
}

void VirtualSegment::RouteComputerMulticast(int segment) {
  Ip({"-n", computer_, "route", "add", "224.0.0.0/4", "dev", ComputerInterface(segment)});
}

void VirtualSegment::MoveCameraAddress(int n, const std::string& from, const std::string& to) {
  const std::string space = prefix_ + "cam" + std::to_string(n);
  // The old address goes first: dropping a subnet's primary address would
  // drop a new one on the same subnet with it.
  Ip({"-n", space, "addr", "del", from, "dev", "eth0"});
  Ip({"-n", space, "addr", "add", to, "dev", "eth0"});
}

void VirtualSegment::AddComputerAddresses(int segment, const std::vector<std::string>& addresses) {
  for (const std::string& address : addresses) {
    Ip({"-n", computer_, "addr", "add", address, "dev", ComputerInterface(segment)});
  }
}

VirtualSegment::InsideComputer::InsideComputer(const VirtualSegment& segment)
    : home_(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {
  const std::string path = "/run/netns/" + segment.computerNamespace();
  const int target = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // setns only needs the descriptor during the call, so it is closed whether or not the switch
  // succeeded.
  const bool entered = target >= 0 && setns(target, CLONE_NEWNET) == 0;
  if (target >= 0) {
    close(target);
  }
  if (!entered) {
    close(home_);
    throw std::runtime_error("cannot enter " + path);
  }
}

VirtualSegment::InsideComputer::~InsideComputer() {
  // setns moves only the calling thread, so this object must be destroyed on the thread that made
  // it.
  setns(home_, CLONE_NEWNET);
  close(home_);
}
