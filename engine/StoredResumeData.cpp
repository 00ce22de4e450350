/*
 * Decodes saved resume data and hands it on only when its hashes fit the expected torrent,
 * dropping renamed files whose paths could leave the save folder.
 */
#include "engine/StoredResumeData.h"

#include <libtorrent/read_resume_data.hpp>

#include "core/InfoHash.h"

bool IsPathInsideSaveFolder(const std::string& path)
{
    // A colon anywhere is refused, which covers "C:x" as well as a stream name such as "a:b".
    if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find_first_of("/\\", start);
        const std::string element = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty elements come from "a//b" or a closing slash as in "a/"; "sub/../x" fails at its
        // second element.
        if (element.empty() || element == "." || element == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool ReadStoredResumeData(const std::string& content, const lt::info_hash_t& hashes, lt::add_torrent_params& params)
{
    try {
        lt::error_code ec;
        lt::add_torrent_params stored =
            lt::read_resume_data({content.data(), static_cast<std::ptrdiff_t>(content.size())}, ec);
        const lt::info_hash_t& named = stored.info_hashes;
        // A hash may be absent, but one of the two must be there and each one present must match.
        if (ec || (!named.has_v1() && !named.has_v2()) || (named.has_v1() && named.v1 != hashes.v1) ||
            (named.has_v2() && named.v2 != hashes.v2))
            return false;
        for (auto it = stored.renamed_files.begin(); it != stored.renamed_files.end();) {
            if (IsPathInsideSaveFolder(it->second))
                ++it;
            else
                it = stored.renamed_files.erase(it);
        }
        // Moved only after all checks, so the caller's `params` stays as it was on every false.
        params = std::move(stored);
        return true;
    } catch (...) {
        return false; // out of memory for a damaged file: the files are checked instead
    }
}
