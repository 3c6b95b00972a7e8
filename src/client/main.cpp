#include "shell/fontaliases.h"
#include "tessafoldmanage.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char** argv)
{
    FontAliases::install();
    QApplication app(argc, argv);
    TessafoldManage* lib = TessafoldManage::getInstance();
    qDebug() << "style sheet:" << lib->m_styleSheet.size() << "characters";
    return 0;
}
