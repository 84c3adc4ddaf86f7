#pragma once

#include <QSqlDatabase>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// What a reader keeps between its reads when it needs nothing.
struct TReadAheadNoContext {};

// Reads chunks (of rows of one kind, a Set) on a connection of its own, a copy
// of a run's connection, in a thread of its own, one request after another;
// the run takes each result in the order it asked for them, so that it can
// compare and write one chunk while the next is read.
//
// Set has a member "bool ok"; after a read that left it false the connection
// is closed and opened anew for the next request. Context is what the reads
// keep from one to the next on this connection (prepared statements, say): it
// is made once the connection is open and made anew with it, and it ends in
// the reader's thread before the connection closes.
template <class Set, class Context = TReadAheadNoContext>
class TReadAhead
{
public:
    using Read = std::function<void(const QSqlDatabase &, Context &, int, int, Set &)>;
    TReadAhead(const QString &sourceConnection, Read read)
        : m_source(sourceConnection)
        , m_read(std::move(read))
    {
    }
    ~TReadAhead()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join(); // after the read in progress, if any
    }
    TReadAhead(const TReadAhead &) = delete;
    TReadAhead &operator=(const TReadAhead &) = delete;

    // False when the connection could not be opened (nothing runs then).
    bool Start()
    {
        m_thread = std::thread([this] { run(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_started; });
        return m_opened;
    }
    void Request(int from, int to)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back({from, to});
        }
        m_wake.notify_all();
    }
    // The result of the oldest request (waits for it).
    Set Take()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_results.empty(); });
        Set set = std::move(m_results.front());
        m_results.pop_front();
        return set;
    }

private:
    void run()
    {
        const QString name = QStringLiteral("olnk5-read-ahead-%1").arg(quintptr(this), 0, 16);
        {
            QSqlDatabase connection = QSqlDatabase::cloneDatabase(m_source, name);
            const bool opened = connection.open();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_started = true;
                m_opened = opened;
            }
            m_wake.notify_all();
            {
                Context context;
                while (opened) {
                    std::pair<int, int> request;
                    {
                        std::unique_lock<std::mutex> lock(m_mutex);
                        m_wake.wait(lock, [this] { return m_stop || !m_requests.empty(); });
                        if (m_stop)
                            break; // a request not begun is not needed any more
                        request = m_requests.front();
                        m_requests.pop_front();
                    }
                    Set set;
                    if (!connection.isOpen())
                        connection.open(); // lost with an earlier read: the read fails again when it stays closed
                    m_read(connection, context, request.first, request.second, set);
                    if (!set.ok) {
                        context = Context();
                        connection.close(); // opened anew for the next request
                    }
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_results.push_back(std::move(set));
                    }
                    m_wake.notify_all();
                }
            }
            connection.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    const QString m_source;
    const Read m_read;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_started = false;
    bool m_opened = false;
    bool m_stop = false;
    std::deque<std::pair<int, int>> m_requests;
    std::deque<Set> m_results;
};
