/*
 * Checks how the cloud and local server lists are merged and how the server model turns a list
 * into rows. The tests set observables by hand, change one at a time and compare the exact signals
 * that follow, because a view keeps its state only if unchanged rows are left alone. The last test
 * also plays the part of the echo service by feeding results back into the model.
 */
#include "gui/dicommodels/DicomServers.h"
#include "core/testsupport/ModelLog.h"
#include "gui/dicommodels/DicomServersMerge.h"
#include "gui/dicommodels/tests/DicomSources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

using test::server;
using test::servers;

constexpr int statusRole = int(DicomServersRoles::serverStatus);

TEST(DicomServersMerge, localFirstAndPointersPassedThrough) {
    test::DicomSources sources;
    const auto cloudList = servers({server(1, 7)});
    sources.cloud.set(cloudList);
    sources.local.set(servers({}));
    DicomServersMerge merge(sources.cloud, sources.local);
    // Compares pointers and not contents: with an empty local list the cloud list is passed on
    // without a copy.
    EXPECT_EQ(merge.dicomServers().get(), cloudList);
    QSignalSpy changed(&merge, &DicomServersMerge::dicomServersChanged);

    sources.local.set(servers({server(-1, 7)}));
    ASSERT_EQ(changed.count(), 1);
    const auto merged = merge.dicomServers().get();
    ASSERT_EQ(merged->size(), 2u);
    EXPECT_EQ((*merged)[0].id, -1);
    EXPECT_EQ((*merged)[1].id, 1);

    // The same content in a new pointer changes nothing.
    merge.setCloudServers(servers({server(1, 7)}));
    EXPECT_EQ(changed.count(), 1);
    // Dropping the cloud list leaves only the local one, whose pointer is then passed through in
    // the same way.
    sources.cloud.set(nullptr);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(merge.dicomServers().get(), sources.local.get());
}

TEST(DicomServers, rowsFollowTheUsersInstitutionsAndMergeByID) {
    test::DicomSources sources;
    sources.user.set(test::userOf({boost::none}));
    sources.cloud.set(servers({server(1, 7), server(2, 7), server(3, 7), server(4, 8)}));
    DicomServers model(sources.user, sources.cloud);
    const auto tester = test::checkModel(&model);
    EXPECT_EQ(model.rowCount(), 0); // no institution that carries an id

    sources.user.set(test::userOf({7, boost::none}));
    // Servers 1, 2 and 3 belong to institution 7; server 4 belongs to 8, which the user does not
    // have.
    ASSERT_EQ(model.rowCount(), 3);
    test::SignalLog log(&model);
    sources.cloud.set(servers({server(3, 7), server(1, 7)}));
    // The rows go from 1, 2, 3 to 3, 1. Server 3 stays in place, so the two rows before it are
    // removed and server 1 comes back behind it as row 1.
    EXPECT_EQ(log.take(), (QStringList{"remove 0..1", "insert 1"}));
    EXPECT_EQ(model.index(0).data(int(DicomServersRoles::serverID)), 3);
    EXPECT_EQ(model.index(1).data(int(DicomServersRoles::serverID)), 1);

    auto changed = server(1, 7);
    changed.application_entity_scu = QStringLiteral("ME");
    changed.id = 1;
    sources.cloud.set(servers({server(3, 7), changed}));
    // Only the own title of server 1 differs, so its row reports a single role and row 0 reports
    // nothing.
    EXPECT_EQ(log.take(), (QStringList{"change 1 [262]"}));
    EXPECT_EQ(model.index(1).data(int(DicomServersRoles::clientAETitle)), "ME");
    // An unset own title reads as empty text, whereas an unset image width gives an invalid value.
    EXPECT_EQ(model.index(0).data(int(DicomServersRoles::clientAETitle)), "");
    EXPECT_FALSE(model.index(0).data(int(DicomServersRoles::serverImageWidth)).isValid());
    EXPECT_EQ(model.roleNames().value(268), "serverSelected");
}

TEST(DicomServers, echoStateFollowsRequestsAndResults) {
    test::DicomSources sources;
    sources.user.set(test::userOf({7}));
    sources.cloud.set(servers({server(-1, 7), server(0, 7)}));
    DicomServers model(sources.user, sources.cloud);
    const auto tester = test::checkModel(&model);
    // The negative id marks a locally configured server, which can be removed; id 0 does not count
    // as one.
    EXPECT_EQ(model.index(0).data(int(DicomServersRoles::serverIsRemovable)), true);
    EXPECT_EQ(model.index(1).data(int(DicomServersRoles::serverIsRemovable)), false);
    QSignalSpy requests(&model, &DicomServers::echoRequest);
    QSignalSpy echoing(&model, &DicomServers::isEchoingChanged);

    // No row has id 42, so neither a request nor a busy state may follow.
    model.echoServer(42);
    EXPECT_EQ(requests.count(), 0);
    EXPECT_FALSE(model.isEchoing());

    model.echoAll();
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests[1][0].value<cloud::DicomServer>().id, 0);
    EXPECT_TRUE(model.isEchoing());
    EXPECT_EQ(model.index(0).data(statusRole), int(dicom::cecho::StatusQt::Inprogress));

    model.updateEchoStatus(server(-1, 7), true);
    // Server 0 has not answered yet, so one result does not end the busy state.
    EXPECT_TRUE(model.isEchoing());
    EXPECT_EQ(model.index(0).data(statusRole), int(dicom::cecho::StatusQt::Success));
    model.updateEchoStatus(server(0, 7), false);
    EXPECT_FALSE(model.isEchoing());
    EXPECT_EQ(model.index(1).data(statusRole), int(dicom::cecho::StatusQt::Failed));
    // One signal for the start and one for the end; the first of the two results causes none.
    EXPECT_EQ(echoing.count(), 2);

    // A refresh with the same servers only puts the states back.
    model.echoServer(0);
    test::SignalLog log(&model);
    model.setDicomServers(servers({server(-1, 7), server(0, 7)}));
    // Row 0 had succeeded or failed before and row 1 was in progress, so both go back to not
    // echoed. No row is removed or inserted, and the busy state ends without waiting for the open
    // request.
    EXPECT_EQ(log.take(), (QStringList{"change 0 [267]", "change 1 [267]"}));
    EXPECT_FALSE(model.isEchoing());
    EXPECT_EQ(model.index(1).data(statusRole), int(dicom::cecho::StatusQt::Notechoed));

    // The local source is still null, which gives a model without rows. Echoing them all must not
    // leave it busy, since no result would ever end that.
    DicomServers empty(sources.user, sources.local);
    QSignalSpy none(&empty, &DicomServers::echoRequest);
    empty.echoAll();
    EXPECT_EQ(none.count(), 0);
    EXPECT_FALSE(empty.isEchoing());
}

} // namespace
} // namespace qov::model
