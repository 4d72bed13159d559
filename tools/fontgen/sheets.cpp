#include "tools/fontgen/sheets.h"

#include <set>

#include "wormpit/hangul/hangul.h"
#include "wormpit/hangul/johab.h"
#include "wormpit/runtime/capture.h"
#include "tools/fontgen/font_generator.h"

using namespace wormpit;

namespace fontgen {

namespace {

constexpr int kScale = 4;
constexpr uint8_t kInk = 15, kCellShade = 8;

// An image built from bands of the text page, in palette indices.
class Canvas {
 public:
  explicit Canvas(int width) : width_(width) {}
  // Appends rows 0 to height - 1 of the page, columns 0 to width - 1.
  void AddBand(const uint8_t* page, int height) {
    for (int y = 0; y < height; ++y) pixels_.insert(pixels_.end(), page + y * kScreenWidth, page + y * kScreenWidth + width_);
  }
  Sheet ToSheet(const std::string& name, int scale) const {
    Sheet sheet{name, width_ * scale, Height() * scale, {}};
    sheet.rgb.reserve(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height) * 3);
    for (int y = 0; y < sheet.height; ++y)
      for (int x = 0; x < sheet.width; ++x) {
        const uint8_t index = pixels_[static_cast<size_t>(y / scale * width_ + x / scale)];
        for (int c = 0; c < 3; ++c) sheet.rgb.push_back(pc::dac_to_8bit(palette[index * 3 + c] & 0x3F));
      }
    return sheet;
  }
  int Height() const { return static_cast<int>(pixels_.size()) / width_; }

