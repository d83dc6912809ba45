// The demo host: loads the plugin the way a host application does, follows a scanner
// (the loopback scanner peer), renders every image set into a framebuffer object and
// writes the first frames as PNG files. Every wait has a limit; running out of time, or
// any failure, ends the program with a non-zero status.

#include "plugin/VantelInterface.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPluginLoader>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int exitFailure = 1;
constexpr int exitTimeout = 3;

// The outcome of one plugin request. `port` is filled in by onConnected alone; onResult leaves it
// at 0.
struct Result {
    bool ok = false;
    int port = 0;
    QString error;
};

/// The host's side: receives the plugin's callbacks (on this thread) and renders.
class Host : public QObject {
public:
    Host(qov::VantelInterface& plugin, QSize size, QString outDir, int framesToSave)
        : plugin_(plugin), size_(size), outDir_(std::move(outDir)), framesToSave_(framesToSave) {}

    // Must succeed before the first frame is rendered. The framebuffer object is made last because
    // it needs the context to be current.
    bool setUpGl() {
        surface_.create();
        if (!context_.create() || !context_.makeCurrent(&surface_)) {
            return false;
        }
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(size_);
        return fbo_->isValid();
    }

    static void onResult(QObject* o, bool ok, const QString& error) {
        static_cast<Host*>(o)->result = Result{ok, 0, error};
    }
    static void onConnected(QObject* o, bool ok, std::int32_t port, const QString& error) {
        static_cast<Host*>(o)->result = Result{ok, port, error};
    }
    static void onImage(QObject* o) { static_cast<Host*>(o)->renderFrame(); }
    static void onFreeze(QObject*, bool frozen) {
        std::printf("scanner %s\n", frozen ? "frozen" : "imaging");
    }
    static void onLost(QObject* o) {
        std::printf("connection lost\n");
        static_cast<Host*>(o)->lost = true;
    }

    // Draws one announced image into the framebuffer object. `received` goes up on every call,
    // `rendered` only when the plugin really drew; main's wait watches `rendered` and `failed`.
    void renderFrame() {
        ++received;
        if (!fbo_) {
            return; // released: frames still in flight are not drawn
        }
        context_.makeCurrent(&surface_);
        fbo_->bind();
        QOpenGLFunctions* gl = context_.functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        // Render sets the viewport only when it draws: a sentinel viewport tells.
        gl->glViewport(0, 0, 1, 1);
        // An exception must not travel out through the plugin's callback into Qt's event loop. It
        // is counted instead, and the count ends main's wait.
        try {
            plugin_.render(&context_, {0, 0}, {size_.width(), size_.height()});
        } catch (const std::exception& e) {
            std::printf("render failed: %s\n", e.what());
            ++failed;
            return;
        }
        GLint viewport[4] = {};
        gl->glGetIntegerv(GL_VIEWPORT, viewport);
        // With main's 640 x 480 size the width read back is 640 if the plugin drew and still 1 if
        // it did not; in that case the image counts as received but not as rendered.
        if (viewport[2] != size_.width()) {
            return; // no probe or description yet
        }
        ++rendered;
        // `rendered` has already been raised, so the files start at frame-001.png; with 5 to save,
        // the sixth frame is rendered but not written.
        if (rendered <= framesToSave_) {
            const QString path =
                QDir(outDir_).filePath(QString::asprintf("frame-%03d.png", rendered));
            if (fbo_->toImage().save(path)) {
                std::printf("wrote %s\n", qPrintable(path));
            } else {
                std::printf("could not write %s\n", qPrintable(path));
                ++failed;
            }
        }
    }

    // The plugin's release and the end of the framebuffer object both have to happen while the
    // context is current. Afterwards `fbo_` is null, which makes renderFrame count late images
    // without drawing them.
    void release() {
        context_.makeCurrent(&surface_);
        plugin_.release();
        fbo_.reset();
        context_.doneCurrent();
    }

