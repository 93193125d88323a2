// The pictures: one function per picture, each a pure function of
// nothing (fixed seeds), grouped by family.
#pragma once
#include <vector>

#include "tools/common/pcx.h"

namespace wz::pic {

// Family files: covers.cpp (title, party card, logo), fractals.cpp,
// landscapes.cpp, raytrace.cpp, effects.cpp, pixelart.cpp.
IndexedPicture TitleCover();
IndexedPicture PartyTitleCard();    // 01
IndexedPicture MandelbrotOverview();  // 02
IndexedPicture SeahorseValley();    // 03
IndexedPicture JuliaSet();          // 04
IndexedPicture BurningShip();       // 05
IndexedPicture NewtonBasins();      // 06
IndexedPicture IfsFern();           // 07
IndexedPicture LyapunovLandscape(); // 08
IndexedPicture PlasmaClouds();      // 09 (320x200)
IndexedPicture DragonCurve();       // 10
IndexedPicture OrbitTrap();         // 11
IndexedPicture MountainSunset();    // 12
IndexedPicture LakeAndPines();      // 13
IndexedPicture MoonlitDunes();      // 14
IndexedPicture VoxelTerrain();      // 15
IndexedPicture MistyIsland();       // 16
IndexedPicture WinterForest();      // 17
IndexedPicture Aurora();            // 18
IndexedPicture Canyon();            // 19
IndexedPicture PlanetRise();        // 20 (320x200)
IndexedPicture NightCity();         // 21
IndexedPicture SpheresOnChecker();  // 22
IndexedPicture GlassBall();         // 23
IndexedPicture ChromeTorus();       // 24
IndexedPicture BilliardTable();     // 25
IndexedPicture HallOfColumns();     // 26
IndexedPicture Metaballs();         // 27
IndexedPicture HallOfMirrors();     // 28
IndexedPicture HoledCube();         // 29
IndexedPicture SpaceStation();      // 30
IndexedPicture AfternoonSea();      // 31
IndexedPicture Plasma();            // 32
IndexedPicture Tunnel();            // 33
IndexedPicture Rotozoomer();        // 34
IndexedPicture FireEffect();        // 35 (320x200)
IndexedPicture RasterBars();        // 36
IndexedPicture PixelCastle();       // 37
IndexedPicture SpaceShooter();      // 38
IndexedPicture WindowCat();         // 39
IndexedPicture ZineLogo();          // 40
IndexedPicture Moire();             // 41 (the run-length data is damaged, see DamagedMoirePcx)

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
