// quorvex-batch's reading of pairs in blocks on several threads, from a
// file and from a stream: the same pairs, counts and line numbers as the
// core's reader over the whole text, wherever the blocks are cut.
#include "tools/batch/input/pair_input.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/pairs_reader.h"
#include "tests/tools/batch_support.h"
#include "tools/batch/input/file_io.h"
#include "tools/batch/input/report.h"
#include "tools/batch/input/work.h"

namespace {

using batch::PairReading;
using batch::PairValues;
using batch::TextInput;

struct Read {
  bool ok = false;
  std::string error;
  PairReading reading;
};

// What the batch tool does with `path` (or with it as standard input when
// `stream`): its first bytes, then the rest in blocks.
Read read_in_blocks(const std::string& path, bool stream, PairValues values, std::size_t threads,
                    const PairColumns& columns = {}) {
  Read read;
  std::FILE* file = stream ? std::fopen(path.c_str(), "rb") : nullptr;
  std::optional<TextInput> input = TextInput::open(stream ? "-" : path, file, read.error);
  if (input) {
    std::string head(1 << 16, '\0');
    std::size_t got = 0;
    if (input->read_next(head.data(), head.size(), got, read.error)) {
      head.resize(got);
      read.ok = batch::read_pairs_in_blocks(*input, head, got < (1 << 16), columns, values, threads,
                                            read.reading, read.error);
    }
  }
  if (file != nullptr) {
    std::fclose(file);
  }
  return read;
}

// About 700 KB of lines of many lengths: pairs with every separator, CR LF,
// a header, comments, blank and bad lines, decimal commas, and a comment as
// long as a line may be, which covers a whole block of the smallest size.
std::string mixed_text(std::size_t lines, bool final_line_end) {
  std::mt19937 random(7);
  std::string text =
      "\xEF\xBB\xBF"
      "x,y,s\n";
  for (std::size_t line = 0; line < lines; ++line) {
    const unsigned kind = random() % 40;
    const std::string x = std::to_string(random() % 100000) + "." + std::to_string(random() % 997);
    const std::string y = std::to_string(static_cast<double>(random()) / 3.0e5);
    if (kind == 0) {
      text += "bad line " + std::to_string(line) + "\n";
    } else if (kind == 1) {
      text += "1,5;2,5;1\n";
    } else if (kind == 2) {
      text += "# " + std::string(random() % 200, '-') + "\n";
    } else if (kind == 3) {
      text += "\r\n";
    } else if (kind == 4) {
      text += "\"" + x + "\",\"" + y + "\",\"2\"\r\n";
    } else if (kind == 5) {
      text += x + " " + y + " -1\n";  // σ not above 0 where a σ is read
    } else {
      // Half the lines have a σ: each choice of columns skips the others.
      const std::string separator = kind % 3 == 0 ? "," : kind % 3 == 1 ? ";" : "\t";
      text += x + separator + y + (line % 2 == 0 ? separator + "1\n" : "\n");
    }
    if (line == lines / 3) {
      text += "# " + std::string(64 * 1024 - 2, 'c') + "\n";
    }
  }
  text += "7 8";
  if (final_line_end) {
    text += "\n";
  }
  return text;
}

void expect_same(const PairReading& reading, PairValues values, const PairText& whole,
                 const std::string& where) {
  if (values == PairValues::kDoubles) {
    EXPECT_EQ(reading.pairs.x, whole.x) << where;
    EXPECT_EQ(reading.pairs.y, whole.y) << where;
    EXPECT_EQ(reading.pairs.sigma, whole.sigma) << where;
  } else {
    ASSERT_EQ(reading.x.size(), whole.x.size()) << where;
    ASSERT_EQ(reading.y.size(), whole.y.size()) << where;
    for (std::size_t p = 0; p < whole.x.size(); ++p) {
      ASSERT_EQ(reading.x.data()[p], static_cast<float>(whole.x[p])) << where << " point " << p;
      ASSERT_EQ(reading.y.data()[p], static_cast<float>(whole.y[p])) << where << " point " << p;
    }
    EXPECT_TRUE(reading.pairs.x.empty()) << where << ": only the floats are kept";
  }
  EXPECT_EQ(reading.pairs.skipped_lines, whole.skipped_lines) << where;
  EXPECT_EQ(reading.pairs.first_skipped, whole.first_skipped) << where;
  EXPECT_EQ(reading.pairs.decimal_comma_lines, whole.decimal_comma_lines) << where;
  EXPECT_EQ(reading.pairs.nonpositive_sigma_line, whole.nonpositive_sigma_line) << where;
  EXPECT_EQ(reading.pairs.lines, whole.lines) << where;
  EXPECT_EQ(reading.pairs.first_pair_line, whole.first_pair_line) << where;
  EXPECT_EQ(reading.pairs.last_skip_before_pairs, whole.last_skip_before_pairs) << where;
  EXPECT_EQ(reading.pairs.numeric_lines, whole.numeric_lines) << where;
  EXPECT_EQ(reading.pairs.number_fields, whole.number_fields) << where;
}

// Lines of 16 bytes: on 8 threads the blocks (64 KiB) are cut right after
// line ends.
std::string aligned_text() {
  std::string text;
  for (int line = 0; line < 40000; ++line) {
    const std::string x = std::to_string(1000000 + line);
    text += x + "," + x.substr(1) + ",1\n";
  }
  return text;
}

// Pairs, every 300th of them 5 to 9 KB long (blanks between its numbers): a
// block of a file often ends within one, whose end lies further than a block
// is read at first.
std::string long_lines_text() {
  std::mt19937 random(3);
  std::string text;
  for (int line = 0; line < 30000; ++line) {
    const std::string blanks(line % 300 == 0 ? 5000 + random() % 4000 : 0, ' ');
    text += std::to_string(line) + ".5;" + blanks + std::to_string(random() % 1000) + "\n";
  }
  return text;
}

TEST(PairInput, ReadsInBlocksWhatTheWholeTextGives) {
  const TempDir dir;
  for (const std::string& text :
       {mixed_text(30000, true), mixed_text(30000, false), aligned_text(), long_lines_text()}) {
    const bool final_line_end = text.back() == '\n';
    const std::string path = dir.write("pairs.csv", text);
    for (const PairColumns& columns : {PairColumns{}, PairColumns{1, 2, true, 3}}) {
      const PairText whole = read_pairs(text, columns);
      ASSERT_GT(whole.x.size() + whole.skipped_lines, 20000U);
      for (const PairValues values : {PairValues::kDoubles, PairValues::kFloats}) {
        for (const bool stream : {false, true}) {
          for (const std::size_t threads : {1, 3, 8}) {
            const std::string where = std::string(stream ? "stream" : "file") + ", " +
                                      std::to_string(threads) + " threads" +
                                      (columns.chosen ? ", with σ" : "") +
                                      (final_line_end ? "" : ", no final line end");
            const Read read = read_in_blocks(path, stream, values, threads, columns);
            ASSERT_TRUE(read.ok) << where << ": " << read.error;
            expect_same(read.reading, values, whole, where);
          }
        }
      }
    }
  }
}

// A line longer than the limit ends the reading with its own number, also
// where the blocks of the file are cut around it; a line at the limit (not
// counting CR LF) reads.
TEST(PairInput, NamesTheLineThatIsTooLong) {
  const TempDir dir;
  const std::string pairs = [] {
    std::string text;
    for (int line = 0; line < 20000; ++line) {
      text += std::to_string(line) + ".25," + std::to_string(line * 3) + ".5\n";
    }
    return text;
  }();
  const std::string too_long(64 * 1024 + 1, '9');
  const std::string at_limit = "# " + std::string(64 * 1024 - 2, '9');
  struct Case {
    std::string text;
    std::size_t line;  // 0: it reads
  };
  const std::vector<Case> cases{
      {too_long + "\n" + pairs, 1},
      {pairs + too_long + "\n" + pairs, 20001},
      {pairs + pairs + too_long + "9", 40001},  // the last line may end in a CR
      {pairs + too_long + "\r\n", 20001},
      {pairs + at_limit + "\r\n" + pairs + at_limit + "\n" + at_limit + "\r", 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("long.csv", c.text);
    for (const bool stream : {false, true}) {
      for (const std::size_t threads : {1, 4}) {
        const std::string where = "line " + std::to_string(c.line) + (stream ? ", stream" : "") +
                                  ", " + std::to_string(threads) + " threads";
        const Read read = read_in_blocks(path, stream, PairValues::kFloats, threads);
        if (c.line == 0) {
          EXPECT_TRUE(read.ok) << where << ": " << read.error;
          EXPECT_EQ(read.reading.x.size(), 40000U) << where;
        } else {
          EXPECT_FALSE(read.ok) << where;
          EXPECT_EQ(read.error, "line " + std::to_string(c.line) + ": longer than 65536 bytes")
              << where;
        }
      }
    }
  }
}

TEST(PairInput, RefusesAFileThatShrinksWhileItIsRead) {
  const TempDir dir;
  std::string text;
  for (int line = 0; line < 100000; ++line) {
    text += std::to_string(line) + " 1\n";
  }
  const std::string path = dir.write("shrinking.csv", text);
  std::string error;
  std::optional<TextInput> input = TextInput::open(path, nullptr, error);
  ASSERT_TRUE(input);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(text.size() / 2)), 0);
  PairReading reading;
  EXPECT_FALSE(
      batch::read_pairs_in_blocks(*input, "", false, {}, PairValues::kFloats, 4, reading, error));
  EXPECT_EQ(error, "cannot read: the file shrank while it was read");
}

