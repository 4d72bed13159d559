// The golden runs' files: a run's output compared line by line with the committed one, and a
// WAV capture turned into lines of digests, one a second of sound.
#pragma once

#include <string>
#include <vector>

namespace golden {

// "" when the files hold the same lines; otherwise the first line that differs, by its number,
// with both lines (or where one file ends), and the column where they part.
std::string first_difference(const std::string& committed, const std::string& made);

// The lines of a 16-bit PCM WAV file's digest: its format, then for each second of samples
// (the last may be shorter) the samples it covers and a 64-bit FNV-1a hash of their bytes.
// False with the file and the reason when it cannot be read or is no such WAV file.
bool wav_digest(const std::string& path, std::vector<std::string>& lines, std::string& error);

}  // namespace golden
