/*
 * Plays keys and mouse clicks to the file picker on a simulated PC, then checks the name it hands
 * back and the text it leaves on the screen. The two FileNames tests cover the splitting,
 * composing and default extension of names without a PC. The others create files in a scratch
 * directory, which the picker lists as the current directory, and go through pick(), which resets
 * the PC and the program each time. When a script runs out while the picker still waits, the pick
 * counts as unfinished, but its name buffer and screen can still be examined.
 */
#include "files/file_picker.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/gfx/gfx.h"
#include "state/state.h"
#include "tests/files/file_helpers.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;
using files_test::ScopedVariable;
using files_test::write_file;
using Script = std::function<void(ScriptHost&)>;

// The directory runs up to and including the last separator of either kind, and the extension
// begins at the last full stop after it, so the one in "\DIR.X\NAME" is no extension. Composing
// the parts gives back the same path.
TEST(FileNames, SplitAndComposeByTheirParts) {
  const struct {
    const char* path;
    FileNameParts parts;
    const char* composed;
  } cases[] = {
      {"FOO.VNT", {"", "", "FOO", ".VNT"}, "FOO.VNT"},
      {"A:*.DAT", {"A:", "", "*", ".DAT"}, "A:*.DAT"},
      {"C:\\DATA\\SUB/WORK.V", {"C:", "\\DATA\\SUB/", "WORK", ".V"}, "C:\\DATA\\SUB/WORK.V"},
      {"\\DIR.X\\NAME", {"", "\\DIR.X\\", "NAME", ""}, "\\DIR.X\\NAME"},
      {"archive.tar.gz", {"", "", "archive.tar", ".gz"}, "archive.tar.gz"},
      {"*", {"", "", "*", ""}, "*"},
      {"B:", {"B:", "", "", ""}, "B:"},
      {"", {"", "", "", ""}, ""},
  };
  for (const auto& c : cases) {
    const FileNameParts parts = split_file_name(c.path);
    EXPECT_EQ(parts.drive, c.parts.drive) << c.path;
    EXPECT_EQ(parts.directory, c.parts.directory) << c.path;
    EXPECT_EQ(parts.name, c.parts.name) << c.path;
    EXPECT_EQ(parts.extension, c.parts.extension) << c.path;
    EXPECT_EQ(compose_file_name(parts), c.composed) << c.path;
  }
  // A directory without its separator gets one; an extension without its
  // full stop gets one; a drive is its letter and a colon.
  EXPECT_EQ(compose_file_name({"Cx", "DATA", "WORK", "VNT"}), "C:DATA\\WORK.VNT");
}

// Only the last part of the path decides: the full stop in IMG.X doesn't count, while the one at
// the end of "PLOT." does and blocks the default. An empty name after a directory still gets the
// extension.
TEST(FileNames, TheDefaultExtensionGoesOnlyToANameWithoutOne) {
  const struct {
    const char* name;
    const char* result;
  } cases[] = {
      {"PLOT", "PLOT.PCX"},
      {"PLOT.BMP", "PLOT.BMP"},
      {"A:\\IMG.X\\PLOT", "A:\\IMG.X\\PLOT.PCX"},
      {"PLOT.", "PLOT."},
      {"\\DATA\\", "\\DATA\\.PCX"},
  };
  for (const auto& c : cases) {
    std::array<char, kFileNameMax + 1> name{};
    std::strcpy(name.data(), c.name);
    EXPECT_EQ(add_default_extension(name.data(), ".PCX"), name.data());
    EXPECT_STREQ(name.data(), c.result);
  }
  std::array<char, kFileNameMax + 1> full{};
  // Fills every place but the last, whose zero from the initialisation ends the string.
  std::memset(full.data(), 'N', kFileNameMax);
  add_default_extension(full.data(), ".PCX");
  EXPECT_EQ(std::string(full.data()), std::string(kFileNameMax, 'N'));  // no room: left alone
}

