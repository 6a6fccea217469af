/*
 * Checks rules that react to people entering and to messages, and the sets of chat buttons,
 * without any server. Rows from the data slots each build one rule, which is enabled and run
 * against a recorder that writes every command down as text, so a test compares both the return
 * value and the exact list of calls. Actions run from 0 to 5 (greeting, op, warn, kick, kickban,
 * mute) and conditions from 0 to 5 (none, nick is, nick contains, message is, message contains,
 * message longer than). Button sets are checked directly, by slot number.
 */
#include "app/norvobuttonset.h"
#include "app/norvorule.h"
#include "recordingcommands.h"
#include "support/norvoerror.h"

#include <QtTest>

class TstRules : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: the one ending in _data runs first, then its partner runs once
    // per row. Renaming one of a pair without the other breaks the link.
    void initialize_data();
    void initialize();
    void onNick_data();
    void onNick();
    void onMsg_data();
    void onMsg();
    void disabledNeverActs();
    void description_data();
    void description();
    void buttonSets();
};

// Column names and types must match the QFETCH lines in initialize(), and each row streams its
// values in column order. The rows fix which pairs are valid: greeting goes with condition 0, op
// with condition 1, and actions 2 to 5 with conditions 1 to 5.
void TstRules::initialize_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("condition");
    QTest::addColumn<QString>("param");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("storedParam");
    QTest::newRow("greeting") << "R0" << 0 << 0 << "Hallo" << true << "Hallo";
    QTest::newRow("greeting on nick refused") << "R0" << 0 << 1 << "Hallo" << false << "Hallo";
    QTest::newRow("op on nick") << "R0" << 1 << 1 << "anna" << true << "anna";
    QTest::newRow("op always refused") << "R0" << 1 << 0 << "anna" << false << "anna";
    QTest::newRow("kick always refused") << "R0" << 3 << 0 << "x" << false << "x";
    // Twenty rows, four actions by five conditions. The parameter 1000 suits all of them: it is
    // plain text for conditions 1 to 4 and a limit high enough to be stored unchanged for
    // condition 5.
    for (int action = 2; action <= 5; ++action) {
        for (int condition = 1; condition <= 5; ++condition) {
            QTest::addRow("action %d condition %d", action, condition)
                << "R1" << action << condition << "1000" << true << "1000";
        }
    }
    QTest::newRow("unknown action") << "R0" << 6 << 1 << "x" << false << "x";
    QTest::newRow("unknown condition") << "R0" << 2 << 6 << "x" << false << "x";
    QTest::newRow("empty name") << "" << 3 << 1 << "x" << false << "x";
    QTest::newRow("empty param") << "R0" << 3 << 1 << "" << false << "";
    // Condition 5 turns its parameter into a usable limit instead of refusing it. "abc" and "0"
    // become 500, while 20 and 299 are raised to the minimum of 300.
    QTest::newRow("limit not a number") << "R0" << 3 << 5 << "abc" << true << "500";
    QTest::newRow("limit zero") << "R0" << 3 << 5 << "0" << true << "500";
    QTest::newRow("limit 299") << "R0" << 3 << 5 << "299" << true << "300";
    QTest::newRow("limit 20") << "R0" << 3 << 5 << "20" << true << "300";
    QTest::newRow("limit 1000") << "R0" << 3 << 5 << "1000" << true << "1000";
    // The limit is corrected even when the pair is refused: "1" is stored as 300 although
    // Initialize returns false.
    QTest::newRow("limit on a refused rule") << "R0" << 0 << 5 << "1" << false << "300";
}

void TstRules::initialize() {
    QFETCH(QString, name);
    QFETCH(int, action);
    QFETCH(int, condition);
    QFETCH(QString, param);
    QFETCH(bool, valid);
    QFETCH(QString, storedParam);
    NorvoRule rule;
    QCOMPARE(rule.Initialize(name, action, condition, param, "Lounge"), valid);
    // Compared for refused rows too, so a rule keeps the values it was given even when Initialize
    // returns false.
    QCOMPARE(rule.Name(), name);
    QCOMPARE(rule.Action(), action);
    QCOMPARE(rule.Condition(), condition);
    QCOMPARE(rule.Param(), storedParam);
    QCOMPARE(rule.Channel, QStringLiteral("Lounge"));
    // Channel names match in any case. An empty channel means every channel, which is why "Lobby"
    // is refused first and accepted once the field is cleared.
    QVERIFY(rule.AppliesTo("LOUNGE"));
    QVERIFY(!rule.AppliesTo("Lobby"));
    rule.Channel.clear();
    QVERIFY(rule.AppliesTo("Lobby"));
}

