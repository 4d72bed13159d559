// The game's eleven data files as the build makes them, read back through the library's own
// loaders: sprites, palette, map, samples, score and bank. And the builder itself: the same
// sources always give the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "wormpit/music/fm_driver.h"
#include "wormpit/music/ims_player.h"
#include "wormpit/music/music_clock.h"
#include "wormpit/runtime/session.h"
#include "wormpit/sprite/sprite.h"
#include "tests/platform_sound/port_log.h"
#include "tools/assetbuild/bank_source.h"
#include "tools/assetbuild/palette_source.h"
#include "tools/assetbuild/score_source.h"
#include "tools/assetbuild/tile_source.h"
#include "wormpit/video/screen.h"
#include "wormpit/voice/voice.h"

#include "tests/support/run_tool.h"

using namespace wormpit;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

const char* const kDataFiles[] = {"rubase.kol", "ru.kol",   "ru.map",    "ru.pal",    "ting.voc",    "ouk.voc",
                                  "yeah.voc",   "laugh.voc", "coin.voc", "gunis.ims", "standard.bnk"};
const fs::path kAssets = fs::path(WORMPIT_SOURCE_DIR) / "assets";
const fs::path kData = fs::path(WORMPIT_BINARY_DIR) / "data";

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

assets::PaletteTable Palette() {
  return assets::parse_palette(assets::SourceText::load((kAssets / "palette.txt").string()));
}

std::vector<assets::TileFrame> Tiles(const std::string& name) {
  return assets::parse_tiles(assets::SourceText::load((kAssets / name).string()), Palette());
}

// A headless machine in a directory holding a copy of the data files, where the game's
// short names find them.
class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wormpit-data-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    for (const char* name : kDataFiles) fs::copy_file(kData / name, dir_ / name);
    start_ = fs::current_path();
    fs::current_path(dir_);
    pc::Options options;
    options.headless = true;
    session_ = std::make_unique<pc::Session>(options);
  }
  void TearDown() override {
    session_.reset();
    fs::current_path(start_);
    fs::remove_all(dir_);
  }

  fs::path dir_, start_;
  std::unique_ptr<pc::Session> session_;
};

void ExpectFramesAsDrawn(const Sprite& sprite, const std::vector<assets::TileFrame>& tiles) {
  ASSERT_EQ(sprite.frameNum, static_cast<int16_t>(tiles.size()));
  int32_t total = 0;
  for (const assets::TileFrame& tile : tiles) {
    const SprFrame& f = sprite.frame[static_cast<size_t>(tile.number)];
    EXPECT_EQ(f.xLen, tile.width) << "frame " << tile.number;
    EXPECT_EQ(f.yLen, tile.height) << "frame " << tile.number;
    ASSERT_EQ(f.imageSize, tile.width * tile.height) << "frame " << tile.number;
    EXPECT_TRUE(std::equal(tile.pixels.begin(), tile.pixels.end(), f.image.get())) << "frame " << tile.number;
    total += f.imageSize;
  }
  EXPECT_EQ(sprite.allFrameSize, total);
  EXPECT_EQ(sprite.id, kKolId);
}

