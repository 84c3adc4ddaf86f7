/*
 * Helpers for the benchmarks: resident memory read from Linux's /proc, a background sampler of its
 * peak, and a median of timings.
 */
#pragma once

// Memory and median helpers the benchmarks share.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace bench {

inline qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    // The second field of statm is the count of resident pages, so it is multiplied by the page
    // size; 0 when the file cannot be read.
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The highest resident size of the process while it runs (sampled every 5 ms).
class PeakSampler
{
public:
    PeakSampler()
        : m_base(residentBytes())
        , m_peak(m_base)
        , m_thread([this] {
            while (!m_stop) {
                const qint64 now = residentBytes();
                if (now > m_peak)
                    m_peak = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~PeakSampler()
    {
        m_stop = true;
        m_thread.join();
    }
    qint64 growth() const { return m_peak - m_base; }

private:
    qint64 m_base;
    std::atomic<qint64> m_peak;
    std::atomic<bool> m_stop{false};
    // Declared last so that the thread starts only after the base, the peak and the stop flag are
    // initialised.
    std::thread m_thread;
};

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    // Example: {3, 1, 2, 4} sorts to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5; an empty list gives
    // 0.
    return v.isEmpty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

} // namespace bench
