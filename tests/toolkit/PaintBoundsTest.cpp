/*
 * Compares the area a widget really paints with the area its Invalidate marks for repainting. For
 * each widget kind a new root and host are set up, the update rectangle is read after Invalidate,
 * and the widget is then painted into a plain bitmap of the host's size. Both rectangles are in
 * the same coordinates, so one can be tested for lying inside the other. The bitmap isn't clipped
 * to the update region, so stray pixels show up.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "ToolkitTestIds.h"
#include "ToolkitTestSupport.h"
#include "toolkit/qbxUiBitmap.h"
#include "toolkit/qbxUiButtonWindow.h"
#include "toolkit/qbxUiEditWindow.h"
#include "toolkit/qbxUiLabelWindow.h"
#include "toolkit/qbxUiProgressWindow.h"

using namespace toolkit_test;

namespace {

// A widget pixel of exactly this colour would count as unchanged, so the text colours of the kinds
// have to differ from it.
constexpr COLORREF kBackground = RGB(0, 0, 200);

// The smallest rectangle around every pixel of target that is not kBackground.
RECT ChangedPixels(const Dib32& target, int width, int height)
{
    // Starts inside out, with left beyond right, so the first changed pixel sets all four sides.
    // If nothing changed, the box stays that way and IsRectEmpty reports it as empty.
    RECT box{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (target.At(x, y) == kBackground)
                continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            // Right and bottom are exclusive, as usual for a RECT: a single pixel at 40,40 gives
            // 40,40 41,41.
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    return box;
}

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Touching edges count as inside.
bool Contains(const RECT& outer, const RECT& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Every widget kind, hosted at 40,40 in a shown 300 x 200 host, painted into
// a bitmap: what it changes lies inside what its Invalidate repaints, and,
// for all but the label (whose accents reach two lines above it), inside its
// rectangle. A pixel outside stays on screen after the next partial repaint.
TEST(PaintBoundsTest, EveryWidgetKindPaintsOnlyWhatItsInvalidateRepaints)
{
    // Declared before the kinds, whose factories give widgets its address, so it outlives all of
    // them.
    qbxUiBitmap buttonStrip(IDB_TEST_BUTTON_STRIP);
    ASSERT_NE(buttonStrip.Get(), nullptr);
    struct Kind {
        const char* name;
        // Makes a fresh widget per round, so no state passes from one kind to the next. Being a
        // std::function, it holds factories with and without a capture.
        std::function<std::unique_ptr<qbxUiWindow>()> make;
        int width, height;
        bool withinRect;
    };
    const Kind kinds[] = {
        {"label with accents and descenders",
         [] {
             auto label = std::make_unique<qbxUiLabelWindow>();
             label->SetStyle(0, 0, RGB(10, 10, 10));
             label->SetText(L"\u0401\u00C5\u00C9 gjpq <b>\u0419\u00C1</b> <span style=10>\u00D6y</span>");
             return label;
         },
         180, 12, false},
        {"bold large label",
         [] {
             auto label = std::make_unique<qbxUiLabelWindow>();
             label->SetStyle(0, 4, RGB(10, 10, 10));
             label->SetText(L"\u0401\u00C5 Title gjpq");
             return label;
         },
         180, 15, false},
        {"button with a caption",
         [&buttonStrip] {
             auto button = std::make_unique<qbxUiButtonWindow>();
             button->Setup(L"\u00C5g caption", 1, &buttonStrip, 0, 0, RGB(10, 10, 10));
             button->SetTextMargins(2, 2, -14, -1);
             return button;
         },
         60, 16, true},
        {"edit field",
         [&buttonStrip] {
             auto edit = std::make_unique<qbxUiEditWindow>();
             edit->Setup(L"12345", 1, &buttonStrip, 0, 0, RGB(10, 10, 10));
             edit->SetTextMargins(2, 2, -2, -1);
             return edit;
         },
         30, 16, true},
        {"progress bar",
         [] {
             auto bar = std::make_unique<qbxUiProgressWindow>();
             bar->SetBitmap(IDB_TEST_PROGRESS_STRIP);
             bar->SetPosition(0.5);
             return bar;
         },
         100, 9, true},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        qbxUiWindow root;
        // The host is shown because invalidating a hidden window leaves its update region empty,
        // and there would be nothing to compare with.
        HostedWindow hosted{300, 200, true};
        hosted.host.SetRoot(&root);
        std::unique_ptr<qbxUiWindow> widget = kind.make();
        root.AddChild(widget.get());
        hosted.host.UpdateLayout();
        // The offset of 40 leaves room on all sides, so paint that spills to the left or above
        // stays within the bitmap and is seen.
        widget->SetRect(40, 40, kind.width, kind.height);
        const RECT rect{40, 40, 40 + kind.width, 40 + kind.height};

        ::ValidateRect(hosted.host, nullptr);
        // The update region was emptied just before, as adding and placing the widget may have
        // marked areas of their own. What GetUpdateRect reports next comes from this call.
        widget->Invalidate();
        RECT invalid{};
        ::GetUpdateRect(hosted.host, &invalid, FALSE);
        ::ValidateRect(hosted.host, nullptr);

        // Has the size of the host, so its pixels line up with the update rectangle.
        Dib32 target(300, 200, kBackground);
        widget->Paint(target.dc());
        const RECT changed = ChangedPixels(target, 300, 200);
        // Without this check a widget that paints nothing would pass: the inside-out box 300,200
        // 0,0 satisfies all four comparisons in Contains.
        ASSERT_FALSE(::IsRectEmpty(&changed)) << "the widget painted something";
        EXPECT_TRUE(Contains(invalid, changed)) << "changed " << Text(changed) << ", invalidated " << Text(invalid);
        if (kind.withinRect) {
            EXPECT_TRUE(Contains(rect, changed)) << "changed " << Text(changed) << ", rectangle " << Text(rect);
        }
        // The root was given a bare pointer, so the widget is taken out of it before being
        // destroyed.
        root.RemoveChild(widget.get());
        widget.reset();
    }
}

} // namespace
