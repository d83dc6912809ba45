#pragma once

/// What this build of the library is: fixed when it is built, quoted by the log files.
namespace qov::version {

int major();
int minor();
int patch();
/// The build number in decimal digits.
const char* build();
/// "major.minor.patch".
const char* versionText();
/// The version text, "-", the build number, "+", the short revision id.
const char* fullVersion();
/// The first 9 hexadecimal digits of the source revision id.
const char* shortCommit();
/// The full source revision id, 40 lower-case hexadecimal digits.
const char* commitId();
/// The release year, four digits.
const char* year();

} // namespace qov::version
