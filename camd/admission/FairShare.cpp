#include "FairShare.h"

#include <algorithm>
#include <map>

namespace qzr::camd::admission {
namespace {

// The slot of source to give up first: an idle one, the oldest.
std::optional<size_t> OldestEvictable(const std::vector<HeldSlot>& held,
                                      const asio::ip::address& source) {
  std::optional<size_t> oldest;
  for (size_t i = 0; i < held.size(); ++i) {
    const auto order = [&](size_t n) { return std::pair(held[n].busy, held[n].since); };
    if (held[i].source == source && held[i].evictable && (!oldest || order(i) < order(*oldest))) {
      oldest = i;
    }
  }
  return oldest;
}

// An IPv4 address's /24; other addresses stand for themselves.
asio::ip::address NetworkOf(const asio::ip::address& address) {
  if (!address.is_v4()) {
    return address;
  }
  return asio::ip::address_v4(address.to_v4().to_uint() & 0xFFFFFF00u);
}

} // namespace

Admission AdmitFairly(const std::vector<HeldSlot>& held, const asio::ip::address& source,
                      size_t capacity, size_t quota) {
  std::map<asio::ip::address, size_t> counts;
  for (const HeldSlot& slot : held) {
    ++counts[slot.source];
  }
  const size_t own = counts[source]; // counts the newcomer among the sources
  const size_t share = std::clamp<size_t>(capacity / counts.size(), 1, quota);
  if (own >= share) {
    const auto evict = OldestEvictable(held, source);
    return {evict.has_value(), evict};
  }
  if (held.size() < capacity) {
    return {true, std::nullopt};
  }
  // The sources above their share, most slots first.
  std::vector<std::pair<size_t, asio::ip::address>> over;
  for (const auto& [holder, count] : counts) {
    if (count > share) {
      over.emplace_back(count, holder);
    }
  }
  std::stable_sort(over.begin(), over.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [count, holder] : over) {
    if (const auto evict = OldestEvictable(held, holder)) {
      return {true, evict};
    }
  }
  return {};
}

Admission AdmitConnection(const std::vector<HeldSlot>& held, const asio::ip::address& source,
                          size_t capacity, size_t quota, size_t networkQuota) {
  const auto oldestIdle = [&](const auto& among) {
    std::optional<size_t> oldest;
    for (size_t i = 0; i < held.size(); ++i) {
      if (among(held[i]) && held[i].evictable && !held[i].busy &&
          (!oldest || held[i].since < held[*oldest].since)) {
        oldest = i;
      }
    }
    return Admission{oldest.has_value(), oldest};
  };
  const auto network = NetworkOf(source);
  const auto sameNetwork = [&](const HeldSlot& slot) { return NetworkOf(slot.source) == network; };
  if (static_cast<size_t>(std::count_if(held.begin(), held.end(), sameNetwork)) >= networkQuota) {
    return oldestIdle(sameNetwork);
  }
  const Admission fair = AdmitFairly(held, source, capacity, quota);
  const auto own = std::count_if(held.begin(), held.end(),
                                 [&](const HeldSlot& slot) { return slot.source == source; });
  if (fair.admitted || held.size() < capacity || static_cast<size_t>(own) >= quota) {
    return fair;
  }
  return oldestIdle([](const HeldSlot&) { return true; });
}

} // namespace qzr::camd::admission
