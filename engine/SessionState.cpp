#include "engine/SessionState.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

#include "core/RegistrySettings.h"
#include "core/AtomicFile.h"

std::string EncodeSessionState(const SessionStateValues& values)
{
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
    const lt::bdecode_node root = lt::bdecode(lt::span<const char>(content.data(), content.size()), ec);
    if (ec)
        return true; // undecodable counts as empty
    if (root.type() != lt::bdecode_node::dict_t)
        return false;
    const char* const limits[] = {"download_rate_limit", "upload_rate_limit"};
    int* const targets[] = {&values.downloadRateLimit, &values.uploadRateLimit};
    for (int i = 0; i < 2; ++i) {
        const lt::bdecode_node node = root.dict_find(limits[i]);
        if (!node)
            continue;
        if (node.type() != lt::bdecode_node::int_t)
            return false;
        const int64_t limit = node.int_value();
        *targets[i] = limit > 0 ? static_cast<int>(std::min<int64_t>(limit, INT_MAX)) : -1;
    }
    const lt::bdecode_node paused = root.dict_find("paused");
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
    values.downloadRateLimit = download > 0 ? download : -1;
    values.uploadRateLimit = upload > 0 ? upload : -1;
    values.paused = session.is_paused();
    return values;
}

void ApplySessionValues(lt::session& session, const SessionStateValues& values)
{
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
    return SaveSessionState(ReadSessionValues(session));
}

HRESULT SaveSessionState(const SessionStateValues& values)
{
    const std::wstring path = SessionStatePath();
    const std::string content = EncodeSessionState(values);
    std::string stored;
    if (SUCCEEDED(ReadWholeFile(path, stored, 1u << 10)) && stored == content)
        return S_FALSE;
    return WriteFileAtomically(path, content);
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
