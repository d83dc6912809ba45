/*
 * Shows worklist items from several servers in one list. A download replaces the rows of its own
 * server and leaves the others alone; each row shares ownership of the downloaded list instead of
 * copying its fields. Roles are read from those fields on demand, and selecting a row emits a copy
 * of them for the given exam.
 */
#include "gui/dicommodels/DicomWorklist.h"

#include "core/enums/Names.h"
#include "core/enums/types/ExamEnums.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace qov::model {

namespace {

using exam::KnownFields;
using Roles = dicom::WorklistRoles;

// The names are built once, on first use, and the references stay valid until the program ends. A
// field missing from this list makes at() throw, so a field newly read by roleData must be added
// here too.
const std::string& name(KnownFields field) {
    static const std::map<KnownFields, std::string> names = [] {
        std::map<KnownFields, std::string> m;
        for (const auto f :
             {KnownFields::lastName, KnownFields::firstName, KnownFields::middleName,
              KnownFields::patientId, KnownFields::modality, KnownFields::accessionNumber,
              KnownFields::scheduledProcedureStepStartDate,
              KnownFields::scheduledProcedureStepStartTime}) {
            m.emplace(f, enums::toString(f));
        }
        return m;
    }();
    return names.at(field);
}

} // namespace

void registerWorklistTypes() {
    // The static initialiser runs once however many models are made. Qt looks up the argument
    // types of queued connections by their spelled name, so the qualified names and the
    // std::int32_t alias are registered as the slots write them.
    static const bool registered = [] {
        qRegisterMetaType<exam::FieldInfo>("exam::FieldInfo");
        qRegisterMetaType<exam::FieldInfoListPtr>("exam::FieldInfoListPtr");
        qRegisterMetaType<std::int32_t>("std::int32_t");
        return true;
    }();
    (void)registered;
}

DicomWorklist::DicomWorklist(QObject* parent) : Vector(parent) {
    registerWorklistTypes();
}

QHash<int, QByteArray> DicomWorklist::roleNames() const {
    return {{int(Roles::patientName), "patientName"},
            {int(Roles::patientID), "patientID"},
            {int(Roles::modality), "modality"},
            {int(Roles::schedDateTime), "schedDateTime"},
            {int(Roles::scheduledDate), "scheduledDate"},
            {int(Roles::accessionNumber), "accessionNumber"},
            {int(Roles::itemID), "itemID"},
            {int(Roles::institutionID), "institutionID"},
            {int(Roles::serverID), "serverID"}};
}

QVariant DicomWorklist::roleData(const WorklistItem& item, Roles role) const {
    const exam::FieldInfo& fields = *item.fieldInfo;
    switch (role) {
    case Roles::patientName: {
        QStringList parts;
        for (const auto f :
             {KnownFields::lastName, KnownFields::firstName, KnownFields::middleName}) {
            const QString text = fields.text(name(f));
            // Empty parts are left out so that no double blank appears: "Doe", "" and "Ann" give
            // "Doe Ann".
            if (!text.isEmpty()) {
                parts << text;
            }
        }
        return parts.join(QLatin1Char(' '));
    }
    case Roles::patientID:
        return fields.text(name(KnownFields::patientId));
    case Roles::modality:
        return fields.text(name(KnownFields::modality));
    case Roles::schedDateTime: {
        // Fixed English texts ("PM"), whatever the process locale.
        const QLocale c = QLocale::c();
        // Date and time come from two separate fields, so each half is formatted on its own: 2
        // January 2026 and 14:05 give "2026-01-02 02:05 PM".
        return c.toString(fields.dateTime(name(KnownFields::scheduledProcedureStepStartDate)),
                          QStringLiteral("yyyy-MM-dd ")) +
               c.toString(fields.dateTime(name(KnownFields::scheduledProcedureStepStartTime)),
                          QStringLiteral("hh:mm AP"));
    }
    case Roles::scheduledDate:
        return fields.dateTime(name(KnownFields::scheduledProcedureStepStartDate)).date();
    case Roles::accessionNumber:
        return fields.text(name(KnownFields::accessionNumber));
    case Roles::itemID:
        return item.itemID;
    case Roles::institutionID:
        return int(item.institutionID);
    case Roles::serverID:
        return int(item.serverID);
    }
    return {};
}

void DicomWorklist::onWorklistItemsDownloaded(std::int32_t serverID, std::int32_t institutionID,
                                              exam::FieldInfoListPtr list) {
    // The row index advances only when nothing was removed, since the next item moves into the
    // freed place. For rows of servers 7, 7, 9 and a download from 7, row 0 is removed twice and
    // the 9 stays.
    for (std::size_t row = 0; row < items.size();) {
        if (items[row].serverID == serverID) {
            removeItems(static_cast<int>(row), static_cast<int>(row));
        } else {
            ++row;
        }
    }
    // A null list therefore still clears the server's old rows.
    if (!list) {
        return;
    }
    for (const exam::FieldInfo& fields : *list) {
        // The pointer refers to one element but shares ownership of the whole list, which lives
        // until its last row is gone. Ids are new with each download, so an id kept from an
        // earlier one no longer matches in selectItem.
        appendItem({QUuid::createUuid(), serverID, institutionID,
                    std::shared_ptr<const exam::FieldInfo>(list, &fields)});
    }
}

void DicomWorklist::selectItem(QUuid examID, QUuid id) {
    for (const WorklistItem& item : items) {
        if (item.itemID == id) {
            // A copy, because a receiver may replace the rows during the emit and release the list
            // the fields live in. An unknown id emits nothing.
            const exam::FieldInfo fields = *item.fieldInfo;
            emit itemSelected(examID, fields);
            return;
        }
    }
}

} // namespace qov::model

#include "moc_DicomWorklist.cpp"
