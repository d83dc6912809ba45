#pragma once

// The regions to which the cloud can send uploaded data, by name.

#include <QString>

#include <map>
#include <memory>
#include <string>

namespace qov::cloud {

struct DataUploadRegion {
    std::map<std::string, QString> regions;
};

using DataUploadRegionPtr = std::shared_ptr<const DataUploadRegion>;

} // namespace qov::cloud
