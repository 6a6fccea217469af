#pragma once

#include "ui/settings/optiontable.h"

#include <QAbstractListModel>
#include <QList>

class NorvoProfile;

// The general options as a list: the state of every row of the option table, the click and
// Space rules, and the inline editor's timing. Clicks and the tick count come from the view.
class OptionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // options::ItemKind as int
        IconRole,                    // icon number of the program's icon set
        IndentRole,                  // 0-2 steps
        LabelRole,                   // the caption (text items: the label before the value)
        ValueRole,                   // text items: the value
    };
    // What a click did.
    enum ClickResult { Nothing, Selected, Toggled, Chosen, OpenEditor };

    // A click on a text item within this many milliseconds after its editor closed does not
    // open the editor again (the click that closed it).
    static constexpr qint64 ReopenDelay = 250;

    explicit OptionListModel(QObject* parent = nullptr);

    void load(const NorvoProfile& profile);
    // Every check, choice and text item into its field.
    void store(NorvoProfile& profile) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // A mouse click on the row at tick `now`.
    ClickResult click(int row, qint64 now);
    // Space pressed on the selected row.
    ClickResult space(int row);
    // The inline editor closed at tick `now`.
    void editorClosed(qint64 now) { m_editorClosed = now; }

    bool checked(int row) const;
    QString value(int row) const;
    // Text items: stores the typed text ("Maximale Anzahl: " keeps a whole number in 1-100).
    void setValue(int row, const QString& text);
    // The DiaReject value of the chosen item.
    int diaReject() const;
    int lastClicked() const { return m_lastClicked; }

private:
    struct State {
        bool on = false;
        QString value;
    };
    bool valid(int row) const { return row >= 0 && row < m_rows.size(); }
    void toggle(int row);
    void choose(int row);
    void changed(int row);

    QList<State> m_rows;
    int m_lastClicked = -1;
    qint64 m_editorClosed = -1;
};
