// The one FreeType library handle of the process: the system fonts and the
// fonts loaded from files share it. Private to Host/Fonts.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

namespace fonts {

// Made on first call; null when FreeType could not start (error set).
FT_Library FreeType_Library(int* error = nullptr);

}  // namespace fonts
