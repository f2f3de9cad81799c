/*
 * Checks how DOS-style file names and file operations map onto the host file system: wildcard
 * matching, finding names whatever their case, text and binary modes, replacement on close, drives
 * and directory searches. Nearly all tests start with a ScratchDirectory, which becomes the
 * current directory, so relative names land there and nothing leaks into the next test. Drive
 * letters come from QUORVEX_DRIVE_ environment variables that a ScopedVariable sets and restores.
 * A save goes through dos_create, writes to stream() and close(), and close() is what changes the
 * target and reports the outcome. The current drive, the write limit and the kind of temporary are
 * process-wide settings, so tests that change them also put them back.
 */
#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/pc.h"
#include "tests/files/file_helpers.h"

namespace {

namespace fs = std::filesystem;
using files_test::read_file;
using files_test::ScopedVariable;
using files_test::ScratchDirectory;
using files_test::write_file;

// Collects the names in the order the search delivers them, which lets the tests check sorting
// too. `status`, when given, receives the result of the first call: 0 if something was found,
// otherwise the error code.
std::vector<std::string> search(std::string_view pattern, std::int16_t* status = nullptr) {
  std::vector<std::string> names;
  DosFindData found;
  std::int16_t result = dos_find_first(pattern, &found);
  // Taken before the loop, because the loop runs until `result` is an error code and would hide a
  // successful start.
  if (status != nullptr) {
    *status = result;
  }
  for (; result == 0; result = dos_find_next(&found)) {
    names.push_back(found.name);
  }
  return names;
}

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// Case is ignored and the extension begins at the last full stop, so "*.VNT" refuses
// "archive.vnt.gz". A name without a full stop has an empty extension: "*.*" and "*." take "WORK",
// while "*" alone refuses "WORK.VNT". In "W?K" against "WK" the "?" uses up the K, which leaves
// nothing for the pattern's own K.
TEST(DosFiles, WildcardsFollowTheRulesOfShortNames) {
  const MatchCase cases[] = {
      {"*.VNT", "work.vnt", true},
      {"*.VNT", "WORK.VNTX", false},
      {"*.VNT", "WORK", false},
      {"*.*", "WORK", true},
      {"*.*", "archive.tar.gz", true},
      {"*", "WORK", true},
      {"*", "WORK.VNT", false},
      {"*.", "WORK", true},
      {"*.", "WORK.C", false},
      {"W?RK.*", "wark.dat", true},
      {"WORK?.DAT", "WORK.DAT", true},  // "?" also matches the end of a part
      {"WORK?.DAT", "WORKS.DAT", true},
      {"WORK?.DAT", "WORKSS.DAT", false},
      {"W?K", "WK", false},
      {"A*B.TXT", "AXYZ.TXT", true},  // "*" takes the rest of its part
      {"*.T?T", "notes.txt", true},
      {"*.T?", "notes.t", true},
      {"REPORT*.VNT", "Report-2024-final.vnt", true},
      {"*.VNT", "archive.vnt.gz", false},
      {"WORK.VNT", "work.VNT", true},
      {"WORK.VNT", "work.vn", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(dos_name_matches(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

// Parts that exist take their spelling from the disk, parts that don't keep the spelling given,
// and a drive letter of either case becomes its variable's directory. For
// "x:\data\..\..\DATA\.\work.vnt" the first ".." returns to the drive's root, the second stays
// there, and DATA and work.vnt are then found as Data and Work.VNT.
TEST(DosFiles, NamesFindExistingPartsWhateverTheirCase) {
  const ScratchDirectory scratch;
  // Mixed case on the disk differs from every spelling in the table, so a match shows that the
  // result came from the directory and not from the input.
  fs::create_directory("Data");
  write_file("Data/Work.VNT", "x");
  const ScopedVariable drive_x("QUORVEX_DRIVE_X", scratch.path().string());
  // Unset explicitly, so that a value in the environment of whoever runs the test can't give drive
  // Y a directory.
  const ScopedVariable drive_y("QUORVEX_DRIVE_Y", std::nullopt);
  const std::string x = scratch.path().string();
  const struct {
    const char* name;
    std::optional<std::string> path;
  } cases[] = {
      {"data\\work.vnt", "Data/Work.VNT"},
      {"DATA/WORK.VNT", "Data/Work.VNT"},
      {"data\\\\new.vnt", "Data/new.vnt"},
      {"nowhere\\work.vnt", "nowhere/work.vnt"},
      {"x:\\data\\work.vnt", x + "/Data/Work.VNT"},
      {"X:data/WORK.vnt", x + "/Data/Work.VNT"},
      {"X:", x},
      {"\\", "/"},
      {"\\tmp", "/tmp"},
      {"data\\", "Data/"},
      {"y:work.vnt", std::nullopt},  // no variable for the drive
      {"1:work.vnt", std::nullopt},
      {"", std::nullopt},
      // ".." never leaves a drive's directory, nor the root; above the
      // current directory it goes on.
      {"X:..\\..\\escaped.vnt", x + "/escaped.vnt"},
      {"x:\\data\\..\\..\\DATA\\.\\work.vnt", x + "/Data/Work.VNT"},
      {"X:..", x},
      {"\\..\\tmp", "/tmp"},
      {"data\\..\\..\\up.vnt", "../up.vnt"},
      {"..\\..\\data", "../../data"},
      // Not names of files: wildcards anywhere, a file name that begins
      // with a full stop (an empty name before its extension).
      {"zzz.*", std::nullopt},
      {"da?a\\work.vnt", std::nullopt},
      {".VNT", std::nullopt},
      {"data\\.VNT", std::nullopt},
      {"X:.hidden", std::nullopt},
      {".\\data\\work.vnt", "Data/Work.VNT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_resolve_path(c.name), c.path) << c.name;
  }
}

// Text mode turns each LF into CR LF on writing. On reading it drops a CR only directly before an
// LF and stops at Ctrl+Z (0x1A). Binary mode passes every byte through both ways.
TEST(DosFiles, TextModeWritesCrLfAndReadsEitherLineEndUpToCtrlZ) {
  const ScratchDirectory scratch;
  DosFile text = dos_create("TEXT.TXT", DosFileMode::kText);
  ASSERT_TRUE(text.is_open());
  std::fputs("one\ntwo\n", text.stream());
  ASSERT_EQ(text.close(), 0);
  EXPECT_EQ(read_file("TEXT.TXT"), "one\r\ntwo\r\n");

  DosFile binary = dos_create("DATA.BIN", DosFileMode::kBinary);
  ASSERT_TRUE(binary.is_open());
  std::fputs("one\ntwo\r\n\x1a", binary.stream());
  ASSERT_EQ(binary.close(), 0);
  EXPECT_EQ(read_file("DATA.BIN"), "one\ntwo\r\n\x1a");

  // Holds a CR LF, a bare LF, a bare CR, a doubled CR before an LF, and text after Ctrl+Z. Of
  // "\r\r\n" the text reader keeps the first CR, giving "\r\n". The escape \x1a ends where it
  // should because the following "h" is no hexadecimal digit.
  write_file("MIXED.TXT", "a\r\nb\nc\rd\r\r\n\x1ahidden\n");
  const auto read_all = [](const char* name, DosFileMode mode) {
    // Opened in lower case although the file is MIXED.TXT, so reading looks names up without
    // regard to case as well.
    DosFile file = dos_open_read(name, mode);
    EXPECT_TRUE(file.is_open()) << name;
    std::string text;
    // An ASSERT can't be used in a lambda that returns a value, so the loop tests is_open() itself
    // and reads nothing when the open failed. `c` is an int to keep EOF apart from the byte 0xFF.
    for (int c = 0; file.is_open() && (c = std::getc(file.stream())) != EOF;) {
      text += static_cast<char>(c);
    }
    return text;
  };
  EXPECT_EQ(read_all("mixed.txt", DosFileMode::kText), "a\nb\nc\rd\r\n");
  EXPECT_EQ(read_all("mixed.txt", DosFileMode::kBinary), "a\r\nb\nc\rd\r\r\n\x1ahidden\n");
}

// The existing entry keeps its spelling and its permissions; only its content changes, and only at
// close().
TEST(DosFiles, SavingReplacesTheFileThatExistsInAnotherCase) {
  const ScratchDirectory scratch;
  write_file("work.vnt", "an older and longer content");
  // A mode that a newly created file would not commonly get, so finding it again after the save
  // shows that it was carried over.
  ASSERT_EQ(chmod("work.vnt", 0640), 0);
  DosFile file = dos_create("WORK.VNT", DosFileMode::kBinary);
  ASSERT_TRUE(file.is_open());
  std::fputs("new", file.stream());
  // Nothing reaches the disk before the close, not even a temporary.
  EXPECT_EQ(read_file("work.vnt"), "an older and longer content");
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"work.vnt"});
  ASSERT_EQ(file.close(), 0);
  // Still one entry in lower case: a second file named WORK.VNT beside it would be a different
  // file on a case-sensitive system.
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"work.vnt"});
  EXPECT_EQ(read_file("work.vnt"), "new");
  EXPECT_EQ(fs::status("work.vnt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Renaming a new file onto the link's own name would turn the link into a regular file and leave
// real.vnt old, so the save has to resolve the link first.
TEST(DosFiles, SavingThroughALinkReplacesTheFileItNames) {
  const ScratchDirectory scratch;
  write_file("real.vnt", "old");
  fs::create_symlink("real.vnt", "link.vnt");
  DosFile file = dos_create("LINK.VNT", DosFileMode::kBinary);
  ASSERT_TRUE(file.is_open());
  std::fputs("new", file.stream());
  ASSERT_EQ(file.close(), 0);
  EXPECT_TRUE(fs::is_symlink("link.vnt"));
  EXPECT_EQ(read_file("real.vnt"), "new");
}

// chain.vnt leads to link.vnt, which leads to real/new.vnt, a file that does not exist yet. The
// save creates that last file and leaves both links as they are.
TEST(DosFiles, SavingThroughADanglingLinkCreatesTheFileItNames) {
  const ScratchDirectory scratch;
  fs::create_directory("real");
  fs::create_symlink("real/new.vnt", "link.vnt");
  fs::create_symlink("link.vnt", "chain.vnt");
  fs::create_symlink("missing/new.vnt", "nowhere.vnt");
  DosFile file = dos_create("CHAIN.VNT", DosFileMode::kBinary);
  ASSERT_TRUE(file.is_open());
  std::fputs("new", file.stream());
  ASSERT_EQ(file.close(), DOS_CLOSE_OK);
  EXPECT_TRUE(fs::is_symlink("link.vnt"));
  EXPECT_TRUE(fs::is_symlink("chain.vnt"));
  EXPECT_EQ(read_file("real/new.vnt"), "new");
  // The link's target lies in a directory that does not exist, so the failure already shows when
  // the file is opened for writing, not first at close().
  EXPECT_FALSE(dos_create("nowhere.vnt", DosFileMode::kBinary).is_open());
  EXPECT_TRUE(fs::is_symlink("nowhere.vnt"));
}

// Runs once for each way of keeping the unfinished data, since both must leave the target and the
// directory listing unchanged when a save is dropped or fails.
TEST(DosFiles, AFileThatIsNotWrittenWholeLeavesTheTargetAsItWas) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
    // Made inside the loop, so the second pass starts from an empty directory and not from the
    // files the first one saved.
    const ScratchDirectory scratch;
    dos_files_use_named_temporaries(named);
    write_file("KEEP.VNT", "kept");
    {
      // Goes out of scope without close(), which discards what was written instead of saving it.
      DosFile dropped = dos_create("KEEP.VNT", DosFileMode::kText);
      ASSERT_TRUE(dropped.is_open());
      std::fputs("never closed", dropped.stream());
    }
    {
      // Declared before the file, so it is destroyed after it and the limit still holds while the
      // failed file is cleaned up.
      const files_test::FailingWrites full_disk(5);
      DosFile failing = dos_create("KEEP.VNT", DosFileMode::kText);
      ASSERT_TRUE(failing.is_open());
      // In text mode this is 22 bytes, 21 plus the added CR, against a limit of 5. The status is
      // DOS_CLOSE_FAILED and not DOS_CLOSE_PARTIAL because the target itself was never touched.
      std::fputs("more than five bytes\n", failing.stream());
      EXPECT_EQ(failing.close(), DOS_CLOSE_FAILED);
    }
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"KEEP.VNT"});
    EXPECT_EQ(read_file("KEEP.VNT"), "kept");
    // The same file written whole, and a new one.
    for (const char* name : {"keep.vnt", "NEW.VNT"}) {
      DosFile file = dos_create(name, DosFileMode::kText);
      ASSERT_TRUE(file.is_open());
      std::fputs("whole\n", file.stream());
      EXPECT_EQ(file.close(), DOS_CLOSE_OK);
    }
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"KEEP.VNT", "NEW.VNT"}));
    EXPECT_EQ(read_file("KEEP.VNT"), "whole\r\n");
    EXPECT_EQ(read_file("NEW.VNT"), "whole\r\n");
    dos_files_reset();
  }
}

