// The client puzzle a busy camera asks of login starts: its difficulty
// follows the rate of starts, a solution is taken once, from the address
// the puzzle was given to, while it is fresh, for the KE1 it was solved
// with; and the agent's solved start keeps the login's own messages.
#include <gtest/gtest.h>

#include "admission/LoginPuzzles.h"
#include "device/protocol/Login.h"
#include "device/protocol/Puzzle.h"

namespace {

using namespace qzr::protocol;
using qzr::camd::admission::LoginPuzzles;
using Verdict = LoginPuzzles::Verdict;
using Clock = std::chrono::steady_clock;

const Mac kMac{0x02, 0x51, 0x5A, 0, 0, 1};

asio::ip::address Source(int n) {
  return asio::ip::make_address("127.0.0." + std::to_string(n));
}

Message Start(uint32_t id = 1) {
  return *AgentLogin("admin", kMac).Start(id, "admin");
}

// Starts seen at one moment: 9 of them make the camera busy (a rate above
// 2 a second over the 4 s window), at the least difficulty.
void SeeStarts(LoginPuzzles& puzzles, int count, Clock::time_point at) {
  for (int i = 0; i < count; ++i) {
    puzzles.Screen(Start(), Source(200), at);
  }
}

TEST(LoginPuzzlesTest, TheDifficultyFollowsTheRateOfStarts) {
  const Clock::time_point t0 = Clock::now();
  LoginPuzzles puzzles(kMac, t0);
  EXPECT_EQ(puzzles.Screen(Start(), Source(1), t0).verdict, Verdict::GoOn)
      << "a quiet camera asks no puzzle";
  const struct {
    int starts; // seen in all, at t0
    uint32_t difficulty;
  } steps[] = {{8, 0},
               {9, LoginPuzzles::kFirstDifficulty},
               {15, 10},
               {16, 12},
               {31, 12},
               {32, 14},
               {64, 16},
               {128, 18},
               {1000, puzzle::kMaxDifficulty}};
  int seen = 1;
  for (const auto& step : steps) {
    SeeStarts(puzzles, step.starts - seen, t0);
    seen = step.starts;
    EXPECT_EQ(puzzles.Difficulty(t0), step.difficulty) << step.starts << " starts";
  }
  // Once the flood ends the camera is quiet again within seconds.
  EXPECT_GT(puzzles.Difficulty(t0 + std::chrono::seconds(5)), 0U);
  EXPECT_EQ(puzzles.Difficulty(t0 + std::chrono::seconds(20)), 0U);
}

TEST(LoginPuzzlesTest, ASolutionIsTakenOnceFromItsAddressWhileFreshForItsKe1) {
  const Clock::time_point t0 = Clock::now();
  LoginPuzzles puzzles(kMac, t0);
  SeeStarts(puzzles, 9, t0);
  const Message start = Start();
  const auto screening = puzzles.Screen(start, Source(1), t0);
  ASSERT_EQ(screening.verdict, Verdict::Puzzle);
  const Message& asked = screening.puzzle;
  ASSERT_EQ(asked.type(), Type::LoginPuzzle);
  EXPECT_EQ(asked.requestId(), start.requestId());
  EXPECT_EQ(puzzle::DifficultyOf(*asked.Find(Tag::Puzzle)), LoginPuzzles::kFirstDifficulty);
  const Message solved = *SolvedStart(start, asked, 2);

  // A copy of the solved start with one field replaced.
  const auto with = [&](Tag tag, const std::string& value) {
    Message changed(Type::LoginStart, 2);
    for (const Field& field : solved.fields()) {
      changed.Add(field.tag, field.tag == tag ? value : field.value);
    }
    return changed;
  };
  std::string easier = *solved.Find(Tag::Puzzle);
  easier.replace(puzzle::kDifficultyOffset, 4, U32Bytes(1));
  std::string counter = *solved.Find(Tag::PuzzleSolution);
  counter.back() = static_cast<char>(counter.back() ^ 1);
  const struct {
    const char* name;
    Message start;
    asio::ip::address source;
    Clock::time_point at;
  } refused[] = {
      {"from another address", solved, Source(2), t0},
      {"with its difficulty lowered", with(Tag::Puzzle, easier), Source(1), t0},
      {"for another KE1", with(Tag::Ke1, *Start().Find(Tag::Ke1)), Source(1), t0},
      {"with another counter", with(Tag::PuzzleSolution, counter), Source(1), t0},
      {"after its lifetime", solved, Source(1),
       t0 + LoginPuzzles::kLifetime + std::chrono::seconds(1)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    SeeStarts(puzzles, 9, c.at); // still busy then
    const auto answer = puzzles.Screen(c.start, c.source, c.at);
    ASSERT_EQ(answer.verdict, Verdict::Puzzle);
    EXPECT_EQ(answer.puzzle.type(), Type::LoginPuzzle);
    EXPECT_TRUE(answer.puzzle.Find(Tag::Puzzle));
  }
  EXPECT_EQ(puzzles.Screen(solved, Source(1), t0 + std::chrono::seconds(1)).verdict, Verdict::GoOn);
  // Sent again (or replayed): dropped, without a new puzzle that would
  // overtake the challenge.
  EXPECT_EQ(puzzles.Screen(solved, Source(1), t0 + std::chrono::seconds(1)).verdict,
            Verdict::Repeat);
}

// Someone who hears the puzzle on its way and solves it for a KE1 of its own
// spends nothing of the agent's solution; and a solved start that found no
// room gives its puzzle back, so that the agent's next copy is taken.
TEST(LoginPuzzlesTest, APuzzleIsTakenOncePerKe1AndGivenBackWhenItsStartFindsNoRoom) {
  const Clock::time_point t0 = Clock::now();
  LoginPuzzles puzzles(kMac, t0);
  SeeStarts(puzzles, 9, t0);
  const Message agents = Start(1);
  const Message asked = puzzles.Screen(agents, Source(1), t0).puzzle;
  const Message thiefs = *SolvedStart(Start(7), asked, 7);
  const Message solved = *SolvedStart(agents, asked, 2);
  EXPECT_EQ(puzzles.Screen(thiefs, Source(1), t0).verdict, Verdict::GoOn);
  EXPECT_EQ(puzzles.Screen(solved, Source(1), t0).verdict, Verdict::GoOn);
  EXPECT_EQ(puzzles.Screen(solved, Source(1), t0).verdict, Verdict::Repeat);
  puzzles.Release(solved);
  EXPECT_EQ(puzzles.Screen(solved, Source(1), t0).verdict, Verdict::GoOn);
}

TEST(LoginPuzzlesTest, TheSolvedStartKeepsTheLoginsMessagesAndTheAgentSolvesNoMoreThanItsCap) {
  Message start = Start(5);
  start.Add(Tag::ProofHandle, std::string(16, 'h'));
  std::string given(puzzle::kPuzzleSize, 'p');
  given.replace(puzzle::kDifficultyOffset, 4, U32Bytes(8));
  Message asked(Type::LoginPuzzle, 5);
  asked.Add(Tag::Puzzle, given);
  const auto solved = SolvedStart(start, asked, 6);
  ASSERT_TRUE(solved);
  EXPECT_EQ(solved->requestId(), 6U);
  for (const Tag tag : {Tag::User, Tag::Ke1, Tag::ProofHandle}) {
    EXPECT_EQ(*solved->Find(tag), *start.Find(tag));
  }
  EXPECT_EQ(solved->FindAll(Tag::Padding).size(), 1U);
  EXPECT_GE(Encode(*solved).size(), kLoginStartSize);
  const auto counter = puzzle::ReadSolution(*solved->Find(Tag::PuzzleSolution));
  ASSERT_TRUE(counter);
  EXPECT_TRUE(puzzle::Solves(given, *start.Find(Tag::Ke1), *counter));
  ASSERT_TRUE(Decode(Encode(*solved))) << "the solved start is a valid message";

  // An impostor may name any difficulty: past the cap, or no puzzle at all,
  // the agent solves nothing.
  given.replace(puzzle::kDifficultyOffset, 4, U32Bytes(puzzle::kMaxDifficulty + 1));
  Message tooHard(Type::LoginPuzzle, 5);
  tooHard.Add(Tag::Puzzle, given);
  EXPECT_FALSE(SolvedStart(start, tooHard, 6));
  EXPECT_FALSE(SolvedStart(start, Message(Type::LoginPuzzle, 5), 6));
}

} // namespace
