/*
 * Checks the channel window's geometry by numbers alone: every case builds an input of 600 by 400
 * pixels, hands it with its own view flags to ComputeChannelLayout and compares the rectangles
 * that come back.
 */
#include "ui/channel/channellayout.h"

#include <QtTest>

class TstChannelLayout : public QObject {
    Q_OBJECT

private slots:
    void columnRight();
    void columnLeftReachesBottom();
    void emoteBar();
};

namespace {
ChannelLayoutInput input(int flags) {
    ChannelLayoutInput in;
    in.width = 600;
    in.height = 400;
    in.inputHeight = 20;
    in.flags = flags;
    in.buttonRowHeight = 40;
    in.infoHeight = 60;
    in.twipsPerPixel = 15; // 1950 twips = 130 px
    return in;
}
} // namespace

void TstChannelLayout::columnRight() {
    const ChannelLayout l = ComputeChannelLayout(
        input(ChnView::UserButtons | ChnView::TempButtons | ChnView::InfoBox | ChnView::BanList));
    QCOMPARE(l.chat, QRect(0, 0, 470, 380));
    QCOMPARE(l.input, QRect(0, 380, 600, 20));
    // From the bottom of the display up: user, temporary-operator buttons, info box, ban list.
    QCOMPARE(l.userButtons, QRect(470, 340, 130, 40));
    QCOMPARE(l.tempButtons, QRect(470, 300, 130, 40));
    QVERIFY(l.permButtons.isNull());
    QCOMPARE(l.info, QRect(470, 240, 130, 60));
    // 380 less 40, 40 and 60 leaves 240, which the ban list and the user list share evenly.
    QCOMPARE(l.banList, QRect(470, 120, 130, 120));
    QCOMPARE(l.users, QRect(470, 0, 130, 120));
}

void TstChannelLayout::columnLeftReachesBottom() {
    const ChannelLayout l = ComputeChannelLayout(input(ChnView::Left | ChnView::PermButtons));
    QCOMPARE(l.chat, QRect(130, 0, 470, 380));
    // A column on the left takes the full 400, so the input starts beside it at 130 instead of
    // running below it.
    QCOMPARE(l.input, QRect(130, 380, 470, 20));
    QCOMPARE(l.permButtons, QRect(0, 360, 130, 40));
    QCOMPARE(l.users, QRect(0, 0, 130, 360));
}

void TstChannelLayout::emoteBar() {
    const ChannelLayout l = ComputeChannelLayout(input(ChnView::Emotes));
    QCOMPARE(l.chat.height(), 400 - 20 - 47); // 705 twips
    // Chat 333 and input 20 end at 353; the bar starts one pixel lower.
    QCOMPARE(l.emotes, QRect(0, 354, 600, 46));
    // 80 pixels; button 6 covers 495 to 574, clear of the close button at 580.
    const int w = (9000 - 570) / 15 / 7;
    QCOMPARE(l.emoteButtons[0], QRect(3, 3, w, 40));
    QCOMPARE(l.emoteButtons[6].x(), 3 + 6 * (w + 2));
    QVERIFY(l.emoteButtons[6].right() < 600);
    QCOMPARE(l.emoteClose.x(), (9000 - 300) / 15);
}

QTEST_APPLESS_MAIN(TstChannelLayout)
#include "tst_channellayout.moc"
