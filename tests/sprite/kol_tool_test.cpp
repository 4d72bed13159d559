// wormpit-tool's sprite commands, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/devices.h"
#include "tests/sprite/kol_bytes.h"
#include "tests/video/machine_fixture.h"

namespace {

struct RunResult {
  int status;
  std::string output;
};

RunResult RunTool(const std::string& args) {
  const std::string command = std::string(WORMPIT_TOOL) + " " + args + " 2>&1";
  RunResult r{-1, {}};
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) r.output += buf;
  const int status = ::pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

using KolToolTest = MachineTest;

std::vector<uint8_t> ReadPng(const std::string& path, int& w, int& h) {
  std::vector<uint8_t> rgba;
  std::string error;
  EXPECT_TRUE(pc::read_png(path, rgba, w, h, error)) << error;
  return rgba;
}

uint8_t Widen(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Frame 1: 3 x 2 with colour 0 at its corners.
const std::vector<KolRecord> kFrames = {NumberedRecord(2, 2, 9), KolRecord{6, 3, 2, {0, 1, 15, 40, 255, 0}}};

}  // namespace

TEST_F(KolToolTest, Kol2PngWritesOneFrameWithTransparency) {
  // A long name with several dots: the tool takes the path as it is.
  WriteFile("tiles.of.the.game.kol", KolBytes(kFrames));
  const auto run = RunTool("kol2png tiles.of.the.game.kol 1 out.png");
  ASSERT_EQ(run.status, 0) << run.output;
  int w = 0, h = 0;
  const auto rgba = ReadPng("out.png", w, h);
  ASSERT_EQ(w, 3);
  ASSERT_EQ(h, 2);
  const auto& vga = pc::Vga::default_colours();
  const auto& image = kFrames[1].image;
  for (int i = 0; i < 6; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rgba[i * 4 + c], Widen(vga[image[i] * 3 + c])) << i;
    EXPECT_EQ(rgba[i * 4 + 3], image[i] == 0 ? 0 : 255) << i;
  }
  EXPECT_EQ(rgba[2 * 4], 255);  // entry 15 of the default table is white
}

TEST_F(KolToolTest, Kol2PngAppliesAPalFile) {
  WriteFile("s.kol", KolBytes(kFrames));
  std::vector<uint8_t> pal(768);
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i % 61);
  WriteFile("colours.pal", pal);
  const auto run = RunTool("kol2png s.kol 0 out.png --pal colours.pal");
  ASSERT_EQ(run.status, 0) << run.output;
  int w = 0, h = 0;
  const auto rgba = ReadPng("out.png", w, h);
  ASSERT_EQ(w * h, 4);
  for (int i = 0; i < 4; ++i) {
    const int index = kFrames[0].image[i];
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rgba[i * 4 + c], Widen(pal[index * 3 + c]));
    EXPECT_EQ(rgba[i * 4 + 3], 255);
  }
}

TEST_F(KolToolTest, Kol2PngRefusesBadInput) {
  WriteFile("s.kol", KolBytes(kFrames));
  WriteFile("bad.kol", KolBytes(kFrames, 209));
  struct Case {
    const char* args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"kol2png s.kol 2 out.png", 1, "has 2 frames, no frame 2"},
      {"kol2png missing.kol 0 out.png", 1, "cannot open 'missing.kol'"},
      {"kol2png bad.kol 0 out.png", 1, "This file is not  K K O L file"},
      {"kol2png s.kol x out.png", 2, "FRAME must be a frame number"},
      {"kol2png s.kol -1 out.png", 2, "FRAME must be a frame number"},
      {"kol2png s.kol 0", 2, "expected FILE.kol FRAME OUT.png"},
      {"kol2png s.kol 0 out.png --pal", 2, "--pal needs a file"},
      {"kol2png s.kol 0 out.png --pal none.pal", 1, "cannot open 'none.pal'"},
      {"kol2png s.kol 0 nodir/out.png", 1, "nodir/out.png"},
  };
  for (const Case& c : cases) {
    const auto run = RunTool(c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.args << "\n" << run.output;
  }
  EXPECT_TRUE(ReadFile("out.png").empty());
}
