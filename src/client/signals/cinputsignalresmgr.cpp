#include "signals/cinputsignalresmgr.h"

#include "common/logging.h"
#include "preview/cgetimage1.h"
#include "preview/imagemetatype.h"
#include "signals/cgroupproperty.h"
#include "signals/cmovedlg.h"
#include "signals/cpingthread.h"
#include "signals/csearchdlg.h"
#include "signals/csigrespropertydlg.h"
#include "tessafoldmanage.h"
#include "ui_cinsignalresmgr.h"
#include "widgets/messageboxes.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QSet>
#include <QTreeWidgetItemIterator>

#include <utility>

using namespace ClientLib;

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kIsSignalRole = Qt::UserRole + 1;
// The reply limit of every reachability test, in ms.
constexpr int kPingTimeoutMs = 500;

TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

// The first record of each id in a cache: the one the library's look-ups find.
template <typename T>
QHash<QUuid, T*> indexById(const QVector<T*>* cache)
{
    QHash<QUuid, T*> index;
    if (!cache)
        return index;
    index.reserve(cache->size());
    for (T* rec : *cache)
        if (rec && !index.contains(rec->id))
            index.insert(rec->id, rec);
    return index;
}

template <typename T>
int indexOfId(const QVector<T*>* cache, const QUuid& id)
{
    for (int i = 0; i < cache->size(); ++i)
        if (cache->at(i) && cache->at(i)->id == id)
            return i;
    return -1;
}

// Every record with the id taken from the cache and freed.
template <typename T>
void dropFromCache(QVector<T*>* cache, const QUuid& id)
{
    for (int i = cache->size() - 1; i >= 0; --i) {
        if (cache->at(i) && cache->at(i)->id == id) {
            delete cache->at(i);
            cache->remove(i);
        }
    }
}

} // namespace

