/*
 * Reads a compiled gettext catalog into memory and answers lookups by original text. load takes in
 * the whole file, learns the byte order from the magic number, checks the header and then copies
 * each pair of strings through bounds-checked reads. The pairs gather in a local map that replaces
 * the member at the very end, so a failed load changes nothing that find returns.
 */
#include "wormpit/runtime/message_catalog.h"

#include <cstdint>
#include <cstdio>

#include "wormpit/pc/files.h"

namespace pc {

namespace {

constexpr uint32_t kMagic = 0x950412DE;
constexpr uint32_t kSwappedMagic = 0xDE120495;
constexpr size_t kHeaderSize = 28;

// The catalog's words, in the byte order its magic number shows.
class CatalogBytes {
 public:
  // Keeps a reference to `bytes`, which must outlive this object and stay unchanged.
  CatalogBytes(const std::string& bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

  bool word(size_t at, uint32_t& value) const {
    // Testing `at` first keeps the subtraction from wrapping below zero. In 28 bytes a word at 24
    // fits and one at 25 does not.
    if (at > bytes_.size() || bytes_.size() - at < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      // Builds the value by shifts, whatever the machine's own byte order. Bytes 95 04 12 DE read
      // plainly give kSwappedMagic; read swapped, from byte 3 down, they give kMagic.
      const uint32_t byte = static_cast<uint8_t>(bytes_[at + static_cast<size_t>(swapped_ ? 3 - i : i)]);
      value |= byte << (8 * i);
    }
    return true;
  }

  // String `index` of the table at `table`: its bytes up to the first zero (a plural's
  // first form; the rest of the entry is the other forms).
  bool string(uint32_t table, uint32_t index, std::string& text) const {
    uint32_t length = 0, offset = 0;
    // An entry is 8 bytes, the length and then the offset from the start of the file: index 3 of a
    // table at 28 has its length at 52 and its offset at 56.
    const size_t entry = table + static_cast<size_t>(index) * 8;
    if (!word(entry, length) || !word(entry + 4, offset)) return false;
    if (offset > bytes_.size() || bytes_.size() - offset < length) return false;
    text.assign(bytes_, offset, length);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return true;
  }

 private:
  const std::string& bytes_;
  bool swapped_;
};

}  // namespace

bool MessageCatalog::load(const std::string& path, std::string& error) {
  std::FILE* file = open_input(path);
  if (!file) {
    error = path + ": no such catalog";
    return false;
  }
  std::string bytes;
  char buffer[8192];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
  // fread returns 0 both at the end and on an error, so the stream is asked before it is closed.
  const bool unread = std::ferror(file) != 0;
  std::fclose(file);
  if (unread) {
    error = path + ": cannot read the catalog";
    return false;
  }
  uint32_t magic = 0;
  if (!CatalogBytes(bytes, false).word(0, magic) || (magic != kMagic && magic != kSwappedMagic)) {
    error = path + ": not a compiled message catalog";
    return false;
  }
  const CatalogBytes catalog(bytes, magic == kSwappedMagic);
  uint32_t revision = 0, count = 0, originals = 0, translations = 0;
  if (bytes.size() < kHeaderSize || !catalog.word(4, revision) || !catalog.word(8, count) ||
      !catalog.word(12, originals) || !catalog.word(16, translations)) {
    error = path + ": the catalog is cut short in its header";
    return false;
  }
  // The upper 16 bits are the major revision, and 0 and 1 pass. The lower half is ignored:
  // 0x00010002 is accepted as 1.
  if (revision >> 16 > 1) {
    error = path + ": catalog revision " + std::to_string(revision >> 16) + " is not one this program reads";
    return false;
  }
  std::unordered_map<std::string, std::string> read;
  for (uint32_t i = 0; i < count; ++i) {
    std::string original, translation;
    if (!catalog.string(originals, i, original) || !catalog.string(translations, i, translation)) {
      error = path + ": the catalog is cut short at its message " + std::to_string(i + 1) + " of " +
              std::to_string(count);
      return false;
    }
    // The empty original is the catalog's header (its charset, its translator), no message.
    if (!original.empty() && !translation.empty()) read.emplace(std::move(original), std::move(translation));
  }
  translations_ = std::move(read);
  return true;
}

// The pointer leads into the map and is good until the next successful load replaces it.
const std::string* MessageCatalog::find(const std::string& original) const {
  const auto it = translations_.find(original);
  return it == translations_.end() ? nullptr : &it->second;
}

std::string catalog_path(const std::string& locale_dir, const std::string& language, const std::string& domain) {
  return locale_dir + "/" + language + "/LC_MESSAGES/" + domain + ".mo";
}

}  // namespace pc
