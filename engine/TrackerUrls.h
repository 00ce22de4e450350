#pragma once
// The announce URLs of the create-torrent dialog: the typed text cut into
// URLs and each checked. Any thread; none of these throws but SplitTrackers
// (allocation only).
#include <string>
#include <vector>

// Cuts at every CR LF pair (a lone CR or LF does not cut), trims spaces,
// CRs, LFs and tabs at both ends of each piece and keeps the non-empty ones
// in order.
std::vector<std::wstring> SplitTrackers(const std::wstring& text);

// An http or https announce URL made of the accepted characters (see
// TrackerUrls.cpp). Runs in time linear in the length.
bool IsTrackerUrl(const std::wstring& url) noexcept;

// True when every URL passes IsTrackerUrl; true for none.
bool AreTrackersValid(const std::vector<std::wstring>& urls) noexcept;
