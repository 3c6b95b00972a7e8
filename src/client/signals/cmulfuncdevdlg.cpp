/*
 * A dialog that creates or edits one multifunction device record from the list it is given: its
 * name, address, type and channel count, and for "音频输出" a table with one row per channel giving a
 * name and a channel number. Editing the count grows or shrinks the table, and m_removedRows keeps
 * the cells of removed rows so that raising the count again brings them back. initMDevInfo
 * switches to editing and fills the fields from the list. BtnOk checks the input, packs the
 * channel rows with ChannelBlock::write into the record's ext, and emits newMDeviceResInfo or
 * editMDeviceResInfo depending on m_isNew.
 */
#include "signals/cmulfuncdevdlg.h"

#include "common/channelblock.h"
#include "common/logging.h"
#include "common/recordtitle.h"
#include "common/typedname.h"
#include "tessafoldmanage.h"
#include "ui_mulfuncdev.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"
#include "widgets/myintvalidator.h"

#include <QHeaderView>

#include <cstring>

using namespace ClientLib;

namespace {

const QString kAudioOutput = QStringLiteral("音频输出");

// The address field holds 20 bytes and readers expect a NUL among them.
constexpr int kMaxAddressBytes = int(sizeof(MDEV_RESOURCE::ip)) - 1;

QTableWidgetItem* centred(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

void warn(const QString& text)
{
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), text, QStringLiteral("是(Y)"));
}

} // namespace

CMulFuncDevDlg::CMulFuncDevDlg(QVector<MDEV_RESOURCE*>*& mdevList, QWidget* parent)
    : QDialog(parent), ui(new Ui::MulFuncDev), m_mdevList(mdevList)
{
    ui->setupUi(this);
    DialogConventions::apply(this, ui->pushButton_OK, ui->pushButton_Cancel);
    ui->lineEdit_Channel->setValidator(new MyIntValidator(0, 2, this));
    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CMulFuncDevDlg::BtnOk);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &CMulFuncDevDlg::BtnCancel);
    connect(ui->comboBox, &QComboBox::currentTextChanged, this, &CMulFuncDevDlg::devTypeChange);
    connect(ui->lineEdit_Channel, &QLineEdit::textEdited, this, &CMulFuncDevDlg::listInsertChannel);
}

CMulFuncDevDlg::~CMulFuncDevDlg()
{
    delete ui;
}

bool CMulFuncDevDlg::isAudioOutput() const
{
    return ui->comboBox->currentText() == kAudioOutput;
}

void CMulFuncDevDlg::devTypeChange(QString text)
{
    ui->tableWidget->setVisible(text == kAudioOutput);
    // The typed count is applied again, so switching to audio output builds the rows it asks for;
    // for any other type listInsertChannel returns before it touches the table.
    listInsertChannel(ui->lineEdit_Channel->text());
}

void CMulFuncDevDlg::insertChannelRow(int r)
{
    QTableWidget* table = ui->tableWidget;
    table->insertRow(r);
    // Rows are numbered from zero, so the first row shows "#0"; the number cell is enabled but
    // cannot be edited or selected.
    QTableWidgetItem* number = centred(QStringLiteral("#%1").arg(r));
    number->setFlags(Qt::ItemIsEnabled);
    table->setItem(r, 0, number);
    // take() removes the remembered cells of this row, or returns an empty pair when there are
    // none, so a row is restored at most once.
    const QPair<QString, QString> kept = m_removedRows.take(r);
    table->setItem(r, 1, centred(kept.first));
    // A null number means nothing was remembered, and the cell stays without an item, which
    // channelsFilled counts as empty.
    if (!kept.second.isNull())
        table->setItem(r, 2, centred(kept.second));
}

void CMulFuncDevDlg::removeLastChannelRow()
{
    QTableWidget* table = ui->tableWidget;
    const int r = table->rowCount() - 1;
    const QTableWidgetItem* name = table->item(r, 1);
    const QTableWidgetItem* number = table->item(r, 2);
    // Cells without an item are remembered as null strings.
    m_removedRows.insert(r, {name ? name->text() : QString(), number ? number->text() : QString()});
    table->removeRow(r);
}

void CMulFuncDevDlg::listInsertChannel(QString chnCount)
{
    if (chnCount.isEmpty())
        return;
    // Text that is not a number gives 0 and empties the table; an empty field returns above and
    // keeps the rows.
    const int n = chnCount.toInt();
    if (!isAudioOutput())
        return;
    QTableWidget* table = ui->tableWidget;
    // Example: with 3 rows and a typed 1, rows 2 and 1 are removed and remembered; typing 3 again
    // restores them with their cells.
    while (table->rowCount() > n)
        removeLastChannelRow();
    for (int r = table->rowCount(); r < n; ++r)
        insertChannelRow(r);
    table->viewport()->update();
}

