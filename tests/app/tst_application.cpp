/*
 * Tests NorvoApplication on real files: start-up, folder rights, global.xml, window placement,
 * profiles, games, icons, sounds and themes. init() gives every test function and data row a fresh
 * temporary folder, and makeApp() builds an application on it that has no secret store. Many tests
 * prepare files, call Initialize() and check the public state; several then call Save() and
 * compare the bytes written. A second application on the same folder shows what survives a
 * restart.
 */
#include "app/norvoapplication.h"
#include "app/secretstore.h"
#include "app/soundplayer.h"
#include "support/norvoerror.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that cannot be opened reads as empty, so the mistake shows in the caller's comparison.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QFile::open() creates no folders, so the path is made first. A failed open is not reported here
// and shows up in the test's own checks.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Used for input files and also as the start of the output expected in globalFileLayout(), hence
// the CRLF.
const QByteArray Decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
// The macro is joined to the path by the compiler, so the build has to define it as a string
// literal.
const QString ShippedThemes = QStringLiteral(NORVO_SOURCE_DIR "/data/themes");

} // namespace

// Qt Test runs the private slots in the order declared, with init() before each one and before
// each data row. A slot ending in _data supplies the rows for the slot of the same name.
class TstApplication : public QObject {
    Q_OBJECT

private slots:
    void init();
    void defaultDataFolder();
    void firstStart();
    void defaultPlacementIsTheWorkArea();
    void privateFolders_data();
    void privateFolders();
    void globalFileLayout();
    void shortIdentifierIsReplaced();
    void globalEntriesOnTheirOwn();
    void placementLimits_data();
    void placementLimits();
    void profilesInNameOrder();
    void currentProfile();
    void addProfile();
    void updateProperties_data();
    void updateProperties();
    void icons();
    void sounds();
    void themesAreCopiedWhereMissing();
    void operatingSystem();

private:
    std::unique_ptr<NorvoApplication> makeApp();
    // Replacing it in init() deletes the previous folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends in a slash, so names are simply appended; firstStart() expects Path() to have the same
    // form.
    QString m_path;
};

void TstApplication::init() {
    // On tmpfs where there is one: it lists the newest file first, so a folder order that a
    // save changes shows there.
    const QString shm = QStringLiteral("/dev/shm");
    // QTemporaryDir replaces the XXXXXX with random characters, so parallel runs do not share a
    // folder.
    m_dir = QFileInfo(shm).isWritable() ? std::make_unique<QTemporaryDir>(shm + "/tst_application-XXXXXX")
                                        : std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->path() + QLatin1Char('/');
}

// Returns the application before Initialize(), which the tests call themselves: some write files
// first, read a default value or attach signal spies.
std::unique_ptr<NorvoApplication> TstApplication::makeApp() {
    auto app = std::make_unique<NorvoApplication>(m_dir->path());
    app->SetSecretStore(nullptr); // tests never touch a keyring
    app->SetShippedThemesFolder(ShippedThemes);
    return app;
}

void TstApplication::defaultDataFolder() {
    // Test mode redirects the standard paths, so the default constructor does not point at the
    // user's real data. It is switched off again for the tests that follow.
    QStandardPaths::setTestModeEnabled(true);
    NorvoApplication app;
    QVERIFY(app.Path().endsWith(QLatin1String("/norvo-client/")));
    QStandardPaths::setTestModeEnabled(false);
}

