// The options window for real on the offscreen platform: clicks and keys on its controls, a
// real profile file in a temporary folder, and the real frame with a real channel window whose
// engine runs on a fake socket.
#include "app/norvoprofile.h"
#include "enginetester.h"
#include "modalhandler.h"
#include "platform/testing/fakeplatform.h"
#include "ui/channel/frmchn.h"
#include "ui/dialog/frmdia.h"
#include "ui/lists/frmfriends.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/settings/buttonsetpage.h"
#include "ui/settings/frmoptions.h"
#include "ui/settings/highlightpage.h"
#include "ui/settings/optionlistmodel.h"
#include "ui/settings/optionwidgets.h"
#include "ui/settings/rulespage.h"
#include "ui/settings/smalldialogs.h"

#include <functional>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The windows of the client that the options test needs: channel, dialog and friends windows
// and the options.
class Windows : public WindowFactory {
public:
    // Handed to each frmOptions made here, so it has to be set before the toolbar can ask for the
    // options window; the Fixture does that in its constructor.
    Platform* platform = nullptr;
    ChannelWindow* createChannelWindow() override { return new frmChn(); }
    DialogWindow* createDialogWindow() override { return new frmDia(); }
    FriendsWindow* createFriendsWindow(QWidget* owner) override {
        return new frmFriends(MainFrame::instance(), owner);
    }
    OptionsWindow* createOptionsWindow(QWidget* owner) override {
        return new frmOptions(MainFrame::instance(), owner, platform);
    }
};

// The member order matters: the frame takes the folder's path and the addresses of the factory and
// the platform, so these are built before it and destroyed after it. The handler comes last and
// goes first, which also ends polls it still has waiting.
struct Fixture {
    QTemporaryDir dir;
    FakePlatform platform;
    Windows windows;
    frmMain frame{dir.path(), &windows, &platform, false};
    std::shared_ptr<NorvoProfile> profile;
    ModalHandler modal;

    // With `named`, a profile "Me" is current (and written to its file).
    explicit Fixture(bool named = true) {
        windows.platform = &platform;
        QVERIFY(frame.Load());
        if (named) {
            profile = frame.App().NewProfile();
            QVERIFY(profile->Initialize(QStringLiteral("Me"), QString()));
            // Written once at the start, so that the file fromDisk() reads exists even before a
            // test has applied anything.
            profile->Save();
            frame.App().AddProfile(profile);
            frame.App().SetCurrentProfile(profile);
        }
    }
    // Goes through the frame's toolbar as a user would, so the window comes from the factory and
    // is found among the frame's children. Null when none was made.
    frmOptions* open() {
        frame.ToolbarClick(QStringLiteral("options"));
        return frame.findChild<frmOptions*>();
    }
    // The profile as written on disk.
    std::unique_ptr<NorvoProfile> fromDisk() {
        // A second profile object loads the file, so a check on it proves what was saved and not
        // just what the live profile holds in memory. It needs the named fixture, because the file
        // name comes from `profile`.
        auto p = std::make_unique<NorvoProfile>(frame.App().Path() + QStringLiteral("profiles/"));
        if (!p->Initialize(QString(), QFileInfo(profile->FilePath()).fileName()))
            return nullptr;
        return p;
    }
};

// The row has to be inside the viewport for the click to reach it, so the tests scroll to rows far
// down the list first. A failed check leaves this helper alone, not the test that called it.
void clickRow(QListView* view, int row) {
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QVERIFY2(r.isValid(), qPrintable(QStringLiteral("row %1 not laid out").arg(row)));
    // Left part of the row: on the label, where the user clicks to select.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y()));
}

// Null means that no editor is open, so the tests use it both to get hold of the box and to wait
// until it has closed.
QLineEdit* openEditor(QListView* view) {
    // A closed editor lingers hidden until it is deleted later: only a visible one counts.
    for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>(QStringLiteral("txtOptionValue")))
        if (e->isVisible())
            return e;
    return nullptr;
}

