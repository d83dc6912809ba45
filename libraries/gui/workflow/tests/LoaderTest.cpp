// The application loader against the sample catalogue: which control and streams a probe
// model gets, the order of the three signals, and what a failure logs and suppresses.

#include "gui/workflow/Loader.h"

#include "core/testsupport/LogRecords.h"
#include "gui/workflow/MetaTypes.h"
#include "resources/Resources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov::workflow {
namespace {

// The id is fixed so that a test can spell out the expected text. QUuid prints it in lower case
// with braces.
WorkflowPtr workflowOf(const QString& application) {
    auto workflow = std::make_shared<Workflow>();
    workflow->id = QUuid("{5E0B7C1A-3F2D-4C8E-9A61-2B7D4E8F1C03}");
    workflow->application = application;
    return workflow;
}

/// Every signal of the loader as text, in emission order.
struct Recorder {
    // The handlers capture this, so a recorder must stay where it was built for as long as the
    // loader emits.
    explicit Recorder(Loader& loader) {
        QObject::connect(&loader, &Loader::controlLoaded,
                         [this](ControlPtr c, StreamsPtr s, QString model) {
                             events.push_back("control " + model.toStdString());
                             control = c;
                             streams = s;
                         });
        QObject::connect(&loader, &Loader::loadWorkflow, [this](WorkflowPtr w, ProbeRef p) {
            events.push_back("workflow " + w->application.toStdString());
            // Filled by two signals: after one successful load, entry 0 comes from loadWorkflow
            // and entry 1 from applicationLoaded.
            probes.push_back(p);
        });
        QObject::connect(&loader, &Loader::applicationLoaded,
                         [this](QString application, QUuid id, ProbeRef p) {
                             events.push_back("application " + application.toStdString() + " " +
                                              id.toString().toStdString());
                             probes.push_back(p);
                         });
        QObject::connect(&loader, &Loader::clearApplication, [this] { events.push_back("clear"); });
    }
    std::vector<std::string> events;
    std::vector<ProbeRef> probes;
    ControlPtr control;
    StreamsPtr streams;
};

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override { resources::initialise(); }
    Loader loader;
    // Needs loader to be declared above it, since its constructor connects to the loader.
    Recorder recorder{loader};
    test::LogRecords errors;
};

TEST_F(LoaderTest, AnnouncesControlWorkflowAndApplicationInOrder) {
    QSignalSpy controls(&loader, &Loader::controlLoaded);
    loader.loadApplication(workflowOf("sample"), "C3", "SN-1");
    const std::vector<std::string> expected = {
        "control C3", "workflow sample",
        "application sample {5e0b7c1a-3f2d-4c8e-9a61-2b7d4e8f1c03}"};
    // Comparing the whole list checks the order and also that no clear was emitted.
    EXPECT_EQ(recorder.events, expected);
    // The spy stores arguments as QVariants, so the cast below gives back the same pointer only if
    // the type is known to the meta-type system.
    ASSERT_EQ(controls.count(), 1);
    // The signal's arguments travel as the registered types.
    EXPECT_EQ(qvariant_cast<ControlPtr>(controls.at(0).at(0)), recorder.control);
    ASSERT_EQ(recorder.probes.size(), 2u);
    EXPECT_EQ(recorder.probes[0], ProbeRef("C3", "SN-1", boost::none));
    EXPECT_EQ(recorder.probes[1], recorder.probes[0]);
    EXPECT_TRUE(errors.texts().empty());
}

TEST_F(LoaderTest, FirstControlListingTheModelWins) {
    // The second control lists L7 and C3; C3 is the first control's.
    loader.loadApplication(workflowOf("sample"), "C3", "");
    ASSERT_TRUE(recorder.control);
    // Both controls would match C3, so the position in the catalogue decides: {"C3"} comes before
    // {"L7", "C3"}.
    EXPECT_EQ(recorder.control->probeModels, std::vector<QString>{"C3"});
    EXPECT_EQ(recorder.streams->size(), 4u);

    loader.loadApplication(workflowOf("sample"), "L7", "");
    EXPECT_EQ(recorder.control->probeModels, (std::vector<QString>{"L7", "C3"}));
    // The streams follow the model too: one for L7, against four for C3.
    ASSERT_EQ(recorder.streams->size(), 1u);
    EXPECT_EQ(recorder.streams->front().icon, "sc");
}

