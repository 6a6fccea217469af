#pragma once

#include "engine/norvochannel.h"
#include "support/keyedlist.h"

// The rules of the favourites page: at most three automatic joins can be marked here, only
// temporary channels keep their own topic and URL, and only those queue them when joined.
namespace favorites {

constexpr int MaxAutoJoins = 3;

int MarkedCount(const KeyedList<NorvoChannel>& favorites);
// Whether the automatic-join box is enabled for the favourite `name`.
bool CanMark(const KeyedList<NorvoChannel>& favorites, const QString& name);
// Topic and URL are editable for temporary channels only.
inline bool Editable(const NorvoChannel& favorite) {
    return favorite.Category == 0;
}
// Joining the favourite queues its topic and URL first.
inline bool QueuesSettings(const NorvoChannel& favorite) {
    return favorite.Category == 0 && (!favorite.Topic.isEmpty() || !favorite.URL.isEmpty());
}
// Application image list: 69 marked for automatic join, 4 not.
inline int Icon(const NorvoChannel& favorite) {
    return favorite.CurUsers != 0 ? 69 : 4;
}

} // namespace favorites