// A press and release first, as a real double click starts: the view acts on the second click
// only on the row the first one pressed.
void doubleClick(QListWidget* list, int row) {
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// As in the options list, a click on a row that is not current just selects it; a click on the
// current row switches its rule.
void clickTreeRow(QTreeWidget* tree, int row) {
    const QRect r = tree->visualItemRect(tree->topLevelItem(row));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

// Each test builds its own Fixture with a fresh temporary folder, frame and profile, so none
// depends on what another one saved or on their order.
class TestFrmOptions : public QObject {
    Q_OBJECT
private slots:
    void captionAndLayout();
    void noProfileAppliesNothing();
    void checkItemsByClicksAndSpace();
    void inlineEditor_data();
    void inlineEditor();
    void inlineEditorReopenDelay();
    void inlineEditorTakesTextOnFocusLoss();
    void choiceMovesDiaReject();
    void buttonSetSavedUnderNewNameAndDeleted();
    void emptyButtonSetNameRefused();
    void levelSetHidesRows();
    void okSavesModifiedButtonSet();
    void highlightUserAddedTwice();
    void highlightRemoveUnticks();
    void highlightRecolouredByDoubleClick();
    void greetingRuleNeedsParameter();
    void lastRuleRemovedUnticksAutoOpping();
    void ruleToggleActsWithoutApply();
    void schemesInWindow();
    void cancelAndCloseBox();
    void sessionEndWhileModalOpen_data();
    void sessionEndWhileModalOpen();
    void sessionEndUnderTheRequestsColourChooser();
    void okSavesAndReachesOpenChannel();
};

void TestFrmOptions::captionAndLayout() {
    Fixture f;
    frmOptions* w = f.open();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Optionen für Me"));
    QCOMPARE(w->tabOptions->count(), 5);
    QStringList tabs;
    for (int i = 0; i < 5; ++i)
        tabs << w->tabOptions->tabText(i);
    QCOMPARE(tabs, QStringList({"Allgemein", "Darstellung", "Buttons", "Hervorhebung", "Operator-Tools"}));
    QCOMPARE(w->tabOptions->currentIndex(), 0);
    QVERIFY(!w->cmdHelp->isEnabled());
    QCOMPARE(w->cboColors->count(), 24);
    // The other tests read colour 5 from entry 4 and colour 17 from entry 16, so an entry's index
    // is one below its colour number. The window starts on the dialog background, which is colour
    // 3, and the swatch has to agree with it.
    QCOMPARE(w->cboColors->currentText(), QStringLiteral(" Dialog: Hintergrund"));
    QCOMPARE(w->lblColor->colour(), f.profile->Color(3));
    const NorvoFont font = f.profile->Font();
    // The size is shown in whole points, so a size of 14.0 reads "14pt" after the font's name.
    QCOMPARE(w->lblFontSample->text(), font.Name + u' ' + QString::number(qRound(font.Size)) + u"pt");
    QCOMPARE(w->buttonSets->cboButtonSet->currentText(), QStringLiteral("Standard"));
    QCOMPARE(w->rules->cboAction->currentText(), QStringLiteral("Begrüßung"));
    QCOMPARE(w->rules->cboCondition->currentText(), QStringLiteral("[Keine]"));
    // A greeting takes no condition, so the list is fixed on "[Keine]"; choosing a kick enables
    // it, as greetingRuleNeedsParameter() checks.
    QVERIFY(!w->rules->cboCondition->isEnabled());
    QCOMPARE(w->rules->cboChannel->currentText(), QStringLiteral("[Alle Channels]"));
    // The toolbar again brings the same window forward.
    f.frame.ToolbarClick(QStringLiteral("options"));
    // Counting the windows shows that the second click reused the first one instead of making
    // another.
    QCOMPARE(f.frame.findChildren<frmOptions*>().size(), 1);
}

void TestFrmOptions::noProfileAppliesNothing() {
    // Without a profile `f.profile` stays null, so this test can look at the default profile but
    // not use fromDisk().
    Fixture f(false);
    frmOptions* w = f.open();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Optionen"));
    auto def = f.frame.App().DefaultProfile;
    QCOMPARE(w->editedProfile(), def);
    // Kept because the window edits the default profile here: the tick changed below must not
    // reach it when applying is refused.
    const bool before = def->ShowJoinLeave;
    w->odcOpts->setFocus();
    w->odcOpts->setCurrentIndex(w->optionModel()->index(1));
    QTest::keyClick(w->odcOpts, Qt::Key_Space);
    // Prepared before the click, since the click does not return until the message box is closed.
    // Set up afterwards, the answer would never be given and the test would hang.
    f.modal.answer(QMessageBox::Ok);
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    QCOMPARE(f.modal.seen, QStringList({"Vorsicht: Kein aktives Profil ausgewählt. Änderungen werden nicht "
                                        "gespeichert."}));
    QCOMPARE(def->ShowJoinLeave, before);
    QVERIFY(w->isVisible());
}

void TestFrmOptions::checkItemsByClicksAndSpace() {
    Fixture f;
    frmOptions* w = f.open();
    OptionListModel* m = w->optionModel();
    QVERIFY(m->checked(1)); // ShowJoinLeave
    // The first click makes the row current and leaves its tick alone; the second one, on the row
    // that is now current, switches it. So the tick goes on, on, off over these lines.
    clickRow(w->odcOpts, 1);
    QVERIFY(m->checked(1));
    clickRow(w->odcOpts, 1);
    QVERIFY(!m->checked(1));
    QCOMPARE(w->odcOpts->currentIndex().row(), 1);
    QTest::keyClick(w->odcOpts, Qt::Key_Space);
    QVERIFY(m->checked(1));
    // Space on another item selected by the keyboard.
    QTest::keyClick(w->odcOpts, Qt::Key_Down);
    QTest::keyClick(w->odcOpts, Qt::Key_Space);
    QVERIFY(m->checked(2)); // HideButtonMsgs
    QCOMPARE(m->index(2).data(OptionListModel::IconRole).toInt(), 66);
    // Applying leaves the window open and writes to both the live profile and its file, which is
    // why both are checked.
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    QVERIFY(f.profile->ShowJoinLeave);
    QVERIFY(f.profile->HideButtonMsgs);
    QVERIFY(f.fromDisk()->HideButtonMsgs);
}

// The limit is kept between 1 and 100: "0" is raised to 1, "250" is cut to 100 and "42" stays.
// Text that is no number ends at the lower bound as well.
void TestFrmOptions::inlineEditor_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("word") << "viele" << 1;
    QTest::newRow("above") << "250" << 100;
    QTest::newRow("in range") << "42" << 42;
}

void TestFrmOptions::inlineEditor() {
    QFETCH(QString, typed);
    QFETCH(int, stored);
    Fixture f;
    frmOptions* w = f.open();
    // The editor can have the keyboard focus only while its window is the active one, so the test
    // waits for that before it clicks.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->odcOpts->scrollTo(w->optionModel()->index(14));
    // This click makes the row current. Only the second one may open the editor, otherwise
    // choosing a row would already start an edit.
    clickRow(w->odcOpts, 14);
    QVERIFY2(!openEditor(w->odcOpts), "the first click opened the editor");
    clickRow(w->odcOpts, 14);
    QLineEdit* edit = openEditor(w->odcOpts);
    QVERIFY2(edit, "no inline editor after the second click");
    QCOMPARE(edit->text(), QStringLiteral("5"));
    // The old value has to be selected as a whole, so that typing replaces it: "42" typed over the
    // selected 5 gives 42, while an unselected 5 would stay in the text.
    QCOMPARE(edit->selectedText(), QStringLiteral("5"));
    QVERIFY(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
    // Right of the label "Maximale Anzahl: ".
    const QRect row = w->odcOpts->visualRect(w->optionModel()->index(14));
    QVERIFY2(edit->geometry().left() > row.left() + w->odcOpts->fontMetrics().horizontalAdvance("Maximale"),
             qPrintable(QStringLiteral("editor at x=%1").arg(edit->geometry().left())));
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    // The box does not have to be gone as soon as Return is handled, so the test waits until no
    // visible one is left.
    QVERIFY(QTest::qWaitFor([w] { return !openEditor(w->odcOpts); }));
    // The bounds are applied when the editor hands over its text, not first on applying: the row
    // already shows 100 after "250" was typed.
    QCOMPARE(w->optionModel()->index(14).data().toString(),
             QStringLiteral("Maximale Anzahl: ") + QString::number(stored));
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    QCOMPARE(f.profile->MaxDias, stored);
}

// Works on the free-text row 16 and checks three ways out of the editor and back: Tab keeps the
// text, a quick click does not reopen the box, and Escape drops the new text.
void TestFrmOptions::inlineEditorReopenDelay() {
    Fixture f;
    frmOptions* w = f.open();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->odcOpts->scrollTo(w->optionModel()->index(16));
    clickRow(w->odcOpts, 16);
    clickRow(w->odcOpts, 16);
    QLineEdit* edit = openEditor(w->odcOpts);
    QVERIFY(edit);
    QTest::keyClicks(edit, QStringLiteral("Keine Zeit"));
    // Tab closes the box too and keeps the text.
    QTest::keyClick(edit, Qt::Key_Tab);
    QVERIFY(QTest::qWaitFor([w] { return !openEditor(w->odcOpts); }));
    QCOMPARE(w->optionModel()->value(16), QStringLiteral("Keine Zeit"));
    // The click right after closing does not open it again; one 250 ms later does.
    f.platform.advance(100);
    clickRow(w->odcOpts, 16);
    QVERIFY(!openEditor(w->odcOpts));
    // Makes 300 ms since the box closed, past the 250 ms, where the click before came after 100
    // ms. Time is moved on the fake clock, so a slow machine does not change the result.
    f.platform.advance(200);
    clickRow(w->odcOpts, 16);
    QLineEdit* again = openEditor(w->odcOpts);
    QVERIFY(again);
    // Escape in the box drops what was typed there; it is not the window's "Abbrechen".
    QTest::keyClicks(again, QStringLiteral("verworfen"));
    // Turns null if the window is deleted, so the check below can tell a window that closed from
    // one still there without touching freed memory.
    QPointer<frmOptions> guard(w);
    QTest::keyClick(again, Qt::Key_Escape);
    QVERIFY(QTest::qWaitFor([w] { return !openEditor(w->odcOpts); }));
    // Lets events still queued after the key run first, so that a window closing a little late
    // would be noticed.
    QCoreApplication::processEvents();
    QVERIFY(guard && guard->isVisible());
    QCOMPARE(w->optionModel()->value(16), QStringLiteral("Keine Zeit"));
}

void TestFrmOptions::inlineEditorTakesTextOnFocusLoss() {
    Fixture f;
    frmOptions* w = f.open();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    OptionListModel* m = w->optionModel();
    w->odcOpts->scrollTo(m->index(22));
    clickRow(w->odcOpts, 22); // "Verwarnung: "
    clickRow(w->odcOpts, 22);
    QLineEdit* edit = openEditor(w->odcOpts);
    QVERIFY(edit);
    // Without this wait the editor might not have the focus yet, and the click on the other row
    // would then take nothing away from it.
    QVERIFY(QTest::qWaitFor([edit] { return edit->hasFocus(); }));
    QTest::keyClicks(edit, QStringLiteral("Bitte freundlich bleiben"));
    // A click on another row takes the focus away: the text is the value, and the click only
    // selects that row.
    const bool before = m->checked(20);
    clickRow(w->odcOpts, 20);
    QVERIFY(QTest::qWaitFor([w] { return !openEditor(w->odcOpts); }));
    // The row's display text is its label followed by the value, whereas value() used for row 16
    // gives the bare text.
    QCOMPARE(m->index(22).data().toString(), QStringLiteral("Verwarnung: Bitte freundlich bleiben"));
    QCOMPARE(m->checked(20), before);
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    QCOMPARE(f.profile->Warning, QStringLiteral("Bitte freundlich bleiben"));
    QCOMPARE(f.fromDisk()->Warning, QStringLiteral("Bitte freundlich bleiben"));
}

// Rows 9 and 11 belong to one choice: row 9 stands for the value 1 and row 11 for 3. Choosing one
// clears the other, and the value reaches the profile on applying.
void TestFrmOptions::choiceMovesDiaReject() {
    Fixture f;
    f.profile->SetDiaReject(1);
    frmOptions* w = f.open();
    QVERIFY(w->optionModel()->checked(9));
    // One click is enough here, unlike with the tick rows, where the first click just selects.
    clickRow(w->odcOpts, 11);
    QVERIFY(w->optionModel()->checked(11));
    QVERIFY(!w->optionModel()->checked(9));
    // The icon has to follow the choice in both rows: 83 for the chosen one and 82 for the one
    // given up.
    QCOMPARE(w->optionModel()->index(11).data(OptionListModel::IconRole).toInt(), 83);
    QCOMPARE(w->optionModel()->index(9).data(OptionListModel::IconRole).toInt(), 82);
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    QCOMPARE(f.profile->DiaReject(), 3);
    QCOMPARE(f.fromDisk()->DiaReject(), 3);
}

// Follows one set through its life: typed under a new name, edited, saved as a copy, kept after
// "No" and removed after "Yes", with the file checked after saving and after deleting.
void TestFrmOptions::buttonSetSavedUnderNewNameAndDeleted() {
    Fixture f;
    frmOptions* w = f.open();
    ButtonSetPage* b = w->buttonSets;
    w->tabOptions->setCurrentWidget(b);
    QCOMPARE(b->txtCaption[0]->text(), QStringLiteral("Hi"));
    QVERIFY(b->cmdDelete->isEnabled());
    // A new name loads nothing: the rows stay, so saving makes a copy.
    b->cboButtonSet->lineEdit()->selectAll();
    QTest::keyClicks(b->cboButtonSet->lineEdit(), QStringLiteral("Meins"));
    QCOMPARE(b->txtCaption[0]->text(), QStringLiteral("Hi"));
    // There is no set of the typed name yet, so there is nothing to delete. Saving creates it and
    // enables the button again.
    QVERIFY(!b->cmdDelete->isEnabled());
    b->txtCaption[6]->selectAll();
    QTest::keyClicks(b->txtCaption[6], QStringLiteral("Ciao"));
    QVERIFY(b->modified());
    QTest::mouseClick(b->cmdSave, Qt::LeftButton);
    QVERIFY(!b->modified());
    QVERIFY(b->cboButtonSet->findText(QStringLiteral("Meins")) >= 0);
    QVERIFY(b->cmdDelete->isEnabled());
    {
        // The set found below lies inside this profile object, so the object has to live as long
        // as the pointer is used; the block ends both.
        auto disk = f.fromDisk();
        const NorvoButtonSet* saved = disk->ButtonSets.find(QStringLiteral("Meins"));
        QVERIFY(saved);
        QCOMPARE(saved->GetCaption(0), QStringLiteral("Hi"));
        QCOMPARE(saved->GetCaption(6), QStringLiteral("Ciao"));
        // This command was never typed: it came along from the "Standard" rows still on screen,
        // which shows that saving stores the whole set and not just the edited box.
        QCOMPARE(saved->GetCmd(6), QStringLiteral("bye"));
        // The set that was copied keeps its own caption, so saving under a new name did not also
        // change the old set.
        QCOMPARE(disk->ButtonSets.find(QStringLiteral("Standard"))->GetCaption(6), QStringLiteral("Bye"));
    }
    // Deleting asks first; "No" keeps it.
    f.modal.answer(QMessageBox::No);
    QTest::mouseClick(b->cmdDelete, Qt::LeftButton);
    QCOMPARE(f.modal.seen.last(),
             QStringLiteral("Vorsicht: Willst du das ausgewählte Button-Set wirklich löschen?"));
    QVERIFY(f.profile->ButtonSets.contains(QStringLiteral("Meins")));
    f.modal.answer(QMessageBox::Yes);
    QTest::mouseClick(b->cmdDelete, Qt::LeftButton);
    QVERIFY(!f.profile->ButtonSets.contains(QStringLiteral("Meins")));
    QCOMPARE(b->cboButtonSet->findText(QStringLiteral("Meins")), -1);
    // With its set gone the page falls back to one that exists, so the rows do not go on showing a
    // deleted set.
    QCOMPARE(b->cboButtonSet->currentText(), QStringLiteral("Standard"));
    QVERIFY(!f.fromDisk()->ButtonSets.contains(QStringLiteral("Meins")));
}

void TestFrmOptions::emptyButtonSetNameRefused() {
    Fixture f;
    frmOptions* w = f.open();
    ButtonSetPage* b = w->buttonSets;
    w->tabOptions->setCurrentWidget(b);
    // Counted beforehand so that the refused save can be shown to have added nothing.
    const int sets = int(f.profile->ButtonSets.count());
    QTest::mouseClick(b->cmdNew, Qt::LeftButton);
    QCOMPARE(b->cboButtonSet->currentText(), QString());
    QCOMPARE(b->txtMsg[0]->text(), QString());
    // The focus is asked for only while the window is active, because in an inactive window no
    // widget holds it, whatever the page did.
    QVERIFY(b->cboButtonSet->hasFocus() || QApplication::focusWidget() == b->cboButtonSet->lineEdit() ||
            !w->isActiveWindow());
    QTest::keyClicks(b->txtCaption[0], QStringLiteral("X"));
    f.modal.answer(QMessageBox::Ok);
    QTest::mouseClick(b->cmdSave, Qt::LeftButton);
    QCOMPARE(f.modal.seen, QStringList({"Sorry...: Du musst einen Buttonset-Namen angeben"}));
    QCOMPARE(int(f.profile->ButtonSets.count()), sets);
    QVERIFY(b->modified());
    // OK does not throw the edits away either: the window stays.
    f.modal.answer(QMessageBox::Ok);
    QPointer<frmOptions> guard(w);
    // OK first tries to save the modified set. That is refused for want of a name, so a second
    // message box comes up, which needs its own answer since a handler serves one window.
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(guard && guard->isVisible());
}

void TestFrmOptions::levelSetHidesRows() {
    Fixture f;
    frmOptions* w = f.open();
    ButtonSetPage* b = w->buttonSets;
    w->tabOptions->setCurrentWidget(b);
    // Measured while "Standard" shows all seven rows with their command boxes, as the size to
    // compare the level set with.
    const int fullHeight = b->fraButtons->sizeHint().height();
    const int fullWidth = b->txtMsg[0]->width();
    b->cboButtonSet->setCurrentIndex(b->cboButtonSet->findText(QStringLiteral("Level: User")));
    QCOMPARE(b->txtCaption[0]->text(), QStringLiteral("Info"));
    // A level set uses the first four rows and has no commands, so rows 4 to 6 disappear whole and
    // the command box and its slash disappear in all seven.
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(b->txtCaption[i]->isVisible(), i < 4);
        QCOMPARE(b->txtMsg[i]->isVisible(), i < 4);
        QVERIFY(!b->txtCmd[i]->isVisible());
        QVERIFY(!b->lblSlash[i]->isVisible());
    }
    QVERIFY(b->fraButtons->sizeHint().height() < fullHeight);
    // The message box takes over the room of the hidden command box, but its width changes only
    // once the layout has run, hence the wait.
    QVERIFY(QTest::qWaitFor([&] { return b->txtMsg[0]->width() > fullWidth; }));
    b->cboButtonSet->setCurrentIndex(b->cboButtonSet->findText(QStringLiteral("Standard")));
    // Going back has to bring the hidden boxes back, so hiding must depend on the set shown and
    // not happen once for good.
    for (int i = 0; i < 7; ++i)
        QVERIFY(b->txtCmd[i]->isVisible());
}

// The set is edited but never saved with its own button, so OK alone has to write it to the file.
void TestFrmOptions::okSavesModifiedButtonSet() {
    Fixture f;
    frmOptions* w = f.open();
    ButtonSetPage* b = w->buttonSets;
    w->tabOptions->setCurrentWidget(b);
    b->txtMsg[1]->selectAll();
    QTest::keyClicks(b->txtMsg[1], QStringLiteral("/me lacht"));
    QPointer<frmOptions> guard(w);
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    // OK deletes the window, so from here on `w` and `b` must not be used; what was saved is read
    // from the file.
    QVERIFY(QTest::qWaitFor([&] { return !guard; }));
    QCOMPARE(f.fromDisk()->ButtonSets.find(QStringLiteral("Standard"))->GetMsg(1),
             QStringLiteral("/me lacht"));
}

void TestFrmOptions::highlightUserAddedTwice() {
    Fixture f;
    frmOptions* w = f.open();
    HighlightPage* h = w->highlights;
    w->tabOptions->setCurrentWidget(h);
    QVERIFY(!h->chkHighUsers->isChecked());
    // First with the request dialog's own colour (RGB 008080).
    f.modal.on<frmRequest>([](frmRequest* r) {
        QCOMPARE(r->windowTitle(), QStringLiteral("Benutzer hervorheben"));
        QTest::keyClicks(r->cboFirstString, QStringLiteral("Bob"));
        r->cmdOK->click();
    });
    QTest::mouseClick(h->cmdAddUser, Qt::LeftButton);
    QCOMPARE(h->lstHighUsers->count(), 1);
    // Nobody clicked the box: adding an entry ticks it, so that a new highlight takes effect.
    QVERIFY(h->chkHighUsers->isChecked());
    QCOMPARE(h->lstHighUsers->item(0)->foreground().color(), QColor(0x00, 0x80, 0x80));
    // Then the same name again with a colour picked in the dialog's chooser.
    f.modal.on<frmRequest>([&f](frmRequest* r) {
        QTest::keyClicks(r->cboFirstString, QStringLiteral("bob"));
        // The handler for the chooser is set from inside the one for the request, because the
        // chooser comes up during the click on the swatch. The request's OK is pressed only after
        // that click has returned with the colour picked.
        f.modal.on<QColorDialog>([](QColorDialog* d) {
            d->setCurrentColor(QColor(0xC0, 0x10, 0x20));
            d->accept();
        });
        QTest::mouseClick(r->lblColor, Qt::LeftButton);
        r->cmdOK->click();
    });
    QTest::mouseClick(h->cmdAddUser, Qt::LeftButton);
    QCOMPARE(h->lstHighUsers->count(), 1);
    // Names are compared regardless of letter case, so "bob" finds the entry "Bob": its spelling
    // stays, its colour is replaced and no second row appears.
    QCOMPARE(h->lstHighUsers->item(0)->text(), QStringLiteral("Bob"));
    QCOMPARE(h->lstHighUsers->item(0)->foreground().color(), QColor(0xC0, 0x10, 0x20));
    // Cancelled: nothing added.
    f.modal.on<frmRequest>([](frmRequest* r) {
        QTest::keyClicks(r->cboFirstString, QStringLiteral("Carl"));
        r->cmdCancel->click();
    });
    QTest::mouseClick(h->cmdAddUser, Qt::LeftButton);
    QCOMPARE(h->lstHighUsers->count(), 1);

    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    QVERIFY(f.profile->HighUsersEnabled);
    QCOMPARE(f.profile->HighUsers.count(), 1);
    QCOMPARE(f.profile->HighUsers.at(0).Pattern, QStringLiteral("Bob"));
    // The profile keeps blue in the high byte and red in the low one, so red C0, green 10, blue 20
    // is stored as 0x2010C0.
    QCOMPARE(f.profile->HighUsers.at(0).Color, 0x2010C0u);
    QCOMPARE(f.fromDisk()->HighUsers.at(0).Color, 0x2010C0u);
}

void TestFrmOptions::highlightRemoveUnticks() {
    Fixture f;
    // The first argument picks the list: 1 puts the entry among the words. Red is in the low byte,
    // so 0x0000FF is the pure red expected for "Zebra" below.
    f.profile->AddHighlight(1, NorvoHighlight{QStringLiteral("Zebra"), 0x0000FF});
    f.profile->AddHighlight(1, NorvoHighlight{QStringLiteral("birne"), 0xFF0000});
    f.profile->AddHighlight(1, NorvoHighlight{QStringLiteral("apfel"), 0x00FF00});
    f.profile->HighWordsEnabled = true;
    frmOptions* w = f.open();
    HighlightPage* h = w->highlights;
    w->tabOptions->setCurrentWidget(h);
    // Sorted regardless of letter case, each in its colour.
    QStringList shown;
    for (int i = 0; i < h->lstHighWords->count(); ++i)
        shown << h->lstHighWords->item(i)->text();
    QCOMPARE(shown, QStringList({"apfel", "birne", "Zebra"}));
    QCOMPARE(h->lstHighWords->item(2)->foreground().color(), QColor(0xFF, 0, 0));
    QVERIFY(h->chkHighWords->isChecked());
    for (int i = 0; i < 3; ++i) {
        h->lstHighWords->setCurrentRow(0);
        QTest::mouseClick(h->cmdRemoveWord, Qt::LeftButton);
        // With three entries the tick survives the first two removals (i is 0 and 1) and goes with
        // the third, when the list is empty.
        QCOMPARE(h->chkHighWords->isChecked(), i < 2);
    }
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    QVERIFY(f.profile->HighWords.isEmpty());
    QVERIFY(!f.profile->HighWordsEnabled);
}

void TestFrmOptions::highlightRecolouredByDoubleClick() {
    Fixture f;
    f.profile->AddHighlight(1, NorvoHighlight{QStringLiteral("Wort"), 0x0000FF});
    frmOptions* w = f.open();
    QListWidget* list = w->highlights->lstHighWords;
    w->tabOptions->setCurrentWidget(w->highlights);
    bool chooserSeen = false;
    f.modal.on<QColorDialog>([&](QColorDialog* d) {
        // Noted here and checked after the chooser has closed, so that a wrong start colour fails
        // the test with its own message.
        chooserSeen = d->currentColor() == QColor(0xFF, 0, 0);
        d->setCurrentColor(QColor(0x10, 0x20, 0x30));
        d->accept();
    });
    doubleClick(list, 0);
    QVERIFY(QTest::qWaitFor([&] { return list->item(0)->foreground().color() == QColor(0x10, 0x20, 0x30); }));
    QVERIFY2(chooserSeen, "the chooser did not start from the entry's colour");
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    // Red 10, green 20, blue 30 become 0x302010 in the profile's byte order.
    QCOMPARE(f.profile->HighWords.at(0).Color, 0x302010u);

    // The own nickname's swatch: the chosen colour is shown and taken over.
    f.modal.on<QColorDialog>([](QColorDialog* d) {
        d->setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
        d->accept();
    });
    QTest::mouseClick(w->highlights->lblLoginColor, Qt::LeftButton, {}, QPoint(5, 5));
    // The swatch gives its colour in the profile's form, so AA, BB, CC reads 0xCCBBAA; the wait
    // allows for a choice that arrives after the click has returned.
    QVERIFY(QTest::qWaitFor([w] { return w->highlights->lblLoginColor->colour() == 0xCCBBAAu; }));
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    QCOMPARE(f.profile->HighLoginColor(), 0xCCBBAAu);
}

void TestFrmOptions::greetingRuleNeedsParameter() {
    Fixture f;
    frmOptions* w = f.open();
    RulesPage* r = w->rules;
    w->tabOptions->setCurrentWidget(r);
    f.modal.answer(QMessageBox::Ok);
    QTest::mouseClick(r->cmdAdd, Qt::LeftButton);
    QCOMPARE(f.modal.seen,
             QStringList({"Problem: Parameter (Begrüßungstext, Nickname oder Suchwort) fehlt"}));
    // The refused greeting must leave no half-made rule behind, or the numbering of the rules
    // added next would be off.
    QCOMPARE(r->lstRules->topLevelItemCount(), 0);

    QTest::keyClicks(r->txtParam, QStringLiteral("Hallo @LASTENTERED@"));
    QTest::mouseClick(r->cmdAdd, Qt::LeftButton);
    // A kick for one channel, with the condition list of its action.
    r->cboAction->setCurrentIndex(NorvoRule::KickUser);
    QCOMPARE(r->cboCondition->count(), 5);
    QVERIFY(r->cboCondition->isEnabled());
    r->cboCondition->setCurrentIndex(1); // Nick enthält ...
    r->txtParam->clear();
    QTest::keyClicks(r->txtParam, QStringLiteral("troll"));
    // The channel is typed, not picked, so a rule can name a channel that is not in the list.
    r->cboChannel->setEditText(QStringLiteral("Lobby"));
    QTest::mouseClick(r->cmdAdd, Qt::LeftButton);
    QCOMPARE(r->lstRules->topLevelItemCount(), 2);
    QCOMPARE(r->lstRules->topLevelItem(0)->text(0), QStringLiteral("0"));
    QCOMPARE(r->lstRules->topLevelItem(0)->text(1),
             QStringLiteral("[Alle Channels] - Begrüßung (\"Hallo @LASTENTERED@\")"));
    QCOMPARE(r->lstRules->topLevelItem(1)->text(0), QStringLiteral("1"));
    QCOMPARE(r->lstRules->topLevelItem(1)->text(1), QStringLiteral("Lobby - Kick (Nick enthält \"troll\")"));
    QVERIFY(f.profile->Rules.isEmpty()); // not before applying
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    // The page names new rules itself by number, so the two rules added in turn are stored as R0
    // and R1.
    QCOMPARE(f.profile->Rules.keys(), QStringList({"R0", "R1"}));
    QVERIFY(f.profile->Rules.at(1).Enabled);
    QCOMPARE(f.fromDisk()->Rules.find(QStringLiteral("R1"))->Channel, QStringLiteral("Lobby"));
}

void TestFrmOptions::lastRuleRemovedUnticksAutoOpping() {
    Fixture f;
    // The gap between the two names matters: once R0 is removed, a new rule has to fill it rather
    // than continue after R3.
    for (const char* name : {"R0", "R3"}) {
        NorvoRule rule;
        QVERIFY(rule.Initialize(QString::fromLatin1(name), NorvoRule::GiveOp, NorvoRule::NickIs,
                                QStringLiteral("Anna"), QString()));
        f.profile->Rules.add(rule.Name(), rule);
    }
    f.profile->ApplyRules = true;
    frmOptions* w = f.open();
    RulesPage* r = w->rules;
    w->tabOptions->setCurrentWidget(r);
    QVERIFY(r->chkApplyRules->isChecked());
    r->lstRules->setCurrentItem(r->lstRules->topLevelItem(0));
    QTest::mouseClick(r->cmdRemove, Qt::LeftButton);
    QVERIFY(r->chkApplyRules->isChecked());
    // The next new rule takes the free name R0.
    QTest::keyClicks(r->txtParam, QStringLiteral("Willkommen"));
    QTest::mouseClick(r->cmdAdd, Qt::LeftButton);
    // The new rule goes to the end although its name is the lower one: the keys are in order of
    // adding, not of name.
    QCOMPARE(r->rules().keys(), QStringList({"R3", "R0"}));
    // Row 0 is removed twice, because the second rule moves up when the first one goes.
    for (int i = 0; i < 2; ++i) {
        r->lstRules->setCurrentItem(r->lstRules->topLevelItem(0));
        QTest::mouseClick(r->cmdRemove, Qt::LeftButton);
    }
    QCOMPARE(r->lstRules->topLevelItemCount(), 0);
    // As with the highlights, the tick goes when the list runs empty; it stayed above while R3 was
    // left.
    QVERIFY(!r->chkApplyRules->isChecked());
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    QVERIFY(f.profile->Rules.isEmpty());
    QVERIFY(!f.profile->ApplyRules);
}

// Switching a rule takes effect in the profile at once, while adding and removing wait for
// applying. The second half covers what happens when both meet under the same rule name.
void TestFrmOptions::ruleToggleActsWithoutApply() {
    Fixture f;
    NorvoRule rule;
    QVERIFY(rule.Initialize(QStringLiteral("R0"), NorvoRule::MuteUser, NorvoRule::MsgContains,
                            QStringLiteral("spam"), QString()));
    rule.Enabled = true;
    f.profile->Rules.add(rule.Name(), rule);
    frmOptions* w = f.open();
    RulesPage* r = w->rules;
    w->tabOptions->setCurrentWidget(r);
    // Selects the row and leaves the rule enabled; the next click on the same row switches it off.
    clickTreeRow(r->lstRules, 0);
    QVERIFY(f.profile->Rules.at(0).Enabled);
    clickTreeRow(r->lstRules, 0);
    QVERIFY(!f.profile->Rules.at(0).Enabled);
    // The page's working list has to change along with the profile, or a later apply would put the
    // old state back.
    QVERIFY(!r->rules().at(0).Enabled);
    clickTreeRow(r->lstRules, 0);
    QVERIFY(f.profile->Rules.at(0).Enabled);

    // Removed from the working list and replaced by a new rule that takes the free name R0: the
    // new rule is not the profile's, so switching it leaves the profile's mute rule alone.
    r->lstRules->setCurrentItem(r->lstRules->topLevelItem(0));
    QTest::mouseClick(r->cmdRemove, Qt::LeftButton);
    QTest::keyClicks(r->txtParam, QStringLiteral("Hallo"));
    QTest::mouseClick(r->cmdAdd, Qt::LeftButton);
    QCOMPARE(r->rules().keys(), QStringList({"R0"}));
    // The new rule starts enabled and its row is not current yet, so the first click selects it
    // and the second switches it off.
    clickTreeRow(r->lstRules, 0);
    clickTreeRow(r->lstRules, 0);
    QVERIFY(!r->rules().at(0).Enabled);
    // The action is compared as well as the switch: the profile must still hold the mute rule and
    // not the new greeting, although both are called R0.
    QCOMPARE(f.profile->Rules.at(0).Action(), int(NorvoRule::MuteUser));
    QVERIFY2(f.profile->Rules.at(0).Enabled, "the new rule's switch reached the profile's rule of that name");
    // Once applied, the working list holds the profile's rules again.
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    QCOMPARE(f.profile->Rules.at(0).Action(), int(NorvoRule::Greet));
    QVERIFY(!f.profile->Rules.at(0).Enabled);
    clickTreeRow(r->lstRules, 0); // the row clicked last: switches at once
    QVERIFY(f.profile->Rules.at(0).Enabled);
}

void TestFrmOptions::schemesInWindow() {
    Fixture f;
    // Both values differ from the schemes' colours, so the checks below can tell the profile's own
    // colours from those a scheme brings.
    f.profile->SetColor(5, 0x111111);
    f.profile->SetColor(24, 0x222222);
    frmOptions* w = f.open();
    w->tabOptions->setCurrentIndex(1);
    QTest::mouseClick(w->cmdSchemeRoyal, Qt::LeftButton);
    QCOMPARE(w->lblColor->colour(), 0xEFEFEFu); // colour 3 shown in the swatch
    QCOMPARE(w->cboColors->itemData(4).toUInt(), 0x0000DFu);
    // Goes back to the colours the window started from, so entry 4 shows the profile's 0x111111
    // again and not the scheme's 0x0000DF.
    QTest::mouseClick(w->cmdSchemeBack, Qt::LeftButton);
    QCOMPARE(w->cboColors->itemData(4).toUInt(), 0x111111u);
    QTest::mouseClick(w->cmdSchemeNorvo, Qt::LeftButton);
    QCOMPARE(w->cboColors->itemData(4).toUInt(), NorvoProfile::DefaultColor(5));
    // Colour 24 is not part of the scheme: it keeps the profile's value although the scheme has
    // replaced colour 5.
    QCOMPARE(w->cboColors->itemData(23).toUInt(), 0x222222u);
    w->cboColors->setCurrentIndex(23);
    QCOMPARE(w->lblColor->colour(), 0x222222u);

    // The swatch opens the chooser with the entry's colour; the choice becomes the entry's value.
    w->cboColors->setCurrentIndex(16); // " Channel: Hintergrund"
    QColor startedWith;
    f.modal.on<QColorDialog>([&](QColorDialog* d) {
        startedWith = d->currentColor();
        d->setCurrentColor(QColor(0x12, 0x34, 0x56));
        d->accept();
    });
    QTest::mouseClick(w->lblColor, Qt::LeftButton, {}, QPoint(5, 5));
    // Red 12, green 34, blue 56 is 0x563412 in the profile's form. On failure the message shows
    // what the handler saw, which tells a missing chooser from a wrong colour.
    QVERIFY2(QTest::qWaitFor([w] { return w->lblColor->colour() == 0x563412u; }),
             qPrintable(f.modal.seen.join(u'\n')));
    QCOMPARE(startedWith, ProfileQColor(NorvoProfile::DefaultColor(17)));
    QCOMPARE(w->cboColors->itemData(16).toUInt(), 0x563412u);
    QTest::mouseClick(w->cmdApply, Qt::LeftButton);
    QCOMPARE(f.profile->Color(17), 0x563412u);
    // The scheme clicked last is what applying stores: colour 5 was 0x111111 in the profile
    // before.
    QCOMPARE(f.profile->Color(5), NorvoProfile::DefaultColor(5));
    QCOMPARE(f.fromDisk()->Color(17), 0x563412u);
}

void TestFrmOptions::cancelAndCloseBox() {
    Fixture f;
    frmOptions* w = f.open();
    QPointer<frmOptions> guard(w);
    w->odcOpts->setCurrentIndex(w->optionModel()->index(51));
    QTest::keyClick(w->odcOpts, Qt::Key_Space); // LimitText off
    // The close box only hides; showing it again starts from the profile.
    w->close();
    // The window must be hidden and still exist; a deleted one would have cleared the pointer.
    QVERIFY(guard && !guard->isVisible());
    f.frame.ToolbarClick(QStringLiteral("options"));
    QVERIFY(guard && guard->isVisible());
    QVERIFY(w->optionModel()->checked(51));
    QTest::keyClick(w->odcOpts, Qt::Key_Space);
    // Cancel deletes the window, unlike the close box, and the live profile keeps its LimitText.
    QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !guard; }));
    QVERIFY(f.profile->LimitText);
}

