/*
 * Checks that profile settings survive the way from memory to an XML file and back, and that
 * defective input falls back to defaults or is refused. Tests either fill a NorvoProfile and call
 * Save, or write XML by hand, let Initialize read it and compare the fields. For passwords a fake
 * keyring stands in for the system's; it answers from the event loop, so a test can look at a
 * profile both before and after the answer by letting the loop run or not. The test functions
 * share only the member folder, which is replaced by a new empty one before each of them.
 * Initialize has to succeed before Save, which throws otherwise.
 */
#include "app/norvoprofile.h"
#include "app/secretstore.h"
#include "support/deployment.h"
#include "support/norvoerror.h"

#include <map>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// A keyring that answers from the event loop, as the system's does; or refuses (as one without a
// running service).
class FakeKeyring : public QObject, public SecretStore {
public:
    // Drives both Available() and the answers. It is read when a request is answered, not when it
    // is made.
    bool available = true;
    // Makes writes fail while Available() still says yes, so a profile learns of the refusal only
    // through its callback.
    bool refuseWrites = false;
    // Outlives the profiles that use the keyring, so one profile can read what another, already
    // destroyed, has stored.
    std::map<QString, QString> secrets;
    // Counted when the request is made, so a test can check it right after Save without running
    // the event loop.
    int writes = 0;
    int reads = 0;
    int pending = 0; // requests not answered yet

    // The counters change at once, but the outcome is decided and stored only when the timer
    // fires. The lambda copies its arguments because the references may be gone by then, and using
    // the keyring as the timer's context drops open answers if the keyring is destroyed first.
    void WritePassword(const QString& account, const QString& password,
                       std::function<void(bool)> done) override {
        ++writes;
        ++pending;
        QTimer::singleShot(0, this, [=, this] {
            const bool ok = available && !refuseWrites;
            if (ok)
                secrets[account] = password;
            // Falls before done is called, yet within the same event. A test that waits for zero
            // from outside therefore also finds the effects of done complete.
            --pending;
            done(ok);
        });
    }
    // An unavailable keyring and an unknown account give the same answer, nullopt.
    void ReadPassword(const QString& account, std::function<void(std::optional<QString>)> done) override {
        ++reads;
        ++pending;
        QTimer::singleShot(0, this, [=, this] {
            --pending;
            done(available && secrets.count(account) ? std::optional<QString>(secrets[account])
                                                     : std::nullopt);
        });
    }
    // Reports success whenever the keyring is available, even if the account had no entry.
    // Deletions show up in pending but not in writes.
    void DeletePassword(const QString& account, std::function<void(bool)> done) override {
        ++pending;
        QTimer::singleShot(0, this, [=, this] {
            if (available)
                secrets.erase(account);
            --pending;
            done(available);
        });
    }
    bool Available() const override { return available; }
};

// A file that cannot be opened gives an empty array, so the contains checks on it fail in the
// ordinary way.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file put together from Head and Tail holds a profile named "anna", whatever the file
// itself is called. Line ends are CRLF, as in the text the tests expect from Save.
const char* const Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<profile ID=\"anna\">\r\n";
const char* const Tail = "</profile>\r\n";

} // namespace

// QtTest runs the private slots in the order of their declaration. A slot ending in _data is no
// test of its own: it supplies the rows for the slot with the same name before the suffix.
class TstProfile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls this before each test function and again before each data row, so rows cannot
    // see each other's files.
    void init();
    void freshProfileMatchesGoldenFile();
    void defaults();
    void initializeArguments();
    void illegalNames();
    void fileNaming_data();
    void fileNaming();
    void defaultProfileIsNeverWritten();
    void fileIsPrivate();
    void setters();
    void colors();
    void favouritesAutoJoinAtMostThree();
    void buttonSets_data();
    void buttonSets();
    void rules();
    void eachSettingOnItsOwn();
    void unreadableFiles_data();
    void unreadableFiles();
    void roundTripEverything();
    void passwordScrambled_data();
    void passwordScrambled();
    void passwordInKeyring();
    void passwordKeyringUnavailable();
    void passwordKeyringRaces();

private:
    // Returns the bare file name, not the path, because Initialize looks the name up in the folder
    // the profile was constructed with.
    QString writeProfile(const QByteArray& body, const QString& file = QStringLiteral("p.xml"));
    // Replacing the pointer destroys the former QTemporaryDir, which removes its folder with all
    // files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends in a slash, since file names are simply appended to it.
    QString m_folder;
};

void TstProfile::initTestCase() {
    // The golden file holds the built-in product address; a deployment file must not change it.
    Deployment::setCurrent(Deployment());
}

void TstProfile::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->path() + QLatin1Char('/');
}

// The body goes between Head and Tail unchanged, so it must be well-formed inside the profile
// element if the file is meant to load.
QString TstProfile::writeProfile(const QByteArray& body, const QString& file) {
    QFile f(m_folder + file);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(Head) + body + Tail);
    return file;
}

void TstProfile::freshProfileMatchesGoldenFile() {
    NorvoProfile profile(m_folder);
    QVERIFY(profile.Initialize("anna", QString()));
    profile.Save();
    QCOMPARE(profile.FilePath(), m_folder + "anna.xml");
    const QByteArray written = readAll(profile.FilePath());
    const QByteArray golden = readAll(QStringLiteral(NORVO_SOURCE_DIR "/tests/app/data/profile-fresh.xml"));
    // QCOMPARE on long byte arrays shows little of the difference. The actual output is therefore
    // put in the temporary directory, where it can be compared with the golden file, before the
    // comparison ends the test.
    if (written != golden) {
        QFile out(QDir::temp().filePath("profile-fresh.actual.xml"));
        if (out.open(QIODevice::WriteOnly))
            out.write(written);
    }
    QCOMPARE(written, golden);
}

