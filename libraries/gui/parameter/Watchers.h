#pragma once

// The notifiers an application object attaches to whatever parameter collection it is
// given. The object registers its notifiers once; each link builds new assignments over the
// new collection, which bind, update and evaluate them there.

#include "core/parameter/Assignments.h"
#include "core/parameter/Notifier.h"
#include "core/parameter/RangeNotifier.h"
#include "core/units/Quantity.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qov::parameter {

class Collection;

class Watchers {
public:
    using Notifiers = std::vector<std::shared_ptr<Notifier>>;
    using RangeNotifiers = std::vector<std::shared_ptr<RangeNotifier>>;

    Watchers() = default;
    Watchers(const Watchers&) = delete;
    Watchers& operator=(const Watchers&) = delete;
    ~Watchers() = default;

    /// Follows a flag by its full name.
    void add(const std::string& name, std::function<void(bool)> callback);
    /// Follows a quantity by its full name.
    void addNotifier(const std::string& name, std::function<void(Quantity)> callback);
    /// Any notifier, evaluated in registration order.
    void addNotifier(std::shared_ptr<Notifier> notifier);
    /// Registers a producer and returns what makes it write on demand.
    std::function<void()> addProducer(std::shared_ptr<Notifier> producer);
    void addRangeNotifier(std::shared_ptr<RangeNotifier> notifier);

    /// With a collection: new assignments over it replace the old ones. When building them
    /// throws, the notifiers are bound to the previous collection again and the error
    /// propagates. Without a collection: the assignments are released.
    void link(const std::shared_ptr<Collection>& collection);
    /// `link` for a slot that the event loop calls: a failure is logged at error level under
    /// `owner`, never thrown, and the link is what the failed `link` left. True when linked.
    bool linkOrLog(const std::shared_ptr<Collection>& collection, const char* owner);
    bool linked() const noexcept { return assignments_ != nullptr; }
    const std::shared_ptr<Assignments>& assignments() const noexcept { return assignments_; }

    /// A callable that evaluates the notifier each time, keeping it alive.
    static std::function<void()> wrapNotifier(const std::shared_ptr<Notifier>& notifier);

private:
    void relinkPrevious() noexcept;

    Notifiers notifiers_;
    RangeNotifiers rangeNotifiers_;
    std::weak_ptr<Collection> linkedTo_;
    // Last, so that it is released first: the assignments hold the notifiers only weakly.
    std::shared_ptr<Assignments> assignments_;
};

} // namespace qov::parameter

namespace qov {
using AssignmentsHolder = parameter::Watchers;
}
