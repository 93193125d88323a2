#include "tools/gen_pictures/gfx.h"
#include "tools/gen_pictures/pictures.h"
namespace wz::pic {
IndexedPicture SpheresOnChecker() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture GlassBall() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture ChromeTorus() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture BilliardTable() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture HallOfColumns() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture Metaballs() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture HallOfMirrors() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture HoledCube() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture SpaceStation() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture AfternoonSea() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
}
