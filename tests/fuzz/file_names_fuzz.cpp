// DOS names of arbitrary bytes, directory separators and drives included,
// through the rules that never touch a file: split and compose give the
// name back, add_default_extension keeps within the caller's buffer and
// adds the extension only where there is none, and every name matches
// itself as a pattern.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "files/file_picker.h"
#include "platform/dos_files.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A name as the picker holds it: text up to the first zero byte.
  const std::string name(bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));

  const FileNameParts parts = split_file_name(name);
  if (compose_file_name(parts) != name) {
    fuzz_fail("split and compose change the name");
  }
  if (!parts.extension.empty() && parts.extension.front() != '.') {
    fuzz_fail("an extension that does not begin with a full stop");
  }

  if (name.size() <= static_cast<std::size_t>(kFileNameMax)) {
    // The buffer of the picker's callers, with a guard byte after it.
    std::array<char, kFileNameMax + 2> buffer{};
    buffer.back() = '\x5A';
    std::memcpy(buffer.data(), name.data(), name.size());
    add_default_extension(buffer.data(), ".VNT");
    const std::string result(buffer.data());
    std::string expected = name;
    if (parts.extension.empty()) {
      const std::string with =
          compose_file_name({parts.drive, parts.directory, parts.name, ".VNT"});
      if (with.size() <= static_cast<std::size_t>(kFileNameMax)) {
        expected = with;
      }
    }
    if (result != expected || buffer.back() != '\x5A') {
      fuzz_fail("add_default_extension gave \"" + result + "\" for \"" + name + "\"");
    }
  }

  if (!dos_name_matches(name, name)) {
    fuzz_fail("a name does not match itself");
  }
  const std::size_t half = name.size() / 2;
  dos_name_matches(std::string_view(name).substr(0, half), std::string_view(name).substr(half));
  return 0;
}
