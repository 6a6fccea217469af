#include "ui/mainwindow/deferredstyleicons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

#include <optional>

namespace {

// Stands for the style's icon until it is painted or asked for its images, then asks the style.
class DeferredStyleIconEngine : public QIconEngine {
public:
    DeferredStyleIconEngine(const QStyle* style, QStyle::StandardPixmap icon,
                            std::optional<Qt::LayoutDirection> direction)
        : m_style(style), m_icon(icon), m_direction(direction) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return real().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return real().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return real().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return real().availableSizes(mode, state);
    }
    // Asked while the bar lays out its buttons: the arrows are there in every style, so the
    // answer needs no image.
    bool isNull() override { return m_real ? m_real->isNull() : false; }
    QString key() const override { return QStringLiteral("DeferredStyleIconEngine"); }
    QIconEngine* clone() const override {
        auto* copy = new DeferredStyleIconEngine(m_style, m_icon, m_direction);
        copy->m_real = m_real;
        return copy;
    }

private:
    const QIcon& real() {
        if (!m_real) {
            QStyleOption option;
            if (m_direction)
                option.direction = *m_direction;
            m_real = m_style ? m_style->standardIcon(m_icon, m_direction ? &option : nullptr) : QIcon();
        }
        return *m_real;
    }

    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_icon;
    std::optional<Qt::LayoutDirection> m_direction; // of the option asked with, if any
    std::optional<QIcon> m_real;
};

// The extension arrows and the title bar's buttons, which sub-windows put into their system
// menu. Every style has them, so they are never null.
bool deferred(QStyle::StandardPixmap icon) {
    switch (icon) {
    case QStyle::SP_TitleBarMinButton:
    case QStyle::SP_TitleBarMaxButton:
    case QStyle::SP_TitleBarCloseButton:
    case QStyle::SP_TitleBarNormalButton:
    case QStyle::SP_TitleBarShadeButton:
    case QStyle::SP_TitleBarUnshadeButton:
    case QStyle::SP_TitleBarContextHelpButton:
    case QStyle::SP_ToolBarHorizontalExtensionButton:
    case QStyle::SP_ToolBarVerticalExtensionButton:
        return true;
    default:
        return false;
    }
}

} // namespace

DeferredIconStyle::DeferredIconStyle(QStyle* base) : QProxyStyle(base) {}

void DeferredIconStyle::install(const QIcon& programIcon) {
    auto* style = qobject_cast<DeferredIconStyle*>(QApplication::style());
    if (!style) {
        // The proxy takes the style over, so the application does not delete it when it changes
        // to the proxy.
        style = new DeferredIconStyle(QApplication::style());
        QApplication::setStyle(style);
    }
    style->m_programIcon = programIcon;
}

QIcon DeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                      const QWidget* widget) const {
    // Asked by each sub-window as it is made, for a label whose image is taken at once and
    // replaced by the window's own icon before it shows.
    if (icon == SP_TitleBarMenuButton && !m_programIcon.isNull())
        return m_programIcon;
    if (!deferred(icon))
        return QProxyStyle::standardIcon(icon, option, widget);
    // The widget is not kept: only the option's direction chooses between the arrows.
    std::optional<Qt::LayoutDirection> direction;
    if (option)
        direction = option->direction;
    return QIcon(new DeferredStyleIconEngine(baseStyle(), icon, direction));
}