// Counts a box or an inline stretch of work as open for as long as it lives.
class CInputSignalResMgr::ModalScope
{
public:
    explicit ModalScope(CInputSignalResMgr* page) : m_page(page) { ++m_page->m_modalDepth; }
    ~ModalScope() { m_page->modalEnded(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    CInputSignalResMgr* m_page;
};

class CInputSignalResMgr::PlacingScope
{
public:
    explicit PlacingScope(CInputSignalResMgr* page) : m_page(page) { ++m_page->m_placing; }
    ~PlacingScope() { --m_page->m_placing; }
    PlacingScope(const PlacingScope&) = delete;
    PlacingScope& operator=(const PlacingScope&) = delete;

private:
    CInputSignalResMgr* m_page;
};

CInputSignalResMgr::CInputSignalResMgr(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::CInSignalResMgr),
      m_folderIcon(QStringLiteral(":/icons/folder.png")),
      m_signalIcon(QStringLiteral(":/icons/signal.png"))
{
    ui->setupUi(this);
    // Sorted by name, A to Z.
    ui->treeWidgetVideoSource->sortByColumn(0, Qt::AscendingOrder);
    m_searchResults = new QList<SIGNAL_RESOURCE>;
    m_pingThread = new CPingThread(this);

    setItemButtonsEnabled(false);

    connect(ui->BTN_NewCreate, &QPushButton::clicked, this, &CInputSignalResMgr::Button_NewCreate);
    connect(ui->BTN_Search, &QPushButton::clicked, this, &CInputSignalResMgr::Button_Search);
    connect(ui->BTN_NewCreateGroup, &QPushButton::clicked, this, &CInputSignalResMgr::Button_NewCreateGroup);
    connect(ui->BTN_Edit, &QPushButton::clicked, this, &CInputSignalResMgr::Button_Edit);
    connect(ui->BTN_Move, &QPushButton::clicked, this, &CInputSignalResMgr::Button_Move);
    connect(ui->BTN_Delete, &QPushButton::clicked, this, &CInputSignalResMgr::Button_Delete);
    // A click where the current item stands shows it afresh, when it is
    // highlighted (Ctrl and a click take it out).
    connect(ui->treeWidgetVideoSource, &QTreeWidget::itemClicked, this, &CInputSignalResMgr::currentMoved);
    connect(ui->treeWidgetVideoSource, &QTreeWidget::currentItemChanged, this, &CInputSignalResMgr::currentMoved);
    // A press makes the item current before it highlights it.
    connect(ui->treeWidgetVideoSource, &QTreeWidget::itemSelectionChanged, this, &CInputSignalResMgr::currentMoved);
    connect(ui->treeWidgetVideoSource, &QTreeWidget::itemCollapsed, this, &CInputSignalResMgr::groupCollapsed);
    ui->radioButton_Default->setChecked(true);
    ui->label->setAlignment(Qt::AlignCenter);
    // The columns share the page as the form sets them, whatever the
    // details show: a name wider than its row is cut short in its label.
    QSizePolicy detailPolicy = ui->groupBox_Detail->sizePolicy();
    detailPolicy.setHorizontalPolicy(QSizePolicy::Ignored);
    ui->groupBox_Detail->setSizePolicy(detailPolicy);
    connect(ui->radioButton_Default, &QRadioButton::clicked, this, &CInputSignalResMgr::setVideoPreviewRatio);
    connect(ui->radioButton_4X3, &QRadioButton::clicked, this, &CInputSignalResMgr::setVideoPreviewRatio);
    connect(ui->radioButton_16X9, &QRadioButton::clicked, this, &CInputSignalResMgr::setVideoPreviewRatio);
    connect(m_pingThread, &CPingThread::pingState, this, &CInputSignalResMgr::showConnectState);

    qRegisterMetaType<SIGNAL_RESOURCE>("SIGNAL_RESOURCE");
    // The preview's frames cross threads as "QImage &".
    registerImageReferenceType();
}

CInputSignalResMgr::~CInputSignalResMgr()
{
    // The threads go first, while everything they report to still stands.
    delete m_pingThread;
    stopPreview();
    delete ui;
    delete m_searchResults;
}

// ------------------------------------------------------------ outside calls

void CInputSignalResMgr::setSettings(SETTINGS& info)
{
    m_settings = info;
    m_signalResList = lib()->getSignalRes();
    m_groupResList = lib()->getSignalGroupRes();
    buildTree();
}

void CInputSignalResMgr::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QMetaObject::invokeMethod(this, &CInputSignalResMgr::executeComplexOpt, Qt::QueuedConnection);
}

void CInputSignalResMgr::executeComplexOpt()
{
    // A dialog or box of the page may act on an item of the tree when it
    // ends: the tree is rebuilt only after it.
    if (m_modalDepth > 0) {
        m_refreshPending = true;
        return;
    }
    m_refreshPending = false;
    TessafoldManage* manage = lib();
    if (!manage->m_connected || !manage->devAbnormalDetect())
        return;
    stopPreview();
    manage->updateEnumGroupRes(RES_SIGNAL);
    adoptUngroupedSignals();
    const PlacingScope placing(this);
    ui->treeWidgetVideoSource->clear();
    buildTree();

    QTreeWidgetItem* item = m_curSignalRes.id.isNull() ? nullptr : findItemById(m_curSignalRes.id);
    if (item) {
        ui->treeWidgetVideoSource->setCurrentItem(item);
        // The details of the stored copy, not of the reloaded record.
        showDetails(m_curSignalRes);
    }
    // A group that was current is not put back: nothing to act on then.
    setItemButtonsEnabled(item != nullptr);
}

void CInputSignalResMgr::adoptUngroupedSignals()
{
    // A server that kept the contents of a deleted group holds signals in no
    // group: listed at the top, they can still be edited and deleted.
    // Only a tree read whole tells which those are: a walk cut short leaves
    // out the groups it did not reach, and the signals they hold.
    QSet<QUuid> groups;
    for (const GROUP_RESOURCE* group : qAsConst(*groupCache()))
        if (group)
            groups.insert(group->id);
    QSet<QUuid> held;
    for (const GROUP_RESOURCE* group : qAsConst(*groupCache())) {
        if (!group)
            continue;
        for (const GROUP_LEAF& leaf : group->children) {
            if (!leaf.isGroup)
                held.insert(leaf.id);
            else if (!groups.contains(leaf.id))
                return;
        }
    }
    if (!groups.contains(ROOT_SIGNAL_GROUP_ID))
        return;

    QVector<SIGNAL_RESOURCE*> all;
    QVector<SIGNAL_RESOURCE*>* list = &all;
    if (!lib()->getAllSignalRes(list)) {
        qDeleteAll(all);
        return;
    }
    QVector<SIGNAL_RESOURCE*>* cache = signalCache();
    for (const SIGNAL_RESOURCE* rec : qAsConst(*cache))
        if (rec)
            held.insert(rec->id);
    for (SIGNAL_RESOURCE* rec : qAsConst(all)) {
        if (held.contains(rec->id)) {
            delete rec;
            continue;
        }
        held.insert(rec->id);
        cache->append(rec); // the library frees it with the cache
    }
}

// ---------------------------------------------------------------- the tree

QVector<CInputSignalResMgr::SIGNAL_RESOURCE*>* CInputSignalResMgr::signalCache()
{
    return m_signalResList ? m_signalResList : lib()->getSignalRes();
}

QVector<CInputSignalResMgr::GROUP_RESOURCE*>* CInputSignalResMgr::groupCache()
{
    return m_groupResList ? m_groupResList : lib()->getSignalGroupRes();
}

QTreeWidgetItem* CInputSignalResMgr::makeItem(const QString& name, const QUuid& id, bool isSignal,
                                              bool withToolTip) const
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, name);
    item->setData(0, kIdRole, QVariant::fromValue(id));
    item->setData(0, kIsSignalRole, isSignal);
    if (withToolTip)
        item->setToolTip(0, name);
    item->setIcon(0, isSignal ? m_signalIcon : m_folderIcon);
    if (!isSignal)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator); // an empty group shows it too
    return item;
}

