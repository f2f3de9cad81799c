// The name that the main menu's file commands offer, on the script host:
// what each picker shows in its field as it opens, and what Enter on the
// offer leaves on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/main_cycle.h"
#include "app/start_file.h"
#include "core/data_file.h"
#include "files/data_file.h"
#include "platform/pc.h"
#include "state/state.h"
#include "tests/files/file_helpers.h"
#include "tests/scenarios/scenario_support.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;
using Script = std::function<void(ScriptHost&)>;

// How each kind of file begins.
const std::string kDataStart = "VANT\t";
const std::string kImageStart = "\x0a\x05";
const std::string kPairs = "x,y\n1,2\n2,4\n3,7\n";

// The text of the picker's entry field (its first 20 characters), or none
// when no picker is on the screen.
std::optional<std::string> entry_field() {
  for (int row = 1; row <= 25; ++row) {
    std::string text = ScriptHost::row_text(row);
    if (text.starts_with("Enter file name: ")) {
      text = text.substr(17, 20);
      return text.erase(text.find_last_not_of(' ') + 1);
    }
  }
  return std::nullopt;
}

// A data file of three points, as Save writes it.
std::string data_file_text() {
  AppState state = app_state;
  state.data.x_values = {1, 2, 3};
  state.data.y_values = {2, 4, 8};
  state.data.point_count = 3;
  return write_data_file(data_file_record(state, chart_environment));
}

// Every regular file below the current directory, by its path from there.
std::map<std::string, std::string> files_here() {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    if (entry.is_regular_file()) {
      found[fs::relative(entry.path(), ".").generic_string()] = files_test::read_file(entry.path());
    }
  }
  return found;
}

ScriptHost& save_pcx(ScriptHost& h) { return press_cell(h, 25, 44); }
ScriptHost& retrieve_pcx(ScriptHost& h) { return press_cell(h, 25, 58); }
// A key that ends the wait after "Error retrieving file.".
ScriptHost& after_error(ScriptHost& h) { return press_keys(h.pause(50), {"Esc"}).pause(50); }

class FileOfferTest : public ProgramTest {
 protected:
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& here)> setup;  // the FILE of the command line
    Script keys;
    std::vector<std::string> offers;          // each picker's offer, in turn
    std::map<std::string, std::string> left;  // every file afterwards: how it begins
  };

  static void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    pc_reset();
    program_reset();
    files_test::ScratchDirectory scratch;
    const std::string start = c.setup(scratch.path());
    if (!start.empty()) {
      ASSERT_EQ(open_start_file(start), "");
    }
    ScriptHost h;
    std::vector<std::string> offers;
    bool in_picker = false;
    h.set_between_events_hook([&] {
      const std::optional<std::string> field = entry_field();
      if (field && !in_picker) {
        offers.push_back(*field);
      }
      in_picker = field.has_value();
    });
    c.keys(h.pause(5));
    const ScriptRun run = h.run([] {
      const char* argv[] = {"quorvex"};
      program_entry(1, argv);
    });
    EXPECT_FALSE(run.exited);
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(offers, c.offers);
    std::vector<std::string> names;
    for (const auto& [path, bytes] : files_here()) {
      names.push_back(path);
      const auto expected = c.left.find(path);
      if (expected != c.left.end()) {
        EXPECT_TRUE(bytes.starts_with(expected->second)) << path;
      }
    }
    std::vector<std::string> expected_names;
    for (const auto& entry : c.left) {
      expected_names.push_back(entry.first);
    }
    EXPECT_EQ(names, expected_names);
    forget_start_file();
  }
};

