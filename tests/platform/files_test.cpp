// Names looked up without regard to case, whole-or-nothing writes, sorted directory searches.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <vector>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>

#include "wormpit/pc/files.h"

namespace {

namespace fs = std::filesystem;

// Runs the file services against real files in a scratch directory that is made current, so the
// tests can use short relative names. They follow a name from its lookup without regard to case,
// through opening or checking it, to a save that stays in a temporary file until commit() puts it
// in place of the target. The Trash tests build on the same directory and point XDG_DATA_HOME at a
// place of their own. The current directory and the environment belong to the whole process, so
// each test must put them back, and two tests cannot run at once in one process.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart; the removal clears what an
    // earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("wormpit-files-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Saved before the change, since TearDown has to go back there.
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The scratch directory is left before it is deleted, so the process never stands in a
    // directory that is gone.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // when this returns.
  static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
  // A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
  // comparison.
  static std::string read(const std::string& name) {
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir_, old_;
};

TEST_F(FilesTest, ExistingNameKeepsItsOwnCase) {
  write("ru.pal", "old");
  EXPECT_EQ(pc::resolve_name("ru.PAL"), "ru.pal");
  EXPECT_EQ(pc::resolve_name("RU.Pal"), "ru.pal");
  // A name that matches nothing comes back unchanged, so a new file gets the case it was asked
  // for.
  EXPECT_EQ(pc::resolve_name("NEW.KOL"), "NEW.KOL");
  fs::create_directory("Sub");
  write("Sub/Tile.kol", "x");
  EXPECT_EQ(pc::resolve_name("Sub/TILE.KOL"), "Sub/Tile.kol");
  // open_file() does the lookup itself; the caller need not resolve the name first.
  std::FILE* f = pc::open_file("RU.PAL", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
}

TEST_F(FilesTest, ReplacingFileKeepsTheOldFileUntilCommitted) {
  write("ru.kol", "old contents");
  {
    pc::ReplacingFile out("ru.KOL");
    ASSERT_TRUE(out.is_open());
    out.write("new", 3);
    // What has been written so far must not be visible under the target's name.
    EXPECT_EQ(read("ru.kol"), "old contents");
  }  // not committed
  EXPECT_EQ(read("ru.kol"), "old contents");
  {
    pc::ReplacingFile out("ru.KOL");
    out.write("new", 3);
    EXPECT_TRUE(out.commit());
  }
  EXPECT_EQ(read("ru.kol"), "new");
  // Where the file system ignores case both names exist and are one file; elsewhere the upper-case
  // name must not exist, or the save made a second file instead of replacing the first.
  EXPECT_FALSE(fs::exists("ru.KOL") && !fs::equivalent("ru.KOL", "ru.kol"));
  int entries = 0;
  for (const auto& e : fs::directory_iterator(".")) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);  // no temporary left behind
  pc::ReplacingFile nowhere("no-such-dir/x.kol");
  EXPECT_FALSE(nowhere.is_open());
  // A caller that looks only at the result of commit() still learns that the file could not be
  // opened.
  EXPECT_FALSE(nowhere.commit());
}

// Putting a new file in place of the old one would by itself give it a fresh mode and owner and
// turn a link into a plain file, so each of these is checked after a commit.
TEST_F(FilesTest, ReplacingFileKeepsTheModeAndWritesThroughALink) {
  write("secret.kol", "old");
  ASSERT_EQ(::chmod("secret.kol", 0600), 0);
  // Another owner is kept where the system permits the change (as the superuser).
  const bool may_chown = ::geteuid() == 0;
  if (may_chown) {
    // These ids differ from the superuser's 0, so a file made anew without the change of owner
    // would be noticed.
    ASSERT_EQ(::chown("secret.kol", 12345, 23456), 0);
  }
  fs::create_directory("real");
  write("real/target.pal", "old");
  fs::create_symlink("real/target.pal", "link.pal");
  for (const char* name : {"secret.kol", "link.pal"}) {
    pc::ReplacingFile out(name);
    ASSERT_TRUE(out.write("new", 3));
    ASSERT_TRUE(out.commit()) << name << ": " << out.failure();
  }
  struct stat st;
  ASSERT_EQ(::stat("secret.kol", &st), 0);
  // The mask takes in the set-id and sticky bits besides the nine permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (may_chown) {
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
  }
  EXPECT_EQ(read("secret.kol"), "new");
  EXPECT_TRUE(fs::is_symlink("link.pal"));
  EXPECT_EQ(read("real/target.pal"), "new");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("real")) ++entries;
  EXPECT_EQ(entries, 1);  // the temporary was made beside the target and is gone
}

