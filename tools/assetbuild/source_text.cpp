/*
 * Cuts text sources into numbered lines of words and turns words into checked numbers. The cutting
 * is done once, in the constructor; parsers then walk lines() and come back to integer(), real()
 * and fail() with the line at hand. Faults leave as BuildError with the file name in front.
 */
#include "tools/assetbuild/source_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "wormpit/pc/files.h"

namespace assets {

std::vector<std::string> split_words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

SourceText SourceText::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError(path + ": cannot be read: " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  return SourceText(path, text.str());
}

SourceText::SourceText(std::string name, const std::string& text) : name_(std::move(name)) {
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    // Counts blank and comment lines too, so messages give the line as an editor shows it.
    ++number;
    const size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.erase(hash);
    while (!raw.empty() && std::isspace(static_cast<unsigned char>(raw.back()))) raw.pop_back();
    std::vector<std::string> words = split_words(raw);
    // Lines that are kept have at least one word; the parsers read words[0] without a check.
    if (words.empty()) continue;
    lines_.push_back({number, raw, std::move(words)});
  }
}

void SourceText::fail(const SourceLine& line, const std::string& message) const {
  throw BuildError(name_ + ":" + std::to_string(line.number) + ": " + message);
}

void SourceText::fail(const std::string& message) const { throw BuildError(name_ + ": " + message); }

long SourceText::integer(const SourceLine& line, const std::string& word, long min, long max) const {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(word.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so '12x' leaves end on the x. An empty word
  // would pass as 0, hence its own test. errno, cleared above, reports overflow.
  if (word.empty() || *end != '\0' || errno != 0) fail(line, "'" + word + "' is not a whole number");
  if (v < min || v > max) {
    fail(line, "'" + word + "' is outside " + std::to_string(min) + " to " + std::to_string(max));
  }
  return v;
}

double SourceText::real(const SourceLine& line, const std::string& word) const {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(word.c_str(), &end);
  // strtod also reads 'inf' and 'nan', which isfinite turns down.
  if (word.empty() || *end != '\0' || errno != 0 || !std::isfinite(v)) {
    fail(line, "'" + word + "' is not a number");
  }
  return v;
}

std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError(path + ": cannot be read: " + std::strerror(errno));
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  pc::ReplacingFile out(path);
  if (!out.is_open()) throw BuildError(path + ": cannot be created: " + std::strerror(errno));
  // A failed write skips commit().
  if (!out.write(bytes.data(), bytes.size()) || !out.commit()) {
    throw BuildError(path + ": cannot be written: " + std::strerror(errno));
  }
}

}  // namespace assets
