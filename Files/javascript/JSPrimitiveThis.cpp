#include "Files/javascript/JSPrimitiveThis.h"

#include "Files/Debug/Debug_NetworkInterface.h"
#include "Files/Object/QBObjectBase.h"
#include "Files/Variable/VariableList.h"
#include "Files/Variable/VariableNames.h"
#include "Files/javascript/JSBoolean.h"
#include "Files/javascript/JSConversions.h"
#include "Files/javascript/JSLibrary.h"
#include "Files/javascript/JSNumber.h"
#include "Files/javascript/JSObject.h"
#include "Files/javascript/JSStandardObjects.h"
#include "Files/javascript/JSString.h"
#include "Files/javascript/JSStringUnits.h"

namespace {

// The methods that only read their this, the most called first: a lookup
// stops at its routine. Each reads this through its class and
// "[[PrimitiveValue]]", its own properties, or the text the conversions
// make of it (which runs a toString or valueOf with this through JS_Call);
// replace hands this to its callback through JS_Call too; valueOf returns
// it, which the caller of a lent one looks for.
const BuiltinHandler kReadersOfThis[] = {
    JS_String_prototype_charAt,         JS_String_prototype_charCodeAt,
    JS_String_prototype_indexOf,        JS_String_prototype_substring,
    JS_String_prototype_slice,          JS_String_prototype_toString,
    JS_Number_prototype_toString,       JS_String_prototype_lastIndexOf,
    JS_String_prototype_split,          JS_String_prototype_concat,
    JS_String_prototype_toLowerCase,    JS_String_prototype_toUpperCase,
    JS_String_prototype_trim,           JS_String_prototype_replace,
    JS_String_prototype_localeCompare,  JS_Number_prototype_toFixed,
    JS_Number_prototype_valueOf,        JS_Number_prototype_toLocaleString,
    JS_Number_prototype_toExponential,  JS_Number_prototype_toPrecision,
    JS_Boolean_prototype_toString,      JS_Boolean_prototype_valueOf,
    JS_Object_prototype_toString,       JS_Object_prototype_valueOf,
    JS_Object_prototype_hasOwnProperty, JS_Object_prototype_propertyIsEnumerable,
    JS_Object_prototype_isPrototypeOf,  JS_Object_prototype_toLocaleString,
    JS_Unimplemented,
};

enum Kind { kString, kNumber, kBoolean, kKinds };

// An object made for lending, with its entries that a call sets: the
// entries of an object only the runtime reaches stay where they are.
struct Record {
    QBObjectBase* object;
    RValue* primitive;  // "[[PrimitiveValue]]"
    RValue* length;     // a String object's "length"; null for the others
};

// Calls on primitives nest only while a method runs a script (a toString,
// a replace callback) that calls more: past these bounds an object is made
// registered, or freed when it comes back.
constexpr int32_t kLentLimit = 64;
constexpr int32_t kSpareLimit = 16;
Record s_lent[kLentLimit];
int32_t s_lentCount = 0;
struct Spares {
    Record records[kSpareLimit];
    int32_t count;
};
Spares s_spares[kKinds];

bool KindOf(const RValue& v, Kind* kind) {
    switch (v.Kind()) {
    case VALUE_STRING: *kind = kString; return true;
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: *kind = kNumber; return true;
    case VALUE_BOOL: *kind = kBoolean; return true;
    default: return false;
    }
}

double NumberOf(const RValue& v) {
    RValue n;
    RValue_InitReal(&n, 0.0);
    JS_ToNumber(n, v);
    return n.val.real;
}

// A Boolean object's "prototype" cell holds an object of its own.
QBObjectBase* CellObject(QBObjectBase* o) {
    RValue* cell = o->Cell(0);
    return cell && cell->Kind() == VALUE_OBJECT ? cell->val.obj : nullptr;
}

void Unregister(QBObjectBase* o) {
    if (o->slotIndex < 0) return;
    g_ObjectSlotTable.Remove(o->slotIndex);
    o->slotIndex = -1;
}

void Register(QBObjectBase* o) {
    if (o->slotIndex < 0) o->slotIndex = g_ObjectSlotTable.Add(o);
}

void FreeUnregistered(QBObjectBase* o) {
    if (QBObjectBase* held = CellObject(o); held && held->slotIndex < 0) QBObjectBase_Free(held);
    QBObjectBase_Free(o);
}

// The object F_JS_ToObject makes of the value, and what it holds, taken
// out of the slot table; false when it is not as such an object is made.
bool Make(Kind kind, const RValue& value, Record* made) {
    QBObjectBase* o = kind == kString   ? JS_NewStringObject(value)
                      : kind == kNumber ? JS_NewNumberObject(NumberOf(value))
                                        : JS_NewBooleanObject(value.val.real != 0.0);
    if (QBObjectBase* held = CellObject(o)) Unregister(held);
    Unregister(o);
    // "length" is where the object keeps it: the cell of the name's slot,
    // when the game gives the name one, else its entry.
    *made = {o, JS_InternalOwn(o, JS_PRIMITIVE_VALUE), kind == kString ? o->FindOrCreateProperty("length") : nullptr};
    if (made->primitive && (kind != kString || (made->length && made->length->Kind() == VALUE_REAL))) return true;
    FreeUnregistered(o);
    return false;
}

// A spare made the object of the value: only its "[[PrimitiveValue]]" (and
// a String object's "length") differ from the one Make makes.
void Refill(const Record& r, Kind kind, const RValue& value) {
    RValue_Free(r.primitive);
    if (kind == kString) {
        JSStringUnits units(value);
        r.length->val.real = static_cast<double>(units.Length());
        RValue_Copy(r.primitive, &value);  // the text is shared
        r.primitive->flags = 0;
        return;
    }
    RValue_InitReal(r.primitive, kind == kNumber ? NumberOf(value) : value.val.real != 0.0 ? 1.0 : 0.0);
}

bool Lend(Kind kind, const RValue& value, Record* lent) {
    Spares& spares = s_spares[kind];
    if (spares.count == 0) return Make(kind, value, lent);
    *lent = spares.records[--spares.count];
    Refill(*lent, kind, value);
    return true;
}

// A lent object back from its call: kept for the next unless something
// else reached it (it is registered then, and the collector's).
void GiveBack(QBObjectBase* o, Kind kind) {
    Record r = {};
    for (int32_t i = s_lentCount - 1; i >= 0; --i) {
        if (s_lent[i].object != o) continue;
        r = s_lent[i];
        for (int32_t k = i + 1; k < s_lentCount; ++k) s_lent[k - 1] = s_lent[k];
        --s_lentCount;
        break;
    }
    if (!r.object || o->slotIndex >= 0) return;
    Spares& spares = s_spares[kind];
    if (spares.count >= kSpareLimit) {
        FreeUnregistered(o);
        return;
    }
    // A waiting object holds no text: a long one would live on in it.
    if (kind == kString) {
        RValue_Free(r.primitive);
        RValue_InitUndefined(r.primitive);
    }
    spares.records[spares.count++] = r;
}

const Record* LentRecord(const QBObjectBase* object) {
    if (!object || object->slotIndex >= 0) return nullptr;
    for (int32_t i = s_lentCount - 1; i >= 0; --i)
        if (s_lent[i].object == object) return &s_lent[i];
    return nullptr;
}

}  // namespace

