#include "users/cnewedit.h"

#include "common/logging.h"
#include "common/typedname.h"
#include "ui_cnewedit.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

CNewEdit::CNewEdit(QWidget* parent) : QDialog(parent), ui(new Ui::UserDlg)
{
    ui->setupUi(this);
    connect(ui->pushButton_OK, &QPushButton::clicked, this, &CNewEdit::BtnOk);
    connect(ui->pushButton_Cancel, &QPushButton::clicked, this, &CNewEdit::BtnCancel);
    DialogConventions::apply(this, ui->pushButton_OK, ui->pushButton_Cancel);
    // A new user starts with the least rights: a name and Return must not
    // make a system administrator.
    ui->comboBox->setCurrentIndex(ClientLib::USER_LEVEL_USER);
}

CNewEdit::~CNewEdit()
{
    delete ui;
}

void CNewEdit::setUserInfo(bool isNew, ClientLib::USER_RESOURE user)
{
    m_isNew = isNew;
    m_userRes = user;
    m_ownName = isNew ? QString() : user.name;
    if (!isNew) {
        ui->lineEdit_UserName->setText(user.name);
        ui->comboBox->setCurrentIndex(user.level);
    }
}

void CNewEdit::setTakenNames(const QStringList& names)
{
    m_takenNames = names;
}

// Names that read the same in the user list: blanks around them and the
// letter case do not tell users apart.
bool CNewEdit::nameTaken(const QString& name) const
{
    if (!m_isNew && TypedName::same(name, m_ownName, Qt::CaseInsensitive))
        return false;
    for (const QString& taken : m_takenNames)
        if (TypedName::same(name, taken, Qt::CaseInsensitive))
            return true;
    return false;
}

void CNewEdit::BtnOk()
{
    // Stored without the blanks around it, as it is typed at login and as
    // the name checks below compare it.
    const QString name = TypedName::stored(ui->lineEdit_UserName->text());
    if (name.isEmpty()) {
        MessageBoxes::warning(nullptr, QStringLiteral("警告"), QStringLiteral("名称不能为空！"),
                              QStringLiteral("确定"));
        return;
    }
    m_userRes.name = name;
    const QString lower = name.toLower();
    if (lower == QLatin1String("admin") || lower == QLatin1String("administrator") || nameTaken(name)) {
        MessageBoxes::warning(nullptr, QStringLiteral("错误提示"), QStringLiteral("账户已存在！"),
                              QStringLiteral("确定"));
        return;
    }
    // An edit opens with an empty password field: only a typed new password
    // replaces the old one, so that changing a level cannot blank it.
    const QString typed = ui->lineEdit_Password->text();
    if (m_isNew || (ui->checkBox->isChecked() && !typed.isEmpty()))
        m_userRes.password = typed;
    // A stored level the box has no item for stays as it was.
    if (ui->comboBox->currentIndex() >= 0)
        m_userRes.level = ui->comboBox->currentIndex();
    if (m_isNew) {
        m_userRes.id = QUuid::createUuid();
        qCDebug(lcUsers) << "new user" << m_userRes.name << m_userRes.id << "level" << m_userRes.level;
        emit NewUserResInfo(m_userRes);
    } else {
        qCDebug(lcUsers) << "edited user" << m_userRes.name << m_userRes.id << "level" << m_userRes.level;
        emit EditUserResInfo(m_userRes);
    }
    close();
}

void CNewEdit::BtnCancel()
{
    close();
}
