// The fixtures of tests/data/stats, written by the scripts beside this file:
// blocks of lines, "KIND NAME", then "KEY VALUE ..." lines of numbers
// ("none" for an undefined one), then "end".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct FixtureBlock {
  std::string kind;
  std::string name;
  std::map<std::string, std::vector<double>> values;

  [[nodiscard]] const std::vector<double>& list(const std::string& key) const;
  // The first value of `key`; none when it is missing or "none".
  [[nodiscard]] std::optional<double> number(const std::string& key) const;
};

// Every block of tests/data/stats/<file>; fails the current test when the
// file cannot be read or holds none.
std::vector<FixtureBlock> read_fixture_blocks(const std::string& file);