void TstProfile::defaults() {
    NorvoProfile p(m_folder);
    QVERIFY(p.Initialize("anna", QString()));
    QCOMPARE(p.Name(), QStringLiteral("anna"));
    QCOMPARE(p.Server(), 0);
    // In hexadecimal the three levels start at 0x42, 0x62 and 0x72; the setters test builds on
    // these bits.
    QCOMPARE(p.DefaultChnView(0), 66);
    QCOMPARE(p.DefaultChnView(1), 98);
    QCOMPARE(p.DefaultChnView(2), 114);
    QCOMPARE(p.HighLoginColor(), 0x6F6F00u);
    QCOMPARE(p.Color(NorvoProfile::DiaErr), 0x370070u);
    QCOMPARE(p.Color(NorvoProfile::FriendNoWatch), 0x909090u);
    QCOMPARE(p.Font().Name, QStringLiteral("Tahoma"));
    QCOMPARE(p.Font().Size, 8.0);
    QCOMPARE(p.Theme, QStringLiteral("default"));
    QVERIFY(p.ChnJoinAutoMsg.startsWith("/me is using Norvo - get it at "));
    // The keys come in order of insertion. A fresh profile has "Standard" first, whereas one
    // loaded from a file without own sets gets it last (see buttonSets_data).
    QCOMPARE(p.ButtonSets.keys(), (QStringList{"Standard", "Level: User", "Level: Temp", "Level: Perm"}));
    QVERIFY(!p.ButtonSets.find("Standard")->System);
    // Lookup ignores letter case: "level: perm" finds "Level: Perm".
    QVERIFY(p.ButtonSets.find("level: perm")->System);
    QCOMPARE(NorvoProfile::ColorCaption(24), QStringLiteral(" Freund: nicht auf Watchliste"));
    QCOMPARE(NorvoProfile::ColorKey(12), QStringLiteral("chnjoinu"));
    // A name is refused if it is empty or differs from a listed one only in letter case.
    QVERIFY(p.AddRejectUser("Carl"));
    QVERIFY(!p.AddRejectUser("carl"));
    QVERIFY(!p.AddRejectUser(QString()));
    // The first argument picks the list: 0 stands for HighUsers, while other numbers, such as the
    // 5 below, end up in HighWords. Duplicates are refused within one list only, so "bob" can be
    // in both and each list counts one entry.
    QVERIFY(!p.AddHighlight(0, NorvoHighlight{}));
    QVERIFY(p.AddHighlight(0, NorvoHighlight{"Bob", 1}));
    QVERIFY(!p.AddHighlight(0, NorvoHighlight{"BOB", 2}));
    QVERIFY(p.AddHighlight(5, NorvoHighlight{"bob", 2}));
    QCOMPARE(p.HighUsers.count(), 1);
    QCOMPARE(p.HighWords.count(), 1);
    QVERIFY(!p.AddFavorite(NorvoChannel{}));
}

// Giving neither name nor file, or giving both, is a caller's mistake and throws. An illegal name
// or an unreadable file only makes Initialize return false.
void TstProfile::initializeArguments() {
    NorvoProfile p(m_folder);
    for (const auto& [name, file] : {std::pair<QString, QString>{"", ""}, {"a", "a.xml"}}) {
        try {
            p.Initialize(name, file);
            // Reached only if nothing was thrown; the macro records the failure and leaves the
            // test function.
            QFAIL("accepted");
        } catch (const NorvoError& e) {
            QCOMPARE(e.description(),
                     QStringLiteral("NorvoProfile.Initialize: must supply either name or file"));
        }
    }
}

// A space, a '#' or a line break in the name makes Initialize return false. The profile then stays
// uninitialised, so Save throws instead of writing a file for a name that was refused.
void TstProfile::illegalNames() {
    for (const QString& name : {QStringLiteral("a b"), QStringLiteral("a#b"), QStringLiteral("a\nb")}) {
        NorvoProfile p(m_folder);
        QVERIFY(!p.Initialize(name, QString()));
        QVERIFY(!p.IsInitialized());
        try {
            p.Save();
            QFAIL("saved");
        } catch (const NorvoError& e) {
            QCOMPARE(e.description(), QStringLiteral("NorvoProfile: must initialize before save"));
        }
    }
    QVERIFY(QDir(m_folder).entryList(QDir::Files).isEmpty());
}

void TstProfile::fileNaming_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << "abc" << QStringList{} << "abc.xml";
    // The numbering begins at 0 and takes the first free number: with abc.xml present the result
    // is abc-0.xml, with that taken too it is abc-1.xml.
    QTest::newRow("taken") << "abc" << QStringList{"abc.xml"} << "abc-0.xml";
    QTest::newRow("two taken") << "abc" << QStringList{"abc.xml", "abc-0.xml"} << "abc-1.xml";
    QTest::newRow("colon") << "a:b" << QStringList{} << "ab.xml";
    // All four characters are dropped, which leaves nothing, so "_" serves as the base name.
    QTest::newRow("only forbidden") << "::*?" << QStringList{} << "_.xml";
    // Only the slashes are dropped: "../../x" keeps its four dots and the x, which gives
    // "....x.xml" inside the profile folder.
    QTest::newRow("no path escape") << "../../x" << QStringList{} << "....x.xml";
    QTest::newRow("non-ascii") << QString::fromUtf8("Jürgen") << QStringList{}
                               << QString::fromUtf8("Jürgen.xml");
}

void TstProfile::fileNaming() {
    QFETCH(QString, name);
    QFETCH(QStringList, existing);
    QFETCH(QString, file);
    // Empty files are enough to occupy the names; their content plays no part in the choice.
    for (const QString& e : existing) {
        QFile f(m_folder + e);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    NorvoProfile p(m_folder);
    QVERIFY(p.Initialize(name, QString()));
    p.Save();
    QCOMPARE(p.FilePath(), m_folder + file);
    // The free name is chosen at the first save only. Choosing again would find the profile's own
    // file in the way and move on to abc-0.xml.
    p.Save(); // the same file again
    QCOMPARE(p.FilePath(), m_folder + file);
    // Hidden files must be listed because "....x.xml" begins with a dot. The exact count also
    // shows that saving leaves no additional file behind.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(), existing.size() + 1);

    NorvoProfile back(m_folder);
    QVERIFY(back.Initialize(QString(), file));
    // The name comes from the ID stored in the file and not from the file name, so "a:b" is
    // restored although its file is ab.xml.
    QCOMPARE(back.Name(), name);
    back.Save(); // a loaded profile keeps its file
    QCOMPARE(back.FilePath(), m_folder + file);
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden).size(), existing.size() + 1);
}

