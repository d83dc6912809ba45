/*
 * Builds the notifiers that write typed state into named parameters, and lists the names that
 * records occupy. Whole records go to ProducerImpl or, when the source may have nothing to give,
 * to MaybeProducerImpl; a lone enumeration or quantity is handled by the two classes defined here.
 * In those two, `bind` stores the writer, `evaluate` writes what `produce` returns, and `update`
 * on a reload first offers the stored value to `consume`, so the owner can take it over before
 * being asked for its own. Range notifiers are separate objects that pair a parameter name with a
 * range callback.
 */
#include "core/parameter/MakeProducer.h"

#include "core/display/DisplayControls.h"
#include "core/display/GateInfo.h"
#include "core/display/Rect.h"
#include "core/display/TimeFrame.h"
#include "core/display/ViewPort.h"
#include "core/display/Zoom.h"
#include "core/enums/Names.h"
#include "core/enums/types/SequenceEnums.h"
#include "core/parameter/ScanOptions.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/parameter/UserControlsScript.h"
#include "core/parameter/detail/ProducerImpl.h"
#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"
#include "core/prescan/Steer.h"

#include <string_view>
#include <utility>

namespace qov::parameter {

namespace detail {

/// One enumerated parameter kept as the name of its value.
template <class E>
class EnumProducerImpl final : public Notifier {
public:
    using FromName = boost::optional<E> (*)(std::string_view);
    using ToName = boost::optional<const char*> (*)(E);

    EnumProducerImpl(Produce<E> produce, Consume<E> consume, std::string name, FromName fromName,
                     ToName toName)
        : produce_(std::move(produce)), consume_(std::move(consume)), name_(std::move(name)),
          fromName_(fromName), toName_(toName) {}

    // The reader is ignored, since the stored value comes in through `update`. Until this call
    // `writer_` is empty and `evaluate` returns without asking `produce_`.
    void bind(const ValueReader&, const ValueWriter& output) override { writer_ = output; }
    void update(const ValueReader& output, bool reload) override {
        if (reload) {
            const OptionalValue value = output(name_);
            // Only a text is offered back; another kind says nothing about the mode.
            if (const auto* text = std::get_if<std::string>(&value)) {
                // The result is passed on even when it is none, so the owner can tell a text that
                // gives no enumerator from a parameter that holds no text, for which `consume_` is
                // not called.
                consume_(fromName_(*text));
            }
        }
        // Must stay after `consume_`: writing first would replace the stored text before the owner
        // had seen it.
        evaluate();
    }
    std::vector<std::string> inputs() const override { return {}; }
    std::vector<std::string> outputs() const override { return {name_}; }
    void evaluate() override {
        if (!writer_) {
            return;
        }
        // A value for which `toName_` has no name writes nothing, and the parameter keeps its
        // previous text.
        if (const auto text = toName_(produce_())) {
            // The explicit std::string makes the written value a text; a bare const char* can also
            // convert to the bool alternative.
            writer_(name_, std::string(*text), ChangingUnits::Disallow);
        }
    }

private:
    Produce<E> produce_;
    Consume<E> consume_;
    ValueWriter writer_;
    std::string name_;
    FromName fromName_;
    ToName toName_;
};

// One quantity parameter whose source may have nothing to give. Unlike the enumeration above, a
// reload calls `consume_` in every case, with none when the parameter is empty or holds a text or
// a flag.
class QuantityProducer final : public Notifier {
public:
    QuantityProducer(MaybeProduce<Quantity> produce, Consume<Quantity> consume, std::string name)
        : produce_(std::move(produce)), consume_(std::move(consume)), name_(std::move(name)) {}

