#include "tools/gen_pictures/gfx.h"
#include "tools/gen_pictures/pictures.h"
namespace wz::pic {
IndexedPicture MountainSunset() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture LakeAndPines() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture MoonlitDunes() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture VoxelTerrain() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture MistyIsland() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture WinterForest() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture Aurora() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture Canyon() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture PlanetRise() { Canvas c(320,200); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<200;++y) for(int x=0;x<320;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture NightCity() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
}
