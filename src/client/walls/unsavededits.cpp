#include "walls/unsavededits.h"

#include "widgets/messageboxes.h"

bool UnsavedEdits::settle(QWidget* parent, const QString& kind, const QString& name, const std::function<bool()>& save)
{
    const QString text = QStringLiteral("%1%2的修改尚未保存，是否保存？")
                             .arg(kind, name.isEmpty() ? QString() : QStringLiteral("[%1]").arg(name));
    switch (MessageBoxes::askUnsaved(parent, text)) {
    case MessageBoxes::Unsaved::Save:
        return save();
    case MessageBoxes::Unsaved::Discard:
        // The step that goes on puts the edits away with what it replaces.
        return true;
    case MessageBoxes::Unsaved::Stay:
        break;
    }
    return false;
}
