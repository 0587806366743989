// The debug dump of an instance: its named fields in record order, then
// its variable list.
#include "Files/Base/Console.h"
#include "Files/Object/Instance.h"

// Writes one name=value line per field, and nothing at all for a null console. The values are
// printed as stored: the method is const and refreshes nothing, so the box may be out of date
// while the instance is dirty.
void CInstance::DebugDump(tagIConsole* console) const {
    if (!console) return;
    auto flag = [&](const char* name, bool v) { console->Output("%s=%d\n", name, v ? 1 : 0); };
    auto integer = [&](const char* name, int32_t v) { console->Output("%s=%d\n", name, v); };
    // The %g format keeps six significant digits, so 1234567 prints as 1.23457e+06 and close
    // values can look equal.
    auto real = [&](const char* name, float v) { console->Output("%s=%g\n", name, double(v)); };
    flag("i_visible", i_visible);
    flag("i_solid", i_solid);
    flag("i_persistent", i_persistent);
    flag("i_marked", i_marked);
    flag("i_deactivated", i_deactivated);
    integer("i_id", i_id);
    integer("i_objindex", i_objindex);
    integer("i_spriteindex", i_spriteindex);
    real("i_imageindex", i_imageindex);
    real("i_imagespeed", i_imagespeed);
    real("i_imagescalex", i_imagescalex);
    real("i_imagescaley", i_imagescaley);
    real("i_imageangle", i_imageangle);
    real("i_imagealpha", i_imagealpha);
    console->Output("i_imageblend=%u\n", i_imageblend);
    integer("i_maskindex", i_maskindex);
    flag("i_precise", i_precise);
    real("i_x", i_x);
    real("i_y", i_y);
    real("i_xstart", i_xstart);
    real("i_ystart", i_ystart);
    real("i_xprevious", i_xprevious);
    real("i_yprevious", i_yprevious);
    real("i_direction", i_direction);
    real("i_speed", i_speed);
    real("i_friction", i_friction);
    real("i_gravitydir", i_gravitydir);
    real("i_gravity", i_gravity);
    real("i_hspeed", i_hspeed);
    real("i_vspeed", i_vspeed);
    // Printed as left, right, top, bottom, whereas the array holds left, top, right, bottom. A
    // stored {92, 40, 107, 55} appears as 92,107,40,55, so the output cannot be copied back index
    // by index.
    console->Output("i_bbox=%d,%d,%d,%d\n", i_bbox[0], i_bbox[2], i_bbox[1], i_bbox[3]);
    // The bound is written out here and must not exceed the length of i_timer.
    for (int32_t k = 0; k < 12; ++k) console->Output("i_timer[%d]=%d\n", k, i_timer[k]);
    integer("i_pathindex", i_pathindex);
    real("i_pathposition", i_pathposition);
    real("i_pathpositionprevious", i_pathpositionprevious);
    real("i_pathspeed", i_pathspeed);
    real("i_pathscale", i_pathscale);
    real("i_pathorientation", i_pathorientation);
    integer("i_pathend", i_pathend);
    real("i_pathxstart", i_pathxstart);
    real("i_pathystart", i_pathystart);
    integer("i_timelineindex", i_timelineindex);
    real("i_timelineposition", i_timelineposition);
    real("i_timelinespeed", i_timelinespeed);
    flag("i_timelinerunning", i_timelinerunning);
    flag("i_timelineloop", i_timelineloop);
    real("i_depth", i_depth);
    // The variable list is used without a null test, so properties must be set before an instance
    // is dumped.
    properties->Dump(console);
}
