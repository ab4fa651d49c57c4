#pragma once

#include <asio.hpp>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

// A free UDP port on loopback, for a simulator's WS-Discovery socket.
inline uint16_t FreeUdpPort() {
  asio::io_context io;
  asio::ip::udp::socket socket(io, {asio::ip::address_v4::loopback(), 0});
  return socket.local_endpoint().port();
}

// The pin file of the ONVIF cameras' certificates in a scratch folder of its
// own (QZR_ONVIF_PINS) for as long as it lives: no run reads or keeps the
// user's pins. Agents made meanwhile use it.
class ScratchPins {
public:
  ScratchPins() {
    char pattern[] = "/tmp/qzr-onvif-pins-XXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("QZR_ONVIF_PINS", (folder_ + "/onvif-pins").c_str(), 1);
  }
  ~ScratchPins() {
    unsetenv("QZR_ONVIF_PINS");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ScratchPins(const ScratchPins&) = delete;
  ScratchPins& operator=(const ScratchPins&) = delete;

private:
  std::string folder_;
};