// Replacing the file by a rename would give WORK.VNT a new inode and leave other-name.vnt with the
// old text. With more than one hard link the content is therefore written into the existing file,
// at the price that a failure midway can leave it mixed.
TEST(DosFiles, AFileWithSeveralLinksIsRewrittenInPlace) {
  const ScratchDirectory scratch;
  write_file("WORK.VNT", "the old work, longer than the new");
  fs::create_hard_link("WORK.VNT", "other-name.vnt");
  const auto inode = [](const char* name) {
    struct stat info {};
    stat(name, &info);
    return info.st_ino;
  };
  const ino_t before = inode("WORK.VNT");
  DosFile file = dos_create("work.vnt", DosFileMode::kBinary);
  ASSERT_TRUE(file.is_open());
  std::fputs("new work", file.stream());
  EXPECT_EQ(read_file("other-name.vnt"), "the old work, longer than the new");  // not yet
  ASSERT_EQ(file.close(), DOS_CLOSE_OK);
  EXPECT_EQ(inode("WORK.VNT"), before);
  // The new text is shorter than the old, so this also shows that the remainder of the old content
  // was cut off.
  EXPECT_EQ(read_file("other-name.vnt"), "new work");
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"WORK.VNT", "other-name.vnt"}));

  // Failing before the first byte changes nothing; failing midway says so.
  for (const auto& [limit, status, left] : {std::tuple{0, DOS_CLOSE_FAILED, "new work"},
                                            std::tuple{4, DOS_CLOSE_PARTIAL, "NEW work"}}) {
    // With limit 0 no byte is written, so "new work" stays and the status is DOS_CLOSE_FAILED.
    // With limit 4 the bytes "NEW " overwrite the first four, which gives "NEW work" and
    // DOS_CLOSE_PARTIAL. Both passes build on the "new work" saved above.
    const files_test::FailingWrites full_disk(limit);
    DosFile failing = dos_create("WORK.VNT", DosFileMode::kBinary);
    ASSERT_TRUE(failing.is_open());
    std::fputs("NEW WORK, longer than before", failing.stream());
    EXPECT_EQ(failing.close(), status) << limit;
    EXPECT_EQ(read_file("other-name.vnt"), left) << limit;
  }
}

