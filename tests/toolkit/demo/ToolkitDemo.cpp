// A window that shows every widget of the toolkit, for looking at them (and
// taking screenshots under Xvfb); not shipped, not a test.
//   toolkit_demo.exe [seconds] [hover] [edit]
// seconds: close after that many (0: stay open); hover: put the mouse on the
// link; edit: open the in-place edit of the hours field.
#include <windows.h>

#include <commctrl.h>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowImpl.h"
#include "resources/resource.h"
#include "toolkit/MarkupParser.h"
#include "toolkit/qbxUiBitmap.h"
#include "toolkit/qbxUiButtonWindow.h"
#include "toolkit/qbxUiEditWindow.h"
#include "toolkit/qbxUiLabelWindow.h"
#include "toolkit/qbxUiProgressWindow.h"
#include "toolkit/qbxUiWindowsHoster.h"

namespace {

// Must equal the link id written in the text of m_rates, or AllowLink would name a link that the
// label does not have.
constexpr UINT kLinkDetails = 7;
constexpr UINT_PTR kCloseTimer = 1;
constexpr UINT_PTR kActionTimer = 2;

// The root: a white page that lays its widgets out itself.
class DemoPage : public qbxUiWindow {
public:
    // The white fill comes first, since it would cover anything the base class had painted before
    // it.
    void Paint(HDC dc) override
    {
        RECT r;
        GetRectInHoster(&r);
        ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        qbxUiWindow::Paint(dc);
    }
    // The page takes the larger of the given height and its content height: with 420 and a height
    // of 330 it stays 420 tall. The layout callback runs after the page has its new rectangle, and
    // is skipped while it is still empty.
    void SetRect(int x, int y, int cx, int cy) override
    {
        qbxUiWindow::SetRect(x, y, cx, contentHeight > cy ? contentHeight : cy);
        if (onLayout)
            onLayout(cx);
    }
    int contentHeight = 0;
    std::function<void(int)> onLayout;
};

// Owns the host window, the page, the image strips and the widgets. OnCreate builds the tree,
// OnSize fits the host to the client area, and Layout places the widgets whenever the page gets a
// rectangle. The three public options are read in OnCreate, which runs inside Create, so they must
// be set before that call.
class DemoWindow : public platform::CWindowImpl<DemoWindow> {
public:
    BEGIN_MSG_MAP(DemoWindow)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        MESSAGE_HANDLER(WM_COMMAND, OnCommand)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    int closeAfter = 0;
    bool hoverLink = false;
    bool openEdit = false;

private:
    // The widget is owned by m_widgets, while the parent gets a plain pointer. The returned
    // pointer stays valid when the vector grows, because only the unique_ptr moves and not the
    // widget.
    template <class T>
    T* Add(qbxUiWindow* parent)
    {
        auto widget = std::make_unique<T>();
        T* raw = widget.get();
        parent->AddChild(raw);
        m_widgets.push_back(std::move(widget));
        return raw;
    }
    qbxUiBitmap* Strip(UINT id)
    {
        m_strips.push_back(std::make_unique<qbxUiBitmap>(id));
        return m_strips.back().get();
    }
    qbxUiLabelWindow* Label(const wchar_t* text, UINT command, int delta, COLORREF colour)
    {
        auto* label = Add<qbxUiLabelWindow>(&m_page);
        label->SetStyle(command, delta, colour);
        label->SetText(text);
        return label;
    }
    qbxUiButtonWindow* Button(const wchar_t* caption, UINT command, qbxUiBitmap* strip, int style, int delta = 11)
    {
        auto* button = Add<qbxUiButtonWindow>(&m_page);
        // The last argument depends on the caption: an empty one gives 0xFFFFFF, a text such as
        // "1.5" gives 0. The caption is read here, so it must not be null.
        button->Setup(caption, command, strip, style, delta, caption[0] ? 0 : 0xFFFFFF);
        return button;
    }

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&)
    {
        m_host.Create(m_hWnd);
        // The page is attached to the host before Build adds widgets to it, because AddChild hands
        // the parent's host on to the child.
        m_host.SetRoot(&m_page);
        Build();
        // The option is in seconds and the timer in milliseconds, so 5 becomes 5000. Zero or a
        // negative number sets no timer, and the window stays open.
        if (closeAfter > 0)
            SetTimer(kCloseTimer, static_cast<UINT>(closeAfter) * 1000);
        if (hoverLink || openEdit)
            SetTimer(kActionTimer, 500);
        // Zero lets the creation go on; -1 would make Create fail.
        return 0;
    }

