/*
 * Reads the text fixtures line by line into blocks of number lists, and looks lists up by key so
 * that a missing key reads as an empty list.
 */
#include "tests/numerics/fixture_blocks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

const std::vector<double>& FixtureBlock::list(const std::string& key) const {
  static const std::vector<double> empty;
  const auto found = values.find(key);
  return found == values.end() ? empty : found->second;
}

std::optional<double> FixtureBlock::number(const std::string& key) const {
  const std::vector<double>& found = list(key);
  return found.empty() ? std::nullopt : std::optional<double>(found.front());
}

std::vector<FixtureBlock> read_fixture_blocks(const std::string& file) {
  std::ifstream in(std::string(QUORVEX_TEST_DATA) + "/stats/" + file);
  EXPECT_TRUE(in) << "tests/data/stats/" << file;
  std::vector<FixtureBlock> blocks;
  std::string line;
  bool open = false;
  while (std::getline(in, line)) {
    std::istringstream rest(line);
    std::string key;
    rest >> key;
    if (key == "end") {
      open = false;
    } else if (!open) {
      // The name is all that follows the kind and one separator; the min keeps substr from
      // throwing on a line that holds the kind alone.
      blocks.push_back(FixtureBlock{key, line.substr(std::min(line.size(), key.size() + 1)), {}});
      open = true;
    } else {
      std::vector<double>& numbers = blocks.back().values[key];
      std::string word;
      while (rest >> word) {
        // A skipped "none" leaves no gap: `1 none 3` is stored as {1, 3}.
        if (word != "none") {
          numbers.push_back(std::stod(word));
        }
      }
    }
  }
  EXPECT_FALSE(blocks.empty()) << file;
  return blocks;
}
