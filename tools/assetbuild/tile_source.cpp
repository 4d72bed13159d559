/*
 * Parses tile art line by line, with the current section deciding how a line is read. The words
 * 'legend' and 'frame' switch the section wherever they begin a line; other lines become legend
 * entries or pixel rows. Rows are translated through the legend as they are read, so a character
 * must be in the legend before its first use, and a later entry for it affects only the rows that
 * follow.
 */
#include "tools/assetbuild/tile_source.h"

#include <array>

namespace assets {

namespace {

struct TileParser {
  const SourceText& source;
  const PaletteTable& palette;
  std::array<int, 256> legend;  // palette entry by character, -1 when not in the legend
  std::vector<TileFrame> frames;
  enum class Section { none, legend, frame } section = Section::none;

  void legend_entry(const SourceLine& line) {
    if (line.words.size() != 2 || line.words[0].size() != 1) {
      source.fail(line, "expected: CHARACTER ENTRY");
    }
    const int entry = palette.find(line.words[1]);
    if (entry < 0) source.fail(line, "'" + line.words[1] + "' is not a palette entry");
    legend[static_cast<unsigned char>(line.words[0][0])] = entry;
  }

  void start_frame(const SourceLine& line) {
    if (line.words.size() < 2) source.fail(line, "expected: frame NUMBER [description]");
    const int number = static_cast<int>(source.integer(line, line.words[1], 0, 32766));
    // The next number is the count of frames so far, so a frame's number is also its index in the
    // result.
    if (number != static_cast<int>(frames.size())) {
      source.fail(line, "frame " + std::to_string(number) + " out of order: expected frame " +
                            std::to_string(frames.size()));
    }
    TileFrame frame;
    frame.number = number;
    const size_t at = line.text.find(line.words[1]) + line.words[1].size();
    frame.description = line.text.substr(at);
    frame.description.erase(0, frame.description.find_first_not_of(" \t"));
    frames.push_back(std::move(frame));
  }

  void frame_row(const SourceLine& line) {
    TileFrame& frame = frames.back();
    // The row comes from the text without its indent; the check for a single word then ensures
    // that it has no blanks inside.
    const std::string row = line.text.substr(line.text.find_first_not_of(" \t"));
    if (line.words.size() != 1) source.fail(line, "a row of frame " + std::to_string(frame.number) + " has blanks");
    // The first row sets the width, so there is nothing to compare while height is still 0.
    if (frame.height > 0 && static_cast<int>(row.size()) != frame.width) {
      source.fail(line, "row is " + std::to_string(row.size()) + " wide, frame " + std::to_string(frame.number) +
                            " is " + std::to_string(frame.width));
    }
    for (char c : row) {
      // Plain char may be negative, so the cast keeps the index within 0 to 255.
      const int entry = legend[static_cast<unsigned char>(c)];
      if (entry < 0) source.fail(line, std::string("'") + c + "' is not in the legend");
      frame.pixels.push_back(static_cast<uint8_t>(entry));
    }
    frame.width = static_cast<int>(row.size());
    ++frame.height;
  }

  void finish_frame() {
    // Runs whenever a section ends and once after the last line, as only then is it known that no
    // row will follow.
    if (!frames.empty() && frames.back().height == 0) {
      source.fail("frame " + std::to_string(frames.back().number) + " has no rows");
    }
  }
};

}  // namespace

std::vector<TileFrame> parse_tiles(const SourceText& source, const PaletteTable& palette) {
  TileParser parser{source, palette, {}, {}};
  // The braces above fill the legend with 0, which would pass as a palette entry for characters
  // nobody defined.
  parser.legend.fill(-1);
  for (const SourceLine& line : source.lines()) {
    const std::string& first = line.words[0];
    if (first == "legend") {
      parser.finish_frame();
      parser.section = TileParser::Section::legend;
    } else if (first == "frame") {
      parser.finish_frame();
      parser.start_frame(line);
      parser.section = TileParser::Section::frame;
    } else if (parser.section == TileParser::Section::legend) {
      parser.legend_entry(line);
    } else if (parser.section == TileParser::Section::frame) {
      parser.frame_row(line);
    } else {
      source.fail(line, "expected 'legend' or 'frame'");
    }
  }
  parser.finish_frame();
  if (parser.frames.empty()) source.fail("no frames");
  // A member is not moved on return by itself; without std::move the frames would be copied.
  return std::move(parser.frames);
}

}  // namespace assets