// Three starts on one folder. The first has no identifier and saves an empty one, the second
// creates and saves it, and the third must read the same one back.
void TstApplication::firstStart() {
    {
        auto app = makeApp();
        QCOMPARE(app->Path(), m_path);
        app->Initialize();
        for (const char* folder :
             {"chatlog", "chatlog/channels", "chatlog/dialogs", "profiles", "themes/default"})
            QVERIFY2(QFileInfo(m_path + folder).isDir(), folder);
        // Copying the shipped theme must yield one sound file for each sound number.
        QCOMPARE(QDir(m_path + "themes/default").entryList({"*.wav"}).size(), NorvoApplication::SoundCount);
        QVERIFY(!app->CurrentProfile());
        QCOMPARE(app->UUID(), QString());
        QVERIFY(app->DefaultProfile->IsInitialized());
        QCOMPARE(app->DefaultProfile->Name(), QStringLiteral("default"));
        QVERIFY(!app->AutoShowLogin);
        QCOMPARE(app->TipCount(), 0);
        QCOMPARE(app->Tip(0), QString());
        app->Save();
        // The attribute that follows the closing quote pins the identifier down as empty.
        QVERIFY(readAll(m_path + "global.xml").contains("<global ID=\"\" xmlns="));
        QVERIFY(
            QDir(m_path + "profiles").entryList(QDir::Files).isEmpty()); // the default profile is never saved
    }
    QString uuid;
    {
        auto app = makeApp();
        app->Initialize();
        uuid = app->UUID();
        // Upper-case hex digits in braces: 36 characters and 2 braces make the 38 that
        // shortIdentifierIsReplaced() counts.
        QVERIFY(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")
                    .match(uuid)
                    .hasMatch());
        app->Save();
    }
    auto app = makeApp();
    app->Initialize();
    QCOMPARE(app->UUID(), uuid);
    // Qt keeps one hex digit each for owner, user, group and other. The mask leaves out the user
    // digit, which describes the current user's own access, and the result must be read and write
    // for the owner alone.
    const auto ownerGroupOther = QFileDevice::Permissions::fromInt(0x7077);
    QCOMPARE(QFile::permissions(m_path + "global.xml") & ownerGroupOther,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void TstApplication::defaultPlacementIsTheWorkArea() {
    // One rule both ways: the frame reads these twips back with the same number of twips per
    // pixel, whatever the screen's DPI, and then covers exactly the work area.
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    // Run once more at 144 DPI (tests/app/CMakeLists.txt), where a conversion at the screen's
    // DPI would disagree with the frame's; that run must really have the DPI asked for.
    if (const QByteArray dpi = qgetenv("QT_FONT_DPI"); !dpi.isEmpty())
        QCOMPARE(screen->logicalDotsPerInchX(), dpi.toDouble());
    auto app = makeApp();
    QCOMPARE(app->FMLeft, 0.0f);
    QCOMPARE(app->FMTop, 0.0f);
    // Both steps cut off fractions, so a width passes from exactly the screen's pixels times
    // TwipsPerPixel up to just under one pixel more.
    QCOMPARE(int(app->FMWidth) / NorvoApplication::TwipsPerPixel, screen->availableGeometry().width());
    QCOMPARE(int(app->FMHeight) / NorvoApplication::TwipsPerPixel, screen->availableGeometry().height());
}

void TstApplication::privateFolders_data() {
    QTest::addColumn<bool>("earlierVersion");
    QTest::newRow("first start") << false;
    QTest::newRow("folders of an earlier version") << true;
}

// The folders must end up closed to group and others, whether Initialize() creates them or finds
// them with wider rights.
void TstApplication::privateFolders() {
    QFETCH(bool, earlierVersion);
    const QString data = m_path + "data/";
    // The empty name stands for the data folder itself. Parents come before their subfolders.
    const QStringList folders{"", "profiles", "chatlog", "chatlog/channels", "chatlog/dialogs", "themes"};
    // The usual 0755: everything for the owner, reading and entering for the rest.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (earlierVersion) {
        for (const QString& f : folders) {
            QVERIFY(QDir().mkpath(data + f));
            QVERIFY(QFile::setPermissions(data + f, open));
        }
        // Tightening the rights must leave existing logs as they were; this one is read back at
        // the end.
        writeFile(data + "chatlog/dialogs/Anna_20071117.txt", "hi\r\n");
    }
    // Not through makeApp(), because the data folder has to be one that does not exist yet on a
    // first start. QTemporaryDir has already created m_dir.
    NorvoApplication app(data);
    app.SetSecretStore(nullptr);
    app.Initialize();
    for (const QString& f : folders) {
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                            QFile::WriteOther | QFile::ExeOther;
        const QFile::Permissions mode = QFile::permissions(data + f);
        QVERIFY2(QFileInfo(data + f).isDir(), qPrintable(f));
        // Printing the three lower hex digits in base 16 gives the familiar form, such as
        // "profiles: 0755".
        QVERIFY2((mode & others) == 0, qPrintable(f + ": 0" + QString::number(int(mode & 0x777), 16)));
        QVERIFY2(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner), qPrintable(f));
    }
    if (earlierVersion)
        QCOMPARE(readAll(data + "chatlog/dialogs/Anna_20071117.txt"), QByteArray("hi\r\n"));
}