void TstProfile::defaultProfileIsNeverWritten() {
    NorvoProfile p(m_folder);
    QVERIFY(p.Initialize("default", QString()));
    // With this flag Save does nothing and does not throw, even though the profile is properly
    // initialised.
    p.SetIsDefault(true);
    p.Save();
    QVERIFY(QDir(m_folder).entryList(QDir::Files).isEmpty());
}

void TstProfile::fileIsPrivate() {
    NorvoProfile p(m_folder);
    QVERIFY(p.Initialize("anna", QString()));
    p.Save();
    // The mask covers Qt's bits for owner (0x7000), group (0x0070) and others (0x0007). It leaves
    // out 0x0700, the bits for the current user, which Qt reports in addition and which would
    // spoil the comparison. What remains must be 0x6000, read and write for the owner alone.
    const auto ownerGroupOther = QFileDevice::Permissions::fromInt(0x7077);
    QCOMPARE(QFile::permissions(p.FilePath()) & ownerGroupOther,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Saving into a folder that cannot be written is ignored.
    NorvoProfile lost(m_folder + "missing/");
    QVERIFY(lost.Initialize("anna", QString()));
    // The check is that the call returns, because an exception leaving the test function would
    // fail the test.
    lost.Save();
}

// The setters need neither a folder nor Initialize. They treat bad values differently: an
// out-of-range DiaReject falls back to 0, an out-of-range server leaves the former value in place.
void TstProfile::setters() {
    NorvoProfile p;
    p.SetDiaReject(2);
    QCOMPARE(p.DiaReject(), 2);
    p.SetDiaReject(7);
    QCOMPARE(p.DiaReject(), 0);
    p.SetServer(2);
    p.SetServer(3);
    QCOMPARE(p.Server(), 2);
    p.SetServer(-1);
    QCOMPARE(p.Server(), 2);

    // The bits 0x0C are dropped, so 0x4F is kept as 0x43. The bits 0x40 and 0x01 carry over to the
    // other levels: level 0 goes from 0x42 to 0x43, level 2 from 0x72 to 0x73, keeping its own
    // 0x30.
    p.SetDefaultChnView(1, 0x4F);
    QCOMPARE(p.DefaultChnView(1), 0x43);
    QCOMPARE(p.DefaultChnView(0), 0x43);
    QCOMPARE(p.DefaultChnView(2), 0x73);
    // Here 0x40 and 0x01 are off, so they are cleared on the other levels as well, and 0x43
    // becomes 0x02. The bit 0x02 belongs to each level alone: it stays on levels 0 and 1 though
    // level 2 has lost it, and 0x30 does not spread to them.
    p.SetDefaultChnView(2, 0x30);
    QCOMPARE(p.DefaultChnView(0), 0x02);
    QCOMPARE(p.DefaultChnView(1), 0x02);
    QCOMPARE(p.DefaultChnView(2), 0x30);

    // Only the low 24 bits of a colour are kept; the top byte is cut off.
    p.SetColor(3, 0xFF123456);
    QCOMPARE(p.Color(3), 0x123456u);
    p.SetHighLoginColor(0xFFFFFFFF);
    QCOMPARE(p.HighLoginColor(), 0xFFFFFFu);
    p.DefaultColors();
    QCOMPARE(p.Color(3), 0xFFFFFFu);
    QCOMPARE(p.Color(0), 0u);
    QCOMPARE(p.Color(25), 0u);
}

void TstProfile::colors() {
    const QString file = writeProfile("  <colors>\r\n    <color ID=\"DIASEND\" value=\"12AB34\"/>\r\n"
                                      "    <color ID=\"diarecv\" value=\"xyz\"/>\r\n"
                                      "    <color ID=\"diaback\" value=\"0\"/>\r\n  </colors>\r\n"
                                      "  <highlights color=\"ABCDEF\">\r\n"
                                      "    <user color=\"FF0000\">Bob</user>\r\n"
                                      "    <word color=\"00FF00\">Hilfe</word>\r\n  </highlights>\r\n");
    NorvoProfile p(m_folder);
    QVERIFY(p.Initialize(QString(), file));
    // The file has colours as RRGGBB, memory has red in the lowest byte. "12AB34" thus turns into
    // 0x34AB12, and Save has to swap the bytes back to write the same text.
    QCOMPARE(p.Color(1), 0x0034AB12u);
    // A value that is not hexadecimal leaves this one colour at its default and does not disturb
    // its neighbours.
    QCOMPARE(p.Color(2), NorvoProfile::DefaultColor(2));
    // A short value is accepted: "0" is read as black and saved again with all six digits.
    QCOMPARE(p.Color(3), 0u);
    QCOMPARE(p.HighLoginColor(), 0xEFCDABu);
    QCOMPARE(p.HighUsers.find("bob")->Color, 0x0000FFu);
    QCOMPARE(p.HighWords.find("hilfe")->Color, 0x00FF00u);
    p.Save();
    const QByteArray text = readAll(p.FilePath());
    // IDs are read regardless of letter case but written in the profile's own spelling, so
    // "DIASEND" comes out as "diasend".
    QVERIFY(text.contains("<color ID=\"diasend\" value=\"12AB34\"/>"));
    QVERIFY(text.contains("<color ID=\"diaback\" value=\"000000\"/>"));
    QVERIFY(text.contains("<user color=\"FF0000\">Bob</user>"));
    QVERIFY(text.contains("login=\"true\" color=\"ABCDEF\">"));
}

// Six favourites are written, all with autojoin. The one with the empty ID is skipped, and of the
// remaining five the first three in file order keep the flag.
void TstProfile::favouritesAutoJoinAtMostThree() {
    QByteArray body = "  <favorites>\r\n";
    for (int i = 1; i <= 5; ++i)
        body += QByteArray("    <favorite ID=\"c" + QByteArray::number(i) + "\" set=\"" +
                           (i == 2 ? "true" : "false") + "\" autojoin=\"true\" topic=\"t\" url=\"u\"/>\r\n");
    body += "    <favorite ID=\"\" set=\"true\" autojoin=\"true\"/>\r\n  </favorites>\r\n";
    NorvoProfile p(m_folder);
    QVERIFY(p.Initialize(QString(), writeProfile(body)));
    QCOMPARE(p.Favorites.count(), 5);
    QList<int> joins;
    // For a favourite, CurUsers holds the autojoin flag as 1 or 0.
    for (const auto& e : p.Favorites)
        joins << e.value.CurUsers;
    QCOMPARE(joins, (QList<int>{1, 1, 1, 0, 0}));
    // Category is 0 for set="true" and 1 for set="false"; in the body only c2 has "true".
    QCOMPARE(p.Favorites.find("c2")->Category, 0);
    QCOMPARE(p.Favorites.find("c1")->Category, 1);
    QCOMPARE(p.Favorites.find("c1")->Topic, QStringLiteral("t"));
    QCOMPARE(p.Favorites.find("c1")->URL, QStringLiteral("u"));
}

void TstProfile::buttonSets_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("sets");
    QTest::newRow("no buttonsets") << QByteArray()
                                   << QStringList{"Level: User", "Level: Temp", "Level: Perm", "Standard"};
    // The level sets alone do not count as sets of the user's own, so "Standard" is still added.
    QTest::newRow("only level sets") << QByteArray("  <buttonsets>\r\n"
                                                   "    <buttonset ID=\"Level: User\"></buttonset>\r\n"
                                                   "    <buttonset ID=\"Level: Temp\"></buttonset>\r\n"
                                                   "    <buttonset ID=\"Level: Perm\"></buttonset>\r\n"
                                                   "  </buttonsets>\r\n")
                                     << QStringList{"Level: User", "Level: Temp", "Level: Perm", "Standard"};
    // One set of the user's own is enough to keep "Standard" away. The missing level sets are
    // appended after it, and the set without an ID is dropped.
    QTest::newRow("own set, set without id")
        << QByteArray("  <buttonsets>\r\n"
                      "    <buttonset ID=\"Mine\">\r\n"
                      "      <button ID=\"b6\" caption=\"*Fett\" cmd=\"f\">Hallo @SELECTEDUSER@</button>\r\n"
                      "    </buttonset>\r\n"
                      "    <buttonset></buttonset>\r\n"
                      "  </buttonsets>\r\n")
        << QStringList{"Mine", "Level: User", "Level: Temp", "Level: Perm"};
}

