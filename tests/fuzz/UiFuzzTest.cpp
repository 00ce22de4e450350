// The fuzzers of dropped file and address blocks and of the add-peer
// dialog's address and port.
#include <gtest/gtest.h>

#include "ui/DroppedData.h"
#include "ui/PeerAddress.h"
#include "../platform/FakeDataObject.h"
#include "FuzzFolder.h"
#include "Fuzzer.h"

namespace {

// Builds the block as DROPFILES, then each path with its NUL, then one more NUL that ends the
// list. The header is filled before the paths are appended, because growing the string may move it
// and leave the pointer dangling.
std::string AnsiDropBlock(const std::vector<std::string>& paths)
{
    std::string block(sizeof(DROPFILES), '\0');
    auto* drop = reinterpret_cast<DROPFILES*>(&block[0]);
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    for (const std::string& path : paths)
        block += path + '\0';
    return block + '\0';
}

TEST(UiFuzz, DroppedData)
{
    // The first byte picks the way in: the block itself, a data object's
    // CF_HDROP, or its address format.
    auto wide = [](const std::vector<std::wstring>& paths) {
        // The bytes are copied out before the block is freed, so the corpus entries don't depend
        // on its handle.
        HGLOBAL block = MakeDropBlock(paths);
        const std::string bytes = BlockBytes(block);
        ::GlobalFree(block);
        return bytes;
    };
    FuzzTarget target;
    target.name = "drop";
    // The explicit length of 9 keeps the trailing NUL of the last entry, which a string made from
    // the bare literal would lose.
    target.corpus = {"0" + wide({L"C:\\a.torrent", L"Z:\\tmp\\b c.torrent"}), "1" + wide({L"C:\\x"}), "0" + wide({}),
                     "0" + AnsiDropBlock({"C:\\ansi.torrent", "D:\\b"}), "2http://127.0.0.1/a.torrent",
                     std::string("2ftp://x\0", 9)};
    // The four-byte tokens are little endian integers: 0, 20 (the size of DROPFILES), 1 and the
    // largest signed 32-bit value. They suit the header's pFiles and fWide fields.
    target.dictionary = {std::string(4, '\0'), std::string("\x14\0\0\0", 4), std::string("\x01\0\0\0", 4),
                         std::string("\xFF\xFF\xFF\x7F", 4), std::string("\0\0", 2), "C:\\", "\\\\?\\"};
    target.maxLength = 4096;
    target.run = [&](const std::string& input, CFuzzCheck& check) {
        if (input.empty())
            return;
        const std::string bytes = input.substr(1);
        // A first byte other than '0' or '1' means an address, so a mutated first byte still leads
        // to a parser.
        const bool isUrl = input[0] != '0' && input[0] != '1';
        std::list<std::wstring> got;
        HRESULT hr = E_FAIL;
        if (input[0] == '0') {
            HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
            if (!block)
                return;
            // An input of just "0" asks for a block of zero bytes, which has no memory to lock.
            // The copy is then skipped and the parser is still called with the handle.
            if (void* at = ::GlobalLock(block)) {
                std::memcpy(at, bytes.data(), bytes.size());
                ::GlobalUnlock(block);
            }
            hr = GetDroppedFiles(static_cast<HDROP>(block), got);
            ::GlobalFree(block);
        } else {
            FakeDataObject data;
            if (input[0] == '1') {
                data.Set(CF_HDROP, bytes);
                hr = GetDroppedFiles(&data, got);
            } else {
                data.SetUrl(bytes, false);
                hr = GetDroppedUrls(&data, got);
            }
            // This holds for refused data as well: a medium taken from the object has to be
            // released on the failure path too.
            if (data.mediaBack != data.mediaOut)
                check.Fail("a medium not given back");
        }
        // The count is capped at 8, so longer lists of items don't keep counting as new.
        check.Feature((static_cast<uint32_t>(hr) << 8) | std::min<size_t>(got.size(), 8) | (input[0] << 4));
        if (FAILED(hr) && !got.empty())
            check.Fail("paths from a refused block");
        // Paths end with a NUL each inside the block; an address may end with the block.
        size_t chars = 0;
        for (const std::wstring& item : got) {
            if (item.empty() || item.find(L'\0') != std::wstring::npos)
                check.Fail("an empty item or one with a NUL");
            // The path "C:\x" counts as 5, its four characters and the NUL. The bound is in bytes
            // and includes the header, so it is loose for wide text but still catches reading past
            // the end.
            chars += item.size() + (isUrl ? 0 : 1);
        }
        if (chars > bytes.size())
            check.Fail("more text than the block holds");
    };
    RunFuzzer(target);
}

TEST(UiFuzz, PeerAddress)
{
    // The address and the port text, split at the first NUL.
    FuzzTarget target;
    target.name = "peer";
    // The literals are split after \0 because a following octal digit would join the escape: "\0"
    // and "6881" written together would start with the character \06.
    target.corpus = {std::string("192.168.0.10\0" "6881", 17), std::string("127.0.0.1\0" "0", 11),
                     std::string("1.2.3.\0" "65536", 12), std::string("\0", 1), std::string("...\0" "1", 5)};
    target.dictionary = {".", "..", "255", "256", "65535", "65536", "0", "00000000009", "4294967296", "\xFF\x00\x01"};
    target.maxLength = 256;
    target.run = [](const std::string& input, CFuzzCheck& check) {
        // Without a NUL the whole input is the address and the port is empty, since substr takes
        // everything for npos.
        const size_t split = input.find('\0');
        const std::wstring address = BytesToWide(input.substr(0, split));
        const std::wstring port = split == std::string::npos ? std::wstring() : BytesToWide(input.substr(split + 1));
        // These starting values make a write visible when the parser refuses the input.
        TPeerAddress peer{0x12345678, 4321};
        const PeerAddressError error = ParsePeerAddress(address, port, peer);
        check.Feature(static_cast<uint64_t>(error) | (std::min<size_t>(address.size(), 20) << 4));
        if (error != PeerAddressError::none) {
            if (peer.address != 0x12345678 || peer.port != 4321)
                check.Fail("a refused address changed the result");
            return;
        }
        // A taken address is four bytes in dotted form; the port fits and is the typed number.
        size_t dots = 0;
        for (wchar_t c : address) {
            dots += c == L'.';
            if (c != L'.' && (c < L'0' || c > L'9'))
                check.Fail("a character other than digits and dots taken");
        }
        if (dots != 3)
            check.Fail("an address of other than four fields taken");
        // The numbers are compared and not the text, so a taken spelling may differ from the one
        // PeerAddressText writes.
        TPeerAddress again{};
        if (ParsePeerAddress(PeerAddressText(peer.address), std::to_wstring(peer.port), again) != PeerAddressError::none ||
            again.address != peer.address || again.port != peer.port)
            check.Fail("the address text does not read back");
        unsigned long long typed = 0;
        for (wchar_t c : port) {
            if (c < L'0' || c > L'9') {
                check.Fail("a port with other characters taken");
                break;
            }
            // The ceiling of 2^30 keeps a long row of digits from wrapping round to a small number
            // that could match the port. "65536" stays 65536 here, where a value cut to 16 bits
            // would be 0. An empty port text counts as 0.
            typed = std::min<unsigned long long>(typed * 10 + static_cast<unsigned>(c - L'0'), 1u << 30);
        }
        if (typed != peer.port)
            check.Fail("the port was cut");
    };
    RunFuzzer(target);
}

} // namespace
