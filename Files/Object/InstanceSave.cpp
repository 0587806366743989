/*
 * Writes one instance to a saved game and reads it back as an untagged run of typed values.
 * Nothing in the stream says which field comes next, so saving and loading must keep the same
 * order and types. The deactivated flag and object index stand near the front because loading
 * binds the object with them before it takes the remaining fields. Named variables follow the
 * fixed fields, and value cells come last. A failed read sticks in the SaveReader, so loading
 * tests it at a few points instead of after each field.
 */
#include "Files/Object/InstanceSave.h"

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue.h"
#include "Files/Object/Instance.h"
#include "Files/Object/InstanceBBox.h"
#include "Files/Object/InstanceSaveRecord.h"
#include "Files/Object/Object.h"
#include "Files/Runner/PackageFixups.h"

namespace {

constexpr const char* kCellMismatch = "WARNING! game_load variable mismatch - unpredictable results!\n";
// The smallest serialised value is its kind word.
constexpr int32_t kMinValueBytes = 4;

// Reads n values into the cells; values past the cells are read and dropped.
bool LoadCells(CInstance* instance, SaveReader& in, int32_t n) {
    // A failed value ends the loop at the next test; the cells after it keep what they held.
    for (int32_t k = 0; k < n && in.Ok(); ++k) {
        RValue value;
        RValue_InitUndefined(&value);
        in.Check(RValue_Deserialise(&value, in.Buffer()));
        if (RValue* cell = instance->Cell(k)) {
            // The old content is released first, since the plain assignment below would lose its
            // reference.
            RValue_Free(cell);
            *cell = value;  // the cell takes the reference
        } else {
            RValue_Free(&value);
        }
    }
    return in.Ok();
}

}  // namespace

void Instance_Save(CInstance* instance, SaveWriter& out) {
    // Instance_Load takes the stored box as current and clears dirty, so a stale box written here
    // would stay stale after loading.
    if (instance->dirty) Instance_ComputeBoundingBox(instance);
    out.S32(instance->i_id);
    out.Flag(instance->i_deactivated);
    out.S32(instance->i_objindex);
    out.S32(instance->i_spriteindex);
    for (float f : {instance->i_imageindex, instance->i_imagespeed, instance->i_imagescalex, instance->i_imagescaley,
                    instance->i_imageangle, instance->i_imagealpha})
        out.F32(f);
    out.U32(instance->i_imageblend);
    out.S32(instance->i_maskindex);
    out.F32(instance->i_depth);
    out.Flag(instance->i_precise);
    for (float f : {instance->i_x, instance->i_y, instance->i_xstart, instance->i_ystart, instance->i_xprevious,
                    instance->i_yprevious, instance->i_direction, instance->i_speed, instance->i_friction,
                    instance->i_gravitydir, instance->i_gravity, instance->i_hspeed, instance->i_vspeed})
        out.F32(f);
    // The record orders the box left, right, top, bottom.
    out.S32(instance->i_bbox[0]);
    out.S32(instance->i_bbox[2]);
    out.S32(instance->i_bbox[1]);
    out.S32(instance->i_bbox[3]);
    out.Flag(instance->i_visible);
    out.Flag(instance->i_solid);
    out.Flag(instance->i_persistent);
    // No length is written: the size of i_timer is part of the record's layout.
    for (int32_t t : instance->i_timer) out.S32(t);
    out.Flag(instance->i_marked);
    out.S32(instance->i_pathindex);
    for (float f : {instance->i_pathposition, instance->i_pathpositionprevious, instance->i_pathspeed,
                    instance->i_pathscale, instance->i_pathorientation})
        out.F32(f);
    out.S32(instance->i_pathend);
    out.F32(instance->i_pathxstart);
    out.F32(instance->i_pathystart);
    out.S32(instance->i_timelineindex);
    out.F32(instance->timelinePrevious);
    out.F32(instance->i_timelineposition);
    out.F32(instance->i_timelinespeed);
    out.Flag(instance->i_timelinerunning);
    out.Flag(instance->i_timelineloop);
    out.Flag(instance->outsideRoom);
    instance->properties->Save(out.Buffer());
    // An instance without cells writes no count, not even a zero. Instance_Load mirrors this by
    // testing the count of the instance it fills.
    if (instance->count > 0) {
        out.S32(instance->count);
        for (int32_t k = 0; k < instance->count; ++k) RValue_Serialise(&instance->cells[k], out.Buffer());
    }
}

