/*
 * Creates its model and delegate as its own children but attaches them only on the first load, so
 * the list stays empty until readData or setData runs. A double-click on a row reaches the model's
 * collapse. The colour and flag setters only store values that the delegate reads at paint time;
 * they request no repaint.
 */
#include "widgets/qtnavlistview.h"

#include "widgets/qtnavlistdelegate.h"
#include "widgets/qtnavlistmodel.h"

QtNavListView::QtNavListView(QWidget* parent)
    : QListView(parent), m_model(new QtNavListModel(this)), m_delegate(new QtNavListDelegate(this))
{
    // Rows show the hover state.
    setAttribute(Qt::WA_MouseTracking);
    connect(this, &QAbstractItemView::doubleClicked, m_model, &QtNavListModel::collapse);
}

bool QtNavListView::readData(const QString& xmlFileName)
{
    const bool loaded = m_model->readData(xmlFileName);
    // Runs even when the load failed, so a failed first load still attaches and shows the model's
    // empty content.
    install();
    return loaded;
}

bool QtNavListView::setData(const QStringList& listItem)
{
    const bool loaded = m_model->setItems(listItem);
    install();
    return loaded;
}

void QtNavListView::install()
{
    // The check keeps the same model and delegate attached across later loads; the model's own
    // reset notifications update the rows.
    if (model() != m_model)
        setModel(m_model);
    if (itemDelegate() != m_delegate)
        setItemDelegate(m_delegate);
}

void QtNavListView::setInfoVisible(bool visible) { m_infoVisible = visible; }
void QtNavListView::setLineVisible(bool visible) { m_lineVisible = visible; }
void QtNavListView::setIconBgcVisible(bool visible) { m_iconBgcVisible = visible; }
void QtNavListView::setIconStyle(IconStyle style) { m_iconStyle = style; }
void QtNavListView::setLineColor(const QColor& color) { m_lineColor = color; }

void QtNavListView::setBackColor(const QColor& normalColor, const QColor& selectedColor,
                                 const QColor& hoverColor)
{
    m_normalBackColor = normalColor;
    m_selectedBackColor = selectedColor;
    m_hoverBackColor = hoverColor;
}

void QtNavListView::setTextColor(const QColor& normalColor, const QColor& selectedColor,
                                 const QColor& hoverColor)
{
    m_normalTextColor = normalColor;
    m_selectedTextColor = selectedColor;
    m_hoverTextColor = hoverColor;
}
