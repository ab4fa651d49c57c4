#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

// Slots (connections, logins under way) shared fairly among the sources
// that ask for them, so that one source or a few can neither push out nor
// starve another's. Each source's share is the capacity divided by the
// sources that hold or ask for a slot, at least one and at most a fixed
// quota. A source at its share makes room from its own slots; when every
// slot is taken, a newcomer below its share makes room from the source that
// holds the most, which is then above its share. Only slots that may be
// given up (a connection not logged in, a login by datagram under way, a
// start waiting for its turn) are ever taken back: idle ones first, oldest
// first.
namespace qzr::camd::admission {

struct HeldSlot {
  asio::ip::address source;
  std::chrono::steady_clock::time_point since;
  bool evictable = true;
  bool busy = false; // a login under way or started: given up after the idle ones
};

struct Admission {
  bool admitted = false;
  std::optional<size_t> evict; // the held slot to free first, by index
};

Admission AdmitFairly(const std::vector<HeldSlot>& held, const asio::ip::address& source,
                      size_t capacity, size_t quota);

// As AdmitFairly, for connections, which are also counted by network (an
// IPv4 /24): a network holding networkQuota of them makes room from its own
// idle ones (evictable, not busy) or gets none. When every slot is held by
// sources within their share, the oldest idle slot goes, whatever its
// source's share, so that many sources holding one idle connection each shut
// no one out.
Admission AdmitConnection(const std::vector<HeldSlot>& held, const asio::ip::address& source,
                          size_t capacity, size_t quota, size_t networkQuota);

} // namespace qzr::camd::admission