    // Creates every widget that Layout uses, but gives none a place. Positions come from the next
    // SetRect of the page.
    void Build()
    {
        qbxUiBitmap* pause = Strip(IDB_PAUSE_RESUME);
        qbxUiBitmap* remove = Strip(IDB_REMOVE);
        qbxUiBitmap* folder = Strip(IDB_OPEN_FOLDER);
        qbxUiBitmap* radio = Strip(IDB_RADIO);
        qbxUiBitmap* check = Strip(IDB_CHECK_BOX);
        qbxUiBitmap* field = Strip(IDB_HOURS_FIELD);
        qbxUiBitmap* ratio = Strip(IDB_RATIO_BUTTON);

        const std::wstring name = L"Debian <a id=149>netinst</a> & friends.iso";
        // The name is outside text: escaped, so its "<a id=149>" stays text.
        m_title = Label(MarkupParser::Escape(name).c_str(), 0, 4, 0x494949);
        // Works on a copy of the label's font, so size and the other fields are kept; the label
        // changes only when the copy is handed back.
        LOGFONTW bold = m_title->GetLogFont();
        bold.lfWeight = FW_BOLD;
        wcscpy(bold.lfFaceName, L"Arial");
        m_title->SetLogFont(bold);
        m_progressText = Label(L"Downloaded: <span style=10>412.0 MB</span> of <span style=10>980.5 MB</span>"
                               L" (<span style=10>42%</span>)",
                               0, 0, 0x999999);
        m_rates = Label(L"Down: <span style=10>1.2 MB/s</span>  Up: <span style=10>96 kB/s</span>  "
                        L"<a id=7>Details</a>  <i>italic</i> <u>underlined</u>",
                        0, 0, 0x999999);
        m_rates->AllowLink(kLinkDetails);
        m_cut = Label(L"A very long line that does not fit: <span style=10>it is cut</span> with dots at the end",
                      0, 0, 0x999999);
        // Holds a span without a style, a lone less-than sign and an em tag.
        m_malformed = Label(L"Malformed stays text: <span >x</span> a < b <em>c</em>", 0, 0, 0x999999);

        m_pauseRunning = Button(L"", 1069, pause, qbxUiButtonWindow::kEightFrames);
        m_pausePaused = Button(L"", 1083, pause, qbxUiButtonWindow::kEightFrames);
        m_pausePaused->SetChecked(true);
        m_pauseDisabled = Button(L"", 1069, pause, qbxUiButtonWindow::kEightFrames);
        m_pauseDisabled->Enable(false);
        m_folder = Button(L"", 1065, folder, 0, 0);
        m_remove = Button(L"", 149, remove, 0);
        m_removeHot = Button(L"", 149, remove, 0);
        // Entered by hand, so the hover look shows without a mouse, beside the normal m_remove.
        m_removeHot->OnMouseEnter();

        // Each radio button and its label share a command, 183 to 185, so OnCommand prints the
        // same number for either.
        for (int i = 0; i < 3; ++i) {
            m_radios[i] = Button(L"", 183 + i, radio, qbxUiButtonWindow::kEightFrames);
            m_radioLabels[i] = Label(i == 0 ? L"Always share" : i == 1 ? L"Share while ratio below" : L"Share for",
                                     183 + i, 0, 0x4D4D4D);
        }
        m_radios[1]->SetChecked(true);
        m_ratio = Button(L"1.5", 1079, ratio, 0, 0);
        m_ratio->SetTextMargins(2, 2, -14, -1);
        m_hours = Add<qbxUiEditWindow>(&m_page);
        m_hours->Setup(L"24", 1091, field, 0, 0, 0);
        m_hours->SetTextMargins(2, 2, -2, -1);
        m_hours->Enable(true);
        m_hoursUnit = Label(L"hour(s)", 0, 0, 0x999999);
        m_check = Button(L"", 1082, check, qbxUiButtonWindow::kEightFrames);
        m_check->SetChecked(true);
        m_checkLabel = Label(L"Remove after sharing", 1082, 0, 0x4D4D4D);
        m_wideRatio = Button(L"stretched 12.75", 1079, ratio, 0, 0);
        m_wideRatio->SetTextMargins(2, 2, -14, -1);

        const UINT strips[3] = {IDB_PROGRESS_DOWNLOADING, IDB_PROGRESS_FINISHED, IDB_PROGRESS_PAUSED};
        // Positions are fractions of the whole: 0.42 agrees with the 42% in the progress text, and
        // 1.0 is a full bar.
        const double positions[3] = {0.42, 1.0, 0.17};
        for (int i = 0; i < 3; ++i) {
            m_bars[i] = Add<qbxUiProgressWindow>(&m_page);
            m_bars[i]->SetBitmap(strips[i]);
            m_bars[i]->SetPosition(positions[i]);
        }
        m_barZero = Add<qbxUiProgressWindow>(&m_page);
        m_barZero->SetBitmap(IDB_PROGRESS_DOWNLOADING);
        m_barZero->SetPosition(0.0);

        // Needs the host window, which OnCreate has made by now; OnDestroy removes the tooltip
        // again.
        m_pauseRunning->CreateTooltip(m_host, L"Pause");
        m_page.contentHeight = 420; // taller than the window: the scroll bar shows
        // Set last, so that Layout cannot run while some of the widget pointers it uses are still
        // null.
        m_page.onLayout = [this](int cx) { Layout(cx); };
    }