// What a file that cannot be written or read is, said as such.
TEST(DosFiles, AFileThatCannotBeWrittenOrReadSaysWhy) {
  const ScratchDirectory scratch;
  // A link that names itself, so any path through it, "loop/x.png" included, can't be resolved.
  fs::create_symlink("loop", "loop");
  // An ordinary open of a FIFO waits for the other end. These opens must be refused without such a
  // wait, or the test would hang.
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  fs::create_symlink("fifo", "to-fifo");
  fs::create_symlink("/dev/null", "to-null");
  fs::create_directory("folder");
  // The messages name the link's target by its absolute path. The current directory is reported
  // free of symbolic links, which scratch.path() need not be if the temporary directory is reached
  // through one.
  const std::string here = fs::current_path().string();
  struct Case {
    const char* path;
    std::string writing;
    std::string reading;
  };
  const Case cases[] = {
      {"loop", "it is a loop of symbolic links", "it is a loop of symbolic links"},
      {"loop/x.png", "it is a loop of symbolic links", "it is a loop of symbolic links"},
      {"fifo", "it is a FIFO (named pipe)", "it is a FIFO (named pipe)"},
      {"to-fifo", "it is a symbolic link to " + here + "/fifo, a FIFO (named pipe)",
       "it is a symbolic link to " + here + "/fifo, a FIFO (named pipe)"},
      {"to-null", "it is a symbolic link to /dev/null, a device",
       "it is a symbolic link to /dev/null, a device"},
      {"folder", "it is a directory", "it is a directory"},
      {"missing/x.png", "No such file or directory", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const DosFile written = dos_create_path(c.path, DosFileMode::kBinary);
    EXPECT_FALSE(written.is_open());
    // The reason is read from the returned object although it never opened, so a caller needs no
    // separate error call.
    EXPECT_EQ(written.failure(), c.writing);
    const DosFile read = dos_open_read_path(c.path, DosFileMode::kBinary);
    EXPECT_FALSE(read.is_open());
    EXPECT_EQ(read.failure(), c.reading);
  }
}

TEST(DosFiles, NamesThatAreNotDosFileNamesAreNeitherReadNorWritten) {
  const ScratchDirectory scratch;
  fs::create_directory("data");
  // Written with the host's own functions under exactly these names, so the refusals below can't
  // be put down to missing files.
  for (const char* name : {"zzz.*", ".VNT", "data/.VNT", ".hidden"}) {
    write_file(name, "x");
  }
  const std::vector<std::string> before = scratch.entries();
  for (const char* name :
       {"zzz.*", "zz?.vnt", "*.VNT", ".VNT", "data\\.VNT", ".hidden", "D?TA\\X.VNT"}) {
    EXPECT_FALSE(dos_create(name, DosFileMode::kText).is_open()) << name;
    EXPECT_FALSE(dos_open_read(name, DosFileMode::kText).is_open()) << name;
  }
  // No refused dos_create left an entry behind, and zzz.* was not taken as a pattern or
  // overwritten.
  EXPECT_EQ(scratch.entries(), before);
  EXPECT_EQ(read_file("zzz.*"), "x");
}

// ".." stops at the drive's root, but a symbolic link inside the drive may lead out of it, for
// reading, writing and searching alike.
TEST(DosFiles, ADriveIsClosedAboveItsRootButItsLinksAreFollowed) {
  const ScratchDirectory scratch;
  fs::create_directories("drive/sub");
  fs::create_directory("outside");
  write_file("secret.vnt", "outside the drive");
  write_file("outside/shared.vnt", "reached through a link");
  write_file("drive/inside.vnt", "x");
  // A relative link target counts from the link's own directory, so "../outside" seen from drive/
  // is the outside directory next to it.
  fs::create_directory_symlink("../outside", "drive/linked");
  const ScopedVariable drive("QUORVEX_DRIVE_A", (scratch.path() / "drive").string());

  // The ".." has no effect at the root, so this looks for drive/secret.vnt, which does not exist.
  EXPECT_FALSE(dos_open_read("A:..\\secret.vnt", DosFileMode::kText).is_open());
  // The first ".." undoes sub and the other two stay at the root, so the file becomes
  // drive/escaped.vnt.
  DosFile escaped = dos_create("A:sub\\..\\..\\..\\escaped.vnt", DosFileMode::kText);
  ASSERT_TRUE(escaped.is_open());
  ASSERT_EQ(escaped.close(), DOS_CLOSE_OK);
  EXPECT_TRUE(fs::exists("drive/escaped.vnt"));
  EXPECT_FALSE(fs::exists("escaped.vnt"));
  // The search stops at the root in the same way. The entries sub and linked are directories and
  // don't match "*.VNT".
  EXPECT_EQ(search("A:..\\..\\*.VNT"), (std::vector<std::string>{"escaped.vnt", "inside.vnt"}));

  EXPECT_EQ(search("A:LINKED\\*.*"), std::vector<std::string>{"shared.vnt"});
  DosFile linked = dos_open_read("A:linked\\shared.vnt", DosFileMode::kText);
  EXPECT_TRUE(linked.is_open());
  DosFile through = dos_create("A:linked\\new.vnt", DosFileMode::kText);
  ASSERT_TRUE(through.is_open());
  ASSERT_EQ(through.close(), DOS_CLOSE_OK);
  EXPECT_TRUE(fs::exists("outside/new.vnt"));
}

// With a current drive, every name without a drive letter lands in the
// drive's directory, rooted or not, however many ".." it holds.
TEST(DosFiles, NamesWithoutADriveStayOnTheCurrentDrive) {
  const ScratchDirectory scratch;
  fs::create_directories("drive/DATA");
  // Lies beside the drive's directory, where an unchecked ".." would reach it.
  write_file("outside.vnt", "x");
  write_file("drive/DATA/inner.vnt", "x");
  const ScopedVariable drive("QUORVEX_DRIVE_C", (scratch.path() / "drive").string());
  const ScopedVariable other("QUORVEX_DRIVE_A", std::nullopt);
  // The current drive is process-wide, and a failing ASSERT returns early. The destructor clears
  // it on that path too.
  struct Reset {
    ~Reset() { dos_set_current_drive('\0'); }
  } reset;
  dos_set_current_drive('C');

  for (const char* name : {"ONE.VNT", "\\TWO.VNT", "..\\THREE.VNT", "\\DATA\\..\\..\\FOUR.VNT",
                           "C:FIVE.VNT", "data\\..\\six.vnt"}) {
    DosFile file = dos_create(name, DosFileMode::kText);
    ASSERT_TRUE(file.is_open()) << name;
    ASSERT_EQ(file.close(), DOS_CLOSE_OK) << name;
  }
  // The order ignores case, so six.vnt stands between ONE.VNT and THREE.VNT. All six names ended
  // up in the drive's root.
  EXPECT_EQ(search("*.VNT"), (std::vector<std::string>{"FIVE.VNT", "FOUR.VNT", "ONE.VNT", "six.vnt",
                                                       "THREE.VNT", "TWO.VNT"}));
  EXPECT_EQ(search("\\data\\*.*"), std::vector<std::string>{"inner.vnt"});
  EXPECT_FALSE(dos_open_read("..\\outside.vnt", DosFileMode::kText).is_open());
  EXPECT_FALSE(dos_create("A:SEVEN.VNT", DosFileMode::kText).is_open());
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"drive", "outside.vnt"}));

  // '\0' means no current drive, after which a plain name refers to the process's current
  // directory again.
  dos_set_current_drive('\0');
  EXPECT_TRUE(dos_open_read("outside.vnt", DosFileMode::kText).is_open());
}

