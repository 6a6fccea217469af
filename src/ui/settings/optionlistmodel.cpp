/*
 * Keeps an editable copy of the general options, one state per row of the option table, with row
 * and table index being the same number. load copies a profile in and store copies the states out;
 * clicks, Space and the inline editor change only the copy in between. The view reports clicks
 * with a tick count and acts on the returned result, for example by opening the editor.
 */
#include "ui/settings/optionlistmodel.h"

#include "app/norvoprofile.h"

using options::ItemKind;

OptionListModel::OptionListModel(QObject* parent) : QAbstractListModel(parent) {
    m_rows.resize(options::ItemCount());
}

// The reset makes views read every row again. It also forgets the last click and editor closing,
// so the next click counts as a first one.
void OptionListModel::load(const NorvoProfile& profile) {
    beginResetModel();
    for (int i = 0; i < m_rows.size(); ++i) {
        const options::OptionSpec& spec = options::Item(i);
        State& s = m_rows[i];
        s = State();
        switch (spec.kind) {
        case ItemKind::Check:
            s.on = profile.*spec.flag;
            break;
        case ItemKind::Choice:
            // The choice rows share one profile number: a value of 2 switches on the row whose
            // choice is 2 and leaves the others off.
            s.on = profile.DiaReject() == spec.choice;
            break;
        case ItemKind::Text:
            s.value = options::TextValue(profile, spec.text);
            break;
        case ItemKind::Header:
            break;
        }
    }
    m_lastClicked = -1;
    m_editorClosed = -1;
    endResetModel();
}

void OptionListModel::store(NorvoProfile& profile) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        const options::OptionSpec& spec = options::Item(i);
        if (spec.kind == ItemKind::Check)
            profile.*spec.flag = m_rows[i].on;
        else if (spec.kind == ItemKind::Text)
            options::SetTextValue(profile, spec.text, m_rows[i].value);
    }
    // Written once after the loop, because the choice rows stand for a single field.
    profile.SetDiaReject(diaReject());
}

int OptionListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: no row has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OptionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !valid(index.row()))
        return {};
    const int row = index.row();
    const options::OptionSpec& spec = options::Item(row);
    const State& s = m_rows[row];
    const QString label = QString::fromUtf16(spec.caption);
    switch (role) {
    case Qt::DisplayRole:
        // The value follows the label directly, as in "Maximale Anzahl: 5".
        return spec.kind == ItemKind::Text ? label + s.value : label;
    case Qt::EditRole:
    case ValueRole:
        return s.value;
    case LabelRole:
        return label;
    case KindRole:
        return int(spec.kind);
    case IndentRole:
        return spec.indent;
    case IconRole:
        switch (spec.kind) {
        case ItemKind::Header:
            return spec.icon;
        case ItemKind::Check:
            return s.on ? options::CheckedIcon : options::UncheckedIcon;
        case ItemKind::Choice:
            return s.on ? options::ChosenIcon : options::NotChosenIcon;
        case ItemKind::Text:
            return options::TextIcon;
        }
        break;
    default:
        break;
    }
    return {};
}

bool OptionListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !valid(index.row()) ||
        options::Item(index.row()).kind != ItemKind::Text)
        return false;
    setValue(index.row(), value.toString());
    return true;
}

Qt::ItemFlags OptionListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !valid(index.row()))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (options::Item(index.row()).kind == ItemKind::Text)
        f |= Qt::ItemIsEditable;
    return f;
}

// A check or text row reacts only to a click on the row that was clicked last, so the first click
// just selects it. Choice rows react at once. Clicking a header in between makes the next click a
// first one again.
OptionListModel::ClickResult OptionListModel::click(int row, qint64 now) {
    if (!valid(row))
        return Nothing;
    const bool again = row == m_lastClicked;
    m_lastClicked = row;
    switch (options::Item(row).kind) {
    case ItemKind::Check:
        if (!again)
            return Selected;
        toggle(row);
        return Toggled;
    case ItemKind::Choice:
        choose(row);
        return Chosen;
    case ItemKind::Text:
        if (!again)
            return Selected;
        // After closing at tick 1000, a click at 1200 only selects, while one at 1250 opens the
        // editor. A negative time means that no editor has closed since loading.
        if (m_editorClosed >= 0 && now - m_editorClosed < ReopenDelay)
            return Selected;
        return OpenEditor;
    case ItemKind::Header:
        break;
    }
    return Selected;
}

// Acts on the first press and leaves the last clicked row unchanged, so it does not count as a
// click.
OptionListModel::ClickResult OptionListModel::space(int row) {
    if (!valid(row))
        return Nothing;
    switch (options::Item(row).kind) {
    case ItemKind::Check:
        toggle(row);
        return Toggled;
    case ItemKind::Choice:
        choose(row);
        return Chosen;
    default:
        return Nothing;
    }
}

bool OptionListModel::checked(int row) const {
    return valid(row) && m_rows[row].on;
}

QString OptionListModel::value(int row) const {
    return valid(row) ? m_rows[row].value : QString();
}

void OptionListModel::setValue(int row, const QString& text) {
    if (!valid(row))
        return;
    const options::OptionSpec& spec = options::Item(row);
    if (spec.kind != ItemKind::Text)
        return;
    // The limit applies as soon as the text is stored, so typing "250" shows "100".
    m_rows[row].value =
        spec.text == options::TextField::MaxDias ? QString::number(options::ClampMaxDias(text)) : text;
    changed(row);
}

int OptionListModel::diaReject() const {
    for (int i = 0; i < m_rows.size(); ++i) {
        const options::OptionSpec& spec = options::Item(i);
        if (spec.kind == ItemKind::Choice && m_rows[i].on)
            return spec.choice;
    }
    // Reached when no choice is on, for instance after loading a number that no row has.
    return 0;
}

void OptionListModel::toggle(int row) {
    m_rows[row].on = !m_rows[row].on;
    changed(row);
}

void OptionListModel::choose(int row) {
    // One group of choice items: the rows next to each other.
    int first = row;
    // Choosing row 10 walks back to row 8, since row 7 is a header. The loop below then ends at
    // row 12, a check item.
    while (first > 0 && options::Item(first - 1).kind == ItemKind::Choice)
        --first;
    for (int i = first; valid(i) && options::Item(i).kind == ItemKind::Choice; ++i) {
        const bool on = i == row;
        if (m_rows[i].on != on) {
            m_rows[i].on = on;
            changed(i);
        }
    }
}

void OptionListModel::changed(int row) {
    const QModelIndex i = index(row);
    // No roles are named, so views refresh the icon as well as the text.
    emit dataChanged(i, i);
}
