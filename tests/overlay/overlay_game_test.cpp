// The whole game headless with the host's keys scripted ("<ms> host down <code>"): F10 opens
// the options and pauses the game, a binding made there is saved to the settings file and
// plays in a fresh run, Cancel leaves the file as it was, and the game's picture and trace never
// see the pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/record/record_support.h"

namespace {

namespace fs = std::filesystem;
using record_test::EventLines;
using record_test::Read;
using record_test::Write;

// Host key lines, 10 ms apart from `ms` on, each a press and its release.
std::string Presses(int ms, const std::vector<std::string>& codes) {
  std::string lines;
  for (const std::string& code : codes) {
    lines += std::to_string(ms) + " host down " + code + "\n" + std::to_string(ms + 5) + " host up " + code + "\n";
    ms += 10;
  }
  return lines;
}

const std::string kF10 = "68", kEnter = "28", kK = "37";
const std::string kDownArrow = "e0:80", kUpArrow = "e0:72", kLeftArrow = "e0:75";

// From the options' first row: down to blue's up (six rows of sound and picture before it).
const std::vector<std::string> kToBlueUp = {kDownArrow, kDownArrow, kDownArrow, kDownArrow, kDownArrow, kDownArrow};
// From blue's up back up past the first row to Save and Cancel, the second and the last rows.
const std::vector<std::string> kBlueUpToSave(8, kUpArrow);
const std::vector<std::string> kBlueUpToCancel(7, kUpArrow);

class OverlayGameTest : public record_test::RecordFixture {
 protected:
  // The game headless with its own settings folder (no settings file unless the test writes one).
  record_test::Result Run(const std::string& keys, const std::string& args = "") {
    Write(file("k.keys"), keys);
    return record_test::RunShell("env XDG_CONFIG_HOME='" + file("config").string() + "' '" + record_test::Game() +
                                     "' --headless --data '" + record_test::GameData() + "' --keys '" +
                                     file("k.keys").string() + "' " + args,
                                 file("stderr.txt"));
  }
  fs::path Settings() const { return file("config") / "wormpit" / "settings.toml"; }
};

// Pad button lines, 10 ms apart from `ms` on, each a press and its release.
std::string PadPresses(int ms, int pad, const std::vector<std::string>& buttons) {
  std::string lines;
  for (const std::string& button : buttons) {
    const std::string which = " pad " + std::to_string(pad) + " " + button;
    lines += std::to_string(ms) + which + " 1\n" + std::to_string(ms + 5) + which + " 0\n";
    ms += 10;
  }
  return lines;
}

TEST_F(OverlayGameTest, ABindingMadeInTheOptionsIsSavedAndPlaysInAFreshRun) {
  struct Case {
    std::string name, options, press_later, saved_line;
  };
  const std::vector<std::string> pad_to_blue_up(6, "dpdown"), pad_to_save(8, "dpup");
  const Case cases[] = {
      // Options open at 100 ms: K for blue's up, then Save; K pressed after that is blue's up.
      {"keys", Presses(100, {kF10}) + Presses(200, kToBlueUp) + Presses(300, {kEnter, kK}) +
                   Presses(400, kBlueUpToSave) + Presses(500, {kEnter}),
       "1500 host down 37\n1600 host up 37\n", "\n\"K\" = \"Up\"\n"},
      // The same by the second pad alone: its guide button, the d-pad, A, and Y to bind.
      {"pad", PadPresses(100, 1, {"guide"}) + PadPresses(200, 1, pad_to_blue_up) + PadPresses(300, 1, {"a", "y"}) +
                  PadPresses(400, 1, pad_to_save) + PadPresses(500, 1, {"a"}),
       "1500 pad 1 y 1\n1600 pad 1 y 0\n", "\n[pad.1]\ny = \"Up\"\n"},
  };
  for (const Case& c : cases) {
    fs::remove_all(file("config"));
    const auto saved = Run(c.options + c.press_later + "2000 end\n", "--record '" + file("live.rec").string() + "'");
    ASSERT_EQ(saved.status, 0) << c.name << "\n" << saved.err;
    const std::string text = Read(Settings());
    EXPECT_NE(text.find(c.saved_line), std::string::npos) << c.name << "\n" << text;
    // The pages paused the game from the key that opened them to the one that closed them, and
    // the record holds neither the pages' keys nor anything but what the game saw.
    EXPECT_EQ(EventLines(Read(file("live.rec"))), "100 pause\n500 resume\n1500 down e0:72\n1600 up e0:72\n2000 end\n")
        << c.name;

    // A fresh run reads the file: the key or button is blue's up there too.
    const auto fresh = Run(c.press_later + "2000 end\n", "--record '" + file("fresh.rec").string() + "'");
    ASSERT_EQ(fresh.status, 0) << c.name << "\n" << fresh.err;
    EXPECT_EQ(EventLines(Read(file("fresh.rec"))), "1500 down e0:72\n1600 up e0:72\n2000 end\n") << c.name;
  }
}

TEST_F(OverlayGameTest, CancelAndEscLeaveTheSettingsFileByteForByte) {
  fs::create_directories(Settings().parent_path());
  const std::string original = "# mine\n[audio]\nmaster = 40   # my level\n";
  Write(Settings(), original);
  for (const std::string& leave : {std::string("cancel row"), std::string("Esc")}) {
    std::string keys = Presses(100, {kF10, kLeftArrow}) + Presses(200, kToBlueUp) + Presses(300, {kEnter, kK});
    keys += leave == "Esc" ? Presses(400, {"1"}) : Presses(400, kBlueUpToCancel) + Presses(500, {kEnter});
    keys += "1000 end\n";
    const auto r = Run(keys);
    ASSERT_EQ(r.status, 0) << leave << "\n" << r.err;
    EXPECT_EQ(Read(Settings()), original) << leave;
  }
}

TEST_F(OverlayGameTest, ThePicturesAndTheTraceOfAGameNeverShowThePages) {
  // The same game with the options open over the title and with a pause of the same length:
  // tick for tick the same trace, and the same last picture taken while the pages are open.
  const std::string game = "2000 down 28\n2010 up 28\n2500 down 72\n2600 up 72\n";
  const std::string with_pages = Presses(1000, {kF10, kDownArrow}) + Presses(1200, {kF10}) + game + "3000 end\n";
  const std::string with_pause = "1000 pause\n1200 resume\n" + game + "3000 end\n";
  const std::string open_at_end = Presses(1000, {kF10, kDownArrow}) + "3000 end\n";
  const std::string paused_at_end = "1000 pause\n3000 end\n";
  struct Case {
    std::string keys, name;
  };
  for (const Case& r : {Case{with_pages, "pages"}, Case{with_pause, "pause"}, Case{open_at_end, "pages-end"},
                        Case{paused_at_end, "pause-end"}}) {
    const auto result = Run(r.keys, "--seed 7 --trace '" + file(r.name + ".jsonl").string() + "' --screenshot '" +
                                              file(r.name + ".png").string() + "'");
    ASSERT_EQ(result.status, 0) << r.name << "\n" << result.err;
  }
  EXPECT_GT(Read(file("pages.jsonl")).size(), 100u);
  EXPECT_EQ(Read(file("pages.jsonl")), Read(file("pause.jsonl")));
  EXPECT_EQ(Read(file("pages.png")), Read(file("pause.png")));
  EXPECT_EQ(Read(file("pages-end.png")), Read(file("pause-end.png")));
  EXPECT_FALSE(fs::exists(Settings()));  // nothing saved, nothing written
}

}  // namespace
