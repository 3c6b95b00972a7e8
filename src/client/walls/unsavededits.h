#pragma once

#include <QString>

#include <functional>

class QWidget;

// The question both wall pages ask before edits not yet sent to the server
// would be put away (another row chosen, a filter hiding it, ...).
class UnsavedEdits
{
public:
    UnsavedEdits() = delete;

    // `kind` and `name` say whose edits they are ("显示区域", "一楼会议区";
    // no name, no brackets). "是(Y)" saves them with `save` and goes on only
    // when that took them; "否(N)" drops them and goes on; "取消", Escape or
    // closing the box stays with them. True to go on.
    static bool settle(QWidget* parent, const QString& kind, const QString& name, const std::function<bool()>& save);
};
