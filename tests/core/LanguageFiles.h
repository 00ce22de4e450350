/*
 * One helper puts code, name and version lines before the caller's body; the other replaces a file
 * with the given bytes in binary mode, so line ends stay exact.
 */
#pragma once
// Writes language files for the tests.
#include <fstream>
#include <string>

#include "TestFiles.h"

inline void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string LanguageFileText(const std::string& code, const std::string& body,
                                    const std::string& version = "1.0.0")
{
    return "code=" + code + "\r\nname=Test " + code + "\r\nversion=" + version + "\r\n" + body;
}
