#pragma once

#include "clientlib.h"
#include "common/globaldef.h"
#include "common/recordlist.h"
#include "operation/audiochannelinfo.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QVector>
#include <QWidget>

class CAudioView;
class CGetImage;
class QAbstractButton;
class CSignalPreView;
class QTableWidgetItem;
class QTimer;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class Ui_COptInterface;

// The operation screen: the tree of walls and seats, the signal tree and the
// scene modes on the left; on the right the chosen wall's name with the
// window-command keys, the wall panel, and the preview and audio strips.
// The page keeps its own copies of the resources and reloads them each time
// it is shown while the server connection is up; it owns one picture client
// per previewable signal, which the tiles and the wall panel's windows show.
// Its audio strip shows the channels of the audio-output devices seven at a
// time, brought up to date from the server every 200 ms while shown; its
// scene modes save and recall the chosen wall's windows and audio routes.
class COptInterface : public QWidget
{
    Q_OBJECT

public:
    explicit COptInterface(QWidget* parent = nullptr);
    ~COptInterface() override;

    // After login: copies the user and the settings, hands the panel its
    // context and loads the lists. Creates no picture client: a show does.
    void initResources(ClientLib::USER_RESOURE*& user, SETTINGS& info);

    // Read-only views for the main window's and the page's checks.
    const ClientLib::USER_RESOURE& user() const { return *m_user; }
    SETTINGS settings() const { return m_settings; }
    int previewIndex() const { return m_previewIndex; }
    const QVector<CGetImage*>& imageClients() const { return *m_imageClients; }
    const ClientLib::WALL_RESOURCE* currentWall() const { return m_currentWall; }

    int audioIndex() const { return m_audioIndex; }
    const QVector<AudioChannelInfo>& audioChannels() const { return *m_audioChannels; }
    const QTimer* audioTimer() const { return m_timer; }

    // The first client whose signal has this id, or null.
    CGetImage* imageClientOf(const QUuid& signalId) const;

    // Rebuilds the audio channel list: the named channels of every
    // audio-output device (all of them, or those `rights` names), each with
    // the server's current route, sorted by channel number; the tiles get
    // the signal list. Paging back to the first page is the caller's.
    void buildAudioChannels(QList<ClientLib::ACCESS_AUDIO> rights, bool all);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private Q_SLOTS:
    void executeComplexOpt();
    void setPreviewnFps(SETTINGS& info);
    void OptFuncKey(bool state);
    void Button_ModeNewCreate();
    void Button_ModeRemove();
    void Button_ModeReplace();
    void douClickedSeatWall(QTreeWidgetItem* item);
    void modeListDbclicked(QTableWidgetItem* item);
    void btnViewPreClicked();
    void btnViewNextClicked();
    void btnAoPreClicked();
    void btnAoNextClicked();
    void clickAudioPlay();
    void clickAudioVolume();
    void clickAudioClose();
    void dropOpenAudio(QUuid signalID);
    void newCreateMode(QList<int> seleWnds, QList<int> seleAuds, QString modeName);
    void timerTimeout();

private:
    // Wall and seat tree, the choice of a wall, the mode table.
    void buildWallTree();
    void chooseWall(const QUuid& wallId);
    void findChosenWallAgain();
    void updateFuncKeyText();
    // The chosen wall's name on the function key, elided to the key's
    // width at this moment, and whole in its tool tip when cut.
    void showFuncKeyText();
    // The width the function-key row can give the key before the
    // window-command buttons would have to give way.
    int funcKeyRoom() const;
    void fillModeTable();
    void clearModeTable();
    void appendModeRow(const ClientLib::MODE_RESOURCE* mode);
    // The record of m_modes with this id, or null.
    ClientLib::MODE_RESOURCE* findMode(const QUuid& id);
    const ClientLib::SIGNAL_RESOURCE* findSignal(const QUuid& id);
    // Failure box of the scene modes: "提示" with "是(Y)".
    static void modeBox(const QString& text);

    // Previews.
    void buildPreviewList();
    void rebuildImageClients();
    void resetTile(CSignalPreView* tile, bool clearHighlight);
    void bindTile(CSignalPreView* tile, const ClientLib::SIGNAL_RESOURCE* signal);

    // Audio strip.
    QString inputNameOf(const AudioChannelInfo& entry);
    // A tile showing a route parameter: sound on when bit 7 is clear,
    // volume from bits 0-6.
    static void showParam(CAudioView* tile, qint32 param);
    void showEntry(CAudioView* tile, const AudioChannelInfo& entry);
    void resetAudioTiles();
    // The index in m_audioChannels of the entry on the sending tile (the
    // tile itself, or the tile of the sending button or slider), or -1.
    int senderEntry(CAudioView** tile) const;
    int entryOfChannel(int channel) const;

    void loadResources();
    void freeResources();

    // Search rows: entries whose name holds the field's text stay visible
    // (a tree keeps the folders of those it shows); an empty field shows all.
    void connectSearchRow(QLineEdit* field, QAbstractButton* find, QAbstractButton* reset,
                          void (COptInterface::*apply)());
    void applyWallSearch();
    void applySignalSearch();
    void applyModeSearch();
    static void filterTree(QTreeWidget* tree, const QString& text);

    Ui_COptInterface* m_ui;
    RecordList<ClientLib::tagWALL_RESOURCE> m_walls;
    RecordList<ClientLib::SIGNAL_RESOURCE> m_signals;
    QVector<ClientLib::SIGNAL_RESOURCE*> m_previewSignals; // a selection of m_signals
    RecordList<ClientLib::MODE_RESOURCE> m_modes;
    RecordList<ClientLib::ACCESS_RESOURCE> m_access;
    RecordList<ClientLib::MDEV_RESOURCE> m_mdevs;
    ClientLib::USER_RESOURE* m_user;
    ClientLib::WALL_RESOURCE* m_currentWall = nullptr;
    int m_previewIndex = -6;
    int m_audioIndex = -7;
    CSignalPreView* m_previewViews[6] = {};
    CAudioView* m_audioViews[7] = {};
    QVector<AudioChannelInfo>* m_audioChannels;
    QVector<CGetImage*>* m_imageClients;
    QTimer* m_timer;
    // Clients released with deleteLater that may still wait for the event
    // loop; the destructor deletes whichever are left.
    QList<QPointer<CGetImage>> m_releasedClients;
    // Released clients not yet gone; when the last goes, the memory their
    // threads freed is handed back.
    int m_clientsBeingReleased = 0;
    SETTINGS m_settings;
};
