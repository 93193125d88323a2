/*
 * Turns the failure the reader left in QuitFailure, together with its DOS exit code, into a host
 * status and a one-line message. ReportQuit picks the wording by cause and fills it with the file,
 * the folder, the item and the error text built by the helpers. For failures in reading or
 * unpacking the issue it first lets CutShort measure the file on disk, since a file that is too
 * short explains them better than the recorded cause. The item's name is found by looking its
 * offset up in the issue tables.
 */
#include "host/quit_report.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "content/issue_tables.h"
#include "content/quit.h"
#include "common/cp437.h"
#include "platform/dos.h"
#include "platform/explode_kit.h"
#include "tools/common/pcx.h"
#include "tools/issuetool/issuefile.h"

namespace host {

namespace {

std::string Text(const uint8_t* name) {
  // Reads at most 13 bytes, room for an 8.3 DOS name and its terminator, and stops at the first
  // zero; a name that fills the field needs no terminator.
  std::string s;
  for (size_t i = 0; i < 13 && name[i] != 0; ++i) s.push_back(static_cast<char>(name[i]));
  return s;
}

std::string DosError(uint16_t code) {
  const char* what = dos::ErrorName(code);
  char text[64];
  // The code is padded to two hex digits, so 5 reads "DOS error 05h"; a code without a known name
  // still gets a text.
  std::snprintf(text, sizeof text, "DOS error %02Xh, %s", code, what ? what : "unknown error");
  return text;
}

std::string ExplodeResult(uint16_t result) {
  const char* what = explode_kit::ResultName(result);
  return "explode result " + std::to_string(result) + ", " + (what ? what : "unknown result");
}

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }


// Room for an executable's header in front of the archive, the least an
// issue file holds besides its archive.
constexpr uint64_t kHeaderBytes = 64;

// "1000 bytes are missing (...)" when the issue file in the folder is
// shorter than its executable and archive; empty when it is not, or when its
// length cannot be told (an executable that is not the reader's).
std::string CutShort(const std::string& folder) {
  // A missing, irregular or unreadable file gives an empty answer, and the caller then falls back
  // on the recorded cause.
  bool exists = false;
  const std::string path = dos::HostFileFor(folder, IssueFileNameText(), &exists);
  struct stat st{};
  if (!exists || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const std::optional<std::vector<uint8_t>> read = wz::ReadFileBytes(path);
  if (!read) return {};
  const std::vector<uint8_t>& bytes = *read;
  const uint64_t size = bytes.size();
  // The archive length is held as a negative number, so it is widened and negated: -6000 becomes
  // 6000.
  const uint64_t archive = static_cast<uint64_t>(-static_cast<int64_t>(ArchiveLengthValue()));
  const int64_t executable = wz::issue::ExecutableSize(bytes);
  if (executable >= 0) {
    // With an executable of 4000 bytes and an archive of 6000 the whole is 10000; a file of 9000
    // is reported as 1000 bytes missing. Extra bytes at the end are no fault.
    const uint64_t whole = static_cast<uint64_t>(executable) + archive;
    if (size >= whole) return {};
    return Bytes(whole - size) + (whole - size == 1 ? " is" : " are") + " missing (it has " + std::to_string(size) +
           " of " + std::to_string(whole) + ")";
  }
  // Too short to hold even the executable's header: at least that and the
  // archive are owed.
  if (size >= archive) return {};
  // The executable's true size is unknown here, so the figure is a lower bound: an archive of 6000
  // and a file of 100 bytes give 6000 + 64 - 100 = 5964.
  return "at least " + Bytes(archive + kHeaderBytes - size) + " are missing (it has " + std::to_string(size) +
         ", fewer than its archive of " + std::to_string(archive) + ")";
}

// Titles are padded with spaces or zeros to a fixed width. The padding is cut first, then each
// byte is converted from code page 437 to UTF-8, so the result may have more bytes than the field.
std::string Title(const MenuEntry& e) {
  size_t n = sizeof e.title;
  while (n > 0 && (e.title[n - 1] == ' ' || e.title[n - 1] == 0)) --n;
  std::string s;
  for (size_t i = 0; i < n; ++i) s += wz::cp437::ToUtf8(e.title[i]);
  return s;
}

// "the item at offset 123 (page 3/7, entry 5, "Title")", from the issue tables.
std::string ItemName(uint32_t offset) {
  // Indexed by the FixedItem value, so the order must follow that enum's values 0 to 4.
  static const char* const kFixed[] = {"the title picture", "the intro tune", "tune 1", "tune 2",
                                       "the intro picture"};
  std::string name = "the item at offset " + std::to_string(offset);
  for (int i = 0; i < 5; ++i) {
    if (FixedItemOffset(static_cast<FixedItem>(i)) == offset) return name + " (" + kFixed[i] + ")";
  }
  for (int page = 0; page < kMenuPages; ++page) {
    for (int index = 0; index < kEntriesPerPage; ++index) {
      const MenuEntry& e = EntryOf(page, index);
      // Headings are passed over, so their offset field cannot produce a match. The first entry
      // with the offset wins, and an offset found nowhere leaves just the number.
      if (KindOf(e) != kItemHeading && ItemOffsetOf(e) == offset) {
        // The page is shown counting from 1, the entry from 0. The "/7" is plain text, so it has
        // to be changed along with kMenuPages.
        return name + " (page " + std::to_string(page + 1) + "/7, entry " + std::to_string(index) + ", " +
               Quoted(Title(e)) + ")";
      }
    }
  }
  return name;
}

}  // namespace

std::string Quoted(const std::string& name) {
  std::string s = "\"";
  // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not mistaken for control
  // characters and pass unchanged. A quote inside a name becomes \x22, which keeps the message on
  // one line with clear ends.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      s += escape;
    } else {
      s.push_back(static_cast<char>(c));
    }
  }
  return s + "\"";
}