void TstProfile::buttonSets() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, sets);
    NorvoProfile p(m_folder);
    QVERIFY(p.Initialize(QString(), writeProfile(body)));
    QCOMPARE(p.ButtonSets.keys(), sets);
    int system = 0;
    for (const auto& e : p.ButtonSets)
        system += e.value.System ? 1 : 0;
    // The three level sets are marked as system sets whether they were read from the file or
    // added; "Standard" and "Mine" are not.
    QCOMPARE(system, 3);
    // Only the last row has this set; in the others find returns null and the block is skipped.
    // The digit in the ID "b6" is the index of the button.
    if (const NorvoButtonSet* mine = p.ButtonSets.find("mine")) {
        QCOMPARE(mine->GetCaption(6), QStringLiteral("*Fett"));
        QCOMPARE(mine->GetMsg(6), QStringLiteral("Hallo @SELECTEDUSER@"));
        QCOMPARE(mine->GetCmd(6), QStringLiteral("f"));
        QCOMPARE(mine->GetMsg(0), QString());
    }
    // A level set read from a file keeps what the file says.
    QCOMPARE(p.ButtonSets.find("Level: User")->GetCaption(0),
             body.contains("Level: User") ? QString() : QStringLiteral("Info"));
}

// Of the five rules two survive. The first has no channel attribute, the third has action 0 and
// the fifth an action that is no number; an empty channel attribute, as in the second, is fine.
void TstProfile::rules() {
    const QByteArray body =
        "  <rules value=\"true\" antiflood=\"true\">\r\n"
        "    <rule value=\"true\" action=\"3\" condition=\"1\">nochannel</rule>\r\n"
        "    <rule value=\"true\" action=\"3\" condition=\"1\" channel=\"\">Troll</rule>\r\n"
        "    <rule value=\"true\" action=\"0\" condition=\"1\" channel=\"\">refused</rule>\r\n"
        "    <rule value=\"false\" action=\"5\" condition=\"5\" channel=\"Lounge\">20</rule>\r\n"
        "    <rule value=\"true\" action=\"x\" condition=\"1\" channel=\"\">bad</rule>\r\n"
        "  </rules>\r\n";
    NorvoProfile p(m_folder);
    QVERIFY(p.Initialize(QString(), writeProfile(body)));
    QVERIFY(p.ApplyRules);
    QVERIFY(p.AntiFlood);
    // Keys are given to accepted rules only, so the second and fourth rule of the file become R0
    // and R1 without gaps.
    QCOMPARE(p.Rules.keys(), (QStringList{"R0", "R1"}));
    QCOMPARE(p.Rules.find("R0")->Param(), QStringLiteral("Troll"));
    QVERIFY(p.Rules.find("R0")->Enabled);
    // The parameter "20" of this rule with condition 5 is replaced by "300" on loading, and the
    // save below writes the replacement to the file.
    QCOMPARE(p.Rules.find("R1")->Param(), QStringLiteral("300"));
    QCOMPARE(p.Rules.find("R1")->Channel, QStringLiteral("Lounge"));
    QVERIFY(!p.Rules.find("R1")->Enabled);
    p.Save();
    QVERIFY(
        readAll(p.FilePath())
            .contains(
                "    <rule value=\"false\" action=\"5\" condition=\"5\" channel=\"Lounge\">300</rule>\r\n"));
}

