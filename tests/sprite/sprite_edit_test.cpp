/*
 * Checks how a Sprite's frames are grabbed from a page, inserted, deleted and carried through KOL
 * and FRM files, along with what each refusal prints and leaves untouched. The tests cut
 * rectangles out of one patterned page and compare the stored pixels with the same rectangle read
 * straight from that page. File tests work in the current directory and count or reread what is
 * there, so they depend on it starting empty. Messages are compared exactly, which means each
 * stdout capture has to be ended before the next one begins.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "wormpit/sprite/sprite.h"
#include "tests/sprite/kol_bytes.h"
#include "tests/video/machine_fixture.h"

using namespace wormpit;

namespace {

// Gives each test a page of known pixels to grab from. At and Rect do no range checks, so expected
// rectangles must be given already clamped to the 320-pixel rows of the page.
class SpriteEditTest : public MachineTest {
 protected:
  void SetUp() override {
    // An override replaces the base set-up, so it has to be called explicitly.
    MachineTest::SetUp();
    page_ = NewPage();
    // Values run from 1 to 251 and never 0. As 251 does not divide 320, each row is shifted
    // against the one above, so a grab from the wrong row shows: (10, 10) holds 199 and (10, 11)
    // holds 17.
    for (int i = 0; i < kPageSize; ++i) page_[i] = static_cast<uint8_t>(i % 251 + 1);
  }
  uint8_t At(int x, int y) const { return page_[y * 320 + x]; }
  // The page's rectangle row by row.
  std::vector<uint8_t> Rect(int x, int y, int w, int h) const {
    // Rows follow one another without padding, the layout of a frame's image, so the result
    // compares directly with Pixels.
    std::vector<uint8_t> out;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) out.push_back(At(x + i, y + j));
    return out;
  }
  std::vector<uint8_t> page_;
};

// Ends the capture begun by CaptureStdout and returns its text. Googletest allows one stdout
// capture at a time, so the two calls must come in pairs.
std::string Captured() { return ::testing::internal::GetCapturedStdout(); }

// The frame must still own an image of imageSize bytes; the size is trusted, not checked.
std::vector<uint8_t> Pixels(const SprFrame& f) { return std::vector<uint8_t>(f.image.get(), f.image.get() + f.imageSize); }

// Counts directory entries of any kind, without descending, so stray temporaries show up whatever
// their names.
int FilesHere() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++n;
  return n;
}

}  // namespace

TEST_F(SpriteEditTest, AddInsertAndDeleteFrames) {
  Sprite s;
  // Both corners belong to the rectangle: columns 10..12 and rows 10..11 make 3 x 2 = 6 bytes.
  EXPECT_EQ(s.AddFrame(10, 10, 12, 11, page_.data()), 0);  // P: 3 x 2
  EXPECT_EQ(s.frameNum, 1);
  EXPECT_EQ(s.allFrameSize, 6);
  EXPECT_EQ(s.AddFrame(40, 30, 30, 20, page_.data()), 0);  // Q: 11 x 11, corners in any order
  EXPECT_EQ(s.InsFrame(0, 0, 1, 0, 0, page_.data()), 0);   // new first: 2 x 1
  ASSERT_EQ(s.frameNum, 3);
  EXPECT_EQ(s.allFrameSize, 6 + 121 + 2);
  EXPECT_EQ(Pixels(s.frame[0]), Rect(0, 0, 2, 1));
  EXPECT_EQ(Pixels(s.frame[1]), Rect(10, 10, 3, 2));
  EXPECT_EQ(Pixels(s.frame[2]), Rect(30, 20, 11, 11));
  EXPECT_EQ(s.frame[2].xLen, 11);

  // The moved frames still draw.
  auto target = NewPage();
  s.PutImageClip(0, 0, 1, target.data());
  // Frame 1 is now P, whose second pixel came from page position (11, 10).
  EXPECT_EQ(target[1], At(11, 10));

  EXPECT_EQ(s.InsFrame(5, 5, 5, 5, 3, page_.data()), 0);  // at frameNum: appended
  EXPECT_EQ(Pixels(s.frame[3]), Rect(5, 5, 1, 1));

  // Deliberately out of step with the four frames, so the checks below show that deletion adjusts
  // frameCount only when the last frame goes, and never recomputes it from frameNum.
  s.frameCount = 7;
  EXPECT_EQ(s.DelFrame(1), 0);  // the middle: the others keep their order
  ASSERT_EQ(s.frameNum, 3);
  EXPECT_EQ(Pixels(s.frame[0]), Rect(0, 0, 2, 1));
  EXPECT_EQ(Pixels(s.frame[1]), Rect(30, 20, 11, 11));
  EXPECT_EQ(s.frameCount, 7);
  EXPECT_EQ(s.allFrameSize, 2 + 121 + 1);
  EXPECT_EQ(s.DelFrame(2), 0);  // the last: the editor's current frame moves back
  EXPECT_EQ(s.frameCount, 6);
  EXPECT_EQ(s.DelFrame(0), 0);
  EXPECT_EQ(s.DelFrame(0), 0);
  EXPECT_EQ(s.frameNum, 0);
  EXPECT_TRUE(s.frame.empty());
  EXPECT_EQ(s.allFrameSize, 0);
  EXPECT_EQ(s.DelFrame(0), -1);
}

TEST_F(SpriteEditTest, GrabRectanglesAreClampedToTheScreen) {
  Sprite s;
  // Clamping cuts the rectangle and does not shift it: columns -10..9 become 0..9, hence 10 wide
  // and not 20.
  EXPECT_EQ(s.AddFrame(-10, -10, 9, 9, page_.data()), 0);
  EXPECT_EQ(s.frame[0].xLen, 10);
  EXPECT_EQ(Pixels(s.frame[0]), Rect(0, 0, 10, 10));
  EXPECT_EQ(s.AddFrame(310, 195, 400, 300, page_.data()), 0);
  EXPECT_EQ(Pixels(s.frame[1]), Rect(310, 195, 10, 5));
}

TEST_F(SpriteEditTest, RefusalsLeaveTheSpriteAsItWas) {
  Sprite s;
  ASSERT_EQ(s.AddFrame(0, 0, 3, 3, page_.data()), 0);
  struct Case {
    const char* what;
    // Wrapping the edit in a function delays it until the loop has started capturing, so its
    // message is caught.
    std::function<int16_t()> edit;
  };
  // 40,000 and 64,000 pixels both exceed 32,767, the largest size a signed 16-bit field can state.
  const Case cases[] = {
      {"add 200 x 200", [&] { return s.AddFrame(0, 0, 199, 199, page_.data()); }},
      {"insert a whole page", [&] { return s.InsFrame(0, 0, 319, 199, 0, page_.data()); }},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(c.edit(), -1) << c.what;
    EXPECT_EQ(Captured(), "Memory Allocation Error...\n") << c.what;
  }
  // Frame numbers out of range are refused silently.
  ::testing::internal::CaptureStdout();
  // With one frame, insertion accepts positions 0 and 1, the latter appending, while deleting,
  // saving and loading accept 0 alone.
  EXPECT_EQ(s.InsFrame(0, 0, 1, 1, 2, page_.data()), -1);
  EXPECT_EQ(s.InsFrame(0, 0, 1, 1, -1, page_.data()), -1);
  EXPECT_EQ(s.DelFrame(1), -1);
  EXPECT_EQ(s.DelFrame(-1), -1);
  EXPECT_EQ(s.SaveFrame("f", int16_t{1}), -1);
  EXPECT_EQ(s.SaveFrame("f", int16_t{-1}), -1);
  // No file named f exists, yet nothing may be printed: the frame number has to be checked before
  // the file is opened, or an open error would appear.
  EXPECT_EQ(s.LoadFrame("f", int16_t{1}), -1);
  EXPECT_EQ(s.LoadFrame("f", int16_t{-1}), -1);
  EXPECT_EQ(Captured(), "");
  EXPECT_EQ(s.frameNum, 1);
  EXPECT_EQ(s.allFrameSize, 16);
  EXPECT_EQ(Pixels(s.frame[0]), Rect(0, 0, 4, 4));
  EXPECT_EQ(FilesHere(), 0);
}

TEST_F(SpriteEditTest, SaveSprRoundTrip) {
  // A sprite loaded from a file keeps that file's reserved bytes and title tail.
  std::vector<uint8_t> original = KolBytes({NumberedRecord(2, 2, 1)});
  // Offset 28 lies in the 32-byte title field but past the 22 characters of the title, so it shows
  // whether the tail is carried over.
  original[28] = 0x77;
  WriteFile("start.kol", original);
  Sprite s("start");
  ASSERT_EQ(s.AddFrame(100, 100, 119, 104, page_.data()), 0);
  ASSERT_EQ(s.AddFrame(3, 3, 3, 3, page_.data()), 0);
  ::testing::internal::CaptureStdout();
  // The given extension is replaced: out.frm is written as out.KOL.
  EXPECT_EQ(s.SaveSpr("out.frm"), 0);
  EXPECT_EQ(Captured(), "");
  const auto bytes = ReadFile("out.KOL");
  ASSERT_EQ(bytes.size(), 256u + (6 + 4) + (6 + 100) + (6 + 1));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 23), std::string("K K O L Image File...\x1a\0", 23));
  EXPECT_EQ(bytes[28], 0x77);
  EXPECT_EQ(bytes[32] | bytes[33] << 8, 210);
  EXPECT_EQ(bytes[34] | bytes[35] << 8, 3);
  // The total is 4 + 100 + 1 pixels; its low two bytes are enough for a number this small.
  EXPECT_EQ(bytes[36] | bytes[37] << 8, 105);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 40, bytes.begin() + 256),
            std::vector<uint8_t>(original.begin() + 40, original.begin() + 256));

  Sprite back("out");
  ASSERT_EQ(back.frameNum, 3);
  EXPECT_EQ(back.allFrameSize, s.allFrameSize);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.frame[i].xLen, s.frame[i].xLen);
    EXPECT_EQ(back.frame[i].yLen, s.frame[i].yLen);
    EXPECT_EQ(Pixels(back.frame[i]), Pixels(s.frame[i]));
  }

  // A sprite that never loaded a file writes zeros in the bytes it does not fill.
  Sprite fresh;
  ASSERT_EQ(fresh.AddFrame(0, 0, 0, 0, page_.data()), 0);
  ASSERT_EQ(fresh.SaveSpr("fresh"), 0);
  const auto freshBytes = ReadFile("fresh.KOL");
  // Offsets 32..39 are left out of these two checks because they hold the id, frame count and
  // total.
  EXPECT_EQ(std::vector<uint8_t>(freshBytes.begin() + 23, freshBytes.begin() + 32), std::vector<uint8_t>(9, 0));
  EXPECT_EQ(std::vector<uint8_t>(freshBytes.begin() + 40, freshBytes.begin() + 256), std::vector<uint8_t>(216, 0));
}

// A save that cannot be completed leaves the file that was there.
TEST_F(SpriteEditTest, FailedSavesKeepTheOldFile) {
  WriteFile("keep.kol", KolBytes({NumberedRecord(1, 1, 5)}));
  WriteFile("keep.frm", {1, 0, 1, 0, 1, 0, 5});
  const auto oldKol = ReadFile("keep.kol");
  const auto oldFrm = ReadFile("keep.frm");
  Sprite s;
  ASSERT_EQ(s.AddFrame(0, 0, 1, 1, page_.data()), 0);
  ASSERT_EQ(s.AddFrame(0, 0, 1, 1, page_.data()), 0);
  // Frame 0 stays good, so the whole-sprite save meets the missing image only at its second frame.
  s.frame[1].image.reset();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(s.SaveSpr("keep"), -1);
  EXPECT_EQ(Captured(), "Frame Image Pointer is NULL...\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(s.SaveFrame("keep", int16_t{1}), -1);
  EXPECT_EQ(Captured(), "Error : Frame Image Pointer is NULL...\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(s.SaveFrame("keep", static_cast<const SprFrame*>(nullptr)), -1);
  EXPECT_EQ(Captured(), "Error : Frame Pointer is NULL...\n");

  // Writes that fail part-way.
  s.frame[1].image.reset(new uint8_t[4]{1, 2, 3, 4});
  ASSERT_EQ(s.AddFrame(0, 0, 99, 9, page_.data()), 0);  // 1,000 bytes
  // By default this signal ends the process when a write passes the size limit. Ignored, the write
  // fails with an error that the save can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit drops, so the process may raise it again. 300 bytes hold the KOL header
  // and two small frames (276) but not the third, and not the 1,006-byte FRM.
  small.rlim_cur = 300;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ::testing::internal::CaptureStdout();
  // Results are kept and checked after the limit is restored; an ASSERT failing here would leave
  // the limit in force for later tests.
  const int16_t kol = s.SaveSpr("keep");
  const int16_t frm = s.SaveFrame("keep", int16_t{2});
  const std::string said = Captured();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(kol, -1);
  EXPECT_EQ(frm, -1);
  EXPECT_EQ(said, "Writing Error...\nWriting Error...\n");

  EXPECT_EQ(ReadFile("keep.kol"), oldKol);
  EXPECT_EQ(ReadFile("keep.frm"), oldFrm);
  EXPECT_EQ(FilesHere(), 2);  // no temporaries left, no upper-case twins
}

TEST_F(SpriteEditTest, CreationFailures) {
  Sprite s;
  ASSERT_EQ(s.AddFrame(0, 0, 1, 1, page_.data()), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(s.SaveSpr("nodir/x"), -1);
  EXPECT_EQ(s.SaveFrame("nodir/x", int16_t{0}), -1);
  EXPECT_EQ(s.LoadFrame("nodir/x", int16_t{0}), -1);
  // Open errors end without a newline, so the three run together. Loading prints one dot more than
  // saving.
  EXPECT_EQ(Captured(), "<nodir/x.KOL> open error ..!!<nodir/x.FRM> open error ..!!<nodir/x.FRM> open error ...!!");
}

TEST_F(SpriteEditTest, FrameFilesRoundTrip) {
  Sprite s;
  ASSERT_EQ(s.AddFrame(20, 30, 27, 33, page_.data()), 0);
  ASSERT_EQ(s.AddFrame(0, 0, 0, 0, page_.data()), 0);
  // The braces choose the frame-number overload: a plain 0 converts equally well to int16_t and to
  // a null SprFrame pointer, and the call would be ambiguous.
  ASSERT_EQ(s.SaveFrame("one", int16_t{0}), 0);
  const auto bytes = ReadFile("one.FRM");
  ASSERT_EQ(bytes.size(), 6u + 32);
  // The header is three little-endian 16-bit numbers: image size, width and height, here 32, 8 and
  // 4.
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6)), (std::vector<uint8_t>{32, 0, 8, 0, 4, 0}));

  const int32_t total = s.allFrameSize;
  EXPECT_EQ(s.LoadFrame("one.kol", int16_t{1}), 0);
  EXPECT_EQ(s.frame[1].xLen, 8);
  EXPECT_EQ(s.frame[1].yLen, 4);
  EXPECT_EQ(s.frame[1].imageSize, 32);
  EXPECT_EQ(Pixels(s.frame[1]), Pixels(s.frame[0]));
  // The total stays at 32 + 1 = 33 although the two frames now hold 64 bytes, so after a load it
  // no longer matches the sum of the frames.
  EXPECT_EQ(s.allFrameSize, total);  // not recounted
  EXPECT_EQ(s.frameNum, 2);

  // The rectangle form grabs the page itself.
  ASSERT_EQ(s.SaveFrame("rect", -10, -10, 9, 9, page_.data()), 0);
  SprFrame record;
  ASSERT_EQ(s.LoadFrame("rect", &record), 0);
  EXPECT_EQ(record.xLen, 10);
  EXPECT_EQ(Pixels(record), Rect(0, 0, 10, 10));

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(s.SaveFrame("big", 0, 0, 199, 199, page_.data()), -1);
  EXPECT_EQ(Captured(), "Memory Allocation Error...\n");
  EXPECT_FALSE(std::filesystem::exists("big.FRM"));
}

// FRM files that are short or whose sizes break the frame invariants are refused, and the
// record keeps what it held.
TEST_F(SpriteEditTest, BrokenFrameFilesAreRefused) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // A size of zero or below (0xFFFF reads as -1) gives the allocation message. Short files, and
  // sides that are not positive or do not multiply to the size, such as 3 against 2 x 2, give the
  // reading message.
  const Case cases[] = {
      {{}, "Reading Error...\n"},
      {{4, 0, 2, 0, 2}, "Reading Error...\n"},
      {{4, 0, 2, 0, 2, 0, 1, 2, 3}, "Reading Error...\n"},
      {{0, 0, 1, 0, 1, 0}, "Memory Allocation Error...\n"},
      {{0xFF, 0xFF, 1, 0, 1, 0, 9}, "Memory Allocation Error...\n"},
      {{4, 0, 0, 0, 4, 0, 1, 2, 3, 4}, "Reading Error...\n"},
      {{4, 0, 4, 0, 0xFF, 0xFF, 1, 2, 3, 4}, "Reading Error...\n"},
      {{3, 0, 2, 0, 2, 0, 1, 2, 3}, "Reading Error...\n"},
  };
  Sprite s;
  // A 2 x 1 frame differs from the sizes in every broken header, so a partly applied load would
  // show.
  ASSERT_EQ(s.AddFrame(0, 0, 1, 0, page_.data()), 0);
  const auto kept = Pixels(s.frame[0]);
  for (const Case& c : cases) {
    WriteFile("bad.frm", c.bytes);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(s.LoadFrame("bad", int16_t{0}), -1);
    EXPECT_EQ(Captured(), c.message) << c.bytes.size();
    EXPECT_EQ(s.frame[0].xLen, 2);
    EXPECT_EQ(s.frame[0].yLen, 1);
    EXPECT_EQ(Pixels(s.frame[0]), kept);
  }
  // The file itself is well formed, so the null target is the only reason left to refuse.
  WriteFile("fine.frm", {4, 0, 2, 0, 2, 0, 1, 2, 3, 4});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(s.LoadFrame("fine", static_cast<SprFrame*>(nullptr)), -1);
  EXPECT_EQ(Captured(), "Error : Frame Pointer is NULL...\n");
}