// A click held for a moment, as a hand makes it, on a 1-based text cell.
ScriptHost& press_cell(ScriptHost& h, int row, int column) {
  // Aims at the middle of the cell in units of 8 by 8: row 6, column 30 becomes x = 29 * 8 + 4 =
  // 236 and y = 5 * 8 + 4 = 44.
  const auto x = static_cast<std::int16_t>((column - 1) * 8 + 4);
  const auto y = static_cast<std::int16_t>((row - 1) * 8 + 4);
  return h.pause(100).mouse_down(0, x, y).pause(20).mouse_up(0, x, y);
}

// Keys typed once the field is open again.
ScriptHost& typing(ScriptHost& h, const char* keys) { return h.pause(5).type(keys); }

// `name` is the caller's buffer as the picker left it, also when it never returned; `finished`
// tells the two outcomes apart.
struct Pick {
  std::string name;
  bool finished = false;
};

class FilePickerTest : public ProgramTest {
 protected:
  // One call of the picker on a fresh PC, with its own script.
  static Pick pick(const Script& script, const char* offered = "", const char* extension = ".VNT") {
    // Several picks can run in one test, so each starts by clearing the screen, mouse and program
    // state left by the one before.
    pc_reset();
    program_reset();
    ScriptHost host;
    Pick result;
    std::array<char, kFileNameMax + 1> name{};
    std::strcpy(name.data(), offered);
    // Only queues the input; it is played back while run() executes the picker below.
    script(host);
    host.run([&] {
      mouse_reset();
      gfx_wrap_on(0);
      // The two line ends after the title leave row 2 empty and put the list's heading on row 3,
      // where the tests look for it.
      EXPECT_EQ(pick_file("Save to File:\n\n", name.data(), extension), name.data());
      // Reached only if the picker accepted a name; a script that ends earlier leaves this false.
      result.finished = true;
    });
    result.name = name.data();
    return result;
  }
  static std::string row(int r) {
    std::string text = ScriptHost::row_text(r);
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased
    // and the row reads as "".
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  static void make_files(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      write_file(name, "x");
    }
  }
  static std::vector<std::string> numbered(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      std::array<char, 16> name{};
      // Zero padding makes name order equal number order, so the tests can work out which name
      // stands in a cell: N002 comes before N010.
      std::snprintf(name.data(), name.size(), "N%03d.VNT", i);
      names.emplace_back(name.data());
    }
    return names;
  }

  files_test::ScratchDirectory scratch;
};

