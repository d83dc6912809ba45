/*
 * Loads the built plugin file through QPluginLoader, as a host would, and checks its metadata, its
 * interface and how its object is replaced after deletion.
 */
#include "Session.h"
#include "plugin/VantelInterface.h"

#include <QJsonObject>
#include <QPluginLoader>
#include <QPointer>

#include <gtest/gtest.h>

namespace qov {
namespace {

TEST(Plugin, MetadataNamesTheClassAndInterface) {
    QPluginLoader loader(QOV_PLUGIN_FILE);
    const QJsonObject meta = loader.metaData();
    EXPECT_EQ(meta.value("IID").toString(), "org.quorvel.Vantel");
    EXPECT_EQ(meta.value("className").toString(), "Vantel");
    EXPECT_TRUE(meta.value("MetaData").toObject().isEmpty());
}

TEST(Plugin, HandsOutOneObjectWhileItLives) {
    QPluginLoader loader(QOV_PLUGIN_FILE);
    QObject* const first = loader.instance();
    ASSERT_TRUE(first) << loader.errorString().toStdString();
    // The meta object carries the qualified class name, while the metadata holds the bare one.
    EXPECT_EQ(first->metaObject()->className(), std::string("qov::Vantel"));
    EXPECT_EQ(first->qt_metacast("qov::Vantel"), first);
    auto* const plugin = qobject_cast<VantelInterface*>(first);
    ASSERT_TRUE(plugin);

    // Before initialise, connect answers at once.
    test::Receiver receiver;
    // No events run before the result is checked, so the answer has to come from inside this call.
    plugin->connect("127.0.0.1", 4000, &receiver, &test::Receiver::connected);
    ASSERT_EQ(receiver.calls.results.size(), 1u);
    EXPECT_EQ(receiver.calls.results[0].error,
              "Listener has not been initialized with a temporary directory");

    QPointer<QObject> guard(first);
    // The loader shares one root object; after its deletion instance() makes a new one.
    delete first;
    EXPECT_TRUE(guard.isNull());
    QObject* const second = loader.instance();
    ASSERT_TRUE(second);
    EXPECT_TRUE(qobject_cast<VantelInterface*>(second));
    delete second;
}

} // namespace
} // namespace qov
