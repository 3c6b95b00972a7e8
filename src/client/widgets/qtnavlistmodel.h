#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

// The content of a navigation list: groups with their items, and the rows
// now shown (every group, and the items of the groups not collapsed). Loaded
// from an XML file or from "label|parent|collapse|info" strings; each load
// replaces everything.
class QtNavListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // One group (level 1) or item (level 2). The model owns every node.
    struct TreeNode
    {
        QString label;
        int level = 1;
        bool collapse = false;
        // Closes a block of rows: a separator is drawn under it.
        bool last = false;
        QString info;
        QList<TreeNode*> children;
    };

    // One shown row.
    struct ListNode
    {
        QString label;
        TreeNode* treeNode = nullptr;
    };

    // A content file larger than this is refused unread.
    static constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

    explicit QtNavListModel(QObject* parent = nullptr);
    ~QtNavListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The XML content itself, as readData takes it from the file; false
    // (nothing changed) when it does not parse.
    bool loadXml(const QByteArray& xml);

public slots:
    // False, with the content unchanged, when the file cannot be opened or
    // parsed.
    bool readData(const QString& xmlFileName);
    // False, with the content unchanged, for an empty list.
    bool setItems(const QStringList& listItem);
    // Shows or hides the items of the group at index.
    void collapse(const QModelIndex& index);

private:
    void replaceTree(QList<TreeNode*> groups);
    void rebuildVisible();
    static void deleteTree(QList<TreeNode*>& groups);

    QList<TreeNode*> m_tree;
    QList<ListNode> m_visible;
};

Q_DECLARE_METATYPE(QtNavListModel::TreeNode*)
