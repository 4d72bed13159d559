// Reading the builder's text sources: lines without comments, split into words, and errors
// that name the file and the line.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace assets {

// A fault in a source file or in writing an output; the message names the file (and line).
struct BuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SourceLine {
  int number = 0;           // 1-based
  std::string text;         // with the comment removed, trailing blanks trimmed
  std::vector<std::string> words;
};

class SourceText {
 public:
  // Reads a file. Throws BuildError when it cannot be read.
  static SourceText load(const std::string& path);
  // From text in memory; `name` stands for the file in messages.
  SourceText(std::string name, const std::string& text);

  const std::string& name() const { return name_; }
  // The lines that hold anything but blanks and comments ('#' to the end of the line).
  const std::vector<SourceLine>& lines() const { return lines_; }

  [[noreturn]] void fail(const SourceLine& line, const std::string& message) const;
  [[noreturn]] void fail(const std::string& message) const;

  // Numbers in words, with the line for the message on bad input.
  long integer(const SourceLine& line, const std::string& word, long min, long max) const;
  double real(const SourceLine& line, const std::string& word) const;

 private:
  std::string name_;
  std::vector<SourceLine> lines_;
};

// Splits on blanks.
std::vector<std::string> split_words(const std::string& text);

// Reads a whole file as bytes. Throws BuildError.
std::vector<unsigned char> read_file(const std::string& path);
// Writes a whole file through a temporary file that replaces the target when complete.
void write_file(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace assets
