/*
 * Filters a downloaded package down to the wanted language files and writes those into the
 * language folder. InstallTranslationPackage maps the package and CheckTranslationPackage walks
 * its records, passing each to CheckRecord, which returns a reason for refusal or an empty string
 * with code and content filled. Writing starts only after the walk, when the list holds one file
 * per code. A refused record or a failed write does not stop the others.
 */
#include "core/TranslationPackage.h"

#include <cwctype>

#include "core/AtomicFile.h"
#include "core/MessageSink.h"
#include "core/PayloadExtractor.h"
#include "core/PayloadReader.h"
#include "core/PlaceholderFormat.h"
#include "core/WinException.h"
#include "resources/resource.h"

namespace {

bool SameCode(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// ASCII letters only, since this name decides which file is written: dots, path separators and
// colons cannot pass.
bool IsThreeLetters(const std::wstring& text)
{
    if (text.size() != 3)
        return false;
    for (wchar_t c : text)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z')))
            return false;
    return true;
}

// Why a record is not installed; empty when it is taken (code and content filled).
std::wstring CheckRecord(const PayloadRecord& record, const std::vector<std::wstring>& requested,
                         TTranslationFile& file)
{
    const uint16_t kinds = PAYLOAD_TORRENT | PAYLOAD_URL | PAYLOAD_URLPOST | PAYLOAD_SKIP;
    // The language flag must be set and no other kind with it; a record that claims two kinds is
    // refused.
    if (!(record.flags & PAYLOAD_LANGUAGE) || (record.flags & kinds))
        return L"not a language record";
    const std::wstring stem = LanguageFileStem(record.name);
    if (!IsThreeLetters(stem))
        return L"not named by a language code";
    file.code.clear();
    // The requested spelling is kept: DEU in the package matches a requested deu and is installed
    // as deu.lng. There is no break, so the last of several matching codes wins.
    for (const std::wstring& code : requested)
        if (SameCode(stem, code))
            file.code = code;
    if (file.code.empty())
        return L"a language that was not requested";
    // Tested before anything is copied or inflated. Exactly 1,048,576 bytes still pass; a
    // compressed record meets the same cap again in its inflated size.
    if (record.length > kTranslationFileCap)
        return L"larger than the cap";
    if (!(record.flags & PAYLOAD_COMPRESSED)) {
        // Copied, so the accepted file does not depend on the package data staying mapped.
        file.content.assign(reinterpret_cast<const char*>(record.data), record.length);
        return std::wstring();
    }
    if (!(record.flags & PAYLOAD_ZLIB))
        return L"an unknown compression";
    // Only a whole stream within the cap: a cut translation is no translation.
    if (!InflateZlib(record.data, record.length, file.content, kTranslationFileCap))
        return L"a damaged or oversized stream";
    return std::wstring();
}

} // namespace

HRESULT CheckTranslationPackage(const uint8_t* data, uint64_t size, const std::vector<std::wstring>& requested,
                                std::vector<TTranslationFile>& accepted, const TranslationRefusal& refused)
{
    accepted.clear();
    if (!data || size == 0)
        return S_OK;
    return ReadPayloadRecords(data, size, [&](const PayloadRecord& record) {
        TTranslationFile file;
        const std::wstring reason = CheckRecord(record, requested, file);
        if (!reason.empty()) {
            if (refused)
                refused(L"Translation package: record \"" + record.name + L"\" refused: " + reason);
            // True for a refused record as well, so that it does not end the walk.
            return true;
        }
        // Each code is in the list at most once, so the first hit is the only one. Erasing and
        // appending moves the code to its later place: deu, fra, deu leaves fra and then the
        // second deu.
        for (auto it = accepted.begin(); it != accepted.end(); ++it) {
            if (it->code == file.code) {
                accepted.erase(it);
                break;
            }
        }
        accepted.push_back(std::move(file));
        return true;
    });
}

std::vector<std::wstring> InstallTranslationPackage(const std::wstring& packagePath,
                                                    const std::vector<std::wstring>& requested,
                                                    const std::wstring& languageFolder,
                                                    const TranslationRefusal& refused)
{
    std::vector<std::wstring> installed;
    CImageFile package;
    if (package.Map(packagePath) != S_OK)
        return installed; // empty or unopenable: nothing, silently
    std::vector<TTranslationFile> files;
    // The check must stay the left operand: it fills files, and with `refused` tested first an
    // empty callback would skip it and install nothing. A broken chain is only logged here, and
    // the files accepted before it go on to be written.
    if (FAILED(CheckTranslationPackage(package.Data(), package.Size(), requested, files, refused)) && refused)
        refused(L"Translation package: not a record chain after " + std::to_wstring(files.size()) + L" file(s)");
    ::CreateDirectoryW(languageFolder.c_str(), nullptr);
    // The result of creating the folder is not tested, because it also fails when the folder
    // exists; a folder that is really missing shows up as a failed write below.
    for (const TTranslationFile& file : files) {
        const std::wstring path = languageFolder + file.code + L".lng";
        // Replaced whole: an updated translation reaches the user, a failed
        // write leaves the old one.
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); // a read-only file is replaced too
        const HRESULT hr = WriteFileAtomically(path, file.content);
        if (SUCCEEDED(hr)) {
            // Only codes whose file was written are returned, so the caller can tell them from the
            // requested ones that failed.
            installed.push_back(file.code);
            continue;
        }
        const CWinException error(hr);
        ReportMessage(nullptr,
                      FormatString(IDS_CANNOT_OPEN_FOR_WRITING, {path, static_cast<unsigned long>(hr), error.GetText()}),
                      MB_ICONWARNING);
    }
    return installed;
}
