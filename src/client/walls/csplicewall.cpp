/*
 * Keeps a display wall as a grid of labels, each paired in m_cells with a heap-held cell record
 * that the grid owns and frees in destroyAllLabel. setRowCount and setColumnCount empty the grid,
 * so resetNodes or setNodes must follow to make cells again. A dropped node text assigns a device
 * output to the cell under the pointer and takes it off every other cell. The right-click menu
 * acts on the cell pressed last, marking it master or clearing outputs. Cell geometry comes from
 * the widget size, so a resize places every label again.
 */
#include "walls/csplicewall.h"

#include "common/logging.h"
#include "common/nodetext.h"
#include "widgets/customlabel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>

using ClientLib::NODE;

namespace {

QString addressOf(const NODE& node)
{
    // The address ends at its first NUL, or at the array's end when it fills the array.
    return QString::fromUtf8(node.ip, int(qstrnlen(node.ip, sizeof node.ip)));
}

void clearOutput(NODE& node)
{
    std::memset(node.ip, 0, sizeof node.ip);
    // The same channel value resetNodes gives a new empty cell.
    node.channel = 255;
}

} // namespace

CSpliceWall::CSpliceWall(QWidget* parent) : QWidget(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::All, QPalette::Window, Qt::lightGray);
    setPalette(pal);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    m_menu = new QMenu(this);
    connect(m_menu->addAction(tr("设置主控")), &QAction::triggered, this, &CSpliceWall::setMasterControl);
    connect(m_menu->addAction(tr("清除")), &QAction::triggered, this, &CSpliceWall::setClear);
    connect(m_menu->addAction(tr("清除所有")), &QAction::triggered, this, &CSpliceWall::setClearAll);
}

CSpliceWall::~CSpliceWall()
{
    destroyAllLabel();
    delete m_menu;
}

void CSpliceWall::setRowCount(const QString& text)
{
    // toInt yields 0 for a non-number and qMax turns a negative count into 0, so "abc" and "-2"
    // both give 0 rows.
    m_rows = qMax(0, text.toInt());
    update();
    destroyAllLabel();
}

void CSpliceWall::setColumnCount(const QString& text)
{
    m_cols = qMax(0, text.toInt());
    update();
    destroyAllLabel();
}

void CSpliceWall::resetNodes()
{
    QVector<NODE> nodes;
    // With no row or no column there is no cell to lay out (and nothing to
    // divide the widget by).
    if (m_rows > 0 && m_cols > 0) {
        // With 2 rows and 3 columns this makes 3 × 4 = 12 records; with height 200, row index 2 is
        // placed at y = 4 + 2 + 2 × 97 = 200, just past the widget's bottom edge.
        nodes.reserve((m_rows + 1) * (m_cols + 1));
        for (int r = 0; r <= m_rows; ++r) {
            for (int c = 0; c <= m_cols; ++c) {
                NODE node;
                node.channel = 255;
                node.row = quint8(r);
                node.col = quint8(c);
                nodes.append(node);
            }
        }
    }
    setNodes(nodes);
}

void CSpliceWall::setNodes(QVector<NODE> nodes)
{
    // Old cells go first even when the new list is empty, and no cell is made while either count
    // is 0, whatever the records say.
    destroyAllLabel();
    if (m_rows <= 0 || m_cols <= 0)
        return;
    for (const NODE& node : qAsConst(nodes))
        addCell(node);
}

QVector<NODE*> CSpliceWall::getNodes()
{
    QVector<NODE*> out;
    // The order follows the map's label-pointer keys; the records stay the grid's and are freed by
    // destroyAllLabel.
    out.reserve(m_cells.size());
    for (NODE* node : qAsConst(m_cells))
        out.append(node);
    return out;
}

void CSpliceWall::destroyAllLabel()
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        delete it.key();
        delete it.value();
    }
    // Emptying the map keeps a later call from freeing the same labels and records again.
    m_cells.clear();
}

QString CSpliceWall::cellText(const NODE& node)
{
    const QString prefix = node.master ? QStringLiteral("主控") : QString();
    const QString ip = addressOf(node);
    const QString body = ip.isEmpty() ? QString() : NodeText::make(ip, node.channel);
    if (prefix.isEmpty() && body.isEmpty())
        return QString();
    return prefix + QLatin1Char('\n') + body;
}

void CSpliceWall::relabel(CustomLabel* label, const NODE& node)
{
    const QString text = cellText(node);
    label->setText(text);
    // The label's m_text is kept equal to its shown text.
    label->m_text = text;
}

void CSpliceWall::addCell(const NODE& node)
{
    auto* label = new CustomLabel(cellText(node), this);
    // The record is copied to the heap and owned through the map until destroyAllLabel.
    m_cells.insert(label, new NODE(node));
    placeCell(label, node.row, node.col);
}

