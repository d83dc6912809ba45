/*
 * Checks the count of worklist servers for the current institution and the failure and success
 * flags derived from their statuses. The servers object reads the server list and the institution
 * from a holder, and a change in either makes it work out count and flags again. Tests change the
 * holder or report a status and compare the signals, in order, with a text log. Most attach the
 * log after construction, so it shows only what changes later.
 */
#include "gui/workflowmodels/endofexam/WorklistServers.h"

#include "EndHolders.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

cloud::DicomServer server(std::int32_t id, std::int32_t institution, const QString& type) {
    cloud::DicomServer s;
    s.id = id;
    s.institution = institution;
    s.server_type = type;
    return s;
}

// Copies nothing back to the caller: the list becomes shared and constant, so a changed list is a
// new object set on the holder.
cloud::DicomServersPtr listOf(std::vector<cloud::DicomServer> servers) {
    return std::make_shared<const std::vector<cloud::DicomServer>>(std::move(servers));
}

/// Every signal of the object as text, in the order they come.
void record(WorklistServers& servers, QStringList& log) {
    QObject::connect(&servers, &WorklistServers::institutionIDChanged, [&log](QVariant id) {
        log << QString("institution %1").arg(id.isValid() ? id.toString() : "none");
    });
    QObject::connect(&servers, &WorklistServers::countChanged,
                     [&log](int n) { log << QString("count %1").arg(n); });
    QObject::connect(&servers, &WorklistServers::hasFailureChanged,
                     [&log](bool on) { log << QString("failure %1").arg(on); });
    QObject::connect(&servers, &WorklistServers::hasSuccessChanged,
                     [&log](bool on) { log << QString("success %1").arg(on); });
}

class WorklistServersTest : public ::testing::Test {
protected:
    WorklistServersTest() {
        // For institution 1 this gives a count of 2, servers 7 and 8, since 9 is a storage server.
        // Institution 2 has only server 10.
        holder.servers.set(listOf({server(7, 1, "worklist"), server(8, 1, "worklist"),
                                   server(9, 1, "storage"), server(10, 2, "worklist")}));
    }

    test::EndHolder holder;
    QStringList log;
};

TEST_F(WorklistServersTest, CountsTheInstitutionsWorklistServersOnly) {
    holder.institution.set(1);
    WorklistServers servers(holder.servers, holder.institution);
    record(servers, log);
    EXPECT_EQ(servers.count(), 2);
    EXPECT_EQ(servers.institutionID(), QVariant(1));

    holder.institution.set(2);
    EXPECT_EQ(log, (QStringList{"institution 2", "count 1"}));
    log.clear();

    // Setting the same institution again still announces it, but the count stays 1 and is not
    // repeated.
    servers.setInstitutionID(2);
    EXPECT_EQ(log, (QStringList{"institution 2"}));
    log.clear();

    // A null list counts as an empty one.
    holder.servers.set(nullptr);
    EXPECT_EQ(log, (QStringList{"count 0"}));
}

TEST_F(WorklistServersTest, WithoutAnInstitutionNothingCountsWhateverIsReported) {
    WorklistServers servers(holder.servers, holder.institution);
    record(servers, log);
    EXPECT_EQ(servers.count(), 0);
    EXPECT_FALSE(servers.institutionID().isValid());
    // These statuses are kept although no server counts yet, which the last step of the test
    // relies on.
    servers.setStatus(7, false);
    servers.setStatus(8, true);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(servers.hasFailure());
    EXPECT_FALSE(servers.hasSuccess());

    // The statuses count once the servers do.
    holder.institution.set(1);
    EXPECT_EQ(log, (QStringList{"institution 1", "count 2", "failure 1", "success 1"}));
}

TEST_F(WorklistServersTest, StatusesSetAndClearTheFlagsInOrder) {
    holder.institution.set(1);
    WorklistServers servers(holder.servers, holder.institution);
    record(servers, log);

    servers.setStatus(7, false);
    EXPECT_EQ(log, (QStringList{"failure 1"}));
    // One server holds one status, so success replaces its failure: the failure flag falls before
    // the success flag rises.
    servers.setStatus(7, true);
    EXPECT_EQ(log, (QStringList{"failure 1", "failure 0", "success 1"}));
    log.clear();

    // A server of another institution or a storage server affects neither flag.
    servers.setStatus(10, false);
    servers.setStatus(9, false);
    EXPECT_TRUE(log.isEmpty());

    // Server 7 still reports success while server 8 now fails, so both flags are on at once.
    servers.setStatus(8, false);
    EXPECT_EQ(log, (QStringList{"failure 1"}));
    EXPECT_TRUE(servers.hasFailure());
    EXPECT_TRUE(servers.hasSuccess());
}

TEST_F(WorklistServersTest, AStatusOutlivesItsServerLeavingTheList) {
    holder.institution.set(1);
    WorklistServers servers(holder.servers, holder.institution);
    // Reported before the log is attached, so the failure flag is already on and its signal is not
    // in the log.
    servers.setStatus(7, false);
    record(servers, log);

    // Keeps the full list so that it can be set again below, bringing server 7 back with the
    // failure reported earlier.
    const cloud::DicomServersPtr all = holder.servers.get();
    holder.servers.set(listOf({server(8, 1, "worklist")}));
    EXPECT_EQ(log, (QStringList{"count 1", "failure 0"}));
    log.clear();

    holder.servers.set(all);
    EXPECT_EQ(log, (QStringList{"count 2", "failure 1"}));
    log.clear();

    holder.servers.set(nullptr);
    EXPECT_EQ(log, (QStringList{"count 0", "failure 0"}));
}

} // namespace
} // namespace qov
