#pragma once

#include <QString>

// A channel as the service lists it. Also serves as a favourite (CurUsers = automatic-join
// mark, Category 0 = temporary channel) and as channel settings queued for a window about to open.
struct NorvoChannel {
    QString Name;
    qint32 Category = 0;
    qint32 MaxUsers = 0;
    qint32 CurUsers = 0;
    QString Topic;
    QString URL;
};