// Compares the saved file byte for byte, so the order of elements, the indentation, the line ends
// and the number format all count.
void TstApplication::globalFileLayout() {
    // The literal is split after \x9f because the next letter, e, is a hex digit and would be read
    // as part of the escape.
    writeFile(m_path + "global.xml",
              Decl + "<global ID=\"{00000000-1111-2222-3333-444444444444}\">\r\n"
                     "  <tips value=\"true\">\r\n    <tip>Erster Tipp</tip>\r\n    <tip>Gr\xc3\xbc\xc3\x9f"
                     "e &amp; mehr</tip>\r\n  </tips>\r\n</global>\r\n");
    auto app = makeApp();
    app->Initialize();
    app->FMLeft = 15;
    app->FMTop = 30;
    app->FMWidth = 12000;
    // The nearest float is 9000.400390625. Saved with nine significant digits it reads 9000.40039,
    // and the next start rounds it to 9000.
    app->FMHeight = 9000.4f;
    app->AutoShowLogin = true;
    // Each line holds name, id and class in this order; the saved game element has the id and
    // class as attributes and the name as text.
    app->UpdateProperties("mod1=Schach:chess:org.example.Chess\nmod2=Dame:draughts:org.example.Draughts");
    auto anna = app->NewProfile();
    QVERIFY(anna->Initialize("anna", QString()));
    app->AddProfile(anna);
    app->SetCurrentProfile(anna);
    app->Save();
    const QByteArray expected =
        Decl + "<global ID=\"{00000000-1111-2222-3333-444444444444}\" "
               "xmlns=\"urn:schemas-quillmoor:norvo-globals-v1\">\r\n"
               "  <prop ID=\"lastuser\">anna</prop>\r\n"
               "  <prop ID=\"autoshowlogin\" value=\"true\"/>\r\n"
               "  <window ID=\"main\" left=\"15\" top=\"30\" width=\"12000\" height=\"9000.40039\"/>\r\n"
               "  <games>\r\n"
               "    <game ID=\"chess\" class=\"org.example.Chess\">Schach</game>\r\n"
               "    <game ID=\"draughts\" class=\"org.example.Draughts\">Dame</game>\r\n"
               "  </games>\r\n"
               "  <tips value=\"true\">\r\n"
               "    <tip>Erster Tipp</tip>\r\n"
               "    <tip>Gr\xc3\xbc\xc3\x9f"
               "e &amp; mehr</tip>\r\n"
               "  </tips>\r\n"
               "</global>\r\n";
    QCOMPARE(readAll(m_path + "global.xml"), expected);
    // Saving the application saves its current profile as well.
    QVERIFY(QFile::exists(m_path + "profiles/anna.xml"));

    auto again = makeApp();
    again->Initialize();
    QCOMPARE(again->CurrentProfile()->Name(), QStringLiteral("anna"));
    QCOMPARE(again->FMHeight, 9000.0f); // whole numbers when read
    QCOMPARE(again->Games.keys(), (QStringList{"chess", "draughts"}));
    QCOMPARE(again->Tip(1), QString::fromUtf8("Grüße & mehr"));
    QVERIFY(again->ShowTips);
    QVERIFY(again->AutoShowLogin);
}

void TstApplication::shortIdentifierIsReplaced() {
    // The digits are in order but the braces are absent: 36 characters instead of 38, so a new
    // identifier must be made.
    writeFile(m_path + "global.xml", Decl + "<global ID=\"00000000-1111-2222-3333-444444444444\"/>");
    auto app = makeApp();
    app->Initialize();
    QCOMPARE(app->UUID().size(), 38);
    QVERIFY(app->UUID() != QStringLiteral("{00000000-1111-2222-3333-444444444444}"));
}

