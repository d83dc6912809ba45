/*
 * Builds the consumers that carry named parameters to typed callbacks. Record overloads go through
 * `make` to a NotifierImpl, which is given the name prefixes, while the two single-value overloads
 * create a SingleNotifier for one full parameter name. Each factory returns its notifier unbound:
 * `bind` has to supply the input reader before `evaluate` can read and call back. The header only
 * forward-declares the records, so their definitions are included here, where the templates are
 * instantiated.
 */
#include "core/parameter/MakeNotifier.h"

#include "core/display/DisplayControls.h"
#include "core/display/GateInfo.h"
#include "core/display/Rect.h"
#include "core/display/ScanConvert.h"
#include "core/display/TimeFrame.h"
#include "core/display/ViewPort.h"
#include "core/parameter/ScanOptions.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/parameter/detail/NotifierImpl.h"
#include "core/prescan/GateSize.h"
#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"
#include "core/prescan/Steer.h"

#include <type_traits>
#include <utility>

namespace qov::parameter {

namespace {

// T fixes both the callback's signature and the type of the prefix list, which lets the factories
// below pass the prefixes as a bare braced list.
template <class... T>
std::shared_ptr<Notifier> make(RecordCallback<T...> callback,
                               typename detail::NotifierImpl<T...>::Prefixes prefixes) {
    return std::make_shared<detail::NotifierImpl<T...>>(std::move(callback), std::move(prefixes));
}

/// Follows one flag or quantity parameter.
template <class V>
class SingleNotifier final : public Notifier {
public:
    SingleNotifier(std::string name, std::function<void(V)> callback)
        : name_(std::move(name)), callback_(std::move(callback)) {}

    // Only the reader is kept, as nothing is written. It must arrive before the first `evaluate`,
    // because calling an empty std::function throws std::bad_function_call.
    void bind(const ValueReader& input, const ValueWriter&) override { reader_ = input; }
    // Values flow only from the parameter to the callback, so a reload has no produced state to
    // refresh.
    void update(const ValueReader&, bool) override {}
    std::vector<std::string> inputs() const override { return {name_}; }
    std::vector<std::string> outputs() const override { return {}; }

    void evaluate() override {
        const OptionalValue value = reader_(name_);
        // Index 0 is the empty alternative: without a value the callback is not called, and its
        // owner keeps whatever it received last.
        if (value.index() == 0) {
            return;
        }
        callback_(valueAs<V>(value, name_));
    }

private:
    std::string name_;
    std::function<void(V)> callback_;
    ValueReader reader_;
};

} // namespace

std::shared_ptr<Notifier> makeNotifier(RecordCallback<ScanConvert> callback) {
    return make<ScanConvert>(std::move(callback), {""});
}
std::shared_ptr<Notifier> makeNotifier(RecordCallback<UserControlsCalc> callback) {
    return make<UserControlsCalc>(std::move(callback), {""});
}
std::shared_ptr<Notifier> makeNotifier(RecordCallback<ViewPort> callback) {
    return make<ViewPort>(std::move(callback), {""});
}
std::shared_ptr<Notifier> makeNotifier(RecordCallback<GateInfo> callback, std::string prefix) {
    return make<GateInfo>(std::move(callback), {std::move(prefix)});
}
// The callback receives the three records together, so they share one notifier instead of having
// one each.
std::shared_ptr<Notifier> makeNotifier(RecordCallback<GateInfo, TimeFrame, Rect> callback,
                                       const char* prefix) {
    return make<GateInfo, TimeFrame, Rect>(std::move(callback), {prefix, prefix, prefix});
}
std::shared_ptr<Notifier> makeNotifier(RecordCallback<TimeFrame> callback, std::string prefix) {
    return make<TimeFrame>(std::move(callback), {std::move(prefix)});
}
std::shared_ptr<Notifier> makeNotifier(RecordCallback<prescan::Steer> callback,
                                       std::string prefix) {
    return make<prescan::Steer>(std::move(callback), {std::move(prefix)});
}
std::shared_ptr<Notifier> makeNotifier(RecordCallback<prescan::GateSize> callback,
                                       std::string prefix) {
    return make<prescan::GateSize>(std::move(callback), {std::move(prefix)});
}
std::shared_ptr<Notifier> makeNotifier(RecordCallback<Rect> callback, std::string prefix) {
    return make<Rect>(std::move(callback), {std::move(prefix)});
}
std::shared_ptr<Notifier> makeNotifier(RecordCallback<ScanOptions> callback) {
    return make<ScanOptions>(std::move(callback), {""});
}
std::shared_ptr<Notifier> makeNotifier(RecordCallback<prescan::ROI> callback, std::string prefix) {
    return make<prescan::ROI>(std::move(callback), {std::move(prefix)});
}
std::shared_ptr<Notifier> makeNotifier(RecordCallback<prescan::Metrics> callback,
                                       std::string prefix) {
    return make<prescan::Metrics>(std::move(callback), {std::move(prefix)});
}
std::shared_ptr<Notifier> makeNotifier(RecordCallback<DisplayControls> callback) {
    return make<DisplayControls>(std::move(callback), {""});
}

// The callback's accepted argument selects between this overload and the next, so a callable that
// takes both bool and Quantity, such as a generic lambda, is ambiguous.
std::shared_ptr<Notifier> makeNotifier(std::string name, std::function<void(bool)> callback) {
    return std::make_shared<SingleNotifier<bool>>(std::move(name), std::move(callback));
}
std::shared_ptr<Notifier> makeNotifier(std::string name, std::function<void(Quantity)> callback) {
    return std::make_shared<SingleNotifier<Quantity>>(std::move(name), std::move(callback));
}

} // namespace qov::parameter
