// The self-painted kit on one sheet: no page of the console places these
// widgets, so this is where they are seen. Each in the states that tell it
// apart; the navigation list from its XML fixture.

#include "shots.h"

#include "tessafoldmanage.h"
#include "widgets/qtcolorprogressbar.h"
#include "widgets/qtgaugeprogress.h"
#include "widgets/qtnavbutton.h"
#include "widgets/qtnavlistview.h"
#include "widgets/qtnavtreeview.h"
#include "widgets/qtroundprogressbar.h"
#include "widgets/qtstateprogressbar.h"
#include "widgets/qtwaitprogressbar.h"
#include "widgets/qtzoomcirclewait.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <memory>

using Shots::shoot;

namespace {

// A widget with its caption under it.
QWidget* captioned(QWidget* widget, const QString& caption)
{
    // The widget is added with stretch 1 and the label with none, so any height the box gains goes
    // to the widget while the caption keeps its own. The 2 px margins here are the ones the tree's
    // placement further down counts on.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(2, 2, 2, 2);
    column->addWidget(widget, 1);
    auto* label = new QLabel(caption);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    return box;
}

// setLayout hands the layout to the new box, so each section builder returns one widget that the
// sheet's grid can place.
QGroupBox* group(const QString& title, QLayout* layout)
{
    auto* box = new QGroupBox(title);
    box->setLayout(layout);
    return box;
}

// Delivers a synthetic Enter event straight to the widget, so it takes its hovered state without a
// real cursor. sendEvent is synchronous, which is why the event can live on the stack.
void sendEnter(QWidget* widget)
{
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(widget, &enter);
}

// Four round bars, each fixed at 120×120. The first keeps all of its defaults, and each later one
// changes style, colours, range or label in turn.
QGroupBox* roundBars()
{
    auto* row = new QHBoxLayout;
    auto add = [row](QtRoundProgressBar* bar, const QString& caption) {
        bar->setFixedSize(120, 120);
        row->addWidget(captioned(bar, caption));
    };
    add(new QtRoundProgressBar, QStringLiteral("环形 25%"));

    auto* pie = new QtRoundProgressBar;
    pie->setBarStyle(QtRoundProgressBar::PieStyle);
    // Colours keyed at positions 0 and 1, the two ends of the fill.
    pie->setValueColors({{0, QColor(0x00, 0xBB, 0x9E)}, {1, QColor(0xD6, 0x4D, 0x54)}});
    pie->setValue(70);
    add(pie, QStringLiteral("饼形 渐变"));

    auto* arc = new QtRoundProgressBar;
    arc->setBarStyle(QtRoundProgressBar::ArcStyle);
    arc->setOutlineWidth(8);
    arc->setValueWidth(8);
    // With a range of 50 to 100 and a value of 75, the value sits at (75 − 50) / (100 − 50) = 0.5
    // of the range. The label uses the %v format with no decimals.
    arc->setRange(50, 100);
    arc->setValue(75);
    arc->setLabelFormat(QStringLiteral("%v"));
    arc->setDecimals(0);
    add(arc, QStringLiteral("弧形 %v"));

    auto* empty = new QtRoundProgressBar;
    // Minimum equals maximum, so max − min is zero. This is the degenerate range the shot is meant
    // to show.
    empty->setRange(5, 5);
    add(empty, QStringLiteral("空范围"));
    // The trailing stretch keeps the bars packed to the left when the group is wider than the row.
    row->addStretch();
    return group(QStringLiteral("QtRoundProgressBar"), row);
}

QGroupBox* waitIndicators()
{
    auto* row = new QHBoxLayout;
    // Styles are passed as plain ints, 0 to 8 inclusive, which makes nine spinners, each captioned
    // with its number. Comparing against the enum names picks out the two styles that get a
    // foreground colour.
    for (int style = 0; style <= 8; ++style) {
        auto* spinner = new QtWaitProgressBar(style);
        spinner->setFixedSize(64, 64);
        if (style == QtWaitProgressBar::CrossLinesStyle || style == QtWaitProgressBar::YinYangStyle)
            spinner->setForeground(QColor(0x18, 0xBD, 0x9B));
        row->addWidget(captioned(spinner, QString::number(style)));
    }
    auto* zoom = new QtZoomCircleWait;
    zoom->setFixedSize(64, 64);
    zoom->setColor(QColor(0x85, 0x99, 0xD8));
    zoom->setBounce(true);
    zoom->setMinRadius(10);
    row->addWidget(captioned(zoom, QStringLiteral("缩放")));
    row->addStretch();
    return group(QStringLiteral("QtWaitProgressBar / QtZoomCircleWait"), row);
}

// Widgets appended to hovered get Enter events from the caller once the sheet is shown. Here that
// is the indicator gauge, the one whose caption mentions hover.
QGroupBox* gauges(QList<QWidget*>& hovered)
{
    auto* row = new QHBoxLayout;
    auto add = [row](QtGaugeProgress* gauge, const QString& caption) {
        gauge->setFixedSize(150, 150);
        row->addWidget(captioned(gauge, caption));
    };
    add(new QtGaugeProgress, QStringLiteral("圆点指针 40"));

    auto* indicator = new QtGaugeProgress;
    indicator->setPointerStyle(QtGaugeProgress::IndicatorPointer);
    indicator->setStartAngle(45);
    indicator->setEndAngle(45);
    indicator->setValue(65);
    indicator->setShowValue(true);
    add(indicator, QStringLiteral("指示指针 鼠标悬停"));
    hovered.append(indicator);

    auto* needle = new QtGaugeProgress;
    needle->setPointerStyle(QtGaugeProgress::NeedlePointer);
    needle->setStartAngle(30);
    needle->setEndAngle(30);
    needle->setProgressColor(QColor(0x00, 0xBB, 0x9E));
    needle->setValue(80);
    add(needle, QStringLiteral("针形指针"));

    auto* triangle = new QtGaugeProgress;
    triangle->setPointerStyle(QtGaugeProgress::TrianglePointer);
    triangle->setValue(25);
    add(triangle, QStringLiteral("三角指针"));

    auto* text = new QtGaugeProgress;
    // Pointer hidden and value shown, so only the number is drawn.
    text->setShowPointer(false);
    text->setShowValue(true);
    text->setValue(58);
    add(text, QStringLiteral("仅数值"));
    row->addStretch();
    return group(QStringLiteral("QtGaugeProgress"), row);
}

QGroupBox* barProgress()
{
    auto* grid = new QGridLayout;
    // Each bar goes in column 0 at a fixed 420 px width and the given height, with its caption in
    // column 1. The setFixedSize call here overrides any fixed width the bar was given before add.
    auto add = [grid](int row, QWidget* bar, int height, const QString& caption) {
        bar->setFixedSize(420, height);
        grid->addWidget(bar, row, 0);
        grid->addWidget(new QLabel(caption), row, 1);
    };
    auto* solid = new QtColorProgressBar(QtColorProgressBar::SolidKind);
    solid->setValue(30);
    solid->setTipColor(QColor(0xE6, 0xE6, 0xE6));
    add(0, solid, 26, QStringLiteral("纯色 提示在右"));

    auto* gradient = new QtColorProgressBar(QtColorProgressBar::GradientKind);
    gradient->setGradientStops({{0, QColor(0x18, 0xBD, 0x9B)}, {1, QColor(0x85, 0x99, 0xD8)}});
    gradient->setTipPosition(QtColorProgressBar::TipInside);
    gradient->setTextColor(Qt::white);
    gradient->setValue(62);
    add(1, gradient, 26, QStringLiteral("渐变 提示在内"));

    auto* striped = new QtColorProgressBar(QtColorProgressBar::StripedKind);
    striped->setTipPosition(QtColorProgressBar::TipAbove);
    striped->setStripes(8, 6, 4);
    striped->setTipColor(QColor(0xE6, 0xE6, 0xE6));
    striped->setDecimals(1);
    striped->setValue(45.5);
    add(2, striped, 48, QStringLiteral("斜条纹 提示在上"));

    // setValue is never called, so the shot shows this striped bar at its initial value.
    auto* zero = new QtColorProgressBar(QtColorProgressBar::StripedKind);
    zero->setTipPosition(QtColorProgressBar::TipAbove);
    zero->setTipColor(QColor(0xE6, 0xE6, 0xE6));
    add(3, zero, 48, QStringLiteral("条纹 数值 0"));

    auto* narrow = new QtColorProgressBar(QtColorProgressBar::SolidKind);
    // Not lasting on its own: add's setFixedSize(420, 26) replaces this width, which is why 200×26
    // is set again after add.
    narrow->setFixedWidth(200);
    narrow->setValue(88);
    add(4, narrow, 26, QStringLiteral("窄条 提示压在条尾"));
    narrow->setFixedSize(200, 26);

    auto* steps = new QtStateProgressBar;
    // Five top texts against three bottom texts, with value 3, so the two lists differ in length.
    steps->setTopTexts({QStringLiteral("提交"), QStringLiteral("审核"), QStringLiteral("配置"),
                        QStringLiteral("下发"), QStringLiteral("完成")});
    steps->setBottomTexts({QStringLiteral("09:00"), QStringLiteral("09:20"), QStringLiteral("10:05")});
    steps->setValue(3);
    add(5, steps, 110, QStringLiteral("步骤 上下文字"));

    auto* checks = new QtStateProgressBar;
    // Maximum 4 and value 2 put the current step halfway through the steps.
    checks->setMaximum(4);
    checks->setTipText(QStringLiteral("进行中"));
    checks->setShowCheckMarks(true);
    checks->setValue(2);
    add(6, checks, 90, QStringLiteral("步骤 勾号 提示"));

    // Left entirely at its defaults.
    auto* pending = new QtStateProgressBar;
    add(7, pending, 50, QStringLiteral("步骤 数值 0"));
    grid->setColumnStretch(2, 1);
    return group(QStringLiteral("QtColorProgressBar / QtStateProgressBar"), grid);
}

// A 16×16 transparent pixmap with an antialiased 12 px disc inset 2 px on each side. Each nav
// button gets three of these, one per state colour.
QPixmap swatch(const QColor& colour)
{
    QPixmap icon(16, 16);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(2, 2, 12, 12));
    return icon;
}

