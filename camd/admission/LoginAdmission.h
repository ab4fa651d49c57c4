#pragma once

#include <asio.hpp>

#include <vector>

#include "FairShare.h"
#include "LoginPuzzles.h"
#include "LoginStarts.h"
#include "SourceBudgets.h"

// Who may try to log in to one camera, and when: the connections it keeps,
// the logins by datagram under way, and the turns that login starts (KE1)
// take. Every start the camera answers lets its asker test one password, so
// starts are answered in turn among their sources, each source after its own
// wait (LoginStarts.h), and those of strangers at one pace per camera however
// many addresses they come from. Under load a start must first carry the
// solution of a client puzzle (LoginPuzzles.h), checked before anything
// else is spent on it. The camera (Daemon.cpp) holds the
// connections and logins; it asks here which to admit and which to give up.
namespace qzr::camd::admission {

class LoginAdmission {
public:
  LoginAdmission(asio::io_context& io, const protocol::Mac& mac);

  // Whether a new connection from source gets a slot beside those held, and
  // which held one to close for it.
  static Admission Connection(const std::vector<HeldSlot>& held, const asio::ip::address& source);
  // How fast one connection may start logins: over it, the connection is
  // closed.
  static SourceBudgets ConnectionStarts();

  // Takes note of a login start from source, by either road: whether it
  // may go on, is dropped, or is answered with a puzzle (no state is kept
  // for it).
  LoginPuzzles::Screening Screen(const protocol::Message& start, const asio::ip::address& source) {
    return puzzles_.Screen(start, source);
  }

  // A start that carried a solved puzzle found no room: its puzzle is not
  // spent.
  void Release(const protocol::Message& start) { puzzles_.Release(start); }

  // Whether source's budget of login starts by datagram holds one more.
  bool DatagramStartBudget(const asio::ip::address& source) { return datagramStarts_.Take(source); }
  // Whether a login start by datagram from source may wait for its turn:
  // within its source's share of the starts waiting, and when its login
  // would get a slot beside the logins under way (pending).
  bool MayQueueDatagramStart(const std::vector<HeldSlot>& pending, const asio::ip::address& source);
  // The slot a login by datagram from source takes when its start is
  // answered, and which login under way to give up for it.
  static Admission PendingLogin(const std::vector<HeldSlot>& pending,
                                const asio::ip::address& source);

  // Queues a start, answered (and sent) when its source's turn comes.
  void Queue(LoginStarts::Start start);
  // A login from source completed: its failures are forgotten.
  void Succeeded(const asio::ip::address& source);
  // When source's next start may be answered.
  LoginStarts::Clock::time_point ReadyAt(const asio::ip::address& source) const {
    return starts_.ReadyAt(source);
  }
  // Gives up every start waiting (the camera restarts).
  void Clear();

private:
  void AnswerDue();

  SourceBudgets datagramStarts_;
  LoginPuzzles puzzles_;
  LoginStarts starts_;
  asio::steady_timer timer_;
};

} // namespace qzr::camd::admission
