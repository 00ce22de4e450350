#pragma once
// A downloaded translation package: a chain of payload records from its first
// byte. It is outside input, and the general payload reader would also place
// torrents, banner pages, links and any file name; here only language records
// named by one of the requested three-letter codes (with or without ".lng")
// and within the size cap, inflated included, are taken. Every other record is
// refused and logged; nothing outside the language folder is written, and a
// language that exists is replaced atomically. User-interface thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <windows.h>

// A language file is about 10 kB; this leaves room for any real one.
constexpr size_t kTranslationFileCap = 1u << 20;

struct TTranslationFile {
    std::wstring code;   // one of the requested codes, as requested
    std::string content; // the language file's bytes
};

// The accepted files of a package in record order (a later record of the
// same code replaces an earlier one); each refusal goes to `refused` as a
// line for the log. The chain's result (S_OK, or E_FAIL for a bad magic:
// the records before it are still taken).
using TranslationRefusal = std::function<void(const std::wstring& line)>;
HRESULT CheckTranslationPackage(const uint8_t* data, uint64_t size, const std::vector<std::wstring>& requested,
                                std::vector<TTranslationFile>& accepted, const TranslationRefusal& refused);

// Checks the package file and writes its accepted files as "<code>.lng" into
// languageFolder (ending with a backslash; created when missing). The codes
// installed.
std::vector<std::wstring> InstallTranslationPackage(const std::wstring& packagePath,
                                                    const std::vector<std::wstring>& requested,
                                                    const std::wstring& languageFolder,
                                                    const TranslationRefusal& refused);
