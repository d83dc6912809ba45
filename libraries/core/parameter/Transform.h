#pragma once

// Context transforms: a plain function from one or more input records, each read under its
// own prefix, to an output record written under the output prefix. Every evaluation with
// all inputs present writes every output field again; an absent input writes nothing. A
// function may return an optional output record, and none writes nothing either.

#include "core/meta/Traits.h"
#include "core/parameter/Notifier.h"
#include "core/parameter/RecordAccess.h"
#include "core/parameter/RecordReader.h"
#include "core/parameter/RecordWriter.h"

#include <boost/optional/optional.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qov::parameter::detail {

template <class T>
struct OutputRecordOf {
    using Type = T;
    static const T* get(const T& value) { return &value; }
};

template <class T>
struct OutputRecordOf<boost::optional<T>> {
    using Type = T;
    static const T* get(const boost::optional<T>& value) { return value.get_ptr(); }
};

/// "Transform provides <given> prefixes rather than the expected <expected>".
[[noreturn]] void throwPrefixCount(std::size_t given, std::size_t expected);

template <class Out, class... In>
class TransformImpl final : public Notifier {
public:
    using Function = std::function<Out(const In&...)>;
    using Output = typename OutputRecordOf<Out>::Type;
    /// The output record and then the inputs.
    static constexpr std::size_t recordCount = 1 + sizeof...(In);

    /// `prefixes` is empty (every prefix empty) or one prefix per record, output first.
    TransformImpl(Function function, const std::vector<std::string>& prefixes,
                  SkipPredicate skip = nullptr)
        : function_(std::move(function)), outputPrefix_(prefixAt(prefixes, 0)),
          inputs_(makeInputs(prefixes, std::index_sequence_for<In...>())), skip_(skip) {}

    void bind(const ValueReader& input, const ValueWriter& output) override {
        reader_ = input;
        writer_ = output;
    }
    /// Transforms never read their outputs back.
    void update(const ValueReader&, bool) override {}

    std::vector<std::string> inputs() const override {
        std::vector<std::string> names;
        std::apply([&](const auto&... access) { (access.appendNames(names), ...); }, inputs_);
        return names;
    }
    /// Every output field, also those that `skip` leaves unwritten.
    std::vector<std::string> outputs() const override { return recordNames<Output>(outputPrefix_); }

    void evaluate() override { evaluateAll(std::index_sequence_for<In...>()); }

private:
    static const std::string& prefixAt(const std::vector<std::string>& prefixes,
                                       std::size_t index) {
        static const std::string empty;
        if (prefixes.empty()) {
            return empty;
        }
        if (prefixes.size() != recordCount) {
            throwPrefixCount(prefixes.size(), recordCount);
        }
        return prefixes[index];
    }

    template <std::size_t... I>
    static std::tuple<RecordAccess<In>...> makeInputs(const std::vector<std::string>& prefixes,
                                                      std::index_sequence<I...>) {
        return std::tuple<RecordAccess<In>...>(RecordAccess<In>(prefixAt(prefixes, I + 1))...);
    }

    template <std::size_t... I>
    void evaluateAll(std::index_sequence<I...>) {
        // Every input is read, also after one came back absent, so that a faulty value
        // anywhere surfaces as its error.
        std::tuple<boost::optional<In>...> records{std::get<I>(inputs_).read(reader_)...};
        if (!(std::get<I>(records) && ...)) {
            return;
        }
        const Out result = function_(*std::get<I>(records)...);
        if (const Output* output = OutputRecordOf<Out>::get(result)) {
            writeRecord(*output, writer_, outputPrefix_, skip_);
        }
    }

    Function function_;
    ValueReader reader_;
    ValueWriter writer_;
    std::string outputPrefix_;
    std::tuple<RecordAccess<In>...> inputs_;
    SkipPredicate skip_;
};

/// The transform of a plain function; throws the prefix-count error for a list of the
/// wrong length.
template <class Out, class... In>
std::shared_ptr<Notifier> makeTransformImpl(Out (*function)(const In&...),
                                            const std::vector<std::string>& prefixes,
                                            SkipPredicate skip = nullptr) {
    return std::make_shared<TransformImpl<Out, In...>>(function, prefixes, skip);
}

} // namespace qov::parameter::detail
