// The one replaceable child of the wrapper widgets (cards, badges, entrance animations, the
// background): kept in the wrapper's layout and owned by the wrapper. And the bare column (or
// row) such wrappers and page frames lay their children out in.
#pragma once

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace korvanta {

// Puts `child` into `owner`'s layout and into `slot`, deleting the child it replaces; the same
// child again changes nothing, and null leaves the wrapper empty.
void replaceLayoutChild(QWidget& owner, QPointer<QWidget>& slot, QWidget* child);

// A vertical layout on `owner` with no margins and no spacing.
QVBoxLayout* bareColumn(QWidget* owner);
// A horizontal layout on `owner` with no margins and no spacing.
QHBoxLayout* bareRow(QWidget* owner);

}  // namespace korvanta
