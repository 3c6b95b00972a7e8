#pragma once

#include <QChildEvent>
#include <QDrag>
#include <QEvent>
#include <QMimeData>
#include <QObject>
#include <QStringList>
#include <QWidget>

// Records the text of every drag a widget starts. The offscreen platform
// ends a drag at once and its QDrag is deleted soon after, so the text is
// read when that deletion comes.
class DragRecorder : public QObject
{
public:
    explicit DragRecorder(QWidget* source) { source->installEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded)
            static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        if (event->type() == QEvent::DeferredDelete)
            if (auto* drag = qobject_cast<QDrag*>(watched))
                texts.append(drag->mimeData()->text());
        return false;
    }
};
