// The player's settings file, the host's keys and pads as PC keys, pad lines of scripts and
// where the picture goes in a window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "wormpit/host/pad.h"
#include "wormpit/host/picture_fit.h"
#include "wormpit/pc/devices.h"
#include "wormpit/runtime/input_map.h"
#include "wormpit/runtime/key_names.h"
#include "wormpit/runtime/script.h"
#include "wormpit/runtime/session.h"
#include "wormpit/runtime/settings.h"

#include "tests/support/run_tool.h"

namespace {

namespace fs = std::filesystem;
using pc::PadControl;
// Feeds settings texts, pad mapping lines, scripts and key events to the runtime's parsers and
// maps, and compares the results or the error messages with fixed expectations. The tests with a
// settings folder also run the real program, because exit status and output belong to what is
// promised there. The last tests drive a headless session and look at its mixer, its screenshots
// and the bytes its keyboard controller sends. Keys are set-1 scan codes throughout, and E is
// or-ed in for those sent with an E0 prefix.
constexpr uint16_t E = pc::kExtended;

TEST(SettingsTest, EveryKeyIsRead) {
  const pc::Settings s = pc::parse_settings(R"(
[video]
scale = "integer"
fullscreen = true
[audio]
master = 80
music = 50
effects = 0
mute = true
buffer = 1024
fm = "own"
[input]
pause_on_focus_loss = false
dead_zone = 12000
[keys]
J = "A"
"Keypad 8" = "e0:72"
Q = 1
[pad]
a = "Space"
y = "none"
[pad.1]
dpup = "Up"
[game]
again = true
language = "en"
)",
                                            "s.toml");
  EXPECT_TRUE(s.integer_scale);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.master, 80);
  EXPECT_EQ(s.music, 50);
  EXPECT_EQ(s.effects, 0);
  EXPECT_TRUE(s.mute);
  EXPECT_EQ(s.buffer, 1024);
  EXPECT_EQ(s.fm, pc::FmEngine::own);
  EXPECT_FALSE(s.pause_on_focus_loss);
  EXPECT_EQ(s.dead_zone, 12000);
  // The bindings go into a map so the comparison doesn't depend on their order. In "e0:72" the
  // number is decimal, and 72 is 0x48. A bare 1 is a code, while the string "1" would name the
  // digit key.
  std::map<uint16_t, uint16_t> keys;
  for (const pc::KeyBinding& b : s.keys) keys[b.host] = b.pc;
  EXPECT_EQ(keys, (std::map<uint16_t, uint16_t>{{0x24, 0x1E},          // J gives A
                                                 {0x48, E | 0x48},      // the keypad's 8 the grey up
                                                 {0x10, 0x01}}));       // Q gives code 1, Esc
  // Pad -1 stands for the plain [pad] section, which holds for every pad, and [pad.1] gives pad 1.
  // The value "none" is kept as a binding to code 0, so it can switch off a default key.
  std::map<std::pair<int, PadControl>, uint16_t> pads;
  for (const pc::PadBinding& b : s.pads) pads[{b.pad, b.control}] = b.pc;
  EXPECT_EQ(pads, (std::map<std::pair<int, PadControl>, uint16_t>{
                      {{-1, PadControl::A}, 0x39}, {{-1, PadControl::Y}, 0}, {{1, PadControl::DpUp}, E | 0x48}}));
  EXPECT_TRUE(s.again);
  EXPECT_EQ(s.language, "en");
}

TEST(SettingsTest, TheWrittenDefaultsReadAsTheDefaults) {
  const pc::Settings s = pc::parse_settings(pc::default_settings_text(), "defaults");
  // A default-constructed Settings is the reference, so a default changed in the struct but not in
  // the written text, or the other way round, fails here.
  const pc::Settings d;
  EXPECT_EQ(s.integer_scale, d.integer_scale);
  EXPECT_EQ(s.fullscreen, d.fullscreen);
  EXPECT_EQ(std::vector<int>({s.master, s.music, s.effects, s.buffer, s.dead_zone}),
            std::vector<int>({d.master, d.music, d.effects, d.buffer, d.dead_zone}));
  EXPECT_EQ(s.mute, d.mute);
  EXPECT_EQ(s.pause_on_focus_loss, d.pause_on_focus_loss);
  EXPECT_TRUE(s.keys.empty());
  EXPECT_TRUE(s.pads.empty());
  EXPECT_FALSE(s.again);
  EXPECT_EQ(s.language, "ko");
  EXPECT_EQ(s.fm, pc::preferred_fm_engine());
  // Every key of the file has its comment.
  for (const char* key : {"scale", "fullscreen", "master", "music", "effects", "mute", "buffer", "fm",
                          "pause_on_focus_loss", "dead_zone", "pad_mappings", "again", "language"}) {
    const std::string text = pc::default_settings_text();
    // The leading newline and the " = " make this match a setting at the start of its line and not
    // the same word inside a comment.
    const size_t at = text.find(std::string("\n") + key + " = ");
    ASSERT_NE(at, std::string::npos) << key;
    // Here `at` is the newline that ends the line above the key. Searching back from the character
    // before it finds where that line starts, and its first character must be '#'. If that line is
    // the first of the text, rfind gives npos and adding 1 wraps to index 0.
    EXPECT_EQ(text[text.rfind('\n', at - 1) + 1], '#') << key;
  }
}

