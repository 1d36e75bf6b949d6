#pragma once

// Fitting the small fixed-geometry dialogs to the fonts of the desktop they
// run on. Their widgets are placed at fixed pixel positions, chosen for
// fonts narrower than most desktops have today; with wider fonts a label
// would cut its text or run into the field beside it. fitToTexts keeps
// every widget, text and order and moves nothing that fits: a widget that
// needs more room grows to its size hint, and what lies to its right or
// below moves on by as much.

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace dialogfit {

// Widgets of one row, left to right.
using Row = std::vector<QWidget*>;
// Rows whose widgets form columns: the n-th widgets of the rows keep a
// common left edge.
using Block = std::vector<Row>;

// The size `w` needs to show its text: at least its fixed size. A line edit
// keeps its size (what is typed scrolls in it).
inline QSize neededSize(const QWidget* w) {
    const QSize fixed = w->size();
    if (qobject_cast<const QLineEdit*>(w) != nullptr) {
        return fixed;
    }
    QSize need = fixed.expandedTo(w->sizeHint());
    if (const auto* label = qobject_cast<const QLabel*>(w); label != nullptr && label->textFormat() != Qt::RichText) {
        const int margins = label->contentsMargins().left() + label->contentsMargins().right() + 2 * label->margin();
        need.setWidth(std::max(need.width(), label->fontMetrics().horizontalAdvance(label->text()) + margins));
    }
    return need;
}

// Places the widgets of `blocks` (blocks top to bottom, each with its fixed
// geometry set) so that every one shows its text, and resizes `dialog` to
// hold them: at least `fixedSize`, with the margins to the right and below
// that the fixed layout had.
inline void fitToTexts(QDialog& dialog, QSize fixedSize, const std::vector<Block>& blocks) {
    // Space kept between a widget that grew and the next one.
    constexpr int kGap = 4;
    dialog.ensurePolished();  // the style's fonts and sizes, as shown
    int fixedRight = 0;
    int fixedBottom = 0;
    int right = 0;
    int bottom = 0;
    int shiftY = 0;       // how far the current row moves down
    int lastBottom = -1;  // bottom of the row above, as placed
    int lastFixedBottom = -1;
    bool lastGrew = false;
    for (const Block& block : blocks) {
        std::vector<int> shiftX;  // per column, how far it moves right
        std::vector<std::vector<QRect>> fixed(block.size());
        std::vector<std::vector<QSize>> need(block.size());
        std::size_t columns = 0;
        for (std::size_t r = 0; r < block.size(); ++r) {
            for (QWidget* w : block[r]) {
                fixed[r].push_back(w->geometry());
                need[r].push_back(neededSize(w));
            }
            columns = std::max(columns, block[r].size());
        }
        shiftX.assign(columns, 0);
        for (std::size_t c = 1; c < columns; ++c) {
            shiftX[c] = shiftX[c - 1];
            for (std::size_t r = 0; r < block.size(); ++r) {
                if (c >= block[r].size()) continue;
                const QRect& before = fixed[r][c - 1];
                const int gap = std::max(0, fixed[r][c].left() - (before.right() + 1));
                const bool grew = need[r][c - 1].width() > before.width();
                const int leftmost = before.left() + shiftX[c - 1] + need[r][c - 1].width() + (grew ? std::max(gap, kGap) : gap);
                shiftX[c] = std::max(shiftX[c], leftmost - fixed[r][c].left());
            }
        }
        for (std::size_t r = 0; r < block.size(); ++r) {
            if (block[r].empty()) continue;
            int top = fixed[r][0].top();
            int rowFixedBottom = 0;
            for (const QRect& g : fixed[r]) {
                top = std::min(top, g.top());
                rowFixedBottom = std::max(rowFixedBottom, g.bottom() + 1);
            }
            if (lastBottom >= 0) {
                const int gap = std::max(0, top - lastFixedBottom);
                shiftY = std::max(shiftY, lastBottom + (lastGrew ? std::max(gap, kGap) : gap) - top);
            }
            int rowBottom = 0;
            bool grew = false;
            for (std::size_t c = 0; c < block[r].size(); ++c) {
                const QRect& g = fixed[r][c];
                const QRect placed(g.left() + shiftX[c], g.top() + shiftY, need[r][c].width(), need[r][c].height());
                block[r][c]->setGeometry(placed);
                rowBottom = std::max(rowBottom, placed.bottom() + 1);
                grew = grew || need[r][c].height() > g.height();
                right = std::max(right, placed.right() + 1);
                fixedRight = std::max(fixedRight, g.right() + 1);
            }
            bottom = std::max(bottom, rowBottom);
            fixedBottom = std::max(fixedBottom, rowFixedBottom);
            lastBottom = rowBottom;
            lastFixedBottom = rowFixedBottom;
            lastGrew = grew;
        }
    }
    const QSize margins(std::max(0, fixedSize.width() - fixedRight), std::max(0, fixedSize.height() - fixedBottom));
    const QSize content(right + margins.width(), bottom + margins.height());
    dialog.resize(fixedSize.expandedTo(content).expandedTo(dialog.minimumSizeHint()));
}

}  // namespace dialogfit
