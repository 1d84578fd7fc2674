#pragma once
// Keeps every thread of the views' work pool busy until release(), so that a document an editor
// has made off the main thread (or a count) waits in the queue: what the user does while a
// long text loads can be done at a known moment.
#include "Tolvi/inspector/ShownText.h"

#include <condition_variable>
#include <mutex>

namespace tolvi::test {

class HeldWorkPool {
public:
    HeldWorkPool()
    {
        QThreadPool& pool = ShownText::workPool();
        for (int i = 0; i < pool.maxThreadCount(); ++i) {
            pool.start([this] {
                std::unique_lock lock(m_mutex);
                m_released.wait(lock, [this] { return m_open; });
            });
        }
    }
    ~HeldWorkPool()
    {
        release();
        ShownText::workPool().waitForDone();
    }
    HeldWorkPool(const HeldWorkPool&) = delete;
    HeldWorkPool& operator=(const HeldWorkPool&) = delete;

    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
};

} // namespace tolvi::test
