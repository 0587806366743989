// The list sort and the priority queue's scans as the containers' rules
// state them, written apart from the containers: the insertion sort, and a
// bag of pairs whose minimum and maximum a scan from the first pair picks
// (moving to each later priority that compares before or after the best
// one), whose searches take the first equal value, and whose deletes move
// the last pair into the hole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Support/DS_Value.h"
#include "support/ScriptValue.h"

namespace dsmodel {

// Each value in turn moves left while the value before it compares after
// it (ascending) or equal to or before it (descending).
inline std::vector<RValue> InsertionSorted(std::vector<RValue> v, bool ascending, double precision) {
    for (size_t i = 1; i < v.size(); ++i) {
        for (size_t j = i; j >= 1; --j) {
            const int32_t c = DsValue_Compare(&v[j - 1], &v[j], precision);
            if ((c > 0) != ascending) break;
            std::swap(v[j - 1], v[j]);
        }
    }
    return v;
}

struct PriorityQueue {
    std::vector<V> values, priorities;

    int32_t Scan(bool lowest, double precision) const {
        int32_t best = 0;
        for (size_t i = 1; i < priorities.size(); ++i) {
            const int32_t c = DsValue_Compare(priorities[i].p(), priorities[size_t(best)].p(), precision);
            if (lowest ? c < 0 : c > 0) best = int32_t(i);
        }
        return best;
    }
    int32_t Search(const RValue* value, double precision) const {
        for (size_t i = 0; i < values.size(); ++i)
            if (DsValue_Compare(values[i].p(), value, precision) == 0) return int32_t(i);
        return -1;
    }
    void Add(const V& value, const V& priority) {
        values.push_back(value);
        priorities.push_back(priority);
    }
    // The last pair's records move into the hole.
    V Take(int32_t at) {
        V out = values[size_t(at)];
        values[size_t(at)] = values.back();
        priorities[size_t(at)] = priorities.back();
        values.pop_back();
        priorities.pop_back();
        return out;
    }
};

// A value by kind and bits (a text by its bytes), so that equal numbers of
// two kinds, -0 and 0, or two NaNs read apart.
inline std::string Bits(const RValue* v) {
    if (v == nullptr) return "null";
    if (v->Kind() == VALUE_STRING) {
        const char* text = RValue_GetString(v);
        return std::string("s:") + (text != nullptr ? text : "");
    }
    char text[48];
    snprintf(text, sizeof text, "%u:%016llx", v->Kind(), static_cast<unsigned long long>(v->val.v64));
    return text;
}

}  // namespace dsmodel
