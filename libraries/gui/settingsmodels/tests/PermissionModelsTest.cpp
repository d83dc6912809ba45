/*
 * Tests three models that depend on permissions of the operating system: importing phone contacts,
 * the privacy switches and positioning. Scripted permissions decide the outcome of each request
 * and record the offers to open the settings, while a fake host or a scripted position source
 * supplies the data. Outcomes of contact and privacy requests arrive through the event loop, so
 * those tests pump events until the expected signals have come. They also destroy an object with a
 * request under way, to check that a late outcome is dropped.
 */
#include "ScriptedPermissions.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/settingsmodels/PhoneContacts.h"
#include "gui/settingsmodels/Positioning.h"
#include "gui/settingsmodels/Privacy.h"
#include "gui/system/Host.h"
#include "gui/system/testing/FakeHost.h"

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace qov::model {
namespace {

using system::OSPermission;
using system::OSPermissionStatus;

/// Records the object's signals, by name, in the order they come.
struct ContactsLog {
    // The connections name no context object, so the handlers run directly wherever the signal is
    // emitted, and the log has to live as long as the contacts object may still emit.
    explicit ContactsLog(PhoneContacts& contacts) {
        QObject::connect(&contacts, &PhoneContacts::readPermissionChanged,
                         [this](bool granted) { events << QString("permission %1").arg(granted); });
        QObject::connect(&contacts, &PhoneContacts::importStarted, [this] { events << "started"; });
        QObject::connect(&contacts, &PhoneContacts::contactsChanged,
                         [this](const system::ContactsPtr&) { events << "contacts"; });
        QObject::connect(&contacts, &PhoneContacts::importFinished,
                         [this] { events << "finished"; });
        QObject::connect(&contacts, &PhoneContacts::importError, [this] { events << "error"; });
    }
    // Hands over the events and leaves the list empty, so the next comparison starts afresh.
    QStringList take() { return std::exchange(events, {}); }
    QStringList events;
};

struct PhoneContactsTest : ::testing::Test {
    // The host is global to the process, so the one in place before is kept and put back by the
    // destructor. host is declared before previous because members are initialised in that order,
    // and installHost needs the fake one already made.
    PhoneContactsTest() : previous(system::installHost(host)) {}
    ~PhoneContactsTest() override { system::installHost(previous); }

    std::shared_ptr<test::FakeHost> host = std::make_shared<test::FakeHost>();
    std::shared_ptr<system::Host> previous;
    QObject owner;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&owner)};
    test::ScriptedPermissions permissions;
};

TEST_F(PhoneContactsTest, ImportsInOrderAndAnnouncesOnlyANewList) {
    host->contacts = {{QString("Ann"), std::vector<QString>{"a@x.org"},
                       std::vector<QString>{"1", "2"}, QString()}};
    PhoneContacts contacts(queue, permissions);
    ContactsLog log(contacts);
    contacts.importContacts();
    // importContacts must return before any signal is emitted, so a caller can still connect or
    // update its own state after the call.
    EXPECT_TRUE(log.events.isEmpty()) << "outcomes are handled on the object's thread, later";
    ASSERT_TRUE(test::processUntil([&] { return log.events.size() >= 4; }));
    EXPECT_EQ(log.take(), (QStringList{"permission 1", "started", "contacts", "finished"}));
    ASSERT_TRUE(contacts.contacts().get());
    EXPECT_EQ(contacts.contacts().get()->at(0).displayName, "Ann");

    contacts.importContacts();
    // The host returns the same contacts, so the import runs to its end but contactsChanged is
    // left out: three events instead of four.
    ASSERT_TRUE(test::processUntil([&] { return log.events.size() >= 3; }));
    EXPECT_EQ(log.take(), (QStringList{"permission 1", "started", "finished"}));

    // The same two numbers in another order already count as a new list.
    host->contacts[0].phones = std::vector<QString>{"2", "1"};
    contacts.importContacts();
    ASSERT_TRUE(test::processUntil([&] { return log.events.size() >= 4; }));
    EXPECT_EQ(log.take(), (QStringList{"permission 1", "started", "contacts", "finished"}));
}

