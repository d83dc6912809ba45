#pragma once

// Member-by-member equality of the exam records: each record lists its members, in order,
// in `tied()`.

#include <tuple>

#define QOV_TIED_EQUALITY(R)                                                                       \
    inline bool operator==(const R& a, const R& b) {                                               \
        return a.tied() == b.tied();                                                               \
    }                                                                                              \
    inline bool operator!=(const R& a, const R& b) {                                               \
        return !(a == b);                                                                          \
    }
