// A model of an 80 x 25 terminal that reads what the text console sent: cursor moves, colours,
// clearing and scrolling of rows 1 to 25, and UTF-8 characters, two cells for the wide ones.
// It never wraps by itself, so text the console let run past column 80 shows as `overflow`.
#pragma once

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

class AnsiScreen {
 public:
  struct Cell {
    std::string text = " ";  // the character; "" for the right half of a wide one
    int colour = 39;         // the ANSI foreground code in force when it was written
  };

  // Output captured in memory, as the console's sink.
  class Capture {
   public:
    Capture() { file_ = open_memstream(&buffer_, &size_); }
    ~Capture() {
      std::fclose(file_);
      std::free(buffer_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::FILE* file() { return file_; }
    std::string text() {
      std::fflush(file_);
      return std::string(buffer_, size_);
    }

   private:
    std::FILE* file_ = nullptr;
    char* buffer_ = nullptr;
    size_t size_ = 0;
  };

  explicit AnsiScreen(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\x1b') {
        i = Escape(bytes, i);
      } else {
        i = Character(bytes, i);
      }
    }
  }

  // Row r (1 to 25) from column `from` to `to` as text.
  std::string Row(int r, int from = 1, int to = 80) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += cells_[r - 1][c - 1].text;
    return s;
  }
  const Cell& At(int column, int row) const { return cells_[row - 1][column - 1]; }
  bool overflow = false;
  int column = 1, row = 1;
  int colour = 39;
  std::string plain;  // the characters written, in order, without the escapes

 private:
  size_t Escape(const std::string& b, size_t i) {
    size_t j = i + 2;  // past ESC [
    std::string params;
    while (j < b.size() && (std::isdigit(static_cast<unsigned char>(b[j])) || b[j] == ';')) params += b[j++];
    const char command = j < b.size() ? b[j] : '\0';
    int first = 0, second = 0;
    std::sscanf(params.c_str(), "%d;%d", &first, &second);
    switch (command) {
      case 'H':
        row = params.empty() ? 1 : first;
        column = params.empty() ? 1 : second;
        break;
      case 'm':
        colour = first == 0 ? 39 : first;
        break;
      case 'J':
        cells_ = {};
        break;
      case 'S':
        for (int r = 0; r + 1 < 25; ++r) cells_[r] = cells_[r + 1];
        cells_[24] = {};
        break;
      default:  // the scrolling region: rows 1 to 25 are the whole model
        break;
    }
    return j + 1;
  }
  size_t Character(const std::string& b, size_t i) {
    const auto lead = static_cast<unsigned char>(b[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string ch = b.substr(i, length);
    const bool wide = length == 3 && (lead == 0xEA || lead == 0xEB || lead == 0xEC || lead == 0xED || lead == 0xE3);
    if (ch == "\n") {
      ++row;
      return i + 1;
    }
    plain += ch;
    const int width = wide ? 2 : 1;
    if (column + width - 1 > 80 || row < 1 || row > 25) {
      overflow = true;
    } else {
      cells_[row - 1][column - 1] = {ch, colour};
      if (wide) cells_[row - 1][column] = {"", colour};
    }
    column += width;
    return i + length;
  }

  std::array<std::array<Cell, 80>, 25> cells_{};
};
