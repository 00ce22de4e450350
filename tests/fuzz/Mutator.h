#pragma once
// The mutations of the fuzzers: bit flips, interesting bytes and integers,
// inserted, deleted, repeated and spliced pieces, dictionary tokens and
// rewritten decimal numbers. Deterministic for a seed. One thread.
#include <cstdint>
#include <string>
#include <vector>

class CMutator {
public:
    CMutator(uint64_t seed, std::vector<std::string> dictionary, size_t maxLength);

    // A new input from `base`, now and then spliced with `other`.
    std::string Mutate(const std::string& base, const std::string& other);
    uint64_t Next();
    // Uniform in [0, bound); 0 for a bound of 0.
    size_t Below(size_t bound) { return bound ? static_cast<size_t>(Next() % bound) : 0; }

private:
    void MutateOnce(std::string& data, const std::string& other);

    uint64_t m_state;
    std::vector<std::string> m_dictionary;
    size_t m_maxLength;
};
