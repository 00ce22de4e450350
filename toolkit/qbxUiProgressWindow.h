#pragma once
// A horizontal bar drawn from a three-row strip: row 0 the head at the
// position, row 1 tiled after it, row 2 tiled before it, and a line in the
// strip's top-left colour at each end. The strips are loaded once per
// resource id and shared by every bar until the process ends (user-interface
// thread): a list of a thousand rows holds a handful of bitmaps, not a
// thousand GDI objects, and a row changing state loads nothing.
#include "toolkit/qbxUiWindow.h"

class qbxUiProgressWindow : public qbxUiWindow {
public:
    qbxUiProgressWindow();
    ~qbxUiProgressWindow() override;

    void Paint(HDC dc) override;
    bool IsKindOf(const char* className) const override;

    void SetBitmap(UINT resourceId);
    // NaN and values outside 0..1 are clamped.
    void SetPosition(double position);
    double GetPosition() const { return m_position; }
    int GetRowHeight() const { return m_rowHeight; }
    int GetSegmentWidth() const { return m_segmentWidth; }

private:
    double m_position = 0.08;
    HBITMAP m_strip = nullptr; // shared, never deleted here
    int m_segmentWidth = 0;
    int m_rowHeight = 0;
};
