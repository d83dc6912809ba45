// Writes the seeds of the application's fuzz targets into <dir>/<target>/, made by the
// project's own encoders and from its test fixtures, so that the fuzzers start from the
// shape of real input.

#include "ChannelKey.h"
#include "core/comm/BleFramer.h"
#include "core/crypto/Ssl.h"
#include "core/image/DataBlock.h"
#include "core/metaqt/JsonRecord.h"
#include "core/probe/NetworkReport.h"
#include "core/zip/Archive.h"
#include "gui/bluetooth/command/Cmd.h"
#include "gui/bluetooth/probe/ProbeAdvertisement.h"
#include "gui/cloud/records/AnnotationBundle.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/cloud/records/Protocol.h"
#include "gui/cloud/records/Reviewer.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/cloud/records/UserPictureLink.h"
#include "gui/dicom/WorklistFields.h"
#include "gui/imageutilities/Files.h"
#include "gui/process/overlay/Svg.h"
#include "gui/usersettings/Settings.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcostrmb.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QDate>
#include <QJsonDocument>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace qov;
using comm::BleCmd;
using comm::BleInfo;

// Builds inputs byte by byte in the layout that the matching fuzz target takes apart, usually a
// few selector bytes followed by the payload. The seed functions pass their bytes to write with a
// target folder and a seed name; the boot packages instead go to disk through the zip writer. main
// fills this path and sourceRoot from its arguments before it calls them, and beyond these two
// paths they share no state, so their order is free. Multi-byte fields built by shifting go out
// low byte first, whatever the host's byte order.
std::filesystem::path root;
/// The project's source folder, for fixture files.
std::filesystem::path sourceRoot;

// Names must differ within a target, because opening the file again replaces what it held. Binary
// mode keeps newline bytes in the seeds as they are on every platform.
void write(const std::string& target, const std::string& name, const QByteArray& bytes) {
    const std::filesystem::path folder = root / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(bytes.constData(), bytes.size());
}

// Bluetooth channel: packets as the devices build them, the first byte picking chunk sizes.

QByteArray packet(BleCmd cmd, BleInfo info, const std::string& payload = {}) {
    // sendCommand builds the packet and passes it to a writer callback. The callback here sends
    // nothing: it copies the bytes out, and a later call would replace those of an earlier one.
    comm::BleFramer framer;
    QByteArray bytes;
    bluetooth::sendCommand(
        framer,
        [&bytes](const QByteArray& b) {
            bytes = b;
            return true;
        },
        cmd, info, payload);
    return bytes;
}

// Builds the packet directly on the framer because a notice carries its value in a field of its
// own, with no payload, and packet has no parameter for that.
QByteArray notice(BleCmd cmd, std::uint8_t value) {
    comm::BleFramer framer;
    framer.build(cmd, BleInfo::none, value, nullptr, 0);
    QByteArray bytes;
    bluetooth::writePacket(framer, [&bytes](const QByteArray& b) {
        bytes = b;
        return true;
    });
    return bytes;
}

// The result can contain zero bytes, so it stays a std::string, whose length travels with it into
// packet. The key comes from the shared header, as a reader with a different key could not recover
// the text.
std::string encrypted(const std::string& plain) {
    return ssl::aesEncrypt(plain, fuzz::channelKey);
}

