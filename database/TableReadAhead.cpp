// SPDX-License-Identifier: MIT
#include "database/TableReadAhead.h"

#include <signal.h>

#include <algorithm>
#include <stdexcept>

namespace zandrel {

namespace paradox {

TTableReadAhead::TTableReadAhead(size_t inFlight, std::chrono::nanoseconds slowRead)
    : slots_(std::max<size_t>(inFlight, 1)), slowRead_(slowRead), engaged_(slowRead.count() <= 0) {
  readers_.reserve(slots_.size());
}

TTableReadAhead::~TTableReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  asked_.notify_all();
  for (std::thread& reader : readers_) reader.join();
  // The slots' files close as the slots go, here on the caller's thread.
}

size_t TTableReadAhead::Room() const {
  std::lock_guard lock(mutex_);
  return slots_.size() - (askedCount_ - taken_);
}

bool TTableReadAhead::Pending() const {
  std::lock_guard lock(mutex_);
  return taken_ < askedCount_;
}

void TTableReadAhead::Request(std::string path) {
  std::unique_lock lock(mutex_);
  if (askedCount_ - taken_ >= slots_.size()) throw std::logic_error("TTableReadAhead::Request: no room");
  TSlot& slot = SlotOf(askedCount_);
  slot.path = std::move(path);
  slot.state = TState::kAsked;
  ++askedCount_;
  if (engaged_) WakeReaders(lock);
}

void TTableReadAhead::WakeReaders(std::unique_lock<std::mutex>& lock) {
  // Every read in flight has a thread. One idle reader is woken, unless one is being woken
  // already: each that wakes wakes the next while tables wait (see Read), so that the caller,
  // which has the most to do, pays for one wake-up per batch of tables, not one per table.
  // A thread is started while there are fewer than the reads in flight and none is idle.
  const size_t waiting = askedCount_ - started_;
  const size_t start = idleReaders_ > 0 ? 0 : std::min(waiting, slots_.size() - readers_.size());
  const bool wake = idleReaders_ > 0 && waiting > 0 && !waking_;
  if (wake) waking_ = true;
  lock.unlock();
  if (wake) asked_.notify_one();
  if (start == 0) return;
  // The signals stay with the program's own threads, whose handlers expect them.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  try {
    for (size_t i = 0; i < start; ++i) readers_.emplace_back([this] { Read(); });
  } catch (const std::system_error&) {
    // No more threads to be had: the caller reads what no reader has come to (see Take).
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

TFetchedTable TTableReadAhead::Take() {
  std::unique_lock lock(mutex_);
  if (taken_ == askedCount_) throw std::logic_error("TTableReadAhead::Take: nothing asked for");
  TSlot& slot = SlotOf(taken_);
  if (slot.state == TState::kAsked) {
    // No reader has come to it (none is needed yet, or they are all busy): rather than wait,
    // the caller reads it itself, as it would have without reading ahead.
    ++started_;
    const std::string path = std::move(slot.path);
    slot = TSlot();
    ++taken_;
    lock.unlock();
    const auto start = std::chrono::steady_clock::now();
    TFetchedTable table = FetchTable(path);
    if (!engaged_) Time(std::chrono::steady_clock::now() - start);
    return table;
  }
  read_.wait(lock, [&] { return slot.state == TState::kRead; });
  TFetchedTable table = std::move(slot.table);
  slot = TSlot();
  ++taken_;
  return table;
}

void TTableReadAhead::Time(std::chrono::nanoseconds read) {
  times_[timed_++ % times_.size()] = read;
  if (timed_ < times_.size()) return;
  // The middle of the last few, so that a read that waited for the processor (a busy machine)
  // does not start the readers, and a cold disk or a file server does.
  auto times = times_;
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  if (times[times.size() / 2] < slowRead_) return;
  engaged_ = true;
  std::unique_lock lock(mutex_);
  WakeReaders(lock);
}

void TTableReadAhead::Read() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idleReaders_;
    asked_.wait(lock, [&] { return stopping_ || started_ < askedCount_; });
    --idleReaders_;
    waking_ = false;
    if (stopping_) return;
    const size_t ticket = started_++;
    TSlot& slot = SlotOf(ticket);
    slot.state = TState::kReading;
    const std::string path = std::move(slot.path);
    // More tables wait: another reader comes for them, or one is started by the next request.
    const bool wakeNext = started_ < askedCount_ && idleReaders_ > 0;
    if (wakeNext) waking_ = true;
    lock.unlock();
    if (wakeNext) asked_.notify_one();
    TFetchedTable table = FetchTable(path);
    lock.lock();
    // Taken only in order, so the slot is still this ticket's.
    slot.table = std::move(table);
    slot.state = TState::kRead;
    if (ticket == taken_) read_.notify_one();
  }
}

}  // namespace paradox

}  // namespace zandrel
