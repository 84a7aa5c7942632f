/*
 * Holds the message catalogue and the message-box helpers. BuildCatalogue turns the flat key/text
 * pairs of the included data into groups of sorted keys with a first-byte index. Lookup builds the
 * catalogue lazily on first use, finds the group by name and scans from that index. Format fills
 * numbered placeholders, and the box functions go through a replaceable presenter that falls back
 * to standard error.
 */
#include "core/messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "core/text.h"

namespace tarnwick {
namespace {

struct Pair {
  const char* key;
  const char* text;
};

constexpr Pair kBlock[] = {
#include "core/messages_data.inc"
};

// Joining key and text with this byte lets one sort order the pairs by key alone: "AB" joined
// sorts before "ABC" joined, just as "AB" sorts before "ABC".
constexpr char kJoin = '\x01';  // sorts below every character of a key
constexpr const char* kMissing = "%NO_STRING_ERROR%";

// first..last is an inclusive, 1-based range into keys and texts; last below first means an empty
// group. buckets holds, for each first byte, the index of the first key starting with it, where 0
// means none.
struct Group {
  std::string name;
  int first = 0;
  int last = -1;
  std::array<int, 256> buckets{};
};

struct Catalogue {
  std::vector<Group> groups;  // record 0 holds what stands before any group
  std::vector<std::string> keys;
  std::vector<std::string> texts;
  // Index of the group Lookup found last, kept to skip the name search on repeat calls; 0 means
  // none.
  size_t current = 0;
  bool built = false;
};

Catalogue& TheCatalogue() {
  static Catalogue catalogue;
  return catalogue;
}

BoxPresenter& Presenter() {
  static BoxPresenter presenter;
  return presenter;
}

}  // namespace

// Two passes, each stopping at the first _END_ key compared case-insensitively: the first counts
// groups and entries so every vector is sized once, and the second fills them. Index 0 of keys and
// texts stays unused because n is raised before each store.
void BuildCatalogue() {
  Catalogue& c = TheCatalogue();
  size_t groupCount = 0, entryCount = 0;
  for (const Pair& p : kBlock) {
    const std::string key = ToUpper(p.key);
    if (key == "_END_") break;
    if (key == "_GROUP_")
      ++groupCount;
    else
      ++entryCount;
  }
  c.groups.assign(groupCount + 1, Group{});
  c.keys.assign(entryCount + 1, std::string());
  c.texts.assign(entryCount + 1, std::string());
  c.current = 0;

  size_t g = 0;
  int n = 0;
  for (const Pair& p : kBlock) {
    const std::string key = ToUpper(p.key);
    if (key == "_END_") break;
    if (key == "_GROUP_") {
      c.groups[g].last = n;
      ++g;
      c.groups[g].name = ToUpper(p.text);
      c.groups[g].first = n + 1;
      c.groups[g].buckets.fill(0);
      continue;
    }
    ++n;
    c.keys[static_cast<size_t>(n)] = key + kJoin + p.text;
  }
  c.groups[g].last = n;

  // Group 0 holds the entries that come before the first _GROUP_ marker; it is never sorted and
  // Lookup never searches it.
  for (size_t j = 1; j < c.groups.size(); ++j) {
    Group& grp = c.groups[j];
    if (grp.last < grp.first) continue;
    std::sort(c.keys.begin() + grp.first, c.keys.begin() + grp.last + 1);
    int previous = 0;
    for (int k = grp.first; k <= grp.last; ++k) {
      std::string& joined = c.keys[static_cast<size_t>(k)];
      const size_t cut = joined.find(kJoin);
      c.texts[static_cast<size_t>(k)] = joined.substr(cut + 1);
      joined.resize(cut);
      const int code = joined.empty() ? 0 : static_cast<unsigned char>(joined[0]);
      if (code != previous) {
        grp.buckets[static_cast<size_t>(code)] = k;
        previous = code;
      }
    }
  }
  c.built = true;
}

std::string Lookup(std::string_view group, std::string_view key) {
  Catalogue& c = TheCatalogue();
  if (!c.built) BuildCatalogue();
  const std::string g = ToUpper(group);
  const std::string k = ToUpper(key);
  // The name search runs only when the cached group differs; the first group with a matching name
  // wins.
  if (c.groups[c.current].name != g || c.current == 0) {
    c.current = 0;
    for (size_t j = 1; j < c.groups.size(); ++j)
      if (c.groups[j].name == g) {
        c.current = j;
        break;
      }
  }
  if (c.current == 0 || k.empty()) return kMissing;
  // Keys are ASCII; a first byte above 127 starts a code point above 255.
  const auto code = static_cast<unsigned char>(k[0]);
  if (code > 127) return kMissing;
  const Group& grp = c.groups[c.current];
  // Keys are sorted, so the scan starts at the first key with the same first byte and stops at the
  // first key greater than k: "OK" against a bucket that starts with "OPEN" ends at once with the
  // missing marker.
  for (int i = grp.buckets[code]; i != 0 && i <= grp.last; ++i) {
    const int cmp = k.compare(c.keys[static_cast<size_t>(i)]);
    if (cmp == 0) return c.texts[static_cast<size_t>(i)];
    if (cmp < 0) break;
  }
  return kMissing;
}

// Replaces %s1% to %s4% case-insensitively with the matching argument, and an empty argument
// leaves its placeholder in place: "File %s1% of %s2%" with "3" and "7" gives "File 3 of 7".
std::string Format(std::string_view text, std::string_view s1, std::string_view s2, std::string_view s3,
                   std::string_view s4) {
  std::string out(text);
  if (out.empty()) return out;
  const std::string_view args[] = {s1, s2, s3, s4};
  for (int i = 0; i < 4; ++i) {
    if (args[i].empty()) continue;
    const std::string placeholder = "%s" + std::to_string(i + 1) + "%";
    out = ReplaceAllNoCase(out, placeholder, args[i]);
  }
  return out;
}

void SetBoxPresenter(BoxPresenter presenter) { Presenter() = std::move(presenter); }

// Without a presenter the box is written to standard error; both question kinds are answered 0 and
// the other kinds 1.
static int ShowBox(BoxKind kind, const std::string& title, const std::string& text) {
  if (Presenter()) return Presenter()(kind, title, text);
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  return kind == BoxKind::Question || kind == BoxKind::WarningQuestion ? 0 : 1;
}

// The titles come from the catalogue's Msg group, so they read the missing marker when those keys
// are absent.
void WarningBox(const std::string& text) { ShowBox(BoxKind::Warning, Lookup("Msg", "Warning"), text); }
void ErrorBox(const std::string& text) { ShowBox(BoxKind::Error, Lookup("Msg", "Error"), text); }
void InformationBox(const std::string& title, const std::string& text) { ShowBox(BoxKind::Information, title, text); }
int QuestionBox(const std::string& title, const std::string& text) { return ShowBox(BoxKind::Question, title, text); }
int WarningQuestionBox(const std::string& title, const std::string& text) {
  return ShowBox(BoxKind::WarningQuestion, title, text);
}

}  // namespace tarnwick
