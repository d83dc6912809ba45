/*
 * Checks three objects that follow observable inputs: a list of the user's institutions, the
 * institution of the probe in use, and a filter that shows one institution's rows. Each test
 * creates an InstitutionInputs, passes one or two of its properties to the object under test, sets
 * new values and reads the resulting rows, ID or signals. No test runs an event loop, so the
 * results are expected as soon as set returns. The inputs are declared first and therefore outlive
 * the objects that follow them.
 */
#include "gui/dicommodels/Institutions.h"
#include "core/testsupport/ModelLog.h"
#include "gui/dicommodels/CurrentInstitution.h"
#include "gui/dicommodels/InstitutionFilter.h"

#include <QSignalSpy>
#include <QStandardItemModel>

#include <boost/optional/optional_io.hpp>

#include <gtest/gtest.h>

namespace qov {

/// The observable inputs the institution objects follow.
class InstitutionInputs : public QObject {
    Q_OBJECT
public:
    PropertyQt<cloud::UserPtr> user{this, &InstitutionInputs::userChanged, nullptr};
    PropertyQt<cloud::ProbesPtr> probes{this, &InstitutionInputs::probesChanged, nullptr};
    PropertyQt<QString> serial{this, &InstitutionInputs::serialChanged, QString()};
    PropertyQt<cloud::MaybeID> institution{this, &InstitutionInputs::institutionChanged,
                                           cloud::MaybeID()};
signals:
    void userChanged(cloud::UserPtr user);
    void probesChanged(cloud::ProbesPtr probes);
    void serialChanged(QString serial);
    void institutionChanged(cloud::MaybeID id);
};

namespace model {
namespace {

// Either half of an entry may be none, which gives a role without an ID or without a name. The
// roles keep the order of the list.
cloud::UserPtr
userWith(std::vector<std::pair<boost::optional<int>, boost::optional<QString>>> list) {
    auto user = std::make_shared<cloud::UserInfo>();
    for (const auto& entry : list) {
        cloud::InstitutionInfo institution;
        institution.id = entry.first;
        institution.name = entry.second;
        user->institutionroles.push_back(institution);
    }
    return user;
}

cloud::ProbesPtr probesWith(std::vector<std::pair<QString, int>> list) {
    auto probes = std::make_shared<std::vector<cloud::ProbeInfo>>();
    for (const auto& entry : list) {
        cloud::ProbeInfo probe;
        probe.device.serial = entry.first;
        probe.institution = entry.second;
        probes->push_back(probe);
    }
    return probes;
}

TEST(Institutions, RowsFollowTheUserAndPictureCounter) {
    InstitutionInputs inputs;
    Institutions list(inputs.user);
    const auto tester = test::checkModel(&list);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.getTitle(12), QString());

    test::SignalLog log(&list);
    // Four roles give three rows: the one without an ID is left out, so 7 stands in row 1 with an
    // empty name. The repeated 12 is not merged, and getTitle takes its first name.
    inputs.user.set(userWith({{12, QString("North")},
                              {boost::none, QString("No id")},
                              {7, boost::none},
                              {12, QString("Second")}}));
    EXPECT_EQ(log.take(), QStringList{"reset"});
    ASSERT_EQ(list.rowCount(), 3);
    EXPECT_EQ(list.index(1, 0).data(257).toString(), QString());
    EXPECT_EQ(list.index(1, 0).data(258).toInt(), 7);
    EXPECT_EQ(list.getTitle(12), "North");
    EXPECT_FALSE(list.index(0, 0).data(260).isValid());

    list.onPicturesRefreshed();
    list.onPicturesRefreshed();
    // Each refresh raises the counter that ends the picture address, so two refreshes give
    // "/12/2". The counter belongs to the list and not to the user: institution 5 starts at 2 as
    // well.
    EXPECT_EQ(log.take(), (QStringList{"change 0 [259]", "change 1 [259]", "change 2 [259]",
                                       "change 0 [259]", "change 1 [259]", "change 2 [259]"}));
    EXPECT_EQ(list.index(0, 0).data(259).toString(), "image://UserPicture/institution/12/2");
    inputs.user.set(userWith({{5, QString("Other")}}));
    EXPECT_EQ(list.index(0, 0).data(259).toString(), "image://UserPicture/institution/5/2");
}

TEST(Institutions, CurrentInstitutionFollowsTheProbeInUse) {
    InstitutionInputs inputs;
    inputs.probes.set(probesWith({{"", 3}, {"A-1", 4}, {"A-1", 5}}));
    CurrentInstitution current(inputs.probes, inputs.serial);
    EXPECT_FALSE(current.id().get()) << "an empty serial names no probe";
    QSignalSpy changed(&current, &CurrentInstitution::idChanged);
    inputs.serial.set("A-1");
    EXPECT_EQ(current.id().get(), cloud::MaybeID(4));
    EXPECT_EQ(changed.count(), 1);
    // The first of two probes with one serial decides, here 4 and not 5. The new probe list leads
    // to 4 again, so no second signal is due.
    inputs.probes.set(probesWith({{"A-1", 4}}));
    EXPECT_EQ(changed.count(), 1);
    inputs.serial.set("B-2");
    EXPECT_FALSE(current.id().get());
    EXPECT_EQ(changed.count(), 2);
}

TEST(Institutions, FilterShowsTheCurrentInstitutionsRows) {
    InstitutionInputs inputs;
    QStandardItemModel source;
    constexpr int role = 300;
    for (const QVariant& id : {QVariant(7), QVariant(), QVariant(8), QVariant("7")}) {
        auto* item = new QStandardItem;
        item->setData(id, role);
        source.appendRow(item);
    }
    InstitutionFilter filter(inputs.institution, &source, role);
    const auto tester = test::checkModel(&filter);
    const auto shown = [&] {
        QList<int> rows;
        for (int r = 0; r < filter.rowCount(); ++r) {
            rows << filter.mapToSource(filter.index(r, 0)).row();
        }
        return rows;
    };
    // Without a current institution the row that has no ID is shown. With 7, both the number in
    // row 0 and the text "7" in row 3 match.
    EXPECT_EQ(shown(), QList<int>{1});
    inputs.institution.set(cloud::MaybeID(7));
    EXPECT_EQ(shown(), (QList<int>{0, 3}));
}

} // namespace
} // namespace model
} // namespace qov

#include "InstitutionsTest.moc"
