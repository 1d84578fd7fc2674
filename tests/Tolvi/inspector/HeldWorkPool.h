#pragma once
// Keeps every thread of the views' work pool busy while it lives, so that the document an editor
// makes off the main thread waits: what the user does while a long text loads happens then.
#include "Tolvi/inspector/ShownText.h"

#include <QSemaphore>
#include <QString>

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

// Lines enough that the editor makes their document off the main thread.
inline QString manyLines(const QString& word, int count = 5'000)
{
    QString text;
    for (int line = 0; line < count; ++line)
        text += word + QString::number(line) + QLatin1Char('\n');
    return text;
}

} // namespace tolvi::test
