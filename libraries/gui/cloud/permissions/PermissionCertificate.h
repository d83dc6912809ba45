#pragma once

#include <string>

namespace qov::cloud {

/// True when the first certificate of `certificatePem` is valid now, chains to one of the
/// certificates of `trustedPem` (and to nothing else; further certificates of the entry
/// serve only as intermediates), and its subject has exactly one organisation entry equal
/// to the message. False for an empty text and for anything that does not parse.
bool verifyPermissionCertificate(const std::string& trustedPem, const std::string& certificatePem,
                                 const std::string& message);

} // namespace qov::cloud
