/*
 * Turns a torrent's settings into a bencoded dictionary and back, and keeps that text in a file
 * named by the info-hash. Saving encodes in memory first and then hands the bytes to the atomic
 * writer; loading reads the whole file and decodes into a scratch object that replaces the
 * caller's only on success. Saving may itself load the old file, to carry over a save path the new
 * state lacks. Keys and number scaling must stay the same in the encoder and the decoder.
 */
#include "engine/TorrentState.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <iterator>
#include <utility>

#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/entry.hpp>

#include "platform/ExceptionLog.h"
#include "core/AtomicFile.h"
#include "core/InfoHash.h"
#include "engine/TorrentFiles.h"
#include "platform/Hresult.h"
#include "platform/StringConv.h"

// std::swap moves the whole objects through a temporary and does not call this member, so there is
// no recursion.
void TorrentState::swap(TorrentState& other) noexcept
{
    std::swap(*this, other);
}

// The ratio is compared exactly, so a state with 1.05 differs from its reloaded copy, which holds
// 1.04.
bool TorrentState::operator==(const TorrentState& o) const
{
    return added_on == o.added_on && save_path == o.save_path && remove_when_done == o.remove_when_done &&
           time == o.time && ratio == o.ratio && seeding_option == o.seeding_option && left == o.left &&
           top == o.top && order == o.order && completion == o.completion && start_resumed == o.start_resumed;
}

std::wstring TorrentStatePath(const lt::sha1_hash& infoHash)
{
    return TorrentFilePath(infoHash, kStateExtension);
}

std::string EncodeTorrentState(const TorrentState& state, const std::wstring& previousSavePath)
{
    std::string savePath;
    if (!platform::WideToMultiByte(CP_UTF8, state.save_path.empty() ? previousSavePath : state.save_path, savePath))
        throw std::runtime_error("save path is not valid UTF-16");

    // An unset date is left out of the dictionary; the decoder then keeps its default, which is
    // unset too.
    lt::entry dict(lt::entry::dictionary_t);
    if (!state.added_on.is_not_a_date_time())
        dict["added_on"] = boost::posix_time::to_iso_string(state.added_on);
    dict["completion"] = state.completion ? 1 : 0;
    dict["left"] = static_cast<int64_t>(state.left);
    dict["order"] = static_cast<int64_t>(state.order);
    // Single precision, truncated: 1.05 is written as 104.
    const float hundred = 100.0f;
    const volatile float product = state.ratio * hundred;
    dict["ratio"] = static_cast<int64_t>(static_cast<int32_t>(product));
    dict["remove_when_done"] = state.remove_when_done ? 1 : 0;
    dict["save_path"] = savePath;
    dict["seeding_option"] = state.seeding_option;
    dict["start_resumed"] = state.start_resumed ? 1 : 0;
    dict["time"] = state.time;
    dict["top"] = static_cast<int64_t>(state.top);

    std::string out;
    lt::bencode(std::back_inserter(out), dict);
    return out;
}

HRESULT DecodeTorrentState(const std::string& content, TorrentState& state)
{
    lt::error_code ec;
    // The nodes point into `content` instead of copying it, so it must outlive `root`.
    const lt::bdecode_node root = lt::bdecode(lt::span<const char>(content.data(), content.size()), ec);
    if (ec || root.type() != lt::bdecode_node::dict_t)
        return E_FAIL;

    TorrentState working;
    // An absent key counts as success and leaves `out` at its default, so files lacking a key
    // still load; a key of the wrong type fails the whole decode.
    auto integer = [&root](const char* key, int64_t& out) -> bool {
        const lt::bdecode_node node = root.dict_find(key);
        if (!node)
            return true;
        if (node.type() != lt::bdecode_node::int_t)
            return false;
        out = node.int_value();
        return true;
    };
    const lt::bdecode_node savePath = root.dict_find("save_path");
    if (savePath) {
        if (savePath.type() != lt::bdecode_node::string_t)
            return E_FAIL;
        const auto utf8 = savePath.string_value();
        if (!platform::MultiByteToWide(CP_UTF8, std::string(utf8.data(), utf8.size()), working.save_path))
            return E_FAIL;
    }
    int64_t removeWhenDone = working.remove_when_done, ratio = -1, left = working.left, top = working.top,
            completion = working.completion, startResumed = working.start_resumed, order = working.order;
    if (!integer("remove_when_done", removeWhenDone) || !integer("time", working.time) || !integer("ratio", ratio) ||
        !integer("seeding_option", working.seeding_option) || !integer("left", left) || !integer("top", top) ||
        !integer("completion", completion) || !integer("start_resumed", startResumed) || !integer("order", order))
        return E_FAIL;
    working.remove_when_done = removeWhenDone != 0;
    // The -1 above is only a placeholder: without the key the default ratio of 1.0 stays. A stored
    // 150 gives 1.5.
    if (root.dict_find("ratio"))
        working.ratio = static_cast<float>(static_cast<int32_t>(ratio)) / 100.0f;
    // Only the low 32 bits are kept, so a position stored as 4294967295 reads as -1.
    working.left = static_cast<int32_t>(static_cast<uint32_t>(left));
    working.top = static_cast<int32_t>(static_cast<uint32_t>(top));
    working.order = static_cast<int32_t>(static_cast<uint32_t>(order));
    working.completion = completion != 0;
    working.start_resumed = startResumed != 0;

    // A damaged time never fails the read.
    try {
        // A missing or non-string date is passed over; a malformed string throws, and the other
        // fields are still delivered.
        const lt::bdecode_node addedOn = root.dict_find("added_on");
        if (addedOn && addedOn.type() == lt::bdecode_node::string_t)
            working.added_on = boost::posix_time::from_iso_string(addedOn.string_value().to_string());
    } catch (...) {
        platform::LogCurrentException(L"Torrent state added_on");
        working.added_on = boost::posix_time::not_a_date_time;
    }
    // Every failing return lies before this point, which is what keeps the caller's state
    // untouched on error.
    state.swap(working);
    return S_OK;
}

HRESULT LoadTorrentState(const lt::sha1_hash& infoHash, TorrentState& state)
{
    std::string content;
    const HRESULT hr = ReadWholeFile(TorrentStatePath(infoHash), content);
    if (FAILED(hr))
        return hr;
    return DecodeTorrentState(content, state);
}

HRESULT SaveTorrentState(const lt::sha1_hash& infoHash, const TorrentState& state)
{
    TorrentState previous;
    // The result of the load is not checked: if it fails, `previous` keeps its empty path and an
    // empty one is written.
    if (state.save_path.empty())
        LoadTorrentState(infoHash, previous);
    std::string content;
    // A path that cannot be converted throws in the encoder and ends here, before the old file is
    // touched.
    try {
        content = EncodeTorrentState(state, previous.save_path);
    } catch (...) {
        platform::LogCurrentException(L"Torrent state encoding");
        return E_FAIL;
    }
    return WriteFileAtomically(TorrentStatePath(infoHash), content);
}
