/*
 * Turns each torrent path into a relative Windows path and reports the ones that changed.
 * SafeRenamedPaths splits a path into elements, passes each through SafeElement, shortens the
 * whole with FitIntoMaxPath and then numbers it if an earlier path has the same upper-case form.
 * The set of taken paths lasts for one call, so the order of the input decides which file keeps
 * its name. SafeRenamedFiles wraps this for a file_storage and maps the positions back to file
 * indexes.
 */
#include "engine/SafeFileNames.h"

#include <algorithm>
#include <set>
#include <windows.h>

#include "platform/StringConv.h"

namespace {

constexpr size_t kMaxElement = 255;            // one name on NTFS, in UTF-16 units
constexpr size_t kMaxPath = MAX_PATH - 1;      // a whole path without its terminating NUL
constexpr size_t kMaxFolder = MAX_PATH - 13;   // CreateDirectoryW leaves room for an 8.3 name
// Counts the dot too, so at most 15 units follow it.
constexpr size_t kMaxExtension = 16;           // longer "extensions" are cut like the rest
constexpr size_t kShortestCutName = 16;        // below this the folders go instead

std::wstring Upper(std::wstring text)
{
    if (!text.empty())
        ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// "con .txt" gives the stem "CON" and matches; "COM10" has five units and does not.
bool IsDeviceName(const std::wstring& element)
{
    // Windows takes the part before the first dot, trailing spaces ignored.
    std::wstring stem = element.substr(0, element.find(L'.'));
    while (!stem.empty() && stem.back() == L' ')
        stem.pop_back();
    stem = Upper(stem);
    for (const wchar_t* name : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"}) {
        if (stem == name)
            return true;
    }
    if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0))
        return false;
    const wchar_t digit = stem[3];
    // The superscript digits one, two and three count as port digits too.
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

void TrimDotsAndSpaces(std::wstring& text)
{
    while (!text.empty() && (text.back() == L'.' || text.back() == L' '))
        text.pop_back();
}

// At most `units` UTF-16 units: a short extension is kept, a surrogate pair
// is never split, and the cut never ends in a dot or a space.
std::wstring CutElement(const std::wstring& element, size_t units)
{
    // "abcdefghij.txt" cut to 10 units: the extension takes 4, the stem keeps 6, giving
    // "abcdef.txt". A leading dot starts no extension, and one that would fill all the units is
    // cut with the rest.
    if (element.size() <= units)
        return element;
    std::wstring extension;
    const size_t dot = element.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0 && element.size() - dot <= kMaxExtension &&
        element.size() - dot < units)
        extension = element.substr(dot);
    size_t keep = units - extension.size();
    // A low surrogate just past the cut means its high half would be left alone at the end, so the
    // cut moves back by one.
    if (keep > 0 && keep < element.size() && element[keep] >= 0xDC00 && element[keep] <= 0xDFFF)
        --keep;
    std::wstring stem = element.substr(0, keep);
    TrimDotsAndSpaces(stem);
    if (stem.empty())
        stem = L"_";
    return stem + extension;
}

std::wstring SafeElement(std::wstring element)
{
    // "NUL.txt" becomes "_NUL.txt". A name of dots and spaces alone is trimmed to nothing and
    // becomes "_".
    if (IsDeviceName(element))
        element.insert(0, L"_");
    TrimDotsAndSpaces(element);
    if (element.empty())
        element = L"_";
    return CutElement(element, kMaxElement);
}

std::wstring Join(const std::vector<std::wstring>& elements, size_t count)
{
    std::wstring joined;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            joined += L'\\';
        joined += elements[i];
    }
    return joined;
}

// `base` is the save folder's length with its separator. `elements` must not be empty, or size() -
// 1 wraps around. The folder limit matters only when there is a folder to create.
bool Fits(size_t base, const std::vector<std::wstring>& elements)
{
    const std::wstring folder = Join(elements, elements.size() - 1);
    return base + Join(elements, elements.size()).size() <= kMaxPath &&
           (elements.size() == 1 || base + folder.size() <= kMaxFolder);
}

