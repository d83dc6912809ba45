/*
 * Maps each transform kind to the plain function that does its work, and builds the list of
 * contexts with the transforms they run. The prefixes in that list are what makeTransform expects:
 * output first, then one per input in the order of the function's parameters.
 */
#include "core/parameter/TransformFactory.h"

#include "core/enums/Names.h"
#include "core/parameter/ContextTransforms.h"
#include "core/parameter/Prefix.h"
#include "core/parameter/SamplingRateTransform.h"
#include "core/parameter/Transform.h"
#include "core/parameter/ViewTransform.h"

#include <stdexcept>
#include <string>

namespace qov::parameter {

namespace detail {

// For example, two prefixes for a function with two inputs give "Transform provides 2 prefixes
// rather than the expected 3".
void throwPrefixCount(std::size_t given, std::size_t expected) {
    throw std::runtime_error("Transform provides " + std::to_string(given) +
                             " prefixes rather than the expected " + std::to_string(expected));
}

} // namespace detail

std::shared_ptr<Notifier> makeTransform(ContextTransform kind,
                                        const std::vector<std::string>& prefixes) {
    // The record types are deduced from the function's signature, so a new kind needs only its
    // enumerator and a case here.
    switch (kind) {
    case ContextTransform::viewportToScanConvert:
        return detail::makeTransformImpl(&scanConvertFromViewPort, prefixes);
    case ContextTransform::prescanToSequence:
        return detail::makeTransformImpl(&sequenceRoiFromPrescan, prefixes);
    case ContextTransform::metricsToRoi:
        return detail::makeTransformImpl(&prescanRoiFromMetrics, prefixes);
    case ContextTransform::decimationToSamplingRate:
        return detail::makeTransformImpl(&samplingRateFromDecimation, prefixes);
    }
    // Reached only by a value outside the cases above, such as one cast from an integer.
    return nullptr;
}

std::vector<ContextInfo> defaultContexts() {
    std::vector<TransformInfo> transforms{
        {ContextTransform::viewportToScanConvert, {"", prefix::bColor(), ""}}};
    // Output and both inputs share the mode's prefix, so each mode works on its own parameters.
    for (const char* mode :
         {prefix::color(), prefix::m(), prefix::pw(), prefix::vibro(), prefix::strain()}) {
        transforms.push_back({ContextTransform::prescanToSequence, {mode, mode, mode}});
    }
    transforms.push_back(
        {ContextTransform::decimationToSamplingRate, {prefix::b(), "", prefix::probe()}});

    std::vector<ContextInfo> contexts;
    // Each context gets its own copy of the same seven transforms.
    for (const Context context : enums::values<Context>()) {
        contexts.push_back({context, transforms});
    }
    return contexts;
}

} // namespace qov::parameter