void TstRules::onNick_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("condition");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("greeting placeholders in any case")
        << 0 << 0 << "Hallo @lastentered@ in @Channel@"
        << "anna" << QStringList{"ChnMsg(Lounge|Hallo anna in Lounge|97)"};
    QTest::newRow("greeting /me is sent as it stands")
        << 0 << 0 << "/me winkt"
        << "anna" << QStringList{"ChnMsg(Lounge|/me winkt|97)"};
    // Op passes on the name as the rule spells it, "Anna", whereas kick, warn, kickban and mute
    // pass on the nick that entered, such as "RoBoter" for the parameter "bot".
    QTest::newRow("op the named user") << 1 << 1 << "Anna"
                                       << "anna" << QStringList{"Op(Lounge|Anna)"};
    QTest::newRow("op other user") << 1 << 1 << "Anna"
                                   << "bert" << QStringList{};
    QTest::newRow("kick by contained part") << 3 << 2 << "bot"
                                            << "RoBoter" << QStringList{"Kick(Lounge|RoBoter)"};
    QTest::newRow("warn by nick") << 2 << 1 << "TROLL"
                                  << "troll" << QStringList{"Warn(Lounge|troll|Halt dich an die Regeln!)"};
    QTest::newRow("kickban") << 4 << 1 << "x"
                             << "X" << QStringList{"KickBan(Lounge|X)"};
    QTest::newRow("mute") << 5 << 2 << "x"
                          << "axe" << QStringList{"Mute(Lounge|axe)"};
    // Parameter and nick are equal here, so only the kind of condition keeps the rule from acting.
    QTest::newRow("message conditions never on entering") << 3 << 4 << "x"
                                                          << "x" << QStringList{};
}

void TstRules::onNick() {
    QFETCH(int, action);
    QFETCH(int, condition);
    QFETCH(QString, param);
    QFETCH(QString, nick);
    QFETCH(QStringList, calls);
    NorvoRule rule;
    // The rule has no channel of its own, so the "Lounge" in the recorded calls comes from the
    // argument to OnNick.
    QVERIFY(rule.Initialize("R0", action, condition, param, QString()));
    rule.Enabled = true;
    RecordingCommands engine;
    // The return value tells whether the rule acted, so it must be true exactly when the row
    // expects calls.
    QCOMPARE(rule.OnNick(engine, "Lounge", nick, "Halt dich an die Regeln!"), !calls.isEmpty());
    QCOMPARE(engine.calls, calls);
}

void TstRules::onMsg_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("condition");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("message is, any case") << 3 << 3 << "Spam"
                                          << "sPAM" << QStringList{"Kick(Lounge|carl)"};
    QTest::newRow("message is not") << 3 << 3 << "Spam"
                                    << "Spam!" << QStringList{};
    QTest::newRow("message contains") << 2 << 4 << "idiot"
                                      << "du IDIOT da" << QStringList{"Warn(Lounge|carl|bitte)"};
    // The limit itself is still allowed: 300 characters pass and 301 are muted.
    QTest::newRow("exactly the limit") << 5 << 5 << "300" << QString(300, 'x') << QStringList{};
    QTest::newRow("over the limit") << 5 << 5 << "300" << QString(301, 'x')
                                    << QStringList{"Mute(Lounge|carl)"};
    QTest::newRow("nick conditions never on messages") << 3 << 1 << "carl"
                                                       << "carl" << QStringList{};
    QTest::newRow("kickban") << 4 << 4 << "x"
                             << "x" << QStringList{"KickBan(Lounge|carl)"};
}

void TstRules::onMsg() {
    QFETCH(int, action);
    QFETCH(int, condition);
    QFETCH(QString, param);
    QFETCH(QString, msg);
    QFETCH(QStringList, calls);
    NorvoRule rule;
    QVERIFY(rule.Initialize("R0", action, condition, param, QString()));
    rule.Enabled = true;
    RecordingCommands engine;
    // The sender is always "carl", the name expected in each recorded call, and "bitte" is the
    // warning text that only the warn action uses.
    QCOMPARE(rule.OnMsg(engine, "Lounge", "carl", msg, "bitte"), !calls.isEmpty());
    QCOMPARE(engine.calls, calls);
}

// Both rules are valid and their conditions are met, so the only thing holding them back is
// Enabled, which is off until a caller sets it.
void TstRules::disabledNeverActs() {
    RecordingCommands engine;
    NorvoRule greet;
    QVERIFY(greet.Initialize("R0", 0, 0, "Hallo", QString()));
    QVERIFY(!greet.OnNick(engine, "Lounge", "anna", "w"));
    NorvoRule kick;
    QVERIFY(kick.Initialize("R1", 3, 4, "x", QString()));
    QVERIFY(!kick.OnMsg(engine, "Lounge", "anna", "x", "w"));
    QVERIFY(engine.calls.isEmpty());
}

