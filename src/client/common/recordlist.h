#pragma once

#include <QVector>

// A page's own list of records from one of the library's list calls
// (getAllUserRes and its siblings), which append records made with `new`
// that the caller owns: the list frees them when refilled and when it goes.
template <typename T>
class RecordList
{
public:
    RecordList() : m_records(new QVector<T*>) {}
    ~RecordList()
    {
        clear();
        delete m_records;
    }
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    void clear()
    {
        qDeleteAll(*m_records);
        m_records->clear();
    }
    // What the list calls take: they append to the vector.
    QVector<T*>*& vector() { return m_records; }
    int size() const { return m_records->size(); }
    const QVector<T*>& records() const { return *m_records; }

private:
    QVector<T*>* m_records;
};
