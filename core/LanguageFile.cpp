/*
 * Reads, lists and generates language files. Reading goes from bytes to bounded lines, to UTF-16,
 * to key and value, and then into local header fields and numbered texts that reach the caller
 * only if the file proves valid. A folder scan uses the same reader without asking for texts, so a
 * pack is listed by the same validity rules that later apply when it is selected. The template
 * writer runs the other way: it emits a header and then the built-in texts, encoded so that the
 * parser here gets them back.
 */
#include "core/LanguageFile.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/Application.h"
#include "core/DecimalText.h"
#include "core/Format.h"
#include "core/PlaceholderFormat.h"
#include "core/WinException.h"
#include "platform/AppModule.h"
#include "platform/Handle.h"
#include "platform/Hresult.h"
#include "platform/ResourceString.h"
#include "platform/StringConv.h"
#include "resources/resource.h"
#include "core/MessageSink.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Text made of blanks only becomes empty: begin then reaches end, and the second loop does not
// run.
std::wstring Trim(const std::wstring& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// TooLong is kept apart from End so that an oversized line rejects the file instead of looking
// like its normal finish.
enum class LineResult { Line, End, TooLong };

// One line without its LF (and the CR of CR LF), bounded.
LineResult ReadLine(std::istream& in, std::string& line)
{
    line.clear();
    if (!in.good())
        return LineResult::End;
    // Bytes are taken straight from the buffer, which does not update the stream's state. The
    // end-of-file bit is therefore set by hand below, and the good() test above then ends the next
    // call.
    std::streambuf* buffer = in.rdbuf();
    // Tells an empty line, which has at least its LF, from the real end of the input. A last line
    // without an LF is still returned.
    bool any = false;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            break;
        }
        any = true;
        if (c == '\n')
            break;
        // Tested after the LF and before appending, so exactly 65536 bytes followed by LF pass. A
        // CR counts too: 65535 bytes and CR LF pass, 65536 bytes and CR LF do not.
        if (line.size() >= kMaxLanguageLine)
            return LineResult::TooLong;
        line += static_cast<char>(c);
    }
    if (!any)
        return LineResult::End;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return LineResult::Line;
}

// Needs a stream opened in binary mode; text mode on Windows would turn the ending into CR CR LF.
void WriteLine(std::ostream& out, const std::string& utf8)
{
    out << utf8 << "\r\n";
}

} // namespace

void SkipUtf8Bom(std::istream& in)
{
    char bytes[3] = {};
    in.read(bytes, 3);
    if (in.gcount() == 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        return;
    // A short file leaves the stream failed, and then it yields no lines.
    in.seekg(0);
}

// The comment test looks at the first character only, which is why the caller trims the line
// first. As an example, 7 = " a\n" gives the key 7 and a value of a blank, the letter a and a line
// feed.
bool ParseKeyValueLine(const std::wstring& line, std::wstring& key, std::wstring& value)
{
    if (line.empty() || line[0] == L';')
        return false;
    // The first equals sign splits the line, so a value may contain more of them.
    const size_t equals = line.find(L'=');
    if (equals == std::wstring::npos)
        return false;
    key = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    // The length test keeps a value that is one lone quote from being taken as a pair. Quotes go
    // after trimming, so blanks inside them survive, and before the escapes are resolved, so
    // blanks made by an escape at the ends survive as well.
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
        value = value.substr(1, value.size() - 2);
    ReplaceAll(value, L"\\r", L"\r");
    ReplaceAll(value, L"\\n", L"\n");
    ReplaceAll(value, L"\\t", L"\t");
    return true;
}

bool ReadLanguageFile(const std::wstring& path, CLanguageManager::TLanguageInfo& info,
                      std::map<uint32_t, std::wstring>* texts, std::wstring* code)
{
    std::error_code error;
    const std::filesystem::path file(path);
    // A missing file is reported through error here, not by an exception, and the size limit is
    // applied before anything is read.
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxLanguageFileSize)
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open())
        return false;
    SkipUtf8Bom(in);

    // Everything is gathered in locals, because a later line can still make the whole file invalid
    // and the caller's values must then stay as they were.
    CLanguageManager::TLanguageInfo header;
    std::map<uint32_t, std::wstring> strings;
    std::wstring foundCode;
    const VersionTriple unset{0, 0, 0};
    std::string raw;
    for (;;) {
        const LineResult got = ReadLine(in, raw);
        if (got == LineResult::TooLong)
            return false;
        if (got == LineResult::End)
            break;
        std::wstring line;
        if (!platform::MultiByteToWide(CP_UTF8, raw, line))
            continue; // not UTF-8: this line only is skipped
        std::wstring key;
        std::wstring value;
        if (!ParseKeyValueLine(Trim(line), key, value))
            continue;
        // For each header key the first non-empty value counts. Once it is set, a repeated key
        // falls through to the branches below.
        if (foundCode.empty() && key == L"code") {
            foundCode = value;
        } else if (header.version == unset && key == L"version") {
            // A version of 0.0.0 equals unset, so it does not count as found and a later version
            // line may still replace it.
            header.version = ParseVersion(value);
        } else if (header.translatorNote.empty() && key == L"translator_note") {
            header.translatorNote = value;
        } else if (header.locale.empty() && key == L"locale") {
            header.locale = value;
        } else if (header.name.empty() && key == L"name") {
            header.name = value;
        } else if (texts) {
            uint32_t number = 0;
            // Keys that are not decimal numbers up to UINT32_MAX are ignored. The first text for a
            // number wins, since emplace does not overwrite.
            if (ParseDecimal(key, UINT32_MAX, number))
                strings.emplace(number, value);
        } else if (!foundCode.empty() && !header.name.empty() && header.version != unset) {
            break;
        }
    }
    if (foundCode.empty() || !VersionLess(unset, header.version))
        return false;
    info = header;
    if (code)
        *code = foundCode;
    if (texts)
        texts->swap(strings);
    return true;
}

