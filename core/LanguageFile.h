#pragma once
// Language files: UTF-8 lines "key=value" with header keys (code, version,
// translator_note, locale, name) and language string numbers. The files are
// outside input: reads are bounded and a malformed file is only invalid.
#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>

#include "core/LanguageManager.h"

// Lines longer than this make the file invalid.
constexpr size_t kMaxLanguageLine = 64 * 1024;
// Files larger than this are not read.
constexpr uint64_t kMaxLanguageFileSize = 16 * 1024 * 1024;

// Every valid "*.lng" file of folder (not its subfolders) by its code; a code
// seen before keeps its first file. False when the folder does not exist.
bool ScanLanguageFiles(const std::wstring& folder, CLanguageManager::LanguageMap& languages);

// True when the file is valid (a code and a version above 0.0.0); only then
// are the outputs written. Without texts, reading stops once code, name and
// version are known.
bool ReadLanguageFile(const std::wstring& path, CLanguageManager::TLanguageInfo& info,
                      std::map<uint32_t, std::wstring>* texts, std::wstring* code);

// A trimmed line: true for key=value, with the value's quotes and escapes resolved.
bool ParseKeyValueLine(const std::wstring& line, std::wstring& key, std::wstring& value);

// Leaves the stream after a UTF-8 signature, or at its start.
void SkipUtf8Bom(std::istream& in);

// The action of "--lng=PATH": a template with every built-in text; reports
// its own failure with a message box.
void WriteLanguageTemplate(const std::wstring& path);
void WriteLanguageStrings(const CLanguageManager& manager, std::ostream& out);

// A built-in text as a template value: escapes, and quotes when the reader
// would otherwise lose blanks or quotes at its ends.
std::wstring EncodeLanguageValue(std::wstring text);