TEST_F(PhoneContactsTest, RefusalsAndFailuresLeaveTheList) {
    PhoneContacts contacts(queue, permissions);
    ContactsLog log(contacts);
    const struct {
        OSPermissionStatus outcome;
        // The expected total of offers so far, not per case, as the list is not cleared between
        // the cases. A plain denial adds none and a permanent one adds the first.
        std::size_t offers;
    } cases[] = {{OSPermissionStatus::Denied, 0}, {OSPermissionStatus::DeniedPermanently, 1}};
    for (const auto& c : cases) {
        permissions.outcome = c.outcome;
        permissions.fromThread = true;
        contacts.importContacts();
        ASSERT_TRUE(test::processUntil([&] { return !log.events.isEmpty(); }));
        // Pumps whatever is left over, so that a stray import start or a second signal would show
        // up in the comparison below.
        test::drainEvents();
        EXPECT_EQ(log.take(), QStringList{"permission 0"});
        EXPECT_EQ(permissions.settingsOffers.size(), c.offers);
    }
    EXPECT_EQ(permissions.settingsOffers, std::vector<OSPermission>{OSPermission::Contacts});

    permissions.outcome = OSPermissionStatus::Granted;
    host->contactsException = true;
    const test::LogRecords errors(log::Level::error);
    contacts.importContacts();
    ASSERT_TRUE(test::processUntil([&] { return log.events.size() >= 3; }));
    // A failing import ends with the error signal in place of the finished one, and the list stays
    // unset, since no import has succeeded on this object.
    EXPECT_EQ(log.take(), (QStringList{"permission 1", "started", "error"}));
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_EQ(errors.texts()[0], "Error while importing contacts: Jni exception while accessing "
                                 "'Contacts.importContacts()'");
    EXPECT_FALSE(contacts.contacts().get());

    // The object goes away between the request and its outcome. Draining the events would run a
    // handler left behind, so importStarted must not be seen.
    auto gone = std::make_unique<PhoneContacts>(queue, permissions);
    QSignalSpy started(gone.get(), &PhoneContacts::importStarted);
    gone->importContacts();
    gone.reset();
    test::drainEvents();
    EXPECT_EQ(started.count(), 0);
}

TEST(Privacy, OutcomesComeOnTheObjectsThreadWithOneOfferWhenBlocked) {
    test::ScriptedPermissions permissions;
    // The camera permission is held from the start and location is not, so both getters can be
    // checked before any request is made.
    permissions.held[OSPermission::Camera] = true;
    Privacy privacy(permissions);
    EXPECT_TRUE(privacy.cameraAccess());
    EXPECT_FALSE(privacy.locationAccess());
    EXPECT_TRUE(permissions.requests.empty()) << "reading never requests";

    permissions.fromThread = true;
    QThread* emittedOn = nullptr;
    QStringList seen;
    // The direct connection runs the handler on the thread that emits. With the default connection
    // Qt would move the call to the thread of the privacy object and hide an emission from the
    // wrong one.
    QObject::connect(
        &privacy, &Privacy::cameraAccessChanged, &privacy,
        [&](bool granted) {
            emittedOn = QThread::currentThread();
            seen << QString("camera %1").arg(granted);
        },
        Qt::DirectConnection);
    QObject::connect(&privacy, &Privacy::locationAccessChanged,
                     [&](bool granted) { seen << QString("location %1").arg(granted); });
    privacy.requestCameraAccess();
    ASSERT_TRUE(test::processUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(emittedOn, QThread::currentThread());
    EXPECT_EQ(seen, QStringList{"camera 1"});

    permissions.outcome = OSPermissionStatus::DeniedPermanently;
    privacy.requestLocationAccess();
    ASSERT_TRUE(test::processUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.last(), "location 0");
    // The location request was blocked for good, which brings one offer to open the settings; the
    // camera request before it was granted and brought none.
    EXPECT_EQ(permissions.settingsOffers, std::vector<OSPermission>{OSPermission::Location});

    permissions.fromThread = false;
    auto gone = std::make_unique<Privacy>(permissions);
    QSignalSpy camera(gone.get(), &Privacy::cameraAccessChanged);
    // The outcome is still a permanent denial, so handling it would add a second offer. The count
    // of 1 shows that it was dropped along with the object.
    gone->requestCameraAccess();
    gone.reset();
    test::drainEvents();
    EXPECT_EQ(permissions.settingsOffers.size(), 1u);
}

/// A position source the test drives.
class ScriptedSource : public QGeoPositionInfoSource {
public:
    explicit ScriptedSource(QObject* parent) : QGeoPositionInfoSource(parent) {}
    QGeoPositionInfo lastKnownPosition(bool = false) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override {
        return AllPositioningMethods;
    }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return NoError; }
    // Starting and requesting are just counted. No position comes by itself; a test sends one with
    // deliver, or a timeout with timeOut.
    void startUpdates() override { ++starts; }
    void stopUpdates() override {}
    void requestUpdate(int) override { ++requests; }
    void deliver(const QGeoPositionInfo& info) { emit positionUpdated(info); }
    void timeOut() { emit updateTimeout(); }
    int starts = 0;
    int requests = 0;
};

