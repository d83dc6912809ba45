#pragma once

// Producers write the record their owner holds into parameters, and on a reload first hand
// the owner what the parameters hold.

#include "core/parameter/Notifier.h"
#include "core/parameter/RecordReader.h"
#include "core/parameter/RecordWriter.h"

#include <boost/optional/optional.hpp>

#include <functional>
#include <string>
#include <utility>

namespace qov::parameter::detail {

template <class T>
class ProducerBase : public Notifier {
public:
    using Consume = std::function<void(const boost::optional<T>&)>;

    void bind(const ValueReader&, const ValueWriter& output) override { writer_ = output; }

    void update(const ValueReader& output, bool reload) override {
        if (reload) {
            consume_(readRecord<T>(output, prefix_, skip_, readAbsence<T>));
        }
        evaluate();
    }

    std::vector<std::string> inputs() const override { return {}; }
    /// Every field, skipped ones included: the parameters must exist either way.
    std::vector<std::string> outputs() const override { return recordNames<T>(prefix_); }

protected:
    ProducerBase(Consume consume, std::string prefix, SkipPredicate skip)
        : consume_(std::move(consume)), prefix_(std::move(prefix)), skip_(skip) {}

    void write(const T& record) { writeRecord(record, writer_, prefix_, skip_); }

    Consume consume_;
    ValueWriter writer_;
    std::string prefix_;
    SkipPredicate skip_;
};

/// The owner always has a record; nothing is asked of it before the producer is bound.
template <class T>
class ProducerImpl final : public ProducerBase<T> {
public:
    using Produce = std::function<T()>;

    ProducerImpl(Produce produce, typename ProducerBase<T>::Consume consume, std::string prefix,
                 SkipPredicate skip)
        : ProducerBase<T>(std::move(consume), std::move(prefix), skip),
          produce_(std::move(produce)) {}

    void evaluate() override {
        if (!this->writer_) {
            return;
        }
        this->write(produce_());
    }

private:
    Produce produce_;
};

/// The owner may have no record; then nothing is written.
template <class T>
class MaybeProducerImpl final : public ProducerBase<T> {
public:
    using Produce = std::function<boost::optional<T>()>;

    MaybeProducerImpl(Produce produce, typename ProducerBase<T>::Consume consume,
                      std::string prefix, SkipPredicate skip)
        : ProducerBase<T>(std::move(consume), std::move(prefix), skip),
          produce_(std::move(produce)) {}

    void evaluate() override {
        const boost::optional<T> record = produce_();
        if (!record || !this->writer_) {
            return;
        }
        this->write(*record);
    }

private:
    Produce produce_;
};

} // namespace qov::parameter::detail
