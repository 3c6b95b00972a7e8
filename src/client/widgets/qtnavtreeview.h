#pragma once

#include <QColor>
#include <QMap>
#include <QTreeView>

class QStandardItem;
class QStandardItemModel;
class QtNavTreeDelegate;

// A dark, header-less, read-only navigation tree: full-width state colours,
// a plus or minus sign before items with children and a badge for every
// item whose text has an info.
class QtNavTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit QtNavTreeView(QWidget* parent = nullptr);

    QStandardItemModel* itemModel() const { return m_model; }

    // Appends an item with text under parent, or at the top when parent is
    // null.
    void addItem(const QString& text, QStandardItem* parent);
    // Appends an item with text under every item, at any depth, whose text
    // is parentText; nothing when none is.
    void addItem(const QString& parentText, const QString& text);

    // The badge text of every item with this text.
    void setItemInfo(const QString& text, const QString& info);
    QString itemInfo(const QModelIndex& index) const;

    QColor normalBackColor() const { return m_normalBackColor; }
    QColor hoverBackColor() const { return m_hoverBackColor; }
    QColor selectedBackColor() const { return m_selectedBackColor; }
    QColor normalTextColor() const { return m_normalTextColor; }
    QColor hoverTextColor() const { return m_hoverTextColor; }
    QColor selectedTextColor() const { return m_selectedTextColor; }

private:
    QStandardItemModel* m_model;
    const QColor m_normalBackColor{QStringLiteral("#31495A")};
    const QColor m_hoverBackColor{QStringLiteral("#77D8C4")};
    const QColor m_selectedBackColor{QStringLiteral("#18BD9B")};
    const QColor m_normalTextColor{QStringLiteral("#F0F0F0")};
    const QColor m_hoverTextColor{QStringLiteral("#000000")};
    const QColor m_selectedTextColor{QStringLiteral("#F0F0F0")};
    QMap<QString, QString> m_infoMap;
    QtNavTreeDelegate* m_delegate;
};
