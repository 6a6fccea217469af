#pragma once

#include "app/norvoprofile.h"

#include <QWidget>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class ColourSwatch;
class NorvoApplication;

// The "Hervorhebung" tab of the options window: highlighted users and words with their colours,
// the own nickname's colour and letter case.
class HighlightPage : public QWidget {
    Q_OBJECT
public:
    // `app` receives the request dialog's results.
    HighlightPage(NorvoApplication* app, QWidget* parent = nullptr);

    void load(const NorvoProfile& profile);
    // The check boxes, the own-nickname colour and both lists, in list order.
    void store(NorvoProfile& profile) const;

    QCheckBox* chkHighUsers;
    QListWidget* lstHighUsers;
    QPushButton* cmdAddUser;
    QPushButton* cmdRemoveUser;
    QCheckBox* chkHighWords;
    QListWidget* lstHighWords;
    QPushButton* cmdAddWord;
    QPushButton* cmdRemoveWord;
    QCheckBox* chkHighLogin;
    ColourSwatch* lblLoginColor;
    QCheckBox* chkHighCase;

private:
    // eMode 2 users, 3 words (the request dialog's modes).
    void add(int eMode);
    void remove(QListWidget* list, QCheckBox* box);
    void recolour(QListWidget* list, int row);
    static void fill(QListWidget* list, const KeyedList<NorvoHighlight>& entries);
    static void setEntry(QListWidgetItem* item, quint32 colour);
    static void storeList(const QListWidget* list, KeyedList<NorvoHighlight>& entries);

    NorvoApplication* m_app;
};