// A fresh PC has no current drive and no disk that fails, whatever the last
// run set.
TEST(DosFiles, ThePcsResetForgetsTheCurrentDriveAndTheWriteFaults) {
  const ScratchDirectory scratch;
  fs::create_directory("drive");
  const ScopedVariable drive("QUORVEX_DRIVE_C", (scratch.path() / "drive").string());
  // Clears the settings even if an ASSERT ends the test before or after pc_reset().
  struct Reset {
    ~Reset() { dos_files_reset(); }
  } reset;
  dos_set_current_drive('C');
  // A limit of 0 bytes would make the save below fail, so its DOS_CLOSE_OK shows that the fault is
  // gone.
  dos_files_fail_writes_after(0);
  pc_reset();

  DosFile file = dos_create("HERE.VNT", DosFileMode::kText);
  ASSERT_TRUE(file.is_open());
  std::fputs("whole\n", file.stream());
  EXPECT_EQ(file.close(), DOS_CLOSE_OK);
  // HERE.VNT lies beside drive and not in it, so the current drive was forgotten as well. Capitals
  // sort first here because entries() compares bytes.
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"HERE.VNT", "drive"}));
  EXPECT_EQ(read_file("HERE.VNT"), "whole\r\n");
}

TEST(DosFiles, DirectoriesAndMissingPlacesCannotBeOpened) {
  const ScratchDirectory scratch;
  fs::create_directory("FOLDER.VNT");
  const ScopedVariable drive_q("QUORVEX_DRIVE_Q", std::nullopt);
  EXPECT_FALSE(dos_open_read("FOLDER.VNT", DosFileMode::kBinary).is_open());
  // The lookup finds FOLDER.VNT in its other case and refuses it, rather than creating a
  // folder.vnt next to it.
  EXPECT_FALSE(dos_create("folder.vnt", DosFileMode::kBinary).is_open());
  EXPECT_FALSE(dos_open_read("MISSING.VNT", DosFileMode::kText).is_open());
  // Missing directories on the way are not created.
  EXPECT_FALSE(dos_create("NO\\SUCH\\DIR.VNT", DosFileMode::kText).is_open());
  EXPECT_FALSE(dos_create("Q:WORK.VNT", DosFileMode::kText).is_open());
  EXPECT_FALSE(dos_open_read("Q:WORK.VNT", DosFileMode::kText).is_open());
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"FOLDER.VNT"});
}

