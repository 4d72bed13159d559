/*
 * Implements the sources of input events and the record of what was played. Each source must keep
 * its next-event pointer current, so the methods that change what is waiting end by setting it
 * again. The record is flushed line by line, and its first write error is kept until
 * finish_record() reports it.
 */
#include "wormpit/runtime/input_queue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "wormpit/runtime/options.h"

namespace pc {

namespace {

// Events delivered are dropped from a queue once this many have piled up in front of it.
constexpr size_t kKeptDelivered = 4096;

}  // namespace

void ScriptInput::open(const std::string& path) {
  path_ = path;
  std::string error, warning;
  if (!file_.open(path, error, warning)) throw UsageError(error);
  set_next(file_.next());
  if (!warning.empty()) std::fprintf(stderr, "%s: %s\n", command_name_.c_str(), warning.c_str());
}

std::optional<std::string> ScriptInput::value(const std::string& name) const {
  const auto it = header().values.find(name);
  if (it == header().values.end()) return std::nullopt;
  return it->second;
}

std::string ScriptInput::place(const std::string& name) const {
  const auto it = header().lines.find(name);
  return it == header().lines.end() ? path_ : path_ + ":" + std::to_string(it->second);
}

void ScriptInput::pop() {
  std::string error;
  // A failed advance is reported on stderr and not thrown; the run goes on with whatever the file
  // then gives as next.
  if (!file_.advance(error)) std::fprintf(stderr, "%s: %s\n", command_name_.c_str(), error.c_str());
  set_next(file_.next());
}

void QueuedInput::pop() {
  ++next_;
  // The live input of a long session would otherwise pile up behind the events delivered.
  if (next_ >= kKeptDelivered && next_ * 2 >= events_.size()) {
    // Erasing waits until at least half the vector is delivered, so no more events are moved than
    // dropped: with 10000 queued it happens at 5000, not at 4096.
    events_.erase(events_.begin(), events_.begin() + static_cast<long>(next_));
    next_ = 0;
  }
  refresh();
}

void QueuedInput::add(const ScriptEvent& e) {
  // The search starts at next_, so a late event never lands among those delivered. With 10, 20 and
  // 30 waiting, another 20 goes in just before 30.
  const auto later = std::upper_bound(events_.begin() + static_cast<long>(next_), events_.end(), e.ms,
                                      [](int64_t ms, const ScriptEvent& queued) { return ms < queued.ms; });
  events_.insert(later, e);
  refresh();
}

bool QueuedInput::replace_motion(const ScriptEvent& e) {
  // When everything is delivered, back() would be an event the program has already seen, so there
  // is nothing to replace.
  if (e.kind != ScriptEvent::Kind::Mouse || events_.size() <= next_) return false;
  ScriptEvent& last = events_.back();
  if (last.kind != ScriptEvent::Kind::Mouse || last.ms != e.ms || last.buttons != e.buttons) return false;
  // Overwriting in place keeps the event's address, so the next-event pointer stays valid without
  // a refresh.
  last = e;
  return true;
}

void QueuedInput::clear() {
  events_.clear();
  next_ = 0;
  refresh();
}

InputQueue::~InputQueue() {
  if (record_) std::fclose(record_);
}

ScriptEvent InputQueue::take_local() {
  InputSource* source = earliest_local();
  // Copied before pop(), which may erase or move the event that next() points to. The caller must
  // know that one is waiting.
  const ScriptEvent e = *source->next();
  source->pop();
  return e;
}

void InputQueue::open_record(const std::string& path, const std::string& program_name, uint32_t time_of_day) {
  // Set before the file is opened, since record_failure() names it if that fails.
  record_path_ = path;
  record_ = std::fopen(path.c_str(), "w");
  if (!record_) throw std::runtime_error(record_failure());
  char clock[32];
  // 45296 seconds gives 12:34:56.
  std::snprintf(clock, sizeof clock, "%02u:%02u:%02u", time_of_day / 3600, time_of_day / 60 % 60, time_of_day % 60);
  record(std::string(kRecordMark) + ": every key and mouse event the program saw, at the emulated millisecond\n" +
         "# program " + program_name + " " WORMPIT_VERSION "\n" + "# time-of-day " + std::to_string(time_of_day) +
         " (" + clock + ", the clock the program reads)\n" +
         "# Play it with --replay FILE (a window) or --headless --keys FILE; lines as in a keys file.\n");
}

std::string InputQueue::record_failure() const {
  return record_path_ + ": cannot write the record: " + std::strerror(errno);
}

void InputQueue::record(const std::string& line) {
  // After a failed write nothing more is written, so the first reason is the one kept.
  if (!record_ || !record_error_.empty()) return;
  if (std::fputs(line.c_str(), record_) < 0 || std::fflush(record_) != 0) record_error_ = record_failure();
}

bool InputQueue::finish_record(int64_t ms, std::string& error) {
  if (!record_) return true;
  record("# " + std::to_string(ms) + " the program ended\n");
  // Closing can fail too, as buffered data is written out then; that reason counts only if there
  // was none before.
  if (std::fclose(record_) != 0 && record_error_.empty()) record_error_ = record_failure();
  // Keeps the destructor from closing the file again and turns later record() calls into no-ops.
  record_ = nullptr;
  error = record_error_;
  return error.empty();
}

}  // namespace pc
