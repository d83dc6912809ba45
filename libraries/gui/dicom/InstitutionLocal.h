#pragma once

// Per institution, the share choices and DICOM servers last used, kept in
// "institution.sqlite3" of a directory. Every database access runs on one worker thread.

#include "core/exam/ExamMetaTypes.h"
#include "core/exam/ShareChoices.h"
#include "gui/dicom/ServerHistory.h"

#include <QDir>
#include <QObject>

#include <cstdint>
#include <map>
#include <memory>

namespace qov {

class InstitutionLocal : public QObject {
    Q_OBJECT
public:
    /// Creates the directory when missing and queues the opening of the database.
    explicit InstitutionLocal(const QDir& directory, QObject* parent = nullptr);
    /// Runs the queued work, then closes the database.
    ~InstitutionLocal() override;

    /// The stored records by institution id; empty when the read fails. Blocks until the
    /// worker has answered: never call on the worker itself.
    std::map<int, exam::ShareChoices> recentReviewers();
    std::map<int, dicom::ServerHistory> recentDicomServers();

public slots:
    void clearReviewers(std::int32_t institutionID);
    void updateReviewers(std::int32_t institutionID, exam::ShareChoices choices);
    void clearDicomServers(std::int32_t institutionID);
    void upateDicomServers(std::int32_t institutionID, dicom::ServerHistory choices);

private:
    static void registerTypes();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