bool ScanLanguageFiles(const std::wstring& folder, CLanguageManager::LanguageMap& languages)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(fs::path(folder), error))
        return false;
    fs::directory_iterator it(fs::path(folder), error);
    if (error)
        return true; // exists but cannot be listed: no languages from it
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        // Kept separate from error, which drives the iteration: an entry whose type cannot be read
        // is skipped and the listing goes on.
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || typeError)
            continue;
        if (it->path().extension().native() != L".lng")
            continue;
        CLanguageManager::TLanguage language;
        std::wstring code;
        language.path = it->path().native();
        // Null texts asks for the header only, so scanning many packs does not load their strings.
        if (ReadLanguageFile(language.path, language.info, nullptr, &code))
            languages.emplace(code, std::move(language));
    }
    return true;
}

std::wstring EncodeLanguageValue(std::wstring text)
{
    // Escaping comes before the quote decision, so a tab at either end is already a backslash and
    // a letter, and only real spaces need quotes. A blank followed by OK becomes " OK" with its
    // quotes.
    ReplaceAll(text, L"\t", L"\\t");
    ReplaceAll(text, L"\n", L"\\n");
    ReplaceAll(text, L"\r", L"\\r");
    // The reader trims blanks and strips one pair of enclosing quotes: quote
    // what would otherwise change on the way back.
    const bool blankEnds = !text.empty() && (text.front() == L' ' || text.back() == L' ');
    const bool quotedEnds = text.size() >= 2 && text.front() == L'"' && text.back() == L'"';
    if (blankEnds || quotedEnds)
        text = L"\"" + text + L"\"";
    return text;
}

void WriteLanguageStrings(const CLanguageManager& manager, std::ostream& out)
{
    // Turns the id table round so that lines come out in ascending number order, one per number.
    // If several ids share a number, the highest id supplies the text, because ids are visited in
    // ascending order and later ones overwrite.
    std::map<uint32_t, uint32_t> idOfNumber;
    for (const auto& [id, number] : manager.GetIdTable())
        idOfNumber[number] = id;
    HINSTANCE module = platform::AppModule().GetResourceInstance();
    for (const auto& [number, id] : idOfNumber) {
        std::wstring text;
        // Read from the string table directly, not through the manager's Translate, so the
        // template holds the built-in texts even while another language is selected.
        platform::LoadStringResource(module, id, text);
        WriteLine(out, std::to_string(number) + "=" + platform::WideToUtf8(EncodeLanguageValue(text)));
    }
}

void WriteLanguageTemplate(const std::wstring& path)
{
    // CreateFileW for a real error code; the stream then writes through the path.
    platform::CFileHandle probe(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe) {
        const HRESULT hr = platform::HResultFromLastError();
        const CWinException error(hr);
        ReportMessage(nullptr,
                       FormatString(IDS_CANNOT_OPEN_FOR_WRITING, {path, static_cast<unsigned long>(hr), error.GetText()}),
                       MB_ICONERROR);
        return;
    }
    // The probe shares the file for reading only, so it must be closed before the stream can open
    // the same path for writing.
    probe.Reset();
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        // The stream gives no Windows error code, so a general failure is reported.
        const HRESULT hr = E_FAIL;
        ReportMessage(nullptr,
                       FormatString(IDS_CANNOT_OPEN_FOR_WRITING,
                                    {path, static_cast<unsigned long>(hr), GetSystemErrorText(hr)}),
                       MB_ICONERROR);
        return;
    }
    // The UTF-8 signature, which SkipUtf8Bom steps over when the file is read back.
    out << "\xEF\xBB\xBF";
    const char* const head[] = {
        "; Corvane language file",
        "; See ISO 639-2 Codes for naming the file.",
        "; https://www.loc.gov/standards/iso639-2/php/code_list.php",
        "; $Rev: $",
        ";",
        "; Generated by Corvane",
        "; Email:",
        ";",
        "; $LastChangedDate: $",
        ";",
        "; Save this file as UTF-8 in the folder \"Language\" beside CRV.exe.",
        "",
        "name=Language name (language name spelled in native language)",
        "code=ISO 639-2 code (see https://www.loc.gov/standards/iso639-2/php/code_list.php)",
    };
    for (const char* line : head)
        WriteLine(out, line);
    WriteLine(out, "version=" + platform::WideToUtf8(GetVersionString()));
    const char* const tail[] = {
        "translator_note=",
        "locale=",
        "",
        "; Language pairs, keep the string ID untouched.",
        "; Format is:",
        "; X=String",
        "; or",
        "; X=\" String\"",
        "; where X is string ID number.",
        "",
    };
    for (const char* line : tail)
        WriteLine(out, line);
    WriteLanguageStrings(*GetLanguageManager(), out);
}
