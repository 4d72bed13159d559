// The text console: 80 columns by 25 rows with a cursor and the 16 PC text colours, shown on
// the terminal through ANSI escape sequences.
//
// Text is UTF-8. The console keeps its own cursor so that output wraps at column 80 as the
// PC's text screen did, whatever the width of the terminal: a character written past the
// last column goes to column 1 of the next row, and past the last row the screen scrolls.
// Hangul takes two columns, as on a Korean text screen. Control characters are shown as '?',
// so text from a file can never send the terminal commands of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pc {

inline constexpr int kConsoleColumns = 80;
inline constexpr int kConsoleRows = 25;

// Where the console writes (standard output unless set).
void console_set_output(std::FILE* out);
// Moves the cursor; rows and columns are counted from 1 and held to the screen.
void console_goto(int column, int row);
// Text colour 0 to 15: black, blue, green, cyan, red, magenta, brown, light grey, then the
// bright forms of the same eight (8 dark grey ... 14 yellow, 15 white).
void console_color(uint8_t color);
// Writes at the cursor and moves it on.
void console_write(const std::string& utf8);
int console_column();
int console_row();
// Blanks the screen and puts the cursor at column 1, row 1.
void console_clear();
// The text as the console shows it: control characters and malformed sequences as '?'.
std::string console_shown(const std::string& utf8);
// Puts the terminal's colours back to its own and ends the line.
void console_finish();

}  // namespace pc