// One file mixes usable and unusable settings. A bad value must cost only its own setting, even if
// other attributes of the same element are good.
void TstProfile::eachSettingOnItsOwn() {
    const QByteArray body =
        "  <prop ID=\"server\">erotic</prop>\r\n"
        "  <prop ID=\"playsounds\" value=\"maybe\"/>\r\n"
        "  <prop ID=\"SortFriends\" value=\"TRUE\"/>\r\n"
        "  <prop ID=\"limittext\"/>\r\n"
        "  <prop ID=\"onlinetime\" value=\"12x\"/>\r\n"
        "  <prop ID=\"keepsid\" value=\"1\"/>\r\n"
        "  <prop ID=\"reject\" mode=\"9\" limit=\"abc\" enablelimit=\"true\"/>\r\n"
        "  <messages>\r\n"
        "    <msg ID=\"warning\">Bitte!</msg>\r\n"
        "    <msg ID=\"join\" value=\"nope\">Hallo @CHANNEL@</msg>\r\n"
        "  </messages>\r\n"
        "  <view>\r\n    <prop ID=\"level1\" value=\"79\"/>\r\n  </view>\r\n"
        "  <window ID=\"friends\" left=\"x\" top=\"-300\"/>\r\n"
        "  <fonts>\r\n    <font ID=\"default\" family=\"Arial\" size=\" 9.75\" bold=\"yes\"/>\r\n"
        "  </fonts>\r\n"
        "  <notepad>plain text, no CDATA</notepad>\r\n"
        "  <unknown>ignored</unknown>\r\n";
    NorvoProfile p(m_folder);
    QVERIFY(p.Initialize(QString(), writeProfile(body)));
    // The server is stored as a word; "erotic" stands for number 2.
    QCOMPARE(p.Server(), 2);
    QVERIFY(p.PlaySounds);  // "maybe" does not convert: default
    QVERIFY(p.SortFriends); // IDs ignore letter case
    QVERIFY(p.LimitText);   // no value: default
    // A number followed by other characters is not taken in part: "12x" gives the default 0, not
    // 12.
    QCOMPARE(p.OnlineTime, 0);
    // "1" is accepted as true, just like "TRUE" above.
    QVERIFY(p.KeepSID);
    // The three attributes of this element are judged one by one: mode 9 is out of range and gives
    // 0, the limit "abc" gives the default 5, and enablelimit still takes effect.
    QCOMPARE(p.DiaReject(), 0);
    QCOMPARE(p.MaxDias, 5);
    QVERIFY(p.RejectMax);
    QCOMPARE(p.Warning, QStringLiteral("Bitte!"));
    // The text of the message is used although its value attribute "nope" is no boolean.
    QCOMPARE(p.ChnJoinAutoMsg, QStringLiteral("Hallo @CHANNEL@"));
    QVERIFY(!p.ChnSendJoinAutoMsg);
    // 79 is 0x4F. Loading neither drops bits nor passes any on to other levels, unlike
    // SetDefaultChnView, which would give 0x43 here and change level 0 as well.
    QCOMPARE(p.DefaultChnView(1), 79); // read back as stored
    QCOMPARE(p.DefaultChnView(0), 66);
    // Only the unusable "x" falls back to the default position; the top of the same window is
    // taken from the file.
    QCOMPARE(p.FRRelLeft, -150.0f);
    QCOMPARE(p.FRRelTop, -300.0f);
    QCOMPARE(p.Font().Name, QStringLiteral("Arial"));
    // A space in front of the number does no harm.
    QCOMPARE(p.Font().Size, 9.75);
    QVERIFY(!p.Font().Bold);
    // The text is not in a CDATA section and is therefore not taken over.
    QCOMPARE(p.Notepad, QString());
    QCOMPARE(p.AwayMsg, QStringLiteral("bin kurz weg"));
}

void TstProfile::unreadableFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not xml") << QByteArray("hello");
    // The ID can be read before the parser meets the missing end tag, yet the profile has to be
    // refused as a whole.
    QTest::newRow("broken") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><profile ID=\"a\">");
    QTest::newRow("no ID") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><profile/>");
    QTest::newRow("illegal name") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><profile ID=\"a b\"/>");
    QTest::newRow("no element") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- x -->");
}

void TstProfile::unreadableFiles() {
    QFETCH(QByteArray, content);
    QFile f(m_folder + "bad.xml");
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Without closing, the content could still sit in the buffer of f when Initialize opens the
    // file by its name.
    f.close();
    NorvoProfile p(m_folder);
    QVERIFY(!p.Initialize(QString(), "bad.xml"));
    QCOMPARE(p.Name(), QString()); // not even the name a file with an illegal one gave
    QVERIFY(!p.Initialize(QString(), "missing.xml"));
    QCOMPARE(p.Name(), QString());
    // A profile that had a name loses it when a later Initialize fails.
    QVERIFY(p.Initialize("Anna", QString()));
    QCOMPARE(p.Name(), QString("Anna"));
    QVERIFY(!p.Initialize(QString(), "bad.xml"));
    QCOMPARE(p.Name(), QString());
    QVERIFY(!p.IsInitialized());
}

