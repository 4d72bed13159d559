// A program outside the tree that uses the installed engine library: a page of Hangul and
// Latin text with the four effects, a sprite from a KOL file, a palette fade, and a score
// playing for a few seconds. Run it headless with --data DIR (a directory holding ru.kol,
// ru.pal, gunis.ims and standard.bnk), --screenshot and --wav:
//
//   showcase --headless --data DIR --screenshot page.png --wav music.wav
#include <wormpit/dos/timer.h>
#include <wormpit/hangul/hangul.h>
#include <wormpit/hangul/johab.h>
#include <wormpit/music/ims_player.h>
#include <wormpit/music/music_clock.h>
#include <wormpit/runtime/program.h>
#include <wormpit/sprite/sprite.h>
#include <wormpit/video/screen.h>

#include <cstdio>
#include <string>

// The program's own names, which the library keeps in its namespace: both link.
char buf[16] = "mine";
int machine = 1;

namespace {

std::string Johab(const char* utf8) {
  std::string johab, error;
  if (!wormpit::Utf8ToJohab(utf8, johab, error)) std::fprintf(stderr, "showcase: %s\n", error.c_str());
  return johab;
}

int Show(pc::Session&) {
  // Each of these sets mode 13h as it is made, which clears the screen: make them first.
  wormpit::Hangul han;
  wormpit::Sprite worm("ru");
  han.Screen(wormpit::displayScr);
  uint8_t palette[768];
  if (wormpit::Screen::LoadPal("ru.pal", 3, palette) != 0) return 1;
  wormpit::Screen::Clear(wormpit::displayScr, 0);

  // The palette's own nearest colours to white and yellow.
  const char white = static_cast<char>(wormpit::Screen::ColorSearch(63, 63, 63));
  const char yellow = static_cast<char>(wormpit::Screen::ColorSearch(63, 63, 0));
  const char* effects[] = {"plain", "inverse", "outline", "shadow"};
  for (int16_t f = 0; f < 4; ++f) {
    const int16_t y = static_cast<int16_t>(8 + f * 24);
    han.Out(Johab("지렁이 구덩이").c_str(), 8, y, white, f);
    han.Out(effects[f], 140, y, yellow, f);
  }

  for (int16_t frame = 0; frame < worm.frameNum && frame < 14; ++frame) {
    worm.PutSpr(static_cast<int16_t>(8 + frame * 22), 120, frame, wormpit::displayScr);
  }

  wormpit::Clk_install();
  wormpit::load_ims("gunis.ims");
  wormpit::load_bnk("standard.bnk");
  wormpit::play_ims();
  wormpit::Screen::FadeOut(4, palette);
  wormpit::Screen::FadeIn(4, palette);
  wormpit::Delay(3000);
  wormpit::end_ims();
  wormpit::Clk_uninstall();
  std::printf("showcase: %s %d\n", buf, machine);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = "usage: showcase [options]\n" + pc::platform_options_help();
  pc::OptionSet options;
  options.program_name = "showcase";
  return pc::run_program(argc, argv, usage, options, Show);
}
