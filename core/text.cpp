/*
 * Text helpers for UTF-8 strings. Case mapping decodes each code point, maps it, and encodes it
 * again: ASCII is mapped by hand and other code points go through towupper_l/towlower_l in a fixed
 * locale. Invalid bytes travel as markers above U+10FFFF, so they come back out unchanged.
 * Trimming, prefix and suffix tests, splitting, number parsing and path parts work on raw bytes.
 * ReplaceAllNoCase keeps a map from lower-cased offsets back to source offsets, and Crc32 uses a
 * table built at compile time.
 */
#include "core/text.h"

#include <locale.h>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cwctype>

namespace tarnwick {
namespace {

// A UTF-8 C locale gives towupper/towlower full Unicode case tables
// without depending on the user's own locale settings.
locale_t CaseLocale() {
  // Built once, on the first call. If "C.UTF-8" cannot be created, the plain "C" locale is tried
  // instead.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

// Decodes one code point at text[i], advancing i. Invalid bytes decode as
// themselves (0x80..0xFF) so that no input is lost.
char32_t Decode(std::string_view text, size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  // cont(k) yields the six payload bits of the k-th byte after the lead, or -1 when that byte is
  // past the end or is not of the form 10xxxxxx.
  auto cont = [&](size_t k) -> int {
    if (i + k >= text.size()) return -1;
    const auto b = static_cast<unsigned char>(text[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if ((b0 & 0xE0) == 0xC0) {
    int c1 = cont(1);
    // Requiring b0 >= 0xC2 rejects overlong forms, since leads 0xC0 and 0xC1 only reach values
    // below 0x80. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    if (c1 >= 0 && b0 >= 0xC2) {
      i += 2;
      return static_cast<char32_t>(((b0 & 0x1F) << 6) | c1);
    }
  } else if ((b0 & 0xF0) == 0xE0) {
    // Each later continuation byte is read only when the one before it was valid, so one -1
    // carries through to the final check.
    int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1;
    if (c2 >= 0) {
      char32_t cp = static_cast<char32_t>(((b0 & 0x0F) << 12) | (c1 << 6) | c2);
      // Rejects overlong encodings (below 0x800) and the surrogate range D800 to DFFF.
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
        i += 3;
        return cp;
      }
    }
  } else if ((b0 & 0xF8) == 0xF0) {
    int c1 = cont(1), c2 = c1 >= 0 ? cont(2) : -1, c3 = c2 >= 0 ? cont(3) : -1;
    if (c3 >= 0) {
      char32_t cp = static_cast<char32_t>(((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3);
      // Rejects overlong encodings and values past U+10FFFF, which leads 0xF4 to 0xF7 can produce.
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        i += 4;
        return cp;
      }
    }
  }
  ++i;
  // Only the lead byte is consumed, so the bytes after it are decoded on their own. A stray 0xFF
  // becomes 0x1100FF, which sits above every code point, so MapCase leaves it alone and Encode
  // writes back the single byte 0xFF.
  return 0x110000 + b0;  // marker for a raw byte
}

void Encode(char32_t cp, std::string& out) {
  // This is the inverse of Decode's raw-byte marker.
  if (cp >= 0x110000) {
    out += static_cast<char>(cp - 0x110000);
    return;
  }
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

enum class Case { Upper, Lower };

// ASCII is mapped without the locale, and raw-byte markers pass through unchanged.
char32_t MapCase(char32_t cp, Case c) {
  if (cp < 0x80) {
    if (c == Case::Upper && cp >= 'a' && cp <= 'z') return cp - 32;
    if (c == Case::Lower && cp >= 'A' && cp <= 'Z') return cp + 32;
    return cp;
  }
  if (cp >= 0x110000) return cp;
  const wint_t w = static_cast<wint_t>(cp);
  return static_cast<char32_t>(c == Case::Upper ? towupper_l(w, CaseLocale()) : towlower_l(w, CaseLocale()));
}

// The bytes before `from` are copied as they are, and decoding starts at `from`.
std::string MapText(std::string_view text, Case c, size_t from = 0) {
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, from));
  for (size_t i = from; i < text.size();) Encode(MapCase(Decode(text, i), c), out);
  return out;
}

bool IsBlankOrTab(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

std::string ToUpper(std::string_view text) { return MapText(text, Case::Upper); }
std::string ToLower(std::string_view text) { return MapText(text, Case::Lower); }

std::string ToTitle(std::string_view text) {
  // Returning early is needed because Decode reads text[0] without checking the size.
  if (text.empty()) return {};
  size_t i = 0;
  std::string out;
  // Decode moves i past the first code point's bytes (two for "é"), so the lower-cased rest starts
  // on a whole code point.
  Encode(MapCase(Decode(text, i), Case::Upper), out);
  out += MapText(text.substr(i), Case::Lower);
  return out;
}

std::string TrimBlanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::string TrimBlanksTabs(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlankOrTab(text[b])) ++b;
  while (e > b && IsBlankOrTab(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

// substr clamps to the text's size, so a prefix longer than the text compares against a shorter
// piece and is false.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view text, std::string_view suffix) {
  // The size check comes first because text.size() - suffix.size() would wrap around as unsigned.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view what, std::string_view with) {
  // An empty `what` would match at every offset, so the text is returned unchanged.
  if (what.empty()) return std::string(text);
  // Lower-casing changes the byte length of a few code points (U+0130 "İ"
  // becomes "i", U+023A "Ⱥ" grows to three bytes), so hits found in the
  // lower-cased copy are mapped back to the text through the start of each
  // code point; a hit that starts or ends inside one is no hit.
  std::string hay;
  hay.reserve(text.size());
  std::vector<size_t> origin;  // origin[k]: offset in text of the code point at hay[k], or npos
  origin.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    // Padding with npos marks every byte after the first one of a lowered code point. For "Ⱥb", Ⱥ
    // takes 2 bytes in the text and 3 in hay, giving origin = [0, npos, npos, 2, 3].
    origin.resize(hay.size() + 1, std::string::npos);
    origin.back() = start;
    Encode(MapCase(Decode(text, i), Case::Lower), hay);
  }
  // The final entry lets a hit that ends at the end of hay map to text.size().
  origin.resize(hay.size() + 1, std::string::npos);
  origin.back() = text.size();
  const std::string needle = ToLower(what);
  std::string out;
  size_t pos = 0;  // in text
  for (size_t from = 0;;) {
    const size_t hit = hay.find(needle, from);
    if (hit == std::string::npos) break;
    const size_t end = hit + needle.size();
    // A hit whose start or end falls inside a lowered code point is retried from the next byte.
    if (origin[hit] == std::string::npos || origin[end] == std::string::npos) {
      from = hit + 1;
      continue;
    }
    out.append(text.substr(pos, origin[hit] - pos));
    out.append(with);
    pos = origin[end];
    // Searching again from `end` keeps replacements from overlapping, and `with` is never searched
    // because the search runs in hay.
    from = end;
  }
  out.append(text.substr(pos));
  return out;
}

bool ContainsNoCase(std::string_view text, std::string_view what) {
  return ToLower(text).find(ToLower(what)) != std::string::npos;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  // ASCII fast path: only a to z are folded and other bytes compare exactly. A mismatch falls
  // through to the full comparison.
  if (a.size() == b.size()) {
    bool same = true;
    for (size_t i = 0; i < a.size() && same; ++i) {
      char x = a[i], y = b[i];
      if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
      same = x == y;
    }
    if (same) return true;
  }
  // Texts beyond ASCII compare by their upper-cased code points.
  const auto nonAscii = [](std::string_view s) {
    for (char ch : s)
      if (static_cast<unsigned char>(ch) >= 0x80) return true;
    return false;
  };
  // Two ASCII texts that differ return false without allocating. Otherwise, texts of different
  // byte lengths can still match once upper-casing changes a code point's length.
  return (nonAscii(a) || nonAscii(b)) && ToUpper(a) == ToUpper(b);
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    // n separators give n + 1 parts. Empty text gives one empty part, and "a,,b" gives "a", "",
    // "b".
    const size_t hit = text.find(separator, start);
    if (hit == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, hit - start));
    start = hit + 1;
  }
}

int32_t ParseNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlankOrTab(text[i])) ++i;
  bool negative = false;
  // The sign comes before the base prefix, so "-$10" reads 16 and is then negated to -16.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  unsigned base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i < text.size() && text[i] == '%') {
    base = 2;
    ++i;
  }
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    unsigned digit;
    if (ch >= '0' && ch <= '9')
      digit = static_cast<unsigned>(ch - '0');
    else if (base == 16 && ch >= 'a' && ch <= 'f')
      digit = static_cast<unsigned>(ch - 'a' + 10);
    else if (base == 16 && ch >= 'A' && ch <= 'F')
      digit = static_cast<unsigned>(ch - 'A' + 10);
    else
      break;
    // This check stops binary input at 2 to 9, so "%102" reads 1 and 0, stops at '2', and gives 2.
    if (digit >= base) break;
    value = value * base + digit;  // unsigned arithmetic wraps like the stored 32 bits
  }
  // Negation is modular, so "$FFFFFFFF" reads 0xFFFFFFFF and is stored as -1.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