    void Place(qbxUiButtonWindow* b, int x, int y) { b->SetRect(x, y, b->GetPreferredWidth(), b->GetFrameHeight()); }
    // A width of 0 stands for the width of the text, so the text must be set before the label is
    // placed.
    void Place(qbxUiLabelWindow* l, int x, int y, int w = 0) { l->SetRect(x, y, w ? w : l->GetTextWidth(), 12); }

    // Runs for every new page width. The order of the steps matters, because many positions are
    // read from the rectangles of widgets placed earlier.
    void Layout(int cx)
    {
        Place(m_pauseRunning, 8, 6);
        Place(m_remove, cx - m_remove->GetPreferredWidth() - 9, 6);
        // Leaves 4 pixels between the two buttons: this one ends 13 pixels plus the width of
        // m_remove from the right edge, and m_remove starts at 9 plus its width.
        Place(m_folder, cx - m_remove->GetPreferredWidth() - 13 - m_folder->GetPreferredWidth(), 6);
        const int titleX = m_pauseRunning->GetRect().right + 5;
        // The title starts 5 pixels after the pause button, so taking off 12 makes it end 7 pixels
        // before the folder button.
        const int titleW = m_folder->GetRect().left - m_pauseRunning->GetRect().right - 12;
        m_title->SetRect(titleX, 6, titleW, 15);
        m_progressText->SetRect(titleX, 24, titleW, 12);
        // Leaves 9 pixels on both sides: for a page width of 540 the bar is 522 wide and runs from
        // 9 to 531.
        m_bars[0]->SetRect(9, 38, cx - 18, m_bars[0]->GetRowHeight());
        Place(m_rates, 10, 51, cx - 20);

        const int y2 = 80;
        Place(m_pausePaused, 8, y2);
        Place(m_pauseDisabled, 48, y2);
        Place(m_removeHot, 88, y2 + 4);
        for (int i = 0; i < 3; ++i) {
            // Rows are 18 pixels apart, which puts the radio buttons at 82, 100 and 118 and their
            // labels one pixel higher.
            Place(m_radios[i], 130, y2 + 2 + 18 * i);
            Place(m_radioLabels[i], m_radios[i]->GetRect().right + 6, y2 + 1 + 18 * i);
        }
        // Sits on the row of the second radio button, at 80 + 18 - 1 = 97, two pixels above its
        // label at 99. The hours field does the same on the third row.
        Place(m_ratio, m_radioLabels[1]->GetRect().right + 3, y2 + 18 - 1);
        Place(m_hours, m_radioLabels[2]->GetRect().right + 3, y2 + 36 - 1);
        Place(m_hoursUnit, m_hours->GetRect().right + 5, y2 + 37);
        Place(m_check, 130, y2 + 56);
        Place(m_checkLabel, m_check->GetRect().right + 6, y2 + 56);
        // Uses a fixed width of 110 instead of the preferred one, to show the strip stretched.
        m_wideRatio->SetRect(360, y2 + 17, 110, m_wideRatio->GetFrameHeight());

        const int y3 = 170;
        // Starts at 1 because the first bar already has its place under the title. These two go to
        // 170 and 184, and the empty bar follows at 198.
        for (int i = 1; i < 3; ++i)
            m_bars[i]->SetRect(9, y3 + 14 * (i - 1), cx - 18, m_bars[i]->GetRowHeight());
        m_barZero->SetRect(9, y3 + 28, cx - 18, m_barZero->GetRowHeight());
        // Fixed at 260 instead of following the page, so the text is too long at any window size.
        Place(m_cut, 10, y3 + 48, 260);
        Place(m_malformed, 10, y3 + 66, cx - 20);
    }

