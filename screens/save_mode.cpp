#include "screens/save_mode.h"

#include "content/issue_tables.h"
#include "content/item_loader.h"
#include "issue/issue_data.h"
#include "screens/menu_screen.h"

ProgramState<SaveModeState> SaveModeGlobals;

namespace {

// The three digits of n into name[first..first + 2], the lowest digit first,
// moving one place to the left each time.
void WriteNumber(uint8_t* name, int first, uint16_t n) {
  for (int at = first + 2; at >= first; --at) {
    name[at] = static_cast<uint8_t>('0' + n % 10);
    n = static_cast<uint16_t>(n / 10);
  }
}

// Writes the item of title index of CurrentPage to its file; headings,
// inert lines and any other kind save nothing. Nothing is drawn.
void SaveTitle(uint16_t index) {
  if (index >= kEntriesPerPage) return;
  const MenuEntry& entry = EntryOf(CurrentPage, index);
  const uint8_t kind = KindOf(entry);
  if (kind != kItemArticle && kind != kItemPicture) return;
  SaveFileNumber = static_cast<uint16_t>(TablePosition(CurrentPage, index));
  ExtractItemToFile(ItemOffsetOf(entry), SavedFileName(kind, SaveFileNumber));
}

}  // namespace

uint8_t* SavedFileName(uint8_t kind, uint16_t number) {
  switch (kind) {
    case kItemArticle:
      WriteNumber(TextFileTemplate, kTextNumberAt, number);
      return TextFileTemplate;
    case kItemPicture:
      WriteNumber(PictureFileTemplate, kPictureNumberAt, number);
      return PictureFileTemplate;
    default:
      return nullptr;
  }
}

bool SaveModeCommand(ClickCode code) {
  if ((code & 0xFF) == 0) {
    SaveTitle(code >> 8);
    return true;
  }
  if (code == ClickDisk) return false;
  // Up arrow, speaker, DOS, credits, nothing: no effect in this mode.
  TurnMenuPageByArrow(code);
  return true;
}

void SaveMode() {
  SetCursorImage(DiskCursor);
  while (SaveModeCommand(WaitClick())) {
  }
  SetCursorImage(ArrowCursor);
}