QUuid CInputSignalResMgr::idOf(const QTreeWidgetItem* item)
{
    return item->data(0, kIdRole).value<QUuid>();
}

bool CInputSignalResMgr::isSignalItem(const QTreeWidgetItem* item)
{
    return item->data(0, kIsSignalRole).toBool();
}

QUuid CInputSignalResMgr::parentIdOf(const QTreeWidgetItem* item)
{
    return item->parent() ? idOf(item->parent()) : ROOT_SIGNAL_GROUP_ID;
}

QTreeWidgetItem* CInputSignalResMgr::itemFor(const QUuid& id)
{
    QTreeWidgetItem* current = ui->treeWidgetVideoSource->currentItem();
    if (current && idOf(current) == id)
        return current;
    return findItemById(id);
}

void CInputSignalResMgr::buildTree()
{
    // The library's look-ups walk the whole cache: one index per build.
    const QHash<QUuid, SIGNAL_RESOURCE*> signalIndex = indexById(signalCache());
    const QHash<QUuid, GROUP_RESOURCE*> groupIndex = indexById(groupCache());
    GROUP_RESOURCE* root = groupIndex.value(ROOT_SIGNAL_GROUP_ID);
    if (!root)
        return;

    QTreeWidget* tree = ui->treeWidgetVideoSource;
    // Sorting once at the end, not at every insertion.
    const bool sorting = tree->isSortingEnabled();
    tree->setSortingEnabled(false);

    // Depth first without recursion, so that a deep tree cannot exhaust the
    // stack; a group the server lists twice (or inside itself) is placed once.
    QSet<QUuid> placed{ROOT_SIGNAL_GROUP_ID};
    QSet<QUuid> placedSignals;
    QList<QPair<const GROUP_RESOURCE*, QTreeWidgetItem*>> pending{{root, nullptr}};
    QList<QTreeWidgetItem*> topLevel;
    while (!pending.isEmpty()) {
        const auto next = pending.takeLast();
        const GROUP_RESOURCE* group = next.first;
        QTreeWidgetItem* parentItem = next.second;
        QList<QPair<const GROUP_RESOURCE*, QTreeWidgetItem*>> below;
        for (const GROUP_LEAF& leaf : group->children) {
            QTreeWidgetItem* item = nullptr;
            if (leaf.isGroup) {
                const GROUP_RESOURCE* child = groupIndex.value(leaf.id);
                if (!child || placed.contains(leaf.id))
                    continue;
                placed.insert(leaf.id);
                item = makeItem(child->name, child->id, false);
                below.append({child, item});
            } else {
                const SIGNAL_RESOURCE* signal = signalIndex.value(leaf.id);
                if (!signal)
                    continue;
                placedSignals.insert(leaf.id);
                item = makeItem(signal->name, signal->id, true);
            }
            if (parentItem)
                parentItem->addChild(item);
            else
                topLevel.append(item);
        }
        // The first sub-group is taken next: depth first, in list order.
        for (int i = below.size() - 1; i >= 0; --i)
            pending.append(below.at(i));
    }
    // A signal that no group of the tree holds stands at the top.
    for (const SIGNAL_RESOURCE* signal : qAsConst(*signalCache())) {
        if (!signal || placedSignals.contains(signal->id))
            continue;
        placedSignals.insert(signal->id);
        topLevel.append(makeItem(signal->name, signal->id, true));
    }
    tree->addTopLevelItems(topLevel);
    tree->setSortingEnabled(sorting);
}

QTreeWidgetItem* CInputSignalResMgr::findItemById(QUuid id)
{
    // Top-level items in order, each followed by its descendants depth first.
    for (QTreeWidgetItemIterator it(ui->treeWidgetVideoSource); *it; ++it)
        if (idOf(*it) == id)
            return *it;
    return nullptr;
}

void CInputSignalResMgr::repaintTree()
{
    ui->treeWidgetVideoSource->viewport()->update();
}

void CInputSignalResMgr::replaceCachedGroup(const QUuid& id, const GROUP_RESOURCE& group)
{
    QVector<GROUP_RESOURCE*>* cache = groupCache();
    const int at = indexOfId(cache, id);
    if (at < 0)
        return;
    delete cache->at(at);
    (*cache)[at] = new GROUP_RESOURCE(group);
}

void CInputSignalResMgr::appendLeaf(const QUuid& groupId, const QUuid& leafId, bool isGroup)
{
    GROUP_RESOURCE* group = lib()->idGetSignalGroupRes(groupId);
    if (!group)
        return;
    GROUP_LEAF leaf;
    leaf.id = leafId;
    leaf.isGroup = isGroup ? 1 : 0;
    group->children.append(leaf);
    group->childCount += 1;
}

