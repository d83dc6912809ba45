// The shared records: what their constructors take, the builders' rules, and ProbeRef in
// queued signals.

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/WaitUntil.h"
#include "gui/records/PictogramFile.h"
#include "gui/records/ProbeRef.h"
#include "gui/records/ReportRecords.h"
#include "gui/records/TextWithValues.h"
#include "gui/records/TypedMessage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <utility>

namespace qov {

/// Sends a ProbeRef under its signal name, as the workflow objects do.
class ProbeSender : public QObject {
    Q_OBJECT
signals:
    void probeChosen(ProbeRef probe);
};

namespace {

/// Handles a queued call only once the sending thread says its emission has returned. Qt
/// copies the argument and queues the call under its own locks, which ThreadSanitizer does
/// not see (Qt is not built with it); the future carries that order in a form it sees.
class GatedReceiver : public QObject {
public:
    explicit GatedReceiver(std::shared_future<void> emitted) : emitted_(std::move(emitted)) {}

    bool event(QEvent* event) override {
        if (event->type() == QEvent::MetaCall) {
            emitted_.wait();
        }
        return QObject::event(event);
    }

private:
    std::shared_future<void> emitted_;
};

TEST(PictogramFiles, FirstOccurrenceKept) {
    const PictogramFiles files = pictogramFiles({"a", "b", "a"});
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, QString("a"));
    EXPECT_EQ(files[0].fileName, QString("a.svg"));
    EXPECT_EQ(files[1].name, QString("b"));
    EXPECT_EQ(files[1].fileName, QString("b.svg"));
    EXPECT_TRUE(pictogramFiles({}).empty());
}

TEST(TextWithValuesList, OnePartComesFirstAndListsTheMeasurement) {
    const TextWithValues own(QStringLiteral("Volume"), Quantity(12.0, UnitType::mm), 7);
    const TextWithValues part(QStringLiteral("Length"), Quantity(3.0, UnitType::mm), 1);

    const TextWithValuesList one = TextWithValuesList::fromParts(own, {part});
    EXPECT_EQ(one.text, QString("Length"));
    EXPECT_EQ(one.value, Quantity(3.0, UnitType::mm));
    EXPECT_EQ(one.extra, 1);
    ASSERT_EQ(one.parts.size(), 1u);
    EXPECT_EQ(one.parts[0], own);

    const TextWithValues width(QStringLiteral("Width"), Quantity(2.0, UnitType::mm), 2);
    for (const std::vector<TextWithValues>& parts :
         {std::vector<TextWithValues>{}, std::vector<TextWithValues>{part, width}}) {
        const TextWithValuesList list = TextWithValuesList::fromParts(own, parts);
        EXPECT_EQ(list.text, QString("Volume"));
        EXPECT_EQ(list.extra, 7);
        EXPECT_EQ(list.parts, parts);
    }
}

TEST(Records, ConstructorsMoveTextsVectorsAndOptionalsIn) {
    QString label = QStringLiteral("Heart rate");
    QString model = QStringLiteral("L7");
    QString serial = QStringLiteral("SL7-1");
    boost::optional<QString> adapter = QStringLiteral("flat");
    const ProbeRef probe(std::move(model), std::move(serial), std::move(adapter));
    EXPECT_EQ(probe.model, QString("L7"));
    EXPECT_EQ(*probe.adapter, QString("flat"));
    EXPECT_TRUE(model.isEmpty());
    EXPECT_TRUE(serial.isEmpty());
    EXPECT_TRUE(adapter->isEmpty()); // an engaged optional keeps its now empty text

    std::vector<report::ChoiceEntry> choices{{QStringLiteral("yes"), false}};
    report::FieldLine line(std::move(label), report::FieldLine::choice, boost::none, boost::none,
                           boost::none, std::move(choices));
    EXPECT_TRUE(label.isEmpty());
    EXPECT_TRUE(choices.empty());
    EXPECT_EQ(line.choices.size(), 1u);
    EXPECT_FALSE(line.value);
    EXPECT_FALSE(line.visible);

    std::vector<report::FieldLine> lines{line};
    QString title = QStringLiteral("Findings");
    std::vector<report::FieldGroup> groups{report::FieldGroup(std::move(title), lines)};
    EXPECT_TRUE(title.isEmpty());
    const OptionalTextList section(boost::none, std::move(lines), std::move(groups));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(groups.empty());
    EXPECT_FALSE(section.title);
    EXPECT_EQ(section.groups[0].fields.size(), 1u);

    QString type = QStringLiteral("display_orientation");
    const live::TypedMessage message(std::move(type), QJsonObject{{"angle", 90}});
    EXPECT_TRUE(type.isEmpty());
    EXPECT_EQ(message.payload.toObject().value("angle").toInt(), 90);

    // A flag is a bool: any non-zero integer is true.
    const report::ChoiceEntry chosen(QStringLiteral("no"), 2);
    EXPECT_TRUE(chosen.selected);
}

TEST(TypedMessage, IsWrittenAsCompactJsonOfTypeAndPayload) {
    EXPECT_EQ(live::compactJson({QStringLiteral("display_orientation"),
                                 QJsonObject{{"enabled", true}, {"probeModel", "L7"}}}),
              QString("{\"payload\":{\"enabled\":true,\"probeModel\":\"L7\"},"
                      "\"type\":\"display_orientation\"}"));
    EXPECT_EQ(live::compactJson({QStringLiteral("t\"x"), QJsonArray{1, 2}}),
              QString("{\"payload\":[1,2],\"type\":\"t\\\"x\"}"));
}

TEST(ProbeRef, CrossesAQueuedConnection) {
    // All that the worker touches is made before it starts, an order ThreadSanitizer sees.
    std::promise<void> emitted;
    auto receiver = std::make_unique<GatedReceiver>(emitted.get_future().share());
    QThread worker;
    receiver->moveToThread(&worker);
    ProbeSender sender;
    std::atomic<bool> received{false};
    ProbeRef seen;
    QObject::connect(
        &sender, &ProbeSender::probeChosen, receiver.get(),
        [&](ProbeRef probe) {
            seen = std::move(probe);
            received = true;
        },
        Qt::QueuedConnection);
    // By name too, as QML and string-based connections look the type up.
    EXPECT_NE(QMetaType::type("ProbeRef"), static_cast<int>(QMetaType::UnknownType));
    worker.start();

    const ProbeRef sent(QStringLiteral("C3"), QStringLiteral("SC3-9"), boost::none);
    emit sender.probeChosen(sent);
    emitted.set_value();
    EXPECT_TRUE(test::processUntil([&] { return received.load(); }));
    worker.quit();
    ASSERT_TRUE(worker.wait(std::chrono::milliseconds(test::patience).count()));
    EXPECT_EQ(seen, sent);
    receiver.reset();
}

} // namespace
} // namespace qov

#include "RecordsTest.moc"
