#pragma once

#include <array>
#include <QString>

// A named group of seven buttons, each sending a prepared text. A caption starting with "*" is
// shown bold; "@SELECTEDUSER@" in a message stands for the user selected in the channel window.
class NorvoButtonSet {
public:
    static constexpr int ButtonCount = 7;

    // One of the three level sets every profile keeps.
    bool System = false;

    QString Name() const { return m_name; }
    // Throws NorvoError for an empty name.
    void Initialize(const QString& strName);

    // Indices outside 0-6 are ignored (writes) or read as empty.
    void SetButton(int lIndex, const QString& strCaption, const QString& strMsg, const QString& strCmd);
    QString GetCaption(int lIndex) const;
    QString GetMsg(int lIndex) const;
    QString GetCmd(int lIndex) const;

    // The sets every profile holds: "Standard" and the three level sets.
    static NorvoButtonSet Standard();
    static NorvoButtonSet Level(int level); // 0 "Level: User", 1 "Level: Temp", 2 "Level: Perm"
    static QString LevelSetName(int level);

private:
    struct Button {
        QString caption;
        QString msg;
        QString cmd;
    };
    QString m_name;
    std::array<Button, ButtonCount> m_buttons;
};
