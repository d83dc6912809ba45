#pragma once

// The application's access to the parameter contexts: one collection holder per context,
// contexts built from a context list, listeners attached by method name, and the change
// function of every collection it makes, which turns the change reports of an assignments
// object into one deferred update on the thread of the function queue.

#include "core/parameter/Collection.h"
#include "core/parameter/ContextInfo.h"
#include "core/thread/FunctionQueue.h"
#include "gui/parameter/CollectionHolder.h"
#include "gui/parameter/ContextQt.h"

#include <QObject>
#include <QSizeF>

#include <map>
#include <memory>
#include <vector>

namespace qov {

class ParameterProvider : public QObject {
    Q_OBJECT
public:
    ParameterProvider(const QSizeF& displaySize, std::shared_ptr<FunctionQueue> queue,
                      QObject* parent = nullptr);
    ~ParameterProvider() override;

    /// A later entry for a context replaces an earlier one; affects later builds only.
    void setContexts(std::vector<parameter::ContextInfo> list);
    /// Gives the context's holder a new collection and new transforms, and returns it.
    /// Throws for a context without an entry or a transform kind that makes nothing.
    CollectionHolder* buildContext(parameter::Context context);
    /// Made on first use, with the view-port transform except for "review video".
    CollectionHolder* holder(parameter::Context context);
    /// Null without a holder or collection; makes nothing.
    parameter::Collection* collection(parameter::Context context) const;

    /// Calls the listener's newParameters with the context's current collection (empty
    /// before the context is built), then with each later one.
    Q_INVOKABLE void newListener(qov::parameter::ContextQt::Enum contextType, QObject* listener);

private:
    QSizeF displaySize_;
    std::shared_ptr<FunctionQueue> queue_;
    parameter::Collection::Updater changeFunction_;
    std::map<parameter::Context, std::unique_ptr<std::vector<parameter::TransformInfo>>> contexts_;
    std::map<parameter::Context, CollectionHolder*> holders_;
};

} // namespace qov
