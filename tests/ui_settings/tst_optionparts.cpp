// The options window's parts that are not widgets: the option table with its profile fields,
// the click rules, the "Maximale Anzahl" clamp, the colour schemes and the rule editor's naming
// and condition lists.
#include "app/norvoprofile.h"
#include "ui/settings/colourschemes.h"
#include "ui/settings/optionlistmodel.h"
#include "ui/settings/optiontable.h"
#include "ui/settings/ruleediting.h"

#include <QTemporaryDir>
#include <QTest>

using options::ItemKind;

namespace {

// The Boolean fields of a profile that the option list edits, by table row.
QList<bool> flags(const NorvoProfile& p) {
    // The list follows table order but skips rows of other kinds, so its index is the count of
    // check items before a row, not the row number: row 6 sits at index 4, because row 5 is a
    // header and row 0 is too.
    QList<bool> out;
    for (int i = 0; i < options::ItemCount(); ++i) {
        if (options::Item(i).kind == ItemKind::Check)
            out << p.*options::Item(i).flag;
    }
    return out;
}

NorvoProfile newProfile() {
    // A default profile under a fixed nickname. The tests use it both as input and as the baseline
    // that stored results are compared with, so the expected icons and check states below depend
    // on its defaults.
    NorvoProfile p;
    p.Initialize(QStringLiteral("Me"), QString());
    return p;
}

} // namespace

// QtTest runs the private slots as test functions and feeds each one from the slot of the same
// name ending in _data, if there is one. The tests share no members; each builds its own model or
// list, so none depends on the order in which they run.
class TestOptionParts : public QObject {
    Q_OBJECT
private slots:
    void tableRows_data();
    void tableRows();
    void everyRowAsListed();
    void everyCheckItemEditsItsOwnField();
    void textItemsRoundTrip();
    void choiceItemsMoveDiaReject();
    void clickRules();
    void editorReopenDelay();
    void clamp_data();
    void clamp();
    void schemes();
    void ruleNames_data();
    void ruleNames();
    void conditionsByAction_data();
    void conditionsByAction();
};

void TestOptionParts::tableRows_data() {
    // Column names and types must match the QFETCH calls in tableRows(), which is why the item
    // kind travels as a plain int.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("indent");
    QTest::addColumn<int>("icon"); // as loaded from a default profile
    QTest::newRow("header") << 0 << int(ItemKind::Header) << "Channel" << 0 << 4;
    // Check items show their state through the icon, 66 when on and 67 when off, so these two rows
    // also pin the defaults of their fields. Choice items do the same with 83 and 82.
    QTest::newRow("check on") << 1 << int(ItemKind::Check) << "Join/Leave anzeigen" << 1 << 66;
    QTest::newRow("check off") << 2 << int(ItemKind::Check) << "Button-Nachrichten ignorieren" << 1 << 67;
    QTest::newRow("sub-header") << 7 << int(ItemKind::Header) << "Dialoge ablehnen" << 1 << 49;
    QTest::newRow("chosen") << 8 << int(ItemKind::Choice) << "Alle Dialoge annehmen" << 2 << 83;
    QTest::newRow("not chosen") << 11 << int(ItemKind::Choice) << "Nur Freunde und Channel annehmen" << 2
                                << 82;
    // The label is the bare caption, trailing blank included. The value is joined to it only in
    // the display text, which textItemsRoundTrip() checks.
    QTest::newRow("max") << 14 << int(ItemKind::Text) << "Maximale Anzahl: " << 2 << 84;
    QTest::newRow("warning") << 22 << int(ItemKind::Text) << "Verwarnung: " << 1 << 84;
    QTest::newRow("now playing") << 23 << int(ItemKind::Text) << "Now Playing: " << 1 << 84;
    QTest::newRow("logging") << 41 << int(ItemKind::Header) << "Auto-Logging" << 0 << 85;
    QTest::newRow("last") << 52 << int(ItemKind::Check) << "Klänge bei Ereignissen abspielen" << 1 << 66;
}

