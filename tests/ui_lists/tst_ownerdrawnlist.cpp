// The lists' owner-drawn list with a friends list of 2 000 in it, shown offscreen: a friend coming
// or going repaints only the rows in view that changed and never lays the list out again, the
// selection stays with its friend, and rows look as Qt's standard item drawing draws them.
#include "ui/lists/friendslistmodel.h"
#include "ui/lists/listsupport.h"
#include "ui/lists/ownerdrawnlist.h"

#include <QPaintEvent>
#include <QtTest>

namespace {

class CountingList : public OwnerDrawnList {
public:
    int layouts = 0;
    void doItemsLayout() override {
        ++layouts;
        OwnerDrawnList::doItemsLayout();
    }
};

// What a widget painted since the last clear.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    QRegion painted;
    void clear() {
        paints = 0;
        painted = QRegion();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

QString nick(int i) {
    return QStringLiteral("freund%1").arg(i, 4, 10, QLatin1Char('0'));
}

NorvoChatUser friendNamed(const QString& name, bool on, qint32 rights = 2, bool away = false) {
    NorvoChatUser u;
    u.Name = name;
    u.IsOn = on;
    u.ChnRights = rights;
    u.Away = away;
    return u;
}

// 2 000 friends, the even ones online, sorted: rows 0-999 the online friends in order, then the
// offline ones.
struct ShownFriends {
    ShownFriends() {
        NorvoChatUsers all;
        for (int i = 0; i < 2000; ++i)
            all.Add(friendNamed(nick(i), i % 2 == 0), nick(i));
        model.setColors({0x008000, 0x800000, 0x808080});
        model.setBullets(MakeBullets({QColor(0xB0, 0xB0, 0xB0), QColor(0x33, 0xAA, 0x33)}));
        model.rebuild(all, true, false);
        view.setModel(&model);
        view.resize(160, 300);
        view.show();
    }
    int row(const QString& name) const { return model.indexOf(name); }

    FriendsListModel model;
    CountingList view;
};

} // namespace

class TstOwnerDrawnList : public QObject {
    Q_OBJECT
private slots:
    void changeRepaintsOnlyChangedRowsInView_data();
    void changeRepaintsOnlyChangedRowsInView();
    void selectionStaysWithItsFriend();
    void rowsLookAsTheStandardDrawingDrawsThem();
};

void TstOwnerDrawnList::changeRepaintsOnlyChangedRowsInView_data() {
    QTest::addColumn<int>("who");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<int>("firstPainted"); // -1: nothing painted
    QTest::addColumn<bool>("toTheBottom"); // else that one row
    // freund1501 is offline in row 1750 and goes to row 751 among the online friends.
    QTest::newRow("moved far below the view") << 1501 << true << true << -1 << false;
    QTest::newRow("changed in place below the view") << 1501 << true << false << -1 << false;
    // freund0003 goes from row 1001 to row 2: rows 2 to 1001 shift by one.
    QTest::newRow("moved into the view") << 3 << true << true << 2 << true;
    // freund0004 goes from row 2 to row 1002.
    QTest::newRow("moved out of the view") << 4 << false << true << 2 << true;
    QTest::newRow("changed in place in the view") << 6 << false << false << 3 << false;
}

void TstOwnerDrawnList::changeRepaintsOnlyChangedRowsInView() {
    QFETCH(int, who);
    QFETCH(bool, online);
    QFETCH(bool, sorted);
    QFETCH(int, firstPainted);
    QFETCH(bool, toTheBottom);
    ShownFriends f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QCoreApplication::processEvents();
    PaintRecorder recorder(f.view.viewport());
    f.view.layouts = 0;
    const QRect viewport = f.view.viewport()->rect();

    QVERIFY(f.model.friendOnOff(nick(who), online, sorted));
    QCoreApplication::processEvents();
    QCOMPARE(f.view.layouts, 0);
    if (firstPainted < 0) {
        QCOMPARE(recorder.paints, 0);
        return;
    }
    QRect rows = f.view.visualRect(f.model.index(firstPainted));
    rows.setLeft(0);
    rows.setRight(viewport.right());
    if (toTheBottom)
        rows.setBottom(viewport.bottom());
    QCOMPARE(recorder.painted, QRegion(rows));
    QVERIFY(rows.height() < viewport.height());
}

void TstOwnerDrawnList::selectionStaysWithItsFriend() {
    ShownFriends f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    const auto selected = [&f] {
        const QModelIndex current = f.view.currentIndex();
        return f.view.selectionModel()->isSelected(current)
                   ? current.data(FriendsListModel::NickRole).toString()
                   : QStringLiteral("(none)");
    };
    f.view.setCurrentIndex(f.model.index(f.row(nick(10))));
    QCOMPARE(f.row(nick(10)), 5);
    QCOMPARE(selected(), nick(10));
    // Another friend moves past it into the view, one out of it.
    QVERIFY(f.model.friendOnOff(nick(3), true, true));
    QCOMPARE(f.view.currentIndex().row(), 6);
    QVERIFY(f.model.friendOnOff(nick(2), false, true));
    QCOMPARE(selected(), nick(10));
    // It moves itself, then one changes in place.
    QVERIFY(f.model.friendOnOff(nick(10), false, true));
    QCOMPARE(f.view.currentIndex().row(), f.row(nick(10)));
    QVERIFY(f.view.currentIndex().row() > 999);
    QVERIFY(f.model.friendOnOff(nick(12), false, false));
    QCOMPARE(selected(), nick(10));
    QCOMPARE(f.view.selectionModel()->selectedIndexes().size(), 1);
}

// Bullets, colours, italic for away, a name too long for the row, a selected row: the same
// pixels as Qt's standard item drawing gives.
void TstOwnerDrawnList::rowsLookAsTheStandardDrawingDrawsThem() {
    FriendsListModel model;
    model.setColors({0x008000, 0x800000, 0x808080});
    model.setBullets(MakeBullets({QColor(0xB0, 0xB0, 0xB0), QColor(0x33, 0xAA, 0x33)}));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    model.setListFont(font);
    NorvoChatUsers all;
    for (const NorvoChatUser& u :
         {friendNamed(QStringLiteral("Anna"), true), friendNamed(QStringLiteral("bob"), true, 2, true),
          friendNamed(QStringLiteral("carl"), false), friendNamed(QStringLiteral("Dora"), false, 0),
          friendNamed(QStringLiteral("ein_sehr_langer_Name_der_nicht_passt"), false)})
        all.Add(u, u.Name);
    model.rebuild(all, true, false);

    QWidget window;
    auto* ours = new OwnerDrawnList(&window);
    auto* standard = new QListView(&window);
    standard->setUniformItemSizes(true);
    int x = 0;
    for (QListView* view : {static_cast<QListView*>(ours), standard}) {
        view->setModel(&model);
        view->setGeometry(x, 0, 120, 120);
        view->setCurrentIndex(model.index(2));
        x += 130;
    }
    window.resize(260, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage drawn = ours->viewport()->grab().toImage();
    QCOMPARE(drawn, standard->viewport()->grab().toImage());
    // Not a blank list either.
    QVERIFY(drawn.pixel(8, ours->visualRect(model.index(0)).center().y()) != drawn.pixel(0, 0));
}

QTEST_MAIN(TstOwnerDrawnList)
#include "tst_ownerdrawnlist.moc"