TEST_F(FilesTest, ReplacingFileTakesTheLongestNameTheSystemDoes) {
  // With the four characters of ".KOL" the name has exactly NAME_MAX characters. A temporary name
  // that merely added a suffix to it would be too long for the system, so the save works only if
  // that name is kept short.
  const std::string longest(NAME_MAX - 4, 'n');
  pc::ReplacingFile out(longest + ".KOL");
  ASSERT_TRUE(out.is_open()) << out.failure();
  ASSERT_TRUE(out.write("x", 1));
  EXPECT_TRUE(out.commit()) << out.failure();
  EXPECT_EQ(read(longest + ".KOL"), "x");
}

// A target that is not a regular file is refused before anything is written, with the reason.
TEST_F(FilesTest, ReplacingFileRefusesADirectoryOrFifoAndSaysWhy) {
  fs::create_directory("OLD.png");
  ASSERT_EQ(::mkfifo("pipe.png", 0644), 0);
  std::string reason;
  EXPECT_FALSE(pc::check_writable("OLD.png", reason));
  EXPECT_EQ(reason, std::strerror(EISDIR));
  EXPECT_FALSE(pc::check_writable("pipe.png", reason));
  EXPECT_EQ(reason, "not a regular file (a device or a pipe)");
  EXPECT_FALSE(pc::check_writable("no-such-dir/x.png", reason));
  EXPECT_EQ(reason, std::strerror(ENOENT));
  EXPECT_TRUE(pc::check_writable("fine.png", reason)) << reason;
  // The check must not create the target it was asked about.
  EXPECT_FALSE(fs::exists("fine.png"));
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(".")) ++entries;
  EXPECT_EQ(entries, 2);  // the probe's temporary is gone
}

// A FIFO with no writer, a directory or a device is refused at once, never waited on or read.
TEST_F(FilesTest, InputsThatAreNotRegularFilesAreRefusedWithoutReading) {
  // Opening a FIFO for reading normally blocks until a writer comes, so a wrong open here would
  // hang the test.
  ASSERT_EQ(::mkfifo("A.PCX", 0644), 0);
  fs::create_directory("dir.pal");
  write("plain.pal", "x");
  struct Case {
    const char* name;
    int reason;
    const char* said;
  };
  // The first name is given in lower case and reported as "A.PCX": the message uses the name found
  // on disk.
  for (const Case& c : {Case{"a.pcx", ENOTSUP, "'A.PCX' is not a regular file"},
                        Case{"dir.pal", EISDIR, "'dir.pal' is a directory"},
                        Case{"/dev/zero", ENOTSUP, "'/dev/zero' is not a regular file"}}) {
    // Cleared so that a value left by the case before cannot pass for this one's reason.
    errno = 0;
    EXPECT_EQ(pc::open_file(c.name, "rb"), nullptr) << c.name;
    EXPECT_EQ(errno, c.reason) << c.name;
    std::string error;
    EXPECT_FALSE(pc::check_input(pc::resolve_name(c.name), error));
    EXPECT_EQ(error, c.said);
  }
  std::FILE* f = pc::open_file("PLAIN.PAL", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fgetc(f), 'x');
  std::fclose(f);
  std::string error;
  EXPECT_FALSE(pc::check_input("missing.pal", error));
  EXPECT_EQ(error, "cannot open 'missing.pal': " + std::string(std::strerror(ENOENT)));
}

