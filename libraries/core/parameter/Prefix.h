#pragma once

// The prefixes that select the parameters of one imaging mode, or of the probe. A mode
// prefix carries its trailing blank, the probe prefix its "::".

namespace qov::parameter::prefix {

constexpr const char* probe() noexcept {
    return "probe::";
}
constexpr const char* b() noexcept {
    return "b ";
}
constexpr const char* color() noexcept {
    return "color ";
}
constexpr const char* bColor() noexcept {
    return "b/color ";
}
constexpr const char* cfi() noexcept {
    return "cfi ";
}
constexpr const char* needle() noexcept {
    return "needle ";
}
constexpr const char* biopsy() noexcept {
    return "biopsy ";
}
constexpr const char* m() noexcept {
    return "m ";
}
constexpr const char* pw() noexcept {
    return "pw ";
}
constexpr const char* spectrum() noexcept {
    return "spectrum ";
}
constexpr const char* vibro() noexcept {
    return "vibro ";
}
constexpr const char* strain() noexcept {
    return "strain ";
}
constexpr const char* compound() noexcept {
    return "compound ";
}

} // namespace qov::parameter::prefix
