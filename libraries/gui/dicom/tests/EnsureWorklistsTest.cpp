#include "gui/dicom/EnsureWorklists.h"
#include "core/testsupport/EventLoop.h"
#include "gui/dicommodels/tests/DicomSources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::dicom {
namespace {

using test::server;
using test::servers;

// Short intervals, so that the waits below end soon; the order of events is what is checked.
constexpr WorklistIntervals quick{20, 40};

class Machine : public ::testing::Test {
protected:
    void SetUp() override {
        sources.cloud.set(servers({server(1, 7, "worklist"), server(2, 8)}));
        sources.institution.set(7);
    }

    /// Waits for the n-th request.
    bool requested(QSignalSpy& spy, int n) {
        return test::processUntil([&] { return spy.count() >= n; });
    }

    test::DicomSources sources;
};

TEST_F(Machine, asksOnEntryRetriesAfterFailureAndRefreshesAfterSuccess) {
    EnsureWorklists machine(sources.cloud, sources.institution, nullptr, quick);
    QSignalSpy requests(&machine, &EnsureWorklists::downloadWorklists);
    ASSERT_TRUE(requested(requests, 1));
    EXPECT_EQ(requests[0], (QList<QVariant>{7, false, false}));
    EXPECT_TRUE(machine.isDownloading().get());

    machine.setQuerying(true);
    test::drainEvents();
    EXPECT_EQ(requests.count(), 1);
    machine.setQuerying(false); // a query without success: retry
    ASSERT_TRUE(requested(requests, 2));

    // A success for other settings is ignored; the current one moves to the refresh wait.
    machine.onDownloadSucceeded(7, true, false);
    machine.onDownloadSucceeded(8, false, false);
    EXPECT_TRUE(machine.isDownloading().get());
    machine.onDownloadSucceeded(7, false, false);
    test::drainEvents();
    EXPECT_FALSE(machine.isDownloading().get());
    machine.setQuerying(false); // no effect after the success
    ASSERT_TRUE(requested(requests, 3));
    EXPECT_TRUE(machine.isDownloading().get());
}

TEST_F(Machine, settingsChangeAsksAtOnceAfterSuccess) {
    // Long intervals: only a settings change can bring the next request.
    EnsureWorklists machine(sources.cloud, sources.institution, nullptr, {600000, 600000});
    QSignalSpy requests(&machine, &EnsureWorklists::downloadWorklists);
    QSignalSpy settings(&machine, &EnsureWorklists::settingsChanged);
    ASSERT_TRUE(requested(requests, 1));
    machine.onDownloadSucceeded(7, false, false);
    machine.setTodayOnly(false);
    test::drainEvents();
    EXPECT_EQ(requests.count(), 1);
    machine.setTodayOnly(true);
    ASSERT_TRUE(requested(requests, 2));
    EXPECT_EQ(requests[1], (QList<QVariant>{7, true, false}));

    sources.institution.set(7);
    sources.institution.set(8);
    sources.institution.set(8);
    EXPECT_EQ(settings.count(), 2);
}

TEST_F(Machine, noWorklistServerNoRequest) {
    QSignalSpy* requests = nullptr;
    for (const auto& list :
         {cloud::DicomServersPtr(), servers({server(1, 7)}), servers({server(1, 8, "worklist")})}) {
        sources.cloud.set(list);
        EnsureWorklists machine(sources.cloud, sources.institution, nullptr, quick);
        QSignalSpy spy(&machine, &EnsureWorklists::downloadWorklists);
        requests = &spy;
        test::drainEvents();
        EXPECT_FALSE(machine.hasWorklists());
        EXPECT_EQ(requests->count(), 0);
    }

    // Losing the last worklist server stops the requests; the same pointer does nothing.
    sources.cloud.set(servers({server(1, 7, "worklist")}));
    EnsureWorklists machine(sources.cloud, sources.institution, nullptr, {600000, 600000});
    QSignalSpy spy(&machine, &EnsureWorklists::downloadWorklists);
    QSignalSpy has(&machine, &EnsureWorklists::hasWorklistsChanged);
    ASSERT_TRUE(requested(spy, 1));
    const auto none = servers({server(1, 7)});
    machine.setDicomServers(none);
    machine.setDicomServers(none);
    EXPECT_EQ(has.count(), 1);
    machine.setQuerying(false);
    test::drainEvents();
    EXPECT_FALSE(machine.isDownloading().get());
    sources.institution.set(boost::none);
    sources.cloud.set(servers({server(1, 7, "worklist")}));
    test::drainEvents();
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
} // namespace qov::dicom
