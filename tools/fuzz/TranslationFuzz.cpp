// libFuzzer entry for a downloaded translation table: the input is the table's bytes. As the
// application loads a table, only one that passes the structure check reaches the
// translator, which is then asked for the texts the application asks for (plain, in a
// context of its own, and with a count for plural rules).

#include "gui/translation/TableCheck.h"

#include <QString>
#include <QTranslator>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!qov::translation::isSoundTable(data, size)) {
        return 0;
    }
    QTranslator translator;
    if (!translator.load(data, static_cast<int>(size))) {
        return 0;
    }
    (void)translator.isEmpty();
    (void)translator.language();
    (void)translator.translate("Translation_Table_Language_Code", "lang");
    (void)translator.translate("FootPedalConnect", "FootPedal");
    (void)translator.translate("Context", "Source", "comment");
    for (const int n : {0, 1, 2, 5, 11, 21, 101}) {
        (void)translator.translate("Context", "%n item(s)", nullptr, n);
    }
    return 0;
}
