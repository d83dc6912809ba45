// Automatic selection of the application for an activated probe, as a table of settings,
// usage and activations against the sample catalogue.

#include "gui/workflow/AutoSelect.h"

#include "Holders.h"
#include "resources/Resources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qov::workflow {
namespace {

using user::WorkflowUsage;

// Fixed times keep the table independent of the clock; only their order matters to the cases.
const QDateTime today(QDate(2026, 5, 2), QTime(9, 0));
const QDateTime yesterday = today.addDays(-1);

// Settings that hold nothing but the given usage rows, in the given order, which the tie case
// relies on.
UserSettingsPtr usage(std::vector<WorkflowUsage> rows) {
    auto settings = std::make_shared<user::Settings>();
    settings->workflowUsage = std::move(rows);
    return settings;
}

// The workflow ID is random because no expectation looks at it. Leaving out the model gives a row
// that matches any probe model.
WorkflowUsage row(const char* application, const QDateTime& used,
                  boost::optional<QString> model = boost::none) {
    return {application, QUuid::createUuid(), used, std::move(model)};
}

/// The one signal an activation gave: "load <application> <serial> <model>" or "unload".
std::string activate(AutoSelect& select, const QString& model,
                     probe::ConnectFor purpose = probe::ConnectFor::control) {
    // Both spies must exist before the activation, since they record only what is emitted after
    // their construction. The counts are read straight after the call, so the signal has to be
    // sent within it.
    QSignalSpy loads(&select, &AutoSelect::loadWorkflow);
    QSignalSpy unloads(&select, &AutoSelect::unloadWorkflow);
    select.onProbeActivated("SN-7", model, purpose);
    // Anything but exactly one signal comes back as a count, such as "signals: 0", which equals no
    // expected text and shows up in the failure message.
    if (loads.count() + unloads.count() != 1) {
        return "signals: " + std::to_string(loads.count() + unloads.count());
    }
    if (unloads.count() == 1) {
        return "unload";
    }
    // The signal's arguments are application, serial number and model, in that order, giving for
    // example "load sample SN-7 L7".
    const auto& args = loads.at(0);
    return "load " + args.at(0).toString().toStdString() + " " +
           args.at(1).toString().toStdString() + " " + args.at(2).toString().toStdString();
}

// Each case changes one condition of the choice. In "another model's row is ignored", the newer
// row belongs to L7, so for a C3 probe the older sampleLinear row wins. In the tie both rows carry
// the same time and the first in the list is kept. Every refusal is expected as an explicit
// "unload", not as silence.
TEST(AutoSelectTest, ChoosesTheApplicationLastUsedWithTheModel) {
    resources::initialise();
    // The sample catalogue comes from the embedded resources, so they are initialised before any
    // selection.
    const struct {
        const char* name;
        bool quickScan;
        UserSettingsPtr settings;
        QString model;
        probe::ConnectFor purpose;
        std::string expected;
    } cases[] = {
        {"latest use wins", true, usage({row("sample", yesterday), row("sampleLinear", today)}),
         "C3", probe::ConnectFor::control, "load sampleLinear SN-7 C3"},
        {"a tie keeps the earlier", true, usage({row("sampleLinear", today), row("sample", today)}),
         "C3", probe::ConnectFor::control, "load sampleLinear SN-7 C3"},
        {"an unset probe matches", true, usage({row("sample_hfr", today)}), "C3",
         probe::ConnectFor::control, "load sample_hfr SN-7 C3"},
        {"another model's row is ignored", true,
         usage(
             {row("sample", today, QString("L7")), row("sampleLinear", yesterday, QString("C3"))}),
         "C3", probe::ConnectFor::control, "load sampleLinear SN-7 C3"},
        {"an application not serving the model is ignored", true,
         usage({row("sample_hfr", today, QString("L7"))}), "L7", probe::ConnectFor::control,
         "unload"},
        {"a model no application lists", true, usage({row("sample", today)}), "Z1",
         probe::ConnectFor::control, "unload"},
        {"no usage for the model's applications", true, usage({row("Sample_Upper", today)}), "C3",
         probe::ConnectFor::control, "unload"},
        {"quick scan off", false, usage({row("sample", today)}), "C3", probe::ConnectFor::control,
         "unload"},
        {"listening", true, usage({row("sample", today)}), "C3", probe::ConnectFor::listen,
         "unload"},
        {"no settings", true, nullptr, "C3", probe::ConnectFor::control, "unload"},
        {"an empty model", true, usage({row("sample", today, QString(""))}), "",
         probe::ConnectFor::control, "unload"},
    };
    for (const auto& c : cases) {
        // A new holder and selector for each case, so no settings carry over from the one before.
        test::SettingsHolder holder;
        holder.userSettings.set(c.settings);
        holder.quickScan.set(c.quickScan);
        AutoSelect select(holder.userSettings, holder.quickScan);
        // The case name is added to the message because all cases share this one line.
        EXPECT_EQ(activate(select, c.model, c.purpose), c.expected) << c.name;
    }
}

// Checks that the selector follows later changes of both properties, and that it acts on them only
// at the next activation.
TEST(AutoSelectTest, FollowsTheSettingsAndQuickScanProperties) {
    resources::initialise();
    test::SettingsHolder holder;
    // Built before any settings are set, so the results below depend on the changes reaching it.
    AutoSelect select(holder.userSettings, holder.quickScan);
    holder.userSettings.set(usage({row("sample", today)}));
    // Quick scan has not been switched on yet, so the matching usage row is not enough.
    EXPECT_EQ(activate(select, "L7"), "unload");

    // Created after the first activation, so it counts only what the property change itself might
    // emit.
    QSignalSpy loads(&select, &AutoSelect::loadWorkflow);
    holder.quickScan.set(true);
    EXPECT_EQ(loads.count(), 0) << "a change alone emits nothing";
    // The same settings and model as before now load, which leaves quick scan as the only
    // difference.
    EXPECT_EQ(activate(select, "L7"), "load sample SN-7 L7");

    // Taking the settings away must also take effect: the earlier usage row may not be remembered.
    holder.userSettings.set(nullptr);
    EXPECT_EQ(activate(select, "L7"), "unload");
}

} // namespace
} // namespace qov::workflow