void TestOptionParts::tableRows() {
    QFETCH(int, row);
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(int, indent);
    QFETCH(int, icon);
    OptionListModel m;
    m.load(newProfile());
    // Checked before a row is indexed; a failing QCOMPARE leaves the function, so the lookups
    // below run only on a table of the expected length.
    QCOMPARE(m.rowCount(), 53);
    const QModelIndex i = m.index(row);
    QCOMPARE(i.data(OptionListModel::KindRole).toInt(), kind);
    QCOMPARE(i.data(OptionListModel::LabelRole).toString(), caption);
    QCOMPARE(i.data(OptionListModel::IndentRole).toInt(), indent);
    QCOMPARE(i.data(OptionListModel::IconRole).toInt(), icon);
}

void TestOptionParts::everyRowAsListed() {
    // The whole list as the user sees it, each row with the profile field it edits: a caption
    // wired to its neighbour's field would pass every test that only counts fields.
    using P = NorvoProfile;
    constexpr ItemKind H = ItemKind::Header, C = ItemKind::Check, O = ItemKind::Choice, T = ItemKind::Text;
    struct Row {
        ItemKind kind;
        const char16_t* caption;
        int indent;
        int icon; // headers
        bool P::*flag = nullptr;
        QString P::*text = nullptr;
    };
    // The position in this array is the row number in the option table. Several tests address rows
    // by number (14 for the maximum, 8 to 11 for the choices), so inserting or moving an entry
    // means updating those as well.
    const Row rows[] = {
        {H, u"Channel", 0, 4},
        {C, u"Join/Leave anzeigen", 1, 0, &P::ShowJoinLeave},
        {C, u"Button-Nachrichten ignorieren", 1, 0, &P::HideButtonMsgs},
        {C, u"Join/Leave-Auto-Nachrichten anzeigen", 1, 0, &P::ShowJLAutoMsgs},
        {C, u"Verwarnungen immer anzeigen", 1, 0, &P::ShowAllWarnMsgs},
        {H, u"Dialog", 0, 5},
        {C, u"Neue Dialoge im Hintergrund lassen", 1, 0, &P::DiaDontPop},
        {H, u"Dialoge ablehnen", 1, 49},
        {O, u"Alle Dialoge annehmen", 2, 0},
        {O, u"Neue Dialoge ablehnen", 2, 0},
        {O, u"Nur von Freunden annehmen", 2, 0},
        {O, u"Nur Freunde und Channel annehmen", 2, 0},
        {C, u"Dialoge von unregistrierten Benutzern ablehnen", 1, 0, &P::DiaRejectUnreg},
        {C, u"Anzahl der Dialoge begrenzen", 1, 0, &P::RejectMax},
        {T, u"Maximale Anzahl: ", 2, 0}, // MaxDias, a number
        {C, u"Ablehnungsnachricht aktivieren", 1, 0, &P::SendDiaRejectMsg},
        {T, u"Nachricht: ", 2, 0, nullptr, &P::DiaRejectMsg},
        {H, u"Auto-Nachrichten", 0, 6},
        {C, u"Join-Nachricht aktivieren", 1, 0, &P::ChnSendJoinAutoMsg},
        {T, u"Nachricht: ", 2, 0, nullptr, &P::ChnJoinAutoMsg},
        {C, u"Leave-Nachricht aktivieren", 1, 0, &P::ChnSendLeaveAutoMsg},
        {T, u"Nachricht: ", 2, 0, nullptr, &P::ChnLeaveAutoMsg},
        {T, u"Verwarnung: ", 1, 0, nullptr, &P::Warning},
        {T, u"Now Playing: ", 1, 0, nullptr, &P::NowPlayingMsg},
        {H, u"Away-Modus", 0, 40},
        {C, u"Dialog Away", 1, 0, &P::SendAwayMsg},
        {T, u"Nachricht: ", 2, 0, nullptr, &P::AwayMsg},
        {C, u"Dialog Re", 1, 0, &P::SendReMsg},
        {T, u"Nachricht: ", 2, 0, nullptr, &P::ReMsg},
        {C, u"Channel Away", 1, 0, &P::SendAwayChnMsg},
        {T, u"Nachricht: ", 2, 0, nullptr, &P::AwayChnMsg},
        {C, u"Channel Re", 1, 0, &P::SendReChnMsg},
        {T, u"Nachricht: ", 2, 0, nullptr, &P::ReChnMsg},
        {H, u"Freundesliste", 0, 38},
        {C, u"Freundesliste andocken", 1, 0, &P::DockFriends},
        {C, u"Freundesliste nach Login anzeigen", 1, 0, &P::ShowFriends},
        {C, u"Freunde nach Onlinestatus sortieren", 1, 0, &P::SortFriends},
        {C, u"Nur Online-Freunde anzeigen", 1, 0, &P::OnlineFriends},
        {C, u"Nachricht, wenn Freund online kommt", 1, 0, &P::NotifyOnFriend},
        {H, u"Channelliste", 0, 36},
        {C, u"Channelliste nach Login anzeigen", 1, 0, &P::ShowChannelList},
        {H, u"Auto-Logging", 0, 85},
        {C, u"Channels aufzeichnen", 1, 0, &P::ChnAutoLog},
        {C, u"Dialoge aufzeichnen", 1, 0, &P::DiaAutoLog},
        {C, u"Autologs als HTML speichern", 1, 0, &P::HTMLAutoLog},
        {H, u"Client", 0, 1},
        {C, u"Ereignisse in Task-Leiste anzeigen", 1, 0, &P::NotifyFlash},
        {C, u"Session beim Logout geöffnet lassen", 1, 0, &P::KeepSID},
        {C, u"Host bei Netz bestimmen anzeigen", 1, 0, &P::FullTracedHost},
        {C, u"Standardschrift in Benutzerlisten verwenden", 1, 0, &P::NoListFonts},
        {C, u"Spiele zulassen", 1, 0, &P::AllowGames},
        {C, u"Chat-Puffer begrenzen (empfohlen)", 1, 0, &P::LimitText},
        {C, u"Klänge bei Ereignissen abspielen", 1, 0, &P::PlaySounds},
    };
    // Must come before the loop, which indexes rows by the table's own count and would read past
    // the array if the table were longer.
    QCOMPARE(options::ItemCount(), int(std::size(rows)));
    int choice = 0;
    for (int i = 0; i < options::ItemCount(); ++i) {
        const Row& want = rows[i];
        const options::OptionSpec& got = options::Item(i);
        // The row number goes into the failure message because the caption alone is ambiguous:
        // "Nachricht: " appears seven times.
        const QByteArray at = QByteArray::number(i) + ' ' + QString::fromUtf16(want.caption).toUtf8();
        QVERIFY2(got.kind == want.kind, at.constData());
        QVERIFY2(QString::fromUtf16(got.caption) == QString::fromUtf16(want.caption), at.constData());
        QVERIFY2(got.indent == want.indent, at.constData());
        if (want.kind == H)
            QVERIFY2(got.icon == want.icon, at.constData());
        if (want.kind == C)
            QVERIFY2(got.flag == want.flag, at.constData());
        // Choice numbers must run 0, 1, 2, 3 down the list, since the number is what the profile
        // stores. The counter advances only on choice rows, so row 8 is 0 and row 11 is 3.
        if (want.kind == O)
            QVERIFY2(got.choice == choice++, at.constData());
        if (want.kind == T) {
            // The row's value lands in its field and nowhere else.
            OptionListModel m;
            const NorvoProfile base = newProfile();
            m.load(base);
            // "42" serves both sorts of text item: it is an ordinary string, and as a number it
            // lies within the range for the maximum, so clamping leaves it alone.
            m.setValue(i, QStringLiteral("42"));
            NorvoProfile out = base;
            m.store(out);
            if (want.text) {
                QVERIFY2(out.*want.text == u"42", at.constData());
                QVERIFY2(out.MaxDias == base.MaxDias, at.constData());
            } else {
                // A text row without a string field in the expected list is the numeric one, row
                // 14; its typed text has to arrive as an int.
                QVERIFY2(out.MaxDias == 42, at.constData());
            }
        }
    }
    // Confirms that the whole group was met, as the numbering check above says nothing about
    // choices missing at the end.
    QCOMPARE(choice, 4);
}

