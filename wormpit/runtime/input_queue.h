// The run's input on its way to the program. Every event comes through an InputSource at its
// emulated millisecond of the session's clock: the --keys or --replay file, the window's live
// events and a network game's stream of agreed keys. The queue hands them over in the order of
// their instants, and writes what the program saw to the --record file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wormpit/pc/pc.h"
#include "wormpit/runtime/script.h"

namespace pc {

// Events in the order of their instants (ScriptEvent::at, on the session's clock).
class InputSource {
 public:
  InputSource() = default;
  virtual ~InputSource() = default;
  // What is next points into the source itself.
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;
  // The next event, or null while none waits. Looked at several times at every poll point, so
  // it is kept at hand: a source says what is next whenever that changes.
  const ScriptEvent* next() const { return next_; }
  // Goes on past next(), which is not null.
  virtual void pop() = 0;

 protected:
  void set_next(const ScriptEvent* e) { next_ = e; }

 private:
  const ScriptEvent* next_ = nullptr;
};

// Where a network game's lockstep meets the run's input. With a gate the local player's PC keys
// (from the window, a pad or --keys, after the bindings) go to the gate instead of the
// program; the gate hands over the keys of the stream both ends play (Session::play_key, into
// the queue's peer source), and emulated time stays before the gate's limit, which the session
// makes the pacer's horizon (pacer.h): the machine is run up to the limit and no further, with
// the host's events and the gate served there while it waits.
class InputGate {
 public:
  virtual ~InputGate() = default;
  // A key of the local player's at its emulated millisecond (the session's clock).
  virtual void local_key(int64_t ms, uint16_t code, bool down) = 0;
  // At every poll point and while waiting at the limit: trade messages, hand over keys due.
  virtual void poll(int64_t now_ms) = 0;
  // The first emulated millisecond whose keys are not all known: time stays before it.
  virtual int64_t limit_ms() = 0;
  // Time stands at the limit: waits at most `timeout_ms` of wall time for it to move.
  virtual void wait(int timeout_ms) = 0;
};

// A keys file or a record, read as its events fall due.
class ScriptInput : public InputSource {
 public:
  // `command_name` begins the message of a file changed while it is read.
  explicit ScriptInput(std::string command_name) : command_name_(std::move(command_name)) {}
  // Throws UsageError naming the file, the line and the fault; a line of a record left out is
  // warned about.
  void open(const std::string& path);
  const ScriptHeader& header() const { return file_.header(); }
  // A value of the header, if it has one.
  std::optional<std::string> value(const std::string& name) const;
  // Where that value is, for a message: "FILE:LINE" (the file alone for a value it lacks).
  std::string place(const std::string& name) const;
  std::optional<int64_t> end_ms() const { return file_.end_ms(); }
  void pop() override;

 private:
  std::string command_name_;
  std::string path_;
  ScriptFile file_;
};

// Events handed in as they come and kept until delivered: the window's live input, a network
// game's stream.
class QueuedInput : public InputSource {
 public:
  void pop() override;
  // After the events queued for the same millisecond or before.
  void add(const ScriptEvent& e);
  // Pointer motion still waiting at the same millisecond with the same buttons is replaced by
  // the newer position: true when it was.
  bool replace_motion(const ScriptEvent& e);
  void clear();

 private:
  // The events moved or the next one changed.
  void refresh() { set_next(next_ < events_.size() ? &events_[next_] : nullptr); }

  std::vector<ScriptEvent> events_;
  size_t next_ = 0;
};

class InputQueue {
 public:
  explicit InputQueue(const std::string& command_name) : script_(command_name) {}
  ~InputQueue();
  InputQueue(const InputQueue&) = delete;
  InputQueue& operator=(const InputQueue&) = delete;

  ScriptInput& script() { return script_; }
  const ScriptInput& script() const { return script_; }
  QueuedInput& live() { return live_; }
  // The keys both ends of a network game play, delivered as they are, past the local bindings.
  QueuedInput& peer() { return peer_; }
  const QueuedInput& peer() const { return peer_; }
  // The gate outlives the queue's use of it or is unset first; none: no network game.
  void set_gate(InputGate* gate) { gate_ = gate; }
  InputGate* gate() const { return gate_; }

  // The next of the program's own events (the script's and the live input's, the script's
  // first at one millisecond), or null.
  const ScriptEvent* next_local() const {
    const InputSource* source = earliest_local();
    return source ? source->next() : nullptr;
  }
  // Takes that event (there is one).
  ScriptEvent take_local();
  // The earliest instant an event of any source is due at, or -1.
  Time next_at() const {
    Time at = -1;
    for (const InputSource* source : sources_) {
      if (const ScriptEvent* e = source->next()) at = at < 0 ? e->at : std::min(at, e->at);
    }
    return at;
  }

  // ---- the record ----
  // Begins `path` with its header; throws std::runtime_error naming the file and the reason.
  void open_record(const std::string& path, const std::string& program_name, uint32_t time_of_day);
  bool recording() const { return record_ != nullptr; }
  // A line of the record, written whole at once, so a record survives any end of the program.
  void record(const std::string& line);
  void record(const ScriptEvent& e) {
    if (record_) record(format_script_event(e));
  }
  // Ends the record with its end comment at `ms`; false with `error` naming the file and the
  // reason if any of it could not be written.
  bool finish_record(int64_t ms, std::string& error);

 private:
  // The program's own source whose event is next, or null.
  InputSource* earliest_local() const {
    InputSource* earliest = nullptr;
    for (InputSource* source : local_) {
      const ScriptEvent* e = source->next();
      if (e && (!earliest || e->ms < earliest->next()->ms)) earliest = source;
    }
    return earliest;
  }
  // "FILE: cannot write the record: " and errno's reason.
  std::string record_failure() const;

  ScriptInput script_;
  QueuedInput live_;
  QueuedInput peer_;
  InputGate* gate_ = nullptr;
  // The program's own sources, the earlier first at one instant.
  InputSource* const local_[2] = {&script_, &live_};
  const InputSource* const sources_[3] = {&script_, &live_, &peer_};
  std::string record_path_;
  std::FILE* record_ = nullptr;
  std::string record_error_;  // the first failed write of the record
};

}  // namespace pc
