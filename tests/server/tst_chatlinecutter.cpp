// The server's line cutter on its own: the same lines whether the bytes come in one piece or a
// few at a time, over-long lines dropped up to their line feed with a bounded buffer, and lines
// left untaken kept for the next call.
#include "server/chatlinecutter.h"

#include <QtTest>

class TestChatLineCutter : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void untakenLinesWait();
};

void TestChatLineCutter::lines_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("expected");
    QTest::newRow("plain and CR LF") << QByteArray("aAnna\ncLobby\r\n\n")
                                     << QList<QByteArray>{"aAnna", "cLobby", ""};
    QTest::newRow("unfinished tail waits") << QByteArray("J1\nJ2") << QList<QByteArray>{"J1"};
    QTest::newRow("exactly the cap") << QByteArray("12345678\n") << QList<QByteArray>{"12345678"};
    QTest::newRow("one over the cap") << QByteArray("123456789\nJ\n") << QList<QByteArray>{"J"};
    // The carriage return counts, however the line arrives: 8 bytes and CR are over a cap of 8.
    QTest::newRow("carriage return counts") << QByteArray("12345678\r\nJ\n") << QList<QByteArray>{"J"};
    QTest::newRow("long line dropped to its LF")
        << QByteArray(QByteArray(100, 'x') + "\nJ3\n") << QList<QByteArray>{"J3"};
}

void TestChatLineCutter::lines() {
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, expected);
    for (const qsizetype piece : {input.size(), qsizetype(1), qsizetype(3)}) {
        ChatLineCutter cutter(8);
        QList<QByteArray> got;
        for (qsizetype at = 0; at < input.size(); at += piece) {
            cutter.feed(QByteArrayView(input).sliced(at, qMin(piece, input.size() - at)),
                        [&got](const QByteArray& line) {
                            got << line;
                            return true;
                        });
            QVERIFY(cutter.buffered() <= 8);
        }
        QCOMPARE(got, expected);
    }
}

void TestChatLineCutter::untakenLinesWait() {
    ChatLineCutter cutter(8);
    QList<QByteArray> got;
    cutter.feed("a\nb\nc\n", [&got](const QByteArray& line) {
        got << line;
        return got.size() < 1;
    });
    QCOMPARE(got, QList<QByteArray>{"a"});
    cutter.feed("d\n", [&got](const QByteArray& line) {
        got << line;
        return true;
    });
    QCOMPARE(got, (QList<QByteArray>{"a", "b", "c", "d"}));
}

QTEST_GUILESS_MAIN(TestChatLineCutter)
#include "tst_chatlinecutter.moc"
