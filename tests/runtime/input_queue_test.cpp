// The input queue: which source's event comes next, how live input is queued, and the record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "wormpit/runtime/input_queue.h"

namespace {

namespace fs = std::filesystem;
using pc::ScriptEvent;

// The kind and the press are left at their defaults, which make this a key going down: recorded,
// key_at(40, 30) reads "40 down 30".
ScriptEvent key_at(int64_t ms, uint16_t code) {
  ScriptEvent e;
  e.set_ms(ms);
  e.code = code;
  return e;
}

// y keeps its default, so x alone tells two positions apart.
ScriptEvent motion_at(int64_t ms, int x, uint16_t buttons) {
  ScriptEvent e = key_at(ms, 0);
  e.kind = ScriptEvent::Kind::Mouse;
  e.x = x;
  e.buttons = buttons;
  return e;
}

// Gives each test an empty directory of its own. The process id in the name keeps test processes
// running side by side out of each other's files, and the removal in TearDown lets the next test
// in the same process reuse the name.
class InputQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wormpit-input-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The codes of the program's own events, in the order the queue hands them over.
  static std::vector<uint16_t> drain(pc::InputQueue& queue) {
    // Empties the script and the live queue together; the peer's events stay where they are.
    std::vector<uint16_t> codes;
    while (queue.next_local()) codes.push_back(queue.take_local().code);
    return codes;
  }
  fs::path dir_;
};

TEST_F(InputQueueTest, TheEarliestEventComesFirstAndTheScriptFirstAtOneMillisecond) {
  const fs::path keys = dir_ / "game.keys";
  // The temporary stream is closed at the end of this statement, so the whole script is on disk
  // before open() reads it.
  std::ofstream(keys) << "10 down 1\n20 down 2\n30 down 3\n";
  pc::InputQueue queue("test");
  queue.script().open(keys.string());
  queue.live().add(key_at(20, 12));  // at the script's 20: after it
  queue.live().add(key_at(5, 11));
  queue.live().add(key_at(20, 13));  // after the live event queued for 20 before it
  queue.peer().add(key_at(2, 99));   // the peer's own stream: only its instant counts here
  // The minimum over all three sources: the peer's 2 comes before the live 5 and the script's 10.
  EXPECT_EQ(queue.next_at(), pc::ms_to_time(2));
  // By time: live 11 at 5, script 1 at 10, then three events at 20 (script 2, live 12 and 13 in
  // the order they were added), and script 3 at 30.
  EXPECT_EQ(drain(queue), (std::vector<uint16_t>{11, 1, 2, 12, 13, 3}));
  EXPECT_EQ(queue.peer().next()->code, 99);
}

// A replacement needs a waiting motion with the same millisecond and the same buttons, so no
// change of time or button is lost. Otherwise replace_motion returns false and leaves the waiting
// event as it was.
TEST_F(InputQueueTest, WaitingPointerMotionIsReplacedByTheNewerPosition) {
  struct Case {
    const char* what;
    ScriptEvent newer;
    bool replaced;
  };
  for (const Case& c : {Case{"the same millisecond and buttons", motion_at(7, 50, 1), true},
                        Case{"another millisecond", motion_at(8, 50, 1), false},
                        Case{"other buttons", motion_at(7, 50, 0), false},
                        Case{"not a motion", key_at(7, 30), false}}) {
    pc::QueuedInput live;
    live.add(motion_at(7, 10, 1));
    EXPECT_EQ(live.replace_motion(c.newer), c.replaced) << c.what;
    EXPECT_EQ(live.next()->x, c.replaced ? 50 : 10) << c.what;
  }
  // A motion already delivered is not changed after the fact.
  pc::QueuedInput live;
  live.add(motion_at(7, 10, 1));
  // These are the values of the case that was replaced above; only the pop makes the difference.
  live.pop();
  EXPECT_FALSE(live.replace_motion(motion_at(7, 50, 1)));
}

// next() is checked after each add, pop and clear, because an answer kept from before the change
// would be wrong: adding 10 in front of a waiting 20 changes it, and emptying the queue must make
// it null.
TEST_F(InputQueueTest, WhatComesNextFollowsEveryChangeOfAQueue) {
  pc::QueuedInput live;
  EXPECT_EQ(live.next(), nullptr);
  live.add(key_at(20, 2));
  EXPECT_EQ(live.next()->code, 2);
  live.add(key_at(10, 1));  // earlier than the one waiting: it goes first
  EXPECT_EQ(live.next()->code, 1);
  live.pop();
  EXPECT_EQ(live.next()->code, 2);
  live.pop();
  EXPECT_EQ(live.next(), nullptr);
  live.add(key_at(30, 3));
  EXPECT_EQ(live.next()->code, 3);
  live.clear();
  EXPECT_EQ(live.next(), nullptr);
}

// The milliseconds serve as serial numbers, so a lost, repeated or reordered event shows up as a
// mismatch. Each round adds three and takes two, leaving one more waiting: after 3000 rounds 9000
// were queued and 6000 delivered, and the last loop takes the remaining 3000.
TEST_F(InputQueueTest, ALongSessionsLiveInputKeepsItsOrderAsDeliveredEventsAreDropped) {
  pc::QueuedInput live;
  int64_t delivered = 0, queued = 0;
  // Events come and go for longer than the queue keeps delivered ones in front of it.
  for (int round = 0; round < 3000; ++round) {
    live.add(key_at(queued++, 0));
    live.add(key_at(queued++, 0));
    live.add(key_at(queued++, 0));
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(live.next()->ms, delivered++);
      live.pop();
    }
  }
  while (live.next()) {
    ASSERT_EQ(live.next()->ms, delivered++);
    live.pop();
  }
  EXPECT_EQ(delivered, queued);
}

TEST_F(InputQueueTest, TheRecordHoldsItsHeaderTheEventsAndItsEnd) {
  const fs::path path = dir_ / "game.rec";
  {
    pc::InputQueue queue("test");
    // The time of day in seconds: 12 * 3600 + 61 = 43261, which the header also spells out as
    // 12:01:01.
    queue.open_record(path.string(), "demo", 12 * 3600 + 61);
    // Text is written as it stands, while an event is turned into a script line.
    queue.record("# seed 7\n");
    queue.record(key_at(40, 30));
    std::string error;
    ASSERT_TRUE(queue.finish_record(90, error)) << error;
  }
  std::ifstream in(path);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // rfind with position 0 can match only at the start, so the mark has to open the file.
  EXPECT_EQ(text.rfind(pc::kRecordMark, 0), 0u);
  EXPECT_NE(text.find("# program demo "), std::string::npos);
  EXPECT_NE(text.find("# time-of-day 43261 (12:01:01,"), std::string::npos);
  const size_t seed = text.find("# seed 7\n");
  ASSERT_NE(seed, std::string::npos);
  // Comparing everything from the seed line on also proves that nothing stands between these lines
  // or after the end.
  EXPECT_EQ(text.substr(seed), "# seed 7\n40 down 30\n# 90 the program ended\n");

  // The directory "no" is never created, so opening must fail with an exception that names the
  // path and the system's reason.
  const std::string missing = (dir_ / "no" / "game.rec").string();
  pc::InputQueue queue("test");
  try {
    queue.open_record(missing, "demo", 0);
    ADD_FAILURE() << "opened " << missing;
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), missing + ": cannot write the record: No such file or directory");
  }
}

}  // namespace
