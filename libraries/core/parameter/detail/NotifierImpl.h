#pragma once

// A consumer of one or more records: reads each under its own prefix and calls back once
// with all of them when every one is complete.

#include "core/parameter/Notifier.h"
#include "core/parameter/RecordReader.h"

#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

namespace qov::parameter::detail {

template <class... T>
class NotifierImpl final : public Notifier {
public:
    using Callback = std::function<void(const T&...)>;
    using Prefixes = std::array<std::string, sizeof...(T)>;

    NotifierImpl(Callback callback, Prefixes prefixes)
        : callback_(std::move(callback)), prefixes_(std::move(prefixes)) {}

    void bind(const ValueReader& input, const ValueWriter&) override { reader_ = input; }
    void update(const ValueReader&, bool) override {}

    std::vector<std::string> inputs() const override {
        std::vector<std::string> names;
        forEach([&](auto tag, const std::string& prefix) {
            using R = typename decltype(tag)::type;
            appendNames<R>(names, prefix, nullptr);
        });
        return names;
    }
    std::vector<std::string> outputs() const override { return {}; }

    void evaluate() override { evaluateAll(std::index_sequence_for<T...>()); }

private:
    template <class R>
    struct Tag {
        using type = R;
    };

    template <class F>
    void forEach(F&& each) const {
        forEachAt(each, std::index_sequence_for<T...>());
    }
    template <class F, std::size_t... I>
    void forEachAt(F& each, std::index_sequence<I...>) const {
        (each(Tag<T>{}, prefixes_[I]), ...);
    }

    template <std::size_t... I>
    void evaluateAll(std::index_sequence<I...>) {
        // Every record is read, even after one came back incomplete; defaulted fields keep
        // the value of a value-initialised record.
        std::tuple<boost::optional<T>...> records;
        ((std::get<I>(records) = readRecord<T>(reader_, prefixes_[I], nullptr, readAbsence<T>)),
         ...);
        if ((std::get<I>(records) && ...)) {
            callback_(*std::get<I>(records)...);
        }
    }

    Callback callback_;
    ValueReader reader_;
    Prefixes prefixes_;
};

} // namespace qov::parameter::detail
