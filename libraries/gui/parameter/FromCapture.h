#pragma once

// Writes the display parameters of a stored capture under review: its B/colour view port
// and the two spectral ranges, each range reconciled with the spectral stream shown now.
// It only writes: values read back are ignored.

#include "core/display/GateInfo.h"
#include "core/display/ViewPort.h"
#include "core/exam/Capture.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/parameter/ProbeWrapper.h"
#include "gui/parameter/Watchers.h"

#include <QObject>

#include <boost/optional/optional.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace qov::parameter {

class FromCapture : public QObject {
    Q_OBJECT
public:
    explicit FromCapture(QObject* parent = nullptr);

    /// Rewrites the view port and both ranges.
    void setCapture(std::shared_ptr<const exam::Capture> capture);
    void writeViewPort();
    void writeGates();

    /// The B/colour context's view port; zero without one.
    ViewPort viewPort() const;
    /// The captured PW range fitted to the live one, or the live one.
    boost::optional<GateInfo> pwGate() const;
    /// The captured M range fitted to the live one, or the live one.
    boost::optional<GateInfo> mGate() const;

public slots:
    /// Links the producers to the collection; an empty wrapper unlinks them.
    void newParameters(const qov::CollectionWrapper& wrapper);
    /// Keeps the spectral stream's descriptions and rewrites both ranges.
    void newSpectrumInfo(const qov::ProbeWrapper& info);

private:
    const exam::Context* context(int type) const;

    std::shared_ptr<const exam::Capture> capture_;
    Watchers holder_;
    std::vector<std::function<void()>> viewPortWriters_;
    std::vector<std::function<void()>> gateWriters_;
    ProbeWrapper spectrumInfo_;
};

} // namespace qov::parameter
