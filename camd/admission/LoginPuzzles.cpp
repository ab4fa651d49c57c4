#include "LoginPuzzles.h"

#include <algorithm>
#include <cmath>

#include "device/protocol/Puzzle.h"

namespace qzr::camd::admission {
namespace {

using protocol::Message;
using protocol::Tag;
namespace puzzle = protocol::puzzle;

// The rate of starts at which the camera asks the most; the level of starts
// seen is held at it, so that a camera is quiet again soon after a flood.
constexpr double kBusiestStartsPerSecond = 64;

std::string AddressBytes(const asio::ip::address& address) {
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    return {bytes.begin(), bytes.end()};
  }
  const auto bytes = address.to_v6().to_bytes();
  return {bytes.begin(), bytes.end()};
}

} // namespace

LoginPuzzles::LoginPuzzles(const protocol::Mac& mac, Clock::time_point now)
    : mac_(mac), epoch_(now), levelAt_(now) {
  protocol::auth::RandomBytes(key_.data(), key_.size());
}

LoginPuzzles::~LoginPuzzles() {
  protocol::auth::Wipe(key_.data(), key_.size());
}

LoginPuzzles::Screening LoginPuzzles::Screen(const Message& start, const asio::ip::address& source,
                                             Clock::time_point now) {
  const double busiest =
      kBusiestStartsPerSecond * std::chrono::duration<double>(kRateWindow).count();
  level_ = std::min(Level(now) + 1, busiest);
  levelAt_ = now;
  const Verdict verdict = Difficulty(now) == 0 ? Verdict::GoOn : Check(start, source, now);
  Screening screening{verdict, Message(protocol::Type::LoginPuzzle, start.requestId())};
  if (verdict == Verdict::Puzzle) {
    screening.puzzle.Add(Tag::Puzzle, Issue(source, now));
  }
  return screening;
}

uint32_t LoginPuzzles::Difficulty(Clock::time_point now) const {
  const double rate = Level(now) / std::chrono::duration<double>(kRateWindow).count();
  if (rate <= kQuietStartsPerSecond) {
    return 0;
  }
  const auto doublings = static_cast<uint32_t>(std::log2(rate / kQuietStartsPerSecond));
  return std::min(kFirstDifficulty + 2 * doublings, puzzle::kMaxDifficulty);
}

// Whether the start carries a solution of a puzzle this camera gave its
// source, still fresh and not taken before (then takes it), or repeats one
// taken; otherwise it is to be asked a puzzle.
LoginPuzzles::Verdict LoginPuzzles::Check(const Message& start, const asio::ip::address& source,
                                          Clock::time_point now) {
  const std::string* given = start.Find(Tag::Puzzle);
  const std::string* solution = start.Find(Tag::PuzzleSolution);
  const std::string* ke1 = start.Find(Tag::Ke1);
  if (given == nullptr || solution == nullptr || ke1 == nullptr ||
      given->size() != puzzle::kPuzzleSize) {
    return Verdict::Puzzle;
  }
  const std::string_view issued = std::string_view(*given).substr(0, puzzle::kTagOffset);
  const std::string tag = TagOf(issued, source);
  if (!protocol::auth::Equal(reinterpret_cast<const uint8_t*>(tag.data()),
                             reinterpret_cast<const uint8_t*>(given->data()) + puzzle::kTagOffset,
                             puzzle::kTagSize)) {
    return Verdict::Puzzle;
  }
  const uint32_t at = protocol::ReadU32(issued.substr(puzzle::kIssuedOffset, 4));
  const uint32_t seconds = Seconds(now);
  const auto lifetime = static_cast<uint32_t>(kLifetime.count());
  std::erase_if(solved_, [&](const auto& item) { return seconds - item.second > lifetime; });
  if (at > seconds || seconds - at > lifetime) {
    return Verdict::Puzzle;
  }
  Taken taken = *TakenBy(start);
  if (solved_.contains(taken)) {
    return Verdict::Repeat;
  }
  const auto counter = puzzle::ReadSolution(*solution);
  if (solved_.size() >= kMaxSolved || !counter || !puzzle::Solves(*given, *ke1, *counter)) {
    return Verdict::Puzzle;
  }
  solved_.emplace(std::move(taken), at);
  return Verdict::GoOn;
}

void LoginPuzzles::Release(const Message& start) {
  if (const auto taken = TakenBy(start)) {
    solved_.erase(*taken);
  }
}

std::optional<LoginPuzzles::Taken> LoginPuzzles::TakenBy(const Message& start) {
  const std::string* given = start.Find(Tag::Puzzle);
  const std::string* ke1 = start.Find(Tag::Ke1);
  if (given == nullptr || ke1 == nullptr || given->size() != puzzle::kPuzzleSize) {
    return std::nullopt;
  }
  Taken taken{{}, *ke1};
  std::copy_n(given->begin(), taken.first.size(), taken.first.begin());
  return taken;
}

std::string LoginPuzzles::Issue(const asio::ip::address& source, Clock::time_point now) {
  Nonce nonce{};
  protocol::auth::RandomBytes(nonce.data(), nonce.size());
  std::string issued(nonce.begin(), nonce.end());
  issued += protocol::U32Bytes(Seconds(now));
  issued += protocol::U32Bytes(Difficulty(now));
  return issued + TagOf(issued, source);
}

// The camera's tag over a puzzle's first bytes, its MAC and the address the
// puzzle is for.
std::string LoginPuzzles::TagOf(std::string_view issued, const asio::ip::address& source) const {
  std::string message(issued);
  message.append(mac_.begin(), mac_.end());
  message += AddressBytes(source);
  const protocol::auth::Key tag = protocol::auth::Authenticate(key_.data(), key_.size(), message);
  return {tag.begin(), tag.begin() + puzzle::kTagSize};
}

double LoginPuzzles::Level(Clock::time_point now) const {
  const std::chrono::duration<double> elapsed = std::max(now - levelAt_, Clock::duration::zero());
  return level_ * std::exp(-elapsed.count() / std::chrono::duration<double>(kRateWindow).count());
}

uint32_t LoginPuzzles::Seconds(Clock::time_point now) const {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(now - epoch_).count());
}

} // namespace qzr::camd::admission
