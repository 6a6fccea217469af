/*
 * Counts the favourites marked for automatic join, a CurUsers other than 0 being the mark, and
 * applies the limit to them.
 */
#include "ui/lists/favorites.h"

namespace favorites {

int MarkedCount(const KeyedList<NorvoChannel>& favorites) {
    int n = 0;
    for (const auto& e : favorites)
        if (e.value.CurUsers != 0)
            ++n;
    return n;
}

bool CanMark(const KeyedList<NorvoChannel>& favorites, const QString& name) {
    const NorvoChannel* f = favorites.find(name);
    if (!f)
        return false;
    // A marked favourite stays enabled at the limit, so it can be unmarked.
    return f->CurUsers != 0 || MarkedCount(favorites) < MaxAutoJoins;
}

} // namespace favorites
