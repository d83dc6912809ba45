// libFuzzer entry for the cached cloud records and the settings row kept in "user.sqlite3",
// which another version or a damaged file may have left, and for the same records as a
// cloud peer sends them (read leniently). The input's first byte picks the record type and
// the strictness; the rest is the stored JSON text. A record read strictly is stored again
// and reads back equal: nothing read is lost on the next write.

#include "core/metaqt/JsonRecord.h"
#include "gui/cloud/records/AnnotationBundle.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/cloud/records/Protocol.h"
#include "gui/cloud/records/Reviewer.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/cloud/records/UserPictureLink.h"
#include "gui/usersettings/Settings.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace qov;

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

template <class R>
void storedRecord(const QByteArray& bytes) {
    R record;
    try {
        record = cloud::fromStored<R>(bytes);
    } catch (const std::runtime_error&) {
        return;
    }
    const QByteArray again = cloud::toStored(std::make_shared<const R>(record));
    check(cloud::fromStored<R>(again) == record);
}

template <class R>
void storedList(const QByteArray& bytes) {
    std::vector<R> list;
    try {
        list = cloud::listFromStored<R>(bytes);
    } catch (const std::runtime_error&) {
        return;
    }
    const QByteArray again = cloud::toStored(std::make_shared<const std::vector<R>>(list));
    check(list.empty() || cloud::listFromStored<R>(again) == list);
}

template <class R>
void sentRecord(const QByteArray& bytes) {
    try {
        (void)cloud::fromJson<R>(QJsonDocument::fromJson(bytes).object(), false);
    } catch (const std::runtime_error&) {
    }
}

void settingsRow(const QByteArray& bytes, bool strict) {
    user::Settings settings;
    try {
        settings =
            json::readRecord<user::Settings>(QJsonDocument::fromJson(bytes).object(), strict);
    } catch (const std::runtime_error&) {
        return;
    }
    const QJsonObject written = json::writeRecord(settings, json::WriteStyle::compact);
    check(json::readRecord<user::Settings>(written, true) == settings);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 16) {
    case 0:
        storedRecord<cloud::UserInfo>(bytes);
        break;
    case 1:
        storedList<cloud::ProbeInfo>(bytes);
        break;
    case 2:
        storedList<cloud::Reviewer>(bytes);
        break;
    case 3:
        storedList<cloud::DicomServer>(bytes);
        break;
    case 4:
        storedList<cloud::AnnotationBundle>(bytes);
        break;
    case 5:
        storedList<cloud::Protocol>(bytes);
        break;
    case 6:
        storedRecord<cloud::UserPictureLink>(bytes);
        break;
    case 7:
        settingsRow(bytes, true);
        break;
    case 8:
        settingsRow(bytes, false);
        break;
    case 9:
        sentRecord<cloud::UserInfo>(bytes);
        break;
    case 10:
        sentRecord<cloud::ProbeInfo>(bytes);
        break;
    case 11:
        sentRecord<cloud::Reviewer>(bytes);
        break;
    case 12:
        sentRecord<cloud::DicomServer>(bytes);
        break;
    case 13:
        sentRecord<cloud::AnnotationBundle>(bytes);
        break;
    case 14:
        sentRecord<cloud::Protocol>(bytes);
        break;
    default:
        sentRecord<cloud::UserPictureLink>(bytes);
        break;
    }
    return 0;
}