bool JS_ReadsThisOnly(BuiltinHandler routine) {
    if (!routine) return false;
    for (BuiltinHandler reader : kReadersOfThis)
        if (reader == routine) return true;
    return false;
}

JSPrimitiveThis::JSPrimitiveThis(const RValue& value, BuiltinHandler routine) {
    Kind kind;
    // The debugger may show what a call holds: it gets registered objects.
    if (KindOf(value, &kind) && s_lentCount < kLentLimit && JS_ReadsThisOnly(routine) && !Debug_IsConnected()) {
        Record lent;
        if (Lend(kind, value, &lent)) {
            m_object = lent.object;
            m_kind = kind;
            m_lent = true;
            s_lent[s_lentCount++] = lent;
            return;
        }
    }
    RValue wrapped;
    RValue_InitUndefined(&wrapped);
    if (F_JS_ToObject(wrapped, value) == JS_STATUS_OK && wrapped.Kind() == VALUE_OBJECT) m_object = wrapped.val.obj;
}

JSPrimitiveThis::~JSPrimitiveThis() {
    if (m_lent) GiveBack(m_object, static_cast<Kind>(m_kind));
}

void JSPrimitiveThis::Returned(const RValue& result) {
    if (m_lent && result.Kind() == VALUE_OBJECT && result.val.obj == m_object) JS_KeepLentThis(m_object);
}

bool JS_IsLentThis(const QBObjectBase* object) { return LentRecord(object) != nullptr; }

const RValue* JS_LentPrimitive(const QBObjectBase* object) {
    const Record* r = LentRecord(object);
    return r ? r->primitive : nullptr;
}

void JS_KeepLentThis(QBObjectBase* object) {
    if (!JS_IsLentThis(object)) return;
    Register(object);
    if (QBObjectBase* held = CellObject(object)) Register(held);
}

bool JS_PrimitiveReadMember(const RValue& value, const char* name, RValue* out) {
    Kind kind;
    if (!KindOf(value, &kind)) return false;
    if (kind == kString) return JS_StringReadMember(value, name, out);
    if (!name || JS_IsInternalName(name)) return false;
    // A fresh Number or Boolean object has no property of its own but the
    // Boolean object's "prototype" cell, read under a name of slot 0; every
    // other name is looked up from its prototype on, whose routines run a
    // getter with the prototype as this.
    if (kind == kBoolean && Variable_FindSlotForObject(nullptr, name) == 0) return false;
    RValue found;
    JS_GetProperty(kind == kNumber ? g_JSNumberPrototype : g_JSBooleanPrototype, found, name);
    // An accessor handed out as it is would run with the object as this.
    if (JS_IsAccessorObject(found)) return false;
    RValue_Copy(out, &found);
    out->flags = 0;
    return true;
}

void JS_FreeSpareThisObjects() {
    for (Spares& spares : s_spares)
        while (spares.count > 0) FreeUnregistered(spares.records[--spares.count].object);
}
