/*
 * Turns the tool's texts into what the user's terminal can show and writes them as prefixed lines.
 * Names pass through file_label, which escapes control characters and bytes that cannot be shown,
 * while the tool's own wording passes through output_text, which swaps a few symbols for ASCII
 * when the output is not UTF-8. The Reporter methods build their line from these and hand it to
 * write, which either adds it to a held string or prints it at once. Errors tied to a file raise a
 * count; plain messages and notes do not.
 */
#include "tools/batch/input/report.h"

#include <langinfo.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <utility>

#include "core/utf8.h"

namespace batch {

namespace {

// The characters of the tool's texts that are not ASCII, and their stand-ins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kAsciiForms{{
    {"R²", "R2"},
    {"∙", "*"},
    {"Σ", "sum"},
    {"×", "x"},
    {"σ²", "sigma^2"},
    {"σ", "sigma"},
}};

void append_escape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      break;
  }
  // Three octal digits every time, so that a digit following in the name cannot be taken for part
  // of the escape: 0x1B gives \033 and 0xC3 gives \303.
  const std::array<char, 5> octal{'\\', static_cast<char>('0' + (byte >> 6U)),
                                  static_cast<char>('0' + ((byte >> 3U) & 7U)),
                                  static_cast<char>('0' + (byte & 7U)), '\0'};
  out += octal.data();
}

// U+0080 to U+009F, the C1 controls, as UTF-8: C2 80 to C2 9F.
bool c1_control(std::string_view sequence) {
  return sequence.size() == 2 && static_cast<unsigned char>(sequence[0]) == 0xC2 &&
         static_cast<unsigned char>(sequence[1]) < 0xA0;
}

}  // namespace

bool locale_is_utf8() {
  // Takes the character type from the environment for the whole process; nl_langinfo reads the
  // locale in force, so this must come first. Other categories, such as the number format, stay as
  // they were.
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    return false;
  }
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

std::string output_text(std::string_view text, bool utf8) {
  std::string out(text);
  if (utf8) {
    return out;
  }
  // The order of the table matters: "σ²" is replaced before "σ", which would otherwise leave
  // "sigma" followed by a ² that is not ASCII.
  for (const auto& [unicode, ascii] : kAsciiForms) {
    for (std::size_t at = out.find(unicode); at != std::string::npos;
         at = out.find(unicode, at + ascii.size())) {
      out.replace(at, unicode.size(), ascii);
    }
  }
  return out;
}

std::string file_label(std::string_view name, bool utf8) {
  if (name == "-") {
    return "standard input";
  }
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const auto byte = static_cast<unsigned char>(name[0]);
    std::size_t length = 1;
    if (byte == '\\') {
      // Doubled, so that a backslash in the name cannot be mistaken for the start of an escape.
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      append_escape(out, byte);
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (const Utf8Character character = decode_utf8(name);
               !utf8 || character.status != Utf8Status::kValid) {
      // Only one byte is consumed, and decoding starts again at the next: without UTF-8, the two
      // bytes C3 A9 come out as \303\251.
      append_escape(out, byte);  // not UTF-8, or no UTF-8 to show it in
    } else {
      length = character.length;
      if (c1_control(name.substr(0, length))) {
        for (std::size_t i = 0; i < length; ++i) {
          append_escape(out, static_cast<unsigned char>(name[i]));
        }
      } else {
        out.append(name.substr(0, length));
      }
    }
    name.remove_prefix(length);
  }
  return out;
}

std::string message_text(std::string_view text, bool utf8) {
  std::string out;
  // The `<=` lets an empty last part through, which ends the loop by moving `start` past the size.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t newline = std::min(text.find('\n', start), text.size());
    const std::string part = file_label(text.substr(start, newline - start), utf8);
    // file_label names "-" alone as standard input; a message keeps it.
    out += text.substr(start, newline - start) == "-" ? "-" : part;
    if (newline < text.size()) {
      out += '\n';
    }
    start = newline + 1;
  }
  return out;
}

void Reporter::write(const std::string& text) {
  const std::string line = "quorvex-batch: " + output_text(text, utf8_) + "\n";
  if (held_ != nullptr) {
    *held_ += line;
    return;
  }
  std::fputs(line.c_str(), stream_);
  std::fflush(stream_);
}

void Reporter::file_error(std::string_view file, std::string_view message) {
  ++errors_;
  write(file_label(file, utf8_) + ": " + std::string(message));
}

void Reporter::line_error(std::string_view file, std::size_t line, std::string_view message) {
  ++errors_;
  write(file_label(file, utf8_) + ": line " + std::to_string(line) + ": " + std::string(message));
}

void Reporter::message(std::string_view message) { write(std::string(message)); }

void Reporter::file_note(std::string_view file, std::string_view note) {
  if (!quiet_) {
    write(file_label(file, utf8_) + ": " + std::string(note));
  }
}

bool write_stream(std::FILE* stream, std::string_view bytes, std::string_view name,
                  Reporter& reporter) {
  // Cleared so that an older error is not reported as the reason for this one.
  errno = 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  // Flushed even after a short write, since buffered bytes may fail only here, as on a full disk.
  if (std::fflush(stream) == 0 && written && std::ferror(stream) == 0) {
    return true;
  }
  // Kept before the message is built, as later calls may change errno.
  const int error = errno;
  reporter.message(std::string(name) +
                   ": cannot write: " + (error != 0 ? std::strerror(error) : "write error"));
  return false;
}

}  // namespace batch
