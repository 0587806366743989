/*
 * Makes the shared FreeType handle on first call, and tries again later if that attempt failed.
 */
#include "Host/Fonts/FreeTypeLibrary.h"

namespace fonts {

FT_Library FreeType_Library(int* error) {
    static FT_Library library = nullptr;
    int result = 0;
    if (!library) {
        result = FT_Init_FreeType(&library);
        if (result != 0) library = nullptr;
    }
    if (error) *error = result;
    return library;
}

}  // namespace fonts
