// Start-up, the title menu, the game-over screen and the end of the program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/game.h"
#include "game/guide.h"
#include "game/objects.h"
#include "game/random.h"
#include "game/rules.h"
#include "game/texts.h"
#include "game/trace.h"
#include "wormpit/hangul/johab.h"
#include "wormpit/input/key.h"
#include "wormpit/music/ims_player.h"
#include "wormpit/music/music_clock.h"
#include "wormpit/pc/scan_codes.h"
#include "wormpit/runtime/data_dir.h"
#include "wormpit/runtime/output_line.h"
#include "wormpit/runtime/session.h"
#include "wormpit/ui/menubar.h"
#include "wormpit/dos/timer.h"
#include "wormpit/video/screen.h"
#include "wormpit/voice/voice.h"

using namespace wormpit;
using namespace pc::scan_codes;

namespace game {

namespace {

// The texts the game draws (see texts.h: the Korean is the catalog's key).

// The title's question: "Will you play alone? Will you play with two?"
const char* const kQuestion = Translatable("혼자 할래. 둘이서 할래  ?");
// The title's first choice, one player: "alone".
const char* const kAlone = Translatable("혼자");
// The title's second choice, two players: "the two of us".
const char* const kTogether = Translatable("둘이서");
// The game-over screen, before the red worm's score: "the red worm's score is".
const char* const kRedScoreIs = Translatable("빨강 지렁이 점수는 ");
// The game-over screen, before the blue worm's score: "the blue worm's score is".
const char* const kBlueScoreIs = Translatable("파랑 지렁이 점수는 ");

constexpr uint8_t kSoundBlaster = 2;

// Colours of the game palette.
constexpr uint8_t kShadow = 30;
constexpr uint8_t kQuestionColour = 14;
constexpr uint8_t kChoiceColour = 55;
constexpr uint8_t kRedColour = 55;
constexpr uint8_t kBlueColour = 143;

// Empty means the time of day is used.
std::optional<uint32_t> g_seed;
// Tells ShutDown whether there is a music clock to remove.
bool g_music_installed = false;

void Out(const char* text, int16_t x, int16_t y, uint8_t colour) { Han->Out(text, x, y, static_cast<char>(colour), 0); }

// Drawn twice: first a shadow `offset` pixels down and to the right.
void OutShadowed(const char* text, int16_t x, int16_t y, uint8_t colour, int16_t offset = 1) {
  Out(text, static_cast<int16_t>(x + offset), static_cast<int16_t>(y + offset), kShadow);
  Out(text, x, y, colour);
}

// Where a text of the game goes: a translation stands centred where the Korean stood, or, where
// a number follows the text, from the Korean's left edge.
enum class Place { centred, from_left };

struct PlacedText {
  std::string johab;
  int16_t x;
};

PlacedText PlaceText(const char* korean, int16_t x, Place place) {
  PlacedText placed{ShownText(korean), x};
  if (Translated() && place == Place::centred) {
    const int16_t korean_width = TextWidth(Utf8ToJohabShown(korean));
    placed.x = static_cast<int16_t>(x + (korean_width - TextWidth(placed.johab)) / 2);
  }
  return placed;
}

void OutText(const char* korean, int16_t x, int16_t y, uint8_t colour, Place place) {
  const PlacedText placed = PlaceText(korean, x, place);
  Out(placed.johab.c_str(), placed.x, y, colour);
}

void OutTextShadowed(const char* korean, int16_t x, int16_t y, uint8_t colour, Place place, int16_t offset = 1) {
  const PlacedText placed = PlaceText(korean, x, place);
  OutShadowed(placed.johab.c_str(), placed.x, y, colour, offset);
}

// The block is zeroed. On failure the exception reaches RunGame, where ShutDown frees the blocks
// already allocated.
uint8_t* AllocateOrFail(size_t size, const char* what) {
  void* block = std::calloc(size, 1);
  if (!block) {
    std::fprintf(stderr, "wormpit: cannot allocate %s (%zu bytes): out of memory\n", what, size);
    throw ProgramExit{1};
  }
  return static_cast<uint8_t*>(block);
}

void WaitForNewKey() {
  // Cleared first, so a key pressed before the call does not count.
  keyValue = 0;
  while (keyValue == 0) pc::idle();
}

void LoadSamples() {
  ting = read_voc("ting.voc");
  ouk = read_voc("ouk.voc");
  yeah = read_voc("yeah.voc");
  laugh = read_voc("laugh.voc");
  coin = read_voc("coin.voc");
}

void StartMusic() {
  Clk_install();
  // Set before the score and bank are loaded, so the clock is removed even if an exception leaves
  // from there.
  g_music_installed = true;
  load_ims("gunis.ims");
  load_bnk("standard.bnk");
  play_ims();
}

// Steps of 16 give 13 rows of 20 tiles. The last row starts at 192, close to the bottom of the
// 200-line page, hence the clipped drawing call.
void PaintBackground() {
  for (int16_t y = 0; y <= 192; y = static_cast<int16_t>(y + 16)) {
    for (int16_t x = 0; x <= 304; x = static_cast<int16_t>(x + 16)) Base->PutImageClip(x, y, 3, backgrdScr);
  }
}

void DrawChoices() {
  MenuBar(100, 90, 220, 130, 1, 0, -1);
  OutText(kAlone, 115, 105, kChoiceColour, Place::centred);
  OutText(kTogether, 165, 105, kChoiceColour, Place::centred);
  if (numRu == 2) {
    MenuBar(160, 100, 215, 125, 0, 0, -1);
  } else {
    MenuBar(110, 100, 150, 125, 0, 0, -1);
  }
}

void TitleMenu() {
  MenuBar(40, 50, 280, 80, 1, 0, -1);
  OutTextShadowed(kQuestion, 60, 60, kQuestionColour, Place::centred, 2);
  DrawChoices();
  for (;;) {
    WaitForNewKey();
    if (scan[kScanEnter]) {
      Play(coin, "coin");
      return;
    }
    if (scan[kScanEsc]) {
      pc::session().leave();  // the program ends, with --again too
      End();
    }
    if (numRu == 1) {
      numRu = 2;
      redLife = kLives;
    } else {
      numRu = 1;
      redLife = 0;
    }
    DrawChoices();
    Play(ting, "ting");
    Delay(100);
  }
}

// Takes the pointer by reference to null it. Freeing a null pointer does nothing, so blocks never
// allocated need no test.
void FreeBlock(uint8_t*& block) {
  std::free(block);
  block = nullptr;
}

// Undoes whatever the start-up has done so far; every way out of the program passes here.
void ShutDown() {
  pc::session().program_ending();
  if (g_music_installed) {
    // The score is ended while its clock is still installed.
    end_ims();
    Clk_uninstall();
    g_music_installed = false;
  }
  speaker_off();
  // Sound stops before the sample blocks are freed, so playback does not outlast them.
  voice_stop();
  FreeBlock(ting);
  FreeBlock(ouk);
  FreeBlock(yeah);
  FreeBlock(coin);
  FreeBlock(laugh);
  FreeBlock(backgrdScr);
  FreeBlock(processScr);
  // FreeBlock cannot bind to `map`, which is an int8_t pointer.
  std::free(map);
  map = nullptr;
}

}  // namespace

// Only stores the value. Main calls SeedGenerator after the title menu, so without a seed the time
// is read when play begins.
void SetSeed(std::optional<uint32_t> seed) { g_seed = seed; }

void SeedGenerator() {
  if (g_seed) {
    SeedRandom(*g_seed);
  } else {
    randomize();
  }
}

// The pages and the grid come first because the later steps write to them. A failure throws
// ProgramExit, and RunGame then undoes the part already done.
void Start() {
  backgrdScr = AllocateOrFail(kPageSize, "the background page");
  processScr = AllocateOrFail(kPageSize, "the drawing page");
  map = reinterpret_cast<int8_t*>(AllocateOrFail(kCells, "the grid"));
  set_machine(kSoundBlaster);
  LoadSamples();
  if (LoadMap("ru.map") < 0) {
    // Saved at once, since the calls before the message may change errno.
    const int error = errno;
    pc::end_output_line();  // after the library's messages of the sprites not found
    std::fprintf(stderr, "wormpit: cannot open ru.map (looked in %s): %s\n",
                 pc::list_places(pc::session().data_places()).c_str(), std::strerror(error));
    throw ProgramExit{1};
  }
  Screen::LoadPal("ru.pal", 3, palette);
  SetBlue(280, 96, kBlueBody);
  SetRed(40, 96, kRedBody);
  StartMusic();
  PaintBackground();
  // The background goes on the screen first, and the menu is drawn over it.
  Screen::Copy(backgrdScr, currentScr);
  TitleMenu();
}

void GameOver() {
  MenuBar(40, 50, 280, 100, 1, 0, -1);
  Han->Screen(displayScr);
  OutTextShadowed(kRedScoreIs, 50, 60, kRedColour, Place::from_left);
  OutTextShadowed(kBlueScoreIs, 50, 80, kBlueColour, Place::from_left);
  std::snprintf(str, sizeof str, "%05d", blueScore);
  OutShadowed(str, 210, 85, kBlueColour);
  std::snprintf(str, sizeof str, "%05d", redScore);
  OutShadowed(str, 210, 65, kRedColour);
  Han->Screen(processScr);
  WaitForNewKey();
  End();
}

// Does none of the clean-up itself: the exception unwinds to RunGame, which calls ShutDown.
void End() { throw ProgramExit{0}; }

namespace {

// The seed of the game: --seed, else the one of the record played, else none (the time of day).
std::optional<uint32_t> ChooseSeed(pc::Session& session, const GameOptions& options) {
  std::optional<uint32_t> seed = options.seed;
  if (!seed) {
    if (const std::optional<std::string> recorded = session.script_value("seed"); recorded && *recorded != "none") {
      seed = static_cast<uint32_t>(pc::parse_integer(session.script_value_place("seed") + ": seed", *recorded, 0, UINT32_MAX));
    }
  }
  session.note_in_record("seed", seed ? std::to_string(*seed) : "none (the game seeds from the time of day)");
  return seed;
}

}  // namespace

int RunGame(pc::Session& session, const GameOptions& options) {
  if (!options.trace_file.empty()) {
    std::string error;
    if (!OpenTrace(options.trace_file, error)) {
      std::fprintf(stderr, "wormpit: %s\n", error.c_str());
      return 1;
    }
  }
  SetSeed(ChooseSeed(session, options));
  ChooseLanguage(options.language.value_or(session.options().language));
  session.set_guide(Guide({kQuestion, kAlone, kTogether, kRedScoreIs, kBlueScoreIs}));
  ResetState();
  int status = 0;
  {
    ProgramObjects objects;
    try {
      Start();
      Main();
      End();
    } catch (const ProgramExit& e) {
      status = e.status;
    } catch (const pc::QuitRequest&) {
      status = 0;
    } catch (...) {
      ShutDown();
      throw;
    }
    ShutDown();
  }
  std::string error;
  if (!CloseTrace(error)) {
    std::fprintf(stderr, "wormpit: %s\n", error.c_str());
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace game