    LRESULT OnSize(UINT, WPARAM, LPARAM lParam, BOOL&)
    {
        // For WM_SIZE the low word holds the width of the client area and the high word its
        // height.
        m_host.MoveWindow(0, 0, LOWORD(lParam), HIWORD(lParam));
        return 0;
    }

    LRESULT OnCommand(UINT, WPARAM wParam, LPARAM lParam, BOOL&)
    {
        // The host forwards only commands of live widgets.
        std::printf("command %u from widget %lld\n", static_cast<unsigned>(LOWORD(wParam)), static_cast<long long>(lParam));
        // Output to a file or pipe is buffered, so without the flush a reader would see the line
        // late.
        std::fflush(stdout);
        // The command's lParam is the id of the widget that sent it. For the hours field, its
        // current text is written back through SetText.
        if (m_hours && lParam == m_hours->GetWidgetId())
            m_hours->SetText(m_hours->GetText().c_str());
        return 0;
    }

    LRESULT OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&)
    {
        // A window timer repeats until it is killed, so this makes both timers fire once.
        KillTimer(wParam);
        if (wParam == kCloseTimer) {
            DestroyWindow();
        } else if (wParam == kActionTimer) {
            if (hoverLink) {
                RECT r;
                m_rates->GetRectInHoster(&r);
                // The point is relative to the host's client area, while SetCursorPos expects
                // screen coordinates, hence the conversion. The offset 187 depends on the text and
                // fonts before the link and has to change with them.
                POINT p{r.left + 187, r.top + 6}; // over "Details"
                ::ClientToScreen(m_host, &p);
                ::SetCursorPos(p.x, p.y);
                m_removeHot->OnMouseEnter();
            }
            if (openEdit)
                m_hours->OnClick();
        }
        return 0;
    }

    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&)
    {
        m_pauseRunning->DestroyTooltip();
        // Windows before the widget tree.
        if (m_host.m_hWnd)
            m_host.DestroyWindow();
        ::PostQuitMessage(0);
        return 0;
    }

    qbxUiWindowsHoster m_host;
    // Declared before m_widgets and so destroyed after them: a widget unlinks itself from its
    // parent when it is deleted, and the page must still exist then.
    DemoPage m_page;
    // Also outlives the widgets, which were given pointers to these strips.
    std::vector<std::unique_ptr<qbxUiBitmap>> m_strips;
    std::vector<std::unique_ptr<qbxUiWindow>> m_widgets;
    // These pointers, and those below, own nothing; they refer to objects held in m_widgets.
    qbxUiLabelWindow *m_title = nullptr, *m_progressText = nullptr, *m_rates = nullptr, *m_cut = nullptr,
                     *m_malformed = nullptr, *m_hoursUnit = nullptr, *m_checkLabel = nullptr;
    qbxUiLabelWindow* m_radioLabels[3] = {};
    qbxUiButtonWindow *m_pauseRunning = nullptr, *m_pausePaused = nullptr, *m_pauseDisabled = nullptr,
                      *m_folder = nullptr, *m_remove = nullptr, *m_removeHot = nullptr, *m_ratio = nullptr,
                      *m_check = nullptr, *m_wideRatio = nullptr;
    qbxUiButtonWindow* m_radios[3] = {};
    qbxUiEditWindow* m_hours = nullptr;
    qbxUiProgressWindow* m_bars[3] = {};
    qbxUiProgressWindow* m_barZero = nullptr;
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Registers the common control classes, tooltips among them, before Build creates one.
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&icc);
    DemoWindow window;
    // Any argument other than the two words is read as the number of seconds. Text without leading
    // digits gives 0, which means stay open, and the last number wins.
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"hover") == 0)
            window.hoverLink = true;
        else if (std::wcscmp(argv[i], L"edit") == 0)
            window.openEdit = true;
        else
            window.closeAfter = std::wcstol(argv[i], nullptr, 10);
    }
    RECT r{20, 20, 20 + 560, 20 + 330};
    if (!window.Create(nullptr, &r, L"Toolkit demo", WS_POPUP | WS_VISIBLE | WS_BORDER))
        return 1;
    MSG msg;
    // Ends on WM_QUIT, posted by OnDestroy, where GetMessageW returns 0, and also on its error
    // value -1, which a plain test for non-zero would take for a message.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}