// Hidden files and directories are left out, even when their names match. A link to a file is
// listed under the link's own name, here linked.vnt for notes.txt.
TEST(DosFiles, TheSearchListsNormalFilesInNameOrderIgnoringCase) {
  const ScratchDirectory scratch;
  for (const char* name : {"b.VNT", "Zeta.vnt", "A.vnt", "a.VNT", "notes.txt", ".hidden.vnt"}) {
    write_file(name, "x");
  }
  fs::create_directory("folder.vnt");
  fs::create_directory("Sub");
  write_file("Sub/Inner.Txt", "x");
  fs::create_symlink("notes.txt", "linked.vnt");
  const ScopedVariable drive_k("QUORVEX_DRIVE_K", (scratch.path() / "Sub").string());

  EXPECT_EQ(search("*.VNT"),
            (std::vector<std::string>{"A.vnt", "a.VNT", "b.VNT", "linked.vnt", "Zeta.vnt"}));
  EXPECT_EQ(search("sub\\*.*"), std::vector<std::string>{"Inner.Txt"});
  EXPECT_EQ(search("K:*.TXT"), std::vector<std::string>{"Inner.Txt"});
  // A host path with forward slashes also works as a pattern, with the wildcards in its last part.
  EXPECT_EQ(search((scratch.path() / "?otes.*").string()), std::vector<std::string>{"notes.txt"});
  std::int16_t status = 0;
  EXPECT_TRUE(search("*.DAT", &status).empty());
  // An existing directory without a match and a missing directory give different codes, so a
  // caller can tell them apart.
  EXPECT_EQ(status, DOS_ERR_NO_MORE_FILES);
  EXPECT_TRUE(search("missing\\*.*", &status).empty());
  EXPECT_EQ(status, DOS_ERR_PATH_NOT_FOUND);
}

}  // namespace
