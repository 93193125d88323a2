/*
 * Finds a saved file's title by running the save mode backwards: the DOS name is matched against
 * the article template, then the picture template, and the number in it indexes the menu table. A
 * failed match travels as -1 and ends as no title, which SaveNotice turns into an empty string.
 */
#include "host/save_notice.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "issue/issue_data.h"
#include "common/cp437.h"

namespace host {

namespace {

// The name matches the template but for its last run of three digits (the
// number, rewritten in place by the save mode); the number, or -1.
int NumberIn(const std::string& name, const uint8_t* nameTemplate) {
  const std::string pattern(reinterpret_cast<const char*>(nameTemplate));
  if (name.size() != pattern.size()) return -1;
  size_t at = std::string::npos;
  // Searches from the end, so in a name shaped like "WZ42G017.PCX" i stops at 8 and the number
  // starts at 5; the 42 is too short a run to count.
  for (size_t i = pattern.size(); i >= 3; --i) {
    if (std::isdigit(static_cast<unsigned char>(pattern[i - 1])) &&
        std::isdigit(static_cast<unsigned char>(pattern[i - 2])) &&
        std::isdigit(static_cast<unsigned char>(pattern[i - 3]))) {
      at = i - 3;
      break;
    }
  }
  if (at == std::string::npos) return -1;
  int number = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (i >= at && i < at + 3) {
      if (!std::isdigit(c)) return -1;
      number = number * 10 + (c - '0');
    } else if (std::toupper(c) != std::toupper(static_cast<unsigned char>(pattern[i]))) {
      return -1;
    }
  }
  return number;
}

std::optional<std::string> TitleOf(int number, uint8_t kind) {
  // Also catches the -1 of a name that did not match, before it can index the table.
  if (number < 0 || number >= kMenuEntries) return std::nullopt;
  const MenuEntry& entry = MenuTable[number / kEntriesPerPage][number % kEntriesPerPage];
  // A number that belongs to an entry of the other kind gives no title.
  if (entry.itemKind != kind) return std::nullopt;
  std::vector<uint8_t> bytes(entry.title, entry.title + sizeof entry.title);
  while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == 0)) bytes.pop_back();
  size_t first = 0;
  while (first < bytes.size() && bytes[first] == ' ') ++first;
  return wz::cp437::ToUtf8(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end()));
}

}  // namespace

std::optional<std::string> SavedItemTitle(const std::string& dosName) {
  if (auto title = TitleOf(NumberIn(dosName, TextFileTemplate), kItemArticle)) return title;
  return TitleOf(NumberIn(dosName, PictureFileTemplate), kItemPicture);
}

std::string SaveNotice(const std::string& dosName) {
  const std::optional<std::string> title = SavedItemTitle(dosName);
  if (!title) return "";
  // An entry with a blank title still counts as found, and the notice then ends after the file
  // name.
  return "Saved " + dosName + (title->empty() ? "" : ": " + *title);
}

}  // namespace host