void TestOptionParts::everyCheckItemEditsItsOwnField() {
    // Flipping one check item changes exactly one field of the profile, and a different one
    // for every item: no row is wired to another row's field.
    const NorvoProfile base = newProfile();
    const QList<bool> before = flags(base);
    // Index into the flags() list, advanced only for check items, so it stays in step with the
    // order in which flags() collects them.
    int nth = 0;
    for (int row = 0; row < options::ItemCount(); ++row) {
        if (options::Item(row).kind != ItemKind::Check)
            continue;
        OptionListModel m;
        m.load(base);
        // Space toggles in one step, where a click would first have to select the row.
        QCOMPARE(m.space(row), OptionListModel::Toggled);
        NorvoProfile out = base;
        m.store(out);
        // The whole list is compared, not just one entry. If two rows shared a field, flipping it
        // would change two entries and the comparison would fail.
        QList<bool> expected = before;
        expected[nth] = !expected[nth];
        QVERIFY2(flags(out) == expected, qPrintable(QStringLiteral("row %1").arg(row)));
        // Ties the change to the pointer in this very row, and by comparing with the baseline
        // works for fields that start on as well as off.
        QCOMPARE(out.*options::Item(row).flag, !(base.*options::Item(row).flag));
        ++nth;
    }
    // Guards against a loop that passes because it found too few check items.
    QCOMPARE(nth, 30);
}

