/*
 * Checks that properties compare shared server lists and users by content, not address, and that a
 * server reads from cloud JSON with its required fields enforced. The records are built in place
 * or parsed from literals.
 */
#include "core/metaqt/JsonRecord.h"
#include "core/testsupport/ErrorOf.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/UserInfo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace qov::cloud {
namespace {

DicomServersPtr list(std::vector<DicomServer> servers) {
    return std::make_shared<const std::vector<DicomServer>>(std::move(servers));
}

TEST(CloudRecords, serverListsCompareByContent) {
    const DicomServer a{1, 7, "10.0.0.1", "104", "PACS", 640, boost::none, "storage", boost::none};
    DicomServer b = a;
    // The sole difference from a: this optional is set but empty.
    b.application_entity_scu = QStringLiteral("");
    const auto one = list({a});
    using Equal = PropertyEqual<DicomServersPtr>;
    EXPECT_TRUE(Equal::equal(one, one));
    EXPECT_TRUE(Equal::equal(one, list({a})));
    EXPECT_FALSE(Equal::equal(one, list({b}))); // absent and empty differ
    // The same server twice: a longer list with an equal start must not pass.
    EXPECT_FALSE(Equal::equal(one, list({a, a})));
    EXPECT_FALSE(Equal::equal(nullptr, list({})));
    EXPECT_TRUE(Equal::equal(nullptr, nullptr));

    UserInfo user;
    user.institutionroles.push_back({});
    const auto u1 = std::make_shared<const UserInfo>(user);
    // u1 holds its own copy, so this edit makes user differ from it in a nested institution's id
    // alone.
    user.institutionroles[0].id = 3;
    EXPECT_TRUE(PropertyEqual<UserPtr>::equal(u1, std::make_shared<const UserInfo>(*u1)));
    EXPECT_FALSE(PropertyEqual<UserPtr>::equal(u1, std::make_shared<const UserInfo>(user)));
    EXPECT_FALSE(PropertyEqual<UserPtr>::equal(u1, nullptr));
}

TEST(CloudRecords, serverReadsFromCloudJson) {
    // The width is null and the height is missing; neither is required, so reading succeeds.
    const auto object = QJsonDocument::fromJson(
                            R"({"id":5,"institution":7,"ip_address":"h","port":"104",
                                "application_entity":"AE","image_width":null,
                                "server_type":"worklist"})")
                            .object();
    const auto server = json::readRecord<DicomServer>(object);
    EXPECT_EQ(server.port, "104");
    EXPECT_FALSE(server.image_width);
    // Several required keys are missing; the error names the first in field order, after id and
    // institution have been read.
    EXPECT_EQ(test::errorOf([] {
                  json::readRecord<DicomServer>(
                      QJsonDocument::fromJson(R"({"id":5,"institution":7})").object());
              }),
              "Node 'ip_address': Missing JSON value 'ip_address'");
}

} // namespace
} // namespace qov::cloud