void bluetoothSeeds() {
    QByteArray scanner(1, '\x00');
    scanner += notice(BleCmd::booted, 0) + notice(BleCmd::version, 3);
    // Requests carry no payload, so these packets differ just in the item they ask for.
    for (BleInfo item : {BleInfo::publicKeyApp, BleInfo::time, BleInfo::user, BleInfo::localCert,
                         BleInfo::publicKeyHash, BleInfo::syncSettings}) {
        scanner += packet(BleCmd::request, item);
    }
    scanner += packet(BleCmd::response, BleInfo::aesKey, std::string(512, '\x5A'));
    // The network info is encrypted, while the ssid and the log text further down go out plain, so
    // one stream mixes both kinds of payload.
    scanner += packet(BleCmd::response, BleInfo::networkInfo,
                      encrypted("W,ward,10.0.0.9,secret,6,5000,5828,0,aa:bb:cc\nward,home\nend"));
    // The length is given explicitly for binary payloads, as a string built from a bare literal
    // would end at the first zero byte.
    scanner += packet(BleCmd::response, BleInfo::batteryVoltage, std::string("\x10\x0e", 2));
    scanner += packet(BleCmd::response, BleInfo::voltVpp, std::string("\xf4\x01", 2));
    scanner += packet(BleCmd::response, BleInfo::sshPass, "secret");
    scanner += packet(BleCmd::response, BleInfo::ssid, "ward");
    scanner += packet(BleCmd::response, BleInfo::log, "log text");
    scanner += packet(BleCmd::response, BleInfo::advName, "QOV 1234");
    scanner += packet(BleCmd::response, BleInfo::countryCode, "DE");
    scanner += packet(BleCmd::response, BleInfo::listenPolicy, std::string(1, '\x02'));
    scanner += notice(BleCmd::auth, 2) + notice(BleCmd::error, 5) + notice(BleCmd::lowBattery, 0) +
               notice(BleCmd::tooHot, 0) + notice(BleCmd::shutdown, 0) +
               notice(BleCmd::printImage, 0);
    write("ble_channel", "scanner", scanner);
    // Replaces just the leading byte, so this seed has the same packets as the one before and
    // differs in how the stream is cut into chunks.
    scanner[0] = '\x7f';
    write("ble_channel", "scanner-chunked", scanner);

    QByteArray cast(1, '\x21');
    cast += packet(BleCmd::request, BleInfo::publicKeyApp);
    cast += packet(BleCmd::response, BleInfo::fwRev, encrypted("3.1.0,1.4.2,2.4.2"));
    cast += packet(BleCmd::response, BleInfo::networkInfo, encrypted("HomeNet,Clinic"));
    cast += packet(BleCmd::networkReconfig, BleInfo::ssid, encrypted("Clinic"));
    cast += packet(BleCmd::notify, BleInfo::networkInfo, encrypted("HomeNet"));
    write("ble_channel", "cast", cast);

    // A packet longer than a packet can hold, then a short one.
    QByteArray longer(1, '\x03');
    // The header is written by hand, with its last two bytes giving the payload length low byte
    // first: b8 0b is 0x0bb8, or 3000, the number of bytes that follow. The explicit 6 is needed
    // because the header contains a zero byte.
    longer += QByteArray("\x2d\x02\x10\x00\xb8\x0b", 6) + QByteArray(3000, 'x');
    // Gives the reader an ordinary packet to find once it is past the long one.
    longer += notice(BleCmd::booted, 0);
    write("ble_channel", "too-long", longer);
}

// Advertisements: address, name line, RSSI, manufacturer data, then one characteristic value.

QByteArray advert(const QByteArray& name, quint16 company, const QByteArray& data,
                  quint16 characteristic, const QByteArray& value) {
    // The order of the fields must match the reads in the advert target, which has no markers to
    // find its place again. It shifts the address in from the first byte, so these six give
    // 00:11:22:33:44:77.
    QByteArray bytes("\x00\x11\x22\x33\x44\x77", 6);
    // The newline ends the name for the reader, so a name that contains one would push its
    // remainder into the signal strength and the fields behind it.
    bytes += name + '\n';
    bytes += QByteArray("\xc4\xff", 2); // -60 dBm
    // One manufacturer entry follows. The target takes this byte modulo 4, so 4 would mean none.
    bytes += char(1);
    bytes += char(company & 0xFF);
    bytes += char(company >> 8);
    // The target takes the size modulo 32, so data may have at most 31 bytes. With 32 it would
    // read no data and take the first two of those bytes as the characteristic.
    bytes += char(data.size());
    bytes += data;
    bytes += char(characteristic & 0xFF);
    bytes += char(characteristic >> 8);
    // The value needs no length, as the target takes whatever is left of the input.
    return bytes + value;
}

// The target offers a value to the battery and temperature readers whatever its characteristic is;
// the identifier matters just to the device information reader. Each seed therefore reaches
// several readers, not just the one its characteristic belongs to.
void advertisementSeeds() {
    const quint16 company = bluetooth::scannerCompanyId;
    write("advert", "scanner",
          advert("QOV 1234", company, QByteArray("\x50\x20\x4a\x04\x01\x02\x03\x04", 8), 0x2A19,
                 QByteArray(1, '\x50')));
    // Has a scanner's name but data under another company's identifier, so the name and the
    // manufacturer data disagree.
    write("advert", "scanner-other-company",
          advert("QOV 99", 0x004C, QByteArray("\xc8\xc8\xff", 3), 0x2A1E,
                 QByteArray("\x00\x01\x2c\x00\x30", 5)));
    write("advert", "pedal",
          advert("BT200S Foot Pedal 1234", 0x0001, QByteArray(), 0x2A29, "Maker\0junk"));
    write("advert", "cast", advert("QVCAST-7", 0x0002, QByteArray("\x01", 1), 0x2A26, "1.0"));
}

