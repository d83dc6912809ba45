#pragma once

// The parameter side of the stream list: the wanted state of each stream flag.

#include "core/parameter/Notifier.h"
#include "gui/settingsmodels/Streams.h"

#include <QPointer>

#include <boost/optional/optional.hpp>

#include <map>
#include <string>
#include <vector>

namespace qov::model {

class Streams::StreamsNotifier : public parameter::Notifier {
public:
    using States = std::map<std::string, parameter::ValueVariant>;

    explicit StreamsNotifier(QObject* model);

    void bind(const parameter::ValueReader& input, const parameter::ValueWriter& output) override;
    void update(const parameter::ValueReader& output, bool initial) override;
    std::vector<std::string> inputs() const override;
    std::vector<std::string> outputs() const override;
    void evaluate() override;

    bool hasStates() const { return desired_.has_value(); }
    /// Takes the states and evaluates at once; false, and nothing done, when they are the
    /// held ones.
    bool want(States states);

private:
    Streams* model() const;

    QPointer<QObject> model_;
    parameter::ValueReader getInput_;
    parameter::ValueWriter setOutput_;
    boost::optional<States> desired_;
};

} // namespace qov::model
