#pragma once
// A mutation fuzzer for one parser of outside input. The test thread runs
// the inputs one after another for CRV_FUZZ_SECONDS (3 by default) from the
// seed CRV_FUZZ_SEED (fixed by default); a watchdog thread ends the process,
// printing the input, when one input runs longer than CRV_FUZZ_HANG_SECONDS
// (10) or the process holds more than CRV_FUZZ_MEMORY_MB (1024) private
// megabytes; a crash prints the input too. Nothing may appear in TEMP or the
// current folder beside the fuzzer's own folder.
// With CRV_FUZZ_FINDINGS naming a folder, each failing input is saved there.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// What one input did: a fault found, and features that make it worth
// mutating further (an input with a feature not seen before joins the pool).
class CFuzzCheck {
public:
    void Fail(const std::string& what)
    {
        if (m_failure.empty())
            m_failure = what;
    }
    void Feature(uint64_t feature) { m_features.push_back(feature); }

    const std::string& Failure() const { return m_failure; }
    const std::vector<uint64_t>& Features() const { return m_features; }
    void Reset()
    {
        m_failure.clear();
        m_features.clear();
    }

private:
    std::string m_failure;
    std::vector<uint64_t> m_features;
};

struct FuzzTarget {
    std::string name;
    std::vector<std::string> corpus;     // valid inputs to start from
    std::vector<std::string> dictionary; // tokens the mutations insert
    size_t maxLength = 4096;
    std::function<void(const std::string& input, CFuzzCheck& check)> run;
};

struct FuzzFigures {
    uint64_t inputs = 0;
    double seconds = 0;
    uint64_t seed = 0;
    size_t pool = 0;
    std::vector<std::string> findings; // the failure and the input, printable
};

// Runs the target and adds a test failure for each finding.
FuzzFigures RunFuzzer(const FuzzTarget& target);

// Bytes as wide text: each byte one character, and 0xFF followed by two
// bytes one character of any value (so mutations mostly keep ASCII).
std::wstring BytesToWide(const std::string& bytes);
std::string WideToBytes(const std::wstring& text);
// Printable: C escapes, cut after `limit` bytes.
std::string Printable(const std::string& bytes, size_t limit = 600);
