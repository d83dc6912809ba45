#pragma once

// The menus from which a measurement is started on the image: a generic list of every
// measurement type and a specific list of the workflow's groups and ungrouped measurements,
// each offered through a filter of the entries usable on the images present.

#include "core/exam/Exam.h"
#include "core/exam/Group.h"
#include "core/qt/PropertyQt.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/measure/calculation/MetaTypes.h"
#include "gui/workflow/Workflow.h"

#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariant>

#include <map>
#include <vector>

namespace qov {

namespace model {
class ValueFilter;
} // namespace model

class MeasurementsModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant genericList READ genericList CONSTANT)
    Q_PROPERTY(QVariant specificList READ specificList CONSTANT)
    Q_PROPERTY(bool specificActive READ specificActive WRITE setSpecificActive NOTIFY
                   specificActiveChanged)
public:
    class MeasurementsList;

    MeasurementsModel(const PropertyQt<bool>& spectrumIsM, QObject* parent = nullptr);
    ~MeasurementsModel() override;

    QVariant genericList() const;
    QVariant specificList() const;
    bool specificActive() const { return specificActive_; }

    /// Rebuilds the specific list with a reset; a null workflow empties it.
    void setWorkflow(workflow::WorkflowPtr workflow);
    /// Marks the group entries whose tag is active.
    void setActiveGroups(const std::map<QString, exam::Group>& activeGroups);

    /// Picks row `index` of the generic filter; an index without a row does nothing.
    Q_INVOKABLE void loadGeneric(int index);
    /// Picks row `index` of the specific filter.
    Q_INVOKABLE void loadSpecific(int index);

public slots:
    /// Counts per workflow measurement from the averages of the exam's latest session.
    void examUpdated(qov::ExamPtr exam);
    void newSpectrum(qov::ImageWrapper image);
    void setSpecificActive(bool specificActive);
    void setSpectrumIsM(bool spectrumIsM);

signals:
    void toggleGroup(QString group);
    void createMeasurement(qov::workflow::Measurement entry, std::vector<QPointF> points);
    void specificActiveChanged(bool specificActive);

private:
    void refreshVisibility();
    void reevaluateSpecificActive();
    void pick(const model::ValueFilter& filter, const MeasurementsList& list, int index);

    MeasurementsList* generic_;
    model::ValueFilter* genericFilter_;
    MeasurementsList* specific_;
    model::ValueFilter* specificFilter_;
    bool specificActive_ = false;
    bool genericByDefault_ = true;
    bool spectrumPresent_ = false;
    bool spectrumIsM_;
};

} // namespace qov