// Each row names the page and the control that brings up a dialog. The page number has to match
// the control's page, since a control on a hidden page cannot be clicked; "ok" needs page 2 for
// the unnamed set made there.
void TestFrmOptions::sessionEndWhileModalOpen_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("control");
    QTest::newRow("highlight request") << 3 << "add user";
    QTest::newRow("delete question") << 2 << "delete set";
    QTest::newRow("font chooser") << 1 << "font";
    QTest::newRow("colour chooser") << 1 << "colour";
    QTest::newRow("name colour chooser") << 3 << "name colour";
    QTest::newRow("word colour chooser") << 3 << "word colour";
    QTest::newRow("rule without parameter") << 4 << "add rule";
    QTest::newRow("set without name") << 2 << "save set";
    QTest::newRow("OK, set without name") << 2 << "ok";
}

void TestFrmOptions::sessionEndWhileModalOpen() {
    // The frame closes the tool windows when the session ends, also while one of the options
    // window's own modal dialogs waits for the user.
    QFETCH(int, tab);
    QFETCH(QString, control);
    Fixture f;
    // Gives the word list an entry for the "word colour" row to double-click, and serves as an
    // unused extra in the others.
    f.profile->AddHighlight(1, NorvoHighlight{QStringLiteral("Wort"), 0x0000FF});
    frmOptions* w = f.open();
    QPointer<frmOptions> guard(w);
    w->tabOptions->setCurrentIndex(tab);
    QDialog* seen = nullptr;
    // Waiting for the base class catches message boxes, choosers and the request alike, so one
    // handler serves all rows.
    f.modal.on<QDialog>([&](QDialog* d) {
        seen = d;
        // Dialogs that belong to the options window are deleted with it while this handler is
        // still running, so `d` itself must not be used after the wait.
        QPointer<QDialog> modal(d);
        f.frame.ResetSession(false);
        // The window has to be gone while its own dialog is still up, with the code that opened
        // the dialog waiting underneath; that code must then cope with the window no longer being
        // there.
        QVERIFY(QTest::qWaitFor([&] { return !guard; }));
        // Choosers belong to no window and stay until answered.
        if (modal)
            modal->reject();
    });
    // Collected while the window exists. After the click below, neither `w` nor these widgets may
    // be used.
    const QHash<QString, QWidget*> controls{{"add user", w->highlights->cmdAddUser},
                                            {"delete set", w->buttonSets->cmdDelete},
                                            {"font", w->lblFontSample},
                                            {"colour", w->lblColor},
                                            {"name colour", w->highlights->lblLoginColor},
                                            {"add rule", w->rules->cmdAdd},
                                            {"save set", w->buttonSets->cmdSave},
                                            {"ok", w->cmdOK}};
    // Both controls only complain when there is an edited set without a name, so one is made
    // first.
    if (control == u"save set" || control == u"ok") {
        QTest::mouseClick(w->buttonSets->cmdNew, Qt::LeftButton);
        QTest::keyClicks(w->buttonSets->txtCaption[0], QStringLiteral("X"));
    }
    if (control == u"word colour") {
        QListWidget* list = w->highlights->lstHighWords;
        doubleClick(list, 0);
    } else {
        QWidget* target = controls.value(control);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
    }
    // The pointer is compared but never followed, since the dialog may be deleted by now.
    QVERIFY2(QTest::qWaitFor([&] { return seen != nullptr; }), "no modal dialog came up");
    QVERIFY(!guard);
    // A question that was cut short must not count as "Yes", nor a request as confirmed: the set
    // is still there and no user was added.
    QVERIFY(f.profile->ButtonSets.contains(QStringLiteral("Standard")));
    QVERIFY(f.profile->HighUsers.isEmpty());
}