// A file's modification time put back, as a leftover of a program killed a while ago.
void MakeOld(const fs::path& p) {
  // The access time is left as it is and the modification time set to 60 seconds ago.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60, 0}};
  // A failed assertion returns from this helper only; the calling test goes on.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory order is unspecified. Sorted by bytes, a target comes before its own temporaries, as
  // "p.pcx" before "p.pcx.tmp...".
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FilesTest, ASaveRemovesTheTemporariesAKilledSaveOfItsTargetLeft) {
  write("p.pcx", "old");
  // A save killed before its commit: its temporary stays, as SIGKILL leaves it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // SIGKILL gives the child no chance to run destructors, so ReplacingFile cannot clean up after
  // itself.
  if (child == 0) {
    pc::ReplacingFile out("p.pcx");
    out.write("cut", 3);
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Makes sure the child was ended by a signal and did not exit in an orderly way.
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> left = Entries(".");
  ASSERT_EQ(left.size(), 2u);
  const std::string killed = left[1];
  // rfind() with position 0 matches only at the start of the name.
  ASSERT_EQ(killed.rfind("p.pcx.tmp", 0), 0u) << killed;
  // Made old so that it looks like a leftover; a young temporary may belong to a save still going
  // on.
  MakeOld(killed);
  write("p.pcx.tmpmine01", "a name not of the pattern");
  write("q.pcx.tmpABCDEF", "another target's");
  // This one is old too, so its age cannot be what keeps it: it belongs to another target.
  MakeOld("q.pcx.tmpABCDEF");
  {
    pc::ReplacingFile running("p.pcx");  // a save at work: locked, and kept
    ASSERT_TRUE(running.is_open());
    const std::vector<std::string> now = Entries(".");
    const auto temp = std::find_if(now.begin(), now.end(), [&](const std::string& n) {
      return n.rfind("p.pcx.tmp", 0) == 0 && n != "p.pcx.tmpmine01";
    });
    ASSERT_NE(temp, now.end());
    // With its age taken away as a reason, only the lock of the running save protects this
    // temporary.
    MakeOld(*temp);
    // A second save of the same target starts and commits while the first is still open. The first
    // must still be able to finish, and as it commits last its "newer" is what remains.
    pc::ReplacingFile next("p.pcx");
    ASSERT_TRUE(next.write("new", 3));
    ASSERT_TRUE(next.commit());
    ASSERT_TRUE(running.write("newer", 5));
    EXPECT_TRUE(running.commit());
  }
  EXPECT_EQ(read("p.pcx"), "newer");
  EXPECT_EQ(Entries("."), (std::vector<std::string>{"p.pcx", "p.pcx.tmpmine01", "q.pcx.tmpABCDEF"}));
}

TEST_F(FilesTest, MasksMatchAsOnDos) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  // "*.*" also takes a name without a dot, while "*.KOL" needs the dot and the whole extension. A
  // question mark stands for one character here, so "R?.*" takes "ru.pal" but not "rub.pal", and
  // "*" runs across several dots.
  for (const Case& c : {Case{"*.*", "README", true}, Case{"*.*", "a.b", true}, Case{"*.KOL", "ru.kol", true},
                        Case{"*.KOL", "ru.kolx", false}, Case{"*.KOL", "rukol", false}, Case{"R?.*", "ru.pal", true},
                        Case{"R?.*", "rub.pal", false}, Case{"*.PCX", "A Long Picture Name.pcx", true},
                        Case{"TI*.V?C", "ting.voc", true}, Case{"*", "anything.at.all", true}}) {
    EXPECT_EQ(pc::mask_matches(c.mask, c.name), c.match) << c.mask << " " << c.name;
  }
}

TEST_F(FilesTest, SearchGivesDotsFirstThenNamesSortedWithoutCase) {
  write("b.kol", "");
  write("A.KOL", "");
  write("c.pcx", "");
  write("A very long sprite name.kol", "");
  fs::create_directory("sub");
  std::vector<std::string> names;
  for (const auto& e : pc::find_files("", "*.*")) names.push_back(e.name);
  // "A very long..." comes before "A.KOL" because a space sorts before a dot.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A very long sprite name.kol", "A.KOL", "b.kol",
                                             "c.pcx", "sub"}));
  names.clear();
  // The dot entries and directories have to match the mask like files, so they drop out here.
  for (const auto& e : pc::find_files("", "*.KOL")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A very long sprite name.kol", "A.KOL", "b.kol"}));
}

