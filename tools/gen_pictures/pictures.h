// The pictures: one function per picture, each a pure function of
// nothing (fixed seeds), grouped by family.
#pragma once
#include <vector>

#include "tools/common/pcx.h"

namespace wz::pic {

// Family files: covers.cpp (title, party card, logo), fractals.cpp,
// landscapes.cpp, raytrace.cpp, effects.cpp, pixelart.cpp.
IndexedPicture TitleCover();

// The menu pictures by their number, the one list that declares them and
// fills kMenuPictures (table.cpp): X(number, function).
#define WZ_MENU_PICTURES(X)                                              \
  X(1, PartyTitleCard)                                                   \
  X(2, MandelbrotOverview)                                               \
  X(3, SeahorseValley)                                                   \
  X(4, JuliaSet)                                                         \
  X(5, BurningShip)                                                      \
  X(6, NewtonBasins)                                                     \
  X(7, IfsFern)                                                          \
  X(8, LyapunovLandscape)                                                \
  X(9, PlasmaClouds) /* 320x200 */                                       \
  X(10, DragonCurve)                                                     \
  X(11, OrbitTrap)                                                       \
  X(12, MountainSunset)                                                  \
  X(13, LakeAndPines)                                                    \
  X(14, MoonlitDunes)                                                    \
  X(15, VoxelTerrain)                                                    \
  X(16, MistyIsland)                                                     \
  X(17, WinterForest)                                                    \
  X(18, Aurora)                                                          \
  X(19, Canyon)                                                          \
  X(20, PlanetRise) /* 320x200 */                                        \
  X(21, NightCity)                                                       \
  X(22, SpheresOnChecker)                                                \
  X(23, GlassBall)                                                       \
  X(24, ChromeTorus)                                                     \
  X(25, BilliardTable)                                                   \
  X(26, HallOfColumns)                                                   \
  X(27, Metaballs)                                                       \
  X(28, HallOfMirrors)                                                   \
  X(29, HoledCube)                                                       \
  X(30, SpaceStation)                                                    \
  X(31, AfternoonSea)                                                    \
  X(32, Plasma)                                                          \
  X(33, Tunnel)                                                          \
  X(34, Rotozoomer)                                                      \
  X(35, FireEffect) /* 320x200 */                                        \
  X(36, RasterBars)                                                      \
  X(37, PixelCastle)                                                     \
  X(38, SpaceShooter)                                                    \
  X(39, WindowCat)                                                       \
  X(40, ZineLogo)                                                        \
  X(41, Moire) /* the run-length data is damaged, see DamagedMoirePcx */

#define WZ_DECLARE_MENU_PICTURE(number, function) IndexedPicture function();
WZ_MENU_PICTURES(WZ_DECLARE_MENU_PICTURE)
#undef WZ_DECLARE_MENU_PICTURE

// pic41 as a file: the moiré encoded properly for its first rows, then a
// damaged stretch of run-length data (see effects.cpp).
std::vector<uint8_t> DamagedMoirePcx();

using PictureFn = IndexedPicture (*)();
struct MenuPicture {
  int id;  // 1..41
  PictureFn make;
};
extern const MenuPicture kMenuPictures[41];

}  // namespace wz::pic