bool CInputSignalResMgr::removeFirstLeaf(GROUP_RESOURCE& group, const QUuid& leafId)
{
    for (int i = 0; i < group.children.size(); ++i) {
        if (group.children.at(i).id == leafId) {
            group.children.removeAt(i);
            group.childCount -= 1;
            return true;
        }
    }
    return false;
}

// --------------------------------------------------------------- dialogs

void CInputSignalResMgr::openDialog(QDialog* dialog)
{
    ++m_modalDepth;
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    connect(dialog, &QDialog::finished, this, &CInputSignalResMgr::modalEnded);
    dialog->show();
}

void CInputSignalResMgr::modalEnded()
{
    if (m_modalDepth > 0)
        --m_modalDepth;
    if (m_modalDepth == 0 && m_refreshPending)
        QMetaObject::invokeMethod(this, &CInputSignalResMgr::executeComplexOpt, Qt::QueuedConnection);
}

void CInputSignalResMgr::requestRefresh()
{
    m_refreshPending = true;
    if (m_modalDepth == 0)
        QMetaObject::invokeMethod(this, &CInputSignalResMgr::executeComplexOpt, Qt::QueuedConnection);
}

void CInputSignalResMgr::warn(const QString& text)
{
    ModalScope open(this);
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), text, QStringLiteral("是(Y)"));
}

void CInputSignalResMgr::Button_NewCreate()
{
    auto* dialog = new CSigResPropertyDlg(true, nullptr);
    // The group the new signal goes to: the current group, or the group of
    // the current signal; none at the top.
    if (QTreeWidgetItem* item = ui->treeWidgetVideoSource->currentItem()) {
        QTreeWidgetItem* group = isSignalItem(item) ? item->parent() : item;
        if (group)
            dialog->setGroup(group->text(0), idOf(group));
    }
    connect(dialog, &CSigResPropertyDlg::sendSignalResInfo, this, &CInputSignalResMgr::createNewSignalRes);
    openDialog(dialog);
}

void CInputSignalResMgr::Button_Search()
{
    // The dialog appends what the operator ticked to the page's list; the
    // page creates those signals in the current group, the tree held still
    // until the dialog has ended.
    auto* dialog = new CSearchDlg(m_searchResults, nullptr);
    connect(dialog, &CSearchDlg::notifyInfoInsertList, this, &CInputSignalResMgr::searchInfoInsertList);
    openDialog(dialog);
}

void CInputSignalResMgr::Button_NewCreateGroup()
{
    auto* dialog = new CGroupProperty(QString(), true, nullptr);
    QTreeWidgetItem* item = ui->treeWidgetVideoSource->currentItem();
    if (item && !isSignalItem(item))
        dialog->addParentGroup(item->text(0), idOf(item));
    connect(dialog, &CGroupProperty::sendGroupResInfo, this, &CInputSignalResMgr::createNewGroup);
    openDialog(dialog);
}

void CInputSignalResMgr::Button_Move()
{
    QTreeWidgetItem* item = pickedItem(QStringLiteral("移动"));
    if (!item)
        return;
    auto* dialog = new CMoveDlg(nullptr);
    dialog->initGroupTree(ui->treeWidgetVideoSource, item);
    connect(dialog, &CMoveDlg::sendNewGroupInfo, this,
            qOverload<QUuid, QUuid>(&CInputSignalResMgr::modifyGroupRes));
    openDialog(dialog);
}

void CInputSignalResMgr::Button_Edit()
{
    QTreeWidgetItem* item = pickedItem(QStringLiteral("编辑"));
    if (!item)
        return;
    const QString parentName = item->parent() ? item->parent()->text(0) : QString();
    if (isSignalItem(item)) {
        SIGNAL_RESOURCE* record = lib()->idGetSignalRes(idOf(item));
        if (!record)
            return;
        auto* dialog = new CSigResPropertyDlg(false, nullptr);
        dialog->setSignalRes(*record, parentName);
        connect(dialog, &CSigResPropertyDlg::sendEditSignalResInfo, this, &CInputSignalResMgr::modifySignalRes);
        openDialog(dialog);
        return;
    }
    auto* dialog = new CGroupProperty(item->text(0), false, nullptr);
    dialog->setParentGroupName(parentName);
    connect(dialog, &CGroupProperty::sendNewGroupName, this,
            qOverload<QString>(&CInputSignalResMgr::modifyGroupRes));
    openDialog(dialog);
}

// ------------------------------------------------------------ operations

void CInputSignalResMgr::createNewSignalRes(SIGNAL_RESOURCE signalRes, QUuid groupID)
{
    if (!lib()->signalResOpt(signalRes, groupID, OPT_ADD)) {
        warn(QStringLiteral("新建信号源失败！"));
        return;
    }
    signalCache()->append(new SIGNAL_RESOURCE(signalRes));
    appendLeaf(groupID, signalRes.id, false);

    QTreeWidgetItem* item = makeItem(signalRes.name, signalRes.id, true);
    if (groupID == ROOT_SIGNAL_GROUP_ID) {
        ui->treeWidgetVideoSource->addTopLevelItem(item);
    } else if (QTreeWidgetItem* group = findItemById(groupID)) {
        group->addChild(item);
    } else {
        delete item; // its group is not in the tree
    }
    repaintTree();
}

