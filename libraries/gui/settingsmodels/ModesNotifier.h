#pragma once

// The parameter side of the mode list: the options as entries, the values they want, the
// rows they give at each evaluation.

#include "core/parameter/Notifier.h"
#include "gui/settingsmodels/ModeActions.h"

#include <QPointer>

#include <boost/optional/optional.hpp>

#include <map>
#include <string>
#include <vector>

namespace qov::model {

class ModeActions::ModesNotifier : public parameter::Notifier {
public:
    struct ModeEntry {
        QString icon;
        std::string stream;
        std::string id;
        std::string help;
        parameter::ValueVariant enable;
        boost::optional<parameter::ValueVariant> disable;
        std::vector<Permission> permissions;
    };

    ModesNotifier(QObject* model, const ControlPtr& control, StreamsPtr streams);

    void bind(const parameter::ValueReader& input, const parameter::ValueWriter& output) override;
    void update(const parameter::ValueReader& output, bool initial) override;
    std::vector<std::string> inputs() const override;
    std::vector<std::string> outputs() const override;
    void evaluate() override;

    /// Presses the option: switches its parameter to the other value.
    void press(const ModeStruct& row);

private:
    ModeActions* model() const;
    bool isOn(const ModeEntry& entry) const;
    void want(const std::string& id, const parameter::ValueVariant& value);

    QPointer<QObject> model_;
    StreamsPtr streams_;
    parameter::ValueReader getInput_;
    parameter::ValueWriter setOutput_;
    boost::optional<std::map<std::string, parameter::ValueVariant>> desired_;
    std::vector<ModeEntry> entries_;
};

} // namespace qov::model
