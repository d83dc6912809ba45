/*
 * Answers lookups by linear search through shared cloud lists, where the first match wins. A null
 * list, an empty serial or a missing match gives an empty result, not an error. The exam lookup
 * falls back on the probe lookup.
 */
#include "gui/cloud/records/RecordHelpers.h"

namespace qov::cloud {
namespace {

// The result points into the list, so it is valid only while that list lives.
const ProbeInfo* findProbe(const ProbesPtr& probes, const QString& serial) {
    if (!probes || serial.isEmpty()) {
        return nullptr;
    }
    for (const ProbeInfo& probe : *probes) {
        if (probe.device.serial == serial) {
            return &probe;
        }
    }
    return nullptr;
}

} // namespace

MaybeID probeInstitution(const ProbesPtr& probes, const QString& serial) {
    const ProbeInfo* probe = findProbe(probes, serial);
    return probe ? MaybeID(probe->institution) : MaybeID();
}

QString lastProbeSerial(const ExamPtr& exam) {
    return exam && !exam->sessions.empty() ? exam->sessions.back().probeSerial : QString();
}

MaybeID examInstitution(const ProbesPtr& probes, const ExamPtr& exam) {
    if (exam) {
        for (const exam::Session& session : exam->sessions) {
            if (session.institutionID) {
                return session.institutionID;
            }
        }
    }
    // A null exam or one without sessions gives an empty serial, and so no institution.
    return probeInstitution(probes, lastProbeSerial(exam));
}

QString userInstitutionName(const UserPtr& user, const MaybeID& institutionID) {
    if (!user || !institutionID) {
        return {};
    }
    for (const InstitutionInfo& institution : user->institutionroles) {
        // Entries without an id are skipped; a match without a name gives an empty text.
        if (institution.id && *institution.id == *institutionID) {
            return institution.name ? *institution.name : QString();
        }
    }
    return {};
}

QString probeName(const ProbesPtr& probes, const QString& serial) {
    if (!probes || serial.isEmpty()) {
        return {};
    }
    const ProbeInfo* probe = findProbe(probes, serial);
    QString text = probe && !probe->name.isEmpty() ? probe->name : serial;
    // Without a name, the serial "AB-12" becomes "AB12"; a name that differs from the serial keeps
    // its hyphens.
    if (text == serial) {
        text.remove('-');
    }
    text.remove('\\');
    text.remove('^');
    // Cutting last means removed characters do not use up the 16.
    return text.left(16);
}

QString storageServerType() {
    return QStringLiteral("storage");
}

QString worklistServerType() {
    return QStringLiteral("worklist");
}

bool isStorageServer(const DicomServer& server) {
    return server.server_type == storageServerType();
}

bool isWorklistServer(const DicomServer& server) {
    return server.server_type == worklistServerType();
}

} // namespace qov::cloud