// Network reports: the texts of the scripted scanner and of the report's tests, written as
// the report's own request builders write their fields.

void networkReportSeeds() {
    // The reports differ in their number of fields and in the lines that follow: the second has
    // extra fields and two more lines, the last stops after four fields. The fourth has no
    // comma-separated fields in its first line at all.
    const char* reports[] = {
        "W,ward,10.0.0.9,secret,6,5000,5828,0,aa:bb:cc",
        "W,ward,10.0.0.9,pw,6,5000,5828,2,aa:bb,x,y\nn1,n2\nlast",
        "P,DIRECT-x,192.168.49.1,pw,pref5,5001,5829,1",
        "QOV-NO-NETWORK\nhome,ward",
        "W,ward,10.0.0.9,pw\nn1,n2",
    };
    // The position in the list becomes the file name, report-0 to report-4, so a report inserted
    // in the middle renames those behind it.
    int n = 0;
    for (const char* report : reports) {
        write("network_report", "report-" + std::to_string(n++), report);
    }
    // Goes to the same target as the reports, so the reader also meets text in the form of a
    // request.
    write("network_report", "request", probe::networkRequest("ward", "pass word").toUtf8());
}

// Scanner frames: grey gradients in both frame types, encoded as the application encodes
// them, behind the mode byte (bit 0 PNG, bits 1-2 the pool: none, given size, header's size).

QByteArray frameFile(int width, int height, CompressionType type, int quality) {
    // One byte per pixel with no padding between rows: 24 by 16 gives 384 samples.
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The remainder keeps values within 0 to 250, so the cast loses nothing. Sample 35 is 245
        // and sample 36 is 252 % 251 = 1, so the ramp restarts slightly shifted and neighbouring
        // rows differ.
        samples[i] = static_cast<std::uint8_t>(i * 7 % 251);
    }
    const DataBlock file =
        imageutilities::encodeImage(samples.data(), width, height, quality, type);
    // Copies the encoded bytes, which belong to the local block and would be gone after the
    // return.
    return QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<int>(file.size()));
}

void frameSeeds() {
    const QByteArray jpeg = frameFile(24, 16, CompressionType::jpeg, 80);
    const QByteArray png = frameFile(24, 16, CompressionType::png, -1);
    write("frame", "jpeg", QByteArray(1, '\x00') + jpeg);
    // Mode 4 has bit 0 clear for JPEG and 2 in bits 1 and 2, which takes the pool's size from the
    // file's header.
    write("frame", "jpeg-pool", QByteArray(1, '\x04') + jpeg);
    // Mode 2 puts 1 in the pool bits, so a size must follow the mode byte. 18 00 10 00 is 24 by
    // 16, low byte first, the size the picture was encoded with.
    write("frame", "jpeg-given-pool", QByteArray("\x02\x18\x00\x10\x00", 5) + jpeg);
    write("frame", "png", QByteArray(1, '\x01') + png);
    // The same given size with bit 0 set as well: 3 is PNG plus pool choice 1.
    write("frame", "png-given-pool", QByteArray("\x03\x18\x00\x10\x00", 5) + png);
    // A tall, narrow picture at a very low quality, so both the shape and the compression differ
    // from the other JPEG seeds.
    write("frame", "jpeg-low", QByteArray(1, '\x00') + frameFile(8, 40, CompressionType::jpeg, 5));
}

// Stored frames: mode (compression, bit 2 decode), the described size, the file.

QByteArray description(std::uint8_t mode, std::uint32_t width, std::uint32_t height,
                       std::uint32_t sampleSize) {
    // Makes 13 bytes in front of the file: the mode, then width, height and sample size with four
    // bytes each.
    QByteArray bytes(1, char(mode));
    for (const std::uint32_t value : {width, height, sampleSize}) {
        // Low byte first: a width of 24 becomes 18 00 00 00.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += char((value >> shift) & 0xFF);
        }
    }
    return bytes;
}

