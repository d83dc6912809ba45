#pragma once

// A parameter collection as a Qt value: what holders hand their listeners.

#include <QMetaType>

#include <memory>

namespace qov {

namespace parameter {
class Collection;
}

struct CollectionWrapper {
    /// Empty when there is no collection.
    std::shared_ptr<parameter::Collection> collection;
};

/// Registers the meta-types of the parameter layer under their qualified names; safe to call
/// more than once and from any thread.
void registerParameterTypes();

} // namespace qov

Q_DECLARE_METATYPE(qov::CollectionWrapper)
