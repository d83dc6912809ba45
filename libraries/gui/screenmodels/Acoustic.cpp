/*
 * Looks up acoustic output values for a probe model and application and publishes them as four
 * texts. The constructor reads the whole table once, `applicationLoaded` selects one entry of it
 * as `current_`, and `findIndices` takes the largest value of each index over the active modes
 * from that entry. Until an entry is selected, `findIndices` publishes empty texts, so the
 * selection has to come first. Changes to the texts go through `publish`, which sets all four.
 */
#include "gui/screenmodels/Acoustic.h"

#include "core/log/Log.h"
#include "core/units/Conversion.h"
#include "core/units/QuantityException.h"

#include <yaml-cpp/yaml.h>

#include <QFile>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace qov::model {

namespace {

// std::optional: gcc's flow analysis misreads boost::optional<double> here.
using Max = std::optional<double>;

/// Takes the number when it is larger than the running maximum or there is none yet.
void raise(Max& running, const boost::optional<double>& number) {
    // A missing number leaves the maximum alone: 0.8, none, 1.1 gives 1.1. The result is none only
    // if no mode had a number.
    if (number && (!running || *number > *running)) {
        running = *number;
    }
}

QString text(const Max& value, bool display) {
    // Always two decimals, so 0.7 becomes "0.70". No value and a switched-off display both give an
    // empty text.
    return value && display ? QString::number(*value, 'f', 2) : QString();
}

/// The MI measured nearest to the image's depth at its frequency; none when the frequency is
/// not in the table or has no depths. A depth whose unit does not convert throws.
boost::optional<double> nearestMi(const acoustic::ModeIndexInfo& mode,
                                  const acoustic::ImageSettings& image) {
    for (const acoustic::FrequencyIndexInfo& f : mode.frequencies) {
        // Convertibility is tested first, so `compare` is reached only for units that can be
        // converted.
        if (!units::isConvertible(f.frequency.unit, image.frequency.unit) ||
            f.frequency.compare(image.frequency) != 0) {
            continue;
        }
        if (f.mi.empty()) {
            return boost::none;
        }
        const acoustic::MI* best = nullptr;
        double bestDifference = 0.0;
        for (const acoustic::MI& entry : f.mi) {
            const double difference =
                std::abs(entry.depth.valueIn(image.depth.unit) - image.depth.value);
            // Stops at the first depth that is farther away than the best so far, so the table's
            // depths must be in order. Ties go to the later entry: with 20, 40 and 60 and an image
            // at 50, the differences are 30, 10 and 10, and 60 is taken.
            if (!best || difference <= bestDifference) {
                best = &entry;
                bestDifference = difference;
            } else {
                break;
            }
        }
        return best->value;
    }
    return boost::none;
}

} // namespace

Acoustic::Acoustic(QObject* parent)
    : QObject(parent), mi_(this, &Acoustic::miChanged, QString()),
      tib_(this, &Acoustic::tibChanged, QString()), tic_(this, &Acoustic::ticChanged, QString()),
      tis_(this, &Acoustic::tisChanged, QString()) {
    const QString path = QStringLiteral(":/acoustic/data.yml");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Could not open yaml file: " + path.toStdString());
    }
    acoustic::Data data = acoustic::decodeData(YAML::Load(file.readAll().toStdString()));
    for (acoustic::ProbeIndexInfo& group : data.probes) {
        // The models of a group share one list instead of a copy each. A model named in two groups
        // keeps the list of the later one.
        const auto shared = std::make_shared<const Applications>(std::move(group.applications));
        for (const QString& model : group.models) {
            table_[model] = shared;
        }
    }
}

Acoustic::~Acoustic() = default;

