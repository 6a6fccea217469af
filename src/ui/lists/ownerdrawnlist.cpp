/*
 * Draws list rows by hand and keeps data changes from laying out the whole view again. The
 * delegate's paint reads bullet, colour, font and label from the model's roles and gets the text
 * from laidOut, which holds one entry per label and redoes it when font or width differ. The view
 * gives its rows one height and installs that delegate; its dataChanged relies on the equal
 * heights to repaint a strip, and hands other changes to QListView.
 */
#include "ui/lists/ownerdrawnlist.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

void OwnerDrawnRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QRect text = option.rect.adjusted(margin, 0, -margin, 0);
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QPixmap>()) {
        QPixmap bullet = decoration.value<QPixmap>();
        // Disabled and selected rows show the bullet as the style shows icons then.
        if (!(option.state & QStyle::State_Enabled))
            bullet = style->generatedIconPixmap(QIcon::Disabled, bullet, &option);
        else if (option.state & QStyle::State_Selected)
            bullet = style->generatedIconPixmap(QIcon::Selected, bullet, &option);
        const QSize size = bullet.deviceIndependentSize().toSize();
        painter->drawPixmap(text.left(), text.top() + (text.height() - size.height()) / 2, bullet);
        // With a margin of 3 and a bullet 16 wide, the bullet starts 3 in from the row's edge and
        // the text at 3 + 16 + 6 = 25.
        text.setLeft(text.left() + size.width() + 2 * margin);
    }

    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled)  ? QPalette::Disabled
                                       : !(option.state & QStyle::State_Active) ? QPalette::Inactive
                                                                                : QPalette::Normal;
    QColor color = option.palette.color(group, QPalette::Text);
    if (option.state & QStyle::State_Selected) {
        color = option.palette.color(group, QPalette::HighlightedText);
    } else if (const QVariant fore = index.data(Qt::ForegroundRole); fore.canConvert<QBrush>()) {
        color = fore.value<QBrush>().color();
    }
    const QVariant fontData = index.data(Qt::FontRole);
    // The model's font wins in what it sets explicitly, such as italic; family, size and the rest
    // come from the view's font.
    const QFont font = fontData.isValid() ? fontData.value<QFont>().resolve(option.font) : option.font;
    // The line centred as the style centres it.
    const QFontMetricsF metrics(font);
    const int lineHeight = qCeil(metrics.ascent() + metrics.descent());
    const int top = text.top() + (text.height() - lineHeight) / 2;
    painter->save();
    painter->setFont(font);
    painter->setPen(color);
    painter->drawStaticText(QPointF(text.left(), top),
                            laidOut(index.data(Qt::DisplayRole).toString(), font, text.width()));
    painter->restore();

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.backgroundColor = option.palette.color(
            group, option.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

// The reference points into the cache, so use it before the next call, which may clear or rehash
// the table.
const QStaticText& OwnerDrawnRow::laidOut(const QString& label, const QFont& font, int width) const {
    // Kept for the rows seen; a list of many more names than that starts afresh.
    constexpr qsizetype MaxTexts = 4096;
    auto it = m_texts.find(label);
    if (it != m_texts.end() && it->width == width && it->font == font)
        return it->text;
    // Only a new label can trigger the clearing; a known one with another font or width is
    // overwritten in place.
    if (it == m_texts.end()) {
        if (m_texts.size() >= MaxTexts)
            m_texts.clear();
        it = m_texts.insert(label, Text());
    }
    const QFontMetricsF metrics(font);
    const QString shown =
        metrics.horizontalAdvance(label) > width ? metrics.elidedText(label, Qt::ElideRight, width) : label;
    it->font = font;
    it->width = width;
    it->text = QStaticText(shown);
    // Names must show literally; the default format would take one that looks like HTML for rich
    // text.
    it->text.setTextFormat(Qt::PlainText);
    it->text.prepare(QTransform(), font);
    return it->text;
}

OwnerDrawnList::OwnerDrawnList(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setItemDelegate(new OwnerDrawnRow(this));
}

void OwnerDrawnList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    // The shortcut needs equal row heights and a valid range under the root that includes the
    // shown column.
    if (!uniformItemSizes() || !topLeft.isValid() || topLeft.parent() != rootIndex() ||
        bottomRight.parent() != rootIndex() || bottomRight.row() < topLeft.row() ||
        topLeft.column() > modelColumn() || bottomRight.column() < modelColumn()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Rows out of view have rectangles too: rows 0 to 99 of 20 pixels, scrolled down by 200 in a
    // view 300 high, span -200 to 1799 and are clipped to 0 to 299.
    QRect rows = visualRect(topLeft.siblingAtColumn(modelColumn()))
                     .united(visualRect(bottomRight.siblingAtColumn(modelColumn())));
    rows.setLeft(0);
    rows.setRight(viewport()->width() - 1);
    rows &= viewport()->rect();
    if (!rows.isEmpty())
        viewport()->update(rows);
#if QT_CONFIG(accessibility)
    // QListView is not called on this path, so assistive tools are told here, even when no changed
    // row is in view.
    if (QAccessible::isActive()) {
        QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::DataChanged);
        event.setFirstRow(topLeft.row());
        event.setFirstColumn(topLeft.column());
        event.setLastRow(bottomRight.row());
        event.setLastColumn(bottomRight.column());
        QAccessible::updateAccessibility(&event);
    }
#endif
}