TEST(SettingsTest, EachKindOfBadFileNamesTheFileTheLineAndTheKey) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each message is only the beginning of what is expected, so a case may leave out the rest, such
  // as the list of sections after "unknown section". The line number is that of the offending key,
  // or of the section's header when the section itself is wrong.
  for (const Case& c : {
           Case{"[audio]\nmaster = \n", "f.toml:2: audio.master: "},                      // syntax
           Case{"[audio]\nmaster = 1\nmaster = 2\n", "f.toml:3: audio.master: "},         // twice
           Case{"[sound]\nmaster = 1\n", "f.toml:1: sound: unknown section"},
           Case{"[video]\n\nzoom = 2\n", "f.toml:3: video.zoom: unknown key"},
           Case{"[audio]\nmastr = 50\n", "f.toml:2: audio.mastr: unknown key; did you mean 'master'?"},
           Case{"[input]\ndeadzone = 9\n", "f.toml:2: input.deadzone: unknown key; did you mean 'dead_zone'?"},
           Case{"[audi]\nmaster = 1\n",
                "f.toml:1: audi: unknown section (expected video, audio, input, keys, pad, game or net); did you mean 'audio'?"},
           Case{"[video]\nfullscreen = \"yes\"\n", "f.toml:2: video.fullscreen: expected true or false"},
           Case{"[audio]\nmusic = 0.5\n", "f.toml:2: audio.music: expected a whole number from 0 to 100"},
           Case{"[audio]\nmaster = 101\n", "f.toml:2: audio.master: 101 is not from 0 to 100"},
           Case{"[audio]\neffects = -1\n", "f.toml:2: audio.effects: -1 is not from 0 to 100"},
           Case{"[audio]\nbuffer = 500\n", "f.toml:2: audio.buffer: 500 is not a power of two"},
           Case{"[audio]\nbuffer = 32\n", "f.toml:2: audio.buffer: 32 is not from 64 to 16384"},
           Case{"[audio]\nfm = \"chip\"\n", "f.toml:2: audio.fm: 'chip' is not \"own\" or \"reference\""},
           Case{"[video]\nscale = \"stretch\"\n", "f.toml:2: video.scale: 'stretch' is not"},
           Case{"[input]\ndead_zone = 40000\n", "f.toml:2: input.dead_zone: 40000 is not from 0 to 32766"},
           Case{"[input]\npad_mappings = \"/no/such/file\"\n", "f.toml:2: input.pad_mappings: cannot read"},
           Case{"[keys]\nFoo = \"A\"\n", "f.toml:2: keys.Foo: 'Foo' is not a host key"},
           Case{"[keys]\nA = \"Nope\"\n", "f.toml:2: keys.A: 'Nope' is not a PC key"},
           Case{"[keys]\nF12 = \"A\"\n", "f.toml:2: keys.F12: 'F12' is a hotkey of the window"},
           Case{"[keys]\nA = 128\n", "f.toml:2: keys.A: 128 is not a set-1 code"},
           Case{"[keys]\nA = true\n", "f.toml:2: keys.A: expected a string"},
           Case{"[pad]\nz = \"A\"\n", "f.toml:2: pad.z: 'z' is not a pad button"},
           Case{"[pad]\nleftx = \"A\"\n", "f.toml:2: pad.leftx: the left stick steers as the d-pad does"},
           Case{"[pad.9]\na = \"A\"\n", "f.toml:1: pad.9: expected a pad number from 0 to 7"},
           Case{"[pad.1]\na = \"Nope\"\n", "f.toml:2: pad.1.a: 'Nope' is not a PC key"},
           Case{"video = 1\n", "f.toml:1: video: expected a section"},
           Case{"[game]\nagain = 1\n", "f.toml:2: game.again: expected true or false"},
           Case{"[game]\nlanguage = \"fr\"\n", "f.toml:2: game.language: expected \"ko\" or \"en\""},
           Case{"[game]\nlanguage = 1\n", "f.toml:2: game.language: expected \"ko\" or \"en\""},
           Case{"[game]\nlanguag = \"en\"\n", "f.toml:2: game.languag: unknown key; did you mean 'language'?"},
           // What the terminal would act on comes out escaped.
           Case{"[keys]\nA = \"\\u001b[2J\"\n", "f.toml:2: keys.A: '\\x1b[2J' is not a PC key"},
           Case{"[video]\n\"\\u001b[2J\" = 1\n", "f.toml:2: 'video.\\x1b[2J': unknown key"},
       }) {
    try {
      pc::parse_settings(c.text, "f.toml");
      // Reached only when the parser accepted the text. ADD_FAILURE records the failure without
      // leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const pc::SettingsError& e) {
      const std::string what = e.what();
      // With a start position of 0, rfind can match at index 0 alone, which makes this a test for
      // a prefix.
      EXPECT_EQ(what.rfind(c.message, 0), 0u) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
  // A key near no known one gets no guess.
  try {
    pc::parse_settings("[video]\nzoom = 2\n", "f.toml");
    ADD_FAILURE() << "accepted";
  } catch (const pc::SettingsError& e) {
    // The whole text is compared here, since a prefix check would also pass with a "did you mean"
    // added at the end.
    EXPECT_STREQ(e.what(), "f.toml:2: video.zoom: unknown key");
  }
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wormpit-settings-" + std::to_string(::getpid()));
    // A crashed run with the same process number may have left a folder behind, and an old
    // settings file in it would change what the programs do.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The demo program with this settings folder.
  test_support::RunResult demo(const std::string& args) {
    // The assignment stands before the command, so it holds for the started program alone. That
    // program then looks for its settings in wormpit/settings.toml under this folder, not in the
    // developer's own.
    return test_support::RunCommand("XDG_CONFIG_HOME='" + dir_.string() + "' " WORMPIT_TOOL, "demo " + args);
  }
  fs::path dir_;
};

TEST_F(SettingsFileTest, AMissingFileIsTheDefaultsUnlessItWasNamed) {
  // The second argument says whether the file has to exist: false turns a missing file into the
  // defaults, true makes it an error. The program's --config counts as naming the file, hence
  // status 2 below, while a run without it and without a file succeeds.
  const pc::Settings s = pc::load_settings((dir_ / "none.toml").string(), false);
  EXPECT_EQ(s.master, 100);
  EXPECT_THROW(pc::load_settings((dir_ / "none.toml").string(), true), pc::SettingsError);
  const auto r = demo("--headless --time-limit 100 --config " + (dir_ / "none.toml").string());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("none.toml: cannot read the settings file"), std::string::npos) << r.output;
  EXPECT_EQ(demo("--headless --time-limit 100").status, 0);
}

