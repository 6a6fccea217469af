/*
 * Paints option rows and runs their inline text editor from the roles the list model supplies.
 * Painting and editor placement share one indented style option, so the editor lines up with the
 * drawn text. Typed text goes back through the model's setData, and the key filter decides when
 * that happens.
 */
#include "ui/settings/optiondelegate.h"

#include "ui/settings/optionlistmodel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

OptionDelegate::OptionDelegate(std::function<QIcon(int)> icons, QObject* parent)
    : QStyledItemDelegate(parent), m_icons(std::move(icons)) {}

// Only the left edge moves: an indent of 2 shifts it by 32 pixels and narrows the row by as much.
QRect OptionDelegate::indented(const QRect& rect, const QModelIndex& index) {
    return rect.adjusted(index.data(OptionListModel::IndentRole).toInt() * IndentStep, 0, 0, 0);
}

QStyleOptionViewItem OptionDelegate::indentedOption(const QStyleOptionViewItem& option,
                                                    const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.rect = indented(option.rect, index);
    return opt;
}

QStyle* OptionDelegate::styleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

// The base sizeHint calls this too, so the icon and the bold header font count in the measured
// size.
void OptionDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (m_icons) {
        option->icon = m_icons(index.data(OptionListModel::IconRole).toInt());
        if (!option->icon.isNull())
            option->features |= QStyleOptionViewItem::HasDecoration;
    }
    option->decorationSize = QSize(16, 16);
    if (index.data(OptionListModel::KindRole).toInt() == int(options::ItemKind::Header))
        option->font.setBold(true);
}

void OptionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const QStyleOptionViewItem opt = indentedOption(option, index);
    const QWidget* widget = option.widget;
    styleOf(option)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QSize OptionDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Adds back the width that painting takes off at the left: 120 pixels at indent 2 become 152.
    size.rwidth() += index.data(OptionListModel::IndentRole).toInt() * IndentStep;
    size.setHeight(qMax(size.height(), 18));
    return size;
}

QWidget* OptionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex& index) const {
    if (index.data(OptionListModel::KindRole).toInt() != int(options::ItemKind::Text))
        return nullptr;
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("txtOptionValue"));
    edit->setFrame(false);
    return edit;
}

void OptionDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        // The value role leaves out the label, which the display text contains and which must not
        // end up in the edited value.
        edit->setText(index.data(OptionListModel::ValueRole).toString());
        edit->selectAll();
    }
}

void OptionDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

void OptionDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    const QStyleOptionViewItem opt = indentedOption(option, index);
    const QWidget* widget = option.widget;
    // Where the text starts, then past the label.
    const QRect text = styleOf(option)->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int labelWidth =
        opt.fontMetrics.horizontalAdvance(index.data(OptionListModel::LabelRole).toString());
    QRect r = option.rect;
    // A long label cannot push the editor out of the row: with the right edge at 299 it starts at
    // 279 at the latest.
    r.setLeft(qMin(text.left() + labelWidth, option.rect.right() - 20));
    editor->setGeometry(r);
}

bool OptionDelegate::eventFilter(QObject* editor, QEvent* event) {
    // Enter and Tab both end the editing with the typed value; the list keeps the focus.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            if (auto* w = qobject_cast<QWidget*>(editor)) {
                // The value is committed before the editor closes, because closing gives the
                // editor up. NoHint keeps Tab from opening the next item's editor.
                emit commitData(w);
                emit closeEditor(w, QAbstractItemDelegate::NoHint);
            }
            // The key is consumed here, so Enter does not go on to press a button of the dialog.
            return true;
        }
    }
    // Other events, such as Escape or loss of focus, keep the standard behaviour.
    return QStyledItemDelegate::eventFilter(editor, event);
}
