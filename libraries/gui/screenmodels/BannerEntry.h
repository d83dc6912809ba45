#pragma once

// One standing notice: a message, a row of buttons and, when it asks for it, a text field.
// Its owner switches it on and off; presses come back through `buttonActivated`.

#include "gui/listmodel/Vector.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace qov::model {

struct BannerButton {
    int buttonID = 0;
    QString displayText;
};

enum class BannerButtonRoles : int { displayText = 257, buttonID };

class BannerEntry : public QObject {
    Q_OBJECT

public:
    class BannerButtons : public Vector<BannerButton, BannerButtonRoles> {
    public:
        using Vector::Vector;
        ~BannerButtons() override;

        QHash<int, QByteArray> roleNames() const override;
        int add(QString displayText);

    protected:
        QVariant roleData(const BannerButton& button, BannerButtonRoles role) const override;
    };

    explicit BannerEntry(QObject* parent = nullptr);
    ~BannerEntry() override;

    const QString& message() const noexcept { return message_; }
    bool isActive() const noexcept { return active_; }
    bool needsInput() const noexcept { return needsInput_; }
    const QString& actionUrl() const noexcept { return actionUrl_; }
    BannerButtons* buttons() const noexcept { return buttons_; }

    /// Appends a button and returns its id, its position among the buttons.
    int addButton(QString displayText);
    void setActionUrl(QString url);
    /// The button list as a QAbstractListModel pointer.
    QVariant buttonsModel() const;

signals:
    void messageChanged(QString message);
    void activeChanged(bool active);
    void needsInputChanged(bool needsInput);
    void buttonActivated(int index, QString input);

public slots:
    void setActive(bool active);
    void setMessage(QString message);
    void setNeedsInput(bool needsInput);
    void dismiss();
    /// Opens the link only when it is a well-formed http or https address with a host;
    /// anything else is logged and left.
    void openActionUrl();

private:
    BannerButtons* buttons_;
    QString message_;
    bool active_ = false;
    bool needsInput_ = false;
    QString actionUrl_;
};

} // namespace qov::model
