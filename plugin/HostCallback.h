#pragma once

#include <QObject>
#include <QPointer>

namespace qov {

/// A host function with its receiver. The receiver is guarded: once it is destroyed the
/// function is no longer called.
template <class... Args>
struct HostCallback {
    using Function = void (*)(QObject*, Args...);

    QPointer<QObject> receiver;
    Function function = nullptr;

    void operator()(Args... args) const {
        if (QObject* const target = receiver.data(); target != nullptr && function != nullptr) {
            function(target, args...);
        }
    }
};

} // namespace qov
