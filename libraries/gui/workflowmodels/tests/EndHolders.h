/*
 * Gives tests one QObject whose properties can be set by hand to drive the models built on them. A
 * test passes the properties to a model's constructor, then calls set and watches how the model
 * reacts. The holder is created before the model in those tests, so it is also destroyed after it.
 */
#pragma once

// Owners of the observable values that the end-of-exam models follow.

#include "core/enums/types/ProcessEnums.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/Reviewer.h"
#include "gui/system/Contacts.h"

#include <QObject>

namespace qov::test {

class EndHolder : public QObject {
    Q_OBJECT

public:
    // Each property is given its owner, the signal that announces a change and a starting value.
    // The signal's parameter has the property's own type, so a new property needs a matching
    // signal below.
    PropertyQt<cloud::MaybeID> institution{this, &EndHolder::institutionChanged, cloud::MaybeID()};
    PropertyQt<cloud::ReviewersPtr> reviewers{this, &EndHolder::reviewersChanged,
                                              cloud::ReviewersPtr()};
    PropertyQt<system::ContactsPtr> contacts{this, &EndHolder::contactsChanged,
                                             system::ContactsPtr()};
    PropertyQt<cloud::DicomServersPtr> servers{this, &EndHolder::serversChanged,
                                               cloud::DicomServersPtr()};
    PropertyQt<process::ExportFormat> format{this, &EndHolder::formatChanged,
                                             process::ExportFormat::dicom};
    // The flags start as false, so a test switches on just what it needs. Permission and choice
    // are separate flags because an upload or export needs both.
    PropertyQt<bool> allowCloud{this, &EndHolder::allowCloudChanged, false};
    PropertyQt<bool> allowExport{this, &EndHolder::allowExportChanged, false};
    PropertyQt<bool> exportCloud{this, &EndHolder::exportCloudChanged, false};
    PropertyQt<bool> exportMedia{this, &EndHolder::exportMediaChanged, false};
    PropertyQt<bool> saveLocation{this, &EndHolder::saveLocationChanged, false};

signals:
    void institutionChanged(cloud::MaybeID institution);
    void reviewersChanged(cloud::ReviewersPtr reviewers);
    void contactsChanged(system::ContactsPtr contacts);
    void serversChanged(cloud::DicomServersPtr servers);
    void formatChanged(process::ExportFormat format);
    void allowCloudChanged(bool allow);
    void allowExportChanged(bool allow);
    void exportCloudChanged(bool on);
    void exportMediaChanged(bool on);
    void saveLocationChanged(bool on);
};

} // namespace qov::test
