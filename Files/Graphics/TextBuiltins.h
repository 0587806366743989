// The text family of the graphics builtins: draw_set_font, the alignments,
// the measures and the draw_text variants, registered in the graphics group
// after the texture family and before sprite and background drawing.
#pragma once

void RegisterTextFunctions();
