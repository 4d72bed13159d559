// The compiled message catalogs: read in either byte order, the header entry and a plural's
// other forms left out, and every kind of bad file refused with its name and the reason.
#include "wormpit/runtime/message_catalog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds compiled catalogs byte by byte in memory, writes them to a folder of the test's own
// process and loads them with pc::MessageCatalog, checking either the lookups or the exact error
// text. The bad files are mostly made by cutting or patching a good one, so the offsets used there
// depend on the layout built here.
std::string word(uint32_t value, bool big_endian) {
  std::string bytes(4, '\0');
  // Byte i, counted from the least significant, goes to place i, or to 3 - i for big-endian: 28
  // becomes 1C 00 00 00 or 00 00 00 1C.
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(big_endian ? 3 - i : i)] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// A catalog as msgfmt lays it out: the header, the two tables, then the strings.
std::string catalog(const std::vector<std::pair<std::string, std::string>>& messages, bool big_endian = false) {
  const uint32_t count = static_cast<uint32_t>(messages.size());
  // The header is seven 4-byte words, hence 28, and a table entry is 8 bytes, length then offset.
  // Four messages put the translation table at 60 and the strings at 92.
  const uint32_t originals = 28, translations = originals + 8 * count;
  std::string tables, strings;
  uint32_t at = translations + 8 * count;
  std::string original_table, translation_table;
  // The originals go first and the translations second, with one running offset across both
  // passes; the final concatenation must keep the strings in this order.
  for (int side = 0; side < 2; ++side) {
    for (const auto& [original, translation] : messages) {
      const std::string& text = side == 0 ? original : translation;
      (side == 0 ? original_table : translation_table) +=
          word(static_cast<uint32_t>(text.size()), big_endian) + word(at, big_endian);
      strings += text + '\0';
      // The stored length leaves out the closing NUL but the offset must count it: "One" has
      // length 3 and takes 4 bytes.
      at += static_cast<uint32_t>(text.size() + 1);
    }
  }
  // The first word is the format's magic number, whose byte order tells a reader how to read the
  // rest. The last two header words are 0 because there is no hash table.
  return word(0x950412DE, big_endian) + word(0, big_endian) + word(count, big_endian) + word(originals, big_endian) +
         word(translations, big_endian) + word(0, big_endian) + word(0, big_endian) + original_table +
         translation_table + strings;
}

class MessageCatalogTest : public ::testing::Test {
 protected:
  MessageCatalogTest() : dir_(fs::temp_directory_path() / ("catalog_test_" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~MessageCatalogTest() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before the path is handed to a loader.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  fs::path dir_;
};

TEST_F(MessageCatalogTest, MessagesAreFoundInEitherByteOrder) {
  const std::vector<std::pair<std::string, std::string>> messages = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},  // the header: no message
      {"혼자", "One"},
      {"둘이서", ""},  // not translated yet
      {std::string("a worm\0worms", 12), std::string("a worm\0worms", 12)},
  };
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    pc::MessageCatalog texts;
    std::string error;
    ASSERT_TRUE(texts.load(write("en.mo", catalog(messages, big_endian)), error)) << error;
    ASSERT_NE(texts.find("혼자"), nullptr);
    EXPECT_EQ(*texts.find("혼자"), "One");
    EXPECT_EQ(texts.find(""), nullptr);
    EXPECT_EQ(texts.find("둘이서"), nullptr);
    EXPECT_EQ(texts.find("파랑"), nullptr);
    // The stored original holds singular and plural with a NUL between, 12 bytes; the lookup goes
    // by the part before it.
    ASSERT_NE(texts.find("a worm"), nullptr);
    EXPECT_EQ(*texts.find("a worm"), "a worm");
  }
}

TEST_F(MessageCatalogTest, ABadFileIsRefusedWithItsNameAndTheCatalogKept) {
  const std::string good = catalog({{"혼자", "One"}});
  std::string newer = good;
  // Bytes 4 to 7 hold the revision, with the major number in the upper half, so 2 << 16 is
  // revision 2.
  newer.replace(4, 4, word(2u << 16, false));
  std::string pointing_past_the_end = good;
  // The one original's entry fills bytes 28 to 35 and the translation's length 36 to 39, so its
  // offset is at 40. The 40-byte cut below ends just before that offset.
  pointing_past_the_end.replace(28 + 12, 4, word(100000, false));  // the translation's offset
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  for (const Case& c : {
           Case{"text.mo", "msgid \"x\"\nmsgstr \"y\"\n", "not a compiled message catalog"},
           Case{"empty.mo", "", "not a compiled message catalog"},
           Case{"header.mo", good.substr(0, 20), "the catalog is cut short in its header"},
           Case{"newer.mo", newer, "catalog revision 2 is not one this program reads"},
           Case{"tables.mo", good.substr(0, 40), "the catalog is cut short at its message 1 of 1"},
           Case{"strings.mo", pointing_past_the_end, "the catalog is cut short at its message 1 of 1"},
       }) {
    SCOPED_TRACE(c.name);
    pc::MessageCatalog texts;
    std::string error;
    // A good load comes first so that the lookup after the failed one can show the earlier
    // messages survived.
    ASSERT_TRUE(texts.load(write("good.mo", good), error)) << error;
    const std::string path = write(c.name, c.bytes);
    EXPECT_FALSE(texts.load(path, error));
    EXPECT_EQ(error, path + ": " + c.reason);
    ASSERT_NE(texts.find("혼자"), nullptr) << "the catalog read before is kept";
  }
  pc::MessageCatalog texts;
  std::string error;
  const std::string missing = (dir_ / "missing.mo").string();
  EXPECT_FALSE(texts.load(missing, error));
  EXPECT_EQ(error, missing + ": no such catalog");
  EXPECT_TRUE(texts.empty());
}

TEST(CatalogPathTest, TheCatalogLiesWhereGettextPutsIt) {
  EXPECT_EQ(pc::catalog_path("/usr/share/locale", "en", "wormpit"), "/usr/share/locale/en/LC_MESSAGES/wormpit.mo");
}

}  // namespace
