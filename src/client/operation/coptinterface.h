#pragma once

#include "clientlib.h"
#include "common/globaldef.h"
#include "common/recordlist.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QVector>
#include <QWidget>

class CGetImage;
class QAbstractButton;
class CSignalPreView;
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

    // The first client whose signal has this id, or null.
    CGetImage* imageClientOf(const QUuid& signalId) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void executeComplexOpt();
    void setPreviewnFps(SETTINGS& info);
    void OptFuncKey(bool state);
    void douClickedSeatWall(QTreeWidgetItem* item);
    void btnViewPreClicked();
    void btnViewNextClicked();

private:
    // Wall and seat tree, the choice of a wall, the mode table.
    void buildWallTree();
    void chooseWall(const QUuid& wallId);
    void findChosenWallAgain();
    void updateFuncKeyText();
    void fillModeTable();
    void clearModeTable();

    // Previews.
    void buildPreviewList();
    void rebuildImageClients();
    void resetTile(CSignalPreView* tile, bool clearHighlight);
    void bindTile(CSignalPreView* tile, const ClientLib::SIGNAL_RESOURCE* signal);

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
    CSignalPreView* m_previewViews[6] = {};
    QVector<CGetImage*>* m_imageClients;
    // Clients released with deleteLater that may still wait for the event
    // loop; the destructor deletes whichever are left.
    QList<QPointer<CGetImage>> m_releasedClients;
    SETTINGS m_settings;
};
