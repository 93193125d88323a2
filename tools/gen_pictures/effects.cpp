#include "tools/gen_pictures/gfx.h"
#include "tools/gen_pictures/pictures.h"
namespace wz::pic {
IndexedPicture Plasma() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture Tunnel() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture Rotozoomer() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture FireEffect() { Canvas c(320,200); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<200;++y) for(int x=0;x<320;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture RasterBars() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
IndexedPicture Moire() { Canvas c(640,480); c.Gradient(0,255,{0x000000u,0xffffffu}); for(int y=0;y<480;++y) for(int x=0;x<640;++x) c.At(x,y)=(x/8+y/8)&255; return ToPicture(c); }
std::vector<uint8_t> DamagedMoirePcx() { return EncodePcx(Moire()); }
}
