/*
 * Takes the readings on a thread of its own, paced by a one-shot timer that is restarted after
 * each reading. The thread's event loop drives the timer; the destructor ends the loop and joins
 * the thread.
 */
#include "desktop/Status/StatusReader.h"

#include <QTimer>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Helper/DBHelper.h"
#include "core/Database/Main/DB.h"

CStatusReader::CStatusReader(Sources sources, QObject* parent) : QThread(parent), m_Sources(std::move(sources)) {
    // A queued signal copies its arguments, which needs the type registered.
    qRegisterMetaType<StatusReading>();
    setObjectName(QStringLiteral("StatusReader"));
}

CStatusReader::~CStatusReader() {
    quit();
    wait();
}

StatusReading CStatusReader::ReadOnce() {
    StatusReading reading;
    auto snapshot = std::make_shared<StatusSnapshot>();
    CDB* db = CDB::GetDB(false);
    CDBHelper* helper = CDBHelper::GetDB(false);
    // The null snapshot tells run to emit nothing and try again after the pause.
    if (!db || !helper) return reading;
    snapshot->Fill(*db, *helper);
    snapshot->FillPlayers(m_Sources.devices ? m_Sources.devices() : nullptr);
    reading.serviceStatus = m_Sources.serviceStatus ? m_Sources.serviceStatus() : 0;
    reading.snapshot = std::move(snapshot);
    return reading;
}

void CStatusReader::run() {
    {
        // Created here so that the timer belongs to this thread.
        QTimer timer;
        timer.setSingleShot(true);
        // A coarse timer may fire up to 5 % early; the pause after a reading is a floor.
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, [this, &timer] {
            StatusReading reading = ReadOnce();
            if (reading.snapshot) emit Read(std::move(reading));
            timer.start(kRefreshMs);
        });
        timer.start(kFirstRefreshMs);
        exec();
    }
    CDB::ReleaseDB(false);
    CDBHelper::ReleaseDB(false);
    CDBConfig::ReleaseDB(false);
}
