// Emptying a list that is drawn afresh: the rows leave the page at once and are deleted only once
// their own events are done, since a row's click may be what asked for the new list.
#pragma once

class QLayout;

namespace korvanta {

// Takes every item off `layout`: its widgets are hidden now and deleted later.
void clearLayoutLater(QLayout* layout);

}  // namespace korvanta
