/*
 * Fills, places and formats the texts of the crash dialogs. The functions share no state: two work
 * directly on a window handle, and the third only turns byte counts into a string.
 */
#include "crash/DialogText.h"

#include "crash/AppendFormat.h"

namespace halyard::crash {

void SetWindowTextFormat(HWND window, const std::wstring& value)
{
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // The reported length may be larger than the real text, so the string is cut to the number of
    // characters actually copied.
    text.resize(static_cast<size_t>(::GetWindowTextW(window, &text[0], length + 1)));
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Inserted text is not scanned again, so a "%s" inside value stays as it is. With the
        // value "A", "Sent %s, 100%%" becomes "Sent A, 100%"; a single "%" before another
        // character or at the end is copied unchanged.
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L's') {
            out += value;
            ++i;
        } else if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] == L'%') {
            out += L'%';
            ++i;
        } else {
            out += text[i];
        }
    }
    ::SetWindowTextW(window, out.c_str());
}

void CenterDialog(HWND window)
{
    RECT rect{}, area{};
    ::GetWindowRect(window, &rect);
    HWND owner = ::GetWindow(window, GW_OWNER);
    // The last test also fills area with the owner's rectangle; a missing, hidden or unreadable
    // owner falls back to the work area.
    if (!owner || !::IsWindowVisible(owner) || !::GetWindowRect(owner, &area))
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    ::SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::wstring FormatTransferSizes(int state, uint64_t done, uint64_t total)
{
    static const wchar_t* const kUnits[] = {L"", L" K", L" M", L" G"};
    double d = static_cast<double>(done), t = static_cast<double>(total);
    int unit = 0;
    // The total alone picks the unit, and both numbers share it. Changing at 1000 rather than 1024
    // keeps the total to three digits before the point: 3145728 becomes 3072, then 3, with unit M.
    while (t >= 1000 && unit < 3) {
        d /= 1024;
        t /= 1024;
        ++unit;
    }
    int dDecimals = 0, tDecimals = 0;
    if (unit > 0) {
        // Lowering by just under half of the last shown digit rounds down.
        auto shape = [](double& x, int& decimals, bool onlyWhenLarger) {
            if (x >= 100) {
                decimals = 0;
                if (!onlyWhenLarger || x >= 0.49999999999999)
                    x -= 0.49999999999999;
            } else if (x >= 10) {
                decimals = 1;
                if (!onlyWhenLarger || x >= 0.049999999999990004)
                    x -= 0.049999999999990004;
            } else {
                decimals = 2;
                if (!onlyWhenLarger || x >= 0.00499999999999)
                    x -= 0.00499999999999;
            }
        };
        // The amount done may be tiny in the total's unit, and lowering it without the check could
        // print "-0.00". The total needs no check, as it is at least 1000 / 1024 after scaling;
        // 3.0 lowered to just over 2.995 still prints as 3.00.
        shape(d, dDecimals, true);
        shape(t, tDecimals, false);
    }
    std::wstring text;
    if (done != 0 || state == 2 || state == 3)
        AppendFormatW(text, L"%.*f / %.*f %ls", dDecimals, d, tDecimals, t, kUnits[unit]);
    else
        AppendFormatW(text, L"%.*f %ls", tDecimals, t, kUnits[unit]);
    return text;
}

} // namespace halyard::crash