void TestOptionParts::textItemsRoundTrip() {
    NorvoProfile p = newProfile();
    p.MaxDias = 7;
    p.AwayMsg = QStringLiteral("bin weg");
    OptionListModel m;
    m.load(p);
    // The default role gives caption and value together, while value() in the next check gives the
    // text alone.
    QCOMPARE(m.index(14).data().toString(), QStringLiteral("Maximale Anzahl: 7"));
    QCOMPARE(m.value(26), QStringLiteral("bin weg"));
    // Every text item writes its own field.
    QSet<QString> values;
    for (int row = 0; row < options::ItemCount(); ++row) {
        // Row 14 is left out because it holds a number: a text such as "v14" would be clamped to 1
        // instead of being kept.
        if (options::Item(row).kind == ItemKind::Text && row != 14) {
            m.setValue(row, QStringLiteral("v%1").arg(row));
            values << QStringLiteral("v%1").arg(row);
        }
    }
    m.setValue(14, QStringLiteral("12"));
    // Stored into a fresh profile, so the texts found there can only have come from the model.
    NorvoProfile out = newProfile();
    m.store(out);
    const QSet<QString> stored{out.DiaRejectMsg, out.ChnJoinAutoMsg, out.ChnLeaveAutoMsg,
                               out.Warning,      out.NowPlayingMsg,  out.AwayMsg,
                               out.ReMsg,        out.AwayChnMsg,     out.ReChnMsg};
    // Nine different texts must come back from nine fields. If two rows wrote the same field, one
    // text would be lost and the sets would differ.
    QCOMPARE(stored, values);
    // The set comparison ignores order and would not notice two swapped fields, so two rows are
    // also checked by field name.
    QCOMPARE(out.ChnJoinAutoMsg, QStringLiteral("v19"));
    QCOMPARE(out.ReChnMsg, QStringLiteral("v32"));
    QCOMPARE(out.MaxDias, 12);
}

void TestOptionParts::choiceItemsMoveDiaReject() {
    NorvoProfile p = newProfile();
    // The four choices occupy rows 8 to 11 in the order of their values, so value 2 is row 10.
    p.SetDiaReject(2);
    OptionListModel m;
    m.load(p);
    QCOMPARE(m.diaReject(), 2);
    QVERIFY(m.checked(10));
    // Chosen at once, on the first click; the others of the group are unchosen.
    QCOMPARE(m.click(9, 0), OptionListModel::Chosen);
    QVERIFY(m.checked(9));
    for (int row : {8, 10, 11})
        QVERIFY(!m.checked(row));
    // Space chooses at once too. Row 11 is value 3, which reaches the profile only with store();
    // until then p still holds 2.
    QCOMPARE(m.space(11), OptionListModel::Chosen);
    m.store(p);
    QCOMPARE(p.DiaReject(), 3);
}