// A name is offered with the command's own extension when it was last used
// for the other kind of file, and kept as it is when it was read or written
// as this kind; a name that a retrieve could not read is offered to no save.
TEST_F(FileOfferTest, TheOfferNeverWritesOneKindOfFileOverAnother) {
  const auto none = [](const fs::path&) { return std::string(); };
  const std::vector<Case> cases{
      {"a data file opened at start, then Save and Save-PCX",
       [](const fs::path&) {
         files_test::write_file("GOOD.DAT", data_file_text());
         return std::string("GOOD.DAT");
       },
       [](ScriptHost& h) {
         press_keys(h, {"Ctrl+S", "Enter"});
         press_keys(save_pcx(h), {"Enter"}).pause(50);
       },
       {"GOOD.DAT", "GOOD.PCX"},
       {{"GOOD.DAT", kDataStart}, {"GOOD.PCX", kImageStart}}},
      {"an image saved as PLOT.IMG, then Save",
       none,
       [](ScriptHost& h) {
         type_keys(save_pcx(h), "PLOT.IMG\r").pause(50);
         press_keys(h, {"Ctrl+S", "Enter"});
       },
       {"", "PLOT.VNT"},
       {{"PLOT.IMG", kImageStart}, {"PLOT.VNT", kDataStart}}},
      {"an image saved as NOTES.VNT, then Save",
       none,
       [](ScriptHost& h) {
         type_keys(save_pcx(h), "NOTES.VNT\r").pause(50);
         press_keys(h, {"Ctrl+S", "Enter"});
       },
       {"", ""},
       {{"NOTES.VNT", kImageStart}}},
      {"pairs that Retrieve cannot read, offered again to Retrieve, then Save",
       [](const fs::path&) {
         files_test::write_file("mydata.csv", kPairs);
         return std::string();
       },
       [](ScriptHost& h) {
         after_error(type_keys(press_keys(h, {"Ctrl+R"}), "mydata.csv\r"));
         after_error(press_keys(h, {"Ctrl+R", "Enter"}));
         press_keys(h, {"Ctrl+S", "Enter"});
       },
       {"", "mydata.csv", ""},
       {{"mydata.csv", kPairs}}},
      {"pairs that Retrieve cannot read, then Save-PCX",
       [](const fs::path&) {
         files_test::write_file("mydata.csv", kPairs);
         return std::string();
       },
       [](ScriptHost& h) {
         after_error(type_keys(press_keys(h, {"Ctrl+R"}), "mydata.csv\r"));
         press_keys(save_pcx(h), {"Enter"}).pause(50);
       },
       {"", ""},
       {{"mydata.csv", kPairs}}},
      {"a data file that Retrieve-PCX cannot read, then Save",
       [](const fs::path&) {
         files_test::write_file("work.VNT", data_file_text());
         return std::string();
       },
       [](ScriptHost& h) {
         after_error(type_keys(retrieve_pcx(h), "work.VNT\r"));
         press_keys(h, {"Ctrl+S", "Enter"});
       },
       {"", ""},
       {{"work.VNT", kDataStart}}},
      {"a data file that Retrieve-PCX cannot read, then Retrieve and Save",
       [](const fs::path&) {
         files_test::write_file("work.VNT", data_file_text());
         return std::string();
       },
       [](ScriptHost& h) {
         after_error(type_keys(retrieve_pcx(h), "work.VNT\r"));
         press_keys(h, {"Ctrl+R", "Enter"}).pause(50);
         press_keys(h, {"Ctrl+S", "Enter"});
       },
       {"", "work.VNT", "work.VNT"},
       {{"work.VNT", kDataStart}}},
  };
  for (const Case& c : cases) {
    run_case(c);
  }
}

// No offer is longer than the picker's field of 40 characters, which would
// cut it: a name whose directory is the current one is offered without it,
// any other long name not at all.
TEST_F(FileOfferTest, ANameLongerThanTheFieldIsOfferedShortOrNotAtAll) {
  const std::vector<Case> cases{
      {"pairs named by a long path into another directory",
       [](const fs::path& here) {
         fs::create_directories("deep/directory_with_a_long_name");
         files_test::write_file("deep/directory_with_a_long_name/measured_2024.csv", kPairs);
         return (here / "deep/directory_with_a_long_name/measured_2024.csv").string();
       },
       [](ScriptHost& h) {
         press_keys(h, {"Ctrl+S", "Enter"});
       },
       {""},
       {{"deep/directory_with_a_long_name/measured_2024.csv", kPairs}}},
      {"pairs named by a long path into the current directory",
       [](const fs::path& here) {
         files_test::write_file("measured_2024.csv", kPairs);
         const std::string path = (here / "measured_2024.csv").string();
         EXPECT_GT(path.size(), 40U);
         return path;
       },
       [](ScriptHost& h) {
         press_keys(h, {"Ctrl+S", "Enter"});
       },
       {"measured_2024.VNT"},
       {{"measured_2024.csv", kPairs}, {"measured_2024.VNT", kDataStart}}},
      {"a save into a long directory pattern, then Save",
       [](const fs::path&) {
         fs::create_directories("rv/abcdefghijklmnopqrstuvwxyz");
         return std::string();
       },
       [](ScriptHost& h) {
         type_keys(press_keys(h, {"Ctrl+S"}), "rv/abcdefghijklmnopqrstuvwxyz/*.VNT\r");
         type_keys(h, "longername_abcdefghij\r");
         press_keys(h.pause(50), {"Ctrl+S", "Enter"});
       },
       {"", ""},
       {{"rv/abcdefghijklmnopqrstuvwxyz/longername_abcdefghij.VNT", kDataStart}}},
  };
  for (const Case& c : cases) {
    run_case(c);
  }
}

// The picker has no cancel key: the first key typed replaces the offer, so
// a letter, Backspace and Enter leave the field empty and drop the command;
// Esc keeps the offer, and Enter then takes it.
TEST_F(FileOfferTest, ALetterBackspaceAndEnterDropAFileCommand) {
  const struct {
    const char* keys;
    bool written;
  } cases[] = {{"x\b\r", false}, {"\x1b\b\r", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written ? "Esc, Backspace, Enter" : "x, Backspace, Enter");
    pc_reset();
    program_reset();
    files_test::ScratchDirectory scratch;
    ScriptHost h;
    type_keys(press_keys(h.pause(5), {"Ctrl+S"}), "work\r");
    type_keys(press_keys(h.pause(50), {"F2"}), "2\r");  // two points in the editor
    press_keys(h, {"Esc", "Ctrl+S"});
    type_keys(h, c.keys);
    h.run([] {
      const char* argv[] = {"quorvex"};
      program_entry(1, argv);
    });
    const std::string saved = files_test::read_file(scratch.path() / "work.VNT");
    const std::string count =
        c.written ? "\n2\tNumber of X-Y data points" : "\n0\tNumber of X-Y data points";
    EXPECT_NE(saved.find(count), std::string::npos) << saved;
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"work.VNT"});
  }
}

}  // namespace