// WCAG contrast of two palette entries as the display shows them.
double Contrast(const uint8_t* table, int a, int b) {
  const auto luminance = [&](int entry) {
    double sum = 0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int c = 0; c < 3; ++c) {
      const double v = ((table[entry * 3 + c] << 2) | (table[entry * 3 + c] >> 4)) / 255.0;
      sum += weights[c] * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST_F(DataFilesTest, SpritesLoadWithTheFramesTheGameDraws) {
  Sprite ru("ru.kol");
  ExpectFramesAsDrawn(ru, Tiles("ru_tiles.txt"));
  EXPECT_GE(ru.frameNum, 21);  // worms 0-9, food 10, walls 11-18, obstacle 19, item 20
  Sprite base("rubase.kol");
  ExpectFramesAsDrawn(base, Tiles("rubase_tiles.txt"));
  ASSERT_GE(base.frameNum, 4);
  EXPECT_EQ(base.frame[3].xLen, 16);
  EXPECT_EQ(base.frame[3].yLen, 16);
  // The background is opaque everywhere: it is drawn with its colour 0 pixels included.
  EXPECT_EQ(std::count(base.frame[3].image.get(), base.frame[3].image.get() + 256, 0), 0);
}

TEST_F(DataFilesTest, PaletteGivesTheMenuShadesAndReadableText) {
  ASSERT_EQ(Screen::LoadPal("ru.pal", 3, palette), 0);
  const assets::PaletteTable table = Palette();
  EXPECT_TRUE(std::equal(table.rgb.begin(), table.rgb.end(), palette));
  struct Shade {
    uint8_t r, g, b;     // what the menu bar asks for
    uint8_t expected;    // the component of the entry it must find (grey: all three)
  };
  const Shade shades[] = {{0, 0, 0, 0}, {20, 20, 20, 20}, {40, 40, 40, 40}, {64, 64, 64, 63}};
  int found[4];
  for (int i = 0; i < 4; ++i) {
    const Shade& s = shades[i];
    found[i] = Screen::ColorSearch(s.r, s.g, s.b);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(palette[found[i] * 3 + c], s.expected) << "shade " << i;
  }
  const int black = found[0], grey = found[2];
  EXPECT_EQ(black, 0);  // the status strip's colour 0 is the same black
  // Title question 14, red 55 and blue 143 on the grey boxes and on the black strip; the
  // shadow 30 under each of them.
  for (int text : {14, 55, 143}) {
    EXPECT_GE(Contrast(palette, text, grey), 1.9) << "colour " << text << " on grey";
    EXPECT_GE(Contrast(palette, text, black), 3.5) << "colour " << text << " on black";
    EXPECT_GE(Contrast(palette, text, 30), 3.0) << "colour " << text << " on its shadow";
  }
  EXPECT_GE(Contrast(palette, 30, grey), 6.0);
  // Yellow, red and blue as the texts need them.
  EXPECT_TRUE(palette[14 * 3] > 50 && palette[14 * 3 + 1] > 50 && palette[14 * 3 + 2] < 25);
  EXPECT_TRUE(palette[55 * 3] > 3 * palette[55 * 3 + 1] && palette[55 * 3] > 3 * palette[55 * 3 + 2]);
  EXPECT_TRUE(palette[143 * 3 + 2] > 2 * palette[143 * 3] && palette[143 * 3 + 2] > 2 * palette[143 * 3 + 1]);
}

TEST_F(DataFilesTest, MapWallsEncloseTheInteriorAndEveryCodeHasItsFrame) {
  // As the game reads it: 1000 bytes from offset 4.
  const Bytes file = ReadBytes("ru.map");
  ASSERT_EQ(file.size(), 1004u);
  const Bytes cells(file.begin() + 4, file.end());
  const auto at = [&](int c, int r) { return cells[static_cast<size_t>(r * 40 + c)]; };
  const auto wall = [](int code) { return code != 0 && code != 11 && code != 20 && code != 21 && code < 128; };
  Sprite ru("ru.kol");
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 40; ++c) {
      const int code = at(c, r);
      const bool ring = r >= 1 && (r == 1 || r == 24 || c == 0 || c == 39);
      if (r == 0) {
        EXPECT_EQ(code, 0) << "row 0 lies under the status strip, column " << c;
      } else if (ring) {
        EXPECT_TRUE(wall(code)) << "no wall at column " << c << ", row " << r;
      } else {
        EXPECT_EQ(code, 0) << "the interior starts empty: column " << c << ", row " << r;
      }
      if (code != 0) {
        ASSERT_LT(code - 1, ru.frameNum) << "code " << code;
        EXPECT_EQ(ru.frame[static_cast<size_t>(code - 1)].xLen, 8);
        EXPECT_EQ(ru.frame[static_cast<size_t>(code - 1)].yLen, 8);
      }
    }
  }
}

