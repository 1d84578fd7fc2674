#pragma once
// Keeps every thread of the views' work pool busy while it lives, so that the document an editor
// makes off the main thread waits: what the user does while a long text loads happens then.
#include "Tolvi/inspector/ShownText.h"

#include <QSemaphore>

namespace tolvi::test {

class HeldWorkPool {
public:
    HeldWorkPool()
    {
        for (int i = 0; i < ShownText::workPool().maxThreadCount(); ++i)
            ShownText::workPool().start([this] { m_released.acquire(); });
    }
    ~HeldWorkPool()
    {
        m_released.release(ShownText::workPool().maxThreadCount());
        ShownText::workPool().waitForDone();
    }

private:
    QSemaphore m_released;
};

} // namespace tolvi::test