void CInputSignalResMgr::modifySignalRes(SIGNAL_RESOURCE signalRes)
{
    QTreeWidgetItem* item = itemFor(signalRes.id);
    const QUuid parentId = item ? parentIdOf(item) : ROOT_SIGNAL_GROUP_ID;
    if (!lib()->signalResOpt(signalRes, parentId, OPT_MODIFY)) {
        warn(QStringLiteral("修改信号源失败！"));
        return;
    }
    QVector<SIGNAL_RESOURCE*>* cache = signalCache();
    const int at = indexOfId(cache, signalRes.id);
    if (at >= 0) {
        delete cache->at(at);
        (*cache)[at] = new SIGNAL_RESOURCE(signalRes);
    }
    if (item && item->text(0) != signalRes.name)
        item->setText(0, signalRes.name);
    repaintTree();
    // The details describe the record as it is now: the shown signal is
    // shown and tested again, and its preview follows the new address.
    if (signalRes.id == m_detailsId) {
        stopPreview();
        ui->label->clear();
        showDetails(signalRes);
    }
}

void CInputSignalResMgr::modifyGroupRes(QString newGroupName)
{
    QTreeWidgetItem* item = ui->treeWidgetVideoSource->currentItem();
    if (!item || isSignalItem(item))
        return;
    GROUP_RESOURCE* cached = lib()->idGetSignalGroupRes(idOf(item));
    if (!cached)
        return;
    GROUP_RESOURCE renamed = *cached;
    renamed.name = newGroupName;
    if (!lib()->signalGroupResOpt(renamed, parentIdOf(item), OPT_MODIFY)) {
        warn(QStringLiteral("文件修改失败！"));
        return;
    }
    item->setText(0, newGroupName);
    // Looked up again: nothing above has touched the cache, but no pointer
    // is kept across a call into the library.
    if (GROUP_RESOURCE* group = lib()->idGetSignalGroupRes(renamed.id))
        group->name = newGroupName;
}

void CInputSignalResMgr::createNewGroup(GROUP_RESOURCE groupres, QUuid parentID)
{
    if (!lib()->signalGroupResOpt(groupres, parentID, OPT_ADD)) {
        warn(QStringLiteral("创建新的分组失败！"));
        return;
    }
    QTreeWidgetItem* item = makeItem(groupres.name, groupres.id, false);
    QTreeWidgetItem* current = ui->treeWidgetVideoSource->currentItem();
    if (!current || parentID == ROOT_SIGNAL_GROUP_ID) {
        ui->treeWidgetVideoSource->addTopLevelItem(item);
    } else {
        // The dialog offers only the current group as a parent.
        QTreeWidgetItem* parent = idOf(current) == parentID ? current : findItemById(parentID);
        if (parent)
            parent->addChild(item);
        else
            delete item;
    }
    repaintTree();

    groupCache()->append(new GROUP_RESOURCE(groupres));
    appendLeaf(parentID, groupres.id, true);
}