TEST_F(DataFilesTest, SoundsLoadAsSingleBlocksOfTheirLength) {
  struct Sound {
    const char* name;
    int fewest_crossings, most_crossings;  // zero crossings a second: how high it sounds
  };
  // The bell and the coin are bright, the grunt low, the voices between.
  const Sound sounds[] = {{"ting.voc", 1800, 4000}, {"coin.voc", 1800, 4000}, {"ouk.voc", 200, 1000},
                          {"yeah.voc", 600, 1800}, {"laugh.voc", 600, 2000}};
  for (const Sound& s : sounds) {
    SCOPED_TRACE(s.name);
    uint8_t* block = read_voc(s.name);
    ASSERT_NE(block, nullptr);
    const size_t n = static_cast<size_t>(block[0] << 8 | block[1]);
    EXPECT_EQ(n, fs::file_size(s.name) - 26);
    const uint8_t* b = block + 2;
    EXPECT_EQ(b[0], 1);     // sound data
    EXPECT_EQ(b[4], 134);   // 8,192 Hz
    EXPECT_EQ(b[5], 0);     // unpacked 8-bit
    const size_t count = static_cast<size_t>(b[1] | b[2] << 8 | b[3] << 16) - 2;
    EXPECT_EQ(count, n - 7);  // one block, then the terminator
    EXPECT_EQ(b[n - 1], 0);
    const double seconds = static_cast<double>(count) / 8192;
    EXPECT_TRUE(seconds >= 0.1 && seconds <= 1.5) << seconds << " s";
    const uint8_t* samples = b + 6;
    int peak = 0, crossings = 0;
    for (size_t i = 0; i < count; ++i) {
      EXPECT_TRUE(samples[i] != 0 && samples[i] != 255) << "clipped at sample " << i;
      peak = std::max(peak, std::abs(samples[i] - 128));
      if (i > 0 && (samples[i - 1] < 128) != (samples[i] < 128)) ++crossings;
    }
    EXPECT_GE(peak, 96);  // loud enough: at most 2.5 dB below full scale
    const double rate = crossings / seconds;
    EXPECT_TRUE(rate >= s.fewest_crossings && rate <= s.most_crossings) << rate << " crossings a second";
    std::free(block);
  }
}

