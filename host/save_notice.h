// What a saved file holds, told as the hosts tell it: the item's title from
// the menu tables for the names the save mode writes (an article as
// "WZ42TEXT.nnn", a picture as "WZ42Gnnn.PCX", nnn its place in the tables).
#pragma once
#include <optional>
#include <string>

namespace host {

// The title (UTF-8) of the article or picture saved under the DOS name;
// nothing for any other name (the case of the letters does not matter).
std::optional<std::string> SavedItemTitle(const std::string& dosName);

// "Saved WZ42TEXT.002: Beköszöntő" for a saved item, "" for any other file.
std::string SaveNotice(const std::string& dosName);

}  // namespace host
