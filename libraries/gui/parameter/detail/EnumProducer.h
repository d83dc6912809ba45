#pragma once

// Writes the value its owner holds into one parameter as the value's name, and reads a name
// back on a reload. A name that is no value of E throws.

#include "core/enums/Names.h"
#include "core/parameter/Notifier.h"

#include <boost/optional/optional.hpp>

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qov::parameter::detail {

template <class E>
class EnumProducer final : public Notifier {
public:
    using Produce = std::function<E()>;
    using Consume = std::function<void(const boost::optional<E>&)>;

    EnumProducer(std::string name, Produce produce, Consume consume)
        : name_(std::move(name)), produce_(std::move(produce)), consume_(std::move(consume)) {}

    void bind(const ValueReader&, const ValueWriter& output) override { writer_ = output; }

    void update(const ValueReader& output, bool reload) override {
        if (reload) {
            const OptionalValue value = output(name_);
            if (const auto* text = std::get_if<std::string>(&value)) {
                consume_(enums::fromString<E>(*text));
            } else {
                consume_(boost::none);
            }
        }
        evaluate();
    }

    std::vector<std::string> inputs() const override { return {}; }
    std::vector<std::string> outputs() const override { return {name_}; }

    void evaluate() override {
        if (writer_) {
            writer_(name_, enums::toString<E>(produce_()), ChangingUnits::Disallow);
        }
    }

private:
    std::string name_;
    Produce produce_;
    Consume consume_;
    ValueWriter writer_;
};

} // namespace qov::parameter::detail