// Good and bad entries are mixed in one file; a bad one must fall back or be skipped by itself,
// without harm to its neighbours.
void TstApplication::globalEntriesOnTheirOwn() {
    writeFile(m_path + "global.xml",
              Decl + "<global ID=\"x\">\r\n"
                     "  <prop ID=\"LastUser\">nobody</prop>\r\n"
                     "  <prop ID=\"autoshowlogin\" value=\"kaputt\"/>\r\n"
                     "  <window ID=\"main\" left=\"12.7\" top=\"x\" width=\"-5\"/>\r\n"
                     "  <games>\r\n"
                     "    <game ID=\"a\" class=\"A\">Alpha</game>\r\n"
                     "    <game ID=\"b\" class=\"\">Beta</game>\r\n"
                     "    <game class=\"C\">Gamma</game>\r\n"
                     "    <game ID=\"d\" class=\"D\"></game>\r\n"
                     "    <game ID=\"e\" class=\"E\">Epsilon</game>\r\n"
                     "  </games>\r\n"
                     "  <tips>\r\n    <tip></tip>\r\n    <tip>Nur einer</tip>\r\n  </tips>\r\n"
                     "</global>\r\n");
    auto app = makeApp();
    // The file gives no height, so the value set by the constructor has to remain.
    const float height = app->FMHeight;
    app->Initialize();
    // The name is kept although no such profile exists, and the entry is found although its ID is
    // written LastUser here.
    QCOMPARE(app->LastUser(), QStringLiteral("nobody"));
    QVERIFY(!app->CurrentProfile());
    QVERIFY(!app->AutoShowLogin);
    // 12.7 is rounded to 13, the text x leaves the default 0, and -5 is taken as it is.
    QCOMPARE(app->FMLeft, 13.0f);
    QCOMPARE(app->FMTop, 0.0f);
    QCOMPARE(app->FMWidth, -5.0f);
    QCOMPARE(app->FMHeight, height);
    // The other three are dropped: one has an empty class, one no ID and one no name.
    QCOMPARE(app->Games.keys(), (QStringList{"a", "e"}));
    // Games are looked up regardless of letter case.
    QCOMPARE(app->Games.find("E")->Name, QStringLiteral("Epsilon"));
    // The empty tip is not counted, so the second one in the file gets index 0.
    QCOMPARE(app->TipCount(), 1);
    QCOMPARE(app->Tip(0), QStringLiteral("Nur einer"));
    // The tips element carries no value attribute, which counts as off.
    QVERIFY(!app->ShowTips);
    QCOMPARE(app->Tip(app->TipCount()), QString());
    QCOMPARE(app->Tip(-1), QString());
}

// A placement at the edge of the 32-bit range: what one start keeps, the next start reads back
// (a float keeps 2147483647 as 2^31, which is outside the range).
void TstApplication::placementLimits_data() {
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<float>("kept"); // the default is 0
    // Floats just below 2^31 are 128 apart, so this is 2^31 - 128.
    QTest::newRow("largest float below 2^31") << QByteArray("2147483520") << 2147483520.0f;
    QTest::newRow("2^31 - 1 rounds to 2^31") << QByteArray("2147483647") << 0.0f;
    // -2^31 is exact as a float and still inside the range.
    QTest::newRow("lowest") << QByteArray("-2147483648") << -2147483648.0f;
    // Floats below -2^31 are 256 apart. This is the first of them, so rounding cannot bring it
    // back into the range.
    QTest::newRow("below the lowest") << QByteArray("-2147483904") << 0.0f;
}

void TstApplication::placementLimits() {
    QFETCH(QByteArray, left);
    QFETCH(float, kept);
    writeFile(m_path + "global.xml",
              Decl + "<global ID=\"x\">\r\n  <window ID=\"main\" left=\"" + left + "\"/>\r\n</global>\r\n");
    auto app = makeApp();
    app->Initialize();
    QCOMPARE(app->FMLeft, kept);
    app->Save();
    // The second start must read the same value and write the same bytes; otherwise the placement
    // would drift from one start to the next.
    const QByteArray saved = readAll(m_path + "global.xml");
    app.reset();
    auto again = makeApp();
    again->Initialize();
    QCOMPARE(again->FMLeft, kept);
    again->Save();
    QCOMPARE(readAll(m_path + "global.xml"), saved);
}

