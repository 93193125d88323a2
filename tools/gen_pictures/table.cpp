/*
 * Lists the menu's pictures in one constant array, pairing each menu number with the name of its
 * picture. The numbers run from 1 to 41 in order without gaps, so entry i holds number i + 1.
 */
#include "tools/gen_pictures/pictures.h"

namespace wz::pic {

// The explicit size rejects a 42nd row at compile time, but a removed row would compile and leave
// an entry initialised from empty braces at the end.
const MenuPicture kMenuPictures[41] = {
    {1, PartyTitleCard},     {2, MandelbrotOverview}, {3, SeahorseValley},   {4, JuliaSet},
    {5, BurningShip},        {6, NewtonBasins},       {7, IfsFern},          {8, LyapunovLandscape},
    {9, PlasmaClouds},       {10, DragonCurve},       {11, OrbitTrap},       {12, MountainSunset},
    {13, LakeAndPines},      {14, MoonlitDunes},      {15, VoxelTerrain},    {16, MistyIsland},
    {17, WinterForest},      {18, Aurora},            {19, Canyon},          {20, PlanetRise},
    {21, NightCity},         {22, SpheresOnChecker},  {23, GlassBall},       {24, ChromeTorus},
    {25, BilliardTable},     {26, HallOfColumns},     {27, Metaballs},       {28, HallOfMirrors},
    {29, HoledCube},         {30, SpaceStation},      {31, AfternoonSea},    {32, Plasma},
    {33, Tunnel},            {34, Rotozoomer},        {35, FireEffect},      {36, RasterBars},
    {37, PixelCastle},       {38, SpaceShooter},      {39, WindowCat},       {40, ZineLogo},
    {41, Moire},
};

}  // namespace wz::pic
