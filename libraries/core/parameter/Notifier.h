#pragma once

// What ties typed code to named parameters: consumers read parameters into records, producers
// write records into parameters. An assignments object drives them by these operations only.

#include "core/parameter/Value.h"

#include <string>
#include <vector>

namespace qov::parameter {

class Notifier {
public:
    virtual ~Notifier() = default;

    /// Keeps what the notifier needs: consumers the input reader, producers the writer.
    virtual void bind(const ValueReader& input, const ValueWriter& output) = 0;
    /// Producers given `initial` first take their record from the current outputs.
    virtual void update(const ValueReader& output, bool initial) = 0;
    /// Names of the parameters read.
    virtual std::vector<std::string> inputs() const = 0;
    /// Names of the parameters written.
    virtual std::vector<std::string> outputs() const = 0;
    /// Consumers read and call back, producers write.
    virtual void evaluate() = 0;

protected:
    Notifier() = default;
    Notifier(const Notifier&) = default;
    Notifier& operator=(const Notifier&) = default;
};

} // namespace qov::parameter