void TstApplication::profilesInNameOrder() {
    const QByteArray anna =
        Decl + "<profile ID=\"anna\">\r\n  <prop ID=\"server\">erotic</prop>\r\n</profile>\r\n";
    // The same name in other letters and with another server: the server later shows which of the
    // two files was taken.
    const QByteArray anna2 =
        Decl + "<profile ID=\"ANNA\">\r\n  <prop ID=\"server\">international</prop>\r\n</profile>\r\n";
    // Written last first: the file system's own order would be another one.
    writeFile(m_path + "profiles/B.xml", anna2);
    writeFile(m_path + "profiles/a.xml", anna);
    // Must be skipped without stopping the files after it.
    writeFile(m_path + "profiles/broken.xml", "<?xml");
    writeFile(m_path + "profiles/Carl.xml", Decl + "<profile ID=\"carl\"/>");
    writeFile(m_path + "profiles/bert.xml", Decl + "<profile ID=\"bert\"/>");
    // A valid profile under the wrong extension; dora must not appear in the list.
    writeFile(m_path + "profiles/notes.txt", Decl + "<profile ID=\"dora\"/>");
    writeFile(m_path + "global.xml",
              Decl + "<global ID=\"\">\r\n  <prop ID=\"lastuser\">Bert</prop>\r\n</global>\r\n");

    auto app = makeApp();
    // Attached before Initialize(), because the profile named by lastuser is made current in
    // there.
    QSignalSpy before(app.get(), &NorvoApplication::BeforeProfileChange);
    QSignalSpy changed(app.get(), &NorvoApplication::ProfileChanged);
    app->Initialize();
    // The files are taken by name regardless of case. With capitals first, B.xml would come before
    // a.xml and its ANNA would be the one kept.
    QCOMPARE(app->Profiles.keys(), (QStringList{"anna", "bert", "carl"}));
    QCOMPARE((*app->Profiles.find("anna"))->Server(), 2); // a.xml comes before B.xml
    // The file says Bert and the profile is called bert, so this lookup ignores case too.
    QCOMPARE(app->CurrentProfile()->Name(), QStringLiteral("bert"));
    QCOMPARE(before.count(), 1);
    QCOMPARE(changed.count(), 1);

    // Saving replaces a file by a new one; the next start still lists and loads the same way.
    for (const auto& e : app->Profiles)
        e.value->Save();
    app.reset();
    auto again = makeApp();
    again->Initialize();
    QCOMPARE(again->Profiles.keys(), (QStringList{"anna", "bert", "carl"}));
    QCOMPARE((*again->Profiles.find("anna"))->Server(), 2);
}

void TstApplication::currentProfile() {
    auto app = makeApp();
    app->Initialize();
    // NewProfile() only makes a profile; it becomes a member through AddProfile().
    auto stranger = app->NewProfile();
    QVERIFY(stranger->Initialize("stranger", QString()));
    try {
        app->SetCurrentProfile(stranger);
        // Reached only if nothing was thrown; QFAIL also leaves the test function.
        QFAIL("accepted");
    } catch (const NorvoError& e) {
        QCOMPARE(e.description(), QStringLiteral("NorvoApplication.CurrentProfile: profile not a member"));
    }

    auto anna = app->NewProfile();
    QVERIFY(anna->Initialize("anna", QString()));
    auto bert = app->NewProfile();
    QVERIFY(bert->Initialize("bert", QString()));
    app->AddProfile(anna);
    app->AddProfile(bert);

    // Notes which profile is current at each signal: the old one still at BeforeProfileChange, the
    // new one at ProfileChanged.
    QStringList order;
    connect(app.get(), &NorvoApplication::BeforeProfileChange, this, [&] {
        order << "before:" + (app->CurrentProfile() ? app->CurrentProfile()->Name() : QString());
    });
    connect(app.get(), &NorvoApplication::ProfileChanged, this,
            [&] { order << "changed:" + app->CurrentProfile()->Name(); });
    app->SetCurrentProfile(anna);
    // Becoming current writes nothing yet. The file appears when another profile takes over, and
    // must then hold the value set in between.
    QVERIFY(!QFile::exists(m_path + "profiles/anna.xml"));
    anna->OnlineTime = 42;
    app->SetCurrentProfile(bert); // saves anna
    QCOMPARE(order, (QStringList{"before:", "changed:anna", "before:anna", "changed:bert"}));
    QVERIFY(readAll(m_path + "profiles/anna.xml").contains("<prop ID=\"onlinetime\" value=\"42\"/>"));
    // The current profile has no successor here, so it takes Save() to write bert's file.
    app->Save();
    QVERIFY(QFile::exists(m_path + "profiles/bert.xml"));
    QVERIFY(readAll(m_path + "global.xml").contains("<prop ID=\"lastuser\">bert</prop>"));
}

