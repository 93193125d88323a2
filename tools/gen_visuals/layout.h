// Where the reader's screens rely on the menu background: the panel, its
// interior, the colours the text is drawn in, and the button hot zones.
// Shared by the generator and the tests that check its output.
#pragma once
#include <array>
#include <cstdint>

namespace wz {

inline constexpr int kPanelX0 = 8, kPanelX1 = 630, kPanelY0 = 68, kPanelY1 = 402;
inline constexpr int kInteriorX0 = 11, kInteriorX1 = 627, kInteriorY0 = 71, kInteriorY1 = 399;

inline constexpr uint8_t kPanelColour = 140;
// The faint title uses only these three, all close to the panel colour.
inline constexpr uint8_t kFaintFill = 141, kFaintLight = 142, kFaintShadow = 143;
// The bevel, outermost ring first.
inline constexpr std::array<uint8_t, 3> kBevelLight = {144, 145, 146};
inline constexpr std::array<uint8_t, 3> kBevelDark = {147, 148, 149};

// Sky, clouds and the panel's shadow on them use entries 16 to 139; the
// panel and the buttons use colours above that.
inline constexpr int kSkyFirst = 16, kSkyLast = 139;

inline constexpr uint8_t kPointerEdge = 197;
inline constexpr uint8_t kTitleColour = 253;
inline constexpr uint8_t kTextColour = 254;

struct HotZoneRect {
  int x0, x1, y0, y1;  // inclusive
};
inline constexpr std::array<HotZoneRect, 7> kButtonZones = {{
    {24, 56, 432, 468},    // left arrow
    {84, 116, 432, 468},   // right arrow
    {144, 176, 432, 468},  // up arrow
    {228, 264, 432, 468},  // speaker
    {284, 316, 432, 468},  // floppy disk
    {336, 416, 432, 468},  // DOS
    {440, 620, 432, 468},  // credits
}};

}  // namespace wz