    // Empty while a request is pending; a callback fills it and main clears it before the next
    // request.
    std::optional<Result> result;
    int received = 0;
    int rendered = 0;
    int failed = 0;
    bool lost = false;

private:
    qov::VantelInterface& plugin_;
    QSize size_;
    QString outDir_;
    int framesToSave_;
    QOffscreenSurface surface_;
    QOpenGLContext context_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

/// Delivers events until `done` holds or `limitMs` pass.
bool waitFor(const std::function<bool()>& done, int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Each pass is capped at 50 ms, so a steady flow of events cannot keep the deadline from
        // being checked.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // progress stays visible if the host dies
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Follows a scanner through the plugin and saves frames.");
    parser.addHelpOption();
    const QCommandLineOption pluginOption("plugin", "The plugin file.", "file", QOV_DEFAULT_PLUGIN);
    const QCommandLineOption hostOption("host", "The scanner's address.", "address", "127.0.0.1");
    const QCommandLineOption portOption("port", "The scanner's command port.", "port");
    const QCommandLineOption dirOption(
        "identity", "Directory of the TLS identity (default: a new one).", "dir");
    const QCommandLineOption outOption("out", "Where the PNG frames go.", "dir", "demo-frames");
    const QCommandLineOption framesOption("frames", "Frames to render before stopping.", "n", "10");
    const QCommandLineOption saveOption("save", "Frames saved as PNG.", "n", "5");
    const QCommandLineOption timeoutOption("timeout", "Seconds each step may take.", "s", "30");
    parser.addOptions({pluginOption, hostOption, portOption, dirOption, outOption, framesOption,
                       saveOption, timeoutOption});
    parser.process(app);
    // Seconds to milliseconds: the default 30 gives 30000. Text that is not a number becomes 0.
    const int limitMs = parser.value(timeoutOption).toInt() * 1000;
    const int frames = parser.value(framesOption).toInt();

    QPluginLoader loader(parser.value(pluginOption));
    QObject* const object = loader.instance();
    // The cast of a null object is null too, so a failed load and a plugin without this interface
    // both end in the branch below.
    auto* const plugin = qobject_cast<qov::VantelInterface*>(object);
    if (plugin == nullptr) {
        std::printf("cannot load the plugin: %s\n", qPrintable(loader.errorString()));
        return exitFailure;
    }
    std::printf("loaded %s\n", object->metaObject()->className());

    QDir().mkpath(parser.value(outOption));
    Host host(*plugin, QSize(640, 480), parser.value(outOption), parser.value(saveOption).toInt());
    if (!host.setUpGl()) {
        std::printf("no OpenGL context (run under Xvfb with the xcb platform)\n");
        return exitFailure;
    }
    // Registered before connecting, so that no early image or loss goes unnoticed.
    plugin->setConnectionLostCallback(&host, &Host::onLost);
    plugin->setNewImageCallback(&host, &Host::onImage);
    plugin->setFreezeCallback(&host, &Host::onFreeze);

    QTemporaryDir temporary;
    const QString identity =
        parser.isSet(dirOption) ? parser.value(dirOption) : temporary.filePath("identity");
    // Waits for the pending request's callback and turns its outcome into an exit status, 0 on
    // success. `result` must be empty when the request is made, or an older outcome would be taken
    // for the new one.
    const auto step = [&](const char* what, int limit) -> int {
        if (!waitFor([&] { return host.result.has_value(); }, limit)) {
            std::printf("%s: timed out\n", what);
            return exitTimeout;
        }
        if (!host.result->ok) {
            std::printf("%s failed: %s\n", what, qPrintable(host.result->error));
            return exitFailure;
        }
        return 0;
    };

    // Making a new identity (a 4096-bit key) may take a while on a busy machine.
    plugin->initialize(identity, &host, &Host::onResult);
    if (const int status = step("initialise", 2 * limitMs)) {
        return status;
    }
    std::printf("identity ready in %s\n", qPrintable(identity));

    host.result.reset();
    plugin->connect(parser.value(hostOption), parser.value(portOption).toInt(), &host,
                    &Host::onConnected);
    if (const int status = step("connect", limitMs)) {
        return status;
    }
    std::printf("connected, image stream on port %d\n", host.result->port);

    // A lost connection or a failed frame ends the wait early and also makes `enough` true; the
    // check further down then reports it. Only running out of time makes it false.
    const bool enough =
        waitFor([&] { return host.rendered >= frames || host.lost || host.failed > 0; }, limitMs);

    // Images are switched off first, then the GL objects go, and only then is the connection
    // closed.
    plugin->setNewImageCallback(nullptr, nullptr);
    host.release();
    host.result.reset();
    plugin->disconnect(&host, &Host::onResult);
    const int disconnected = step("disconnect", limitMs);
    // With 12 received and 10 rendered this prints 2 lost: images that came before there was
    // anything to draw, failed renders and images after the release.
    std::printf("frames received %d, rendered %d, lost %d\n", host.received, host.rendered,
                host.received - host.rendered);
    // The plugin object goes while `host` still exists, since the loss and freeze callbacks
    // registered above still point there.
    delete object;
    if (!enough) {
        std::printf("fewer than %d frames rendered in time\n", frames);
        return exitTimeout;
    }
    if (host.lost || host.failed > 0) {
        return exitFailure;
    }
    return disconnected;
}