bool CMulFuncDevDlg::initMDevInfo(QUuid id)
{
    m_isNew = false;
    m_id = id;
    const MDEV_RESOURCE* found = nullptr;
    // The first record with the id is used.
    for (const MDEV_RESOURCE* rec : qAsConst(*m_mdevList)) {
        if (rec->id == id) {
            found = rec;
            break;
        }
    }
    if (!found) {
        warn(QStringLiteral("设备不存在！"));
        close();
        return false;
    }
    const MDEV_RESOURCE& rec = *found;
    // qstrnlen stops at the end of the field, so an address that fills all of its bytes is still
    // read within it.
    const QString address = QString::fromUtf8(rec.ip, int(qstrnlen(rec.ip, sizeof rec.ip)));
    qCDebug(lcSignals) << "initMDevInfo" << address << rec.name << rec.channelCount << rec.extLen;

    setWindowTitle(RecordTitle::of(QStringLiteral("多功能设备"), rec.name));
    ui->lineEdit_Name->setText(rec.name);
    ui->lineEdit_IP->setText(address);
    // A stored count may be above what can be typed: it is shown whole, so
    // that OK keeps every channel unless the operator types another count.
    const QString count = QString::number(rec.channelCount);
    if (count.size() > ui->lineEdit_Channel->maxLength())
        ui->lineEdit_Channel->setMaxLength(count.size());
    ui->lineEdit_Channel->setText(count);
    // Any other type hides the table through devTypeChange.
    ui->comboBox->setCurrentText(TessafoldManage::getInstance()->getMDevType(rec.mdevType));

    // Only audio-output records with channels fill the table.
    if (rec.mdevType == MDEV_AUDIO_OUT && rec.channelCount > 0) {
        // The block is read within extLen only; channels it does not hold
        // get empty rows, which OK then asks to be filled.
        const ChannelBlock::Reading reading = ChannelBlock::read(
            reinterpret_cast<const char*>(rec.ext), rec.ext ? rec.extLen : 0, rec.channelCount);
        if (!reading.complete)
            qCWarning(lcSignals) << "device" << rec.id << "holds" << reading.entries.size() << "of"
                                 << rec.channelCount << "channels in" << rec.extLen << "bytes";
        QTableWidget* table = ui->tableWidget;
        for (int i = 0; i < rec.channelCount; ++i) {
            insertChannelRow(i);
            if (i >= reading.entries.size())
                continue;
            const ChannelBlock::Entry& entry = reading.entries.at(i);
            qCDebug(lcSignals) << "name:" << entry.name << "namelength:" << entry.name.toUtf8().size()
                               << "chn:" << entry.channel;
            // insertChannelRow always puts an item in column 1, so this item exists.
            table->item(i, 1)->setText(entry.name);
            table->setItem(i, 2, centred(QString::number(entry.channel)));
        }
    }
    ui->tableWidget->viewport()->update();
    return true;
}

bool CMulFuncDevDlg::channelsFilled(int count) const
{
    const QTableWidget* table = ui->tableWidget;
    // A cell of blanks alone is as empty as an untouched one.
    auto filled = [table](int row, int column) {
        const QTableWidgetItem* item = table->item(row, column);
        return item && !TypedName::stored(item->text()).isEmpty();
    };
    // Every row up to the larger of count and the row count must have both cells filled. Example:
    // count 3 with only 2 rows fails at row 2.
    for (int row = 0; row < qMax(count, table->rowCount()); ++row)
        if (row >= table->rowCount() || !filled(row, 1) || !filled(row, 2))
            return false;
    return true;
}

void CMulFuncDevDlg::BtnOk()
{
    // A cell that is still being edited counts with its typed text.
    DialogConventions::commitOpenEditor(ui->tableWidget);
    const QString address = ui->lineEdit_IP->text();
    // Names are stored without the blanks around them; a name of blanks
    // alone is no name.
    const QString name = TypedName::stored(ui->lineEdit_Name->text());
    const QString countText = ui->lineEdit_Channel->text();
    const QString typeText = ui->comboBox->currentText();
    const int count = countText.toInt();
    const bool audio = typeText == kAudioOutput;

    // The channel table is checked only when the type is audio output.
    if (address.isEmpty() || name.isEmpty() || countText.isEmpty() || (audio && !channelsFilled(count))) {
        warn(QStringLiteral("输入不能为空！"));
        return;
    }
    const QByteArray addressBytes = address.toUtf8();
    // Example: an address of 20 UTF-8 bytes is refused and one of 19 is accepted.
    if (addressBytes.size() > kMaxAddressBytes) {
        warn(QStringLiteral("设备IP过长！"));
        return;
    }

    MDEV_RESOURCE rec;
    rec.length = 0;
    // A new record gets a fresh id, and an edited one keeps the id it was loaded with.
    rec.id = m_isNew ? QUuid::createUuid() : m_id;
    rec.name = name;
    rec.kind = RES_MDEV;
    // Copies exactly the UTF-8 bytes, which the check above limits to kMaxAddressBytes.
    std::memcpy(rec.ip, addressBytes.constData(), size_t(addressBytes.size()));
    rec.mdevType = quint8(TessafoldManage::getInstance()->mdevTypeParse(typeText));
    rec.channelCount = quint8(count);
    if (rec.mdevType == MDEV_AUDIO_OUT && count > 0) {
        qCDebug(lcSignals) << "添加音频通道" << count;
        QVector<ChannelBlock::Entry> entries;
        for (int row = 0; row < count; ++row) {
            ChannelBlock::Entry entry;
            // Each of the first count rows has both cells, which channelsFilled checked above.
            entry.name = TypedName::stored(ui->tableWidget->item(row, 1)->text());
            entry.channel = ui->tableWidget->item(row, 2)->text().toInt();
            qCDebug(lcSignals) << "index" << row << "chn:" << entry.channel
                               << "nameLength:" << entry.name.toUtf8().size() << "name:" << entry.name;
            entries.append(entry);
        }
        rec.setExt(ChannelBlock::write(entries));
    }

    if (m_isNew)
        emit newMDeviceResInfo(rec);
    else
        emit editMDeviceResInfo(rec);
    close();
}

void CMulFuncDevDlg::BtnCancel()
{
    close();
}
