#pragma once
// Chooses a multipart boundary that occurs nowhere in the body: pass one
// scans every byte of the body; an occurrence (compared lower-cased) grows
// the boundary by a random character. Keeps only boundary-length - 1 bytes
// of history, so an occurrence across two writes is found. One thread.
#include <string>

namespace halyard::crash {

class BoundaryBuilder {
public:
    BoundaryBuilder();  // "--" and 6 random characters of [0-9a-z]
    explicit BoundaryBuilder(std::string initial);

    void Scan(const char* data, size_t length);
    const std::string& Boundary() const { return m_boundary; }

    static char RandomCharacter();

private:
    std::string m_recent;
    std::string m_boundary;
};

} // namespace halyard::crash
