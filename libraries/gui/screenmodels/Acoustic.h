#pragma once

// The acoustic output index texts (MI, TIB, TIC, TIS) for the probe model, clinical
// application and imaging modes in use, from the shipped acoustic data.

#include "core/qt/PropertyQt.h"
#include "gui/acoustic/Data.h"
#include "gui/records/ProbeRef.h"
#include "gui/screenmodels/ActiveMode.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <vector>

namespace qov::model {

class Acoustic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString mi READ mi NOTIFY miChanged)
    Q_PROPERTY(QString tib READ tib NOTIFY tibChanged)
    Q_PROPERTY(QString tic READ tic NOTIFY ticChanged)
    Q_PROPERTY(QString tis READ tis NOTIFY tisChanged)

public:
    using Applications = std::vector<acoustic::ApplicationIndexInfo>;

    /// Reads ":/acoustic/data.yml"; throws when it does not open or decode.
    explicit Acoustic(QObject* parent = nullptr);
    ~Acoustic() override;

    QString mi() const { return mi_.get(); }
    QString tib() const { return tib_.get(); }
    QString tic() const { return tic_.get(); }
    QString tis() const { return tis_.get(); }

    /// Selects the data of the probe model (dashes removed) and application; the texts stay
    /// empty until the next findIndices. Nothing happens for the same model and application.
    void applicationLoaded(const QString& application, const QUuid& workflowID,
                           const ProbeRef& prb);
    /// Recomputes and publishes the four texts; they are always published.
    void findIndices(const std::vector<acoustic::ActiveMode>& modes);

signals:
    void miChanged(QString mi);
    void tibChanged(QString tib);
    void ticChanged(QString tic);
    void tisChanged(QString tis);

public slots:
    void clearApplication();

private:
    void findApplication();
    void publish(const QString& mi, const QString& tib, const QString& tic, const QString& tis);

    std::map<QString, std::shared_ptr<const Applications>> table_;
    std::shared_ptr<const acoustic::ApplicationIndexInfo> current_;
    QString model_;
    QString application_;
    PropertyQt<QString> mi_;
    PropertyQt<QString> tib_;
    PropertyQt<QString> tic_;
    PropertyQt<QString> tis_;
};

} // namespace qov::model