void TstProfile::roundTripEverything() {
    // The characters take two, three and four bytes in UTF-8, the emoji being a surrogate pair in
    // QString. The rest are the characters that XML gives a meaning to, in text and in both kinds
    // of quoted attributes.
    const QString umlauts = QString::fromUtf8("Grüße, Jürgen! € 日本 😀 <&> \"'");
    NorvoProfile p(m_folder);
    QVERIFY(p.Initialize(QString::fromUtf8("Jürgen"), QString()));
    p.SetServer(1);
    p.SetDiaReject(3);
    p.SetColor(7, 0x123456);
    p.SetHighLoginColor(0xABCDEF);
    p.SetDefaultChnView(0, 0x13);
    p.SetFont(NorvoFont{QString::fromUtf8("DejaVu Sans"), 10.5, true, true});
    p.HighLoginEnabled = false;
    p.HighWordsEnabled = p.HighUsersEnabled = p.HighCase = true;
    p.PlaySounds = p.ShowChannelList = p.DockFriends = p.ShowFriends = false;
    p.SortFriends = p.OnlineFriends = p.NotifyOnFriend = true;
    p.ShowJoinLeave = false;
    p.ChnJoinAutoMsg = umlauts + " @CHANNEL@";
    p.ChnSendJoinAutoMsg = p.ChnSendLeaveAutoMsg = true;
    // XML parsers turn a raw CRLF into a single line feed, so the carriage return survives only if
    // it is written in escaped form.
    p.ChnLeaveAutoMsg = "bye\r\nnext line";
    p.SendDiaRejectMsg = false;
    p.DiaRejectMsg = umlauts;
    p.DiaRejectUnreg = true;
    p.Warning = umlauts;
    p.NowPlayingMsg = "np @NP@";
    p.DiaDontPop = p.DiaAutoLog = p.ChnAutoLog = p.HTMLAutoLog = p.NotifyFlash = true;
    p.OnlineTime = 123456789;
    p.ApplyRules = p.AntiFlood = p.HideButtonMsgs = true;
    p.ShowJLAutoMsgs = false;
    p.ShowAllWarnMsgs = p.KeepSID = p.FullTracedHost = true;
    p.NoListFonts = p.LimitText = false;
    p.AllowGames = p.RejectMax = true;
    p.MaxDias = 12;
    p.AwayMsg = umlauts;
    p.ReMsg = "wieder da";
    p.SendAwayMsg = false;
    p.SendReMsg = p.SendAwayChnMsg = p.SendReChnMsg = true;
    p.AwayChnMsg = "afk";
    p.ReChnMsg = "re";
    p.FRRelLeft = 12.5f;
    p.FRRelTop = -7;
    p.FRWidth = 3000;
    p.FRHeight = 4000;
    // "]]>" would end a CDATA section early. It is saved with the second bracket replaced by a
    // space, which is why the comparison below expects "] >".
    p.Notepad = umlauts + "\r\n]]> end";
    p.AddHighlight(0, NorvoHighlight{QString::fromUtf8("Jörg"), 0x0000FF});
    p.AddHighlight(1, NorvoHighlight{umlauts, 0x00FF00});
    p.AddFavorite(NorvoChannel{QString::fromUtf8("Café Größe"), 0, 0, 1, umlauts, "http://x/?a=1&b=2"});
    p.AddFavorite(NorvoChannel{"Lounge", 1, 0, 0, QString(), QString()});
    NorvoButtonSet mine;
    mine.Initialize(QString::fromUtf8("Meine Knöpfe"));
    mine.SetButton(0, "*Fett", umlauts, "cmd");
    p.AddButtonSet(mine);
    NorvoRule rule;
    // Loading numbers the rules anew from R0, so the only rule must carry this key for the lookup
    // after loading to find it.
    QVERIFY(rule.Initialize("R0", 2, 4, umlauts, "Lounge"));
    rule.Enabled = true;
    p.Rules.add("R0", rule);
    p.RejectUsers.AddBy("carl");
    p.Save();

    // Initialize wants the name within the folder, so the path has to be cut off.
    NorvoProfile q(m_folder);
    QVERIFY(q.Initialize(QString(), QFileInfo(p.FilePath()).fileName()));
    QCOMPARE(q.Name(), p.Name());
    QCOMPARE(q.Server(), 1);
    QCOMPARE(q.DiaReject(), 3);
    QCOMPARE(q.Color(7), 0x123456u);
    QCOMPARE(q.HighLoginColor(), 0xABCDEFu);
    for (int level = 0; level <= 2; ++level)
        QCOMPARE(q.DefaultChnView(level), p.DefaultChnView(level));
    QCOMPARE(q.Font().Name, p.Font().Name);
    QCOMPARE(q.Font().Size, 10.5);
    QVERIFY(q.Font().Bold && q.Font().Italic);
    QCOMPARE(q.ChnJoinAutoMsg, p.ChnJoinAutoMsg);
    QCOMPARE(q.ChnLeaveAutoMsg, p.ChnLeaveAutoMsg);
    QCOMPARE(q.DiaRejectMsg, umlauts);
    QCOMPARE(q.Warning, umlauts);
    QCOMPARE(q.AwayMsg, umlauts);
    QCOMPARE(q.Notepad, umlauts + "\r\n] > end");
    QCOMPARE(q.OnlineTime, 123456789);
    QCOMPARE(q.MaxDias, 12);
    QCOMPARE(q.FRRelLeft, 12.5f);
    QCOMPARE(q.FRRelTop, -7.0f);
    QCOMPARE(q.FRWidth, 3000.0f);
    QCOMPARE(q.FRHeight, 4000.0f);
    // Both arrays must list the flags in the same order, since they are compared by position. A
    // failure reports only the index: 0 is HighLoginEnabled, 4 is PlaySounds.
    const bool flagsP[] = {p.HighLoginEnabled,   p.HighWordsEnabled,    p.HighUsersEnabled, p.HighCase,
                           p.PlaySounds,         p.ShowChannelList,     p.DockFriends,      p.ShowFriends,
                           p.SortFriends,        p.OnlineFriends,       p.ShowJoinLeave,    p.NotifyOnFriend,
                           p.ChnSendJoinAutoMsg, p.ChnSendLeaveAutoMsg, p.SendDiaRejectMsg, p.DiaRejectUnreg,
                           p.DiaDontPop,         p.DiaAutoLog,          p.ChnAutoLog,       p.HTMLAutoLog,
                           p.NotifyFlash,        p.ApplyRules,          p.AntiFlood,        p.HideButtonMsgs,
                           p.ShowJLAutoMsgs,     p.ShowAllWarnMsgs,     p.KeepSID,          p.FullTracedHost,
                           p.NoListFonts,        p.LimitText,           p.AllowGames,       p.RejectMax,
                           p.SendAwayMsg,        p.SendReMsg,           p.SendAwayChnMsg,   p.SendReChnMsg};
    const bool flagsQ[] = {q.HighLoginEnabled,   q.HighWordsEnabled,    q.HighUsersEnabled, q.HighCase,
                           q.PlaySounds,         q.ShowChannelList,     q.DockFriends,      q.ShowFriends,
                           q.SortFriends,        q.OnlineFriends,       q.ShowJoinLeave,    q.NotifyOnFriend,
                           q.ChnSendJoinAutoMsg, q.ChnSendLeaveAutoMsg, q.SendDiaRejectMsg, q.DiaRejectUnreg,
                           q.DiaDontPop,         q.DiaAutoLog,          q.ChnAutoLog,       q.HTMLAutoLog,
                           q.NotifyFlash,        q.ApplyRules,          q.AntiFlood,        q.HideButtonMsgs,
                           q.ShowJLAutoMsgs,     q.ShowAllWarnMsgs,     q.KeepSID,          q.FullTracedHost,
                           q.NoListFonts,        q.LimitText,           q.AllowGames,       q.RejectMax,
                           q.SendAwayMsg,        q.SendReMsg,           q.SendAwayChnMsg,   q.SendReChnMsg};
    for (size_t i = 0; i < std::size(flagsP); ++i)
        QVERIFY2(flagsP[i] == flagsQ[i], qPrintable(QString::number(i)));
    // Ignoring letter case also covers letters outside ASCII: "jörg" finds "Jörg", and "café
    // größe" finds "Café Größe".
    QCOMPARE(q.HighUsers.find(QString::fromUtf8("jörg"))->Color, 0x0000FFu);
    QCOMPARE(q.HighWords.keys(), QStringList{umlauts});
    const NorvoChannel* cafe = q.Favorites.find(QString::fromUtf8("café größe"));
    QVERIFY(cafe);
    QCOMPARE(cafe->Topic, umlauts);
    QCOMPARE(cafe->URL, QStringLiteral("http://x/?a=1&b=2"));
    QCOMPARE(cafe->CurUsers, 1);
    QCOMPARE(cafe->Category, 0);
    QCOMPARE(q.Favorites.find("lounge")->Category, 1);
    QCOMPARE(q.ButtonSets.keys(), p.ButtonSets.keys());
    QCOMPARE(q.ButtonSets.find(QString::fromUtf8("meine knöpfe"))->GetMsg(0), umlauts);
    QCOMPARE(q.Rules.find("R0")->Param(), umlauts);
    QCOMPARE(q.Rules.find("R0")->Channel, QStringLiteral("Lounge"));
    QVERIFY(q.Rules.find("R0")->Enabled);
    QVERIFY(q.RejectUsers.isEmpty()); // lives for the session only

    // Saving the loaded profile writes the same bytes again.
    const QByteArray first = readAll(p.FilePath());
    // A loaded profile keeps its file, so this overwrites the one p has written. The earlier bytes
    // must be read before this call.
    q.Save();
    QCOMPARE(readAll(q.FilePath()), first);
}

