#include "gui/parameter/Watchers.h"

#include "core/log/Log.h"
#include "core/parameter/Collection.h"
#include "gui/parameter/detail/FactoryRecords.h"

#include <exception>
#include <utility>

namespace qov::parameter {

void Watchers::add(const std::string& name, std::function<void(bool)> callback) {
    notifiers_.push_back(makeNotifier(name, std::move(callback)));
}

void Watchers::addNotifier(const std::string& name, std::function<void(Quantity)> callback) {
    notifiers_.push_back(makeNotifier(name, std::move(callback)));
}

void Watchers::addNotifier(std::shared_ptr<Notifier> notifier) {
    notifiers_.push_back(std::move(notifier));
}

std::function<void()> Watchers::addProducer(std::shared_ptr<Notifier> producer) {
    notifiers_.push_back(producer);
    return wrapNotifier(producer);
}

void Watchers::addRangeNotifier(std::shared_ptr<RangeNotifier> notifier) {
    rangeNotifiers_.push_back(std::move(notifier));
}

void Watchers::link(const std::shared_ptr<Collection>& collection) {
    if (!collection) {
        assignments_.reset();
        linkedTo_.reset();
        return;
    }
    try {
        // Built before the old ones go, so a failure leaves the old link in place.
        std::shared_ptr<Assignments> replacement =
            Assignments::create(*collection, notifiers_, rangeNotifiers_);
        assignments_ = std::move(replacement);
        linkedTo_ = collection;
    } catch (...) {
        // The failed attempt has bound the notifiers to assignments that are gone: bind
        // them to the old collection again, or drop the link when that fails too.
        relinkPrevious();
        throw;
    }
}

bool Watchers::linkOrLog(const std::shared_ptr<Collection>& collection, const char* owner) {
    try {
        link(collection);
        return true;
    } catch (const std::exception& e) {
        QOV_LOG(error) << owner << ": cannot follow the parameters: " << e.what();
        return false;
    }
}

void Watchers::relinkPrevious() noexcept {
    const auto previous = linkedTo_.lock();
    if (!assignments_ || !previous) {
        assignments_.reset();
        return;
    }
    try {
        assignments_ = Assignments::create(*previous, notifiers_, rangeNotifiers_);
    } catch (...) {
        assignments_.reset();
        linkedTo_.reset();
    }
}

std::function<void()> Watchers::wrapNotifier(const std::shared_ptr<Notifier>& notifier) {
    return [notifier] { notifier->evaluate(); };
}

} // namespace qov::parameter
