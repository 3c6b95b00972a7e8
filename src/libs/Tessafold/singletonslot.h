#pragma once

#include <QAtomicPointer>
#include <QCoreApplication>
#include <QMutex>

// Holder of one of the library's process-wide objects. get() builds it on
// first use: a lock-free test first, then a second test under a mutex, so
// that concurrent first calls share one construction. The object belongs to
// the application's thread whichever thread asked first, and goes before the
// application object does (its sockets need it); the owner's static
// collector only catches a process that never had one.
template <typename T>
class SingletonSlot
{
public:
    // make() constructs; `exported` (the class's public pointer) is set once
    // it exists; destroy() is run as the application's post routine and must
    // delete what take() returns.
    T* get(T* (*make)(), void (*destroy)(), T*& exported)
    {
        T* instance = m_slot.loadAcquire();
        if (instance)
            return instance;
        QMutexLocker lock(&m_creation);
        instance = m_slot.loadAcquire();
        if (!instance) {
            instance = make();
            if (QCoreApplication* app = QCoreApplication::instance())
                instance->moveToThread(app->thread());
            exported = instance;
            m_slot.storeRelease(instance);
            qAddPostRoutine(destroy);
        }
        return instance;
    }

    // Forgets the instance and hands it over for deletion.
    T* take() { return m_slot.fetchAndStoreOrdered(nullptr); }

private:
    QAtomicPointer<T> m_slot;
    QMutex m_creation;
};
