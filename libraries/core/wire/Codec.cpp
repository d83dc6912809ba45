/*
 * Raises the decoding errors, limits how much one decode may take, and aligns input bytes. A
 * DecodeBudget makes itself the thread's current one, charge draws on whichever is current, and
 * the destructor brings back the outer one, so budgets must end in reverse order on their own
 * thread.
 */
#include "core/wire/detail/Codec.h"

namespace qov::comm {

namespace {

thread_local DecodeBudget* currentBudget = nullptr;

} // namespace

void throwCouldNotInterpret(std::size_t size, std::string_view what) {
    std::string text = "Could not interpret " + std::to_string(size) + " bytes as a ";
    text.append(what);
    throw std::runtime_error(text);
}

void throwMissingItem(std::size_t index) {
    throw std::runtime_error("Missing item for flatbuffers::String at index " +
                             std::to_string(index));
}

DecodeBudget::DecodeBudget(std::size_t size, const char* what)
    : size(size), left(size), what(what), outer(currentBudget) {
    currentBudget = this;
}

DecodeBudget::~DecodeBudget() {
    currentBudget = outer;
}

void DecodeBudget::charge(std::size_t elements) {
    DecodeBudget* budget = currentBudget;
    if (!budget) {
        return;
    }
    // Compared before subtracting, because the unsigned remainder would wrap around.
    if (elements > budget->left) {
        throwCouldNotInterpret(budget->size, budget->what);
    }
    budget->left -= elements;
}

// Aligned input is used in place and must outlive this object. Other input is copied into 8-byte
// words, rounded up: 9 bytes take 2.
AlignedBytes::AlignedBytes(const std::uint8_t* data, std::size_t size) : bytes(data) {
    if (reinterpret_cast<std::uintptr_t>(data) % alignof(std::uint64_t) != 0) {
        copy.reset(new std::uint64_t[(size + 7) / 8]);
        std::memcpy(copy.get(), data, size);
        bytes = reinterpret_cast<const std::uint8_t*>(copy.get());
    }
}

} // namespace qov::comm
