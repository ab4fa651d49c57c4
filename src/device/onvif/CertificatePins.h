#pragma once

#include <map>
#include <optional>
#include <string>

// The HTTPS certificates of ONVIF cameras, pinned on first use: each camera's
// leaf certificate (SHA-256 of its DER form, in hex) by the camera's endpoint
// reference, kept in a file so that a later run notices a changed one.
namespace qzr::device::onvif {

class CertificatePins {
public:
  // QZR_ONVIF_PINS, else $XDG_STATE_HOME/qzr-setup/onvif-pins, else
  // ~/.local/state/qzr-setup/onvif-pins.
  static std::string DefaultPath();

  explicit CertificatePins(std::string path = DefaultPath());

  // The pinned fingerprint, read from the file anew so that agents of other
  // runs see each other's pins.
  std::optional<std::string> Find(const std::string& camera) const;
  // Pins a first-seen certificate; false when the file cannot be written.
  bool Pin(const std::string& camera, const std::string& fingerprint);

  const std::string& path() const { return path_; }

private:
  std::map<std::string, std::string> Read() const;

  std::string path_;
};

} // namespace qzr::device::onvif
