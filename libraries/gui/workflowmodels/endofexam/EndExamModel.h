/*
 * Declares the QObject that an end-of-exam view binds to and that reacts when the exam is
 * completed. The view reads the state through Qt properties, while C++ code changes it through the
 * setters and slots. Permissions and sub-models announce their changes; the user's choices are
 * kept silently until examCompleted combines them with the permissions.
 */
#pragma once

// The "End Exam" page: whether cloud upload and export are allowed, the page's sub-models,
// and on completion the upload and export the user's choices ask for.

#include "core/enums/types/ProcessEnums.h"
#include "core/exam/Exam.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <vector>

namespace qov {

// None of the properties has a WRITE accessor, so a view can read them but not assign them.
class EndExamModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool allowCloud READ allowCloud NOTIFY allowCloudChanged)
    Q_PROPERTY(bool allowExport READ allowExport NOTIFY allowExportChanged)
    Q_PROPERTY(QVariant dicomSelections READ dicomSelections NOTIFY dicomSelectionsChanged)
    Q_PROPERTY(QVariant sharingModel READ sharingModel NOTIFY sharingModelChanged)

public:
    EndExamModel(const PropertyQt<process::ExportFormat>& exportFormat,
                 const PropertyQt<bool>& allowCloud, const PropertyQt<bool>& allowExport,
                 const PropertyQt<bool>& exportCloud, const PropertyQt<bool>& exportMedia,
                 const PropertyQt<bool>& saveLocation, QObject* parent = nullptr);
    ~EndExamModel() override;

    QString title() const { return title_; }
    bool allowCloud() const { return allowCloud_; }
    bool allowExport() const { return allowExport_; }
    QVariant dicomSelections() const { return dicomSelections_; }
    QVariant sharingModel() const { return sharingModel_; }

    // Plain methods and not slots: the sub-models are handed over by C++ code, and setting an
    // equal value emits nothing.
    void setDicomSelections(const QVariant& dicomSelections);
    void setSharingModel(const QVariant& sharingModel);

public slots:
    // The slot names from here to setSaveLocation are repeated as strings in the constructor's
    // connections, so renaming one means changing both places.
    void setExportFormat(process::ExportFormat exportFormat);
    void setAllowCloud(bool allowCloud);
    void setAllowExport(bool allowExport);
    void setExportCloud(bool exportCloud);
    void setExportMedia(bool exportMedia);
    void setSaveLocation(bool saveLocation);
    /// Asks for the cloud upload and the media export that are both allowed and chosen.
    void examCompleted(ExamPtr examPtr);

signals:
    void uploadExam(ExamPtr examID);
    // Takes a list, though examCompleted passes exactly one exam.
    void exportToMedia(std::vector<ExamPtr> exams, process::ExportFormat format);
    void allowCloudChanged(bool allowCloud);
    void allowExportChanged(bool allowExport);
    void dicomSelectionsChanged(QVariant dicomSelections);
    void sharingModelChanged(QVariant sharingModel);

private:
    // Set once in the constructor, as the CONSTANT property requires.
    QString title_;
    bool exportCloud_;
    bool exportMedia_;
    bool saveLocation_;
    bool allowCloud_;
    bool allowExport_;
    process::ExportFormat exportFormat_;
    // Both are invalid QVariants until their setters are first called.
    QVariant dicomSelections_;
    QVariant sharingModel_;
};

} // namespace qov
