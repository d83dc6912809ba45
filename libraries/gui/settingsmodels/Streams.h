#pragma once

// The imaging modes the user can switch: B-mode, on exactly when no stream is, and each
// stream of the loaded application. A nested parameter notifier holds the wanted state of
// every stream, writes it to the stream flags and shows the flags' values in the rows.

#include "core/enums/types/PermissionEnums.h"
#include "core/qt/PropertyQt.h"
#include "gui/application/Control.h"
#include "gui/application/Stream.h"
#include "gui/listmodel/ValueFilter.h"
#include "gui/listmodel/Vector.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/settingsmodels/StreamItem.h"

#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace qov::parameter {
class Assignments;
}

namespace qov::model {

class Streams : public Vector<StreamItem, workflow::MenuRolesEnum> {
    Q_OBJECT
    Q_PROPERTY(QVariant filtered READ filtered CONSTANT)
    Q_PROPERTY(QString activeText READ activeText NOTIFY activeTextChanged)

public:
    class StreamsNotifier;

    explicit Streams(std::vector<qov::Permission> permissions, QObject* parent = nullptr);
    ~Streams() override;

    void onControlLoaded(ControlPtr control, StreamsPtr streams);
    void onClearApplication();
    /// Presses the shown row of that stream (the empty id is B-mode); anything else is logged.
    void activateStream(const std::string& id);

    /// `index` is a row of the filtered list.
    Q_INVOKABLE void activate(int index);

    QVariant filtered() const;
    QString activeText() const { return activeText_; }
    const PropertyQt<bool>& hasM() const { return hasM_; }
    const PropertyQt<bool>& hasPW() const { return hasPW_; }
    QHash<int, QByteArray> roleNames() const override;

signals:
    void hasMChanged(bool hasM);
    void hasPWChanged(bool hasPW);
    void streamsActive(QStringList icons);
    void activeTextChanged(QString activeText);

public slots:
    void newParameters(qov::CollectionWrapper parameters);
    void onPermissions(std::vector<qov::Permission> permissions);

protected:
    QVariant roleData(const StreamItem& item, workflow::MenuRolesEnum role) const override;

private:
    friend class StreamsNotifier;
    void renewNotifier();
    void press(int row);
    void setActivated(const std::string& id, bool activated);
    void setActiveText(const QString& text);

    PropertyQt<bool> hasM_{this, &Streams::hasMChanged, false};
    PropertyQt<bool> hasPW_{this, &Streams::hasPWChanged, false};
    CollectionWrapper collection_;
    std::shared_ptr<StreamsNotifier> notifier_;
    std::shared_ptr<parameter::Assignments> assignments_;
    std::vector<qov::Permission> permissions_;
    ValueFilter* filter_;
    QString activeText_;
};

} // namespace qov::model