// The Trash under a data home of the test's own.
class TrashTest : public FilesTest {
 protected:
  void SetUp() override {
    // The base goes first because the data home lies inside the directory it makes.
    FilesTest::SetUp();
    const char* old = std::getenv("XDG_DATA_HOME");
    had_ = old != nullptr;
    // The text is copied before the variable is changed, as setenv() may invalidate the pointer
    // getenv() returned. had_ tells a variable that was unset from one that was empty.
    if (had_) old_data_ = old;
    use_data_home(dir_ / "data");
  }
  void TearDown() override {
    if (had_) {
      ::setenv("XDG_DATA_HOME", old_data_.c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    if (!shm_.empty()) fs::remove_all(shm_);
    FilesTest::TearDown();
  }
  // Sets the member and the variable together, so that trash() looks where trash_file() puts
  // things. A test may call it again between two moves.
  void use_data_home(const fs::path& home) {
    data_ = home;
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  }
  fs::path trash() const { return data_ / "Trash"; }
  // The original path and the deletion date an info file records.
  void expect_info(const std::string& trashed, const std::string& path) const {
    const std::string info = read((trash() / "info" / (trashed + ".trashinfo")).string());
    // The whole file must match, so these three lines have to be all of it. The path becomes part
    // of the pattern and must be given as the file spells it, with escapes such as %20.
    EXPECT_TRUE(std::regex_match(info, std::regex("\\[Trash Info\\]\nPath=" + path +
                                                  "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << info;
  }
  // shm_ stays empty unless a test makes a directory outside dir_, which TearDown then has to
  // remove separately.
  fs::path data_, shm_;
  std::string old_data_;
  bool had_ = false;
};

TEST_F(TrashTest, AFileGoesToTheTrashWithItsPathAndDateAndNamesNeverClash) {
  write("ru.map", "first");
  ASSERT_EQ(pc::trash_file("RU.MAP"), 0);
  EXPECT_FALSE(fs::exists("ru.map"));
  EXPECT_EQ(read((trash() / "files" / "ru.map").string()), "first");
  expect_info("ru.map", dir_.string() + "/ru.map");
  // The info directory is open to its owner alone, mode 0700.
  EXPECT_EQ(fs::status(trash() / "info").permissions() & fs::perms::all, fs::perms::owner_all);

  // A second file of that name keeps the first one in the Trash; odd bytes are escaped.
  write("ru.map", "second");
  write("a b%.kol", "third");
  ASSERT_EQ(pc::trash_file("ru.map"), 0);
  ASSERT_EQ(pc::trash_file("a b%.kol"), 0);
  EXPECT_EQ(read((trash() / "files" / "ru.map").string()), "first");
  // The number goes before the extension, so the file keeps its type.
  EXPECT_EQ(read((trash() / "files" / "ru.2.map").string()), "second");
  expect_info("ru.2.map", dir_.string() + "/ru.map");
  // In the recorded path a space becomes %20 and the percent sign %25; the names in the Trash
  // itself keep the raw characters.
  expect_info("a b%.kol", dir_.string() + "/a%20b%25.kol");
}

TEST_F(TrashTest, NothingIsDeletedWhenTheTrashCannotTakeTheFile) {
  write("keep.kol", "kept");
  fs::create_directory("sub");
  // A data home that is a file: no Trash can be made in it.
  write("not-a-directory", "");
  use_data_home(dir_ / "not-a-directory");
  // A directory cannot be made below a regular file, so the move fails with ENOTDIR and the source
  // has to stay readable.
  EXPECT_EQ(pc::trash_file("keep.kol"), -1);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(read("keep.kol"), "kept");
  use_data_home(dir_ / "data");
  EXPECT_EQ(pc::trash_file("sub"), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(pc::trash_file("missing.kol"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(fs::exists("sub"));
}

TEST_F(TrashTest, AMoveKilledHalfwayIsTakenUpByTheNext) {
  // What a kill during a copy to the Trash leaves: the info file written first, the cut copy
  // under its temporary name, and the file still where it was.
  ASSERT_TRUE(fs::create_directories(trash() / "files"));
  fs::create_directories(trash() / "info");
  write("big.pcx", "whole file");
  write((trash() / "info" / "big.pcx.trashinfo").string(), "[Trash Info]\n");
  write((trash() / "files" / "big.pcx.tmpAb12Cd").string(), "whole");
  // Both leftovers are made old, which sets them apart from a move still under way.
  MakeOld(trash() / "info" / "big.pcx.trashinfo");
  MakeOld(trash() / "files" / "big.pcx.tmpAb12Cd");
  // An info file another program has just written, its file not yet moved, is left alone.
  write("fresh.pcx", "x");
  write((trash() / "info" / "fresh.pcx.trashinfo").string(), "[Trash Info]\n");
  ASSERT_EQ(pc::trash_file("big.pcx"), 0);
  ASSERT_EQ(pc::trash_file("fresh.pcx"), 0);
  // The stale info file no longer reserves its name, so "big.pcx" goes in without a number and the
  // cut copy is gone. The fresh info file still holds "fresh.pcx", so that file gets the number 2.
  EXPECT_EQ(Entries(trash() / "files"), (std::vector<std::string>{"big.pcx", "fresh.2.pcx"}));
  EXPECT_EQ(read((trash() / "files" / "big.pcx").string()), "whole file");
  expect_info("big.pcx", dir_.string() + "/big.pcx");
  expect_info("fresh.2.pcx", dir_.string() + "/fresh.pcx");
}

TEST_F(TrashTest, ATrashOnAnotherFileSystemGetsAWholeCopy) {
  struct stat here, there;
  // On one file system a plain rename would do and no copy would be made, so the test is skipped
  // unless the device numbers differ.
  if (::stat(dir_.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  shm_ = fs::path("/dev/shm") / ("wormpit-trash-" + std::to_string(::getpid()));
  use_data_home(shm_);
  const std::string big(200000, 'x');
  write("big.pcx", big);
  // A rename keeps the mode, but a copy is a new file and has to be given it: 0640 here.
  fs::permissions("big.pcx", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(pc::trash_file("big.pcx"), 0);
  EXPECT_FALSE(fs::exists("big.pcx"));
  EXPECT_EQ(read((trash() / "files" / "big.pcx").string()), big);
  EXPECT_EQ(fs::status(trash() / "files" / "big.pcx").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  expect_info("big.pcx", dir_.string() + "/big.pcx");
}

}  // namespace
