// SPDX-License-Identifier: MIT
// Table files read ahead on a few threads of their own. On a file server every open, read and
// close of a small table waits for a round trip; a run that opens a hundred thousand of them one
// after the other mostly waits. Here the next tables' files are fetched while the current one is
// used, and handed over in the order they were asked for. Only the file system is touched on
// those threads (paradox::FetchTable): the header check, the password, the decryption and the
// records stay with the caller's thread.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "database/ParadoxFile.h"

namespace zandrel {

namespace paradox {

class TTableReadAhead {
 public:
  // At most inFlight tables are asked for and not yet taken, each read by a thread of its own.
  // Where reads are quick (a local disk whose files are in memory), handing them to other
  // threads costs more than they do: the caller reads the tables itself, and the threads start
  // only once reads are slow, when the middle of the last few reads took slowRead or more (0:
  // from the start).
  TTableReadAhead(size_t inFlight, std::chrono::nanoseconds slowRead);
  // Drops what was read ahead: no further read starts, those under way end and their files are
  // closed before it returns.
  ~TTableReadAhead();
  TTableReadAhead(const TTableReadAhead&) = delete;
  TTableReadAhead& operator=(const TTableReadAhead&) = delete;

  // How many more tables may be asked for now.
  size_t Room() const;
  // Asks for the table file at path (as paradox::FetchTable takes it); needs Room() > 0. Where
  // no thread can be started for it, the caller reads it when it takes it.
  void Request(std::string path);
  // Whether a table was asked for and not yet taken.
  bool Pending() const;
  // The file of the oldest table asked for and not yet taken, when it has been read (by the
  // caller, when no reader has started it); needs Pending().
  TFetchedTable Take();
  // Whether the readers have started (see the constructor).
  bool Engaged() const { return engaged_; }

 private:
  enum class TState { kFree, kAsked, kReading, kRead };
  struct TSlot {
    TState state = TState::kFree;
    std::string path;
    TFetchedTable table;
  };
  void Read();
  // Starts or wakes readers for the tables that wait; unlocks lock.
  void WakeReaders(std::unique_lock<std::mutex>& lock);
  // Counts a read the caller made, and starts the readers when reads are slow.
  void Time(std::chrono::nanoseconds read);
  TSlot& SlotOf(size_t ticket) { return slots_[ticket % slots_.size()]; }

  mutable std::mutex mutex_;
  std::condition_variable asked_;  // readers wait for a table to read
  std::condition_variable read_;   // the taker waits for its table
  std::vector<TSlot> slots_;
  // Tickets in the order of asking: [taken_, started_) are being read or read, [started_,
  // asked_) wait for a reader.
  size_t taken_ = 0;
  size_t started_ = 0;
  size_t askedCount_ = 0;
  size_t idleReaders_ = 0;
  bool waking_ = false;  // an idle reader has been woken and is not yet up
  bool stopping_ = false;
  std::vector<std::thread> readers_;
  // The caller's alone:
  std::chrono::nanoseconds slowRead_;
  bool engaged_;
  std::array<std::chrono::nanoseconds, 3> times_{};  // of the caller's last reads
  size_t timed_ = 0;
};

}  // namespace paradox

}  // namespace zandrel