TEST_F(SettingsFileTest, ARelativePadMappingFileIsBesideTheSettings) {
  std::ofstream(dir_ / "pads.txt") << "# none\n";
  std::ofstream(dir_ / "s.toml") << "[input]\npad_mappings = \"pads.txt\"\n";
  // The relative name is joined to the folder of the settings file, not to the directory the test
  // runs in. The comparison is between paths, not strings.
  EXPECT_EQ(fs::path(pc::load_settings((dir_ / "s.toml").string(), true).pad_mappings), dir_ / "pads.txt");
}

TEST_F(SettingsFileTest, ABadFileStopsEveryProgramWithOneLineAndStatusTwo) {
  // This is the place the program looks by itself, so the error must appear without --config being
  // given.
  const fs::path bad = dir_ / "wormpit" / "settings.toml";
  fs::create_directories(bad.parent_path());
  std::ofstream(bad) << "[audio]\nmaster = 100\nmusic = \"loud\"\n";
  const auto r = demo("--headless --time-limit 100");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find(bad.string() + ":3: audio.music: expected a whole number"), std::string::npos) << r.output;
  // One newline in all the output means one line: the program must stop at the bad setting and add
  // nothing after it.
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
}

TEST_F(SettingsFileTest, WriteConfigWritesTheDefaultsOnceAndNeverOverwrites) {
  const fs::path file = dir_ / "wormpit" / "settings.toml";
  const auto first = demo("--write-config");
  EXPECT_EQ(first.status, 0) << first.output;
  const std::string written = read(file);
  EXPECT_EQ(written, pc::default_settings_text());
  // The added line makes the file differ from the defaults, so a second run that wrote it again
  // would be noticed by the last comparison.
  std::ofstream(file, std::ios::app) << "# mine\n";
  const auto second = demo("--write-config");
  // A refused or failed write ends with status 1, unlike a settings file that can't be used, which
  // ends with 2.
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.output.find("exists"), std::string::npos) << second.output;
  EXPECT_EQ(read(file), written + "# mine\n");
  // --config names the file written.
  EXPECT_EQ(demo("--write-config --config " + (dir_ / "other.toml").string()).status, 0);
  EXPECT_EQ(read(dir_ / "other.toml"), written);
}

TEST_F(SettingsFileTest, AFailedWriteConfigLeavesNothingAndCanBeDoneAgain) {
  const fs::path file = dir_ / "wormpit" / "settings.toml";
  // A file-size limit below the defaults' size stands for a full disk.
  ASSERT_LT(1024u, pc::default_settings_text().size());
  // The unit of ulimit -f is 512 or 1024 bytes depending on the shell, so a limit of 1 is at most
  // 1024 bytes and the assertion above makes sure the defaults don't fit. The limit is set in the
  // started shell and does not touch the test itself.
  const auto full = test_support::RunCommand(
      "ulimit -f 1; XDG_CONFIG_HOME='" + dir_.string() + "' " WORMPIT_TOOL, "demo --write-config");
  // A write past the limit raises SIGXFSZ, which by default kills the process. Status 1 with the
  // "File too large" text therefore needs the program to outlive the signal and report the failed
  // write.
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.output.find(file.string() + ": cannot write the settings file: File too large"), std::string::npos)
      << full.output;
  EXPECT_TRUE(fs::is_empty(file.parent_path()));  // neither the file nor a temporary
  // The second run has no limit. It would be refused as "exists" if the failed one had left a
  // partial settings file.
  EXPECT_EQ(demo("--write-config").status, 0);
  EXPECT_EQ(read(file), pc::default_settings_text());
}

// A key path of `parts` parts as a table's name.
std::string TableOfParts(int parts) {
  // The first part is written here and the loop adds the others: 3 gives "[a.a.a]", and 1 gives
  // "[a]".
  std::string name = "[a";
  for (int i = 1; i < parts; ++i) name += ".a";
  return name + "]\n";
}

