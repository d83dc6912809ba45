/*
 * Gives the model tests inputs they can set by hand, with builders for the values to put in.
 * Setting a property stands in for the part of the program that would normally supply it, and its
 * own signal tells the models.
 */
#pragma once

// Observables of the DICOM model tests: an owner whose signals announce them.

#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/UserInfo.h"

#include <QObject>

namespace qov::test {

class DicomSources : public QObject {
    Q_OBJECT
public:
    // Registers the record types before a test can connect a model to one of the properties.
    DicomSources() { cloud::registerCloudTypes(); }

    // The lists and the user start as null, so a test that leaves one unset covers the state
    // before anything has arrived.
    PropertyQt<cloud::DicomServersPtr> cloud{this, &DicomSources::cloudChanged, nullptr};
    PropertyQt<cloud::DicomServersPtr> local{this, &DicomSources::localChanged, nullptr};
    PropertyQt<cloud::UserPtr> user{this, &DicomSources::userChanged, nullptr};
    PropertyQt<cloud::MaybeID> institution{this, &DicomSources::institutionChanged, boost::none};
    PropertyQt<bool> todayOnly{this, &DicomSources::todayOnlyChanged, false};
    PropertyQt<bool> usOnly{this, &DicomSources::usOnlyChanged, false};

signals:
    void cloudChanged(cloud::DicomServersPtr servers);
    void localChanged(cloud::DicomServersPtr servers);
    void userChanged(cloud::UserPtr user);
    void institutionChanged(cloud::MaybeID institution);
    void todayOnlyChanged(bool onOff);
    void usOnlyChanged(bool onOff);
};

// The id also goes into the address text, so servers with different ids differ there too. A
// negative id gives text that is no valid address.
inline cloud::DicomServer server(std::int32_t id, std::int32_t institution,
                                 const char* type = "storage") {
    return {id,
            institution,
            QStringLiteral("10.0.0.%1").arg(id),
            QStringLiteral("104"),
            "AE",
            boost::none,
            boost::none,
            type,
            boost::none};
}

// Each call makes a new pointer, which lets a test deliver equal content that is not the same
// object.
inline cloud::DicomServersPtr servers(std::vector<cloud::DicomServer> list) {
    return std::make_shared<const std::vector<cloud::DicomServer>>(std::move(list));
}

// Passing boost::none adds an institution without an id.
inline cloud::UserPtr userOf(std::vector<boost::optional<std::int32_t>> institutions) {
    cloud::UserInfo user;
    for (const auto& id : institutions) {
        cloud::InstitutionInfo info;
        info.id = id;
        user.institutionroles.push_back(info);
    }
    return std::make_shared<const cloud::UserInfo>(user);
}

} // namespace qov::test