bool Instance_Load(CInstance* instance, SaveReader& in, bool link) {
    instance->SetId(in.S32(), false);
    // Must precede SetObject, which is told to link only when the instance is active.
    Instance_SetDeactivated(instance, in.Flag());
    int32_t objectIndex = in.S32();
    // Every event and search reaches the object through the instance: an
    // instance of an object the game does not have is refused.
    if (!in.Ok() || !Object_Exists(objectIndex)) {
        in.Fail();
        return false;
    }
    instance->SetObject(objectIndex, link && !instance->i_deactivated);
    // As read: the binding's sprite change (and any skeleton it made) stays.
    instance->i_spriteindex = in.S32();
    // From here to the Ok test the reads go unchecked: after a failure each one gives 0, and the
    // caller learns of it from the false result.
    instance->i_imageindex = in.F32();
    instance->i_imagespeed = in.F32();
    instance->i_imagescalex = in.F32();
    instance->i_imagescaley = in.F32();
    instance->i_imageangle = in.F32();
    instance->i_imagealpha = in.F32();
    instance->i_imageblend = in.U32();
    instance->i_maskindex = in.S32();
    instance->i_depth = in.F32();
    // recordedDepth is not in the record; it starts out equal to the depth just read.
    instance->recordedDepth = instance->i_depth;
    instance->i_precise = in.Flag();
    for (float* f : {&instance->i_x, &instance->i_y, &instance->i_xstart, &instance->i_ystart, &instance->i_xprevious,
                     &instance->i_yprevious, &instance->i_direction, &instance->i_speed, &instance->i_friction,
                     &instance->i_gravitydir, &instance->i_gravity, &instance->i_hspeed, &instance->i_vspeed})
        *f = in.F32();
    // Indices run 0, 2, 1, 3 as in Instance_Save, because the record's second value is the right
    // edge, kept in i_bbox[2].
    instance->i_bbox[0] = in.S32();
    instance->i_bbox[2] = in.S32();
    instance->i_bbox[1] = in.S32();
    instance->i_bbox[3] = in.S32();
    instance->dirty = false;
    // Comes after both the position and the box are in place, so the grid is not told of a
    // half-read instance.
    InstanceGrid_Moved(instance);
    instance->i_visible = in.Flag();
    instance->i_solid = in.Flag();
    instance->i_persistent = in.Flag();
    for (int32_t& t : instance->i_timer) t = in.S32();
    Instance_SetMarked(instance, in.Flag());
    instance->i_pathindex = in.S32();
    // An instance restored onto a path counts as a path start too. Index 0 is a path; a negative
    // index means none.
    if (instance->i_pathindex >= 0) ++g_PathStarts;
    for (float* f : {&instance->i_pathposition, &instance->i_pathpositionprevious, &instance->i_pathspeed,
                     &instance->i_pathscale, &instance->i_pathorientation})
        *f = in.F32();
    instance->i_pathend = in.S32();
    instance->i_pathxstart = in.F32();
    instance->i_pathystart = in.F32();
    instance->i_timelineindex = in.S32();
    instance->timelinePrevious = in.F32();
    instance->i_timelineposition = in.F32();
    instance->i_timelinespeed = in.F32();
    instance->i_timelinerunning = in.Flag();
    instance->i_timelineloop = in.Flag();
    instance->outsideRoom = in.Flag();
    // The properties read straight from the buffer and do not see the reader's failure flag, so a
    // failed reader must stop here.
    if (!in.Ok()) return false;
    in.Check(instance->properties->Load(in.Buffer()));
    if (!in.Ok() || instance->count <= 0) return in.Ok();
    // At 4 bytes a value, 100 bytes left allow a count of at most 25.
    int32_t n = in.Count(kMinValueBytes);
    if (!in.Ok()) return false;
    // A mismatch only warns. With three cells, a count of 5 reads and drops the last two values,
    // while a count of 2 leaves the third cell as it was.
    if (n != g_VariableInstanceCount) g_OutputConsole.Output("%s", kCellMismatch);
    return LoadCells(instance, in, n);
}
