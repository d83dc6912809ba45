/*
 * Holds the state of the end-of-exam page and turns a completed exam into upload and export
 * requests. The constructor takes the current value of each property and then connects it by name
 * to the matching setter slot, so later changes keep the copies current. examCompleted reads those
 * copies at the moment of completion and emits the signals; the upload and export themselves are
 * left to the receivers.
 */
#include "gui/workflowmodels/endofexam/EndExamModel.h"

#include "gui/workflow/MetaTypes.h"

namespace qov {

EndExamModel::EndExamModel(const PropertyQt<process::ExportFormat>& exportFormat,
                           const PropertyQt<bool>& allowCloud, const PropertyQt<bool>& allowExport,
                           const PropertyQt<bool>& exportCloud, const PropertyQt<bool>& exportMedia,
                           const PropertyQt<bool>& saveLocation, QObject* parent)
    : QObject(parent), title_(tr("End Exam")), exportCloud_(exportCloud.get()),
      exportMedia_(exportMedia.get()), saveLocation_(saveLocation.get()),
      allowCloud_(allowCloud.get()), allowExport_(allowExport.get()),
      exportFormat_(exportFormat.get()) {
    // Comes before the connections, which spell their argument types as strings.
    workflow::registerTypes();
    exportFormat.connectByName(this, "setExportFormat", {"process::ExportFormat"});
    allowCloud.connectByName(this, "setAllowCloud", {"bool"});
    allowExport.connectByName(this, "setAllowExport", {"bool"});
    exportCloud.connectByName(this, "setExportCloud", {"bool"});
    exportMedia.connectByName(this, "setExportMedia", {"bool"});
    saveLocation.connectByName(this, "setSaveLocation", {"bool"});
}

EndExamModel::~EndExamModel() = default;

void EndExamModel::setDicomSelections(const QVariant& dicomSelections) {
    // The signal goes out only on a real change, after the member holds the new value, so a reader
    // reacting to it gets that value.
    if (dicomSelections != dicomSelections_) {
        dicomSelections_ = dicomSelections;
        emit dicomSelectionsChanged(dicomSelections_);
    }
}

void EndExamModel::setSharingModel(const QVariant& sharingModel) {
    if (sharingModel != sharingModel_) {
        sharingModel_ = sharingModel;
        emit sharingModelChanged(sharingModel_);
    }
}

// Only stored: the format is no Qt property and is next read in examCompleted.
void EndExamModel::setExportFormat(process::ExportFormat exportFormat) {
    exportFormat_ = exportFormat;
}

void EndExamModel::setAllowCloud(bool allowCloud) {
    if (allowCloud != allowCloud_) {
        allowCloud_ = allowCloud;
        emit allowCloudChanged(allowCloud);
    }
}

void EndExamModel::setAllowExport(bool allowExport) {
    if (allowExport != allowExport_) {
        allowExport_ = allowExport;
        emit allowExportChanged(allowExport);
    }
}

void EndExamModel::setExportCloud(bool exportCloud) {
    exportCloud_ = exportCloud;
}

void EndExamModel::setExportMedia(bool exportMedia) {
    exportMedia_ = exportMedia;
}

void EndExamModel::setSaveLocation(bool saveLocation) {
    saveLocation_ = saveLocation;
}

void EndExamModel::examCompleted(ExamPtr examPtr) {
    // The two requests are independent. With cloud allowed and chosen, and export chosen but not
    // allowed, only uploadExam is emitted; with all four flags set, both are.
    if (allowCloud_ && exportCloud_) {
        emit uploadExam(examPtr);
    }
    if (allowExport_ && exportMedia_) {
        emit exportToMedia({examPtr}, exportFormat_);
    }
}

} // namespace qov

#include "moc_EndExamModel.cpp"
