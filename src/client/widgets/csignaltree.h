#pragma once

#include "clientlib.h"

#include <QTreeWidget>
#include <QVector>

// The signal sources of the operation screen, one folder per signal type in
// the order the types first occur, and the drag source of a signal: the
// drag carries the text of the signal's id (braced), which the wall panel
// and the audio tiles accept.
class CSignalTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CSignalTree(QWidget* parent = nullptr);

    // Adds one item per signal under its type's folder; does not clear the
    // tree first. The list stays the caller's; only its pointer is kept.
    void setSignals(QVector<ClientLib::SIGNAL_RESOURCE*>* signalList);

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QVector<ClientLib::SIGNAL_RESOURCE*>* m_signals = nullptr;
};