    void bind(const ValueReader&, const ValueWriter& output) override { writer_ = output; }
    void update(const ValueReader& output, bool reload) override {
        if (reload) {
            const OptionalValue value = output(name_);
            const auto* quantity = std::get_if<Quantity>(&value);
            consume_(quantity ? boost::optional<Quantity>(*quantity) : boost::none);
        }
        // Runs on a reload or not, and after `consume_`, so the stored quantity is read before it
        // can be overwritten.
        evaluate();
    }
    std::vector<std::string> inputs() const override { return {}; }
    std::vector<std::string> outputs() const override { return {name_}; }
    void evaluate() override {
        // The source is asked even while no writer is bound, so it has to be callable by then. A
        // result of none leaves the parameter as it is.
        const auto quantity = produce_();
        if (quantity && writer_) {
            // Allow is what makes Parameter::setValue reset a parameter whose units do not
            // convert, dropping its value, range and equation; a producer asks for Disallow.
            writer_(name_, *quantity, ChangingUnits::Disallow);
        }
    }

private:
    MaybeProduce<Quantity> produce_;
    Consume<Quantity> consume_;
    ValueWriter writer_;
    std::string name_;
};

} // namespace detail

namespace {

// T is deduced from both callbacks, which therefore have to agree on the record type.
template <class T>
NotifierPtr producer(Produce<T> produce, Consume<T> consume, std::string prefix = {},
                     SkipPredicate skip = nullptr) {
    return std::make_shared<detail::ProducerImpl<T>>(std::move(produce), std::move(consume),
                                                     std::move(prefix), skip);
}

// Kept apart from `producer` because of deduction: given a source returning an optional GateInfo,
// `producer` would deduce the optional as T from `produce` but GateInfo from `consume`, and would
// not compile.
template <class T>
NotifierPtr maybeProducer(MaybeProduce<T> produce, Consume<T> consume, std::string prefix) {
    return std::make_shared<detail::MaybeProducerImpl<T>>(std::move(produce), std::move(consume),
                                                          std::move(prefix), nullptr);
}

// Goes by position in the field order, not by key, so inserting or moving fields of ScanOptions
// can make it leave out another parameter.
bool skipPerformanceMode(std::size_t index) {
    return index == 1;
}

// The same rule holds for UserControlsCalc: the index has to follow "autoGainEnabled" whenever the
// field list changes.
bool skipAutoGain(std::size_t index) {
    return index == 5;
}

} // namespace

NotifierPtr makeProducer(Produce<Rect> produce, Consume<Rect> consume, std::string prefix) {
    return producer(std::move(produce), std::move(consume), std::move(prefix));
}
NotifierPtr makeProducer(Produce<Zoom> produce, Consume<Zoom> consume) {
    return producer(std::move(produce), std::move(consume));
}
NotifierPtr makeProducer(Produce<ViewPort> produce, Consume<ViewPort> consume) {
    return producer(std::move(produce), std::move(consume));
}
NotifierPtr makeProducer(MaybeProduce<GateInfo> produce, Consume<GateInfo> consume,
                         std::string prefix) {
    return maybeProducer(std::move(produce), std::move(consume), std::move(prefix));
}
NotifierPtr makeProducer(Produce<TimeFrame> produce, Consume<TimeFrame> consume,
                         std::string prefix) {
    return producer(std::move(produce), std::move(consume), std::move(prefix));
}
// The caller chooses the fields to leave out here, whereas `producerOutputs` for this record
// applies its own fixed choice.
NotifierPtr makeProducer(Produce<UserControlsCalc> produce, Consume<UserControlsCalc> consume,
                         SkipPredicate skip) {
    return producer(std::move(produce), std::move(consume), std::string(), skip);
}
NotifierPtr makeProducer(Produce<UserControlsScript> produce, Consume<UserControlsScript> consume) {
    return producer(std::move(produce), std::move(consume));
}
NotifierPtr makeProducer(Produce<ScanOptions> produce, Consume<ScanOptions> consume) {
    return producer(std::move(produce), std::move(consume));
}
NotifierPtr makeProducer(MaybeProduce<prescan::ROI> produce, Consume<prescan::ROI> consume,
                         std::string prefix) {
    return maybeProducer(std::move(produce), std::move(consume), std::move(prefix));
}
NotifierPtr makeProducer(Produce<prescan::Steer> produce, Consume<prescan::Steer> consume,
                         std::string prefix) {
    return producer(std::move(produce), std::move(consume), std::move(prefix));
}
NotifierPtr makeProducer(Produce<DisplayControls> produce, Consume<DisplayControls> consume,
                         SkipPredicate skip) {
    return producer(std::move(produce), std::move(consume), std::string(), skip);
}
NotifierPtr makeProducer(Produce<prescan::Metrics> produce, Consume<prescan::Metrics> consume,
                         std::string prefix) {
    return producer(std::move(produce), std::move(consume), std::move(prefix));
}

NotifierPtr makeEnumProducer(Produce<sequence::DuplexMode> produce,
                             Consume<sequence::DuplexMode> consume) {
    using E = sequence::DuplexMode;
    // The class takes plain function pointers, so the two templates are instantiated for E here
    // and the class itself does not depend on the enumeration's name table.
    return std::make_shared<detail::EnumProducerImpl<E>>(
        std::move(produce), std::move(consume), ScanOptions::pwModeKey(), &enums::tryFromString<E>,
        &enums::tryToString<E>);
}

NotifierPtr makeQuantityProducer(MaybeProduce<Quantity> produce, Consume<Quantity> consume,
                                 std::string name) {
    return std::make_shared<detail::QuantityProducer>(std::move(produce), std::move(consume),
                                                      std::move(name));
}

// The unnamed pointer only selects the overload and is never read, so a null pointer of the right
// type will do. A bare nullptr fits several overloads and is ambiguous.
std::vector<std::string> producerOutputs(const Rect*, std::string prefix) {
    return detail::recordNames<Rect>(prefix);
}
std::vector<std::string> producerOutputs(const Zoom*) {
    return detail::recordNames<Zoom>("");
}
std::vector<std::string> producerOutputs(const GateInfo*, std::string prefix) {
    return detail::recordNames<GateInfo>(prefix);
}
std::vector<std::string> producerOutputs(const TimeFrame*, std::string prefix) {
    return detail::recordNames<TimeFrame>(prefix);
}
std::vector<std::string> producerOutputs(const UserControlsCalc*) {
    return detail::recordNames<UserControlsCalc>("", &skipAutoGain);
}
std::vector<std::string> producerOutputs(const ScanOptions*) {
    return detail::recordNames<ScanOptions>("", &skipPerformanceMode);
}
std::vector<std::string> producerOutputs(const prescan::ROI*, std::string prefix) {
    return detail::recordNames<prescan::ROI>(prefix);
}
std::vector<std::string> producerOutputs(const prescan::Steer*, std::string prefix) {
    return detail::recordNames<prescan::Steer>(prefix);
}
std::vector<std::string> producerOutputs(const DisplayControls*) {
    return detail::recordNames<DisplayControls>("");
}

// make_shared initialises with parentheses, so the braces build a temporary that the shared object
// is then constructed from. The name goes first there, the reverse of this function's parameters.
std::shared_ptr<RangeNotifier> makeRangeNotifier(RangeCallback callback, std::string name) {
    return std::make_shared<RangeNotifier>(RangeNotifier{std::move(name), std::move(callback)});
}
// The prefix has to bring its own separator: "color " gives "color steer", while "color" would
// give "colorsteer".
std::shared_ptr<RangeNotifier> makeSteerRangeNotifier(RangeCallback callback,
                                                      const std::string& prefix) {
    return makeRangeNotifier(std::move(callback), prefix + "steer");
}
// The name is fixed and takes no prefix, so all notifiers made here follow the same parameter.
std::shared_ptr<RangeNotifier> makeTargetDepthRangeNotifier(RangeCallback callback) {
    return makeRangeNotifier(std::move(callback), "target depth");
}

} // namespace qov::parameter
