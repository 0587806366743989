// Type tests and the array builtins: kinds are compared on the whole kind
// word, and array writes go into the record the argument shares with the
// caller's variable (no copy first).
#include "Files/Function/MathBuiltins.h"

namespace {

// The answer is a real 1 or 0. No conversion is tried, so a string holding "5" is a string and not
// a real.
void KindTest(RValue& result, const RValue* args, uint32_t kind) {
    RValue_InitReal(&result, args[0].kind == kind ? 1.0 : 0.0);
}

// Null stands for "not an array", so callers test the kind and fetch the record in one step. The
// pointer is borrowed from the value.
RefArray* ArrayOf(const RValue& value) { return value.kind == VALUE_ARRAY ? value.val.arr : nullptr; }

// row * 32000 + column, or false when the packed index leaves the int32 range.
bool PackIndex(int32_t row, int32_t column, int32_t* index) {
    // Widened before the multiplication, so an oversized row shows up in the range test instead of
    // wrapping. Row 2, column 5 gives 64005.
    int64_t packed = int64_t(row) * ARRAY_ROW_STRIDE + column;
    // Row 67108 fits up to column 27647, which packs to 2147483647; one column more is refused.
    // ARRAY_INDEX_NONE is reserved, so a pair that packs to it is refused too.
    if (packed < INT32_MIN || packed > INT32_MAX || packed == ARRAY_INDEX_NONE) return false;
    *index = int32_t(packed);
    return true;
}

// What a write hands back to the script: no result, the value just written, or the element as it
// was before.
enum class SetAnswer { Nothing, NewValue, OldValue };

void ArrayWrite(RValue& result, RValue* array, int32_t index, const RValue* value, SetAnswer answer) {
    // Must run before the write, which replaces the element this answer reports.
    if (answer == SetAnswer::OldValue) RValue_ArrayGet(&result, array, index);
    RefArray_SetElement(array, value, index);
    if (answer == SetAnswer::NewValue) RValue_Assign(&result, value);
}

// The index goes on unpacked, so 64005 here names the same element index as row 2, column 5 in the
// 2D form.
void ArraySet1D(RValue& result, int argc, RValue* args, SetAnswer answer) {
    // The count is checked before args[2] is touched. On a wrong count or a non-array, nothing is
    // written and result stays as the caller set it.
    if (argc != 3 || ArrayOf(args[0]) == nullptr) return;
    ArrayWrite(result, &args[0], QBGetInt32(args, 1), &args[2], answer);
}

void ArraySet2D(RValue& result, int argc, RValue* args, SetAnswer answer) {
    if (argc != 4 || ArrayOf(args[0]) == nullptr) return;
    int32_t index;
    // An index that can't be packed drops the write, and result is left alone even for the forms
    // that return a value.
    if (!PackIndex(QBGetInt32(args, 1), QBGetInt32(args, 2), &index)) return;
    ArrayWrite(result, &args[0], index, &args[3], answer);
}

}  // namespace

void F_IsReal(RValue& r, CInstance*, CInstance*, int, RValue* a) { KindTest(r, a, VALUE_REAL); }
void F_IsString(RValue& r, CInstance*, CInstance*, int, RValue* a) { KindTest(r, a, VALUE_STRING); }
void F_IsArray(RValue& r, CInstance*, CInstance*, int, RValue* a) { KindTest(r, a, VALUE_ARRAY); }
void F_IsPtr(RValue& r, CInstance*, CInstance*, int, RValue* a) { KindTest(r, a, VALUE_PTR); }
void F_IsVec3(RValue& r, CInstance*, CInstance*, int, RValue* a) { KindTest(r, a, VALUE_VEC3); }
void F_IsUndefined(RValue& r, CInstance*, CInstance*, int, RValue* a) { KindTest(r, a, VALUE_UNDEFINED); }
// Each numeric kind answers only to its own test: an int32 value gives 1 here and 0 from F_IsReal.
void F_IsInt32(RValue& r, CInstance*, CInstance*, int, RValue* a) { KindTest(r, a, VALUE_INT32); }
void F_IsVec4(RValue& r, CInstance*, CInstance*, int, RValue* a) { KindTest(r, a, VALUE_VEC4); }
void F_IsMatrix(RValue& r, CInstance*, CInstance*, int, RValue* a) { KindTest(r, a, VALUE_MATRIX); }
void F_IsInt64(RValue& r, CInstance*, CInstance*, int, RValue* a) { KindTest(r, a, VALUE_INT64); }
void F_IsBool(RValue& r, CInstance*, CInstance*, int, RValue* a) { KindTest(r, a, VALUE_BOOL); }

void F_ArrayLength1D(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RefArray* array = ArrayOf(args[0]);
    // Only row 0 is measured. An array without rows leaves result unwritten, whereas
    // F_ArrayHeight2D writes 0 for it.
    if (array != nullptr && array->rowCount > 0) RValue_InitReal(&result, array->rows[0].length);
}

void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RefArray* array = ArrayOf(args[0]);
    if (array == nullptr) return;
    int32_t row = QBGetInt32(args, 1);
    // Checked at both ends because the row indexes the rows directly; a row outside leaves result
    // unwritten.
    if (row >= 0 && row < array->rowCount) RValue_InitReal(&result, array->rows[row].length);
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Any argument count but one is treated like a non-array.
    RefArray* array = argc == 1 ? ArrayOf(args[0]) : nullptr;
    if (array != nullptr) RValue_InitReal(&result, array->rowCount);
}

void F_ArrayGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (ArrayOf(args[0]) == nullptr) return;
    RValue_ArrayGet(&result, &args[0], QBGetInt32(args, 1));
}

void F_ArraySet(RValue& r, CInstance*, CInstance*, int c, RValue* a) { ArraySet1D(r, c, a, SetAnswer::Nothing); }
void F_ArraySetPre(RValue& r, CInstance*, CInstance*, int c, RValue* a) { ArraySet1D(r, c, a, SetAnswer::NewValue); }
void F_ArraySetPost(RValue& r, CInstance*, CInstance*, int c, RValue* a) { ArraySet1D(r, c, a, SetAnswer::OldValue); }

void F_ArrayGet2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc != 3 || ArrayOf(args[0]) == nullptr) return;
    int32_t index;
    if (PackIndex(QBGetInt32(args, 1), QBGetInt32(args, 2), &index)) RValue_ArrayGet(&result, &args[0], index);
}

void F_ArraySet2D(RValue& r, CInstance*, CInstance*, int c, RValue* a) { ArraySet2D(r, c, a, SetAnswer::Nothing); }
void F_ArraySet2DPre(RValue& r, CInstance*, CInstance*, int c, RValue* a) { ArraySet2D(r, c, a, SetAnswer::NewValue); }
void F_ArraySet2DPost(RValue& r, CInstance*, CInstance*, int c, RValue* a) { ArraySet2D(r, c, a, SetAnswer::OldValue); }
