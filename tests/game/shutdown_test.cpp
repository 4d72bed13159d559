// Every way out of the game puts the machine back as the program found it: the vectors of the
// keyboard, the music clock and the sample player, the video mode, the mouse handler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/game.h"
#include "game/state.h"
#include "game_fixture.h"
#include "wormpit/pc/pc.h"
#include "wormpit/runtime/session.h"
#include "wormpit/video/screen.h"
#include "wormpit/voice/voice.h"

using namespace wormpit;

namespace gametest {
namespace {

class ShutdownTest : public GameFixture {
 protected:
  ShutdownTest() {
    WriteFile(data() / "coin.voc", MakeVoc());
    WriteFile(data() / "ru.map", MakeMap(grid_));
  }
  // Runs the game in this process and checks the machine afterwards, before the session ends.
  int RunAndCheck(const std::string& keys, int64_t time_limit_ms) {
    std::ofstream(dir_ / "keys.txt") << keys;
    pc::Options o;
    o.headless = true;
    o.data_dir = data().string();
    o.keys_file = (dir_ / "keys.txt").string();
    o.time_limit_ms = time_limit_ms;
    pc::Session session(o);
    const pc::Isr timer = pc::getvect(0x08), keyboard = pc::getvect(0x09), rtc = pc::getvect(0x70);
    const uint8_t mode = pc::int10_get_mode();
    const int status = game::RunGame(session);
    EXPECT_EQ(pc::getvect(0x08), timer);
    EXPECT_EQ(pc::getvect(0x09), keyboard);
    EXPECT_EQ(pc::getvect(0x70), rtc);
    EXPECT_EQ(pc::int10_get_mode(), mode);
    EXPECT_EQ(session.machine().mouse.handler_for(0x7F), nullptr);
    EXPECT_EQ(voice_condition(), 0);
    EXPECT_EQ(game::map, nullptr);
    EXPECT_EQ(processScr, nullptr);
    EXPECT_EQ(backgrdScr, nullptr);
    return status;
  }
};

TEST_F(ShutdownTest, EscInTheMenu) { EXPECT_EQ(RunAndCheck("600 down 1\n650 up 1\n", 5000), 0); }

TEST_F(ShutdownTest, WindowClosedInTheMenu) { EXPECT_EQ(RunAndCheck("", 800), 0); }

TEST_F(ShutdownTest, WindowClosedWhileASoundPlaysInPlay) {
  // The coin of the start still plays when the time is up.
  EXPECT_EQ(RunAndCheck("600 down 28\n650 up 28\n", 750), 0);
}

TEST_F(ShutdownTest, MissingMap) {
  std::filesystem::remove(data() / "ru.map");
  EXPECT_EQ(RunAndCheck("", 5000), 1);
}

}  // namespace
}  // namespace gametest
