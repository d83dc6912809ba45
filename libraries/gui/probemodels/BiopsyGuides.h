#pragma once

// The current probe's biopsy guide while the parameter "biopsy guide on" is true, and the
// parameter "view depth" held at 0.0: two small followers of the imaging parameters.

#include "core/probe/BiopsyGeometry.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/parameter/Watchers.h"
#include "gui/records/ProbeRef.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

namespace qov {
using BiopsyPtr = std::shared_ptr<const BiopsyGeometry>;
}

Q_DECLARE_METATYPE(qov::BiopsyPtr)

namespace qov::model {

class BiopsyGuides : public QObject {
    Q_OBJECT

public:
    explicit BiopsyGuides(QObject* parent = nullptr);
    ~BiopsyGuides() override;

    const BiopsyPtr& biopsy() const { return biopsy_; }

public slots:
    void newParameters(const qov::CollectionWrapper& parameters);
    void onApplicationLoaded(const QString& application, const QUuid& workflowID,
                             const qov::ProbeRef& prb);

signals:
    void biopsyChanged(const qov::BiopsyPtr& newBiopsy);

private:
    void setGuideOn(bool on);
    void recompute();

    BiopsyPtr biopsy_;
    QString probeModel_;
    bool guideOn_ = false;
    parameter::Watchers watchers_;
};

class DefaultViewDepth : public QObject {
    Q_OBJECT

public:
    explicit DefaultViewDepth(QObject* parent = nullptr);
    ~DefaultViewDepth() override;

public slots:
    void newParameters(const qov::CollectionWrapper& parameters);

private:
    double viewDepth() const { return 0.0; }

    parameter::Watchers watchers_;
};

} // namespace qov::model
