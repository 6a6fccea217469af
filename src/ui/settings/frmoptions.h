#pragma once

#include "app/norvoprofile.h"
#include "ui/mainwindow/childwindows.h"

#include <memory>
#include <QDialog>

class QComboBox;
class QListView;
class QPushButton;
class QTabWidget;
class ButtonSetPage;
class ClickableLabel;
class ColourSwatch;
class HighlightPage;
class OptionDelegate;
class OptionListModel;
class Platform;
class RulesPage;

// The options window: edits the current profile in five tabs (general options, colours and
// chat font, button sets, highlighting, operator rules). "Übernehmen" and "OK" take the changes
// into the profile, save it and let the frame pass them to every open window.
class frmOptions : public QDialog, public OptionsWindow {
    Q_OBJECT
public:
    // `platform` gives the tick count (null: the system's).
    explicit frmOptions(MainFrame* frame, QWidget* owner = nullptr, Platform* platform = nullptr);
    ~frmOptions() override;

    // --- OptionsWindow ---
    bool Initialize() override;
    QWidget* widget() override { return this; }

    // What "Übernehmen" does; false when nothing was taken over.
    bool Apply();
    // The profile being edited: the current one, or the application's default profile.
    std::shared_ptr<NorvoProfile> editedProfile() const { return m_profile; }
    OptionListModel* optionModel() const { return m_options; }

    QTabWidget* tabOptions;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QPushButton* cmdApply;
    QPushButton* cmdHelp;
    QListView* odcOpts;
    ClickableLabel* lblFontSample;
    QComboBox* cboColors;
    ColourSwatch* lblColor;
    QPushButton* cmdSchemeNorvo;
    QPushButton* cmdSchemeRoyal;
    QPushButton* cmdSchemeBack;
    ButtonSetPage* buttonSets;
    HighlightPage* highlights;
    RulesPage* rules;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildGeneralTab();
    QWidget* buildLookTab();
    void optionClicked(const QModelIndex& index);
    void colourChosen();
    void pickEntryColour();
    void applyScheme(int scheme);
    void pickFont();
    void showFont(const NorvoFont& font);
    // The frame passes the profile's settings to every open window.
    void updateOpenWindows();
    void ok();
    void cancel();
    qint64 tickCount() const;

    MainFrame* m_frame;
    Platform* m_platform;
    std::shared_ptr<NorvoProfile> m_profile;
    OptionListModel* m_options;
    OptionDelegate* m_delegate;
    NorvoFont m_font;
    bool m_hiddenByCloseBox = false;
    bool m_placed = false;
};
