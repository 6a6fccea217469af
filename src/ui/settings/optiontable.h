#pragma once

#include <QString>
#include <QtGlobal>

class NorvoProfile;

// The rows of the general options list, in the order shown, and the profile field each row
// edits. The table is data: the list model and the apply step walk it.
namespace options {

enum class ItemKind { Header, Check, Choice, Text };

// Which profile field a text item edits. MaxDias is the one number among them.
enum class TextField {
    None,
    MaxDias,
    DiaRejectMsg,
    ChnJoinAutoMsg,
    ChnLeaveAutoMsg,
    Warning,
    NowPlayingMsg,
    AwayMsg,
    ReMsg,
    AwayChnMsg,
    ReChnMsg,
};

struct OptionSpec {
    ItemKind kind;
    const char16_t* caption;
    // Headers: the icon shown; other kinds take their icon from their state.
    int icon;
    // 0 headers, 1 or 2 steps for the others.
    int indent;
    // Check items: the Boolean field.
    bool NorvoProfile::*flag;
    // Text items: the field.
    TextField text;
    // Choice items: the value of DiaReject this item stands for (0-3); -1 for other kinds.
    int choice;
};

// Icons of the program's icon set.
enum Icon { CheckedIcon = 66, UncheckedIcon = 67, ChosenIcon = 83, NotChosenIcon = 82, TextIcon = 84 };

int ItemCount();
const OptionSpec& Item(int index);

// The value typed for "Maximale Anzahl: " as stored: a whole number kept within 1-100; text that
// is not a whole number gives 1.
int ClampMaxDias(const QString& typed);

QString TextValue(const NorvoProfile& profile, TextField field);
void SetTextValue(NorvoProfile& profile, TextField field, const QString& value);

} // namespace options
