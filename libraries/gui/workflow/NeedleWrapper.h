#pragma once

// The chosen needle as signals and the user interface carry it ("qov::NeedleWrapper"):
// one shared, read-only catalogue entry, or none.

#include "gui/workflow/Needle.h"

#include <QMetaType>

#include <memory>
#include <utility>

namespace qov {

struct NeedleWrapper {
    NeedleWrapper() = default;
    explicit NeedleWrapper(std::shared_ptr<const workflow::Needle> needle_)
        : needle(std::move(needle_)) {}

    bool empty() const noexcept { return needle == nullptr; }

    std::shared_ptr<const workflow::Needle> needle;
};

} // namespace qov

Q_DECLARE_METATYPE(qov::NeedleWrapper)