void TstApplication::addProfile() {
    auto app = makeApp();
    app->Initialize();
    app->AddProfile(std::make_shared<NorvoProfile>()); // no name: ignored
    QCOMPARE(app->Profiles.count(), 0);
    auto first = std::make_shared<NorvoProfile>();
    QVERIFY(first->Initialize("anna", QString()));
    app->AddProfile(first);
    // The name differs in letter case only. The first profile stays and the second is dropped
    // without an error.
    auto second = std::make_shared<NorvoProfile>();
    QVERIFY(second->Initialize("Anna", QString()));
    app->AddProfile(second);
    QCOMPARE(app->Profiles.count(), 1);
    // Compares the pointers, so it has to be the very same object.
    QCOMPARE(*app->Profiles.find("ANNA"), first);
    // A profile made elsewhere is stored in this application's profiles folder.
    app->SetCurrentProfile(first);
    app->Save();
    QVERIFY(QFile::exists(m_path + "profiles/anna.xml"));
}

void TstApplication::updateProperties_data() {
    QTest::addColumn<QString>("properties");
    QTest::addColumn<QStringList>("games"); // "id=name/class"
    // Numbers are followed from 1 without a gap: as there is no mod2, mod3 is not reached.
    QTest::newRow("mod1 and mod3") << "mod1=Schach:chess:C\nmod3=Dame:dame:D"
                                   << QStringList{"chess=Schach/C"};
    // Ordered by number and then by line: both mod1 entries come before mod2, although one of them
    // stands after it.
    QTest::newRow("two lines per number")
        << "x=1\nmod1=A:a:CA\nmod2=B:b:CB\nmod1=C:c:CC" << QStringList{"a=A/CA", "c=C/CC", "b=B/CB"};
    // The short line adds no game, but its number still counts, so mod2 is read.
    QTest::newRow("too few parts") << "mod1=A:a\nmod2=B:b:CB" << QStringList{"b=B/CB"};
    QTest::newRow("extra parts") << "mod1=A:a:CA:more" << QStringList{"a=A/CA"};
    // The ids a and A are the same to the list, and the first one stays.
    QTest::newRow("repeated id") << "mod1=A:a:CA\nmod2=B:A:CB" << QStringList{"a=A/CA"};
    // Neither this text nor the next has a mod1 line, so the list ends up empty.
    QTest::newRow("case counts in prefix") << "MOD1=A:a:CA" << QStringList{};
    QTest::newRow("mod10 is not mod1") << "mod10=A:a:CA" << QStringList{};
}

void TstApplication::updateProperties() {
    QFETCH(QString, properties);
    QFETCH(QStringList, games);
    auto app = makeApp();
    // Leftover from an earlier list; it must be gone afterwards, even when the new text yields no
    // game.
    app->Games.add("old", NorvoGame{"old", "O", "Old"});
    app->UpdateProperties(properties);
    QStringList got;
    for (const auto& e : app->Games)
        got << e.value.ID + "=" + e.value.Name + "/" + e.value.JavaClass;
    QCOMPARE(got, games);

    app->UpdateProperties(QString()); // nothing at all: unchanged
    QCOMPARE(app->Games.count(), games.size());
}

