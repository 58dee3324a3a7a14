// Small text helpers shared by the page parsers, the web layer, the links
// and the settings: letter case of A to Z only, whole numbers at the start
// of a text, trimming, web-address schemes and UTF-8 checks. Plain bytes
// (ASCII or GBK) in, plain bytes out; no locale is consulted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vidorra {

// A to Z to a to z; every other byte as it is.
constexpr char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lowerAscii(std::string_view text);
// The text starts with the prefix, or equals the other, A to Z matching
// a to z.
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The whole number at the start of a text: spaces and tabs, then a sign,
// are read, and reading stops at the first byte that is not a digit; no
// digits give 0. The value is held within the range of int.
int leadingWholeNumber(std::string_view text);

// The text without the spaces at both ends (spaces only: header values).
std::string trimSpaces(std::string_view text);
// The GBK text without blanks at both ends: spaces, tabs, line breaks and
// full-width spaces.
std::string trimBlanks(std::string_view gbk);

// The text holds a control character (below 0x20, or 0x7F).
bool hasControlCharacter(std::string_view text);

// An address the desktop's browser (or a download link) may hold: it starts
// with "http://", "https://" or "ftp://" in any letter case and has
// something after that. A local file or another program's scheme is not
// one.
bool isOpenableWebAddress(std::string_view address);

// The address starts with "http://" or "https://" exactly so, in lower
// case (the member card's link and the command line's addresses).
bool startsWithHttpScheme(std::string_view address);

// Length of the well-formed UTF-8 sequence at p (at most avail bytes) and
// its code point; 0 for a byte that starts none (overlong forms, surrogates
// and values beyond U+10FFFF included).
std::size_t decodeUtf8(const unsigned char* p, std::size_t avail, char32_t& codePoint);
// Every byte of the text belongs to a well-formed UTF-8 sequence.
bool isValidUtf8(std::string_view text);

// UTF-8 text from a page or a server as it may be printed on a terminal:
// no control character reaches the terminal, and the text stays within
// its line and its tab-separated field. Written visibly instead:
//   backslash            "\\" (doubled, so each escape reads back one way)
//   tab, CR, line feed   "\t", "\r", "\n"
//   other C0 and DEL     "\x1b" (two lower-case hex digits)
//   C1 (U+0080..U+009F)  "\u009b" (the code point)
//   a byte of no well-formed UTF-8 sequence: "\xff"
// Everything else passes as it is. With keepLayout, line feeds and tabs
// pass too: multi-line text printed as its lines.
std::string escapeControls(std::string_view utf8, bool keepLayout = false);

}  // namespace vidorra
