/*
 * Turns styled runs into placed pieces on one line. Layout walks the runs with m_box as the space
 * still free, moving its left edge past each piece; Hits and Place both work from that edge, so
 * they must be called before it moves. The first run that does not fit is cut, gets the dots and
 * ends the line.
 */
#include "toolkit/MarkupLayout.h"

#include <algorithm>

bool MarkupLayout::Hits(int width, int height) const
{
    if (!m_point)
        return false;
    const int x = m_point->x, y = m_point->y;
    if (m_box.left > x || x > m_box.right || x > m_box.left + width)
        return false;
    // Centres the text height in the box, edges included: in a box from 0 to 20, height 15 is hit
    // from y 2 to 17.
    const int free = (m_box.bottom - m_box.top) - height;
    return y >= m_box.top + free / 2 && y <= m_box.bottom - (free + 1) / 2;
}

void MarkupLayout::Place(int runIndex, const std::wstring& text, int width, int height, bool highlight)
{
    int free = (m_box.bottom - m_box.top) - height - 2;
    // Text too tall for a one-pixel margin on both sides gets a fixed inset instead, 2 pixels at
    // the top and 1 at the bottom.
    if (free < 0)
        free = 3;
    MarkupPiece piece;
    piece.runIndex = runIndex;
    piece.text = text;
    piece.drawBox = m_box;
    piece.rect = {m_box.left, m_box.top + (free + 1) / 2, std::min<int>(m_box.right, m_box.left + width),
                  m_box.bottom - free / 2};
    piece.highlight = highlight;
    m_bounds.right = piece.rect.right;
    m_bounds.top = std::min(m_bounds.top, piece.rect.top);
    m_bounds.bottom = std::max(m_bounds.bottom, piece.rect.bottom);
    m_pieces.push_back(std::move(piece));
}

int MarkupLayout::Layout(const std::vector<MarkupRun>& runs, RECT* box, int* runLimit, const POINT* point,
                         int hotLink, bool measureOnly)
{
    m_pieces.clear();
    m_box = *box;
    m_point = point;
    // Starts inside out, so that the first piece placed sets both top and bottom.
    m_bounds = {m_box.left, m_box.bottom, m_box.left, m_box.top};
    int result = 0;

    for (size_t index = 0; index < runs.size(); ++index) {
        const MarkupRun& run = runs[index];
        const int runIndex = static_cast<int>(index);
        const int link = run.style.linkId;
        const bool highlight = !measureOnly && link != 0 && link == hotLink;
        m_measurer.BeginRun(runIndex, run.style);
        const int length = static_cast<int>(run.text.size());
        const SIZE size = m_measurer.Measure(run.text.c_str(), length);

        const bool fits = m_box.left + size.cx <= m_box.right && (*runLimit < 0 || runIndex < *runLimit);
        if (fits) {
            if (Hits(size.cx, size.cy))
                result = link;
            Place(runIndex, run.text, size.cx, size.cy, highlight);
            m_box.left += size.cx;
            continue;
        }

        const SIZE dots = m_measurer.Measure(kEllipsis, 3);
        int lastHeight = dots.cy;
        m_box.right -= dots.cx;
        // Binary search for the longest prefix that fits beside the dots; it ends in hi, which is
        // below 1 when not even one character fits. The last length tried may be hi + 1, hence the
        // new measurement below.
        int lo = 0, hi = length;
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            const SIZE s = m_measurer.Measure(run.text.c_str(), mid);
            lastHeight = s.cy;
            if (m_box.left + s.cx > m_box.right)
                hi = mid - 1;
            else
                lo = mid + 1;
        }
        if (hi >= 1) {
            const SIZE s = m_measurer.Measure(run.text.c_str(), hi);
            lastHeight = s.cy;
            if (Hits(s.cx, s.cy))
                result = link;
            Place(runIndex, run.text.substr(0, static_cast<size_t>(hi)), s.cx, s.cy, highlight);
            m_box.left += s.cx;
        }
        m_box.right += dots.cx;
        // Not even the dots fit. If this is run 2 the limit becomes 1, so a further call with it
        // cuts run 1 and puts the dots there.
        if (m_box.left + dots.cx > m_box.right) {
            *runLimit = runIndex - 1;
        } else {
            if (Hits(dots.cx, lastHeight))
                result = link;
            Place(runIndex, kEllipsis, dots.cx, lastHeight, highlight);
            m_box.left += dots.cx;
        }
        break;
    }

    if (m_bounds.bottom < m_bounds.top) {
        const int middle = (m_box.top + m_box.bottom) / 2;
        m_bounds.top = m_bounds.bottom = middle;
    }
    *box = m_bounds;
    return result;
}
