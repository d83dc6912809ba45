/*
 * Carries string and number maps as vectors of key and value entry tables, because FlatBuffers has
 * no map type of its own. createEntries and readEntries do the walking; the lambdas here supply
 * the step that depends on the value type.
 */
#include "core/wire/detail/Common.h"

namespace qov::comm {

Offset<flatbuffers::Vector<Offset<fb::EntryString>>>
createMap(FlatBufferBuilder& fbb, const std::map<std::string, std::string>& map) {
    return createEntries<fb::EntryString>(
        fbb, map, [](FlatBufferBuilder& b, const std::string& key, const std::string& value) {
            // Both strings must be finished before the entry's table opens, because FlatBuffers
            // cannot nest objects under construction.
            const auto keyText = b.CreateString(key);
            const auto valueText = b.CreateString(value);
            fb::EntryStringBuilder entry(b);
            entry.add_value(valueText);
            entry.add_key(keyText);
            return entry.Finish();
        });
}

Offset<flatbuffers::Vector<Offset<fb::EntryDouble>>>
createMap(FlatBufferBuilder& fbb, const std::map<std::string, double>& map) {
    return createEntries<fb::EntryDouble>(
        fbb, map, [](FlatBufferBuilder& b, const std::string& key, double value) {
            const auto keyText = b.CreateString(key);
            fb::EntryDoubleBuilder entry(b);
            // A number equal to the schema default is normally omitted and reads back as that
            // default.
            entry.add_value(value);
            entry.add_key(keyText);
            return entry.Finish();
        });
}

void readMap(const flatbuffers::Vector<Offset<fb::EntryString>>* wire,
             std::map<std::string, std::string>& map) {
    // The lambda fills in only the value; the key is left to readEntries.
    readEntries(wire, map, [](const fb::EntryString& entry, std::string& value) {
        value = readText(entry.value());
    });
}

void readMap(const flatbuffers::Vector<Offset<fb::EntryDouble>>* wire,
             std::map<std::string, double>& map) {
    readEntries(wire, map,
                [](const fb::EntryDouble& entry, double& value) { value = entry.value(); });
}

} // namespace qov::comm