// A name with wildcards becomes the new pattern and reopens the field. Its drive, directory and
// extension then complete the next name: after "A:*.DAT", "FOO" becomes "A:FOO.DAT", and after
// "*", which has no extension, it stays "FOO". An empty name stays empty under the first pattern
// but takes on a directory once a pattern has one.
TEST_F(FilePickerTest, TypedNamesComeBackWithThePatternsDriveDirectoryAndExtension) {
  fs::create_directory("drive_a");
  write_file("drive_a/ONE.DAT", "x");
  const ScopedVariable drive_a("QUORVEX_DRIVE_A", (scratch.path() / "drive_a").string());
  const struct {
    const char* what;
    Script keys;
    const char* result;
  } cases[] = {
      {"a name without extension", [](ScriptHost& h) { typing(h, "FOO\r"); }, "FOO.VNT"},
      {"a name with one", [](ScriptHost& h) { typing(h, "FOO.DAT\r"); }, "FOO.DAT"},
      {"a drive in the pattern", [](ScriptHost& h) { typing(typing(h, "A:*.DAT\r"), "FOO\r"); },
       "A:FOO.DAT"},
      {"*.* as the pattern", [](ScriptHost& h) { typing(typing(h, "*.*\r"), "FOO\r"); }, "FOO.*"},
      {"* as the pattern", [](ScriptHost& h) { typing(typing(h, "*\r"), "FOO\r"); }, "FOO"},
      {"an empty name after a pattern with a directory",
       [](ScriptHost& h) { typing(typing(h, "\\DATA\\*.VNT\r"), "x\b\r"); }, "\\DATA\\.VNT"},
      {"an empty name", [](ScriptHost& h) { typing(h, "\r"); }, ""},
      {"Esc keeps the picker open", [](ScriptHost& h) { typing(typing(h, "FOO\x1b"), "BAR\r"); },
       "BAR.VNT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Pick got = pick(c.keys);
    EXPECT_TRUE(got.finished);
    EXPECT_EQ(got.name, c.result);
  }
}

// Six names stand on a line, each in 13 columns: up to 12 characters and a space. The listing
// leaves out the directory, the hidden file and other.dat. The prompt follows one blank row after
// the last line of names.
TEST_F(FilePickerTest, ListsTheMatchingNamesInAGrid) {
  make_files({"beta.vnt", "Alpha.VNT", "gamma.vnt", "delta.VNT", "eps.vnt", "zeta.vnt",
              "a-long-name-of-a-file.vnt", "other.dat", ".hidden.vnt"});
  fs::create_directory("folder.vnt");
  const Pick got = pick([](ScriptHost& h) { typing(h, "\r"); }, "OFFERED");
  EXPECT_EQ(row(1), "Save to File:");
  EXPECT_EQ(row(3), "Files matching *.VNT:");
  EXPECT_EQ(row(5), "a-long-name- Alpha.VNT    beta.vnt     delta.VNT    eps.vnt      gamma.vnt");
  EXPECT_EQ(row(6), "zeta.vnt");
  EXPECT_EQ(row(8), "Enter file name: OFFERED");
  EXPECT_EQ(got.name, "OFFERED.VNT");
}

// Typing a pattern doesn't finish the pick, and the pattern itself stays in the field as the
// offered text.
TEST_F(FilePickerTest, SaysSoWhenNothingMatches) {
  make_files({"other.dat"});
  const Pick got = pick([](ScriptHost& h) { typing(h, "*.XYZ\r"); });
  EXPECT_FALSE(got.finished);
  EXPECT_EQ(row(3), "No files matching *.XYZ");
  EXPECT_EQ(row(5), "Enter file name: *.XYZ");
}

TEST_F(FilePickerTest, ADrivePatternListsThatDrive) {
  fs::create_directory("drive_a");
  write_file("drive_a/one.dat", "x");
  const ScopedVariable drive_a("QUORVEX_DRIVE_A", (scratch.path() / "drive_a").string());
  const ScopedVariable drive_q("QUORVEX_DRIVE_Q", std::nullopt);
  pick([](ScriptHost& h) { typing(h, "a:*.DAT\r"); });
  EXPECT_EQ(row(3), "Files matching a:*.DAT:");
  EXPECT_EQ(row(5), "one.dat");
  pick([](ScriptHost& h) { typing(h, "Q:*.DAT\r"); });
  // A drive without a directory is reported like an empty listing and not as an error.
  EXPECT_EQ(row(3), "No files matching Q:*.DAT");
}

TEST_F(FilePickerTest, TheFirstClickCopiesANameAndTheSecondPicksIt) {
  make_files(numbered(10));
  // Names begin on row 5; row 6, column 30 is the third name of the second line.
  const Pick once = pick([](ScriptHost& h) { press_cell(h, 6, 30); });
  EXPECT_FALSE(once.finished);
  EXPECT_EQ(once.name, "N008.VNT");
  EXPECT_EQ(row(8), "Enter file name: N008.VNT");

  const Pick twice = pick([](ScriptHost& h) { press_cell(press_cell(h, 6, 30), 6, 30); });
  EXPECT_TRUE(twice.finished);
  EXPECT_EQ(twice.name, "N008.VNT");

  // Enter accepts a clicked name just as a second click would.
  const Pick other = pick([](ScriptHost& h) { typing(press_cell(h, 5, 1), "\r"); });
  EXPECT_EQ(other.name, "N000.VNT");
}

TEST_F(FilePickerTest, ClicksBesideTheListedNamesDoNothing) {
  make_files(numbered(10));
  const struct {
    int row;
    int column;
  } cells[] = {{4, 1}, {3, 14}, {6, 60}, {5, 80}, {7, 1}, {1, 1}};
  // The cells cover the title, the heading, and the blank rows above and below the names. {5, 80}
  // lies right of the sixth name. {6, 60} is the fifth place of the second line, index 6 + 4 = 10,
  // just past the last of ten names.
  for (const auto& cell : cells) {
    SCOPED_TRACE(std::to_string(cell.row) + "," + std::to_string(cell.column));
    const Pick got = pick([&](ScriptHost& h) { press_cell(h, cell.row, cell.column); }, "KEPT");
    EXPECT_FALSE(got.finished);
    EXPECT_EQ(got.name, "KEPT");
  }
}

// Six names fill columns 1 to 78 of a line; a click in column 79 or 80
// takes no name, where the column arithmetic alone would take the first
// name of the next line.
TEST_F(FilePickerTest, ColumnsRightOfTheSixthNameHoldNone) {
  make_files(numbered(10));
  const struct {
    int column;
    const char* field;
  } cases[] = {{66, "N005.VNT"}, {78, "N005.VNT"}, {79, "KEPT"}, {80, "KEPT"}};
  // Columns 66 and 78 are the two ends of the sixth place: 65 / 13 and 77 / 13 both give 5. Column
  // 79 gives 78 / 13 = 6, one place too many for the line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    const Pick got = pick([&](ScriptHost& h) { press_cell(h, 5, c.column); }, "KEPT");
    EXPECT_FALSE(got.finished);
    EXPECT_EQ(got.name, c.field);
    EXPECT_EQ(row(8), std::string("Enter file name: ") + c.field);
  }
}

