#pragma once

#include "operation/audio_desc.h"
#include "operation/window_desc.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVector>

class QTableWidget;
class Ui_ModEdit;

// "模式编辑": names a new scene mode and ticks which of the wall's windows
// and which routed audio channels belong to it. Talks to no server: OK hands
// the ticked window ids, channel numbers and the name to whoever listens.
class CModeEdit : public QDialog
{
    Q_OBJECT

public:
    // Takes both row vectors and deletes them.
    CModeEdit(QVector<WINDOW_DESC>* windows, QVector<AUDIO_DESC>* audios, QWidget* parent = nullptr);
    ~CModeEdit() override;

Q_SIGNALS:
    void sendModeInfo(QList<int> selWnds, QList<int> selAuds, QString modeName);

public Q_SLOTS:
    void BtnOk();
    void BtnCancel();

private:
    // Rows are ticked and unticked by a click anywhere on them.
    void makeTickable(QTableWidget* table);
    static void appendRow(QTableWidget* table, const QString& first, const QString& second, int key,
                          bool ticked = true);
    static QList<int> tickedKeys(const QTableWidget* table);

    Ui_ModEdit* ui;
    QVector<WINDOW_DESC>* m_windows;
    QVector<AUDIO_DESC>* m_audios;
};
