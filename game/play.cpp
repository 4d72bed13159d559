// The play loop: one tick per pass, composed off-screen, shown whole, then the rules.
#include "game/game.h"
#include "game/objects.h"
#include "game/random.h"
#include "game/rules.h"
#include "game/trace.h"
#include "wormpit/input/key.h"
#include "wormpit/pc/scan_codes.h"
#include "wormpit/dos/timer.h"
#include "wormpit/video/screen.h"
#include "wormpit/voice/voice.h"

using namespace wormpit;
using namespace pc::scan_codes;

namespace game {

namespace {


// The head goes last so that it stays visible where a body segment shares its square.
void DrawWorm(const Worm& w) {
  for (int j = 1; j < w.len; ++j) Ru->PutSprClip(w.body[j].x, w.body[j].y, w.body[j].tile, processScr);
  Ru->PutSprClip(w.body[0].x, w.body[0].y, w.body[0].tile, processScr);
}

void MoveAndDraw(Worm& w) {
  if (IsActive(w)) {
    SteerAndMove(w);
    DrawWorm(w);
  } else {
    CountDownWait(w);
  }
}

}  // namespace

bool Tick(int32_t n) {
  Screen::Copy(0, 8, 319, 199, backgrdScr, processScr);
  DropCells();
  PutMap(processScr);
  if (scan[kScanEsc]) return false;
  // Bar takes no page argument, so currentScr is pointed at the drawing page around the call. The
  // strip needs repainting because the background copy starts at y = 8.
  currentScr = processScr;
  Screen::Bar(0, 0, 319, 7, 0, 1);
  currentScr = displayScr;
  NoteHeldKeys();
  MoveAndDraw(blue);
  MoveAndDraw(red);
  PutData();
  // The picture is shown before the rules run, so what they change in the grid appears on the next
  // tick.
  Screen::Copy(processScr, currentScr);
  TestHead(blue, BlueItem);
  TestHead(red, RedItem);
  Contacts();
  TraceTick(n);
  // With one player redLife starts at 0, so blue's last life ends the game. GameOver throws and
  // does not return.
  if (blueLife == 0 && redLife == 0) GameOver();
  Delay(voice_condition() ? 40 : 70);
  return true;
}

void Main() {
  // Start gave all records the body tile; the heads get theirs here, matching the opening
  // directions.
  blueRu[0].tile = kBlueLeft;
  redRu[0].tile = kRedRight;
  Han->Screen(processScr);
  SeedGenerator();
  ForgetTickNotes();
  NoteHeldKeys();
  TraceTick(0);
  for (int32_t n = 1; Tick(n); ++n) {
  }
}

}  // namespace game