float ParseDecimal(std::string_view text) {
  // Upper-casing makes the special words match in any case and lets a lower-case "e" serve as the
  // exponent mark.
  const std::string t = ToUpper(TrimBlanksTabs(text));
  if (t == "+INFINITY" || t == "INFINITY") return INFINITY;
  if (t == "-INFINITY") return -INFINITY;
  if (t == "NAN") return NAN;
  // Parse by hand so that the user's locale never changes the separator.
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  double value = 0;
  bool digits = false;
  // Digits on either side of "." set `digits`, so a lone "." reads as 0.
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, digits = true) value = value * 10 + (t[i] - '0');
  if (i < t.size() && t[i] == '.') {
    double scale = 0.1;
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, digits = true, scale /= 10)
      value += (t[i] - '0') * scale;
  }
  // Without mantissa digits the result is 0, even when an exponent follows ("E5" reads 0).
  if (!digits) return 0.0f;
  if (i < t.size() && t[i] == 'E') {
    size_t j = i + 1;
    bool expNeg = false;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) expNeg = t[j++] == '-';
    int exp = 0;
    bool expDigits = false;
    for (; j < t.size() && t[j] >= '0' && t[j] <= '9'; ++j, expDigits = true)
      exp = exp < 10000 ? exp * 10 + (t[j] - '0') : exp;
    // "1.5E" with no exponent digits keeps the value 1.5.
    if (expDigits) value *= std::pow(10.0, expNeg ? -exp : exp);
  }
  return static_cast<float>(negative ? -value : value);
}