TEST_F(DataFilesTest, ScoreFindsAllItsInstrumentsAndEveryVoicePlays) {
  ASSERT_EQ(load_ims("gunis.ims"), 0);
  ASSERT_EQ(load_bnk("standard.bnk"), 0);
  EXPECT_EQ(d_mode, 1);
  EXPECT_EQ(ch_num, 11);
  EXPECT_EQ(basic_tempo, 120);
  // Every score instrument was found: its record is the bank's.
  const std::vector<assets::BankInstrument> bank =
      assets::parse_bank(assets::SourceText::load((kAssets / "music" / "standard.txt").string()));
  ASSERT_GT(ins_num, 0);
  for (int i = 0; i < ins_num; ++i) {
    std::string name(ins_name + 9 * i);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto instrument = std::find_if(bank.begin(), bank.end(), [&](const auto& b) { return b.name == name; });
    ASSERT_NE(instrument, bank.end()) << name;
    for (int w = 0; w < kImsTimbreWords; ++w) EXPECT_EQ(ins_data[i * kImsTimbreWords + w], instrument->timbre[w]) << name;
  }

  // One pass of the score, event by event, with the chip's register writes recorded.
  sound_test::PortLog& log = sound_test::PortLog::attach(session_->machine(), {0x388, 0x389});
  Clk_install();
  play_ims();
  uint32_t ticks = 0;
  const uint32_t loops = ims_loops.load();
  while (ims_loops.load() == loops && ticks < 1000000) ticks += TimeOut();
  // 40 bars of 4 beats of 240 ticks; at the basic tempo of 120 beats a minute the score lasts
  // 80 s, and a little more with its slower bars.
  EXPECT_EQ(ticks, 40u * 4 * 240);

  std::set<int> keyed;  // melodic channels keyed on, and percussion voices (6 + bit of BDh)
  uint8_t index = 0;
  for (const sound_test::PortWrite& w : log.writes) {
    if (w.port == 0x388) index = w.value;
    if (w.port != 0x389) continue;
    if (index >= 0xB0 && index <= 0xB5 && (w.value & 0x20)) keyed.insert(index - 0xB0);
    if (index == 0xBD) {
      for (int v = 6; v <= 10; ++v) {
        if (w.value & (0x10 >> (v - 6))) keyed.insert(v);
      }
    }
  }
  EXPECT_EQ(keyed, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  end_ims();
  Clk_uninstall();
}

// The chip and clock writes of one pass of the game's score, each with the tick it falls on,
// folded into a 64-bit FNV-1a digest. The figures were taken from the score as the builder
// wrote it before its files carried the format's full layout; the fields it added are ones
// the player does not read, so the music must not change by a single write.
TEST_F(DataFilesTest, ScorePlaysWriteForWriteAsBeforeTheFullLayout) {
  ASSERT_EQ(load_ims("gunis.ims"), 0);
  ASSERT_EQ(load_bnk("standard.bnk"), 0);
  // As at program load: a score played before in this process leaves these behind.
  std::fill(std::begin(bxRegister), std::end(bxRegister), int8_t{0});
  idcode_st = 0;
  sound_test::PortLog& log = sound_test::PortLog::attach(session_->machine(), {0x388, 0x389, 0x40, 0x43});
  Clk_install();
  uint64_t digest = 14695981039346656037ull;
  size_t writes = 0;
  uint32_t ticks = 0;
  const auto fold = [&] {
    for (const sound_test::PortWrite& w : log.writes) {
      for (const uint32_t part : {ticks, uint32_t{w.port}, uint32_t{w.value}}) {
        for (int byte = 0; byte < 4; ++byte) digest = (digest ^ ((part >> (8 * byte)) & 0xFF)) * 1099511628211ull;
      }
    }
    writes += log.writes.size();
    log.clear();
  };
  log.clear();
  play_ims();
  fold();
  const uint32_t loops = ims_loops.load();
  while (ims_loops.load() == loops && ticks < 1000000) {
    const uint16_t delay = TimeOut();
    fold();
    ticks += delay;
  }
  EXPECT_EQ(ticks, 40u * 4 * 240);
  EXPECT_EQ(writes, 12738u);
  EXPECT_EQ(digest, 0x34feea73cea0f40cull) << std::hex << digest;
  end_ims();
  Clk_uninstall();
}

TEST_F(DataFilesTest, ScoreUsesTheWholeEventLanguage) {
  ASSERT_EQ(load_ims("gunis.ims"), 0);
  // The stream as the player holds it, event by event.
  const int data_bytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 1, 0, 1, 0, 2, 5};
  std::set<int> kinds, tempo_factors;
  int running = 0, longest_run = 0, bends = 0;
  uint32_t i = 0, status = 0, events = 0;
  bool looped = false;
  while (!looped && i < byte_size) {
    ++events;
    if (readmem(i) >= 0x80) {
      status = readmem(i++);
    } else {
      ++running;
    }
    kinds.insert(static_cast<int>(status >> 4));
    if (status >> 4 == 0xE) ++bends;
    if (status >> 4 == 0xF) tempo_factors.insert(readmem(i + 2) * 128 + readmem(i + 3));
    i += static_cast<uint32_t>(data_bytes[status >> 4]);
    int run = 0;
    while (readmem(i) == 0xF8) {
      ++run;
      ++i;
    }
    longest_run = std::max(longest_run, run);
    ++i;  // the delay's last byte
    looped = readmem(i) == 0xFC;
  }
  EXPECT_TRUE(looped);
  // The loop mark, then the end mark 77h 77h: its first byte ends the stream, the second is
  // the byte after it.
  EXPECT_EQ(i + 2, byte_size);
  const Bytes file = ReadBytes("gunis.ims");
  ASSERT_GT(file.size(), 72 + byte_size);
  EXPECT_EQ(file[71 + i + 1], 0x77);
  EXPECT_EQ(file[71 + byte_size], 0x77);
  const auto le32 = [&](size_t at) {
    return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<uint32_t>(file[at + 3]) << 24;
  };
  EXPECT_EQ(le32(46), events);                // the header's event count
  EXPECT_EQ(le32(38), 40u * 4 * 240);         // its length in ticks
  EXPECT_EQ(file[36], 240);
  EXPECT_EQ(file[37], 4);
  EXPECT_EQ(d_mode, 1);         // percussive
  EXPECT_EQ(kinds, (std::set<int>{0x9, 0xA, 0xC, 0xE, 0xF}));
  EXPECT_GE(running, 100);
  EXPECT_GE(longest_run, 2);
  EXPECT_GE(bends, 2);
  EXPECT_GE(tempo_factors.size(), 2u);
  end_ims();
}

