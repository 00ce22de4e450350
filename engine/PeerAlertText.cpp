/*
 * Builds the log text of peer and block alerts, remembering the part that describes the peer so
 * that repeated alerts from it skip identifying the client and converting to wide characters. Both
 * block messages go through Block, which takes the peer part from Peer and appends the numbers.
 * The cache and the text buffer are shared by the calls without a lock here.
 */
#include "engine/PeerAlertText.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/identify_client.hpp>
#include <libtorrent/socket_io.hpp>

#include "core/DecimalText.h"
#include "platform/StringConv.h"

const std::wstring& CPeerAlertText::PeerPart(const lt::peer_alert& alert)
{
    return Peer(alert).text;
}

const CPeerAlertText::TPeer& CPeerAlertText::Peer(const lt::peer_alert& alert)
{
    const bool valid = alert.handle.is_valid();
    const char* name = valid ? alert.torrent_name() : "";
    // Comparing or building a string from a null pointer would be undefined.
    if (!name)
        name = "";
    for (const TPeer& peer : m_peers) {
        // The handle's validity is compared too: an invalid handle and an empty name both give "",
        // but their texts differ.
        if (peer.known && peer.validHandle == valid && peer.endpoint == alert.endpoint && peer.pid == alert.pid &&
            peer.torrentName == name)
            return peer;
    }
    // Slots are refilled in turn, even if recently matched, so a reference from Peer or PeerPart
    // holds only until its slot is reused.
    TPeer& peer = m_peers[m_next];
    m_next = (m_next + 1) % m_peers.size();
    peer.known = true;
    peer.validHandle = valid;
    peer.torrentName = name;
    peer.endpoint = alert.endpoint;
    peer.pid = alert.pid;
    // As torrent_alert::message() and peer_alert::message() make it.
    peer.utf8 = (valid ? std::string(name) : std::string(" - ")) + " peer [ " + lt::print_endpoint(alert.endpoint) +
                " client: " + lt::aux::identify_client_impl(alert.pid) + " ]";
    peer.text = platform::Utf8ToWide(peer.utf8);
    return peer;
}

// The returned view points into m_text, so the next block message overwrites it.
std::wstring_view CPeerAlertText::Block(const lt::peer_alert& alert, const wchar_t* what, int piece, int block)
{
    const TPeer& peer = Peer(alert);
    m_text = peer.text;
    const size_t peerLength = m_text.size();
    m_text += what;
    m_text += L" (piece: ";
    AppendDecimal(m_text, piece);
    m_text += L" block: ";
    AppendDecimal(m_text, block);
    m_text += L')';
    // The rest is ASCII: one byte a character.
    if (peer.utf8.size() + (m_text.size() - peerLength) > kMessageBytes)
        m_text = platform::Utf8ToWide(alert.message());
    return m_text;
}

std::wstring_view CPeerAlertText::Requested(const lt::block_downloading_alert& alert)
{
    return Block(alert, L" requested block", static_cast<int>(alert.piece_index), alert.block_index);
}

std::wstring_view CPeerAlertText::Finished(const lt::block_finished_alert& alert)
{
    return Block(alert, L" block finished downloading", static_cast<int>(alert.piece_index), alert.block_index);
}
