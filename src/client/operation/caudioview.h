#pragma once

#include "clientlib.h"

#include <QUuid>
#include <QVector>
#include <QWidget>

class QMenu;
class QSlider;
class QToolButton;
class Ui_AudioView;

// One audio output channel on the operation screen: the routed source
// ("输入："), the channel number ("通道："), the channel's name ("输出："), a
// sound on/off button and a 0-100 volume slider. The tile sends nothing to
// the server: the page fills it, reacts to its button and slider, and hears
// of a known signal dropped on it and of "关闭音频" from its menu.
class CAudioView : public QWidget
{
    Q_OBJECT

public:
    explicit CAudioView(QWidget* parent = nullptr);
    ~CAudioView() override;

    // The page's signal vector, used to accept drops; not owned.
    void setSignalList(QVector<ClientLib::SIGNAL_RESOURCE*>* signalList);
    void setAudioInfo(const QString& inputName, const QString& outputName, int channel);
    // Names empty, no channel (-1), volume 0, sound on.
    void clearAll();
    // Only the routed source goes: volume 0, sound on; channel and name stay.
    void clearInput();

    int channel() const { return m_channel; }
    QString inputName() const { return m_inputName; }
    QString outputName() const { return m_outputName; }

    // The font fitted to a long input name steps down to the size the form
    // gives the labels and no further, so that the tile stays readable;
    // what still does not fit is cut short (the whole name as tool tip).
    static constexpr double MinimumFontSize = 8.0;

Q_SIGNALS:
    void clickClose();
    void dropSignal(QUuid signalID);

private Q_SLOTS:
    void contextMenuRequest(QPoint pos);
    void showValueTooltip(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString m_outputName;
    QString m_inputName;
    int m_channel = -1;

public:
    // Checked = sound on. The page connects to both and sets their state.
    QToolButton* m_playBtn = nullptr;
    QSlider* m_slider = nullptr;

private:
    Ui_AudioView* ui;
    QMenu* m_menu = nullptr;
    QVector<ClientLib::SIGNAL_RESOURCE*>* m_signals = nullptr;
};