void storedFrameSeeds() {
    const QByteArray jpeg = frameFile(24, 16, CompressionType::jpeg, 80);
    const QByteArray png = frameFile(24, 16, CompressionType::png, -1);
    // Compression 1 with the decode bit gives mode 5; the next seed has the same file and size
    // without that bit.
    write("stored_frame", "jpeg-decoded", description(1 | 4, 24, 16, 1) + jpeg);
    write("stored_frame", "jpeg-as-stored", description(1, 24, 16, 1) + jpeg);
    write("stored_frame", "png-decoded", description(2 | 4, 24, 16, 1) + png);
    // Width and height are swapped against the encoded picture. The number of pixels is 384 either
    // way, so comparing byte counts alone would not show the mismatch.
    write("stored_frame", "png-other-size", description(2 | 4, 16, 24, 1) + png);
    // Exactly the described amount: 8 * 4 samples of 2 bytes are 64 bytes.
    write("stored_frame", "raw", description(0, 8, 4, 2) + QByteArray(64, '\x11'));
    // Four bytes fewer than the 64 described, this time with the decode bit set.
    write("stored_frame", "raw-short", description(4, 8, 4, 2) + QByteArray(60, '\x11'));
}

// Cloud replies: network error index, status kind (1: a number) and value, the secrets of
// the transfer one per line, then the bodies of the cloud link's tests.

QByteArray reply(std::uint8_t error, std::uint16_t status, const QByteArrayList& secrets,
                 const QByteArray& body) {
    // The body goes last and without a length, so everything in front of it must be counted or
    // ended by a newline.
    QByteArray bytes(1, char(error));
    bytes += char(1);
    // Low byte first: status 500 is 0x01f4 and goes out as f4 01.
    bytes += char(status & 0xFF);
    bytes += char(status >> 8);
    // The count is one byte and tells the reader how many lines to take before the body starts, so
    // a secret must not contain a newline itself.
    bytes += char(secrets.size());
    for (const QByteArray& secret : secrets) {
        bytes += secret + '\n';
    }
    return bytes + body;
}

void cloudReplySeeds() {
    write("cloud_reply", "logged",
          reply(10, 500, {}, R"({"logged":true,"saved":false,"message":"M","trace":"T"})"));
    write("cloud_reply", "saved", reply(9, 400, {}, R"({"logged":false,"saved":true})"));
    write("cloud_reply", "no-flag", reply(10, 500, {}, R"({"message":"only"})"));
    write("cloud_reply", "html", reply(0, 302, {}, "<html>broken</html>"));
    write("cloud_reply", "forbidden", reply(6, 403, {}, R"({"logged":true,"saved":false})"));
    // The three listed secrets also occur in the body, each in its own element, so the code that
    // gets them meets them in the reply text.
    write("cloud_reply", "s3",
          reply(6, 403, {"c2lnbmF0dXJlMTIz", "AKIDEXAMPLE/20240101/s3", "cG9saWN5LWRvY3VtZW50"},
                "<Error><Code>SignatureDoesNotMatch</Code><SignatureProvided>c2lnbmF0dXJlMTIz"
                "</SignatureProvided><StringToSign>cG9saWN5LWRvY3VtZW50</StringToSign>"
                "<AWSAccessKeyId>AKIDEXAMPLE/20240101/s3</AWSAccessKeyId></Error>"));
    // A two-byte UTF-8 character follows 1100 plain bytes, so the body is longer in bytes than in
    // characters, and a cut after byte 1101 would split that character.
    write("cloud_reply", "long", reply(11, 500, {}, QByteArray(1100, 'a') + "\xc3\xa9tail"));
}

// Worklist answers: the transfer syntax index, then the dataset in it. Built with the
// query's own key list, filled as the worklist tests fill their items.

