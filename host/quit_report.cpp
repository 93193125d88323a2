#include "host/quit_report.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>

#include "content/issue_tables.h"
#include "content/quit.h"
#include "common/cp437.h"

namespace host {

namespace {

std::string Text(const uint8_t* name) {
  std::string s;
  for (size_t i = 0; i < 13 && name[i] != 0; ++i) s.push_back(static_cast<char>(name[i]));
  return s;
}

std::string DosError(uint16_t code) {
  const char* what = "unknown error";
  switch (code) {
    case 0x01: what = "invalid function"; break;
    case 0x02: what = "file not found"; break;
    case 0x03: what = "path not found"; break;
    case 0x04: what = "too many open files"; break;
    case 0x05: what = "access denied"; break;
    case 0x06: what = "invalid handle"; break;
    case 0x07: what = "memory control blocks destroyed"; break;
    case 0x08: what = "not enough memory"; break;
    case 0x09: what = "invalid memory block"; break;
    case 0x0C: what = "invalid access code"; break;
    default: break;
  }
  char text[64];
  std::snprintf(text, sizeof text, "DOS error %02Xh, %s", code, what);
  return text;
}

std::string ExplodeResult(uint16_t result) {
  const char* what = "unknown result";
  switch (result) {
    case 1: what = "bad dictionary size"; break;
    case 2: what = "bad literal coding"; break;
    case 3: what = "first read too short"; break;
    case 4: what = "decoding aborted"; break;
    default: break;
  }
  return "explode result " + std::to_string(result) + ", " + what;
}

std::string Title(const MenuEntry& e) {
  size_t n = sizeof e.title;
  while (n > 0 && (e.title[n - 1] == ' ' || e.title[n - 1] == 0)) --n;
  std::string s;
  for (size_t i = 0; i < n; ++i) s += wz::cp437::ToUtf8(e.title[i]);
  return s;
}

// "the item at offset 123 (page 3/7, entry 5, "Title")", from the issue tables.
std::string ItemName(uint32_t offset) {
  static const char* const kFixed[] = {"the title picture", "the intro tune", "tune 1", "tune 2",
                                       "the intro picture"};
  std::string name = "the item at offset " + std::to_string(offset);
  for (int i = 0; i < 5; ++i) {
    if (FixedItemOffset(static_cast<FixedItem>(i)) == offset) return name + " (" + kFixed[i] + ")";
  }
  for (int page = 0; page < kMenuPages; ++page) {
    for (int index = 0; index < kEntriesPerPage; ++index) {
      const MenuEntry& e = EntryOf(page, index);
      if (KindOf(e) != kItemHeading && ItemOffsetOf(e) == offset) {
        return name + " (page " + std::to_string(page + 1) + "/7, entry " + std::to_string(index) + ", \"" +
               Title(e) + "\")";
      }
    }
  }
  return name;
}

}  // namespace

std::string IssueFileNameText() { return Text(IssueFileName); }

bool FolderHoldsIssueFile(const std::string& folder) {
  const std::string want = IssueFileNameText();
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() != want.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) {
      char a = name[i], b = want[i];
      if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
      same = a == b;
    }
    if (!same) continue;
    struct stat st{};
    found = ::stat(((folder.empty() ? "." : folder) + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (found) break;
  }
  ::closedir(d);
  return found;
}

QuitReport ReportQuit(int dosExitCode, const std::string& folder) {
  QuitReport r;
  const QuitFailureRecord& f = QuitFailure;
  const std::string file = Text(f.fileName);
  const std::string where = file + " in " + folder;
  const std::string item = f.hasItem ? ItemName(f.itemOffset) : std::string("an item");
  switch (f.cause) {
    case kQuitNoFailure:
      r.status = dosExitCode == 1 ? kStatusNoVga : dosExitCode;
      if (dosExitCode == 1) r.message = "no VGA BIOS answered";
      return r;
    case kQuitIssueOpen:
      r.status = kStatusIssueOpen;
      r.message = "the issue file " + where + " cannot be opened (" + DosError(f.code) + ") for " + item;
      break;
    case kQuitIssueRead:
      r.status = kStatusIssueRead;
      r.message = "reading " + item + " from " + where + " failed (" + DosError(f.code) + ")";
      break;
    case kQuitExplode:
      r.status = kStatusItemDamaged;
      r.message = "the issue file " + where + " is damaged: " + item + " does not decompress (" +
                  ExplodeResult(f.code) + ")";
      break;
    case kQuitItemTooLong:
      r.status = kStatusItemTooLong;
      r.message = "the issue file " + where + " is damaged: " + item +
                  " is longer than the 65005 bytes the item buffer holds";
      break;
    case kQuitCreate:
      r.status = kStatusCreate;
      r.message = where + " cannot be created (" + DosError(f.code) + ") for " + item;
      break;
    case kQuitWrite:
      r.status = kStatusWrite;
      r.message = where + " could not be written to its end (" +
                  (f.code == 0 ? std::string("the disk is full") : DosError(f.code)) + ") after " +
                  std::to_string(f.bytesDone) + " bytes of " + item + "; the partial file was removed";
      break;
    case kQuitTuneLoad:
      r.status = kStatusTuneLoad;
      r.message = "the tune " + where + " cannot be loaded (" + DosError(f.code) + ")";
      break;
    case kQuitNoMouse:
      r.status = kStatusNoMouse;
      r.message = "no mouse driver answered";
      break;
    default:
      r.status = kStatusItemDamaged;
      r.message = "the reader ended on an unknown failure " + std::to_string(f.cause);
      break;
  }
  return r;
}

}  // namespace host
