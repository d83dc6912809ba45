/*
 * Returns the build's version constants as numbers and texts. The composed texts are joined from
 * literals at compile time, so they need no memory of their own and stay valid for the whole run.
 */
#include "core/util/Version.h"

#include "core/util/BuildInfo.h"

// The second level is needed because # does not expand its argument: used directly, it would give
// the macro's name instead of its number.
#define QOV_STRINGIFY_IMPL(x) #x
#define QOV_STRINGIFY(x) QOV_STRINGIFY_IMPL(x)
#define QOV_BUILD_VERSION_TEXT                                                                     \
    QOV_STRINGIFY(QOV_BUILD_VERSION_MAJOR)                                                         \
    "." QOV_STRINGIFY(QOV_BUILD_VERSION_MINOR) "." QOV_STRINGIFY(QOV_BUILD_VERSION_PATCH)

namespace qov::version {

int major() {
    return QOV_BUILD_VERSION_MAJOR;
}
int minor() {
    return QOV_BUILD_VERSION_MINOR;
}
int patch() {
    return QOV_BUILD_VERSION_PATCH;
}
const char* build() {
    return QOV_BUILD_NUMBER;
}
const char* versionText() {
    return QOV_BUILD_VERSION_TEXT;
}
const char* fullVersion() {
    // Joining by adjacency compiles only while the build number and short commit macros are string
    // literals.
    return QOV_BUILD_VERSION_TEXT "-" QOV_BUILD_NUMBER "+" QOV_BUILD_SHORT_COMMIT;
}
const char* shortCommit() {
    return QOV_BUILD_SHORT_COMMIT;
}
const char* commitId() {
    return QOV_BUILD_COMMIT_ID;
}
const char* year() {
    return QOV_BUILD_YEAR;
}

} // namespace qov::version