// Short enough for MAX_PATH: first the name is cut, then the folders between
// the torrent's own folder and the name go. Where even that cannot fit (a save
// folder near MAX_PATH itself), the path stays as long as it is.
void FitIntoMaxPath(size_t base, std::vector<std::wstring>& elements)
{
    if (Fits(base, elements))
        return;
    const size_t folder = Join(elements, elements.size() - 1).size();
    const size_t others = elements.size() > 1 ? folder + 1 : 0;
    // With base 50 and folders of 100 units, `others` is 101 and the name may keep 259 - 50 - 101
    // = 108 units.
    if (base + others + kShortestCutName <= kMaxPath && (elements.size() == 1 || base + folder <= kMaxFolder)) {
        elements.back() = CutElement(elements.back(), kMaxPath - base - others);
        return;
    }
    if (elements.size() == 1 || base + 1 + 1 + kShortestCutName > kMaxPath || base + 1 > kMaxFolder)
        return;
    // The root leaves room for a separator and 16 units of name. With base 200 it gets at most
    // min(47, 255, 42) = 42, and the name then 259 - 200 - 42 - 1 = 16.
    const std::wstring root = CutElement(elements.front(), std::min({kMaxFolder - base, kMaxElement,
                                                                     kMaxPath - base - 1 - kShortestCutName}));
    const std::wstring name = CutElement(elements.back(), kMaxPath - base - root.size() - 1);
    elements = {root, name};
}

// " (2)" before the extension.
std::wstring Numbered(const std::wstring& path, unsigned number)
{
    // Without a backslash npos + 1 wraps to 0, the start of the name. A dot in a folder or at the
    // start of the name is no extension: "d.1\file" becomes "d.1\file (2)".
    const size_t name = path.find_last_of(L'\\') + 1;
    size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot <= name)
        dot = path.size();
    return path.substr(0, dot) + L" (" + std::to_wstring(number) + L")" + path.substr(dot);
}

} // namespace

std::map<size_t, std::string> SafeRenamedPaths(const std::vector<std::string>& paths, const std::wstring& saveFolder)
{
    size_t base = saveFolder.size();
    // Counts the separator that will join the two: "C:\DL" gives 6.
    if (saveFolder.empty() || (saveFolder.back() != L'\\' && saveFolder.back() != L'/'))
        ++base;
    std::map<size_t, std::string> renamed;
    std::set<std::wstring> taken;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::wstring original = platform::Utf8ToWide(paths[i]);
        std::vector<std::wstring> elements;
        size_t start = 0;
        for (;;) {
            const size_t end = original.find_first_of(L"\\/", start);
            const std::wstring element = original.substr(start, end == std::wstring::npos ? end : end - start);
            // Doubled separators leave empty elements, and ".." could climb out of the save
            // folder, so "a//../b" becomes "a\b".
            if (!element.empty() && element != L"." && element != L"..")
                elements.push_back(SafeElement(element));
            if (end == std::wstring::npos)
                break;
            start = end + 1;
        }
        if (elements.empty())
            elements.push_back(L"_");
        FitIntoMaxPath(base, elements);
        std::wstring path = Join(elements, elements.size());
        // After "a/X.txt", "A/x.txt" becomes "A\x (2).txt". This comes after the shortening, which
        // can make different paths equal by dropping their folders.
        if (!taken.insert(Upper(path)).second) {
            for (unsigned number = 2;; ++number) {
                const std::wstring candidate = Numbered(path, number);
                if (taken.insert(Upper(candidate)).second) {
                    path = candidate;
                    break;
                }
            }
        }
        // Compared with backslashes throughout, so a path that differs only in its separators is
        // not reported.
        std::wstring given = original;
        std::replace(given.begin(), given.end(), L'/', L'\\');
        if (path != given)
            renamed.emplace(i, platform::WideToUtf8(path));
    }
    return renamed;
}

std::map<lt::file_index_t, std::string> SafeRenamedFiles(const lt::file_storage& files, const std::wstring& saveFolder)
{
    std::vector<std::string> paths;
    std::vector<lt::file_index_t> indexes;
    for (const lt::file_index_t i : files.file_range()) {
        if (files.pad_file_at(i))
            continue;
        paths.push_back(files.file_path(i));
        // Keeps the file index of each position: if file 1 is a pad file, position 1 stands for
        // file 2.
        indexes.push_back(i);
    }
    std::map<lt::file_index_t, std::string> renamed;
    for (const auto& [at, path] : SafeRenamedPaths(paths, saveFolder))
        renamed.emplace(indexes[at], path);
    return renamed;
}
