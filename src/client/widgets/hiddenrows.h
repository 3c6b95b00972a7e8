#pragma once

class QAbstractItemView;
class QModelIndex;

// A page acts only on the rows it shows: what a filter has just hidden is
// no longer picked. Works on tables, lists and trees alike; in a tree a row
// is hidden also when a row above it is.
class HiddenRows
{
public:
    HiddenRows() = delete;

    static bool isHidden(const QAbstractItemView* view, const QModelIndex& index);

    // Takes the hidden rows out of the view's selection and, when its
    // current row is hidden, leaves the view without one. True in that
    // case: the page then shows and offers what it does with no row.
    static bool drop(QAbstractItemView* view);
};
