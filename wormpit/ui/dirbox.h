// The file selection box: a modal panel of 134 x 91 pixels listing the subdirectories of the
// current directory and the files matching a mask, with a highlight bar and a scroll bar.
//
// The mouse points and clicks, the arrow, Page Up/Down, Home and End keys move, the scroll
// bar drags and steps; Enter or a left click enters a directory or chooses a file; Delete
// takes the highlighted file out of the directory at once, without asking, into the user's
// Trash (from which a file manager brings it back); Esc or the right button cancels. The box saves the screen under itself and puts it back when it closes.
//
// Names are the host's, kept whole: a long name is listed cut to its row and chosen whole.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wormpit {

class Mouse;
class Hangul;

// The list, kept between calls. Entry 0 is the first directory the search finds (the
// directory's own ".") and is never shown; then the directories as "<name", then the files
// matching the mask, in the order of the directory search. Ten empty entries follow the used
// ones, so the rows past the end read as empty names.
extern std::vector<std::string> dir;
// Entries in use, the entry in the top row and the highlighted entry.
extern int16_t numFile;
extern int16_t startNum;
extern int16_t crntNum;

// Shows the box with its top-left corner at (x, y) of the display page, drawing its text with
// `han` and its cursor with `mouse`. 0 when a file was chosen: its name (no directory) is in
// `file`. -1 when the user cancelled (or there was no memory to save the screen); `file` is
// then untouched. The process's current directory stays where the user went. A second call
// with the same mask opens at the entry highlighted when the previous one closed.
// `entered`, when given, is called each time the box has entered a directory and drawn its
// list, with the cursor hidden, so that the program can show where the box now is.
int16_t DirBox(Mouse& mouse, Hangul& han, std::string& file, int16_t x, int16_t y, const std::string& mask,
               const std::function<void()>& entered = {});

// Called when Delete could not remove a file, with its name and errno. The box itself says
// nothing of it; a program that wants the user told sets this (null: nothing is called).
extern void (*dirBoxDeleteFailed)(const std::string& name, int error);

// Rebuilds `dir` and `numFile` for the current directory.
void MakeList(const std::string& mask);
// Directories of the current directory ("." and ".." included); -1 when the search finds
// nothing at all.
int16_t DirCount();
// Ordinary files matching `mask`; -1 when there are none.
int16_t FileCount(const std::string& mask);

}  // namespace wormpit
