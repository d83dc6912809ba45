#pragma once

#include "core/meta/Fields.h"
#include "core/meta/Record.h"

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

inline auto qovFields(const S3Info*) {
    using namespace meta;
    return fields(field("url", &S3Info::url).required(), field("date", &S3Info::date).required(),
                  field("credential", &S3Info::credential).required(),
                  field("algorithm", &S3Info::algorithm).required(),
                  field("signature", &S3Info::signature).required(),
                  field("key", &S3Info::key).required(),
                  field("policy", &S3Info::policy).required());
}

using S3InfoPtr = std::shared_ptr<const S3Info>;

} // namespace qov::cloud
