#pragma once
// The type that structured exceptions are reported as. MinGW has no
// structured-exception translation (_set_se_translator), so nothing throws it
// for an access violation: those reach the crash reporter's filter.
#include <exception>

namespace CRV {

class SE_Exception : public std::exception {
public:
    const char* what() const noexcept override { return "C structured exceptions"; }
};

} // namespace CRV
