#pragma once
// The texts libtorrent's message() gives the block alerts, made without it:
// its peer part ("<torrent> peer [ <address:port> client: <client> ]") is
// the same for every block from one peer, so it is made once per peer and
// kept for the last few peers; the rest is the block's numbers. The same
// text as the library's (which cuts it at 199 bytes: such a text is the
// library's own), at a fraction of the cost: message() names the client from
// the peer id and prints the address each time. Alert-pump thread only.
#include <array>
#include <string>
#include <string_view>

#include <libtorrent/fwd.hpp>
#include <libtorrent/peer_id.hpp>
#include <libtorrent/socket.hpp>

class CPeerAlertText {
public:
    // "<peer part> requested block (piece: P block: B)"
    std::wstring_view Requested(const lt::block_downloading_alert& alert);
    // "<peer part> block finished downloading (piece: P block: B)"
    std::wstring_view Finished(const lt::block_finished_alert& alert);
    // The peer part, as peer_alert::message() gives it.
    const std::wstring& PeerPart(const lt::peer_alert& alert);

private:
    struct TPeer {
        bool known = false;
        bool validHandle = false;
        std::string torrentName;
        lt::tcp::endpoint endpoint;
        lt::peer_id pid;
        std::string utf8;
        std::wstring text;
    };
    const TPeer& Peer(const lt::peer_alert& alert);
    std::wstring_view Block(const lt::peer_alert& alert, const wchar_t* what, int piece, int block);
    static constexpr size_t kMessageBytes = 199; // the library's buffer, less its end

    std::array<TPeer, 16> m_peers;
    size_t m_next = 0; // the entry replaced next
    std::wstring m_text;
};
