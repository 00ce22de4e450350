/*
 * Turns the session's two rate limits and its pause flag into a small bencoded dictionary on disk
 * and back. A save goes from the session through ReadSessionValues and EncodeSessionState to an
 * atomic write; a load goes the other way through DecodeSessionState into ApplySessionValues. A
 * remembered copy of the file, shared under one lock, lets a repeated save of the same values
 * finish without reading or writing the content.
 */
#include "engine/SessionState.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <mutex>
#include <vector>

#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

#include "core/RegistrySettings.h"
#include "core/AtomicFile.h"

namespace {

// The file as this process last wrote it or found it: while its size and
// write time stay, it still holds `content` and the ten-second save need not
// read it back. A file removed or written by another is read again.
struct KnownStateFile {
    // Kept so that a record made for one data folder is not taken for the file of another.
    std::wstring path;
    std::string content;
    WIN32_FILE_ATTRIBUTE_DATA stamp{};
};

bool ReadStamp(const std::wstring& path, WIN32_FILE_ATTRIBUTE_DATA& stamp)
{
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &stamp) != FALSE;
}

// The creation time counts too: a file put in place of ours with equal size and write time but its
// own creation time is still read again.
bool SameStamp(const WIN32_FILE_ATTRIBUTE_DATA& a, const WIN32_FILE_ATTRIBUTE_DATA& b)
{
    return a.nFileSizeLow == b.nFileSizeLow && a.nFileSizeHigh == b.nFileSizeHigh &&
           ::CompareFileTime(&a.ftLastWriteTime, &b.ftLastWriteTime) == 0 &&
           ::CompareFileTime(&a.ftCreationTime, &b.ftCreationTime) == 0;
}

std::mutex g_knownLock;
KnownStateFile g_known; // guarded by g_knownLock

} // namespace

std::string EncodeSessionState(const SessionStateValues& values)
{
    // The entry keeps its keys sorted, as bencoding demands, so equal values give equal bytes and
    // SaveSessionState can compare whole contents.
    lt::entry dict(lt::entry::dictionary_t);
    dict["download_rate_limit"] = static_cast<int64_t>(values.downloadRateLimit);
    dict["paused"] = values.paused ? 1 : 0;
    dict["upload_rate_limit"] = static_cast<int64_t>(values.uploadRateLimit);
    std::string out;
    lt::bencode(std::back_inserter(out), dict);
    return out;
}

bool DecodeSessionState(const std::string& content, SessionStateValues& values)
{
    if (content.empty())
        return true;
    lt::error_code ec;
    // The nodes point into `content` instead of copying it, so they are good only while that
    // string lives unchanged.
    const lt::bdecode_node root = lt::bdecode(lt::span<const char>(content.data(), content.size()), ec);
    if (ec)
        return true; // undecodable counts as empty
    if (root.type() != lt::bdecode_node::dict_t)
        return false;
    const char* const limits[] = {"download_rate_limit", "upload_rate_limit"};
    int* const targets[] = {&values.downloadRateLimit, &values.uploadRateLimit};
    // The download limit goes first: with a good one and a text as the upload limit, the first is
    // stored already, the pause flag is not looked at and the call fails.
    for (int i = 0; i < 2; ++i) {
        const lt::bdecode_node node = root.dict_find(limits[i]);
        if (!node)
            continue;
        if (node.type() != lt::bdecode_node::int_t)
            return false;
        // 0 and negative numbers become -1, and 3000000000 is held at INT_MAX, 2147483647, instead
        // of wrapping in the cast.
        const int64_t limit = node.int_value();
        *targets[i] = limit > 0 ? static_cast<int>(std::min<int64_t>(limit, INT_MAX)) : -1;
    }
    const lt::bdecode_node paused = root.dict_find("paused");
    // A pause flag of another type is passed over and does not fail the call as a limit does.
    if (paused && paused.type() == lt::bdecode_node::int_t)
        values.paused = paused.int_value() > 0;
    return true;
}

SessionStateValues ReadSessionValues(lt::session& session)
{
    const lt::settings_pack settings = session.get_settings();
    SessionStateValues values;
    const int download = settings.get_int(lt::settings_pack::download_rate_limit);
    const int upload = settings.get_int(lt::settings_pack::upload_rate_limit);
    // One form for unlimited keeps the bytes equal; 0 in one save and -1 in the next would look
    // like a change and cause a write.
    values.downloadRateLimit = download > 0 ? download : -1;
    values.uploadRateLimit = upload > 0 ? upload : -1;
    values.paused = session.is_paused();
    return values;
}

void ApplySessionValues(lt::session& session, const SessionStateValues& values)
{
    // A setting absent from the pack keeps its value, so this can set a limit but does not lift
    // one in force, just as it pauses but does not resume.
    lt::settings_pack pack;
    if (values.downloadRateLimit > 0)
        pack.set_int(lt::settings_pack::download_rate_limit, values.downloadRateLimit);
    if (values.uploadRateLimit > 0)
        pack.set_int(lt::settings_pack::upload_rate_limit, values.uploadRateLimit);
    session.apply_settings(std::move(pack));
    if (values.paused)
        session.pause();
}

std::wstring SessionStatePath()
{
    return GetSettings()->GetDataFolder() + L"session.state";
}

HRESULT SaveSessionState(lt::session& session)
{
    // The session is asked before the other overload takes g_knownLock, so the lock is not held
    // during that call.
    return SaveSessionState(ReadSessionValues(session));
}

HRESULT SaveSessionState(const SessionStateValues& values)
{
    const std::wstring path = SessionStatePath();
    const std::string content = EncodeSessionState(values);
    // Held from the first look to the write, so two saves from different threads cannot mix their
    // check and their write.
    std::lock_guard<std::mutex> guard(g_knownLock);
    WIN32_FILE_ATTRIBUTE_DATA stamp;
    // Taken before the content is read: if the file changes in between, the older stamp is
    // remembered and the next save reads it again.
    const bool exists = ReadStamp(path, stamp);
    const bool known = exists && g_known.path == path && SameStamp(g_known.stamp, stamp);
    std::string stored;
    if (known)
        stored = g_known.content;
    else if (!exists || FAILED(ReadWholeFile(path, stored, 1u << 10)))
        stored.clear(); // no content is empty: the file is written
    if (exists && stored == content) {
        g_known = {path, content, stamp};
        return S_FALSE;
    }
    const HRESULT hr = WriteFileAtomically(path, content);
    // The stamp is taken anew because the write replaced the file. After a failure nothing is
    // remembered, so the next save looks at the file itself.
    if (SUCCEEDED(hr) && ReadStamp(path, stamp))
        g_known = {path, content, stamp};
    else
        g_known = {};
    return hr;
}

void LoadSessionState(lt::session& session)
{
    std::string content;
    if (FAILED(ReadWholeFile(SessionStatePath(), content, 1u << 20)))
        return;
    // What was read before a damaged key is applied all the same.
    SessionStateValues values;
    DecodeSessionState(content, values);
    ApplySessionValues(session, values);
}
