/*
 * Keeps bit i in word i / 64 and holds the bits past the size in the last word clear, which the
 * count and the defaulted comparison rely on.
 */
#include "platform/host/BitArray.h"

#include <bit>

void BitArray::SetSize(int n, int save) {
    const int bits = n < 0 ? 0 : n;
    const size_t wordCount = (static_cast<size_t>(bits) + 63) / 64;
    if (!save) {
        words.assign(wordCount, 0);
    } else {
        words.resize(wordCount, 0);
        // Bits beyond the new size must read as clear if the array grows again.
        if (bits % 64 != 0) {
            words.back() &= (uint64_t{1} << (bits % 64)) - 1;
        }
    }
    size = bits;
}

void BitArray::Set(int i) {
    if (i >= 0 && i < size) {
        words[static_cast<size_t>(i) >> 6] |= uint64_t{1} << (i & 63);
    }
}

void BitArray::Clear(int i) {
    if (i >= 0 && i < size) {
        words[static_cast<size_t>(i) >> 6] &= ~(uint64_t{1} << (i & 63));
    }
}

void BitArray::SetAll() {
    for (uint64_t& word : words) {
        word = ~uint64_t{0};
    }
    // For size 70 the second word keeps its low 6 bits; without the mask NumberSet would give 128.
    if (size % 64 != 0) {
        words.back() &= (uint64_t{1} << (size % 64)) - 1;
    }
}

int BitArray::NumberSet() const {
    int count = 0;
    for (uint64_t word : words) {
        count += std::popcount(word);
    }
    return count;
}
