#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

// What ONVIF cameras offered when first seen, kept in a file so that a later
// run notices a camera that offers less: each camera's HTTPS leaf certificate
// (SHA-256 of its DER form, in hex), pinned on first use, and the strongest
// HTTP Digest it challenged with. Discovery proves nothing, so a camera is
// known by several names (its endpoint reference, "mac:" and its MAC, "ip:"
// and its address): what is kept under any of them holds for it, and renaming
// one of them is seen.
namespace qzr::device::onvif {

class CertificatePins {
public:
  using Names = std::vector<std::string>;

  // QZR_ONVIF_PINS, else $XDG_STATE_HOME/qzr-setup/onvif-pins, else
  // ~/.local/state/qzr-setup/onvif-pins.
  static std::string DefaultPath();

  explicit CertificatePins(std::string path = DefaultPath());

  // The fingerprints pinned under any of names (more than one when they
  // disagree), read from the file anew so that agents of other runs see
  // each other's pins.
  std::vector<std::string> Find(const Names& names) const;
  // Pins a certificate under each of names that has none yet; false when a
  // name is unfit (empty, or with a space) or the file cannot be written.
  bool Pin(const Names& names, const std::string& fingerprint);

  // The strongest Digest (DigestStrength) kept under any of names; 0: none.
  int DigestOffered(const Names& names) const;
  // Keeps strength under each of names where it is stronger than what is kept.
  bool KeepDigest(const Names& names, int strength);

  const std::string& path() const { return path_; }

private:
  enum class Kind { Certificate, Digest };
  using Entries = std::map<std::pair<std::string, Kind>, std::string>;

  Entries Read() const;
  std::vector<std::string> Kept(const Names& names, Kind kind) const;
  // Sets value under each of names where better(kept value) says so, under
  // the lock, and writes the file when anything changed.
  bool Update(const Names& names, Kind kind, const std::string& value,
              bool (*better)(const std::string& kept, const std::string& value));

  std::string path_;
};

} // namespace qzr::device::onvif