 private:
  int width_;
  std::vector<uint8_t> pixels_;
};

std::string Johab(const std::string& utf8) {
  std::string johab, error;
  Utf8ToJohab(utf8, johab, error);
  return johab;
}

// The game's texts at their relative places: the title question (plain, then with the drop
// shadow the title draws), the two choices, both game-over lines with their scores, the digits
// and the status line with a four- and a five-digit score.
Sheet GameTexts(Hangul& han, uint8_t* page) {
  Canvas canvas(kScreenWidth);
  auto band = [&](int height, auto draw) {
    Screen::Clear(page, 0);
    draw();
    canvas.AddBand(page, height);
  };
  const std::string question = Johab("혼자 할래. 둘이서 할래  ?");
  band(20, [&] { han.Out(question.c_str(), 2, 2, static_cast<char>(kInk), 0); });
  band(20, [&] {
    han.Out(question.c_str(), 4, 4, 30, 0);
    han.Out(question.c_str(), 2, 2, 14, 0);
  });
  band(20, [&] {
    han.Out(Johab("혼자").c_str(), 2, 2, static_cast<char>(kInk), 0);
    han.Out(Johab("둘이서").c_str(), 52, 2, static_cast<char>(kInk), 0);
  });
  for (const char* line : {"빨강 지렁이 점수는 ", "파랑 지렁이 점수는 "}) {
    band(24, [&] {
      han.Out(Johab(line).c_str(), 2, 2, static_cast<char>(kInk), 0);
      han.Out("00120", 162, 7, static_cast<char>(kInk), 0);
    });
  }
  for (const char* line : {"0123456789", "Score 0120 Life 5", "Score 12345 Life 0"})
    band(12, [&] { han.Out(line, 2, 2, static_cast<char>(kInk), 0); });
  return canvas.ToSheet("game_texts", kScale);
}

// Hangul text wrapped at 20 cells a line.
Sheet Lines(Hangul& han, uint8_t* page, const std::vector<std::string>& lines, const std::string& name) {
  Canvas canvas(kScreenWidth);
  for (const std::string& line : lines) {
    Screen::Clear(page, 0);
    han.Out(line.c_str(), 0, 0, static_cast<char>(kInk), 0);
    canvas.AddBand(page, 16);
  }
  return canvas.ToSheet(name, kScale);
}

// Splits UTF-8 text into Johab lines of at most 20 cells (a syllable is one cell, a Latin
// character half of one); a line break starts a new line. With `unique_syllables`, only the
// first use of each syllable is kept and nothing else.
bool WrapText(const std::string& utf8, bool unique_syllables, std::vector<std::string>& lines, std::string& error) {
  std::set<std::string> seen;
  std::string line;
  int half_cells = 0;
  size_t start = 0;
  while (start <= utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string johab;
    if (!Utf8ToJohab(utf8.substr(start, end - start), johab, error)) return false;
    for (size_t i = 0; i < johab.size(); ++i) {
      const bool syllable = static_cast<uint8_t>(johab[i]) >= 0x80;
      const std::string character = syllable ? johab.substr(i++, 2) : johab.substr(i, 1);
      if (unique_syllables && (!syllable || !seen.insert(character).second)) continue;
      const int width = syllable ? 2 : 1;
      if (half_cells + width > 40) {
        lines.push_back(line);
        line.clear();
        half_cells = 0;
      }
      line += character;
      half_cells += width;
    }
    if (!unique_syllables && !line.empty()) {
      lines.push_back(line);
      line.clear();
      half_cells = 0;
    }
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return true;
}

// Every glyph of every set on alternating shaded cells, a row (or two) a set.
Sheet HangulSets(uint8_t* page) {
  Canvas canvas(kScreenWidth);
  const struct {
    uint8_t* region;
    int sets, glyphs;
  } regions[] = {{first, 8, 20}, {mid, 4, 22}, {endtable, 4, 28}};
  for (const auto& r : regions) {
    for (int set = 0; set < r.sets; ++set) {
      for (int from = 1; from < r.glyphs; from += 20) {
        Screen::Clear(page, 0);
        for (int index = from; index < r.glyphs && index < from + 20; ++index) {
          const int x = (index - from) * 16;
          if ((index + set) % 2 == 0)
            for (int y = 0; y < 16; ++y)
              for (int c = 0; c < 16; ++c) page[y * kScreenWidth + x + c] = kCellShade;
          PutFont16(r.region + (set * r.glyphs + index) * 32, static_cast<int16_t>(x), 0, kInk);
        }
        canvas.AddBand(page, 16);
      }
    }
  }
  return canvas.ToSheet("hangul_sets", kScale);
}

// The 256 Latin glyphs in a 16 x 16 grid of 8 x 8 cells.
Sheet LatinGrid(Hangul& han, uint8_t* page) {
  Canvas canvas(128);
  Screen::Clear(page, 0);
  for (int code = 0; code < 256; ++code)
    han.Out(static_cast<char>(code), static_cast<int16_t>(code % 16 * 8), static_cast<int16_t>(code / 16 * 8),
            static_cast<char>(kInk), 0);
  canvas.AddBand(page, 128);
  return canvas.ToSheet("latin", kScale);
}

// Latin text as it is seen: at 1x, with a frame of box-drawing characters.
Sheet LatinText(Hangul& han, uint8_t* page) {
  Canvas canvas(kScreenWidth);
  Screen::Clear(page, 0);
  const char* lines[] = {
      "Score 0120 Life 5   Score 12345 Life 0", "The quick brown fox jumps over the lazy",
      "dog. THE QUICK BROWN FOX JUMPS OVER THE", "LAZY DOG! 0123456789 (a+b)*c=[d/e]-{f}",
      "x<y>z? @#$%&^~_|\\ 'single' \"double\" ;:,.`",
  };
  int y = 2;
  for (const char* line : lines) {
    han.Out(line, 2, static_cast<int16_t>(y), static_cast<char>(kInk), 0);
    y += 10;
  }
  // A double frame holding a single one, as a dialog of the era draws them.
  const char* frame[] = {"\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", "\xBA\xDA\xC4\xC4\xC2\xC4\xC4\xC4\xBF\xBA",
                         "\xBA\xB3\x01\x03\xB3\x9A\x82\xE0\xB3\xBA", "\xBA\xC3\xC4\xC4\xC5\xC4\xC4\xC4\xB4\xBA",
                         "\xBA\xC0\xC4\xC4\xC1\xC4\xC4\xC4\xD9\xBA", "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC"};
  for (const char* row : frame) {
    for (int i = 0; row[i] != 0; ++i)
      han.Out(row[i], static_cast<int16_t>(2 + 8 * i), static_cast<int16_t>(y), static_cast<char>(kInk), 0);
    y += 8;
  }
  canvas.AddBand(page, y + 2);
  return canvas.ToSheet("latin_1x", 1);
}

}  // namespace

bool RenderSheets(Hangul& han, const std::string& source_dir, std::vector<Sheet>& sheets, std::string& error) {
  std::string prose;
  if (!ReadTextFile(source_dir + "/sample_prose.txt", prose, error)) return false;
  std::vector<std::string> prose_lines, syllable_lines;
  if (!WrapText(prose, false, prose_lines, error) || !WrapText(prose, true, syllable_lines, error)) {
    error = source_dir + "/sample_prose.txt: " + error;
    return false;
  }
  std::vector<uint8_t> page(kPageSize);
  uint8_t* const previous_page = hangulScr;
  han.Screen(page.data());
  sheets.clear();
  sheets.push_back(GameTexts(han, page.data()));
  sheets.push_back(Lines(han, page.data(), syllable_lines, "syllables"));
  sheets.push_back(Lines(han, page.data(), prose_lines, "prose"));
  sheets.push_back(HangulSets(page.data()));
  sheets.push_back(LatinGrid(han, page.data()));
  sheets.push_back(LatinText(han, page.data()));
  han.Screen(previous_page);
  return true;
}

}  // namespace fontgen
