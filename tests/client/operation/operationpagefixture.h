#pragma once

// The operation screen against the simulated installation of the demo seed:
// the data server in the test's own address block (no configurable devices
// or cameras, which answer discovery on fixed ports other tests use), the wall
// controllers and preview nodes, a logged-in library, and a page shown and
// refreshed once.

#include "operation/coptinterface.h"
#include "tessafoldmanage.h"

#include "messageboxrecorder.h"

#include "simaddress.h"
#include "simdataserver.h"
#include "siminstallation.h"
#include "simpreviewnode.h"
#include "simwallcontroller.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

class OperationPageFixture
{
protected:
    static TessafoldManage* lib() { return TessafoldManage::getInstance(); }

    // initTestCase: `adjust` may change the seed before the nodes start.
    void startInstallation(const std::function<void(QJsonObject&)>& adjust = {})
    {
        QVERIFY(m_work.isValid());
        m_previousDir = QDir::currentPath();
        QDir::setCurrent(m_work.path()); // the settings dialog writes "systemset.init"

        QString error;
        QVERIFY2(SimInstallation::readSeedFile(QStringLiteral(VELMORANT_DEMO_SEED), &m_seed, &error),
                 qPrintable(error));
        m_seed.insert(QStringLiteral("dataServer"),
                      QJsonObject{{"address", SimAddress::nodeText(1)}, {"port", 8200}});
        m_seed.remove(QStringLiteral("devices"));
        m_seed.remove(QStringLiteral("cameras"));
        if (adjust)
            adjust(m_seed);
        m_installation = std::make_unique<SimInstallation>();
        QVERIFY2(m_installation->load(m_seed, &error), qPrintable(error));
        QVERIFY2(m_installation->start(&error), qPrintable(error));
        // The nodes share one thread with the data server and the controllers:
        // pictures drawn once and asked for once a second keep it free to answer.
        for (SimPreviewNode* node : m_installation->previewNodes())
            node->setFramePool(2);
        m_server = m_installation->dataServer();
        m_commandWallWindows = commandWallController()->windows();

        m_admin.id = QUuid("{6f1c1a52-3b0e-4c1e-9d7a-1b2c3d4e5f60}");
        m_admin.name = QStringLiteral("admin");
        m_admin.password = QStringLiteral("demo1234");
        m_admin.level = ClientLib::USER_LEVEL_SYSADMIN;
    }

    // init: the demo's resources and windows, logged in, logs and boxes fresh.
    void resetInstallation()
    {
        loadResources(demoResources());
        commandWallController()->setWindows(m_commandWallWindows);
        commandWallController()->clearFaults();
        for (SimWallController* controller : m_installation->wallControllers())
            controller->clearRequests();
        if (!lib()->m_connected) {
            QVERIFY(lib()->connectTcpServer(SimAddress::nodeText(1), 8200));
            QVERIFY(lib()->userLogin(QStringLiteral("admin"), QStringLiteral("demo1234")));
        }
        m_server->clearRequests();
        m_boxes = std::make_unique<MessageBoxRecorder>();
    }

    // cleanup
    void dropPage()
    {
        m_page.reset();
        m_boxes.reset();
    }

    // cleanupTestCase
    void stopInstallation()
    {
        lib()->userLoginOut();
        lib()->closeConnection();
        m_installation.reset();
        QDir::setCurrent(m_previousDir);
    }

    // Replaces the server's resources (the users stay).
    void loadResources(const QJsonObject& resources)
    {
        QString error;
        QVERIFY2(m_server->store()->load(resources, &error), qPrintable(error));
    }
    QJsonObject demoResources() const { return m_seed.value(QStringLiteral("resources")).toObject(); }
    // The demo resources with one list (signals, devices, audioRoutes...) replaced.
    QJsonObject demoResourcesWith(const QString& list, const QJsonArray& entries) const
    {
        QJsonObject r = demoResources();
        r.insert(list, entries);
        return r;
    }

    // A page after initResources, shown and refreshed once.
    void showPage()
    {
        m_page = std::make_unique<COptInterface>();
        m_page->resize(1366, 700);
        ClientLib::USER_RESOURE* user = &m_admin;
        SETTINGS settings;
        settings.nFps = 1;
        m_page->initResources(user, settings);
        const int before = m_server->requestCount(SimDataServer::EnumRes);
        m_page->show();
        waitForRefresh(before);
    }

    void waitForRefresh(int listsBefore)
    {
        // The probe and the five lists, however slowly the server answers.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(SimDataServer::EnumRes), listsBefore + 6, 30000);
        QCoreApplication::processEvents();
    }

    SimWallController* commandWallController() const { return m_installation->wallControllers().at(1); }

    QTemporaryDir m_work;
    QString m_previousDir;
    QJsonObject m_seed;
    std::unique_ptr<SimInstallation> m_installation;
    SimDataServer* m_server = nullptr;
    QList<QByteArray> m_commandWallWindows;
    std::unique_ptr<MessageBoxRecorder> m_boxes;
    std::unique_ptr<COptInterface> m_page;
    ClientLib::USER_RESOURE m_admin;
};