void TstApplication::icons() {
    auto app = makeApp();
    // Valid numbers run from 1 to IconCount; outside them the result is a null icon and not an
    // error.
    QVERIFY(app->Icon(0).isNull());
    QVERIFY(app->Icon(88).isNull());
    QVERIFY(app->Icon(-1).isNull());
    QCOMPARE(NorvoApplication::IconPath(88), QString());
    // Collects the pixels of each large picture. Equal pictures fall together, so a set of full
    // size proves that no two icons look the same.
    QSet<QByteArray> distinct;
    for (int i = 1; i <= NorvoApplication::IconCount; ++i) {
        const QIcon icon = app->Icon(i);
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(i)));
        const QImage small = icon.pixmap(16, 16).toImage();
        const QImage large = icon.pixmap(32, 32).toImage();
        QCOMPARE(small.size(), QSize(16, 16));
        QCOMPARE(large.size(), QSize(32, 32));
        QVERIFY(QFile::exists(NorvoApplication::IconPath(i, 32)));
        // QByteArray copies the pixels, which is needed because the image ends with this pass of
        // the loop.
        distinct.insert(QByteArray(reinterpret_cast<const char*>(large.constBits()), large.sizeInBytes()));
    }
    QCOMPARE(distinct.size(), NorvoApplication::IconCount);
    const QList<QIcon> list = app->ImageList();
    QCOMPARE(list.size(), NorvoApplication::IconCount + 1);
    // Entry 0 repeats icon 1, which lets the list be indexed by icon number directly. Equal cache
    // keys mean the same icon, not just a similar one.
    QCOMPARE(list.at(0).cacheKey(), list.at(1).cacheKey());
    QCOMPARE(list.at(87).cacheKey(), app->Icon(87).cacheKey());
}

void TstApplication::sounds() {
    // The player module is built beside the programs and found from here.
    QVERIFY(LoadSoundModule());
    auto app = makeApp();
    app->Initialize();
    QVERIFY(!app->PlayAppSound(NorvoApplication::SoundConnect)); // no profile yet
    auto anna = app->NewProfile();
    QVERIFY(anna->Initialize("anna", QString()));
    app->AddProfile(anna);
    app->SetCurrentProfile(anna);
    // Sound numbers run from 1 to 13, so both neighbours must be refused.
    QVERIFY(!app->PlayAppSound(0));
    QVERIFY(!app->PlayAppSound(14));
    // One condition is broken at a time, first the switch and then the theme, and put right again
    // before the next check.
    anna->PlaySounds = false;
    QVERIFY(!app->PlayAppSound(NorvoApplication::SoundConnect));
    anna->PlaySounds = true;
    anna->Theme = "missing";
    QVERIFY(!app->PlayAppSound(NorvoApplication::SoundConnect));
    anna->Theme = "default";
    // Without an audio output the same call has to return false, so the test also runs on machines
    // that have no sound device.
    const bool haveOutput = !QMediaDevices::audioOutputs().isEmpty();
    QCOMPARE(app->PlayAppSound(NorvoApplication::SoundHighlight), haveOutput);
    QCOMPARE(NorvoApplication::SoundName(13), QStringLiteral("highlight"));
    QCOMPARE(NorvoApplication::SoundName(12), QStringLiteral("type"));
    QCOMPARE(NorvoApplication::SoundName(14), QString());
}

void TstApplication::themesAreCopiedWhereMissing() {
    // Placed before the first start: the user's own file must keep its content, while the other
    // sounds are filled in from the shipped theme.
    writeFile(m_path + "themes/default/kick.wav", "mine");
    auto app = makeApp();
    app->Initialize();
    QCOMPARE(readAll(m_path + "themes/default/kick.wav"), QByteArray("mine"));
    QCOMPARE(readAll(m_path + "themes/default/join.wav"), readAll(ShippedThemes + "/default/join.wav"));
}

void TstApplication::operatingSystem() {
    auto app = makeApp();
    QVERIFY(!app->OS().isEmpty());
#ifdef Q_OS_LINUX
    const QByteArray release = readAll("/etc/os-release");
    // Accepts the value with or without quotes; the multiline option lets ^ and $ match at every
    // line of the file.
    const QRegularExpression pretty("^PRETTY_NAME=\"?([^\"\\n]*)\"?$", QRegularExpression::MultilineOption);
    const auto match = pretty.match(QString::fromUtf8(release));
    // If the system gives no such name, only the check for a non-empty text above remains.
    if (match.hasMatch())
        QCOMPARE(app->OS(), match.captured(1));
#endif
}

// Supplies main() with the application object that the screen and icon tests need. The moc output
// is included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstApplication)
#include "tst_application.moc"
