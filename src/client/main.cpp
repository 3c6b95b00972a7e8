// Velmorant: shows the login dialog and runs the event loop until the main
// window's exit, or until the last visible window closes. The command line
// goes to the application object only; no option is read.

#include "platform/heapmemory.h"
#include "shell/clogindlg.h"
#include "shell/fontaliases.h"
#include "shell/startup.h"
#include "tessafoldmanage.h"
#include "widgets/tooltipwrap.h"
#include "widgets/wheelguard.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    HeapMemory::limitArenas();
    Startup::prepare();
    FontAliases::install();
    QApplication app(argc, argv);
    Startup::translate();
    WheelGuard::install();
    ToolTipWrap::install();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/logo.png")));
    Startup::logPlatform();

    // Building the dialog brings the library, and with it the style sheet, into being.
    CLoginDlg login;
    login.setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    login.show();
    return app.exec();
}
