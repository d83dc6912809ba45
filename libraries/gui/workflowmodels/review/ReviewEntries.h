/*
 * Turns a plain entry struct into a list model by means of a small table of its text fields. Role
 * names, role lookup and change detection all walk that table, so they cannot disagree about which
 * number belongs to which field. Derived classes build their rows through tryBuild, then either
 * assign them at construction or pass them to mergeEntries. Supporting another entry type takes
 * one more entryFields overload.
 */
#pragma once

// The base of the review lists whose rows are report entries of display texts: one role per
// text field (from 257, in the entry's field order), rows merged by their first field.

#include "core/log/Log.h"
#include "gui/listmodel/Vector.h"
#include "gui/report/Dating.h"
#include "gui/report/Tables.h"

#include <boost/optional/optional.hpp>

#include <array>
#include <exception>
#include <utility>
#include <vector>

namespace qov {

namespace detail {

// Pairs a role name with a pointer to the member that holds its text, so generic code can read the
// field from any entry.
template <class Entry>
struct EntryField {
    const char* name;
    QString Entry::*member;
};

// The pointer parameter only selects the overload by type and is never dereferenced. The order in
// the table sets the role numbers, and the first field is the merge key, so reordering changes
// both.
inline auto entryFields(const report::OutputEntry*) {
    using E = report::OutputEntry;
    return std::array<EntryField<E>, 2>{{{"label", &E::label}, {"value", &E::value}}};
}

inline auto entryFields(const report::CalculationEntry*) {
    using E = report::CalculationEntry;
    return std::array<EntryField<E>, 3>{
        {{"label", &E::label}, {"value", &E::value}, {"ga", &E::ga}}};
}

inline auto entryFields(const report::DateEntry*) {
    using E = report::DateEntry;
    return std::array<EntryField<E>, 4>{
        {{"title", &E::title}, {"dateValue", &E::dateValue}, {"ga", &E::ga}, {"edd", &E::edd}}};
}

} // namespace detail

template <class Entry>
class ReviewEntries : public model::Vector<Entry, int> {
public:
    using model::Vector<Entry, int>::Vector;

    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> names;
        int role = firstRole;
        for (const auto& field : fields()) {
            // For a DateEntry this gives title 257, dateValue 258, ga 259 and edd 260.
            names.insert(role++, field.name);
        }
        return names;
    }

protected:
    // One above Qt::UserRole, which keeps clear of Qt's built-in roles.
    static constexpr int firstRole = 257;

    static auto fields() { return detail::entryFields(static_cast<const Entry*>(nullptr)); }

    QVariant roleData(const Entry& item, int role) const override {
        const auto all = fields();
        const int index = role - firstRole;
        // Roles outside the table give an invalid QVariant; Qt::DisplayRole, which is 0, becomes
        // index -257 and ends here.
        if (index < 0 || index >= static_cast<int>(all.size())) {
            return {};
        }
        return item.*(all[static_cast<std::size_t>(index)].member);
    }

    /// The list `build` gives, or none when it throws (logged with `what`).
    template <class Build>
    static boost::optional<std::vector<Entry>> tryBuild(Build&& build, const char* what) {
        try {
            return build();
        } catch (const std::exception& e) {
            // Only exceptions derived from std::exception are turned into "none"; others pass
            // through to the caller.
            QOV_LOG(error) << "Unable to build the review's " << what << ": " << e.what();
            return boost::none;
        }
    }

    /// Keyed by the first field.
    void mergeEntries(std::vector<Entry> entries) {
        const auto all = fields();
        const auto key = all[0].member;
        this->mergeItems(
            std::move(entries), [key](const Entry& a, const Entry& b) { return a.*key == b.*key; },
            [all](const Entry& a, const Entry& b) {
                QVector<int> roles;
                for (std::size_t i = 0; i < all.size(); ++i) {
                    // Collects just the roles whose text differs: two CalculationEntry rows that
                    // differ only in ga give 259.
                    if (a.*(all[i].member) != b.*(all[i].member)) {
                        roles << firstRole + static_cast<int>(i);
                    }
                }
                return roles;
            });
    }
};

} // namespace qov
