// Texts from outside (paths, plane texts, options) as a message quotes
// them: every message is exactly one line and sends no control byte to the
// terminal, whatever the text holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarquex {

// Longer texts are cut in the middle, keeping their first and last
// kQuotedKeep / 2 characters, with kQuotedCut between them.
inline constexpr std::size_t kQuotedKeep = 200;
#ifdef _WIN32
inline constexpr std::string_view kQuotedCut = "...";  // the console's code page may have no ellipsis
#else
inline constexpr std::string_view kQuotedCut = "\xE2\x80\xA6";  // U+2026 in UTF-8
#endif

// `text` in single quotes, for a message. Control characters are escaped
// (`\n`, `\r`, `\t`, else `\xHH`: the C0 controls and DEL, and on POSIX
// also the C1 controls and every byte that is not part of valid UTF-8).
// Other characters, backslashes included, stay as they are, so that
// ordinary paths read as typed. A text of more than kQuotedKeep characters
// is cut (see above); an escape counts as one character and is never split.
std::string Quoted(std::string_view text);

// A text for a line of standard output, such as the path of a file saved:
// as it is where every character shows as itself, so that ordinary paths
// pipe into other programs as typed; else Quoted(text), so that the line
// stays one line and sends no control byte to the terminal.
std::string QuotedWhereNeeded(std::string_view text);

}  // namespace zarquex
