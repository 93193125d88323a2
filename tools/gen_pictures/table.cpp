/*
 * Expands the shared picture list into the number-to-function table, in list order.
 */
#include "tools/gen_pictures/pictures.h"

namespace wz::pic {

#define WZ_MENU_PICTURE_ENTRY(number, function) {number, function},
const MenuPicture kMenuPictures[41] = {WZ_MENU_PICTURES(WZ_MENU_PICTURE_ENTRY)};
#undef WZ_MENU_PICTURE_ENTRY

}  // namespace wz::pic