void TstProfile::passwordScrambled_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QStringLiteral("geheim123");
    QTest::newRow("ansi") << QString::fromUtf8("Päßwört€");
    QTest::newRow("longer than the key") << QString(100, QLatin1Char('x'));
}

void TstProfile::passwordScrambled() {
    QFETCH(QString, password);
    // Profiles are shared between installations: the scrambling must never change.
    QCOMPARE(NorvoProfile::EncodePassword("ab"), QStringLiteral("0F52"));
    QCOMPARE(NorvoProfile::DecodePassword("0F52"), QStringLiteral("ab"));
    NorvoProfile p(m_folder);
    QVERIFY(p.Initialize("anna", QString()));
    p.Password = password;
    p.Save();
    const QByteArray text = readAll(p.FilePath());
    const QString hex = NorvoProfile::EncodePassword(password);
    // Each character becomes one byte of the ANSI code page and thus two hex digits: "ab" gives
    // the four digits 0F52, and the eight characters of "Päßwört€" give sixteen.
    QCOMPARE(hex.size(), password.size() * 2);
    QVERIFY(text.contains(
        QByteArray("<prop ID=\"password\" encoding=\"norvo\">" + hex.toLatin1() + "</prop>\r\n")));
    // The empty password is left out because every byte array contains the empty one.
    if (!password.isEmpty())
        QVERIFY(!text.contains(password.toUtf8()));
    NorvoProfile q(m_folder);
    QVERIFY(q.Initialize(QString(), "anna.xml"));
    QCOMPARE(q.Password, password);
}