void CInputSignalResMgr::modifyGroupRes(QUuid newGroupID, QUuid newParentGroupID)
{
    QTreeWidgetItem* item = ui->treeWidgetVideoSource->currentItem();
    if (!item)
        return;
    const QUuid itemId = idOf(item);
    const bool itemIsSignal = isSignalItem(item);
    GROUP_RESOURCE* cachedTarget = lib()->idGetSignalGroupRes(newGroupID);
    if (!cachedTarget)
        return;
    const GROUP_RESOURCE target = *cachedTarget;

    // The old parent and its own parent: the null id when the item is at
    // the top, the root when its parent is.
    const QUuid oldParentId = parentIdOf(item);
    QUuid oldParentParentId;
    if (item->parent())
        oldParentParentId = parentIdOf(item->parent());
    if (oldParentId == newGroupID)
        return;
    // Looked up before anything is sent, so that no half of a move is made
    // for a group the page does not hold.
    GROUP_RESOURCE* cachedOld = lib()->idGetSignalGroupRes(oldParentId);
    if (!cachedOld)
        return;
    GROUP_RESOURCE oldParent = *cachedOld;

    GROUP_RESOURCE grown = target;
    GROUP_LEAF leaf;
    leaf.id = itemId;
    leaf.isGroup = itemIsSignal ? 0 : 1;
    grown.children.append(leaf);
    grown.childCount += 1;
    if (!lib()->signalGroupResOpt(grown, newParentGroupID, OPT_MODIFY)) {
        warn(QStringLiteral("文件移动失败！"));
        return;
    }

    GROUP_RESOURCE shrunk = oldParent;
    removeFirstLeaf(shrunk, itemId);
    if (!lib()->signalGroupResOpt(shrunk, oldParentParentId, OPT_MODIFY)) {
        // The item would stay in both groups on the server: the target goes
        // back as it was, and if that fails too the tree is reloaded to show
        // what the server holds.
        const bool undone = lib()->signalGroupResOpt(target, newParentGroupID, OPT_MODIFY);
        if (!undone)
            qCWarning(lcSignals) << "the move's first change could not be undone; reloading the tree";
        warn(QStringLiteral("文件移动失败！"));
        if (!undone)
            requestRefresh();
        return;
    }

    replaceCachedGroup(newGroupID, grown);
    replaceCachedGroup(oldParentId, shrunk);

    // The item leaves its place; its old parent is put back at the end of
    // its own parent, keeping its expander.
    const PlacingScope placing(this);
    QTreeWidget* tree = ui->treeWidgetVideoSource;
    QTreeWidgetItem* oldParentItem = item->parent();
    if (oldParentItem) {
        oldParentItem->removeChild(item);
        QTreeWidgetItem* grand = oldParentItem->parent();
        if (grand) {
            grand->removeChild(oldParentItem);
            grand->addChild(oldParentItem);
        } else {
            tree->takeTopLevelItem(tree->indexOfTopLevelItem(oldParentItem));
            tree->addTopLevelItem(oldParentItem);
        }
        oldParentItem->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    } else {
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
    }
    if (!itemIsSignal)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    if (newGroupID == ROOT_SIGNAL_GROUP_ID) {
        tree->addTopLevelItem(item);
    } else if (QTreeWidgetItem* group = findItemById(newGroupID)) {
        group->addChild(item);
    } else {
        delete item; // its new group is not in the tree
        item = nullptr;
    }
    // What was moved stays the current item, in its new place and in sight.
    if (item) {
        for (QTreeWidgetItem* above = item->parent(); above; above = above->parent())
            above->setExpanded(true);
        tree->setCurrentItem(item);
        tree->scrollToItem(item);
    } else {
        forgetCurrent();
    }
    repaintTree();
}

void CInputSignalResMgr::Button_Delete()
{
    QTreeWidgetItem* item = pickedItem(QStringLiteral("删除"));
    if (!item)
        return;
    // The question and the deletion as one: no refresh between them.
    ModalScope open(this);
    // The question names what goes.
    if (!MessageBoxes::confirm(nullptr, QStringLiteral("提示"),
                               QStringLiteral("是否删除选中文件") + QStringLiteral("\n“%1”").arg(item->text(0))))
        return;

    const QUuid parentId = parentIdOf(item);
    const QUuid itemId = idOf(item);
    const bool itemIsSignal = isSignalItem(item);
    // Id and signal flag of the records deleted on the server.
    QMap<QUuid, bool> dropped;

    if (itemIsSignal) {
        SIGNAL_RESOURCE* record = lib()->idGetSignalRes(itemId);
        if (!record)
            return;
        if (!lib()->signalResOpt(*record, parentId, OPT_DELETE)) {
            warn(QStringLiteral("操作失败！"));
            return;
        }
        dropped.insert(itemId, true);
    } else {
        if (!lib()->idGetSignalGroupRes(itemId))
            return;
        // A server may keep what a deleted group held, in no group at all:
        // its signals and sub-groups go first, each on its own.
        for (const Removal& removal : removalsOf(itemId, parentId)) {
            const bool ok = removal.group ? lib()->signalGroupResOpt(*removal.group, removal.parentId, OPT_DELETE)
                                          : lib()->signalResOpt(*removal.signal, removal.parentId, OPT_DELETE);
            if (!ok) {
                warn(QStringLiteral("操作失败！"));
                if (!dropped.isEmpty()) {
                    // Part of it is gone: the tree is read again from the server.
                    forgetCurrent();
                    requestRefresh();
                }
                return;
            }
            dropped.insert(removal.id, removal.signal != nullptr);
        }
    }

    // The item goes with everything below it.
    const PlacingScope placing(this);
    if (QTreeWidgetItem* parent = item->parent())
        parent->removeChild(item);
    else
        ui->treeWidgetVideoSource->takeTopLevelItem(ui->treeWidgetVideoSource->indexOfTopLevelItem(item));
    delete item;
    repaintTree();

    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it) {
        if (it.value())
            dropFromCache(signalCache(), it.key());
        else
            dropFromCache(groupCache(), it.key());
    }
    if (GROUP_RESOURCE* parent = lib()->idGetSignalGroupRes(parentId))
        removeFirstLeaf(*parent, itemId);

    forgetCurrent();
}

