#pragma once

#include <asio.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "device/protocol/Auth.h"
#include "device/protocol/Message.h"

// The client puzzles one camera asks of login starts (device/protocol/
// Puzzle.h), so that under load an attacker pays for every start it makes
// while the camera pays next to nothing. The difficulty follows the rate of
// login starts the camera sees, from all sources and both roads: none while
// it sees no more than kQuietStartsPerSecond, then kFirstDifficulty bits and
// two more for each doubling of the rate, up to kMaxDifficulty.
//
// The camera keeps no state for the puzzles it hands out: each carries the
// time it was issued and its difficulty under a tag made with a key of the
// camera's own, over the camera's MAC and the address it was given to. A
// solution is checked with one hash and one tag before anything else is
// spent on its start: it must come from that address within kLifetime of
// the puzzle, and each puzzle is taken once for each KE1 (the solved ones
// are remembered until they expire), so that someone who hears a puzzle on
// its way and solves it for a start of its own spends nothing of the agent's
// solution. A start that repeats a puzzle already taken for its KE1 (an
// agent's datagram sent again while its start waits for its turn, or a
// replay) is dropped unanswered, so that no new puzzle overtakes the
// challenge on its way. A solved start that finds no room gives its puzzle
// back (Release), so that the agent's next copy of it is taken.
namespace qzr::camd::admission {

class LoginPuzzles {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kQuietStartsPerSecond = 2;
  static constexpr uint32_t kFirstDifficulty = 10;
  // The rate of starts is averaged over about this long.
  static constexpr std::chrono::seconds kRateWindow{4};
  static constexpr std::chrono::seconds kLifetime{10};
  // Solved puzzles remembered at most; past that, a solution gets a new
  // puzzle until one expires.
  static constexpr size_t kMaxSolved = 4096;

  enum class Verdict {
    GoOn,   // no puzzle asked now, or a fresh solution
    Puzzle, // answer with the puzzle
    Repeat, // a puzzle already taken: drop it
  };
  struct Screening {
    Verdict verdict = Verdict::GoOn;
    protocol::Message puzzle; // a LoginPuzzle, for Verdict::Puzzle
  };

  explicit LoginPuzzles(const protocol::Mac& mac, Clock::time_point now = Clock::now());
  ~LoginPuzzles();
  LoginPuzzles(const LoginPuzzles&) = delete;
  LoginPuzzles& operator=(const LoginPuzzles&) = delete;

  // Takes note of a login start from source, and says whether it may go on
  // (no puzzle is asked now, or it carries a fresh solution of a puzzle this
  // camera gave its source), repeats a puzzle already taken, or is to be
  // answered with a puzzle.
  Screening Screen(const protocol::Message& start, const asio::ip::address& source,
                   Clock::time_point now = Clock::now());

  // Gives back the puzzle a start took (it found no room to wait for its
  // turn): the same start sent again is taken again.
  void Release(const protocol::Message& start);

  // The difficulty of the puzzles handed out now.
  uint32_t Difficulty(Clock::time_point now = Clock::now()) const;

private:
  using Nonce = std::array<uint8_t, 16>;
  // A puzzle taken, by its nonce and the KE1 it was solved for.
  using Taken = std::pair<Nonce, std::string>;
  static std::optional<Taken> TakenBy(const protocol::Message& start);

  Verdict Check(const protocol::Message& start, const asio::ip::address& source,
                Clock::time_point now);
  std::string Issue(const asio::ip::address& source, Clock::time_point now);
  std::string TagOf(std::string_view issued, const asio::ip::address& source) const;
  double Level(Clock::time_point now) const;
  uint32_t Seconds(Clock::time_point now) const;

  protocol::Mac mac_;
  protocol::auth::Key key_{};
  Clock::time_point epoch_;
  double level_ = 0; // starts seen, decaying over kRateWindow
  Clock::time_point levelAt_;
  std::map<Taken, uint32_t> solved_; // the puzzles taken, with when they were issued
};

} // namespace qzr::camd::admission