void Acoustic::applicationLoaded(const QString& application, const QUuid&, const ProbeRef& prb) {
    QString key = prb.model;
    // "AB-1" is looked up as "AB1". The table's own keys are not changed, so the data must list
    // models without dashes.
    key.remove(QLatin1Char('-'));
    if (key == model_ && application == application_) {
        return;
    }
    model_ = key;
    application_ = application;
    findApplication();
    // Clears the texts of the previous selection, which would otherwise stay up until the next
    // `findIndices`.
    publish({}, {}, {}, {});
    if (!current_ && !model_.isEmpty()) {
        QOV_LOG(error) << "acoustic data not available for probe model: " << model_.toStdString()
                       << " application: " << application_.toStdString();
    }
}

void Acoustic::findApplication() {
    current_.reset();
    const auto found = table_.find(model_);
    if (found == table_.end()) {
        return;
    }
    const std::shared_ptr<const Applications>& list = found->second;
    const auto named =
        [&](const QString& name) -> std::shared_ptr<const acoustic::ApplicationIndexInfo> {
        for (const acoustic::ApplicationIndexInfo& entry : *list) {
            if (entry.name == name) {
                // Shares ownership of the group's list.
                return {list, &entry};
            }
        }
        return nullptr;
    };
    current_ = named(application_);
    if (!current_) {
        QOV_LOG(info) << "Acoustic data not available for probe model: " << model_.toStdString()
                      << " application: " << application_.toStdString()
                      << " using default application";
        // If the group has no "default" entry either, `current_` stays null and the caller logs
        // the error.
        current_ = named(QStringLiteral("default"));
    }
}

void Acoustic::findIndices(const std::vector<acoustic::ActiveMode>& modes) {
    if (!current_) {
        publish({}, {}, {}, {});
        return;
    }
    Max mi;
    Max tib;
    Max tis;
    Max tic;
    for (const acoustic::ActiveMode& active : modes) {
        const acoustic::ModeIndexInfo* entry = nullptr;
        for (const acoustic::ModeIndexInfo& m : current_->modes) {
            if (m.mode == active.mode) {
                entry = &m;
                break;
            }
        }
        // One mode without data empties all four texts, since a maximum over the other modes would
        // leave that mode out.
        if (!entry) {
            QOV_LOG(fatal) << "Invalid mode: " << static_cast<int>(active.mode);
            publish({}, {}, {}, {});
            return;
        }
        if (active.mode == acoustic::Mode::b && !active.images.empty()) {
            boost::optional<double> candidate;
            for (const acoustic::ImageSettings& image : active.images) {
                boost::optional<double> value;
                try {
                    value = nearestMi(*entry, image);
                } catch (const QuantityException&) {
                    // A depth that does not convert counts as data not in the table.
                    value = boost::none;
                }
                if (!value) {
                    QOV_LOG(error)
                        << "acoustic data not available for probe model: " << model_.toStdString()
                        << " application: " << application_.toStdString()
                        << " Frequency: " << image.frequency.toString(2)
                        << " depth: " << image.depth.toString(2);
                }
                if (value && (!candidate || *value > *candidate)) {
                    candidate = value;
                }
            }
            // The mode's overall maximum is used only when no image gave a value. With one image
            // giving none and another 0.9, the result is 0.9 and the first is merely logged.
            raise(mi, candidate ? candidate : entry->miMax);
        } else {
            raise(mi, entry->miMax);
        }
        raise(tib, entry->tibMax);
        raise(tis, entry->tisMax);
        raise(tic, entry->ticMax);
    }
    // TIC comes before TIS here, as `publish` expects. All four are strings, so a swap would still
    // compile.
    publish(text(mi, current_->miDisplay), text(tib, current_->tibDisplay),
            text(tic, current_->ticDisplay), text(tis, current_->tisDisplay));
}

void Acoustic::clearApplication() {
    current_.reset();
    // The remembered names are cleared too; otherwise loading the same model and application again
    // would return early and leave the texts empty.
    model_.clear();
    application_.clear();
    publish({}, {}, {}, {});
}

void Acoustic::publish(const QString& mi, const QString& tib, const QString& tic,
                       const QString& tis) {
    mi_.set(mi);
    tib_.set(tib);
    tic_.set(tic);
    tis_.set(tis);
}

} // namespace qov::model

#include "moc_Acoustic.cpp"