QByteArray datasetBytes(DcmDataset& dataset, E_TransferSyntax syntax) {
    // Converts the dataset to the wanted syntax before its length is calculated and it is written.
    dataset.chooseRepresentation(syntax, nullptr);
    // write is called once and not resumed, so the whole dataset has to fit into the buffer; the
    // extra 4096 bytes are headroom above the calculated length.
    std::vector<char> buffer(dataset.calcElementLength(syntax, EET_ExplicitLength) + 4096);
    DcmOutputBufferStream out(buffer.data(), static_cast<offile_off_t>(buffer.size()));
    // DCMTK keeps the progress of a write inside the dataset. This resets it, which lets
    // worklistSeeds encode the same item several times.
    dataset.transferInit();
    const OFCondition written = dataset.write(out, syntax, EET_ExplicitLength, nullptr);
    dataset.transferEnd();
    // Checked after transferEnd, so the dataset is left in order even on failure. Nothing catches
    // the exception, so a failed write ends the program instead of leaving a cut seed.
    if (written.bad()) {
        throw std::runtime_error(std::string("Cannot write a worklist seed: ") + written.text());
    }
    void* bytes = nullptr;
    offile_off_t length = 0;
    // Yields a pointer into the local buffer, not a copy, so the bytes must be copied into the
    // result before the function returns.
    out.flushBuffer(bytes, length);
    return QByteArray(static_cast<const char*>(bytes), static_cast<int>(length));
}

void worklistSeeds() {
    DcmDataset item;
    // Sets up the query's keys first; the values inserted below then replace the ones it left for
    // the same tags.
    dicom::fillWorklistQuery(item, QDate(2026, 3, 1), QStringLiteral("US"));
    item.putAndInsertString(DCM_PatientName, "Doe^Jane^Q");
    item.putAndInsertString(DCM_PatientID, "P1");
    item.putAndInsertString(DCM_PatientBirthDate, "19800214");
    item.putAndInsertString(DCM_PatientSex, "F");
    item.putAndInsertString(DCM_AccessionNumber, "A-17");
    DcmItem* step = nullptr;
    // Returns the first item of the sequence and creates it if there is none. The item belongs to
    // the dataset, so step must not be deleted.
    item.findOrCreateSequenceItem(DCM_ScheduledProcedureStepSequence, step);
    step->putAndInsertString(DCM_ScheduledStationAETitle, "TESTSCU");
    step->putAndInsertString(DCM_ScheduledProcedureStepStartTime, "093000.00");
    const E_TransferSyntax syntaxes[] = {EXS_LittleEndianImplicit, EXS_LittleEndianExplicit,
                                         EXS_BigEndianExplicit};
    // The index is both the name and the leading byte, so the order of the array is part of the
    // format: 0 for implicit little endian, 1 for explicit little endian, 2 for explicit big
    // endian.
    for (int i = 0; i < 3; ++i) {
        write("worklist", "item-" + std::to_string(i),
              QByteArray(1, char(i)) + datasetBytes(item, syntaxes[i]));
    }

    // Has no scheduled step sequence, so a reader has to cope with fields that are absent, not
    // just empty.
    DcmDataset flat;
    flat.putAndInsertString(DCM_PatientName, "Roe^Richard");
    flat.putAndInsertString(DCM_PatientSex, "M");
    write("worklist", "no-step", QByteArray(1, '\x01') + datasetBytes(flat, syntaxes[1]));

    DcmDataset escaped;
    escaped.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
    // ESC $ B switches to two-byte characters, and ESC ( B switches back before each separator.
    // Between them, a byte that looks like ^ can be half of a character, as in "$^" in the last
    // group, so the name can't be split without following the escapes.
    escaped.putAndInsertString(DCM_PatientName, "Yamada^Tarou=\033$B;3ED\033(B^\033$BB@O:\033(B="
                                                "\033$B$d$^$@\033(B^\033$B$?$m$&\033(B");
    write("worklist", "iso2022", QByteArray(1, '\x01') + datasetBytes(escaped, syntaxes[1]));
}

// Stored records: the type index, then the record as the cache stores it, from the texts
// of the cached records' tests; and the settings row's record written compact.

template <class R>
QByteArray storedOf(const char* json) {
    // The text is read into the record and written again, so the seed has the form toStored gives
    // it, not the text passed in. Text that isn't a JSON object counts as an empty one.
    return cloud::toStored(
        std::make_shared<const R>(cloud::fromJson<R>(QJsonDocument::fromJson(json).object())));
}

template <class R>
QByteArray storedListOf(const char* json) {
    // The text must be a JSON array here; any other kind gives an empty list without an error.
    return cloud::toStored(std::make_shared<const std::vector<R>>(
        cloud::listFromJson<R>(QJsonDocument::fromJson(json).array())));
}