void TstRules::description_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("condition");
    QTest::addColumn<QString>("param");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("shortText");
    QTest::addColumn<QString>("longText");
    QTest::newRow("kick") << 3 << 1 << "Troll"
                          << ""
                          << "Kick (Nick ist \"Troll\")"
                          << "[Alle Channels] - Kick (Nick ist \"Troll\")";
    QTest::newRow("greeting") << 0 << 0 << "Hallo @LASTENTERED@"
                              << "Lounge" << QString::fromUtf8("Begrüßung (\"Hallo @LASTENTERED@\")")
                              << QString::fromUtf8("Lounge - Begrüßung (\"Hallo @LASTENTERED@\")");
    // The text shows the stored limit, not the one typed: 20 was raised to 300 by Initialize.
    QTest::newRow("length") << 5 << 5 << "20"
                            << ""
                            << "Mute (Nachricht > \"300\" Zeichen)"
                            << "[Alle Channels] - Mute (Nachricht > \"300\" Zeichen)";
    QTest::newRow("param with dots") << 2 << 4 << "..."
                                     << "" << QString::fromUtf8("Verwarnung (Nachricht enthält \"...\")")
                                     << QString::fromUtf8(
                                            "[Alle Channels] - Verwarnung (Nachricht enthält \"...\")");
}

void TstRules::description() {
    QFETCH(int, action);
    QFETCH(int, condition);
    QFETCH(QString, param);
    QFETCH(QString, channel);
    QFETCH(QString, shortText);
    QFETCH(QString, longText);
    NorvoRule rule;
    rule.Initialize("R0", action, condition, param, channel);
    // The long form is the short one with the channel and a dash in front, or "[Alle Channels]"
    // when the channel is empty.
    QCOMPARE(rule.Description(true), shortText);
    QCOMPARE(rule.Description(false), longText);
}

void TstRules::buttonSets() {
    NorvoButtonSet set;
    try {
        set.Initialize(QString());
        // Reached only if Initialize did not throw.
        QFAIL("empty name accepted");
    } catch (const NorvoError& e) {
        QCOMPARE(e.description(), QStringLiteral("NorvoButtonSet.Initialize: invalid name"));
    }
    set.Initialize("Mine");
    set.SetButton(6, "*Fett", "Hallo @SELECTEDUSER@", "fett");
    // Slots 7 and -1 lie outside the range and are dropped without an exception. Slot 6 keeps its
    // values, and slot 7 reads back as empty text.
    set.SetButton(7, "x", "x", "x");
    set.SetButton(-1, "x", "x", "x");
    QCOMPARE(set.GetCaption(6), QStringLiteral("*Fett"));
    QCOMPARE(set.GetMsg(6), QStringLiteral("Hallo @SELECTEDUSER@"));
    QCOMPARE(set.GetCmd(6), QStringLiteral("fett"));
    QCOMPARE(set.GetCaption(7), QString());
    // A slot inside the range that was never set also reads as empty text, since QString() equals
    // any empty string.
    QCOMPARE(set.GetMsg(0), QString());

    // The ready-made sets are built by static functions and need no Initialize call here. Slots
    // they leave unused, such as caption 4 of level 2, read as empty.
    const NorvoButtonSet perm = NorvoButtonSet::Level(2);
    QCOMPARE(perm.Name(), QStringLiteral("Level: Perm"));
    QCOMPARE(perm.GetCaption(0), QStringLiteral("*Kickban"));
    QCOMPARE(perm.GetMsg(1), QStringLiteral("/banlist"));
    QCOMPARE(perm.GetCmd(0), QString());
    QCOMPARE(perm.GetCaption(4), QString());
    QCOMPARE(NorvoButtonSet::Level(0).GetMsg(3), QStringLiteral("/unignore @SELECTEDUSER@"));
    QCOMPARE(NorvoButtonSet::Level(1).GetCaption(3), QStringLiteral("De-Oppen"));
    const NorvoButtonSet standard = NorvoButtonSet::Standard();
    QCOMPARE(standard.GetMsg(5), QString::fromUtf8("/me vernichtet eine Packung Gummibärchen."));
    QCOMPARE(standard.GetCmd(2), QStringLiteral("lol"));
}

// Runs with a QCoreApplication only, so no display is needed; a test here that used widgets or
// pixmaps would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TstRules)
#include "tst_rules.moc"
