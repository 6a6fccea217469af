/*
 * Computes the rectangles of a channel window's panes from its size and view flags, touching no
 * widget. The chat takes what the input line and emote bar leave; the user column is then stacked
 * upwards, and the user list gets the remainder.
 */
#include "ui/channel/channellayout.h"

#include <cmath>

ChannelLayout ComputeChannelLayout(const ChannelLayoutInput& in) {
    auto px = [&](double twips) { return int(std::floor(twips / in.twipsPerPixel)); };
    ChannelLayout out;
    const int W = in.width, H = in.height, h = in.inputHeight;
    const int column = px(1950);
    const bool left = in.flags & ChnView::Left;
    const bool emotes = in.flags & ChnView::Emotes;
    const int colX = left ? 0 : qMax(0, W - column);

    int chatHeight = H - h - (emotes ? px(705) : 0);
    chatHeight = qMax(0, chatHeight);
    out.chat = QRect(left ? column : 0, 0, qMax(0, W - column), chatHeight);
    out.input = left ? QRect(column, chatHeight, qMax(0, W - column), h) : QRect(0, chatHeight, W, h);

    if (emotes) {
        out.emotes = QRect(0, H - px(690), W, px(690));
        out.emoteClose = QRect(px(W * in.twipsPerPixel - 300), px(45), px(240), px(240));
        // Seven buttons share the width; each a whole number of pixels.
        const int w = qMax(0, px(W * in.twipsPerPixel - 570) / 7);
        for (int i = 0; i < 7; ++i)
            out.emoteButtons[i] = QRect(px(45) + i * (w + px(30)), px(45), w, px(690 - 90));
    }

    // The column fills from the bottom up.
    int y = chatHeight + (left ? h : 0);
    // Each visible pane moves y up by its height, so the order of the calls is the order from the
    // bottom; a hidden pane keeps its empty rectangle.
    auto place = [&](int bit, int height, QRect& rect) {
        if (!(in.flags & bit))
            return;
        y -= height;
        rect = QRect(colX, y, column, height);
    };
    place(ChnView::UserButtons, in.buttonRowHeight, out.userButtons);
    place(ChnView::TempButtons, in.buttonRowHeight, out.tempButtons);
    place(ChnView::PermButtons, in.buttonRowHeight, out.permButtons);
    place(ChnView::InfoBox, in.infoHeight, out.info);
    if (in.flags & ChnView::BanList) {
        const int ban = qMax(0, y / 2);
        y -= ban;
        out.banList = QRect(colX, y, column, ban);
    }
    out.users = QRect(colX, 0, column, qMax(0, y));
    return out;
}