std::string IssueFileNameText() { return Text(IssueFileName); }

bool FolderHoldsIssueFile(const std::string& folder) {
  bool exists = false;
  const std::string path = dos::HostFileFor(folder, IssueFileNameText(), &exists);
  struct stat st{};
  // A folder or device of that name does not count; a symbolic link to a regular file does, since
  // stat follows links.
  return exists && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

QuitReport ReportQuit(int dosExitCode, const std::string& folder) {
  QuitReport r;
  const QuitFailureRecord& f = QuitFailure;
  // The record names whichever file the failure concerned: the issue file, a file being created or
  // written, or a tune.
  const std::string file = Text(f.fileName);
  const std::string where = Quoted(file) + " in " + Quoted(folder);
  const std::string item = f.hasItem ? ItemName(f.itemOffset) : std::string("an item");
  switch (f.cause) {
    case kQuitNoFailure:
      // With no failure recorded, exit code 1 stands for the missing VGA BIOS; other codes pass
      // through as the status with an empty message.
      r.status = dosExitCode == 1 ? kStatusNoVga : dosExitCode;
      if (dosExitCode == 1) r.message = "no VGA BIOS answered";
      return r;
    case kQuitIssueOpen:
      r.status = kStatusIssueOpen;
      r.message = "the issue file " + where + " cannot be opened (" + DosError(f.code) + ") for " + item;
      break;
    // CutShort looks at the file as it is after the run. Only when it finds nothing missing does
    // the recorded cause choose the message.
    case kQuitIssueRead:
    case kQuitExplode:
    case kQuitItemTooLong:
      // Any of these on an issue file cut short is that one fault.
      if (const std::string missing = CutShort(folder); !missing.empty()) {
        r.status = kStatusItemDamaged;
        r.message = "the issue file " + where + " is cut short: " + missing;
        break;
      }
      if (f.cause == kQuitExplode) {
        r.status = kStatusItemDamaged;
        r.message = "the issue file " + where + " is damaged: " + item + " does not decompress (" +
                    ExplodeResult(f.code) + ")";
      } else if (f.cause == kQuitItemTooLong) {
        r.status = kStatusItemTooLong;
        r.message = "the issue file " + where + " is damaged: " + item +
                    " is longer than the 65005 bytes the item buffer holds";
      } else {
        r.status = kStatusIssueRead;
        r.message = "reading " + item + " from " + where + " failed (" + DosError(f.code) + ")";
      }
      break;
    case kQuitCreate:
      r.status = kStatusCreate;
      r.message = where + " cannot be created (" + DosError(f.code) + ") for " + item;
      break;
    case kQuitWrite:
      r.status = kStatusWrite;
      // Code 0 means that DOS reported no error yet the write fell short, which is told as a full
      // disk.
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
      // A cause not listed above still gets a status and its number in the message, so it does not
      // pass as a normal end.
      r.status = kStatusItemDamaged;
      r.message = "the reader ended on an unknown failure " + std::to_string(f.cause);
      break;
  }
  return r;
}

}  // namespace host
