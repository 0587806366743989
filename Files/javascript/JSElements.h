// The element storage of an array object (the object in the array's cell
// 1, made when the array is first read or written): its cells are the
// elements in index order, cells[0] element 0 and count the length; an
// unset cell is a hole.
//
// Room is kept on both sides of the elements: capacity cells from `cells`
// on, and `front` spare cells before it. Removing elements at the front
// (shift, a splice near the start) moves `cells` on over them instead of
// moving the rest, and adding elements there (unshift) takes spare cells
// back, so that a queue kept in an array costs the same per element at ten
// entries and at a million. Costs: an element read or written O(1); k
// elements added or removed at either end O(k) amortized (the room at
// either end grows by half the elements when it runs out; at the front,
// once elements have been added there a few times without it); k removed
// or opened in the middle move the elements of the shorter side, one
// memmove.
// Cells from count to capacity are unset; the spare cells before `cells`
// hold nothing.
//
// Plain: every element is present and a data value (no accessor object)
// with the attributes EWC. For such an array the Array methods'
// element-by-element steps come to moving the cells as they stand, which
// the methods then do at once. The mark is kept conservatively: each store
// here that may break it clears it, and IsPlain looks at the cells again
// before it is trusted. Elements are written through these routines (or
// JS_ArrayStorageSet and its kin) so that the mark stays true.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Files/Object/QBObjectBase.h"

class JSElementStorage : public QBObjectBase {
public:
    JSElementStorage();
    ~JSElementStorage() override;

    // Room for at least n elements from cells on: exactly n when asked,
    // else at least half as much again as there was (appends stay O(1)).
    void Reserve(int64_t n, bool exact = false);
    // Removes n elements from at on; the caller has released them or moved
    // them out. The elements after them close up.
    void Remove(int32_t at, int32_t n);
    // Opens n unset cells at at; the elements from at on move up by n.
    void Open(int32_t at, int32_t n);
    // The cell takes a copy of v with the attributes EWC, as every element
    // store of the Array methods leaves it.
    void Store(int32_t index, const RValue& v);
    // The elements in the opposite order.
    void Reverse();

    // Whether every element is plain (see above); looks at the cells when
    // the mark was cleared, and sets it again when they are.
    bool IsPlain();
    bool MarkedPlain() const { return m_plain; }
    void ClearPlain() { m_plain = false; }
    // After a store of v as an element (any flags): the mark is cleared
    // unless v is a plain element.
    void Noting(const RValue& v) {
        if (!IsPlainElement(v)) m_plain = false;
    }
    static bool IsPlainElement(const RValue& v);

    int32_t front = 0;  // spare cells before cells

private:
    // Openings at the front without room there, moving the other elements,
    // before room is made (see Open).
    static constexpr int16_t kOpeningsBeforeRoom = 16;
    int16_t m_frontOpenings = 0;  // with the flags below, the record fits a 96-byte slot
    bool m_plain = true;
    bool m_arrays = false;  // a script array was ever stored (see MoveCells)
    // A new block with room for before cells before the elements and
    // after from them on (after >= count).
    void Rebuild(int64_t before, int64_t after);
};

// A new, empty element storage, registered as every script object is.
JSElementStorage* JS_NewElementStorage();
// The element storage of an array object, made when first asked for (a new
// array has none), else null (arguments objects and everything else).
JSElementStorage* JS_ArrayElements(QBObjectBase* object);
