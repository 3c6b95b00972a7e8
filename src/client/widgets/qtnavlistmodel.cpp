/*
 * Keeps the navigation content as a heap tree of group and item TreeNodes in m_tree, plus the
 * shown rows as a flat m_visible list rebuilt from it. readData reads a bounded file and hands the
 * bytes to loadXml. loadXml and setItems both build a fresh group list for replaceTree, which
 * frees the old tree inside a model reset. collapse toggles one group and announces the rows its
 * items occupy. The TreeNode pointers given out under Qt::UserRole are freed by the next load or
 * by the destructor.
 */
#include "widgets/qtnavlistmodel.h"

#include "common/logging.h"

#include <QDomDocument>
#include <QFile>

QtNavListModel::QtNavListModel(QObject* parent) : QAbstractListModel(parent)
{
    // Registers the pointer type under this name, so QVariant and queued signal connections can
    // carry it by name.
    qRegisterMetaType<QtNavListModel::TreeNode*>("QtNavListModel::TreeNode *");
}

QtNavListModel::~QtNavListModel()
{
    deleteTree(m_tree);
}

int QtNavListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_visible.size();
}

QVariant QtNavListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return QVariant();
    const ListNode& row = m_visible.at(index.row());
    if (role == Qt::DisplayRole)
        return row.label;
    if (role == Qt::UserRole)
        return QVariant::fromValue(row.treeNode);
    return QVariant();
}

bool QtNavListModel::readData(const QString& xmlFileName)
{
    QFile file(xmlFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(lcWidgets) << "导航列表文件打不开:" << xmlFileName << file.errorString();
        return false;
    }
    if (file.size() > kMaxFileSize) {
        qCWarning(lcWidgets) << "导航列表文件过大:" << xmlFileName << file.size() << "字节";
        return false;
    }
    // A file that grew since its size was read is still read no further.
    const QByteArray xml = file.read(kMaxFileSize + 1);
    if (xml.size() > kMaxFileSize) {
        qCWarning(lcWidgets) << "导航列表文件过大:" << xmlFileName;
        return false;
    }
    if (!loadXml(xml)) {
        qCWarning(lcWidgets) << "导航列表文件不是可读的 XML:" << xmlFileName;
        return false;
    }
    return true;
}

bool QtNavListModel::loadXml(const QByteArray& xml)
{
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    // A parse failure returns before the tree is touched, so the previous content stays.
    if (!document.setContent(xml, &error, &line, &column)) {
        qCWarning(lcWidgets) << "导航列表 XML 解析失败:" << error << "行" << line << "列" << column;
        return false;
    }
    QList<TreeNode*> groups;
    // Groups are the element children of a layout element under the root. With no such element the
    // loop finds none, and the content becomes empty while loadXml still returns true.
    const QDomElement layout = document.documentElement().firstChildElement(QStringLiteral("layout"));
    // Elements only: a comment between groups is no group.
    for (QDomElement g = layout.firstChildElement(); !g.isNull(); g = g.nextSiblingElement()) {
        auto* group = new TreeNode;
        group->label = g.attribute(QStringLiteral("label"));
        group->level = 1;
        // A missing or non-numeric attribute reads as 0, so the group starts expanded.
        group->collapse = g.attribute(QStringLiteral("collapse")).toInt() != 0;
        group->info = g.attribute(QStringLiteral("info"));
        // Any child element is an item whatever its tag; elements nested deeper are not read.
        for (QDomElement i = g.firstChildElement(); !i.isNull(); i = i.nextSiblingElement()) {
            auto* item = new TreeNode;
            item->label = i.attribute(QStringLiteral("label"));
            item->level = 2;
            item->info = i.attribute(QStringLiteral("info"));
            group->children.append(item);
        }
        groups.append(group);
    }
    replaceTree(groups);
    return true;
}

bool QtNavListModel::setItems(const QStringList& listItem)
{
    if (listItem.isEmpty())
        return false;
    QList<QStringList> entries;
    entries.reserve(listItem.size());
    for (const QString& line : listItem) {
        // Keeping empty parts makes "Home||0|" four fields with an empty parent; lines with fewer
        // than four fields are dropped, and extra fields are ignored.
        const QStringList parts = line.split(QLatin1Char('|'), Qt::KeepEmptyParts);
        if (parts.size() >= 4)
            entries.append(parts);
    }
    QList<TreeNode*> groups;
    // For example, "A||1|" and "x|A|0|3" give a collapsed group A holding item x with info 3. An
    // item's collapse field is never read, and an item whose parent names no group is dropped.
    for (const QStringList& parts : qAsConst(entries)) {
        if (!parts.at(1).isEmpty())
            continue;
        auto* group = new TreeNode;
        group->label = parts.at(0);
        group->level = 1;
        group->collapse = parts.at(2).toInt() != 0;
        group->info = parts.at(3);
        // Every group gets nodes of its own, also when groups share a label.
        // A string without parent is a group, never an item.
        for (const QStringList& child : qAsConst(entries)) {
            if (child.at(1).isEmpty() || child.at(1) != group->label)
                continue;
            auto* item = new TreeNode;
            item->label = child.at(0);
            item->level = 2;
            item->info = child.at(3);
            group->children.append(item);
        }
        groups.append(group);
    }
    replaceTree(groups);
    return true;
}

void QtNavListModel::collapse(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return;
    const int row = index.row();
    TreeNode* node = m_visible.at(row).treeNode;
    // Only groups have children, so a double-click on an item row changes nothing.
    if (node->children.isEmpty())
        return;
    // A group's shown items sit right below it: a group at row 2 with 3 items covers rows 3 to 5.
    const int n = node->children.size();
    if (node->collapse) {
        beginInsertRows(QModelIndex(), row + 1, row + n);
        // The flag and the rows change between begin and end, as Qt's row notifications require.
        node->collapse = false;
        rebuildVisible();
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), row + 1, row + n);
        node->collapse = true;
        rebuildVisible();
        endRemoveRows();
    }
}

void QtNavListModel::replaceTree(QList<TreeNode*> groups)
{
    beginResetModel();
    deleteTree(m_tree);
    m_tree = groups;
    rebuildVisible();
    endResetModel();
}

void QtNavListModel::rebuildVisible()
{
    m_visible.clear();
    for (TreeNode* group : qAsConst(m_tree)) {
        m_visible.append({group->label, group});
        if (group->collapse)
            continue;
        for (TreeNode* item : qAsConst(group->children)) {
            item->last = false;
            m_visible.append({item->label, item});
        }
        // For an expanded group with no items, the last row is the group itself, which then gets
        // last set.
        m_visible.last().treeNode->last = true;
    }
}

// Frees two levels, the depth both loaders build, and empties the list so it holds no freed
// pointers.
void QtNavListModel::deleteTree(QList<TreeNode*>& groups)
{
    for (TreeNode* group : qAsConst(groups))
        qDeleteAll(group->children);
    qDeleteAll(groups);
    groups.clear();
}
