#pragma once

// How a transform reads one input record from parameters: the names it reads and the
// reading itself, under a prefix fixed when the transform is made. Records that need their
// own rules (the probe) specialise it.

#include "core/parameter/RecordReader.h"
#include "core/parameter/Value.h"

#include <boost/optional/optional.hpp>

#include <string>
#include <utility>
#include <vector>

namespace qov::parameter::detail {

/// Fields marked required fail when absent; the others keep their record defaults.
template <class R>
class RecordAccess {
public:
    explicit RecordAccess(std::string prefix) : prefix_(std::move(prefix)) {}

    void appendNames(std::vector<std::string>& names) const {
        detail::appendNames<R>(names, prefix_, nullptr);
    }
    boost::optional<R> read(const ValueReader& reader) const {
        return readRecord<R>(reader, prefix_, nullptr, Absence::byField);
    }

private:
    std::string prefix_;
};

} // namespace qov::parameter::detail
