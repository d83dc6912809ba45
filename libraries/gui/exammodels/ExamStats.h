/*
 * Holds the last computed figures behind read-only Qt properties, each with its own change signal.
 * Two inputs drive them: setExam supplies the exam and setMandatoryFields the tags to check on its
 * patient record. The getters return stored members without looking at the exam, so they are cheap
 * to bind but move only through those two calls.
 */
#pragma once

// The figures of the exam in progress for the user interface: patient name and ID, image,
// cine and capture counts, and whether the mandatory patient fields are filled.

#include "core/exam/ExamMetaTypes.h"
#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

namespace qov::model {

class ExamStats : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool capturesExist READ capturesExist NOTIFY capturesExistChanged)
    Q_PROPERTY(bool fieldsComplete READ fieldsComplete NOTIFY fieldsCompleteChanged)
    Q_PROPERTY(QString patientName READ patientName NOTIFY patientNameChanged)
    Q_PROPERTY(QString patientId READ patientId NOTIFY patientIdChanged)
    Q_PROPERTY(int imageCount READ imageCount NOTIFY imageCountChanged)
    Q_PROPERTY(int cineCount READ cineCount NOTIFY cineCountChanged)
    Q_PROPERTY(int captureCount READ captureCount NOTIFY captureCountChanged)
public:
    ExamStats(const PropertyQt<QStringList>& mandatoryFields, QObject* parent = nullptr);

    bool capturesExist() const { return capturesExist_; }
    bool fieldsComplete() const { return fieldsComplete_; }
    QString patientName() const { return patientName_; }
    QString patientId() const { return patientId_; }
    int imageCount() const { return imageCount_; }
    int cineCount() const { return cineCount_; }
    // Derived and not stored, so it cannot drift from the two counts; code that changes either
    // count must raise captureCountChanged itself.
    int captureCount() const { return imageCount_ + cineCount_; }

    // A null exam is accepted: the counts fall to 0, and capturesExist and fieldsComplete to
    // false.
    void setExam(ExamPtr exam);

public slots:
    void setMandatoryFields(QStringList mandatoryFields);

signals:
    void capturesExistChanged(bool capturesExist);
    void fieldsCompleteChanged(bool fieldsComplete);
    void patientNameChanged(QString name);
    void patientIdChanged(QString id);
    void imageCountChanged(int imageCount);
    void cineCountChanged(int cineCount);
    void captureCountChanged(int captureCount);

private:
    void updateFieldsComplete();

    ExamPtr exam_;
    // Patient field names as UTF-8 std::string, the form in which updateFieldsComplete looks them
    // up.
    std::vector<std::string> mandatory_;
    bool capturesExist_ = false;
    bool fieldsComplete_ = false;
    QString patientName_;
    QString patientId_;
    int imageCount_ = 0;
    int cineCount_ = 0;
};

} // namespace qov::model
