// Records of headless runs and the scripted-input files they are: what a record holds, that
// it replays exactly, and the files refused.
#include <sys/stat.h>

#include "tests/record/record_support.h"
#include "wormpit/pc/devices.h"
#include "wormpit/runtime/options.h"
#include "wormpit/runtime/script.h"

namespace record_test {
namespace {

// Two players: a toggle and Enter in the title menu, both worms steered, Esc, a key on the
// game-over screen.
const char kTwoPlayerGame[] =
    "600 down 57\n640 up 57\n900 down 28\n940 up 28\n"
    "1500 down e0:72\n1900 up e0:72\n2000 down 30\n2300 up 30\n3000 down e0:75\n3200 up e0:75\n"
    "3500 down 17\n3800 up 17\n5000 down 1\n5040 up 1\n6000 down 28\n6040 up 28\n";

// The formatter and the parser are checked against each other and against a fixed text, because a
// matching mistake in both would survive the round trip alone.
TEST(ScriptFormatTest, EveryEventKindGoesOutAndComesBackAsItWas) {
  std::vector<pc::ScriptEvent> events(6);
  // The script gives scan codes in decimal: 0x1E goes out as 30.
  events[0] = {10, pc::ScriptEvent::Kind::KeyDown, 0x1E};
  // The extended flag becomes the prefix e0 and the rest stays decimal, so 0x48 is written as
  // e0:72.
  events[1] = {10, pc::ScriptEvent::Kind::KeyUp, pc::kExtended | 0x48};
  events[2] = {11, pc::ScriptEvent::Kind::KeyDown, pc::kKeyPause};
  events[3] = {12, pc::ScriptEvent::Kind::KeyDown, pc::kKeyPrintScreen};
  events[4] = {13, pc::ScriptEvent::Kind::Mouse, 0, 639, 199, 3};
  events[5] = {99, pc::ScriptEvent::Kind::End};
  std::string text;
  for (const pc::ScriptEvent& e : events) text += pc::format_script_event(e);
  EXPECT_EQ(text, "10 down 30\n10 up e0:72\n11 down e1:69\n12 down e0:55\n13 mouse 639 199 3\n99 end\n");
  std::vector<pc::ScriptEvent> back;
  std::string error;
  ASSERT_TRUE(pc::parse_script(text, "rec", back, error)) << error;
  // The loop below indexes `back` by the positions of `events`, so a different count must stop the
  // test here.
  ASSERT_EQ(back.size(), events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(back[i].ms, events[i].ms) << i;
    EXPECT_EQ(back[i].kind, events[i].kind) << i;
    EXPECT_EQ(back[i].code, events[i].code) << i;
    EXPECT_EQ(back[i].x, events[i].x) << i;
    EXPECT_EQ(back[i].buttons, events[i].buttons) << i;
  }
  // An end line takes nothing after the word. Messages start with the name passed in and a line
  // number counted from 1.
  EXPECT_FALSE(pc::parse_script("5 end now\n", "rec", back, error));
  EXPECT_EQ(error, "rec:1: expected '<ms> end'");
}

TEST(ScriptFormatTest, TheHeaderIsTheCommentsBeforeTheFirstEvent) {
  pc::ScriptHeader h;
  std::string error;
  ASSERT_TRUE(pc::read_script_header(
      "# wormpit record: made by hand\n# time-of-day 3600 (01:00:00)\n#seed 5\n\n# seed 77\n"
      "10 down 30\n# time-of-day 7200\n# late 1\n",
      "rec", h, error))
      << error;
  EXPECT_TRUE(h.record);
  ASSERT_TRUE(h.time_of_day.has_value());
  // The 7200 after the first event has not replaced the 3600 before it.
  EXPECT_EQ(*h.time_of_day, 3600u);
  EXPECT_EQ(h.values.at("seed"), "77");
  EXPECT_EQ(h.lines.at("seed"), 5);
  EXPECT_EQ(h.values.count("late"), 0u);
  // A keys file written by hand may say anything in its comments.
  pc::ScriptHeader plain;
  // Without the record mark the same kind of comment sets nothing, and "# seed of the bug" is no
  // error.
  ASSERT_TRUE(pc::read_script_header("# time-of-day 3600\n# seed of the bug\n10 down 30\n", "keys", plain, error));
  EXPECT_FALSE(plain.record);
  EXPECT_FALSE(plain.time_of_day.has_value());
  EXPECT_TRUE(plain.values.empty());
  // 86400 is one past the last second of a day, -1 is below the first, "noon" is no number, and
  // "3600x" has a valid number with something left over.
  for (const char* bad : {"86400", "-1", "noon", "3600x"}) {
    pc::ScriptHeader late;
    EXPECT_FALSE(pc::read_script_header(std::string(pc::kRecordMark) + "\n\n# time-of-day " + bad + "\n", "rec", late,
                                        error));
    EXPECT_EQ(error, std::string("rec:3: time-of-day '") + bad + "' is not a second of the day (0 to 86399)");
  }
}

TEST(ScriptFormatTest, ControlCharactersAreRefusedAndMessagesShowThemEscaped) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  const std::string long_word(5000, 'x');
  // Byte positions count from 1 within their own line: in "1000 down 2" the 2 is byte 11, so a
  // character right after it is byte 12. The first text gives its length, 15, because a string
  // built from the literal alone would end at the NUL. The DEL case shows that comments are
  // checked too, and in "\r\r\n" only the carriage return next to the newline is accepted.
  for (const Case& c : {
           Case{std::string("1000 down 2\0 8\n", 15), "k:1: control character '\\x00' at byte 12"},
           Case{"5 up 2\n1000 \x1b[2Jdown 2\n", "k:2: control character '\\x1b' at byte 6"},
           Case{"1000 down 2 # \x7f\n", "k:1: control character '\\x7f' at byte 15"},
           Case{"1000 down 2\v\n", "k:1: control character '\\x0b' at byte 12"},
           Case{"1000\tdown\t2\r\n", ""},  // tabs, and a line's carriage return
           Case{"  1000 \t  down   2#held\n", ""},  // runs of white space, a comment against a word
           Case{"1000 down 2\r\r\n", "k:1: control character '\\r' at byte 12"},
           Case{"1000 " + long_word.substr(0, 4000) + "\n",
                "k:1: unknown event '" + long_word.substr(0, 40) + "'... (4000 bytes) (expected down"},
           Case{"1000 mouse 1 " + long_word.substr(0, 50) + " 0\n",
                "k:1: mouse y '" + long_word.substr(0, 40) + "'... (50 bytes) is not in 0-199"},
       }) {
    std::vector<pc::ScriptEvent> events;
    std::string error;
    EXPECT_EQ(pc::parse_script(c.text, "k", events, error), c.error.empty()) << c.text;
    // Only the beginning is compared, as some messages run on after the part given here. For
    // accepted text both sides are empty and the return value above decides.
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
  }
  // Newline and tab have short escapes; the byte 1 has none and is shown in hexadecimal.
  EXPECT_EQ(pc::shown_value("a\nb\tc\x01"), "'a\\nb\\tc\\x01'");
  // One byte more than the 40 that are shown: the value is cut and its full length given.
  EXPECT_EQ(pc::shown_value(std::string(41, 'v')), "'" + std::string(40, 'v') + "'... (41 bytes)");
}

// The fixture names its directory after the suite and the test, so these tests work in
// "RecordTest.<test name>", emptied before each one.
class RecordTest : public RecordFixture {};

// The first run plays the keys file and writes a record; the second takes that record as its keys
// file and writes another. Equal traces show that the machine did the same, equal records that
// nothing was lost or added on the way.
TEST_F(RecordTest, AHeadlessRecordReplaysToTheSameTraceAndTheSameRecord) {
  Write(file("game.keys"), kTwoPlayerGame);
  const Result made = Headless("--keys '" + file("game.keys").string() + "' --record '" + file("game.rec").string() +
                               "' --trace '" + file("a.jsonl").string() + "'");
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string record = Read(file("game.rec"));
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // record begins with the mark.
  EXPECT_EQ(record.rfind(pc::kRecordMark, 0), 0u) << record;
  EXPECT_NE(record.find("\n# program wormpit "), std::string::npos) << record;
  // No time was given to this run, so the record shows the headless default: 12 * 3600 = 43200,
  // noon.
  EXPECT_NE(record.find("\n# time-of-day 43200 (12:00:00"), std::string::npos) << record;
  EXPECT_NE(record.find("\n# seed none"), std::string::npos) << record;
  // Esc ends the game and its press is the key the game-over screen waits for: nothing later
  // reached the program, and it ended itself (no end line).
  const std::string played(kTwoPlayerGame);
  // The cut falls just before "5040 up 1", which leaves "5000 down 1" as the last line expected.
  EXPECT_EQ(EventLines(record), played.substr(0, played.find("5040 up 1")));

  const Result replayed = Headless("--keys '" + file("game.rec").string() + "' --record '" +
                                   file("again.rec").string() + "' --trace '" + file("b.jsonl").string() + "'");
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  // `Read` gives an empty string for a file it cannot open, so two missing traces would compare
  // equal. The size rules that out.
  EXPECT_GT(Read(file("a.jsonl")).size(), 10000u);
  EXPECT_EQ(Read(file("a.jsonl")), Read(file("b.jsonl")));
  // The whole text is compared here, header included.
  EXPECT_EQ(Read(file("again.rec")), record);
}

TEST_F(RecordTest, TheRecordedTimeOfDayAndSeedComeBackInTheReplay) {
  Write(file("game.keys"), kTwoPlayerGame);
  const std::string events = EventLines(kTwoPlayerGame);
  // Seeded from the clock: the header's time of day decides the game.
  Write(file("one.rec"), std::string(pc::kRecordMark) + "\n# time-of-day 3600\n" + events);
  // One second later than the first record and otherwise the same, so a difference between the
  // traces comes from the header's time alone.
  Write(file("two.rec"), std::string(pc::kRecordMark) + "\n# time-of-day 3601\n" + events);
  ASSERT_EQ(Headless("--keys '" + file("one.rec").string() + "' --trace '" + file("one.jsonl").string() + "'").status, 0);
  ASSERT_EQ(Headless("--replay '" + file("two.rec").string() + "' --trace '" + file("two.jsonl").string() + "' --record '" +
                     file("two-again.rec").string() + "'")
                .status,
            0);
  EXPECT_NE(Read(file("one.jsonl")), Read(file("two.jsonl")));
  // The time taken from the replayed record is passed on to the new one: 3601 is 01:00:01.
  EXPECT_NE(Read(file("two-again.rec")).find("\n# time-of-day 3601 (01:00:01"), std::string::npos);

  // Seeded on the command line: the record keeps the seed, and the replay needs no --seed.
  ASSERT_EQ(Headless("--seed 77 --keys '" + file("game.keys").string() + "' --record '" + file("seeded.rec").string() +
                     "' --trace '" + file("seeded.jsonl").string() + "'")
                .status,
            0);
  EXPECT_NE(Read(file("seeded.rec")).find("\n# seed 77\n"), std::string::npos);
  ASSERT_EQ(Headless("--keys '" + file("seeded.rec").string() + "' --trace '" + file("replay.jsonl").string() + "'").status,
            0);
  EXPECT_EQ(Read(file("replay.jsonl")), Read(file("seeded.jsonl")));
  // Had the seed no effect, the check above would pass without proving anything. This game must
  // differ from the one seeded by the clock.
  EXPECT_NE(Read(file("replay.jsonl")), Read(file("one.jsonl")));
}

// A record made with --again says so, and its replay plays every game in it to the Esc at the
// title that ended the program: the same events and the same sound, run after run.
TEST_F(RecordTest, ARecordMadeWithAgainReplaysEveryGame) {
  // One player steered, Esc (held past a tick of the play loop); two players, Esc; Esc at the title.
  Write(file("again.keys"), "600 down 28\n640 up 28\n1500 down e0:72\n1700 up e0:72\n2000 down 1\n2300 up 1\n"
                            "3000 down 57\n3040 up 57\n3300 down 28\n3340 up 28\n4000 down 30\n4200 up 30\n"
                            "5000 down 1\n5300 up 1\n6000 down 1\n6040 up 1\n");
  // The limit of 30,000 ms is only a backstop: the Esc at 6000 should end the program long before
  // it.
  const Result live = Headless("--again --seed 9 --time-limit 30000 --keys '" + file("again.keys").string() +
                               "' --record '" + file("again.rec").string() + "' --wav '" + file("live.wav").string() +
                               "'");
  ASSERT_EQ(live.status, 0) << live.err;
  const std::string record = Read(file("again.rec"));
  EXPECT_NE(record.find("\n# again on "), std::string::npos) << record;
  // This is the third Esc, the one at the title, so the record reaches past both games.
  EXPECT_NE(record.find("\n6000 down 1\n"), std::string::npos) << record;
  EXPECT_EQ(record.find(" end\n"), std::string::npos) << record;  // Esc, not the time limit

  // No --again here: the record's note is enough.
  const Result replay = Headless("--time-limit 30000 --keys '" + file("again.rec").string() + "' --record '" +
                                 file("replay.rec").string() + "' --wav '" + file("replay.wav").string() + "'");
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(EventLines(Read(file("replay.rec"))), EventLines(record));
  // Six seconds at 49,716 samples a second and two bytes each are 596,592 bytes, so the sound
  // lasts to about the final Esc and the comparison below is not between two empty files.
  EXPECT_GT(Read(file("live.wav")).size(), 6u * 49716 * 2);
  EXPECT_EQ(Read(file("replay.wav")), Read(file("live.wav")));
}

TEST_F(RecordTest, ATimeLimitEndsTheRecordWithAnEndLineThatTheReplayObeys) {
  Write(file("game.keys"), kTwoPlayerGame);
  // 3333 lies between the key release at 3200 and the press at 3500, so the limit cuts the script
  // in the middle.
  ASSERT_EQ(Headless("--time-limit 3333 --keys '" + file("game.keys").string() + "' --record '" +
                     file("cut.rec").string() + "' --trace '" + file("a.jsonl").string() + "'")
                .status,
            0);
  const std::string events = EventLines(Read(file("cut.rec")));
  // "3333 end" with its newline is 9 bytes long.
  EXPECT_EQ(events.substr(events.size() - 9), "3333 end\n") << events;
  EXPECT_EQ(events.find("3500 down 17"), std::string::npos);
  // No time limit in the replay: the end line ends it at the same tick.
  ASSERT_EQ(Headless("--keys '" + file("cut.rec").string() + "' --trace '" + file("b.jsonl").string() + "'").status, 0);
  EXPECT_EQ(Read(file("a.jsonl")), Read(file("b.jsonl")));
}

// Far more events than the queue keeps behind it: each is delivered once, in order.
TEST_F(RecordTest, ALongScriptIsRecordedEventForEvent) {
  std::string keys;
  for (int i = 0; i < 10000; ++i) {
    // The remainders keep x within 0 to 639 and y within 0 to 199, and the button changes every
    // thousand events. For i = 1234 the line is "1834 mouse 594 34 1".
    keys += std::to_string(600 + i) + " mouse " + std::to_string(i % 640) + " " + std::to_string(i % 200) + " " +
            std::to_string(i / 1000 % 2) + "\n";
  }
  Write(file("long.keys"), keys);
  // The last event is at 600 + 9999 = 10599 ms, so the limit of 11,000 leaves time for all of
  // them.
  const Result r = Headless("--time-limit 11000 --keys '" + file("long.keys").string() + "' --record '" +
                            file("long.rec").string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(EventLines(Read(file("long.rec"))), keys + "11000 end\n");
}

TEST_F(RecordTest, ARecordCutMidLineIsReadUpToItsLastWholeLine) {
  const std::string whole = std::string(pc::kRecordMark) + "\n600 down 57\n640 up 57\n";
  Write(file("cut.rec"), whole + "900 dow");
  const Result r = Headless("--time-limit 2000 --keys '" + file("cut.rec").string() + "' --record '" +
                            file("out.rec").string() + "'");
  // The cut is reported but does not stop the run.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(file("cut.rec").string() + ":4: the record ends in the middle of this line; it is read up to line 3"),
            std::string::npos)
      << r.err;
  // The cut record has no end line of its own; the 2000 comes from the time limit.
  EXPECT_EQ(EventLines(Read(file("out.rec"))), "600 down 57\n640 up 57\n2000 end\n");
  // A keys file written by hand may end without a newline: its last line counts.
  Write(file("hand.keys"), "600 down 57\n640 up 57");
  const Result hand = Headless("--time-limit 2000 --keys '" + file("hand.keys").string() + "' --record '" +
                               file("hand.rec").string() + "'");
  EXPECT_EQ(hand.status, 0) << hand.err;
  // This file has no record mark, so its missing newline is not taken as a cut.
  EXPECT_EQ(hand.err.find("the record ends"), std::string::npos) << hand.err;
  EXPECT_EQ(EventLines(Read(file("hand.rec"))), "600 down 57\n640 up 57\n2000 end\n");
}

TEST_F(RecordTest, InputFilesThatAreNotRegularOrHaveOverlongLinesAreRefusedAtOnce) {
  // Nobody writes to this fifo, so a plain open for reading would wait for good.
  ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
  Write(file("long.keys"), "600 down 57\n# " + std::string(5000, 'x') + "\n640 up 57\n");
  // The '#' and the x's together make exactly the longest line allowed, the newline not counted.
  Write(file("longest.keys"), "600 down 57\n#" + std::string(pc::kMaxScriptLine - 1, 'x') + "\n");
  struct Case {
    std::string option, path, message;
  };
  // /dev/zero has no end and no newline, and the fifo has no writer: the kind of file has to be
  // checked before anything is read from it.
  for (const Case& c :
       {Case{"--keys", "/dev/zero", "/dev/zero: not a regular file"}, Case{"--keys", file("fifo").string(), "not a regular file"},
        Case{"--replay", dir_.string(), "not a regular file"},
        Case{"--keys", file("long.keys").string(), "long.keys:2: the line is longer than 4096 bytes"},
        Case{"--replay", file("missing.rec").string(), "missing.rec: cannot open the keys file: No such file"}}) {
    // The short limit of 10 seconds catches a hang: `timeout` then exits with 124, which is not
    // the status expected.
    const Result r = RunShell("'" + Game() + "' --headless " + c.option + " '" + c.path + "'", file("stderr.txt"), 10);
    // These tests see status 2 for input or options refused, and status 1 for output that could
    // not be written.
    EXPECT_EQ(r.status, 2) << c.option << " " << c.path << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  const Result fine = Headless("--time-limit 1000 --keys '" + file("longest.keys").string() + "'");
  EXPECT_EQ(fine.status, 0) << fine.err;
  // The same file was accepted just above, so the refusal is about the two options together.
  const Result both = Headless("--keys '" + file("longest.keys").string() + "' --replay '" +
                               file("longest.keys").string() + "'");
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("--keys and --replay cannot be given together"), std::string::npos) << both.err;
}

// The reader of the trace goes away early: the run ends as with any capture that failed, the
// others written whole and under their names.
TEST_F(RecordTest, ABrokenPipeIsAFailedCaptureAndTheOthersAreWritten) {
  Write(file("game.keys"), "600 down 57\n640 up 57\n900 down 28\n940 up 28\n");  // a game begun
  ASSERT_EQ(::mkfifo(file("trace").c_str(), 0600), 0);
  // `head` opens the fifo in the background, takes 10 bytes and leaves, so later trace writes meet
  // a closed pipe. Opening a fifo waits for the other end, so it does not matter which side comes
  // first. `exec` puts the game in the shell's place, and the status seen is the game's own.
  const Result r = RunShell("sh -c \"head -c 10 <'" + file("trace").string() + "' >/dev/null & exec '" + Game() +
                                "' --headless --data '" + GameData() + "' --time-limit 20000 --keys '" +
                                file("game.keys").string() + "' --trace '" + file("trace").string() + "' --wav '" +
                                file("w.wav").string() + "' --screenshot '" + file("s.png").string() + "' --record '" +
                                file("r.rec").string() + "'\"",
                            file("stderr.txt"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write the trace '" + file("trace").string() + "': Broken pipe"), std::string::npos)
      << r.err;
  // A plain WAV header is 44 bytes, so a larger file holds sound as well.
  EXPECT_GT(fs::file_size(file("w.wav")), 44u);
  EXPECT_GT(fs::file_size(file("s.png")), 0u);
  const std::string events = EventLines(Read(file("r.rec")));
  // The run went on to its time limit of 20,000 ms although the pipe had broken early; "20000 end"
  // with its newline is 10 bytes.
  EXPECT_EQ(events.substr(events.size() - 10), "20000 end\n") << events;
  // A name with ".tmp" left in the directory would be a capture that never got its final name.
  for (const auto& e : fs::directory_iterator(dir_)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
}

// A record runs to its end line, however long after the headless default of ten minutes.
TEST_F(RecordTest, ARecordReplaysToItsEndLinePastTenMinutesUnlessATimeLimitIsGiven) {
  // One second past the default limit, so a run that still obeyed the default would stop before
  // this line.
  const std::string last = std::to_string(pc::kDefaultHeadlessLimitMs + 1000) + " end\n";
  Write(file("long.rec"), std::string(pc::kRecordMark) + "\n600 down 57\n640 up 57\n900 down 28\n940 up 28\n" + last);
  struct Case {
    std::string args, ends_with;
  };
  for (const Case& c : {Case{"--replay '" + file("long.rec").string() + "'", last},
                        Case{"--keys '" + file("long.rec").string() + "'", last},
                        Case{"--replay '" + file("long.rec").string() + "' --time-limit 1000", "1000 end\n"},
                        // A limit at the end line itself ends the record once.
                        Case{"--replay '" + file("long.rec").string() + "' --time-limit " +
                                 std::to_string(pc::kDefaultHeadlessLimitMs + 1000),
                             "940 up 28\n" + last}}) {
    // `RunShell` allows 60 seconds of real time, so the headless run has to get through its ten
    // emulated minutes much faster than the clock.
    const Result r = Headless(c.args + " --record '" + file("again.rec").string() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string events = EventLines(Read(file("again.rec")));
    // In the last case the expected ending includes "940 up 28" before the end line, so a second
    // end line would make it fail.
    EXPECT_EQ(events.substr(events.size() - c.ends_with.size()), c.ends_with) << c.args << "\n" << events;
  }
}

TEST_F(RecordTest, ABadHeaderValueStopsTheReplayNamingItsLine) {
  struct Case {
    std::string line, message;
  };
  for (const Case& c : {Case{"# time-of-day 25:00", ":3: time-of-day '25:00' is not a second of the day"},
                        Case{"# seed -5", ":3: seed: '-5' is not a number"}}) {
    Write(file("bad.rec"), std::string(pc::kRecordMark) + "\n# program wormpit\n" + c.line + "\n600 down 57\n");
    const Result r = Headless("--replay '" + file("bad.rec").string() + "'");
    EXPECT_EQ(r.status, 2) << c.line;
    EXPECT_NE(r.err.find(file("bad.rec").string() + c.message), std::string::npos) << r.err;
  }
}

TEST_F(RecordTest, ARecordThatCannotBeWrittenEndsWithStatusOne) {
  // The test's own directory is a path that exists but cannot be opened as a file to write.
  const Result dir = Headless("--time-limit 1000 --record '" + dir_.string() + "'");
  EXPECT_EQ(dir.status, 1);
  EXPECT_NE(dir.err.find(dir_.string() + ": cannot write the record: Is a directory"), std::string::npos) << dir.err;
  // The device takes the file but not its lines.
  const Result full = Headless("--time-limit 1000 --record /dev/full");
  // Opening succeeds here and the error comes only with the writing, so a record that opened well
  // can still end the run with status 1.
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("/dev/full: cannot write the record: No space left on device"), std::string::npos)
      << full.err;
}

}  // namespace
}  // namespace record_test