QList<CInputSignalResMgr::Removal> CInputSignalResMgr::removalsOf(const QUuid& id, const QUuid& parentId)
{
    const QHash<QUuid, SIGNAL_RESOURCE*> signalIndex = indexById(signalCache());
    const QHash<QUuid, GROUP_RESOURCE*> groupIndex = indexById(groupCache());
    QList<Removal> out;
    const GROUP_RESOURCE* group = groupIndex.value(id);
    if (!group)
        return out;

    // Depth first without recursion; what a group lists twice (or a group
    // inside itself) is deleted once. Leaves the cache lacks are not shown
    // and not sent.
    struct Open {
        const GROUP_RESOURCE* group;
        QUuid parentId;
        int next;
    };
    QList<Open> open{{group, parentId, 0}};
    QSet<QUuid> seen{id};
    while (!open.isEmpty()) {
        Open& top = open.last();
        if (top.next == top.group->children.size()) {
            Removal removal;
            removal.id = top.group->id;
            removal.parentId = top.parentId;
            removal.group = top.group;
            out.append(removal);
            open.removeLast();
            continue;
        }
        const GROUP_LEAF leaf = top.group->children.at(top.next++);
        if (seen.contains(leaf.id))
            continue;
        const QUuid holder = top.group->id;
        if (leaf.isGroup) {
            if (const GROUP_RESOURCE* child = groupIndex.value(leaf.id)) {
                seen.insert(leaf.id);
                open.append({child, holder, 0});
            }
        } else if (const SIGNAL_RESOURCE* signal = signalIndex.value(leaf.id)) {
            seen.insert(leaf.id);
            Removal removal;
            removal.id = leaf.id;
            removal.parentId = holder;
            removal.signal = signal;
            out.append(removal);
        }
    }
    return out;
}

void CInputSignalResMgr::forgetCurrent()
{
    stopPreview();
    const PlacingScope placing(this);
    ui->treeWidgetVideoSource->setCurrentItem(nullptr);
    ui->label->clear();
    ui->label_ConnectStatu->clear();
    ui->label_Name->clear();
    ui->label_Type->clear();
    m_detailsId = QUuid();
    setItemButtonsEnabled(false);
}

void CInputSignalResMgr::searchInfoInsertList()
{
    if (m_searchResults->isEmpty())
        return;
    QUuid targetId = ROOT_SIGNAL_GROUP_ID;
    QTreeWidgetItem* targetItem = nullptr;
    if (QTreeWidgetItem* current = ui->treeWidgetVideoSource->currentItem()) {
        QTreeWidgetItem* group = isSignalItem(current) ? current->parent() : current;
        if (group) {
            targetId = idOf(group);
            targetItem = group;
        }
    }

    int failures = 0;
    for (const SIGNAL_RESOURCE& found : qAsConst(*m_searchResults)) {
        auto* record = new SIGNAL_RESOURCE(found);
        if (!lib()->signalResOpt(*record, targetId, OPT_ADD)) {
            qCDebug(lcSignals).noquote() << "信号：" + record->name + "创建失败！";
            delete record;
            ++failures;
            continue;
        }
        signalCache()->append(record);
        appendLeaf(targetId, record->id, false);
        QTreeWidgetItem* item = makeItem(record->name, record->id, true, false);
        if (targetItem)
            targetItem->addChild(item);
        else
            ui->treeWidgetVideoSource->addTopLevelItem(item);
    }
    if (failures == m_searchResults->size())
        warn(QStringLiteral("操作失败！"));
    repaintTree();
    m_searchResults->clear();
}

// ------------------------------------------------- details and the preview

void CInputSignalResMgr::currentMoved()
{
    if (m_placing > 0)
        return;
    // What is highlighted is what the details show and the buttons act on.
    // The view makes an item current by itself, unhighlighted, when the
    // focus comes back to it: that one is not picked.
    QTreeWidgetItem* current = ui->treeWidgetVideoSource->currentItem();
    if (!current || !current->isSelected()) {
        setItemButtonsEnabled(false);
        return;
    }
    clickRecoveryProperty();
    SelectedItemChanged(current);
}

void CInputSignalResMgr::groupCollapsed(QTreeWidgetItem* group)
{
    // The current item folded out of sight: the group it went into is now
    // the one that shows, and the one the buttons act on.
    QTreeWidget* tree = ui->treeWidgetVideoSource;
    for (QTreeWidgetItem* at = tree->currentItem() ? tree->currentItem()->parent() : nullptr; at; at = at->parent()) {
        if (at == group) {
            tree->setCurrentItem(group);
            return;
        }
    }
}

void CInputSignalResMgr::clickRecoveryProperty()
{
    setItemButtonsEnabled(true);
}

void CInputSignalResMgr::setItemButtonsEnabled(bool enabled)
{
    ui->BTN_Edit->setEnabled(enabled);
    ui->BTN_Move->setEnabled(enabled);
    ui->BTN_Delete->setEnabled(enabled);
}

