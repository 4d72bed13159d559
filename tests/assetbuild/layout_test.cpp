// The score and bank files in the format's full layout (assets/music/FORMAT.md), field by
// field: the fields the player reads and the ones only other readers look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/assetbuild/bank_source.h"
#include "tools/assetbuild/score_source.h"

namespace {

using assets::SourceText;
using Bytes = std::vector<unsigned char>;

struct Field {
  size_t offset;
  Bytes bytes;
  const char* what;
};

Bytes text(const std::string& s, size_t size) {
  Bytes b(s.begin(), s.end());
  b.resize(size, 0);
  return b;
}

void ExpectFields(const Bytes& file, const std::vector<Field>& fields, size_t size) {
  EXPECT_EQ(file.size(), size);
  for (const Field& f : fields) {
    ASSERT_LE(f.offset + f.bytes.size(), file.size()) << f.what;
    EXPECT_EQ(Bytes(file.begin() + static_cast<long>(f.offset), file.begin() + static_cast<long>(f.offset + f.bytes.size())),
              f.bytes)
        << f.what << " at offset " << f.offset;
  }
}

TEST(FileLayoutTest, ScoreHeaderStreamAndNamesFieldByField) {
  // Three beats: the opening tempo, the instrument, the note and its key-off are 4 events.
  const assets::CompiledScore score = assets::compile_score(
      SourceText("s.txt", "title Beat\nmode percussive\ntempo 96\nbar 3\nvoice 10\n  @hihat c8 r8 r2 |\n"));
  const Bytes stream = {0xF0, 0x7F, 0x00, 0x01, 0x00, 0xF7, 0x00,  // tempo factor 1
                        0xCA, 0x00, 0x00,                          // instrument 0 on voice 10
                        0x9A, 0x3C, 0x64, 0x69,                    // the note, 105 ticks (q7)
                        0x3C, 0x00, 0xF8, 0xF8, 0x87,              // key off, 615 ticks to the end
                        0xFC, 0x77};                               // loop mark, end mark
  const size_t end = 71 + stream.size();
  const std::vector<Field> fields = {
      {0, {0x01, 0x00, 0x00, 0x00}, "version 1.0"},
      {4, {0x00, 0x00}, "tune id"},
      {6, text("Beat", 30), "song name"},
      {36, {240}, "ticks per beat"},
      {37, {3}, "beats per bar"},
      {38, {0xD0, 0x02, 0x00, 0x00}, "total length, 720 ticks"},
      {42, {21, 0x00, 0x00, 0x00}, "stream length"},
      {46, {4, 0x00, 0x00, 0x00}, "events in the stream"},
      {50, Bytes(8, 0), "unused"},
      {58, {1}, "percussive mode"},
      {59, {1}, "pitch bend range"},
      {60, {96, 0x00}, "basic tempo"},
      {62, Bytes(9, 0), "unused"},
      {71, stream, "event stream"},
      {end, {0x77}, "second byte of the end mark"},
      {end + 1, {0x01, 0x00}, "instrument count"},
      {end + 3, text("hihat", 9), "instrument name"},
  };
  ExpectFields(assets::ims_file_bytes(score), fields, end + 3 + 9);
}

TEST(FileLayoutTest, BankHeaderNameListAndDataFieldByField) {
  const std::vector<assets::BankInstrument> bank = assets::parse_bank(SourceText(
      "b.txt", "instrument zither\n mod mult=3\n car ar=15\ninstrument kick drum 6\n mod tl=9\n car sl=2\n"));
  // A data record: percussion or not, the percussion voice, the 28 timbre values.
  const auto record = [](Bytes kind, const assets::BankInstrument& i) {
    kind.insert(kind.end(), i.timbre.begin(), i.timbre.end());
    return kind;
  };
  const std::vector<Field> fields = {
      {0, {0x01, 0x00}, "version 1.0"},
      {2, {'A', 'D', 'L', 'I', 'B', '-'}, "signature"},
      {8, {2, 0x00}, "names in use"},
      {10, {2, 0x00}, "names"},
      {12, {20, 0x00, 0x00, 0x00}, "offset of the name list"},
      {16, {44, 0x00, 0x00, 0x00}, "offset of the instrument data"},
      {20, {0x01, 0x00}, "first name's data index"},
      {22, {1}, "first name in use"},
      {23, text("KICK", 9), "first name"},
      {32, {0x00, 0x00}, "second name's data index"},
      {34, {1}, "second name in use"},
      {35, text("ZITHER", 9), "second name"},
      {44, record({0x00, 0x00}, bank[0]), "data record 0, melodic"},
      {74, record({0x01, 0x06}, bank[1]), "data record 1, percussion voice 6"},
  };
  ExpectFields(assets::bank_file_bytes(bank), fields, 104);
}

}  // namespace