void TstProfile::passwordInKeyring() {
    // Declared before the profiles so that it is destroyed after them; they hold only a pointer to
    // it.
    FakeKeyring keyring;
    NorvoProfile p(m_folder, &keyring);
    QVERIFY(p.Initialize("Anna", QString()));
    p.Password = QString::fromUtf8("geheim-ł"); // not in the ANSI code page, so only the keyring keeps it
    p.Save();
    p.Save();
    // No event loop has run between the two saves, so the first write is still unanswered. The
    // profile must remember what it has already handed over, not only what has been confirmed.
    QCOMPARE(keyring.writes, 1); // unchanged password: the keyring is not asked again
    QTRY_COMPARE(keyring.secrets.size(), size_t(1));
    p.Save();
    QCOMPARE(keyring.writes, 1);
    const QByteArray text = readAll(p.FilePath());
    // The attribute marks where the password is, and the element itself stays empty.
    QVERIFY(text.contains("<prop ID=\"password\" encoding=\"norvo\" keyring=\"true\"></prop>\r\n"));
    QVERIFY(!text.contains("geheim"));

    // Loading asks the keyring and returns; the answer comes from the event loop.
    NorvoProfile q(m_folder, &keyring);
    int heard = 0;
    q.SetPasswordListener([&] { ++heard; });
    bool eventLoopRan = false;
    QTimer::singleShot(0, this, [&] { eventLoopRan = true; });
    QVERIFY(q.Initialize(QString(), "Anna.xml"));
    QVERIFY2(!eventLoopRan, "loading the profile ran the event loop");
    // Until the event loop runs, PasswordPending is what tells "not answered yet" from "no
    // password"; Password is empty in both cases.
    QVERIFY(q.PasswordPending());
    QCOMPARE(q.Password, QString());
    QTRY_COMPARE(q.Password, QString::fromUtf8("geheim-ł"));
    QVERIFY(!q.PasswordPending());
    QCOMPARE(heard, 1);

    // Without a keyring in this run the entry stays marked, the password is simply not known.
    NorvoProfile r(m_folder);
    QVERIFY(r.Initialize(QString(), "Anna.xml"));
    QCOMPARE(r.Password, QString());
    QVERIFY(!r.PasswordPending());

    // Clearing the password removes it from the keyring too.
    q.Password.clear();
    // An emptied password whose answer has arrived counts as a deliberate change, so the keyring
    // is asked to delete it and the file loses its mark.
    q.Save();
    QTRY_VERIFY(keyring.secrets.empty());
    QVERIFY(readAll(q.FilePath()).contains("<prop ID=\"password\" encoding=\"norvo\"></prop>\r\n"));

    // Files of the fallback form are still read where a keyring exists.
    NorvoProfile old(m_folder);
    QVERIFY(old.Initialize("bert", QString()));
    old.Password = "alt";
    old.Save();
    NorvoProfile now(m_folder, &keyring);
    QVERIFY(now.Initialize(QString(), "bert.xml"));
    // Compared without waiting: a scrambled entry is decoded while loading, with no request to the
    // keyring.
    QCOMPARE(now.Password, QStringLiteral("alt"));
    now.Save(); // moves it into the keyring
    QVERIFY(readAll(now.FilePath()).contains("keyring=\"true\"></prop>"));
    // The entry for Anna was deleted above, so the one secret left is the password of bert.
    QTRY_COMPARE(keyring.secrets.size(), size_t(1));
}

void TstProfile::passwordKeyringRaces() {
    FakeKeyring keyring;
    {
        NorvoProfile p(m_folder, &keyring);
        QVERIFY(p.Initialize("Anna", QString()));
        p.Password = "geheim";
        p.Save();
        QTRY_COMPARE(keyring.secrets.size(), size_t(1));
    }
    // Saved again before the keyring answered the read: the entry stays in the keyring and the
    // answer still arrives.
    NorvoProfile q(m_folder, &keyring);
    QVERIFY(q.Initialize(QString(), "Anna.xml"));
    // Password is still empty here only because the read is open. Taking that for a cleared
    // password would delete the secret from the keyring.
    q.Save();
    QVERIFY(readAll(q.FilePath()).contains("keyring=\"true\"></prop>"));
    QTRY_COMPARE(q.Password, QStringLiteral("geheim"));
    QCOMPARE(keyring.secrets.size(), size_t(1));

    // A profile initialised again ignores the answer meant for its earlier file.
    NorvoProfile r(m_folder, &keyring);
    QVERIFY(r.Initialize(QString(), "Anna.xml"));
    // The read for Anna.xml is still open and must not give Anna's password to the profile now
    // named Bert.
    QVERIFY(r.Initialize("Bert", QString()));
    QTRY_COMPARE(keyring.pending, 0); // the answer for Anna.xml has come
    QCOMPARE(r.Password, QString());

    // A profile gone before the answer is not touched by it.
    keyring.reads = 0;
    {
        NorvoProfile s(m_folder, &keyring);
        QVERIFY(s.Initialize(QString(), "Anna.xml"));
    }
    // Shows that the profile did send its request before it went; otherwise the wait below would
    // have nothing to wait for.
    QCOMPARE(keyring.reads, 1);
    QTRY_COMPARE(keyring.pending, 0); // answered after the profile went

    // A keyring that refuses the password: the file gets the scrambled entry after all.
    keyring.refuseWrites = true;
    // The keyring still calls itself available, so t hands the password over first. The scrambled
    // entry can appear only after the refusal arrives through the event loop, hence the QTRY check
    // below.
    NorvoProfile t(m_folder, &keyring);
    QVERIFY(t.Initialize("Carla", QString()));
    t.Password = "neu";
    t.Save();
    const QByteArray scrambled = "<prop ID=\"password\" encoding=\"norvo\">" +
                                 NorvoProfile::EncodePassword("neu").toLatin1() + "</prop>";
    QTRY_VERIFY(readAll(t.FilePath()).contains(scrambled));
    t.Save();
    // The save of q above, made while its read was open, added no write either.
    QCOMPARE(keyring.writes, 2); // the one for Anna, the refused one; not again
    QVERIFY(readAll(t.FilePath()).contains(scrambled));
}

void TstProfile::passwordKeyringUnavailable() {
    FakeKeyring keyring;
    // Known before the first request, so Save writes the scrambled entry at once and the file is
    // checked without waiting. In the refusal case above this happens only after the answer.
    keyring.available = false;
    NorvoProfile p(m_folder, &keyring);
    QVERIFY(p.Initialize("anna", QString()));
    p.Password = "geheim";
    p.Save();
    const QByteArray text = readAll(p.FilePath());
    QVERIFY(text.contains(QByteArray("<prop ID=\"password\" encoding=\"norvo\">" +
                                     NorvoProfile::EncodePassword("geheim").toLatin1() + "</prop>")));
    NorvoProfile q(m_folder, &keyring);
    QVERIFY(q.Initialize(QString(), "anna.xml"));
    // Loading takes the password from the file directly, though the profile was given a keyring.
    QCOMPARE(q.Password, QStringLiteral("geheim"));
}

// Runs the tests under a QCoreApplication: the timers of the fake keyring get their event loop,
// and no display is needed.
QTEST_GUILESS_MAIN(TstProfile)
#include "tst_profile.moc"