QTreeWidgetItem* CInputSignalResMgr::pickedItem(const QString& action)
{
    QTreeWidgetItem* item = ui->treeWidgetVideoSource->currentItem();
    if (item && item->isSelected())
        return item;
    // Disabled meanwhile, but pressed before that showed.
    warn(QStringLiteral("请先选择要%1的信号源或分组！").arg(action));
    return nullptr;
}

void CInputSignalResMgr::SelectedItemChanged(QTreeWidgetItem* selectedItem)
{
    if (!selectedItem || !isSignalItem(selectedItem))
        return;
    const QUuid id = idOf(selectedItem);
    // The signal the details show is not tested again; once they have been
    // cleared (after a delete) a click shows it afresh.
    if (id == m_detailsId)
        return;
    const SIGNAL_RESOURCE* record = lib()->idGetSignalRes(id);
    if (!record)
        return;
    showDetails(*record);
}

void CInputSignalResMgr::showDetails(const SIGNAL_RESOURCE& signalRes)
{
    // The picture goes with the name: another signal's is not shown under it.
    if (signalRes.id != m_detailsId) {
        stopPreview();
        ui->label->clear();
    }
    m_detailsId = signalRes.id;
    ui->label_Name->setText(signalRes.name);
    ui->label_Type->setText(lib()->getSignalType(signalRes.signalType));
    startPing(signalRes);
}

void CInputSignalResMgr::startPing(const SIGNAL_RESOURCE& signalRes)
{
    ui->label_ConnectStatu->setText(QStringLiteral("Connecting..."));
    m_pingThread->setPingTarget(signalRes, kPingTimeoutMs);
    emit m_pingThread->finished();
}

void CInputSignalResMgr::showConnectState(SIGNAL_RESOURCE signalRes, bool isValid)
{
    // A test of a signal the details no longer show (the operator has gone
    // on to another, or deleted it) neither speaks for them nor previews.
    if (signalRes.id != m_detailsId)
        return;
    m_curSignalRes = signalRes;
    ui->label->clear();
    stopPreview();
    ui->label_ConnectStatu->setText(isValid ? QStringLiteral("Success") : QStringLiteral("Error"));
    // No picture host, or a camera or audio source: no preview.
    if (signalRes.cmd[0] == 0 || signalRes.signalType >= SIGTYPE_IPC)
        return;
    auto* preview = new CGetImage1(signalRes, this);
    m_previewThread = preview;
    preview->setFps(m_settings.nFps);
    // Delivered through the client itself: a frame or link state still on
    // its way when the client is stopped goes with it, and never paints the
    // next signal's preview.
    // The frames are decoded no larger than they are drawn.
    preview->addPlace(ui->label, [this](const QWidget*) { return previewSize(); });
    connect(preview, &CGetImage1::sendImage, preview, [this](QImage& img) { updatePixmap(img); });
    connect(preview, &CGetImage1::connectState, preview, [this](bool isError) { previewState(isError); });
}

void CInputSignalResMgr::stopPreview()
{
    if (!m_previewThread)
        return;
    disconnect(m_previewThread, &CGetImage1::sendImage, nullptr, nullptr);
    disconnect(m_previewThread, &CGetImage1::connectState, nullptr, nullptr);
    delete m_previewThread;
    m_previewThread = nullptr;
}

void CInputSignalResMgr::previewState(bool isError)
{
    if (isError) {
        ui->label->clear();
        ui->label_ConnectStatu->setText(QStringLiteral("Error"));
    } else {
        ui->label_ConnectStatu->setText(QStringLiteral("Success"));
    }
}

QSize CInputSignalResMgr::previewSize() const
{
    const int h = ui->label->height();
    int w = ui->label->width();
    // Divided first, so that the width is a whole multiple of 4 or of 16.
    if (m_previewRatio == 1)
        w = h / 3 * 4;
    else if (m_previewRatio == 2)
        w = h / 9 * 16;
    if (w <= 0 || h <= 0)
        return QSize(0, 0);
    return QSize(w, h);
}

void CInputSignalResMgr::updatePixmap(QImage& img)
{
    if (img.isNull())
        return;
    const QSize size = previewSize();
    if (size.isEmpty())
        return;
    // Drawn at the screen's own pixel density, so that it stays sharp when scaled.
    const qreal dpr = ui->label->devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(img).scaled(qRound(size.width() * dpr), qRound(size.height() * dpr),
                                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(dpr);
    ui->label->setPixmap(pixmap);
}

void CInputSignalResMgr::setVideoPreviewRatio()
{
    const QObject* from = sender();
    if (from == ui->radioButton_Default)
        m_previewRatio = 0;
    else if (from == ui->radioButton_4X3)
        m_previewRatio = 1;
    else
        m_previewRatio = 2;
    if (m_previewThread)
        m_previewThread->placesChanged();
}

void CInputSignalResMgr::setPreviewnFps(SETTINGS& info)
{
    m_settings = info;
    if (m_previewThread)
        m_previewThread->setFps(info.nFps);
}
