#pragma once

#include <QString>

#include <memory>

namespace qov::cloud {

/// The signed authorisation of one S3 form upload. Its fields are secrets of the transfer:
/// they are sent, never logged.
struct S3Info {
    QString url;
    QString date;
    QString credential;
    QString algorithm;
    QString signature;
    QString key;
    QString policy;
};

using S3InfoPtr = std::shared_ptr<const S3Info>;

} // namespace qov::cloud
