#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

namespace norvotest {

// A small icon theme in a scratch folder, the current theme while this object lives: for each
// name a 16 x 16 and a 32 x 32 image of one solid colour, so that a test tells the theme's picture
// from the program's own drawing.
class FixtureIconTheme {
public:
    static QColor colour() { return QColor(0xff, 0x00, 0xff); }

    explicit FixtureIconTheme(const QStringList& names)
        : m_oldPaths(QIcon::themeSearchPaths()), m_oldName(QIcon::themeName()) {
        const QDir theme(m_dir.filePath(QStringLiteral("fixture")));
        QDir().mkpath(theme.filePath(QStringLiteral("16x16/apps")));
        QDir().mkpath(theme.filePath(QStringLiteral("32x32/apps")));
        QFile index(theme.filePath(QStringLiteral("index.theme")));
        if (index.open(QIODevice::WriteOnly))
            index.write(
                "[Icon Theme]\nName=Fixture\nComment=Test theme\nDirectories=16x16/apps,32x32/apps\n\n"
                "[16x16/apps]\nSize=16\nContext=Applications\nType=Fixed\n\n"
                "[32x32/apps]\nSize=32\nContext=Applications\nType=Fixed\n");
        index.close();
        for (const QString& name : names) {
            for (int size : {16, 32}) {
                QImage image(size, size, QImage::Format_ARGB32);
                image.fill(colour());
                image.save(theme.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(name)));
            }
        }
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setThemeName(QStringLiteral("fixture"));
    }
    ~FixtureIconTheme() {
        QIcon::setThemeSearchPaths(m_oldPaths);
        QIcon::setThemeName(m_oldName);
    }
    FixtureIconTheme(const FixtureIconTheme&) = delete;
    FixtureIconTheme& operator=(const FixtureIconTheme&) = delete;

private:
    QTemporaryDir m_dir;
    QStringList m_oldPaths;
    QString m_oldName;
};

} // namespace norvotest