QGroupBox* navigation(QList<QWidget*>& hovered)
{
    auto* row = new QHBoxLayout;

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    // The loop bound of 4 matches the array's four entries. The literals are decoded as UTF-8.
    const char* texts[] = {"设备管理", "信号源管理", "用户管理", "系统设置"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QtNavButton;
        button->setText(QString::fromUtf8(texts[i]));
        button->setFixedSize(170, 40);
        button->setPaddingLeft(36);
        button->setShowTriangle(true);
        button->setNormalIcon(swatch(QColor(0x64, 0x64, 0x64)));
        button->setHoverIcon(swatch(Qt::white));
        button->setCheckedIcon(swatch(QColor(0x00, 0xBB, 0x9E)));
        // Each index shows a different state: 1 is checked, 2 is hovered later by the caller, and
        // 3 gets a gradient background with no line.
        if (i == 1)
            button->setChecked(true);
        if (i == 2)
            hovered.append(button);
        if (i == 3) {
            // The gradient runs from x 0 to 170, the button's fixed width, so its two colours span
            // exactly the button.
            QLinearGradient brush(0, 0, 170, 0);
            brush.setColorAt(0, QColor(0xE6, 0xE6, 0xE6));
            brush.setColorAt(1, QColor(0x85, 0x99, 0xD8));
            button->setNormalBackBrush(brush);
            button->setShowLine(false);
        }
        buttons->addWidget(button);
    }
    // A fifth, separate button with centred text, its line at the bottom and its triangle at the
    // top, shown checked.
    auto* top = new QtNavButton;
    top->setText(QStringLiteral("线在下"));
    top->setFixedSize(170, 40);
    top->setTextAlign(Qt::AlignHCenter);
    top->setPadding(5);
    top->setLinePosition(QtNavButton::EdgeBottom);
    top->setLineSpace(3);
    top->setLineWidth(3);
    top->setChecked(true);
    top->setShowTriangle(true);
    top->setTrianglePosition(QtNavButton::EdgeTop);
    // A 12 px gap sets it apart from the column of four.
    buttons->addSpacing(12);
    buttons->addWidget(top);
    buttons->addStretch();
    // The layout goes into a plain widget because captioned takes a widget.
    auto* buttonBox = new QWidget;
    buttonBox->setLayout(buttons);
    row->addWidget(captioned(buttonBox, QStringLiteral("QtNavButton")));

    auto* fromXml = new QtNavListView;
    fromXml->setFixedSize(230, 330);
    // The XML comes from a macro that has to expand to a string literal, since QStringLiteral
    // accepts only literals.
    fromXml->readData(QStringLiteral(VELMORANT_KIT_NAVLIST));
    fromXml->setCurrentIndex(fromXml->model()->index(2, 0));
    row->addWidget(captioned(fromXml, QStringLiteral("QtNavListView (XML)")));

    auto* fromStrings = new QtNavListView;
    fromStrings->setFixedSize(230, 330);
    fromStrings->setIconStyle(QtNavListView::TriangleIcon);
    // Each entry has four |-separated fields, and the second names another entry's first field.
    // For example, 拼接墙一 and 拼接墙二 refer to 主控, and 坐席一 to 坐席. The last field is a number, empty, or
    // letters as in abcdef.
    fromStrings->setData({QStringLiteral("主控||0|5"), QStringLiteral("拼接墙一|主控|0|"),
                          QStringLiteral("拼接墙二|主控|0|12"), QStringLiteral("坐席||1|"),
                          QStringLiteral("坐席一|坐席|0|"), QStringLiteral("告警||0|abcdef")});
    fromStrings->setCurrentIndex(fromStrings->model()->index(1, 0));
    row->addWidget(captioned(fromStrings, QStringLiteral("QtNavListView (字符串)")));

    auto* tree = new QtNavTreeView;
    tree->setFixedSize(260, 330);
    tree->addItem(QStringLiteral("控制中心"), nullptr);
    tree->addItem(QStringLiteral("分会场"), nullptr);
    tree->addItem(QStringLiteral("控制中心"), QStringLiteral("大屏一"));
    tree->addItem(QStringLiteral("控制中心"), QStringLiteral("大屏二"));
    tree->addItem(QStringLiteral("大屏一"), QStringLiteral("窗口 1"));
    tree->addItem(QStringLiteral("大屏一"), QStringLiteral("窗口 2"));
    tree->addItem(QStringLiteral("分会场"), QStringLiteral("投影"));
    // Info values of three kinds: a single digit, a four-digit number and a text.
    tree->setItemInfo(QStringLiteral("大屏一"), QStringLiteral("2"));
    tree->setItemInfo(QStringLiteral("分会场"), QStringLiteral("1000"));
    tree->setItemInfo(QStringLiteral("窗口 2"), QStringLiteral("离线告警"));
    // Row 0 at the top level is expanded, then its first child is expanded, and its second child
    // is made current.
    const QModelIndex centre = tree->itemModel()->index(0, 0);
    tree->expand(centre);
    tree->expand(tree->itemModel()->index(0, 0, centre));
    tree->setCurrentIndex(tree->itemModel()->index(1, 0, centre));
    // The row colour starts 10 px left of the tree's position in its
    // parent: placed 10 px in, as a layout's margin would, it runs from the
    // tree's left edge.
    auto* treeBox = new QWidget;
    auto* treeMargin = new QHBoxLayout(treeBox);
    treeMargin->setContentsMargins(8, 0, 0, 0); // and 2 of the caption box
    treeMargin->addWidget(tree);
    row->addWidget(captioned(treeBox, QStringLiteral("QtNavTreeView")));
    row->addStretch();
    return group(QStringLiteral("导航控件"), row);
}

} // namespace

