#include "DaemonProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "device/protocol/Message.h"
#include "support/TestPaths.h"
#include "support/WaitUntil.h"

extern char** environ;

namespace {

std::atomic<int> blocksTaken{0};

} // namespace

pid_t StartUntilReady(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  int output[2];
  if (pipe(output) != 0) {
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    throw std::runtime_error("cannot start " + arguments[0]);
  }
  // Wait for the ready line.
  std::string line;
  char c = 0;
  while (read(output[0], &c, 1) == 1 && c != '\n') {
    line += c;
  }
  close(output[0]);
  if (line != "qzr-camd: ready") {
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("qzr-camd did not start: " + line);
  }
  return pid;
}

bool TakesConnectionsAt(const std::string& address) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::error_code error;
  const auto ip = asio::ip::make_address(address, error);
  if (!error) {
    socket.connect({ip, qzr::protocol::kConfigPort}, error);
  }
  return !error;
}

bool AwaitCameraAt(const std::string& address) {
  return WaitUntil([&] { return TakesConnectionsAt(address); });
}

DaemonProcess::DaemonProcess(Options options) : options_(std::move(options)) {
  const int block = static_cast<int>(getpid() % 50000) * 8 + blocksTaken++;
  blockHigh_ = 1 + (block / 250) % 250;
  blockLow_ = 1 + block % 250;
  char pattern[] = "/tmp/qzr-camd-state-XXXXXX";
  stateDir_ = mkdtemp(pattern);
  Start();
}

DaemonProcess::~DaemonProcess() {
  Kill();
  if (!options_.keepStateDir) {
    std::error_code ignored;
    std::filesystem::remove_all(stateDir_, ignored);
  }
}

std::string DaemonProcess::Block() const {
  return "127." + std::to_string(blockHigh_) + "." + std::to_string(blockLow_) + ".";
}

std::string DaemonProcess::CameraAddress(int n) const {
  const auto first = asio::ip::make_address_v4(Block() + "20").to_uint();
  return asio::ip::make_address_v4(first + static_cast<uint32_t>(n)).to_string();
}

std::string DaemonProcess::SpareAddress(int n) const {
  return Block() + std::to_string(200 + n);
}

qzr::device::DiscoveryTarget DaemonProcess::Target() const {
  std::string error;
  return *qzr::device::ParseDiscoveryTarget(Block() + "1:8480", error);
}

void DaemonProcess::Start() {
  std::vector<std::string> arguments = {test_paths::kCamd,
                                        "--factory",
                                        test_paths::kFactory,
                                        "--cameras",
                                        std::to_string(options_.cameras),
                                        "--first-address",
                                        CameraAddress(0),
                                        "--discovery-address",
                                        Block() + "1",
                                        "--state-dir",
                                        stateDir_,
                                        "--boot-delay-ms",
                                        "300"};
  arguments.insert(arguments.end(), options_.extraArguments.begin(), options_.extraArguments.end());
  pid_ = StartUntilReady(std::move(arguments));
}

bool DaemonProcess::Ended() {
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) {
    pid_ = -1;
  }
  return pid_ <= 0;
}

void DaemonProcess::Kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}