TEST(GameTuneTest, RendersLoudWithoutClippingAndNeverFallsSilent) {
  char pattern[] = "/tmp/wormpit-tune-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path wav = fs::path(pattern) / "gunis.wav";
  const std::string command = std::string(WORMPIT_TOOL) + " ims " + (kData / "gunis.ims").string() + " --bank " +
                              (kData / "standard.bnk").string() + " --seconds 30 --wav " + wav.string() + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes file = ReadBytes(wav);
  fs::remove_all(pattern);
  // 16-bit mono PCM at 49,716 Hz after the chunks before "data".
  size_t at = 12;
  while (at + 8 <= file.size() && std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4) != "data") {
    at += 8 + (file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | static_cast<size_t>(file[at + 7]) << 24);
  }
  ASSERT_LE(at + 8, file.size());
  std::vector<int16_t> samples((file.size() - at - 8) / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(file[at + 8 + 2 * i] | file[at + 9 + 2 * i] << 8);
  }
  constexpr size_t kRate = 49716;
  ASSERT_GE(samples.size(), 29 * kRate);
  int peak = 0;
  for (int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_LT(peak, 32767 / 2 + 32767 / 4);  // 2.5 dB of headroom at least, for the effects
  // Every second after the first (the score starts 10 clock ticks in) carries music.
  for (size_t second = 1; second + 1 < samples.size() / kRate; ++second) {
    double sum = 0;
    for (size_t i = second * kRate; i < (second + 1) * kRate; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    const double rms_db = 10 * std::log10(sum / kRate / (32768.0 * 32768.0));
    EXPECT_GT(rms_db, -34.0) << "second " << second;
  }
}

TEST(AssetBuilderTest, TheSameSourcesGiveTheSameBytes) {
  char pattern[] = "/tmp/wormpit-build-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  for (const char* run : {"a", "b"}) {
    const std::string command = std::string(WORMPIT_ASSETS) + " " + kAssets.string() + " " + (dir / run).string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  for (const char* name : kDataFiles) {
    const Bytes a = ReadBytes(dir / "a" / name);
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_EQ(a, ReadBytes(dir / "b" / name)) << name;
    EXPECT_EQ(a, ReadBytes(kData / name)) << name << " differs from the build's";
  }
  // Exactly the eleven files, with their own lower-case names.
  std::set<std::string> made;
  for (const fs::directory_entry& e : fs::directory_iterator(dir / "a")) made.insert(e.path().filename().string());
  EXPECT_EQ(made, std::set<std::string>(std::begin(kDataFiles), std::end(kDataFiles)));
  fs::remove_all(dir);
}

TEST(AssetBuilderTest, AFaultySourceIsNamedAndNothingIsLost) {
  char pattern[] = "/tmp/wormpit-build-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  fs::copy(kAssets, dir / "assets", fs::copy_options::recursive);
  std::ofstream(dir / "assets" / "map.txt", std::ios::app) << "x\n";
  const auto run = test_support::RunCommand(WORMPIT_ASSETS, (dir / "assets").string() + " " + (dir / "data").string());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("map.txt:"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("more than 25 rows"), std::string::npos) << run.output;
  fs::remove_all(dir);
}
