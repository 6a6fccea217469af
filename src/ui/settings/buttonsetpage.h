#pragma once

#include "app/norvobuttonset.h"

#include <array>
#include <memory>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class NorvoProfile;

// The "Buttons" tab of the options window: the profile's button sets, edited seven rows at a
// time and saved or deleted by their own buttons.
class ButtonSetPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int Rows = NorvoButtonSet::ButtonCount;

    explicit ButtonSetPage(QWidget* parent = nullptr);

    // Fills the set names and selects the first set.
    void load(const std::shared_ptr<NorvoProfile>& profile);
    // What "&Speichern" does; false when a message box refused it.
    bool save();
    // Any caption, message or command word changed since loading or saving.
    bool modified() const { return m_modified; }

    QComboBox* cboButtonSet;
    QPushButton* cmdSave;
    QPushButton* cmdDelete;
    QPushButton* cmdNew;
    QGroupBox* fraButtons;
    std::array<QLineEdit*, Rows> txtCaption{};
    std::array<QLineEdit*, Rows> txtMsg{};
    std::array<QLabel*, Rows> lblSlash{};
    std::array<QLineEdit*, Rows> txtCmd{};

private:
    void nameChanged(const QString& name);
    void showSet(const NorvoButtonSet& set);
    void setLevelLayout(bool level);
    void updateDelete();
    void newSet();
    void deleteSet();
    NorvoButtonSet rowsAsSet(const QString& name) const;

    std::shared_ptr<NorvoProfile> m_profile;
    bool m_modified = false;
};