// What could stop a program at its start, and must instead be refused with one line naming the
// file and the reason: a key deeper than the parser's stack, a file that never ends or blocks.
TEST_F(SettingsFileTest, HostileFilesAreRefusedBeforeTheyAreRead) {
  std::string dotted_key = "[input]\n\n";
  for (int i = 0; i < 40; ++i) dotted_key += "x.";
  dotted_key += "y = 1\n";
  const fs::path fifo = dir_ / "fifo";
  // Opening a FIFO for reading normally blocks until somebody opens it for writing, and nobody
  // does here. The program has to see what kind of file it is before a blocking open, or this test
  // would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = dir_ / "big";
  // 2 << 20 is 2097152 bytes, twice the limit. Being all '#', the text is one valid comment, so
  // its size is the only reason to refuse it.
  std::ofstream(big) << std::string(2 << 20, '#');
  struct Case {
    std::string text;  // a settings file of this text, or, empty, the file `path`
    fs::path path;
    std::string message;  // after the settings file's name
  };
  // 33 parts is the smallest count refused; the test of accepted keys below takes 32. The case of
  // 200000 parts is there for the depth, which a recursive parser could not survive.
  const std::vector<Case> cases = {
      {TableOfParts(200000), "", ":1: a key of more than 32 parts"},
      {TableOfParts(33), "", ":1: a key of more than 32 parts"},
      {dotted_key, "", ":3: a key of more than 32 parts"},
      {"", big, ": cannot read the settings file: larger than 1048576 bytes"},
      {"", fifo, ": cannot read the settings file: not a regular file"},
      {"", "/dev/zero", ": cannot read the settings file: not a regular file"},
      {"", dir_, ": cannot read the settings file: a directory"},
      // The same limits for the pad mappings the file names.
      {"[input]\npad_mappings = '" + big.string() + "'\n", "",
       ":2: input.pad_mappings: cannot read '" + big.string() + "': larger than 1048576 bytes"},
      {"[input]\npad_mappings = '" + fifo.string() + "'\n", "",
       ":2: input.pad_mappings: cannot read '" + fifo.string() + "': not a regular file"},
      {"[input]\npad_mappings = '/dev/zero'\n", "", ":2: input.pad_mappings: cannot read '/dev/zero': not a regular file"},
      {"[input]\npad_mappings = '" + dir_.string() + "'\n", "",
       ":2: input.pad_mappings: cannot read '" + dir_.string() + "': a directory"},
  };
  for (const Case& c : cases) {
    // A case with text is written to s.toml and that file is named to the program. A case without
    // text names its path directly, because a FIFO, a device or a folder can't be made by writing
    // text.
    const fs::path file = c.text.empty() ? c.path : dir_ / "s.toml";
    if (!c.text.empty()) std::ofstream(file) << c.text;
    const auto r = demo("--headless --time-limit 100 --config '" + file.string() + "'");
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.output.find(file.string() + c.message), std::string::npos) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
  }
}

