// Readers of the issue tables for the menu code and the loader.
#pragma once
#include <cstdint>

#include "issue/issue_data.h"

// The MenuEntry of entry index (0-35) on page (0-6).
inline const MenuEntry& EntryOf(int page, int index) { return MenuTable[page][index]; }
inline uint8_t KindOf(const MenuEntry& entry) { return entry.itemKind; }
inline uint32_t ItemOffsetOf(const MenuEntry& entry) { return ReadLe32(entry.itemOffset); }
inline uint32_t CompressedSizeOf(const MenuEntry& entry) { return ReadLe32(entry.compressedSize); }
inline uint32_t FixedItemOffset(FixedItem item) { return ReadLe32(FixedItems[item]); }
// The stored negative archive length, the distance of the seek from the end.
inline int32_t ArchiveLengthValue() { return static_cast<int32_t>(ReadLe32(ArchiveLength)); }
// The entry's position in the whole table, 0-251.
inline int TablePosition(int page, int index) { return page * kEntriesPerPage + index; }