TEST(Positioning, TheSourceWaitsForThePermissionAndAnswersInOrder) {
    test::ScriptedPermissions permissions;
    ScriptedSource* source = nullptr;
    int made = 0;
    // The factory counts its calls and keeps a plain pointer to the source, which belongs to the
    // parent it is given.
    Positioning positioning(permissions, nullptr, [&](QObject* parent) {
        ++made;
        return source = new ScriptedSource(parent);
    });
    QStringList seen;
    QObject::connect(&positioning, &Positioning::positionFound, [&](double lat, double lon) {
        seen << QString("found %1 %2").arg(lat).arg(lon);
    });
    QObject::connect(&positioning, &Positioning::updateFinished, [&](const QGeoPositionInfo& p) {
        seen << QString("finished %1").arg(p.isValid());
    });

    positioning.startUpdates();
    bool answered = false;
    // Without the permission the callback gets an invalid position before requestPosition returns,
    // and no source is made for it.
    positioning.requestPosition([&](const QGeoPositionInfo& p) { answered = !p.isValid(); });
    EXPECT_TRUE(answered) << "without the permission the answer comes at once";
    EXPECT_EQ(made, 0);

    // The permission arrives later, and the same object must pick it up: the next startUpdates
    // makes the source and starts it once.
    permissions.held[OSPermission::Location] = true;
    positioning.startUpdates();
    ASSERT_EQ(made, 1);
    EXPECT_EQ(source->starts, 1);

    int first = 0;
    int second = 0;
    // Adding isValid counts the valid answers, so a callback that ran twice would reach 2.
    positioning.requestPosition([&](const QGeoPositionInfo& p) { first += p.isValid(); });
    positioning.requestPosition([&](const QGeoPositionInfo& p) { second += p.isValid(); });
    const QGeoPositionInfo fix(QGeoCoordinate(48.5, 9.25), QDateTime::currentDateTimeUtc());
    source->deliver(fix);
    // The second delivery finds no request waiting, so both counters stay at 1, while the signals
    // are emitted again for the new position.
    source->deliver(fix);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(seen,
              (QStringList{"found 48.5 9.25", "finished 1", "found 48.5 9.25", "finished 1"}));
    seen.clear();
    // A timeout reports an invalid position through updateFinished alone; positionFound must not
    // give coordinates that do not exist.
    source->timeOut();
    EXPECT_EQ(seen, QStringList{"finished 0"});
}

TEST(Positioning, AMissingSourceIsReportedOncePerObject) {
    test::ScriptedPermissions permissions;
    permissions.held[OSPermission::Location] = true;
    const test::LogRecords errors(log::Level::error);
    // The factory returns null, as on a device without positioning. Three calls in a row must
    // survive it with one logged error between them and without emitting updateFinished.
    Positioning positioning(permissions, nullptr, [](QObject*) { return nullptr; });
    QSignalSpy finished(&positioning, &Positioning::updateFinished);
    positioning.startUpdates();
    positioning.requestUpdate();
    positioning.stopUpdates();
    EXPECT_EQ(errors.texts(), std::vector<std::string>{"Unable to create QGeoPositionInfoSource"});
    EXPECT_EQ(finished.count(), 0);
}

} // namespace
} // namespace qov::model