void storedRecordSeeds() {
    // Includes an empty role beside a full one, a negative interval, and a feature without the
    // enabled list that the other one has.
    const QByteArray user = storedOf<cloud::UserInfo>(
        R"({"id":42,"email":"x@y.z","first_name":"","is_staff":false,"institutionroles":[{},)"
        R"({"allow_custom_reviewer":true,"allow_local_export":false,"allow_operator_id":true,)"
        R"("can_upload_exam":false,"has_live":true,"id":3,"mandatory_fields":["patient id"],)"
        R"("purge_interval_sec":-5}],"features":[{"category":"live","enabled":["a","b"],)"
        R"("crt":"c"},{"category":"empty"}]})");
    const QByteArray probes = storedListOf<cloud::ProbeInfo>(
        R"([{"id":1,"name":"p","institution":2,"device":{"id":3,"model":"m","serial":"S"}}])");
    // The institutions are negative in one reviewer and the largest 32-bit signed number in the
    // other, and one id is zero.
    const QByteArray reviewers = storedListOf<cloud::Reviewer>(
        R"([{"id":41,"name":"a","institution":-41,"type":"user"},)"
        R"({"id":0,"name":"b","institution":2147483647,"type":"group"}])");
    const QByteArray servers = storedListOf<cloud::DicomServer>(
        R"([{"id":1,"institution":2,"ip_address":"h","port":"104","application_entity":"AE",)"
        R"("server_type":"storage"}])");
    const QByteArray bundles = storedListOf<cloud::AnnotationBundle>(
        R"([{"institution":1,"exam_type":"e","categories":[{"title":"t","linked":false}]}])");
    const QByteArray protocols = storedListOf<cloud::Protocol>(
        R"([{"exam_type":"abdomen","institution":1,"labels":["liver","kidney"],"prefix":"A"},)"
        R"({"exam_type":"lung","institution":2,"prefix":""}])");
    const QByteArray picture = storedOf<cloud::UserPictureLink>(R"({"id":4,"url":"https://x"})");
    // Read and written once like the other records, so the seed has the names and layout of the
    // record's own writer.
    const QByteArray settings =
        QJsonDocument(
            json::writeRecord(
                json::readRecord<user::Settings>(
                    QJsonDocument::fromJson(
                        R"({"probe usage":[{"probe serial":"S1","used":"2019-05-17T14:03:09.123+02:00"},)"
                        R"({"probe model":"C3","probe serial":"S2","used":"2019-05-17T14:03:09.123+02:00"}],)"
                        R"("workflow usage":[{"application id":"app","probe model":"C3",)"
                        R"("used":"2019-05-17T14:03:09.123+02:00",)"
                        R"("workflow id":"{6f1c7d4e-2a3b-4c5d-8e9f-0a1b2c3d4e5f}"}],)"
                        R"("needle usage":[{"needle type":"ulvo091220","used":"2019-05-17T14:03:09.123+02:00"}],)"
                        R"("recent live calls":[{"dateTime":"2019-05-17T12:03:09.123Z","recipient":"ana"}],)"
                        R"("live settings":{"hipaaWarningAccepted":true,"maxCallHistory":7}})")
                        .object()),
                json::WriteStyle::compact))
            .toJson(QJsonDocument::Compact);
    // The position in this array is the type byte of the seed, so entries must keep their order,
    // and the repeated ones put the same text under a second type. The last two cut a single
    // record out of a list's text: for "[{a},{b}]" the first } is at index 3, and mid(1, 3) gives
    // "{a}". Probes has one element, so dropping the outer brackets is enough there.
    const QByteArray texts[] = {user,
                                probes,
                                reviewers,
                                servers,
                                bundles,
                                protocols,
                                picture,
                                settings,
                                settings,
                                user,
                                probes.mid(1, probes.size() - 2),
                                reviewers.mid(1, reviewers.indexOf('}'))};
    char kind = 0;
    for (const QByteArray& text : texts) {
        write("stored_record", "kind-" + std::to_string(int(kind)), QByteArray(1, kind) + text);
        ++kind;
    }
}

// Protocol progress: the step count, the steps, the prefix, then capture labels as the
// checklist writes them ("<prefix><pass> <step>").

void protocolSeeds() {
    // The first byte announces two steps, so the third line is the prefix A and the rest are
    // labels. They cover a repeated step, passes 99 and 0, and a label without the prefix.
    write("protocol", "abdomen",
          "\x02liver\nkidney\nA\nA1 liver\nA1 kidney\nA2 liver\nA99 liver\nOther\nA0 liver");
    // The prefix consists of pattern characters, so it matches these labels literally just when it
    // is escaped. The last label has two spaces before the step.
    write("protocol", "pattern-prefix", "\x01lung\n(.*)+\n(.*)+1 lung\n(.*)+2  lung");
    // The two newlines in a row are an empty prefix line, so the labels begin directly with the
    // pass number.
    write("protocol", "empty-prefix", "\x01view\n\n1 view\n2 view\n3 view");
}

// Pictograms: the flip and recolour byte, the rotation byte, then the drawings of the capture
// pictures' tests, read as those read them, and one with the SVG features pictograms use.

void pictogramSeeds() {
    // Reads from the source folder named on the command line, so this depends on the fixtures
    // being at these paths.
    const std::filesystem::path fixtures = sourceRoot / "libraries/gui/process/tests/fixtures";
    const std::pair<const char*, std::filesystem::path> drawings[] = {
        {"breast", fixtures / "pictograms/breast_depth_left.svg"},
        {"crlf", fixtures / "pictograms/crlf_lines.svg"},
        {"orientation", fixtures / "orientation_marker.svg"},
        {"probe", fixtures / "probe_marker.svg"},
    };
    // Counts up with the drawings, so the four get the option bytes 0 to 3, all with the rotation
    // byte 30.
    char options = 0;
    for (const auto& [name, path] : drawings) {
        const QString text = svg::readSvgFile(QString::fromStdString(path.string()));
        write("pictogram", name, QByteArray(1, options++) + char(30) + text.toUtf8());
    }
    // Written inline with both leading bytes in one literal. It combines a gradient, a shape
    // reused through a link, colours given in a style attribute and as attributes, and text.
    write("pictogram", "features",
          QByteArray("\x83\xf0") +
              "<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 64 32\">"
              "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#fff\"/>"
              "</linearGradient><path id=\"p\" d=\"M0 0 L10 10 Z\"/></defs>"
              "<g style=\"stroke:rgb(1,2,3);fill:#00ff00\"><use xlink:href=\"#p\"/>"
              "<circle cx=\"8\" cy=\"8\" r=\"4\" fill=\"url(#g)\"/>"
              "<text x=\"2\" y=\"20\" font-size=\"8\">L</text></g></svg>");
}

// Boot packages: archives made by the project's zip writer with a VERSION entry (short, or
// longer than the version limit) beside another entry, or without one.

void bootVersionSeeds() {
    // Lies beside the boot_version folder, not in it, so the loose files are not taken for seeds
    // while they exist.
    const std::filesystem::path folder = root / "boot_version-files";
    std::filesystem::create_directories(folder);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before pack reads the file.
    const auto file = [&folder](const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    file("VERSION", "1.4.2-build.17");
    file("boot.bin", std::string(600, '\x7f'));
    file("LONG", std::string(5000, 'v'));
    // Makes the seed's folder itself, since these archives don't go through write. Entries are
    // named relative to the working folder, so an archive shows plain names such as VERSION.
    const auto pack = [&folder](const std::string& name, const std::vector<std::string>& entries) {
        const std::filesystem::path archive = root / "boot_version" / name;
        std::filesystem::create_directories(archive.parent_path());
        zip::compress(entries, folder.string(), archive.string(), {});
    };
    pack("package", {"VERSION", "boot.bin"});
    pack("no-version", {"boot.bin"});
    // Replaces the short VERSION with the 5000-byte one, so the first package has to be packed
    // before this.
    std::filesystem::rename(folder / "LONG", folder / "VERSION");
    // VERSION comes second here but first in the ordinary package, so both positions in an archive
    // occur.
    pack("long-version", {"boot.bin", "VERSION"});
    std::filesystem::remove_all(folder);
}

} // namespace

int main(int argc, char** argv) {
    // The program name counts as an argument, so 3 means exactly the two folders.
    if (argc != 3) {
        std::cerr << "usage: fuzz_app_seeds <corpus root> <source folder>\n";
        return 2;
    }
    root = argv[1];
    sourceRoot = argv[2];
    bluetoothSeeds();
    advertisementSeeds();
    networkReportSeeds();
    frameSeeds();
    storedFrameSeeds();
    cloudReplySeeds();
    worklistSeeds();
    storedRecordSeeds();
    protocolSeeds();
    pictogramSeeds();
    bootVersionSeeds();
    return 0;
}
