#pragma once

// Three standing on-screen lines: the scanner's address and listen port, the patient's name
// and id, and a developer status line (Bluetooth, battery, temperature, frame rate and, while
// a Doppler mode is on, its pulse repetition frequency).

#include "core/qt/PropertyQt.h"
#include "gui/listmodel/Vector.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/parameter/Watchers.h"
#include "gui/records/OnScreenDisplays.h"

#include <QString>

namespace qov::model {

struct Message {
    int id = 0; ///< 0 address line, 1 patient line, 2 status line
    QString message;
    bool isDisabled = false;
    bool isVisible = false;
};

class PersistentMessages : public Vector<Message, int> {
    Q_OBJECT

public:
    enum Roles : int { messageRole = 257, isDisabledRole = 258, isVisibleRole = 259 };

    PersistentMessages(process::OnScreenDisplays displayOptions, QString patientName,
                       QString patientId, const PropertyQt<bool>& showVantelApiInfo,
                       QString ipAddress, ushort listenPort,
                       const PropertyQt<bool>& showDeveloperInfo, double frameRate,
                       QString bluetoothStatus, int battery, int temperature,
                       QObject* parent = nullptr);
    ~PersistentMessages() override;

    QHash<int, QByteArray> roleNames() const override;

public slots:
    void setDisplayOptions(qov::process::OnScreenDisplays options);
    void setPatientName(QString name);
    void setPatientId(QString id);
    void setIpAddress(QString ip);
    void setListenPort(ushort port);
    void setBluetoothStatus(QString status);
    void setFrameRate(double frameRate);
    void setBattery(int batt);
    void setTemperature(int temp);
    void newParameters(qov::CollectionWrapper parameters);

private slots:
    void setShowVantelApiInfo(bool en);
    void setShowDeveloperInfo(bool en);

protected:
    QVariant roleData(const Message& item, int role) const override;

private:
    struct Line {
        QString text;
        bool disabled = false;
    };
    Line addressLine() const;
    Line patientLine() const;
    QString statusLine() const;
    bool patientVisible() const;
    void setVisibility(int id, bool visible);
    void setText(int id, const Line& line);
    void updateStatus();

    process::OnScreenDisplays displayOptions_;
    QString patientName_;
    QString patientId_;
    QString ipAddress_;
    ushort listenPort_ = 0;
    QString bluetoothStatus_;
    double frameRate_ = 0.0;
    int battery_ = 0;
    int temperature_ = 0;
    bool pwModeEnabled_ = false;
    bool cfiActivated_ = false;
    double pwPrf_ = 0.0;
    double cfiPrf_ = 0.0;
    // Last, so that it is released first and no callback reaches a half-destroyed model.
    parameter::Watchers watchers_;
};

} // namespace qov::model
