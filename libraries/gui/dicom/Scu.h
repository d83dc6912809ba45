#pragma once

// Our side of DICOM associations (echo, worklist query, storage), synchronous, one
// association per call. Every call is bounded in time; failures throw std::runtime_error.
// A call handed an Abort ends as soon as another thread aborts it: its association is
// aborted, and the call fails with "The association was aborted" (an echo answers false).

#include "core/exam/Capture.h"
#include "gui/cloud/records/DicomServer.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qov::dicom {

class Abort;

/// A peer to dial, checked: port 1-65535, AE titles of 1-16 characters.
struct Peer {
    QString host;
    std::uint16_t port = 0;
    QString calledTitle;
    QString callingTitle;
};

/// The peer of a configured server; its own SCU title when set, else `defaultCallingTitle`.
/// Throws "Invalid port '<port>' of DICOM server <id>" or "Invalid AE title '<title>' ..."
/// before anything is dialled.
Peer peerOf(const cloud::DicomServer& server, const QString& defaultCallingTitle);

/// Connecting, association and every message are limited to this, except the messages of a
/// send.
using Timeout = std::chrono::seconds;
inline constexpr Timeout defaultTimeout{5};
/// Each message of a send waits this long for its answer: a peer stores the whole object,
/// which may be near a gigabyte, before it answers.
inline constexpr Timeout defaultStoreTimeout{60};

/// Whether the peer answers a verification.
bool echo(const Peer& peer, Timeout timeout = defaultTimeout, Abort* abort = nullptr);

struct WorklistQuery {
    /// Scheduled for this date only, when valid.
    QDate date;
    /// Only this modality ("US"), when not empty.
    QString modality;
};

/// A worklist query keeps at most this many items; the peer is asked to stop after them.
inline constexpr std::size_t maxWorklistItems = 1000;

struct WorklistAnswer {
    std::vector<exam::FieldInfo> items;
    /// False when the peer had more items than are kept.
    bool complete = true;
};

/// The peer's worklist items, each mapped into field values by tag name (a value that does
/// not parse leaves its field absent). The whole query, connection included, must end
/// within ten `timeout`s. Throws when the query fails or takes longer.
WorklistAnswer queryWorklist(const Peer& peer, const WorklistQuery& query,
                             Timeout timeout = defaultTimeout, Abort* abort = nullptr);
/// The items of `queryWorklist`.
std::vector<exam::FieldInfo> findWorklist(const Peer& peer, const WorklistQuery& query,
                                          Timeout timeout = defaultTimeout);

/// Sends the DICOM files, in order, on one association; connecting and the association are
/// limited to `timeout`, each answer to `storeTimeout`. An answer with a warning status
/// (0x0001, 0xB000-0xBFFF) stored the file: it is logged and the next file follows. Throws
/// naming the first file the peer did not store, or the failure of the association.
void storeFiles(const Peer& peer, const QStringList& files, Timeout timeout = defaultTimeout,
                Timeout storeTimeout = defaultStoreTimeout, Abort* abort = nullptr);

} // namespace qov::dicom
