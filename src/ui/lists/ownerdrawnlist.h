#pragma once

#include <QHash>
#include <QListView>
#include <QStaticText>
#include <QStyledItemDelegate>

// A row of the lists' owner-drawn lists: the row's bullet image (decoration), then its text in
// the row's colour (foreground) and font, on the style's row background for selection and hover.
// Drawn directly, not through the style's item drawing, which lays each row's text out several
// times on every paint and turns the bullet into an icon; the texts are laid out once and kept
// (cut short with an ellipsis where the row is too narrow). The size is the style's.
class OwnerDrawnRow : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    // The laid-out text of `label` in `font` for a row of `width` pixels.
    const QStaticText& laidOut(const QString& label, const QFont& font, int width) const;

    struct Text {
        QFont font;
        int width = 0;
        QStaticText text;
    };
    mutable QHash<QString, Text> m_texts;
};

// The lists' owner-drawn list: rows of one height drawn by OwnerDrawnRow. A change of the
// model's data repaints what of the changed rows is in view; a plain list view would lay out
// every row again and repaint all it shows, though rows of one height never move when their
// data changes.
class OwnerDrawnList : public QListView {
public:
    explicit OwnerDrawnList(QWidget* parent = nullptr);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};
