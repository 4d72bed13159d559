// The library's messages end without a line break ("<ru.kol> open error ...!!"), as they always
// did. A program's own message after one starts on a line of its own: standard output is
// watched, and its open line ended before the program speaks.
#pragma once

namespace pc {

// From here on, standard output keeps track of whether its last line is ended. Once is
// enough; a second call does nothing.
void watch_standard_output();
// Flushes standard output and ends its last line if one is open.
void end_output_line();

}  // namespace pc