int64_t ParseLeadingInteger(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  // Unlike ParseNumber, leading blanks are not skipped. "12ab" reads 12, while " 12" reads 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  return static_cast<int64_t>(negative ? 0 - value : value);  // wraps, never overflows
}

size_t Utf8LeadLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // A Latin-1 byte equals its code point, so bytes below 0x80 stay one byte and the others become
  // two (0xE9 becomes C3 A9).
  for (char ch : bytes) Encode(static_cast<unsigned char>(ch), out);
  return out;
}

std::string PathExtension(std::string_view path) {
  // The last dot may belong to a folder name. In "dir.v2/file" the tail "v2/file" contains "/" and
  // is rejected below.
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view ext = path.substr(dot + 1);
  if (ext.find_first_of(" /\\") != std::string_view::npos) return {};
  return std::string(ext);
}

std::string BaseNameNoExtension(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // The name holds no slash, so only a blank after the dot is checked. "a.tar.gz" gives "a.tar",
  // and "report v. 2" stays whole.
  if (dot != std::string_view::npos && name.substr(dot + 1).find(' ') == std::string_view::npos)
    name = name.substr(0, dot);
  return std::string(name);
}

std::string FolderPart(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  // The result keeps the trailing separator; a path with no separator gives an empty string.
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// Computed here rather than taken from zlib: a console start then need not
// map zlib for the one checksum it makes.
uint32_t Crc32(std::string_view bytes) {
  static constexpr auto kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      // Each entry is byte n shifted through eight steps of the reflected polynomial 0xEDB88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  // The register starts at all ones and is inverted at the end, so empty input gives 0.
  uint32_t crc = 0xFFFFFFFFu;
  // One table lookup per byte, indexed by the low byte of the register XOR the input byte.
  for (const char ch : bytes) crc = kTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace tarnwick