void TestOptionParts::clickRules() {
    OptionListModel m;
    m.load(newProfile());
    // A check item: the first click selects, the second toggles, and so does every further one.
    QCOMPARE(m.click(1, 0), OptionListModel::Selected);
    // Row 1 starts out on, and the selecting click must leave it so.
    QVERIFY(m.checked(1));
    QCOMPARE(m.click(1, 0), OptionListModel::Toggled);
    QVERIFY(!m.checked(1));
    QCOMPARE(m.click(1, 0), OptionListModel::Toggled);
    QVERIFY(m.checked(1));
    // Another item in between makes the next click on it a first click again.
    QCOMPARE(m.click(2, 0), OptionListModel::Selected);
    // Row 2 took over the selection, so row 1 is merely selected again and keeps its state.
    QCOMPARE(m.click(1, 0), OptionListModel::Selected);
    QVERIFY(m.checked(1));
    // Space toggles at once; it does nothing to headers and text items.
    QCOMPARE(m.space(2), OptionListModel::Toggled);
    QVERIFY(m.checked(2));
    QCOMPARE(m.space(0), OptionListModel::Nothing);
    QCOMPARE(m.space(14), OptionListModel::Nothing);
    // One before the first row and, in the next check, one past the last: both are accepted and
    // ignored.
    QCOMPARE(m.space(-1), OptionListModel::Nothing);
    QCOMPARE(m.click(53, 0), OptionListModel::Nothing);
    // A text item opens its editor on the second click.
    QCOMPARE(m.click(16, 0), OptionListModel::Selected);
    QCOMPARE(m.click(16, 0), OptionListModel::OpenEditor);
}

void TestOptionParts::editorReopenDelay() {
    OptionListModel m;
    m.load(newProfile());
    // The second argument is the time of the click. Both clicks carry the same time, so opening
    // needs no pause between them.
    m.click(14, 1000);
    QCOMPARE(m.click(14, 1000), OptionListModel::OpenEditor);
    m.editorClosed(2000);
    QCOMPARE(m.click(14, 2000), OptionListModel::Selected);
    // The row is already selected here, so it is the delay that holds the editor back: 249 after
    // closing is too early, 250 is enough. The refused click does not restart the wait, as 2250
    // comes just 1 after it.
    QCOMPARE(m.click(14, 2249), OptionListModel::Selected);
    QCOMPARE(m.click(14, 2250), OptionListModel::OpenEditor);
}

void TestOptionParts::clamp_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    // The accepted range is 1 to 100, and the text must be a whole number in full: "12abc" and
    // "2.5" give 1, not 12 or 2.
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("word") << "viele" << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("negative") << "-4" << 1;
    QTest::newRow("number and word") << "12abc" << 1;
    QTest::newRow("fraction") << "2.5" << 1;
    QTest::newRow("one") << "1" << 1;
    QTest::newRow("in range") << "42" << 42;
    QTest::newRow("spaces") << " 7 " << 7;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("hundred") << "100" << 100;
    QTest::newRow("above") << "250" << 100;
    // Too large for an int, yet it must end at the upper limit rather than be treated like text
    // that is no number, which would give 1.
    QTest::newRow("beyond int") << "99999999999999" << 100;
}

void TestOptionParts::clamp() {
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QCOMPARE(options::ClampMaxDias(typed), stored);
    OptionListModel m;
    m.load(newProfile());
    m.setValue(14, typed);
    // The model applies the same clamp on setValue(), so reading back gives the cleaned number:
    // "007" becomes "7" and "250" becomes "100".
    QCOMPARE(m.value(14), QString::number(stored));
}