TEST_F(FilePickerTest, ListsOnlyWhatFitsAndSaysHowManyMore) {
  make_files(numbered(150));
  // Rows 5 to 22 hold 18 lines of six names; the prompt stays on the screen.
  const Pick once = pick([](ScriptHost& h) { press_cell(h, 22, 67); });
  EXPECT_EQ(row(1), "Save to File:");
  // Row 22 is the eighteenth line, so it starts at index 17 * 6 = 102. The click in column 67 adds
  // 66 / 13 = 5 and takes N107.
  EXPECT_EQ(row(22).substr(0, 8), "N102.VNT");
  // 18 * 6 = 108 of the 150 names are shown, which leaves 42.
  EXPECT_EQ(row(23), "42 more files match; type a pattern to narrow the list.");
  EXPECT_EQ(row(25), "Enter file name: N107.VNT");
  const Pick twice = pick([](ScriptHost& h) { press_cell(press_cell(h, 22, 67), 22, 67); });
  EXPECT_TRUE(twice.finished);
  EXPECT_EQ(twice.name, "N107.VNT");
}

// The 12 characters in the grid are for display only. A click is traced back to the file's full
// name, so names that look cut on the screen are still returned whole.
TEST_F(FilePickerTest, ALongNameIsShownCutAndPickedWhole) {
  const std::string medium = "a-name-longer-than-twelve.vnt";
  const std::string longer = "this-name-is-much-longer-than-the-entry-field-holds.vnt";
  make_files({medium, longer});
  EXPECT_EQ(pick([](ScriptHost& h) { press_cell(press_cell(h, 5, 1), 5, 1); }).name, medium);
  EXPECT_EQ(row(5), "a-name-longe this-name-is");
  EXPECT_EQ(pick([](ScriptHost& h) { press_cell(press_cell(h, 5, 14), 5, 14); }).name, longer);
  // The copied name is longer than the entry field, yet Enter returns all of it, so passing
  // through the field doesn't shorten it.
  EXPECT_EQ(pick([](ScriptHost& h) { typing(press_cell(h, 5, 14), "\r"); }).name, longer);
}

}  // namespace
