#pragma once

// The worklist peer of the network tests and the orders it serves, and the attributes of a
// file read back.

#include "gui/dicom/tests/DicomPeers.h"
#include "gui/dicommodels/tests/DicomSources.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qov::test {

using Attributes = std::vector<std::pair<DcmTagKey, const char*>>;

/// An order scheduled at TESTSCU for today: the given attributes, and those of its one
/// ultrasound step besides its station and start.
inline void writeOrder(const QString& path, const Attributes& order, const Attributes& step = {}) {
    DcmFileFormat file;
    DcmDataset* data = file.getDataset();
    for (const auto& [tag, value] : order) {
        data->putAndInsertString(tag, value);
    }
    DcmItem* item = nullptr;
    data->findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, item);
    item->putAndInsertString(DCM_Modality, "US");
    item->putAndInsertString(DCM_ScheduledStationAETitle, "TESTSCU");
    for (const auto& [tag, value] : step) {
        item->putAndInsertString(tag, value);
    }
    item->putAndInsertString(DCM_ScheduledProcedureStepStartDate,
                             QDate::currentDate().toString("yyyyMMdd").toLatin1().constData());
    item->putAndInsertString(DCM_ScheduledProcedureStepStartTime, "0800");
    ASSERT_TRUE(file.saveFile(path.toStdString().c_str(), EXS_LittleEndianExplicit,
                              EET_ExplicitLength, EGL_recalcGL, EPD_noChange, 0, 0, EWM_dataset)
                    .good());
}

/// The folder below `root` whose orders the worklist WLSCP serves, with the peer's lock file.
inline void makeWorklistFolder(const QDir& root) {
    root.mkpath("worklists/WLSCP");
    QFile lock(root.filePath("worklists/WLSCP/lockfile"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
}

inline QString orderPath(const QDir& root) {
    return root.filePath("worklists/WLSCP/order.wl");
}

/// The worklist peer serving the folder made below `root`.
inline std::unique_ptr<ToolPeer> worklistPeer(const QDir& root) {
    return std::make_unique<ToolPeer>(
        "wlmscpfs", QStringList{"-dfr", "-csk", "-dfp", root.filePath("worklists")});
}

/// A server of the sources that is a peer on 127.0.0.1.
inline cloud::DicomServer localServer(std::int32_t id, std::int32_t institution, const char* type,
                                      std::uint16_t port, const char* title) {
    cloud::DicomServer server = test::server(id, institution, type);
    server.ip_address = "127.0.0.1";
    server.port = QString::number(port);
    server.application_entity = title;
    return server;
}

inline std::string attributeText(DcmDataset& data, const DcmTagKey& tag) {
    OFString value;
    data.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

} // namespace qov::test
