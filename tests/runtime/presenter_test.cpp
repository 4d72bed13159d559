// The presenter: a changed picture reaches the host at the display's refresh, an unchanged one
// never, and the captures' targets are checked before the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "wormpit/runtime/presenter.h"

namespace {

using pc::kRefreshPeriod;
using pc::Time;

struct CountingHost : pc::Host {
  Time wall_now() override { return 0; }
  void pump(pc::HostEvents&) override {}
  void wait_event(pc::HostEvents&, Time) override {}
  bool shows_pictures() const override { return shows; }
  void present(const pc::Picture& picture) override {
    ++presents;
    first_red = picture.colours[picture.pixels[0] * 3];
    changed_rows = picture.changed_rows.count();
  }
  bool shows = true;
  int presents = 0;
  uint8_t first_red = 0;
  size_t changed_rows = 0;  // of the last picture presented
};

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override { vga_.set_mode(0x13); }
  // Colour 15 (white at first) made black, through the colour registers' ports.
  void blacken_colour_15() {
    vga_.write(0x3C8, 15, 0);
    for (int component = 0; component < 3; ++component) vga_.write(0x3C9, 0, 0);
  }

  pc::Vga vga_;
  CountingHost host_;
  pc::Presenter presenter_{pc::Options{}};
};

TEST_F(PresenterTest, PresentsAChangeAtTheNextRefreshAndAStillPictureNever) {
  presenter_.present_if_changed(vga_, host_, 0);
  ASSERT_EQ(host_.presents, 1);  // the first picture at once
  EXPECT_EQ(host_.changed_rows, 200u);
  const Time far = pc::kSecond;
  struct Step {
    const char* what;
    Time at;
    int change;  // 0 none, 1 a pixel, 2 a colour, 3 the host lost the picture
    int presents;
    Time wake;  // a wait's wake of `far`, brought forward to a picture waiting
    size_t changed_rows;  // what the last picture presented says changed: a pixel's row, or all
  };
  const Time check = 1 + kRefreshPeriod;  // the frame buffer is looked at again from here
  for (const Step& s : {Step{"still, looked at", 1, 0, 1, far, 200},
                        Step{"still, not looked at before the refresh", 2, 0, 1, check, 200},
                        Step{"a pixel, before the refresh", 3, 1, 1, check, 200},
                        Step{"the pixel at the refresh", check, 0, 2, far, 1},
                        Step{"a colour, before the next refresh", check + 1, 2, 2, check + kRefreshPeriod, 1},
                        Step{"the colour at the refresh", check + kRefreshPeriod, 0, 3, far, 200},
                        Step{"still, a refresh later", check + 3 * kRefreshPeriod, 0, 3, far, 200},
                        Step{"a lost picture, shown again", check + 4 * kRefreshPeriod, 3, 4, far, 200}}) {
    if (s.change == 1) {
      vga_.memory()[0] = 15;  // white
      vga_.note_write_chance();  // as the program's wait says it ran
    }
    if (s.change == 2) blacken_colour_15();
    if (s.change == 3) presenter_.repaint();
    presenter_.present_if_changed(vga_, host_, s.at);
    EXPECT_EQ(host_.presents, s.presents) << s.what;
    EXPECT_EQ(presenter_.wake_for_picture(far), s.wake) << s.what;
    EXPECT_EQ(host_.changed_rows, s.changed_rows) << s.what;
  }
  EXPECT_EQ(host_.first_red, 0);  // the pixel's colour made black
  EXPECT_EQ(presenter_.last_picture()[0], 0);
}

TEST_F(PresenterTest, APictureNobodySeesIsMadeOnRequest) {
  host_.shows = false;
  vga_.memory()[0] = 15;  // white in the default colours
  presenter_.present_if_changed(vga_, host_, 0);
  EXPECT_EQ(host_.presents, 0);
  EXPECT_EQ(presenter_.last_picture()[0], 255);
  // A text mode shows no frame buffer: a black picture.
  vga_.set_mode(0x03);
  presenter_.present_if_changed(vga_, host_, kRefreshPeriod);
  EXPECT_EQ(presenter_.last_picture()[0], 0);
  // A fresh machine's first picture comes at once, in whatever mode.
  presenter_.restart();
  host_.shows = true;
  presenter_.present_if_changed(vga_, host_, kRefreshPeriod + 1);
  EXPECT_EQ(host_.presents, 1);
}

TEST(PresenterCaptureTest, TargetsThatCannotBeWrittenAreRefusedBeforeTheRun) {
  const std::string missing = "/nonexistent-" + std::to_string(::getpid()) + "/out";
  for (const bool wav : {false, true}) {
    pc::Options options;
    (wav ? options.wav_file : options.screenshot_file) = missing;
    try {
      pc::Presenter presenter(options);
      ADD_FAILURE() << "accepted " << missing;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("cannot write '" + missing + "': ", 0), 0u) << e.what();
    }
  }
}

TEST(PresenterCaptureTest, TheScreenshotShowsTheLastPictureAndIsTakenOnce) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wormpit-presenter-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  pc::Options options;
  options.screenshot_file = (dir / "end.png").string();
  pc::Presenter presenter(options);
  pc::Vga vga;
  vga.set_mode(0x13);
  vga.memory()[0] = 15;
  CountingHost host;
  presenter.present_if_changed(vga, host, 0);
  presenter.program_ending();
  std::filesystem::remove(options.screenshot_file);
  pc::Mixer mixer;
  EXPECT_TRUE(presenter.finish(mixer));  // the end's picture was taken already
  EXPECT_FALSE(std::filesystem::exists(options.screenshot_file));
  presenter.restart();  // a run started again shows its own end
  presenter.program_ending();
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  std::string error;
  ASSERT_TRUE(pc::read_png(options.screenshot_file, rgba, width, height, error)) << error;
  EXPECT_EQ(rgba[0], 255);
  std::filesystem::remove_all(dir);
}

}  // namespace
