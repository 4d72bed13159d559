// Captures: the WAV's sizes at the format's limit and a stream past it, PNG headers that claim
// more than is read, and pictures cut short.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wormpit/runtime/capture.h"

#include "tests/support/png_bytes.h"

namespace {

namespace fs = std::filesystem;

// Joins four bytes, lowest first, into one number: 34 C2 00 00 gives 0xC234, or 49716. The top
// byte is cast before its shift because a byte promotes to int, and a value of 80h or more shifted
// by 24 would run into the sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The limit follows from the RIFF size field: 4294967258 + 36 = 4294967294. One more 16-bit sample
// would make 4294967296, which wraps to 0 in 32 bits.
TEST(WavSizesTest, HeaderAndRoomAtTheFormatsLimit) {
  // RIFF size = 36 + data, which must fit 32 bits, in whole 16-bit samples.
  EXPECT_EQ(pc::kWavMostDataBytes, 4294967258u);
  // Half the data bytes, since each sample takes two: 4294967258 / 2 = 2147483629.
  EXPECT_EQ(pc::kWavMostSamples, 2147483629u);
  const auto full = pc::wav_header(pc::kWavMostDataBytes, 49716);
  // Offset 4 holds the RIFF size, 24 the sample rate and 40 the size of the data chunk.
  EXPECT_EQ(le32(full.data() + 4), 4294967294u);
  EXPECT_EQ(le32(full.data() + 40), 4294967258u);
  EXPECT_EQ(le32(full.data() + 24), 49716u);
  // Beyond the limit the header says the most it can, never a wrapped size.
  const auto past = pc::wav_header(uint64_t{1} << 33, 49716);
  // The low 32 bits of 2^33 are all zero, so plain truncation would announce an empty file here.
  EXPECT_EQ(le32(past.data() + 40), 4294967258u);
  struct Case {
    uint64_t written, count, fit;
  };
  // With ten samples of room left, 4 and 10 fit whole and 11 is cut to 10. The cases already past
  // the limit must give 0; an unsigned subtraction of written from the limit would wrap to a huge
  // room instead.
  for (const Case& c : {Case{0, 1000, 1000}, Case{pc::kWavMostSamples - 10, 4, 4},
                        Case{pc::kWavMostSamples - 10, 10, 10}, Case{pc::kWavMostSamples - 10, 11, 10},
                        Case{pc::kWavMostSamples, 1, 0}, Case{pc::kWavMostSamples + 5, 1, 0},
                        Case{uint64_t{1} << 40, uint64_t{1} << 40, 0}}) {
    EXPECT_EQ(pc::wav_samples_that_fit(c.written, c.count), c.fit) << c.written << " + " << c.count;
  }
}

// Takes the bytes of a capture and only counts them: the header's last state is kept.
class CountingOutput : public pc::ByteOutput {
 public:
  bool write(const void* data, size_t size) override {
    if (bytes < header.size()) std::memcpy(header.data() + bytes, data, std::min(size, header.size()));
    bytes += size;
    return true;
  }
  // A patch inside the header replaces the kept bytes, so the test sees the sizes as last written.
  // It leaves the byte count alone, because rewriting does not lengthen the file, and a patch
  // reaching beyond the header is ignored but still reported as done.
  bool write_at(uint64_t offset, const void* data, size_t size) override {
    if (offset + size <= header.size()) std::memcpy(header.data() + offset, data, size);
    return true;
  }
  uint64_t bytes = 0;
  std::array<uint8_t, pc::kWavHeaderSize> header{};
};

// Feeds more sound than the format can hold and checks that the stream keeps exactly the limit,
// still finishes successfully and reports that it stopped.
TEST(WavStreamTest, StopsWholeAtFourGibibytes) {
  CountingOutput out;
  pc::WavStream wav(out, 49716);
  // A little over 12 hours of sound in blocks of a second's worth.
  const std::vector<int16_t> block(1 << 20, 0x1234);
  // 2147483629 / 1048576 is 2047 whole blocks, so 2050 are sent: the 2048th fits only in part,
  // with room for 1048557 samples, and the last two find no room at all.
  const uint64_t blocks = pc::kWavMostSamples / block.size() + 3;
  for (uint64_t i = 0; i < blocks; ++i) wav.put(block.data(), block.size());
  ASSERT_TRUE(wav.finish());
  EXPECT_TRUE(wav.reached_limit());
  EXPECT_EQ(wav.samples(), pc::kWavMostSamples);
  // The total, 44 + 4294967258 = 4294967302, is itself beyond 32 bits, which is why the counter
  // has 64.
  EXPECT_EQ(out.bytes, pc::kWavHeaderSize + pc::kWavMostDataBytes);
  EXPECT_EQ(le32(out.header.data() + 40), pc::kWavMostDataBytes);
  EXPECT_EQ(le32(out.header.data() + 4), 36 + pc::kWavMostDataBytes);
}

class CaptureFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number in the name keeps test processes running side by side out of each other's
    // files. Removing the directory first clears what an interrupted run with the same number left
    // behind.
    dir_ = fs::temp_directory_path() / ("wormpit-capture-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(CaptureFileTest, WavFileHoldsItsSamplesAndRefusesADirectory) {
  {
    pc::WavFile wav(path("a.wav"), 49716);
    ASSERT_TRUE(wav.is_open());
    const int16_t samples[3] = {1, -2, 0x7FFF};
    wav.put(samples, 3);
    std::string error;
    ASSERT_TRUE(wav.close(error)) << error;
  }
  std::ifstream in(path("a.wav"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 44u + 6u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(reinterpret_cast<const uint8_t*>(bytes.data()) + 40), 6u);
  // The samples are stored low byte first: 1 as 01 00, -2 as FE FF, 7FFFh as FF 7F. The explicit
  // length of 6 is needed because the second byte is zero and would otherwise end the string.
  EXPECT_EQ(bytes.substr(44), std::string("\x01\x00\xFE\xFF\xFF\x7F", 6));

  // A directory already bearing the name makes the open fail. The reason has to be kept until
  // close, which is where the caller gets the message.
  fs::create_directory(path("OLD.wav"));
  pc::WavFile taken(path("OLD.wav"), 49716);
  EXPECT_FALSE(taken.is_open());
  std::string error;
  EXPECT_FALSE(taken.close(error));
  EXPECT_EQ(error, "cannot write '" + path("OLD.wav") + "': Is a directory");
}

// ---- PNG -------------------------------------------------------------------------------------

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so it is flushed and closed when the statement ends and the file is
  // complete before anyone reads it. Opening also empties an older file, so cut.png can be
  // rewritten for each cut.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
}

// At four bytes a pixel the claimed picture would need 4,000,000,000,000 bytes, so the refusal
// must come before any buffer is sized from the header.
TEST_F(CaptureFileTest, PngClaimingAMillionSquaredIsRefusedFromItsHeader) {
  const std::vector<uint8_t> bomb = test_support::PngClaiming(1000000, 1000000);
  ASSERT_EQ(bomb.size(), 66u);
  Write(path("bomb.png"), bomb);
  std::vector<uint8_t> rgba;
  // -1 is no possible size, so finding it unchanged afterwards shows that a refused picture does
  // not touch the caller's width.
  int width = -1, height = -1;
  std::string error;
  EXPECT_FALSE(pc::read_png(path("bomb.png"), rgba, width, height, error, 320, 200));
  const std::string bomb_path = path("bomb.png");
  EXPECT_EQ(error, "'" + bomb_path + "' is 1000000 x 1000000 pixels; at most 320 x 200 are read");
  EXPECT_TRUE(rgba.empty());
  EXPECT_EQ(width, -1);
}

// Cut anywhere, a picture gives a message with libpng's reason; the sanitizer build's leak
// check sees that nothing allocated is lost across libpng's jump.
TEST_F(CaptureFileTest, PngCutShortGivesItsReasonAndLosesNothing) {
  std::vector<uint8_t> rgb(16 * 12 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  std::string error;
  ASSERT_TRUE(pc::write_png(path("whole.png"), rgb.data(), 16, 12, 3, error)) << error;
  std::ifstream in(path("whole.png"), std::ios::binary);
  const std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), {});
  // The signature and the header chunk take 33 bytes. 20 therefore cuts inside the header chunk,
  // 43 ten bytes into the chunk after it, and size - 13 removes the 12-byte end chunk plus the
  // last byte of the chunk before.
  for (size_t cut : {size_t{20}, size_t{43}, whole.size() - 13}) {
    Write(path("cut.png"), std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    EXPECT_FALSE(pc::read_png(path("cut.png"), rgba, width, height, error)) << cut;
    // rfind with position 0 tests only for a prefix; the reason after the parenthesis is left
    // open, as its wording is libpng's.
    EXPECT_EQ(error.rfind(path("cut.png") + ": not a readable PNG file (", 0), 0u) << error;
    // Longer than the same message with empty parentheses, so some reason was really given.
    EXPECT_GT(error.size(), (path("cut.png") + ": not a readable PNG file ()").size()) << error;
  }
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  ASSERT_TRUE(pc::read_png(path("whole.png"), rgba, width, height, error)) << error;
  EXPECT_EQ(width, 16);
  // Compares the green value of the sixth pixel in the top row: byte 21 with four channels against
  // byte 16 with three, both 16 * 7 = 112.
  EXPECT_EQ(rgba[4 * 5 + 1], rgb[3 * 5 + 1]);
}

}  // namespace
