// The score notation compiled to the event stream: delays, running status, the loop mark,
// bends and tempo events, and the faults a composer makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/assetbuild/score_source.h"

namespace {

using assets::BuildError;
using assets::CompiledScore;
using assets::SourceText;
using Bytes = std::vector<unsigned char>;

CompiledScore Compile(const std::string& parts, const std::string& settings = "mode melodic\ntempo 120\nbar 4\n") {
  return assets::compile_score(SourceText("test.txt", settings + parts));
}

// The stream after the opening tempo event and its delay.
Bytes AfterTempo(const CompiledScore& score) {
  const Bytes opening = {0xF0, 0x7F, 0x00, 1, 0, 0xF7};
  EXPECT_TRUE(score.stream.size() > opening.size() && std::equal(opening.begin(), opening.end(), score.stream.begin()));
  return Bytes(score.stream.begin() + 7, score.stream.end());
}

std::string CompileError(const std::string& parts) {
  try {
    Compile(parts);
  } catch (const BuildError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(ScoreTest, NotesRestsAndRunningStatus) {
  const CompiledScore score = Compile("voice 0\n  @piano v100 q8 c4 r4 c2 |\n");
  // Instrument, note on, its key-off before the rest, the next note, its key-off at the end.
  const Bytes expected = {0xC0, 0x00, 0x00,                    // instrument 0, no delay
                          0x90, 0x3C, 0x64, 0xF8, 0x00,        // middle C at volume 100, 240 ticks
                          0x3C, 0x00, 0xF8, 0x00,              // running status: key off, 240 ticks
                          0x3C, 0x64, 0xF8, 0xF8, 0x00,        // again, a half note
                          0x3C, 0x00, 0x00, 0xFC, 0x77};       // key off at the end, loop, end mark
  EXPECT_EQ(AfterTempo(score), expected);
  EXPECT_EQ(score.stream[6], 0x00);  // the opening tempo event's delay
  EXPECT_EQ(score.length_ticks, 960u);
  EXPECT_EQ(score.instruments, std::vector<std::string>{"piano"});
}

TEST(ScoreTest, DelaysAreRunsOfF8AndARemainderBelow240) {
  // 485 ticks of rest before the note: F8 F8 05.
  const Bytes stream = AfterTempo(Compile("voice 0\n  @x r2 r192 c4\n"));
  const Bytes expected = {0xC0, 0x00, 0xF8, 0xF8, 0x05, 0x90, 0x3C, 0x64};
  ASSERT_GE(stream.size(), expected.size());
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 8), expected);
}

TEST(ScoreTest, GateShortensNotesAndTiesLengthenThem) {
  // q4: the key goes off half way; a tie carries the note on without a new key-on.
  const Bytes stream = AfterTempo(Compile("voice 0\n  @x q4 c4 ^4 d2\n"));
  const Bytes expected = {0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0xF8, 0x00,  // C for 480 ticks, off after 240
                          0x3C, 0x00, 0xF8, 0x00, 0x3E, 0x64, 0xF8, 0x00,  // D after 240 more, off after 240
                          0x3E, 0x00, 0xF8, 0x00, 0xFC, 0x77};
  EXPECT_EQ(stream, expected);
}

TEST(ScoreTest, VoicesMergeInTimeOrder) {
  const CompiledScore score = Compile("voice 0\n  @x c2 c2\nvoice 1\n  @y r4 e4 r2\n");
  const Bytes stream = AfterTempo(score);
  const Bytes expected = {0xC0, 0x00, 0x00, 0xC1, 0x01, 0x00,  // both instruments at the start
                          0x90, 0x3C, 0x64, 0xF8, 0x00,        // voice 0 on; 240 ticks later voice 1
                          0x91, 0x40, 0x64, 0xB4,              // 180 ticks to voice 0's gate end (q7)
                          0x90, 0x3C, 0x00, 0x1E,              // 30 more to voice 1's
                          0x91, 0x40, 0x00, 0x1E,
                          0x90, 0x3C, 0x64, 0xF8, 0xB4,        // the second C, 420 ticks
                          0x3C, 0x00, 0x3C, 0xFC, 0x77};       // off, 60 ticks to the end
  EXPECT_EQ(stream, expected);
  EXPECT_EQ(score.voices, (std::vector<int>{0, 1}));
}

TEST(ScoreTest, BendsTempoAndVolumeEvents) {
  const Bytes stream = AfterTempo(Compile("voice 0\n  @x V90 P0 P0.01 T1.5 c1\n"));
  // Tempo goes first at a tick, always with its own status byte: factor 1 + 64/128.
  const Bytes expected = {0xF0, 0x7F, 0x00, 0x01, 0x40, 0xF7, 0x00,
                          0xC0, 0x00, 0x00,
                          0xA0, 0x5A, 0x00,        // volume 90
                          0xE0, 0x00, 0x40, 0x00,  // no bend: 4000h
                          // the same status again, but a first data byte of A4h would read
                          // as a status byte: written out in full
                          0xE0, 0xA4, 0x40, 0x00,
                          0x90, 0x3C, 0x5A, 0xF8, 0xF8, 0xF8, 0x78, 0x3C, 0x00, 0x78, 0xFC, 0x77};
  EXPECT_EQ(stream, expected);
}

TEST(ScoreTest, PhrasesAndRepeatsExpandAsWrittenOut) {
  const std::string settings = "mode melodic\ntempo 120\nbar 4\ndefine up = c8 d8\ndefine twice\n  [$up]2\nend\n";
  const CompiledScore with_phrases = Compile("voice 0\n  @x $twice e2 | [o5 c4 < g4]2 |\n", settings);
  const CompiledScore written_out = Compile("voice 0\n  @x c8 d8 c8 d8 e2 | o5 c4 < g4 > c4 < g4 |\n", settings);
  EXPECT_EQ(with_phrases.stream, written_out.stream);
}

TEST(ScoreTest, FaultsAreReportedWithTheirLine) {
  struct Case {
    const char* parts;
    const char* message;
  };
  const Case cases[] = {
      {"voice 0\n  c4 c4 c4 |\n", "test.txt:5: voice 0: bar line at beat 3"},
      {"voice 0\n  c1\nvoice 1\n  c2\n", "voice 1 lasts 480 ticks, voice 0 960"},
      {"voice 0\n  c4 x4\n", "test.txt:5: voice 0: 'x' is not a command"},
      {"voice 0\n  r4 ^4\n", "'^' without a note sounding just before"},
      {"voice 0\n  c7\n", "length 7 is not a whole number of ticks"},
      {"voice 0\n  $nothing\n", "no phrase 'nothing'"},
      {"voice 0\n  [c4\n", "'[' without ']'"},
      {"voice 0\n  P2 c4\n", "a bend reaches -1 to 1 semitone"},
      {"voice 0\n  o9 b4\n", "note 131 is outside 0 to 127"},
      {"voice 9\n  c4\n", "'9' is outside 0 to 8"},
      {"voice 0\n  @toolongname c4\n", "an instrument name has 1 to 8 characters"},
      {"voice 0\n  c4\nvoice 0\n  c4\n", "voice 0 has a part already"},
      {"voice 0\n  [[[[r1]999]999]999]999\n", "the part is longer than 67108864 ticks"},
  };
  for (const Case& c : cases) {
    const std::string error = CompileError(c.parts);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.parts << " gave: " << error;
  }
}

TEST(ScoreTest, APhraseThatUsesItselfIsRefused) {
  const std::string settings = "mode melodic\ntempo 120\nbar 4\ndefine loop = c4 $loop\n";
  EXPECT_THROW(Compile("voice 0\n  $loop\n", settings), BuildError);
}
