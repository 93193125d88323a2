#include "tools/gen_pictures/gfx.h"
#include "tools/gen_pictures/pictures.h"
namespace wz::pic {
IndexedPicture PixelCastle() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture SpaceShooter() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture WindowCat() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
}