// The reader's note on the lines it skipped is a record of its text and the
// lines it names, kept with the work also under --quiet; the headers (the
// first line, the last one before the first pair) are not in it.
TEST(PairInput, KeepsTheNoteOfSkippedLinesAsARecord) {
  const TempDir dir;
  struct Case {
    std::string text;
    std::string note;  // empty: none
    std::vector<std::size_t> lines;
  };
  const std::vector<Case> cases{
      {"# made by hand\nx,y\n1,2\nnote\n2,4\n",
       "skipped 1 line that is not x-y pairs: line 4",
       {4}},
      {"title\nx y\n# units\n1 2\n", "", {}},
      {"1 2\nbad\n3 4\nworse\n", "skipped 2 lines that are not x-y pairs: lines 2, 4", {2, 4}},
      {"a\nb\nc\nd\ne\nf\ng\nh\n1 2\n",
       "skipped 6 lines that are not x-y pairs: lines 2, 3, 4, 5, ...",
       {2, 3, 4, 5}},
      {"a\nb\n# c\n1 2\nd\n", "skipped 1 line that is not x-y pairs: line 5", {5}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write("notes.csv", c.text);
    for (const bool quiet : {false, true}) {
      std::FILE* err = std::tmpfile();
      ASSERT_NE(err, nullptr);
      batch::Streams streams{nullptr, nullptr, err};
      streams.quiet = quiet;
      batch::Reporter reporter(streams);
      batch::Work work;
      ASSERT_TRUE(batch::load_work(path, nullptr, reporter, work)) << c.text;
      if (c.note.empty()) {
        EXPECT_TRUE(work.notes.empty()) << c.text;
      } else {
        ASSERT_EQ(work.notes.size(), 1U) << c.text;
        EXPECT_EQ(work.notes[0].text, c.note);
        EXPECT_EQ(work.notes[0].lines, c.lines) << c.text;
      }
      std::rewind(err);
      std::string written(256, '\0');
      written.resize(std::fread(written.data(), 1, written.size(), err));
      std::fclose(err);
      EXPECT_EQ(written,
                quiet || c.note.empty() ? "" : "quorvex-batch: " + path + ": " + c.note + "\n");
    }
  }
}

}  // namespace
