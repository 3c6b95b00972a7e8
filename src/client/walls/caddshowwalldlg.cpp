/*
 * Collects a new wall's name, type, row and column counts and unit size, at a cell position fixed
 * by the constructor's row and col, and emits the finished WALL_RESOURCE through sendAddWallRes.
 * Validators restrict what the count and size fields accept while typing; Button_OK still checks
 * the name and both counts before building the record, while Cancel only closes.
 */
#include "walls/caddshowwalldlg.h"
#include "ui_caddshowwalldlg.h"

#include "common/typedname.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

using namespace ClientLib;

namespace {

// Upper bound for rows and columns, used in the OK check and its message alike.
constexpr int kMaxCount = 32;

// Whole numbers without leading zeros: 1 to 32, 1 to 4096, 1 to 2160.
const QString kCountPattern = QStringLiteral("^(3[0-2]|[12][0-9]|[1-9])$");
// "4096" matches 409[0-6] and "4097" matches no branch; "0512" fails because no branch begins with
// 0.
const QString kWidthPattern = QStringLiteral(
    "^([1-9]\\d{0,2}|100[0-9]|10[1-9][0-9]|1[1-9][0-9]{2}|200[0-9]|20[1-9][0-9]|2[1-9][0-9]{2}"
    "|300[0-9]|30[1-9][0-9]|3[1-9][0-9]{2}|400[0-9]|40[1-8][0-9]|409[0-6])$");
// 2160 has its own branch; 2161 fails because 21[0-5][0-9] stops at 2159.
const QString kHeightPattern = QStringLiteral("^([1-9]\\d{0,2}|1[0-9]{3}|20[0-9]{2}|21[0-5][0-9]|2160)$");

QValidator* validator(const QString& pattern, QObject* parent)
{
    // The validator is parented to the dialog, so Qt frees it together with the dialog.
    return new QRegularExpressionValidator(QRegularExpression(pattern), parent);
}

} // namespace

CAddShowWallDlg::CAddShowWallDlg(qint16 row, qint16 col, QWidget* parent)
    : QDialog(parent), ui(new Ui::CAddShowWallDlg)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("属性"));
    DialogConventions::apply(this, ui->BTN_Ok, ui->BTN_Cancel);
    connect(ui->BTN_Ok, &QPushButton::clicked, this, &CAddShowWallDlg::Button_OK);
    connect(ui->BTN_Cancel, &QPushButton::clicked, this, &CAddShowWallDlg::Button_Cancel);

    ui->lineEdit_width->setText(QStringLiteral("1920"));
    ui->lineEdit_height->setText(QStringLiteral("1080"));
    // The position comes from the caller and cannot be edited: x shows the column, y the row.
    ui->lineEdit_x->setText(QString::number(col));
    ui->lineEdit_y->setText(QString::number(row));
    ui->lineEdit_Rows->setText(QStringLiteral("1"));
    ui->lineEdit_Columns->setText(QStringLiteral("1"));
    ui->lineEdit_x->setEnabled(false);
    ui->lineEdit_y->setEnabled(false);

    // A regular expression validator still lets empty or partly typed text stay in a field, which
    // is why Button_OK checks the counts again.
    ui->lineEdit_Rows->setValidator(validator(kCountPattern, this));
    ui->lineEdit_Columns->setValidator(validator(kCountPattern, this));
    ui->lineEdit_width->setValidator(validator(kWidthPattern, this));
    ui->lineEdit_height->setValidator(validator(kHeightPattern, this));
}

CAddShowWallDlg::~CAddShowWallDlg()
{
    delete ui;
}

void CAddShowWallDlg::Button_OK()
{
    // Stored without the blanks around it; a name of blanks alone is no name.
    const QString name = TypedName::stored(ui->lineEdit_Name->text());
    if (name.isEmpty()) {
        MessageBoxes::warning(nullptr, QStringLiteral("警告"), QStringLiteral("名称不能为空！"),
                              QStringLiteral("确定"));
        return;
    }
    // A wall of no row or column has no cell to place an output in, and
    // the display wall page could never apply it.
    const struct {
        QLineEdit* edit;
        QString field;
    } counts[] = {{ui->lineEdit_Rows, QStringLiteral("行数")}, {ui->lineEdit_Columns, QStringLiteral("列数")}};
    for (const auto& count : counts) {
        bool number = false;
        // toInt fails on empty text, so an emptied field gets the same message as an out-of-range
        // value.
        const int value = count.edit->text().toInt(&number);
        if (!number || value < 1 || value > kMaxCount) {
            MessageBoxes::warning(nullptr, QStringLiteral("警告"),
                                  QStringLiteral("%1必须为1-%2！").arg(count.field).arg(kMaxCount),
                                  QStringLiteral("确定"));
            // Focus goes back to the field that was refused, and no record is emitted.
            count.edit->setFocus();
            return;
        }
    }
    // Unit sizes left empty count as 0.
    WALL_RESOURCE res;
    res.length = 0;
    res.id = QUuid::createUuid();
    res.name = name;
    res.kind = RES_WALL;
    // Every new wall goes under the root wall group.
    res.parentId = ROOT_WALL_GROUP_ID;
    res.geometry.posRow = quint8(ui->lineEdit_y->text().toInt());
    res.geometry.posCol = quint8(ui->lineEdit_x->text().toInt());
    res.geometry.rows = quint8(ui->lineEdit_Rows->text().toInt());
    res.geometry.cols = quint8(ui->lineEdit_Columns->text().toInt());
    res.geometry.unitWidth = quint16(ui->lineEdit_width->text().toInt());
    res.geometry.unitHeight = quint16(ui->lineEdit_height->text().toInt());
    res.geometry.reserved = 0;
    // Any type text other than the wall entry is stored as WALL_TYPE_SEAT.
    res.wallType = ui->comboBox->currentText() == QStringLiteral("显示墙") ? WALL_TYPE_WALL : WALL_TYPE_SEAT;
    // Every cell all zero: no output is assigned yet.
    res.nodes = QVector<NODE>(res.geometry.rows * res.geometry.cols);
    res.nodeCount = res.nodes.size();
    // Emitted before close, so the receiver gets the record while the dialog still exists.
    emit sendAddWallRes(res);
    close();
}

void CAddShowWallDlg::Button_Cancel()
{
    close();
}
