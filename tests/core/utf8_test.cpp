// The UTF-8 decoder: what it takes, what it refuses and at which byte.
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Table-driven: each row is decoded once on its own. Rows sit in pairs on both sides of a limit:
// E0 A0 80 gives 0x800, while E0 9F BF would give 0x7FF, which fits in two bytes and so is
// refused.
TEST(Utf8, DecodesTheShortestFormsAndRefusesTheRestAtTheFirstBadByte) {
  struct Case {
    const char* what;
    // A std::string rather than a char pointer, so that the NUL row keeps its one byte.
    std::string bytes;
    Utf8Status status;
    char32_t value;  // when valid
    // Bytes used when valid, 1 when invalid however many bytes follow, and all the bytes present
    // when incomplete.
    std::size_t length;
  };
  using enum Utf8Status;
  // Literals such as "\xC3" "A" are split because a hex escape would take the A as another digit.
  const Case cases[] = {
      {"empty", "", kIncomplete, 0, 0},
      {"ASCII, the rest left", "Ab", kValid, U'A', 1},
      {"NUL", std::string(1, '\0'), kValid, 0, 1},
      {"lowest of two bytes", "\xC2\x80", kValid, 0x80, 2},
      {"e acute", "\xC3\xA9", kValid, 0xE9, 2},
      {"highest of two bytes", "\xDF\xBF", kValid, 0x7FF, 2},
      {"lowest of three bytes", "\xE0\xA0\x80", kValid, 0x800, 3},
      {"below the surrogates", "\xED\x9F\xBF", kValid, 0xD7FF, 3},
      {"above the surrogates", "\xEE\x80\x80", kValid, 0xE000, 3},
      {"highest of three bytes", "\xEF\xBF\xBF", kValid, 0xFFFF, 3},
      {"lowest of four bytes", "\xF0\x90\x80\x80", kValid, 0x10000, 4},
      {"highest code point", "\xF4\x8F\xBF\xBF", kValid, 0x10FFFF, 4},
      {"stray continuation", "\x80", kInvalid, 0, 1},
      {"overlong slash", "\xC0\xAF", kInvalid, 0, 1},
      {"overlong A", "\xC1\x81", kInvalid, 0, 1},
      {"overlong three bytes", "\xE0\x9F\xBF", kInvalid, 0, 1},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", kInvalid, 0, 1},
      {"surrogate", "\xED\xA0\x80", kInvalid, 0, 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kInvalid, 0, 1},
      {"lead byte F5", "\xF5\x80\x80\x80", kInvalid, 0, 1},
      {"byte FF", "\xFF", kInvalid, 0, 1},
      {"cut by a letter",
       "\xC3"
       "A",
       kInvalid, 0, 1},
      {"cut by a letter after two bytes",
       "\xE2\x88"
       "A",
       kInvalid, 0, 1},
      {"lead byte alone", "\xC3", kIncomplete, 0, 1},
      {"two of three", "\xE2\x88", kIncomplete, 0, 2},
      {"three of four", "\xF0\x9F\x98", kIncomplete, 0, 3},
      // Already wrong at its second byte: nothing more can mend it.
      {"overlong begun", "\xE0\x80", kInvalid, 0, 1},
      {"surrogate begun", "\xED\xA0", kInvalid, 0, 1},
  };
  for (const Case& c : cases) {
    const Utf8Character got = decode_utf8(c.bytes);
    EXPECT_EQ(got.status, c.status) << c.what;
    EXPECT_EQ(got.length, c.length) << c.what;
    // The value column is only a filler 0 in the other rows.
    if (c.status == kValid) {
      EXPECT_EQ(got.value, c.value) << c.what;
    }
  }
}

TEST(Utf8, EveryCodePointRoundTripsAndWholeTextsAreChecked) {
  std::string bytes;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates have no UTF-8 form; the table above expects ED A0 80, which would be 0xD800, to
    // be refused.
    if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    // append_utf8 adds to the end, so a leftover character would be decoded in place of c.
    bytes.clear();
    append_utf8(bytes, c);
    const Utf8Character got = decode_utf8(bytes);
    // ASSERT ends the test at the first mismatch instead of reporting up to 1,112,064 of them.
    ASSERT_EQ(got.status, Utf8Status::kValid) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(got.value, c);
    ASSERT_EQ(got.length, bytes.size());
  }
  EXPECT_TRUE(valid_utf8(""));
  EXPECT_TRUE(valid_utf8("R² = 1, y = Σ A_n∙x^n \xF0\x9F\x98\x80"));
  // A lone lead byte is kIncomplete to decode_utf8, but a whole text has nothing to follow it, so
  // the check fails.
  EXPECT_FALSE(valid_utf8("caf\xC3"));
  EXPECT_FALSE(valid_utf8("\xC0\xAF etc"));
}

}  // namespace