void TestOptionParts::schemes() {
    NorvoProfile p = newProfile();
    // Gives each colour its own value, for example 0x050505 for colour 5, so that a colour landing
    // in the wrong place shows up.
    for (int id = 1; id <= 24; ++id)
        p.SetColor(id, 0x010101u * quint32(id));
    colourschemes::Colours c = colourschemes::FromProfile(p);
    const colourschemes::Colours original = c;
    // Colour ids start at 1 and list positions at 0, so colour 24 is c[23]. The profile holds
    // 0x181818 for it; the differing value reveals a scheme that overwrites it.
    c[23] = 0x123456; // colour 24 changed by hand

    colourschemes::ApplyRoyal(c);
    // The numbers hold blue in the high byte and red in the low one, so RGB 2B879B is written
    // 0x9B872B.
    QCOMPARE(c[3], 0x9B872Bu);  // colour 4, RGB 2B879B
    QCOMPARE(c[12], 0xA00045u); // colour 13, RGB 4500A0
    QCOMPARE(c[22], 0x909090u);
    QCOMPARE(c[23], 0x123456u);
    colourschemes::ApplyProfile(c, p);
    // Stops at 23 on purpose: applying a scheme replaces colours 1 to 23 and leaves colour 24 as
    // the user set it.
    for (int i = 0; i < 23; ++i)
        QCOMPARE(c[i], original[i]);
    QCOMPARE(c[23], 0x123456u);

    colourschemes::ApplyNorvo(c);
    for (int i = 0; i < 23; ++i)
        QCOMPARE(c[i], NorvoProfile::DefaultColor(i + 1));
    QCOMPARE(c[23], 0x123456u);
    // Asking the scheme for colour 24 yields 0, a value that ApplyRoyal() did not write into c[23]
    // above.
    QCOMPARE(colourschemes::RoyalColour(24), 0u);
}

void TestOptionParts::ruleNames_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("next");
    QTest::newRow("none") << QStringList() << "R0";
    QTest::newRow("in order") << QStringList{"R0", "R1"} << "R2";
    // The lowest free number is taken, not the highest plus one: with R0, R2 and R3 present, the
    // gap R1 is filled.
    QTest::newRow("gap") << QStringList{"R0", "R2", "R3"} << "R1";
    QTest::newRow("first free") << QStringList{"R1", "R2"} << "R0";
    // Names are compared without regard to case, so "r0" already occupies R0.
    QTest::newRow("letter case") << QStringList{"r0"} << "R1";
    QTest::newRow("other names") << QStringList{"Gruss", "R10"} << "R0";
}

void TestOptionParts::ruleNames() {
    QFETCH(QStringList, names);
    QFETCH(QString, next);
    KeyedList<NorvoRule> rules;
    for (const QString& n : names) {
        NorvoRule r;
        // Only the name matters for this test; action, condition and texts are fillers. The rule
        // is added under that same name as its key.
        r.Initialize(n, NorvoRule::KickUser, NorvoRule::NickIs, QStringLiteral("x"), QString());
        rules.add(n, r);
    }
    QCOMPARE(ruleediting::NextRuleName(rules), next);
}

void TestOptionParts::conditionsByAction_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QList<int>>("conditions");
    // The four actions that warn, kick, kickban or mute share this list. Condition 0 is not in it
    // and is offered for the greeting alone.
    const QList<int> all{1, 2, 3, 4, 5};
    QTest::newRow("Begrüßung") << int(NorvoRule::Greet) << QList<int>{0};
    QTest::newRow("Op") << int(NorvoRule::GiveOp) << QList<int>{1};
    QTest::newRow("Verwarnung") << int(NorvoRule::WarnUser) << all;
    QTest::newRow("Kick") << int(NorvoRule::KickUser) << all;
    QTest::newRow("Kickban") << int(NorvoRule::KickBanUser) << all;
    QTest::newRow("Mute") << int(NorvoRule::MuteUser) << all;
}

void TestOptionParts::conditionsByAction() {
    QFETCH(int, action);
    QFETCH(QList<int>, conditions);
    // Comparing lists also checks their order, not just which conditions are present.
    QCOMPARE(ruleediting::ConditionsFor(action), conditions);
}

// Runs on a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_GUILESS_MAIN(TestOptionParts)
#include "tst_optionparts.moc"
