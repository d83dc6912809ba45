#pragma once

// The groups of an exam: numbered repeats of a structure, such as a second lesion.

#include "core/exam/Equality.h"

#include <QString>

#include <cstdint>

namespace qov::exam {

/// A group by its identity: (tag, index).
struct GroupRef {
    QString tag;
    std::int32_t index = 0;

    auto tied() const { return std::tie(tag, index); }
};
QOV_TIED_EQUALITY(GroupRef)

/// By tag, then by index.
inline bool operator<(const GroupRef& a, const GroupRef& b) {
    return a.tied() < b.tied();
}

struct Group {
    QString title;
    QString shortTitle;
    QString tag;
    std::int32_t index = 0;

    /// The names other callers give the display texts.
    const QString& name() const { return title; }
    const QString& shortName() const { return shortTitle; }
    GroupRef ref() const { return {tag, index}; }
    auto tied() const { return std::tie(title, shortTitle, tag, index); }
};
QOV_TIED_EQUALITY(Group)

/// Groups ordered by their identity.
inline bool operator<(const Group& a, const Group& b) {
    return a.ref() < b.ref();
}

} // namespace qov::exam
