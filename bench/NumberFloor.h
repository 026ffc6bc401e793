// The floor of pulling mobile numbers out of a text, for the references of the paste and the
// number import: one pass over the text's code units (UTF-16 units, or the bytes of a UTF-8 or GBK
// file, where an ASCII digit is never part of a multi-byte character) that finds each "1" and ten
// ASCII digits, left to right, the search going on behind each number; a hash set of the numbers
// as integers that drops repeats and keeps the first of each in text order; and each distinct
// number's eleven characters copied as UTF-16 text into one contiguous buffer, as the program hands
// its numbers over as texts. No regular expression, no allocation per number, no library between
// the bytes and the set: the least any program can do to give the same numbers as texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace numberfloor {

constexpr size_t kLength = 11;

// Open addressing over a table of twice the numbers (a power of two), 0 marking a free slot: no
// number is 0.
class NumberSet {
public:
    explicit NumberSet(size_t n)
    {
        int bits = 4;
        while ((size_t(1) << bits) < 2 * n)
            ++bits;
        m_shift = 64 - bits;
        m_mask = (size_t(1) << bits) - 1;
        // Zeroed pages from the system, without a pass of their own.
        m_slots.reset(static_cast<uint64_t *>(std::calloc(m_mask + 1, sizeof(uint64_t))));
        if (!m_slots)
            throw std::bad_alloc();
    }
    // True when v was not in the set.
    bool insert(uint64_t v)
    {
        for (size_t i = size_t((v * 0x9E3779B97F4A7C15ull) >> m_shift);; i = (i + 1) & m_mask) {
            if (m_slots[i] == v)
                return false;
            if (m_slots[i] == 0) {
                m_slots[i] = v;
                return true;
            }
        }
    }

private:
    struct Free {
        void operator()(uint64_t *p) const { std::free(p); }
    };
    std::unique_ptr<uint64_t[], Free> m_slots;
    size_t m_mask = 0;
    int m_shift = 0;
};

// The distinct numbers in the order they first appear, each kLength UTF-16 units of text.
// The buffer is left uninitialised where no number was written.
struct Numbers {
    std::unique_ptr<char16_t[]> texts;
    size_t count = 0;
    size_t size() const { return count; }
    const char16_t *at(size_t i) const { return texts.get() + i * kLength; }
};

// The distinct numbers of s[0, n). Each number found is noted in 64 bits, its value (below 2^37)
// and where it starts (below 2^27 units, which the texts measured here are), so that a million of
// them cost 8 MB; a second pass in text order keeps those the set takes and copies their texts.
template <typename Unit>
Numbers distinctNumbers(const Unit *s, size_t n)
{
    constexpr int kValueBits = 37;
    if (n >= (size_t(1) << (64 - kValueBits)))
        throw std::length_error("text too long for the floor's notes");
    std::vector<uint64_t> found;
    // At most one number per kLength units; reserved pages that are never written cost nothing.
    found.reserve(n / kLength + 1);
    size_t i = 0;
    while (i + kLength <= n) {
        if (s[i] != Unit('1')) {
            ++i;
            continue;
        }
        uint64_t v = 1;
        size_t k = 1;
        for (; k < kLength && s[i + k] >= Unit('0') && s[i + k] <= Unit('9'); ++k)
            v = v * 10 + uint64_t(s[i + k] - Unit('0'));
        if (k == kLength) {
            found.push_back(v | (uint64_t(i) << kValueBits));
            i += kLength;
        } else {
            i += k + 1;  // every start before the non-digit at i + k would include it
        }
    }
    NumberSet seen(found.size());
    Numbers out;
    out.texts.reset(new char16_t[found.size() * kLength]);
    char16_t *to = out.texts.get();
    for (const uint64_t f : found) {
        if (seen.insert(f & ((uint64_t(1) << kValueBits) - 1))) {
            const Unit *from = s + (f >> kValueBits);
            for (size_t k = 0; k < kLength; ++k)
                to[k] = char16_t(from[k]);
            to += kLength;
            ++out.count;
        }
    }
    return out;
}

}  // namespace numberfloor