// Dots of strings, comments and values are no parts of a key; a table's name must begin as a
// key does, and only strings and comments may hold more than ASCII, which the parser takes for
// granted.
TEST(SettingsTest, OnlyKeysTheParserCanTakeReachIt) {
  // Forty dots would exceed the limit of 32 parts if they were counted where they are no part of a
  // key.
  const std::string dots(40, '.');
  struct Case {
    std::string text;
    std::string message;  // the first error
  };
  for (const Case& c : {
           Case{TableOfParts(32), "f.toml:1: a: unknown section"},
           Case{"# " + dots + "\n[video]\nscale = \"" + dots + "\"\n", "f.toml:3: video.scale: '"},
           Case{"[video]\nscale = '" + dots + "'\n", "f.toml:2: video.scale: '"},
           // Lines inside strings are counted.
           Case{"[video]\nscale = \"\"\"\n" + dots + "\\\n\"\"\"\n" + TableOfParts(33), "f.toml:5: a key of more than"},
           Case{"[video]\nscale = '''\n" + dots + "\n'''\n" + TableOfParts(33), "f.toml:5: a key of more than"},
           Case{"[audio]\nmaster = 1.5\n", "f.toml:2: audio.master: expected a whole number"},
           Case{"[`audio]\n", "f.toml:1: expected the name of a table after '['"},
           Case{"[video]\n  [[ \x01x]]\n", "f.toml:2: expected the name of a table after '['"},
           Case{"[video]\nscale = \"[`x\"\n[", "f.toml:3: expected the name of a table after '['"},
           Case{"[ \"video\" ]\nzoom = 1\n", "f.toml:2: video.zoom: unknown key"},
           Case{"# \xc3\xa9t\xc3\xa9\n[vide\xef\xbb\x9fo]\n", "f.toml:2: a character beyond ASCII outside a string"},
           Case{"[video]\nscale = \"\xc3\xa9t\xc3\xa9\"\n", "f.toml:2: video.scale: '\xc3\xa9t\xc3\xa9' is not"},
           Case{"[input]\nzone =[ }\n", "f.toml:2: a value that is an array or a table"},
           Case{"[video]\nscale = \"\"\"a\\\n\n  \xc3\xa9\"\"\"\n", "f.toml:4: a character beyond ASCII"},
           Case{"[video]\nscale = \"\"\"a\\  \n  b\xc3\xa9\"\"\"\n", "f.toml:2: video.scale: 'ab\xc3\xa9' is not"},
           Case{"[video]\nscale = \"\"\"te\\ \xef\xbb\xaf\"\"\"\n", "f.toml:2: a character beyond ASCII"},
           Case{"[t]\ndea = 9N\"\xef\xbb\xb7\"\n", "f.toml:2: a character beyond ASCII"},
           Case{"[input]\nzone = { a = 1 }\n", "f.toml:2: a value that is an array or a table"},
           Case{"[video]\nscale = \"[{\" # [{\n", "f.toml:2: video.scale: '[{' is not"},
           Case{"[video]\n\"" + dots + "\" = 1\n", "f.toml:2: video." + dots + ": unknown key"},
           // A key too long for one short line is cut, with its length.
           Case{"[video]\n\"" + std::string(100, 'k') + "\" = 1\n",
                "f.toml:2: 'video." + std::string(34, 'k') + "'... (106 bytes): unknown key"},
       }) {
    try {
      pc::parse_settings(c.text, "f.toml");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const pc::SettingsError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(PadMappingsTest, LinesForThisPlatformAreMappings) {
  const std::string guid = "03000000AbCd0000123400000100Ef00";
  // The key is the same 32 digits in lower case, so two lines that differ only in the case of
  // their GUID name the same pad.
  const std::string key = "03000000abcd0000123400000100ef00";
  const std::string mapping = guid + ",Pad,a:b0,b:b1,";
  struct Case {
    std::string line;
    bool taken;
  };
  for (const Case& c : {
           Case{mapping, true},
           Case{mapping + "platform:Linux,", true},
           Case{"  " + mapping + "platform:Linux\r", true},
           Case{mapping + "platform:Windows,", false},
           Case{mapping + "platform:Linux2,", false},
           Case{"# " + mapping, false},
           Case{"", false},
           Case{guid.substr(1) + ",Pad,a:b0,", false},  // 31 digits
           Case{"g" + guid.substr(1) + ",Pad,a:b0,", false},
           Case{guid + ",,a:b0,", false},      // no name
           Case{guid + ",Pad", false},         // nothing after the name
           Case{guid + ",P\x1b[2Jad,a:b0,", false},
       }) {
    // A line without a platform applies everywhere, and one with a platform must name this one
    // exactly: "Linux2" is refused although it begins with "Linux".
    const auto m = pc::parse_pad_mapping_line(c.line, "Linux");
    ASSERT_EQ(m.has_value(), c.taken) << c.line;
    if (!m) continue;
    EXPECT_EQ(m->guid, key);
    // The line keeps the GUID as it was written, in mixed case; only the key is made lower case.
    EXPECT_EQ(m->line.rfind(mapping, 0), 0u) << m->line;
    EXPECT_NE(m->line.back(), '\r');
  }
  // The checksum of the name (bytes 2-3) is no part of the key; the version (12-13) only when asked.
  EXPECT_EQ(pc::pad_mapping_key("0300ffff5e0400008e02000010010000", false), "030000005e0400008e02000010010000");
  // Bytes 12 and 13 are digits 24 to 27, "1001" here, and with the flag set they become zeros. The
  // checksum "ffff" is cleared in both calls.
  EXPECT_EQ(pc::pad_mapping_key("0300ffff5e0400008e02000010010000", true), "030000005e0400008e02000000000000");
}

TEST(PadMappingsTest, ALaterLineForAGuidReplacesAnEarlierOne) {
  const fs::path file = fs::temp_directory_path() / ("wormpit-mappings-" + std::to_string(::getpid()));
  const std::string a = "03000000000000000000000000000001";
  const std::string b = "03000000000000000000000000000002";
  // The second pad's line is for another platform, so it must leave no entry at all. The first pad
  // has two lines that both apply, with a comment and a blank line between them.
  std::ofstream(file) << a << ",First,a:b0,\n" << b << ",Other,a:b0,platform:Mac OS X,\n# comment\n\n"
                      << a << ",Second,a:b1,\n";
  pc::PadMappings mappings;
  std::string error;
  ASSERT_TRUE(pc::read_pad_mappings(file.string(), "Linux", mappings, error)) << error;
  // One entry is left, holding the later line under its GUID.
  EXPECT_EQ(mappings, (pc::PadMappings{{a, a + ",Second,a:b1,"}}));
  fs::remove(file);
  EXPECT_FALSE(pc::read_pad_mappings(file.string(), "Linux", mappings, error));
  EXPECT_EQ(error, file.string() + ": cannot read the pad mappings: No such file or directory");
}

TEST(KeyNamesTest, NamesAndCodes) {
  // Names are accepted in lower case too. The arrows and the keypad's Enter carry the E flag,
  // since they share their base code with another key: 0x1C alone is the main Enter.
  EXPECT_EQ(pc::key_by_name("left"), E | 0x4B);
  EXPECT_EQ(pc::key_by_name("Esc"), 0x01);
  EXPECT_EQ(pc::key_by_name("Escape"), 0x01);
  EXPECT_EQ(pc::key_by_name("keypad enter"), E | 0x1C);
  EXPECT_EQ(pc::key_by_name("W"), 0x11);
  EXPECT_EQ(pc::key_by_name("0"), 0x0B);
  EXPECT_EQ(pc::key_by_name("F12"), 0x58);
  EXPECT_EQ(pc::key_by_name("Pause"), pc::kKeyPause);
  // Codes are written in decimal, so "30" is 0x1E. A name is tried first, which matters for single
  // digits.
  EXPECT_EQ(pc::key_by_name_or_code("30"), 0x1E);
  EXPECT_EQ(pc::key_by_name_or_code("e0:72"), E | 0x48);
  EXPECT_EQ(pc::key_by_name_or_code("1"), 0x02);  // a name first: the digit key, not code 1
  // 128 is past the seven bits of a set-1 code, 0 after "e0:" is no key, and "e1:" is not an
  // accepted prefix. "Keypad" by itself is only the beginning of a name.
  for (const char* bad : {"", "128", "e0:0", "e1:20", "Keypad", "F13"}) {
    EXPECT_FALSE(pc::key_by_name_or_code(bad)) << bad;
  }
}

// Records what the program would see.
struct Presses {
  std::vector<std::pair<uint16_t, bool>> seen;
  pc::InputMap::Press press() {
    // The callback keeps a pointer to this object, so a Presses must outlive the map it is given
    // to and must not be moved. The tests declare it before the map, which destroys it after.
    return [this](uint16_t code, bool down) { seen.emplace_back(code, down); };
  }
};
using Seen = std::vector<std::pair<uint16_t, bool>>;

TEST(InputMapTest, BoundKeysAndTwoHostKeysOnOnePcKey) {
  pc::Settings s;
  s.keys = {{0x24, 0x1E}, {0x48, E | 0x48}};  // J gives A; the keypad's 8 the grey up arrow
  Presses p;
  pc::InputMap map(s, p.press());
  map.host_key(0x24, true);   // J: A goes down
  map.host_key(0x1E, true);   // A itself: A is held already
  map.host_key(0x1E, true);   // the host's repeat of a held key adds nothing
  map.host_key(0x24, false);  // one of them up: A still held
  map.host_key(0x1E, false);  // the last: A comes up
  map.host_key(0x48, true);
  map.host_key(0x48, false);
  map.host_key(0x10, false);  // a key let go that was never pressed here sends nothing
  map.host_key(0x10, true);   // unbound keys are themselves
  // Nine calls give five events. A PC key goes down with the first host key that holds it and
  // comes up with the last, so the program never sees A released while one of its two keys is
  // still down.
  EXPECT_EQ(p.seen, (Seen{{0x1E, true}, {0x1E, false}, {E | 0x48, true}, {E | 0x48, false}, {0x10, true}}));
}

TEST(InputMapTest, PadsByDefaultAndAsSet) {
  pc::Settings s;
  // The first binding is for every pad, the second for pad 1 alone and to code 0, which takes its
  // default away without touching the same control on pad 0.
  s.pads = {{-1, PadControl::X, 0x1C}, {1, PadControl::DpUp, 0}};
  Presses p;
  pc::InputMap map(s, p.press());
  // Without bindings the first pad steers with the arrow keys and the second with W, A, S and D.
  // The buttons don't depend on the pad number, so pads past the second can still confirm or
  // cancel.
  EXPECT_EQ(map.pad_key(0, PadControl::DpUp), E | 0x48);
  EXPECT_EQ(map.pad_key(0, PadControl::DpRight), E | 0x4D);
  EXPECT_EQ(map.pad_key(1, PadControl::DpLeft), 0x1E);  // red's A
  EXPECT_EQ(map.pad_key(1, PadControl::DpDown), 0x1F);
  EXPECT_EQ(map.pad_key(1, PadControl::DpUp), 0);       // set to nothing
  EXPECT_EQ(map.pad_key(2, PadControl::DpUp), 0);       // a third pad steers nobody
  EXPECT_EQ(map.pad_key(2, PadControl::A), 0x1C);
  EXPECT_EQ(map.pad_key(0, PadControl::Start), 0x1C);
  EXPECT_EQ(map.pad_key(1, PadControl::B), 0x01);
  EXPECT_EQ(map.pad_key(0, PadControl::Back), 0x01);
  EXPECT_EQ(map.pad_key(0, PadControl::X), 0x1C);       // set for every pad
  EXPECT_EQ(map.pad_key(0, PadControl::Y), 0);
}

TEST(InputMapTest, TheStickSteersAsTheDpadBeyondTheDeadZone) {
  pc::Settings s;
  s.dead_zone = 8000;
  Presses p;
  pc::InputMap map(s, p.press());
  // The dead zone includes its own limit: with 8000 set, -8000 does nothing and -8001 is a press.
  // A change of one unit is therefore enough to cross it.
  map.pad_control(0, PadControl::LeftX, -8000);   // inside the dead zone
  map.pad_control(0, PadControl::LeftX, -8001);   // left
  map.pad_control(0, PadControl::LeftX, -32768);  // further: still the one key
  map.pad_control(0, PadControl::DpLeft, 1);      // the d-pad holds it too
  // Crossing from one side to the other lets go of the stick's hold on left and takes right. Left
  // stays down for the program because the d-pad has its own hold, so the right press is seen
  // before the left release.
  map.pad_control(0, PadControl::LeftX, 20000);   // across: left up (the d-pad still holds it), right down
  map.pad_control(0, PadControl::DpLeft, 0);      // now left comes up
  map.pad_control(0, PadControl::LeftY, 32767);   // down as well
  // At this point the stick holds right and down. Without these releases the keys would stay down
  // with no pad left to let them go.
  map.pad_removed(0);                             // gone: everything it held comes up
  map.pad_control(1, PadControl::LeftY, -9000);   // the second pad: red's W
  EXPECT_EQ(p.seen, (Seen{{E | 0x4B, true},
                          {E | 0x4D, true},
                          {E | 0x4B, false},
                          {E | 0x50, true},
                          {E | 0x4D, false},
                          {E | 0x50, false},
                          {0x11, true}}));
}

TEST(ScriptTest, PadPauseAndWheelLines) {
  std::vector<pc::ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(pc::parse_script(
      "10 pad 0 dpup 1\n20 pad 1 leftx -32768\n30 pad 7 lefty 32767\n40 pause\n50 resume\n60 wheel -127\n",
      "k", events, error))
      << error;
  // The test must stop here if the count is wrong, since the lines below index the events
  // directly.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[5].kind, pc::ScriptEvent::Kind::Wheel);
  EXPECT_EQ(events[5].value, -127);
  EXPECT_EQ(events[0].kind, pc::ScriptEvent::Kind::Pad);
  EXPECT_EQ(events[0].control, PadControl::DpUp);
  EXPECT_EQ(events[0].value, 1);
  EXPECT_EQ(events[1].pad, 1);
  EXPECT_EQ(events[1].value, -32768);
  EXPECT_EQ(events[2].value, 32767);
  EXPECT_EQ(events[3].kind, pc::ScriptEvent::Kind::Pause);
  EXPECT_EQ(events[4].kind, pc::ScriptEvent::Kind::Resume);
  struct Case {
    const char* text;
    const char* message;
  };
  // The accepted script above uses the outermost values, -32768 and 32767 for an axis and -127 for
  // the wheel. Several cases here go one step past a limit: pad 8, 32768, -32769 and wheel 128.
  for (const Case& c : {Case{"10 pad 8 a 1\n", "k:1: pad '8' is not in 0-7"},
                        Case{"10 pad 0 trigger 1\n", "k:1: 'trigger' is not a pad button or axis"},
                        Case{"10 pad 0 a 2\n", "k:1: button value '2' is not 0 or 1"},
                        Case{"10 pad 0 a -1\n", "k:1: button value '-1' is not 0 or 1"},
                        Case{"10 pad 0 leftx 32768\n", "k:1: axis value '32768' is not in -32768-32767"},
                        Case{"10 pad 0 leftx -32769\n", "k:1: axis value '-32769'"},
                        Case{"10 pad 0 a\n", "k:1: expected '<ms> pad <n> <button or axis> <value>'"},
                        Case{"10 pause now\n", "k:1: expected '<ms> pause'"},
                        Case{"10 wheel 128\n", "k:1: wheel steps '128' are not in -127-127"},
                        Case{"10 wheel --1\n", "k:1: wheel steps '--1'"},
                        Case{"10 wheel\n", "k:1: expected '<ms> wheel <steps>'"}}) {
    // Clearing the list starts every case from no events, whatever an earlier call may have added
    // to it.
    events.clear();
    EXPECT_FALSE(pc::parse_script(c.text, "k", events, error)) << c.text;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

TEST(PictureFitTest, IntegerFactorsKeepTheShapeAsNearlyAsWholeFactorsAllow) {
  struct Case {
    int w, h, across, down;
  };
  // The factors multiply a picture of 320 x 200, which is meant to be seen at 4:3, so 5 across and
  // 6 down is exact. 1920 x 1080 has room for 6 across and 5 down but takes 4, as 1280 x 1000 is
  // much nearer to 4:3 than 1920 x 1000. Neither factor goes below 1, even when the window is
  // smaller than the picture.
  for (const Case& c : {Case{1600, 1200, 5, 6},   // exactly 4:3
                        Case{1100, 700, 3, 3},    // not 640 x 480 with rows 2 or 3 pixels tall
                        Case{1920, 1080, 4, 5},
                        Case{960, 720, 3, 3},
                        Case{3840, 2160, 8, 10},
                        Case{800, 600, 2, 2},
                        Case{700, 2000, 2, 2},    // the width decides
                        Case{200, 100, 1, 1}}) {  // smaller than the picture
    const pc::ScaleFactors f = pc::integer_factors(c.w, c.h);
    EXPECT_EQ(f.across, c.across) << c.w << "x" << c.h;
    EXPECT_EQ(f.down, c.down) << c.w << "x" << c.h;
  }
  // Factors 3 and 3 give 960 x 600, and the space left is shared evenly: (1100 - 960) / 2 is 70
  // and (700 - 600) / 2 is 50.
  const pc::PictureRect r = pc::fit_integer(1100, 700);
  EXPECT_EQ(r.w, 960);
  EXPECT_EQ(r.h, 600);
  EXPECT_EQ(r.x, 70);
  EXPECT_EQ(r.y, 50);
  // Here the height decides and whole factors are not kept to: 700 * 4 / 3 is 933.3, cut to 933.
  const pc::PictureRect a = pc::fit_aspect(1100, 700);
  EXPECT_EQ(a.w, 933);
  EXPECT_EQ(a.h, 700);
}

// The host's hotkeys as the session answers them, headless: the levels in the mixer and the
// screenshot in the pictures folder.
TEST_F(SettingsFileTest, HotkeysChangeTheLevelsAndTakeAScreenshot) {
  ::setenv("XDG_PICTURES_DIR", dir_.c_str(), 1);
  pc::Options o;
  o.headless = true;
  pc::Settings s;
  s.master = 50;
  s.music = 40;
  {
    // The session lives in this block so that it is gone before the variable is unset and the
    // folder is listed.
    pc::Session session(o, s);
    pc::Mixer& mixer = session.machine().mixer;
    // A group's gain is the master level times its own: 0.5 * 0.4 is 0.2 for music, and effects,
    // left at the default of 100, get 0.5.
    EXPECT_FLOAT_EQ(mixer.gain(pc::SoundGroup::Music), 0.2f);
    EXPECT_FLOAT_EQ(mixer.gain(pc::SoundGroup::Effects), 0.5f);
    // One step changes the master level by 10, so effects go from 0.5 to 0.6.
    session.host_command(pc::HostCommand::VolumeUp);
    EXPECT_FLOAT_EQ(mixer.gain(pc::SoundGroup::Effects), 0.6f);
    session.host_command(pc::HostCommand::Mute);
    EXPECT_EQ(mixer.gain(pc::SoundGroup::Music), 0.0f);
    EXPECT_EQ(mixer.gain(pc::SoundGroup::Effects), 0.0f);
    // The second Mute brings the level back to 60. Six of the twelve steps down reach 0 and the
    // other six must be dropped: if they were counted below zero, the single step up afterwards
    // would still be silent instead of 0.1.
    session.host_command(pc::HostCommand::Mute);
    for (int i = 0; i < 12; ++i) session.host_command(pc::HostCommand::VolumeDown);
    EXPECT_EQ(mixer.gain(pc::SoundGroup::Effects), 0.0f);  // held at 0
    session.host_command(pc::HostCommand::VolumeUp);
    EXPECT_FLOAT_EQ(mixer.gain(pc::SoundGroup::Effects), 0.1f);
    session.host_command(pc::HostCommand::Screenshot);
    session.host_command(pc::HostCommand::Screenshot);  // the same second: a second name
  }
  ::unsetenv("XDG_PICTURES_DIR");
  std::vector<std::string> shots;
  for (const auto& entry : fs::directory_iterator(dir_ / "wormpit")) shots.push_back(entry.path().filename().string());
  // Two files show that the second shot got a name of its own and did not overwrite the first.
  ASSERT_EQ(shots.size(), 2u);
  for (const std::string& name : shots) {
    EXPECT_EQ(name.rfind("wormpit-", 0), 0u) << name;
    // A PNG file begins with the byte 0x89 and then the letters "PNG", so the comparison starts at
    // index 1.
    EXPECT_EQ(read(dir_ / "wormpit" / name).substr(1, 3), "PNG");
  }
}

// What the program's keyboard controller gets from the host's keys, through the bindings.
TEST(SessionKeysTest, BoundHostKeysReachTheKeyboardAsOnePcKey) {
  pc::Options o;
  o.headless = true;
  pc::Settings s;
  s.keys = {{0x24, 0x1E}};  // J gives A
  pc::Session session(o, s);
  pc::Machine& m = session.machine();
  // Being static, the list can be used by the interrupt handler below without a capture. It
  // outlives the call, which is why it is emptied before each look.
  static std::vector<uint8_t> bytes;
  pc::setvect(pc::kVectorKeyboard, [] {
    // Reading port 0x60 takes the waiting byte from the keyboard controller. The write of 0x20 to
    // port 0x20 then tells the interrupt controller that this interrupt is done; without it the
    // next keyboard interrupt would be held back.
    bytes.push_back(pc::inp(0x60));
    pc::outp(0x20, 0x20);
  });
  auto sent = [&] {
    bytes.clear();
    // Key events don't reach the handler until the machine runs what is due, so several host keys
    // can be given first and their bytes collected together.
    m.run_due();
    return bytes;
  };
  session.host_key(0x24, true);
  session.host_key(0x1E, true);
  session.host_key(0x24, false);
  EXPECT_EQ(sent(), std::vector<uint8_t>{0x1E});  // held still by A itself
  session.host_key(0x1E, false);
  // A release is the press code with the top bit set: 0x1E | 0x80 is 0x9E.
  EXPECT_EQ(sent(), std::vector<uint8_t>{0x9E});
  // Paused, a press is not kept for later; a release comes through.
  session.host_key(0x48 | E, true);
  session.host_command(pc::HostCommand::Pause);
  EXPECT_TRUE(session.paused());
  session.host_key(0x10, true);
  // The arrow went down before the pause. If its release were dropped like the press of 0x10, the
  // program would go on seeing it held after the pause.
  session.host_key(0x48 | E, false);
  session.host_command(pc::HostCommand::Pause);
  // The same command ends the pause. The arrow's press and release each come as E0 and a code,
  // 0x48 and then 0x48 | 0x80, which is 0xC8, and there is no byte for the key pressed while
  // paused.
  EXPECT_EQ(sent(), (std::vector<uint8_t>{0xE0, 0x48, 0xE0, 0xC8}));
}

}  // namespace