bool CSpliceWall::cellAt(const QPoint& pos, int* row, int* col) const
{
    if (m_rows <= 0 || m_cols <= 0)
        return false;
    const int bandHeight = height() / m_rows;
    // Integer bands: with width 301 and 3 columns each band is 100 wide, so x = 300 gives column
    // 3, which is past the last column and returns false.
    const int bandWidth = width() / m_cols;
    if (bandHeight <= 0 || bandWidth <= 0 || pos.x() < 0 || pos.y() < 0)
        return false;
    const int r = pos.y() / bandHeight;
    const int c = pos.x() / bandWidth;
    if (r >= m_rows || c >= m_cols)
        return false;
    *row = r;
    *col = c;
    return true;
}

void CSpliceWall::placeCell(CustomLabel* label, int row, int col)
{
    if (m_rows <= 0 || m_cols <= 0)
        return;
    // Two pixels between cells and at the edges, under the grid lines.
    const float w = float(double(width() - 2 * m_cols - 2) / m_cols);
    // With width 200 and 3 columns, w = (200 − 6 − 2) / 3 = 64, so column 2 starts at x = 4 + 2 +
    // 128 = 134 and ends at 198, leaving 2 pixels at the right.
    const float h = float(double(height() - 2 * m_rows - 2) / m_rows);
    const int x = int(2 * col + 2 + col * w);
    const int y = int(2 * row + 2 + row * h);
    label->setGeometry(x, y, int(w), int(h));
    label->show();
}

void CSpliceWall::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // Reset on each right click, so after a click on no cell the menu's per-cell actions match
        // no cell.
        m_pressedRow = -1;
        m_pressedCol = -1;
        int row = -1;
        int col = -1;
        // With no cell at all there is nothing the menu could act on.
        if (m_rows > 0 && m_cols > 0) {
            if (cellAt(event->pos(), &row, &col)) {
                m_pressedRow = row;
                m_pressedCol = col;
            }
            // exec blocks until the menu closes; the chosen action's slot runs while it is open,
            // using the pressed cell just stored.
            m_menu->exec(event->globalPos());
        }
    }
    QWidget::mousePressEvent(event);
}

void CSpliceWall::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawRect(0, 0, width(), height());
    if (m_rows > 0 && m_cols > 0) {
        const float rowStep = float(height()) / m_rows;
        const float colStep = float(width()) / m_cols;
        for (int i = 1; i < m_rows; ++i)
            painter.drawLine(QPointF(0, i * rowStep), QPointF(width(), i * rowStep));
        for (int i = 1; i < m_cols; ++i)
            painter.drawLine(QPointF(i * colStep, 0), QPointF(i * colStep, height()));
    }
    painter.end();
    QWidget::paintEvent(event);
}

void CSpliceWall::resizeEvent(QResizeEvent* event)
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        placeCell(it.key(), it.value()->row, it.value()->col);
    QWidget::resizeEvent(event);
}

void CSpliceWall::dragEnterEvent(QDragEnterEvent* event)
{
    // Only text can be parsed as a node, so other drags are refused before the drop.
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void CSpliceWall::dropEvent(QDropEvent* event)
{
    QString ip;
    int channel = 0;
    if (!NodeText::parse(event->mimeData()->text(), &ip, &channel)) {
        qCDebug(lcWalls) << "拖入的文字不是设备输出，忽略";
        event->ignore();
        return;
    }
    if (m_cells.isEmpty()) {
        event->ignore();
        return;
    }
    int row = -1;
    int col = -1;
    // When the drop misses every cell, the loop below still clears the output from any cell
    // holding it and the drop is accepted, which takes that output off the wall.
    const bool onCell = cellAt(event->pos(), &row, &col);
    const QByteArray address = ip.toUtf8(); // at most 15 bytes: fits with its NUL
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        NODE& node = *it.value();
        // The target cell is tested first, so a drop on the cell already holding the output keeps
        // it there.
        if (onCell && node.row == row && node.col == col) {
            std::memset(node.ip, 0, sizeof node.ip);
            std::memcpy(node.ip, address.constData(), size_t(address.size()));
            node.channel = quint8(channel);
        } else if (addressOf(node) == ip && node.channel == channel) {
            // One output feeds at most one cell.
            clearOutput(node);
        }
    }
    // Any cell may have lost the output, so all are relabelled, not only the target.
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        relabel(it.key(), *it.value());
    event->acceptProposedAction();
}

void CSpliceWall::setMasterControl()
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        NODE& node = *it.value();
        // Every other cell loses its mark, so at most one cell is master; with no pressed cell, no
        // cell is.
        node.master = (node.row == m_pressedRow && node.col == m_pressedCol) ? 1 : 0;
        relabel(it.key(), node);
    }
}

void CSpliceWall::setClear()
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        NODE& node = *it.value();
        if (node.row == m_pressedRow && node.col == m_pressedCol) {
            // Only the output is cleared; a master mark stays and the cell still reads "主控".
            clearOutput(node);
            relabel(it.key(), node);
        }
    }
}

void CSpliceWall::setClearAll()
{
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        // The master mark is kept here too.
        clearOutput(*it.value());
        relabel(it.key(), *it.value());
    }
}