// Two levels down: the highlight request of the options window has its colour chooser open when
// the session ends. The request and its chooser go with the options window.
void TestFrmOptions::sessionEndUnderTheRequestsColourChooser() {
    Fixture f;
    frmOptions* w = f.open();
    QPointer<frmOptions> guard(w);
    w->tabOptions->setCurrentIndex(3);
    QPointer<frmRequest> request;
    QPointer<QColorDialog> chooser;
    // The handler for the chooser is set from within this one, so at the end two dialogs are open
    // above the options window. Neither is closed by the test itself: both have to go on their
    // own.
    f.modal.on<frmRequest>([&](frmRequest* r) {
        request = r;
        r->cboFirstString->setEditText(QStringLiteral("Anna"));
        f.modal.on<QColorDialog>([&](QColorDialog* d) {
            chooser = d;
            f.frame.ResetSession(false);
            QVERIFY(QTest::qWaitFor([&] { return !guard; }));
        });
        // When this returns the request may already be deleted, so nothing after it may use `r`.
        QTest::mouseClick(r->lblColor, Qt::LeftButton, {}, QPoint(5, 5));
    });
    QTest::mouseClick(w->highlights->cmdAddUser, Qt::LeftButton);
    // Has to come before the check of the two pointers: they start out null, so if a dialog had
    // never come up they would look just like ones properly deleted. A missing dialog leaves a
    // line in `seen`.
    QVERIFY2(f.modal.seen.isEmpty(), qPrintable(f.modal.seen.join(u'\n')));
    QVERIFY(QTest::qWaitFor([&] { return !guard; }));
    QVERIFY2(chooser.isNull() && request.isNull(),
             request ? "the request outlived its window" : "the colour chooser outlived its request");
    QVERIFY(f.profile->HighUsers.isEmpty());
    // A modal window left behind would block the rest of the client.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestFrmOptions::okSavesAndReachesOpenChannel() {
    Fixture f;
    NorvoEngineTester::setUsername(f.frame.Norvo(), QStringLiteral("Me"));
    NorvoEngineTester::setServerRights(f.frame.Norvo(), 0x100);
    f.platform.lastSocket()->acceptConnection();
    // The first line opens the window "C Lobby" and the second the dialog "D Anna", so the options
    // have both kinds of window to reach.
    f.platform.lastSocket()->receive("+Lobby#a#Me#x#2##1.2.3.4\nhAnna#0#2#a#Hallo\n");
    QVERIFY2(f.frame.childKeys().contains(QStringLiteral("C Lobby")) &&
                 f.frame.childKeys().contains(QStringLiteral("D Anna")),
             qPrintable(f.frame.childKeys().join(u',')));
    auto* chn = f.frame.findChild<frmChn*>();
    auto* dia = f.frame.findChild<frmDia*>();
    QVERIFY(chn && dia);
    // The limit in force while LimitText is on; the same displays must report 0 after it has been
    // switched off.
    QCOMPARE(chn->display().lineLimit(), 500);
    QCOMPARE(dia->display().lineLimit(), 500);
    f.frame.ToolbarClick(QStringLiteral("friends"));
    auto* friends = f.frame.findChild<frmFriends*>();
    QVERIFY(friends);
    // Shows that the engine has no join message yet, so the text found there at the end can only
    // have come from the options.
    QVERIFY(f.frame.Norvo().AutoJoinMsg().isEmpty());

    frmOptions* w = f.open();
    // Chat font through the font chooser.
    w->tabOptions->setCurrentIndex(1);
    QFont wanted(QStringLiteral("DejaVu Sans"));
    wanted.setPointSize(14);
    // Underlining is chosen on purpose: the chat must take over the size but not the underline.
    wanted.setUnderline(true);
    f.modal.on<QFontDialog>([wanted](QFontDialog* d) {
        d->setCurrentFont(wanted);
        d->accept();
    });
    QTest::mouseClick(w->lblFontSample, Qt::LeftButton);
    // The label ends with the new size as soon as the chooser's result has arrived; going on
    // sooner could press OK with the old font.
    QVERIFY2(QTest::qWaitFor([w] { return w->lblFontSample->text().endsWith(QStringLiteral(" 14pt")); }),
             qPrintable(w->lblFontSample->text()));
    // Colours: Royal (chat background 17 becomes EFEFEF, text 6 becomes 000000).
    QTest::mouseClick(w->cmdSchemeRoyal, Qt::LeftButton);
    // LimitText off, the join message on.
    w->tabOptions->setCurrentIndex(0);
    // Space switches the current row directly, without the extra click that a mouse user needs to
    // select it first.
    for (int row : {51, 18}) {
        w->odcOpts->setCurrentIndex(w->optionModel()->index(row));
        QTest::keyClick(w->odcOpts, Qt::Key_Space);
    }
    QPointer<frmOptions> guard(w);
    QTest::mouseClick(w->cmdOK, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !guard; }));

    auto disk = f.fromDisk();
    QVERIFY(disk);
    // The file is checked before the windows, so a failure shows whether saving or passing the
    // settings on went wrong.
    QCOMPARE(disk->Font().Size, 14.0);
    QCOMPARE(disk->Color(17), 0xEFEFEFu);
    QVERIFY(!disk->LimitText);

    auto* chat = chn->findChild<QTextBrowser*>();
    QVERIFY(chat);
    QCOMPARE(chat->font().pointSize(), 14);
    QVERIFY(!chat->font().underline());
    QCOMPARE(chat->palette().color(QPalette::Base), QColor(0xEF, 0xEF, 0xEF));
    // 0 stands for no limit, in place of the 500 above.
    QCOMPARE(chn->display().lineLimit(), 0);

    // The dialog window: background colour 3 and text colour 2.
    auto* diaChat = dia->findChild<QTextBrowser*>();
    QVERIFY(diaChat);
    QCOMPARE(diaChat->font().pointSize(), 14);
    QCOMPARE(diaChat->palette().color(QPalette::Base), QColor(0xEF, 0xEF, 0xEF));
    QCOMPARE(dia->display().lineLimit(), 0);

    // The friends list (background 21 E0E8F0) and the engine's join message.
    QVERIFY2(friends->odcFriends->styleSheet().contains(QStringLiteral("#e0e8f0")),
             qPrintable(friends->odcFriends->styleSheet()));
    // The engine must now hold the very text of the profile, having been told when the options
    // were applied.
    QCOMPARE(f.frame.Norvo().AutoJoinMsg(), f.profile->ChnJoinAutoMsg);
    // Without this, an empty text in the profile would equal an engine that was never told
    // anything, and the comparison above would prove nothing.
    QVERIFY(!f.profile->ChnJoinAutoMsg.isEmpty());
}

// Sets up the QApplication and runs the private slots as tests. The moc file is included after it
// because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(TestFrmOptions)
#include "tst_frmoptions.moc"