// Every widget built above ends up owned by the stack dialog through the layouts, so all of them
// go when the body returns after the shot.
VELMORANT_SHOTS(kit, 15, Shots::WindowShots)
{
    QDialog sheet;
    sheet.setWindowTitle(QStringLiteral("自绘控件"));
    // Gives the kit the console's style sheet, so the widgets are seen as the console would style
    // them.
    sheet.setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    sheet.setFont(QFont(QStringLiteral("微软雅黑"), 10));
    // Filled by gauges and navigation: one gauge and one nav button.
    QList<QWidget*> hovered;
    auto* grid = new QGridLayout(&sheet);
    grid->addWidget(roundBars(), 0, 0);
    grid->addWidget(waitIndicators(), 1, 0);
    grid->addWidget(gauges(hovered), 2, 0);
    // The bar section spans rows 0 to 2 in column 1, and the navigation row below spans both
    // columns.
    grid->addWidget(barProgress(), 0, 1, 3, 1);
    grid->addWidget(navigation(hovered), 3, 0, 1, 2);
    // Shown before any Enter event is sent or any shot taken, so the widgets already have their
    // laid-out sizes.
    sheet.show();
    // The mouse over a gauge and a button, as an operator would have it;
    // the gauge's ring thickens a step per pass.
    for (int pass = 0; pass < 3; ++pass) {
        for (QWidget* w : qAsConst(hovered))
            sendEnter(w);
        // Three passes of 260 ms each, about 780 ms in all, before the shot.
        Shots::settle(260);
    }
    shoot(&sheet, QStringLiteral("kit"));
}
