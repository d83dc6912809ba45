/*
 * Derives the patient values known without asking (station, institution, operator) and judges
 * whether an exam holds anything beyond them. updateAutomaticFields refreshes a map from the exam
 * and the user, mergeAutomaticFields copies it into the patient texts, and examHasContent compares
 * those texts with the map, so a caller must pass the map it merged or the merged values count as
 * content. The remaining functions gather raw data paths and filter identifiers.
 */
#include "gui/exammodels/ExamContent.h"

#include "core/enums/Names.h"

#include <QStringList>

#include <algorithm>

namespace qov::exam {
namespace {

// An empty value removes the entry, so a value that no longer applies does not linger from an
// earlier update.
void put(AutomaticFields& fields, KnownFields field, const QString& value) {
    if (value.isEmpty()) {
        fields.erase(field);
    } else {
        fields[field] = value;
    }
}

QString text(const boost::optional<QString>& value) {
    return value ? *value : QString();
}

// Sessions are tried in order and the first whose institution is among the user's roles wins; with
// none, the result is null. The pointer refers into the user's record and lives no longer than
// that.
const cloud::InstitutionInfo* examInstitution(const Exam& exam, const cloud::UserInfo& user) {
    for (const Session& session : exam.sessions) {
        if (!session.institutionID) {
            continue;
        }
        for (const cloud::InstitutionInfo& institution : user.institutionroles) {
            if (institution.id == session.institutionID) {
                return &institution;
            }
        }
    }
    return nullptr;
}

template <class Captures>
void appendRawData(std::vector<RawDataEntry>& entries, const Captures& captures) {
    for (const Capture& capture : captures) {
        if (capture.rawData) {
            entries.push_back({capture.id, *capture.rawData});
        }
    }
}

bool anyValue(const FieldInfo& info) {
    return !info.texts.empty() || !info.dates.empty() || !info.integers.empty() ||
           !info.dateTimes.empty() || !info.flags.empty();
}

} // namespace

void updateAutomaticFields(AutomaticFields& fields, const Exam& exam, const cloud::UserPtr& user,
                           const QString& stationName) {
    const cloud::InstitutionInfo* institution = user ? examInstitution(exam, *user) : nullptr;
    QString name;
    QString address;
    if (institution) {
        name = text(institution->name);
        QStringList parts;
        // Empty parts are skipped so that no stray separators appear: street "1 Elm Rd", no city
        // and country "Norway" give "1 Elm Rd, Norway".
        for (const auto* part : {&institution->street, &institution->city, &institution->region,
                                 &institution->postal_code, &institution->country}) {
            if (!text(*part).isEmpty()) {
                parts << **part;
            }
        }
        address = parts.join(QStringLiteral(", "));
    }
    put(fields, KnownFields::institutionName, name);
    put(fields, KnownFields::institutionAddress, address);

    QString first;
    QString last;
    if (user) {
        // The email stands in as first name only if both names are empty; a single name is kept as
        // it is.
        if (!text(user->first_name).isEmpty() || !text(user->last_name).isEmpty()) {
            first = text(user->first_name);
            last = text(user->last_name);
        } else {
            first = user->email;
        }
    }
    put(fields, KnownFields::operatorFirstName, first);
    put(fields, KnownFields::operatorLastName, last);
    put(fields, KnownFields::stationName, stationName);
}

void mergeAutomaticFields(const AutomaticFields& fields, Exam& exam) {
    for (const auto& entry : fields) {
        // operator[] creates a missing text as empty, so absent and empty texts take the same
        // path.
        QString& value = exam.patient.texts[enums::toString(entry.first)];
        if (value.isEmpty()) {
            value = entry.second;
        }
    }
}

bool sessionHasContent(const Session& session) {
    return session.hasContent();
}

bool examHasContent(const AutomaticFields& fields, const Exam& exam) {
    if (std::any_of(exam.sessions.begin(), exam.sessions.end(), sessionHasContent)) {
        return true;
    }
    if (anyValue(exam.indications) || anyValue(exam.impressions)) {
        return true;
    }
    const FieldInfo& patient = exam.patient;
    if (!patient.dates.empty() || !patient.integers.empty() || !patient.dateTimes.empty() ||
        !patient.flags.empty()) {
        return true;
    }
    // A text under an unknown name counts at once; a known one counts only if it differs from its
    // automatic value, so an exam holding nothing but merged values is still without content.
    for (const auto& entry : patient.texts) {
        const auto field = enums::tryFromString<KnownFields>(entry.first);
        if (!field) {
            return true;
        }
        const auto automatic = fields.find(*field);
        if (automatic == fields.end() || automatic->second != entry.second) {
            return true;
        }
    }
    return false;
}

std::vector<RawDataEntry> rawDataEntries(const Exam& exam) {
    std::vector<RawDataEntry> entries;
    for (const Session& session : exam.sessions) {
        appendRawData(entries, session.captures);
    }
    return entries;
}

std::vector<RawDataEntry> rawDataEntries(const Series& series) {
    std::vector<RawDataEntry> entries;
    appendRawData(entries, series.captures);
    return entries;
}

bool IdFilter::operator()(const QUuid& id) const {
    // A null list counts as empty: mode 0 then passes every identifier, other modes none.
    const bool present = ids && std::find(ids->begin(), ids->end(), id) != ids->end();
    return mode == 0 ? !present : present;
}

} // namespace qov::exam