TEST_F(LoaderTest, ModelWithoutStreamsGetsAnEmptyListAndAdapterReachesTheProbe) {
    // sampleLinear's second control serves C3; its one stream serves L7 only.
    loader.loadApplication(workflowOf("sampleLinear"), "C3", "");
    // Receivers get a list that exists but is empty, not a null pointer.
    ASSERT_TRUE(recorder.streams);
    EXPECT_TRUE(recorder.streams->empty());
    EXPECT_FALSE(recorder.probes.at(0).adapter);

    // Emptied so that indices 0 and 1 refer to the second load.
    recorder.probes.clear();
    loader.loadApplication(workflowOf("sample_hfr"), "C3", "SN-2");
    ASSERT_EQ(recorder.probes.size(), 2u);
    EXPECT_EQ(recorder.probes[0], ProbeRef("C3", "SN-2", QString("flat")));
    EXPECT_TRUE(recorder.probes[1].adapter == boost::optional<QString>(QString("flat")));
}

TEST_F(LoaderTest, FailuresAreLoggedAndEmitNothing) {
    // An unknown application, an unknown model, and a known model in the wrong case: the lookup
    // tells "c3" from "C3".
    const struct {
        const char* application;
        const char* model;
        const char* message;
    } cases[] = {
        {"nope", "C3", "Failed to load application 'nope': Cannot find application 'nope'"},
        {"sample", "X",
         "Failed to load application 'sample': control for probe model 'X' not found"},
        {"sample", "c3",
         "Failed to load application 'sample': control for probe model 'c3' not found"},
    };
    for (const auto& c : cases) {
        // A fresh collector for each case, so that every case is compared with its own single
        // message.
        test::LogRecords records;
        loader.loadApplication(workflowOf(c.application), c.model, "");
        EXPECT_EQ(records.texts(), std::vector<std::string>{c.message}) << c.model;
    }
    // The recorder has listened through all the cases, so this also rules out a clear signal after
    // a failure.
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(LoaderTest, ThrowingReceiverCutsTheLaterSignals) {
    // One receiver that throws: at which signal, with what, which signals were seen up to then,
    // and what is logged.
    struct Case {
        bool throwOnControl;
        std::exception_ptr error;
        std::vector<std::string> events;
        std::string logged;
    };
    const Case cases[] = {
        {true,
         std::make_exception_ptr(std::runtime_error("cannot read")),
         {"control C3"},
         "Failed to load application 'sample': cannot read"},
        // Not only runtime errors: nothing escapes the slot.
        {false,
         std::make_exception_ptr(std::logic_error("bad state")),
         {"control C3", "workflow sample"},
         "Failed to load application 'sample': bad state"},
    };
    for (const Case& c : cases) {
        // A new loader for each case, so the throwing receiver of one case is not still connected
        // in the next.
        Loader throwing;
        // Connected before the throwing receiver and therefore called first, which is why the
        // signal that fails still appears in its events.
        Recorder seen(throwing);
        if (c.throwOnControl) {
            QObject::connect(&throwing, &Loader::controlLoaded,
                             [&] { std::rethrow_exception(c.error); });
        } else {
            QObject::connect(&throwing, &Loader::loadWorkflow,
                             [&] { std::rethrow_exception(c.error); });
        }
        test::LogRecords records;
        // The exception passes from the receiver through the emit into loadApplication, which has
        // to turn it into a log entry.
        EXPECT_NO_THROW(throwing.loadApplication(workflowOf("sample"), "C3", ""));
        EXPECT_EQ(seen.events, c.events);
        EXPECT_EQ(records.texts(), std::vector<std::string>{c.logged});
    }
}

TEST_F(LoaderTest, ControlOutlivesEveryOtherHolder) {
    loader.loadApplication(workflowOf("sample"), "L7", "");
    // Moves the recorder's reference out, so that the local pointer is the only one the test still
    // holds when the scripts are read.
    ControlPtr control = std::exchange(recorder.control, nullptr);
    recorder.streams.reset();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->scripts.size(), 2u);
    EXPECT_EQ(control->scripts[1].sequences,
              (std::vector<QString>{"blocks/linear", "blocks/steer"}));
}

TEST_F(LoaderTest, UnloadClearsEvenWhenNothingWasLoaded) {
    // The message is logged at info level, so this test needs a collector of its own for that
    // level.
    test::LogRecords info(log::Level::info);
    // No load precedes this call, yet both the signal and the log entry are expected.
    loader.onUnloadWorkflow();
    EXPECT_EQ(recorder.events, std::vector<std::string>{"clear"});
    EXPECT_EQ(info.texts(), std::vector<std::string>{"Scanner changed, clearing application"});
}

} // namespace
} // namespace qov::workflow
