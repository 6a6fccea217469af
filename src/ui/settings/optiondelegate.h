#pragma once

#include <functional>
#include <QIcon>
#include <QStyledItemDelegate>

// Draws the rows of the options list (indent, icon, text; headers bold) and places the inline
// editor of a text item over its value, right of the label.
class OptionDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `icons` maps an icon number of the program's icon set to its image.
    explicit OptionDelegate(std::function<QIcon(int)> icons, QObject* parent = nullptr);

    // Width of one indent step in pixels.
    static constexpr int IndentStep = 16;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    // The item's rectangle without its indent.
    static QRect indented(const QRect& rect, const QModelIndex& index);
    // The item's style option as drawn: set up for the item, its rectangle without the indent.
    QStyleOptionViewItem indentedOption(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The style of the view the option is for, else the application's.
    static QStyle* styleOf(const QStyleOptionViewItem& option);
    std::function<QIcon(int)> m_icons;
};
