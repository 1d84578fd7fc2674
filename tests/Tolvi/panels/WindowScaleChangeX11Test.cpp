// The desktop's scale changed while the windows are open, as desktops change it (Xft.dpi, and
// XSETTINGS "Xft/DPI" from the settings daemon), on a 2160×1350 server at 100 % and then 150 %:
// Qt keeps an open window's size in device pixels, so its logical size changes under it. The
// history window and the compact panel keep the size they had in logical pixels, and the size the
// history window keeps for the next start is the user's, not the one the scale made, in logical
// pixels.
#include "ScaledWindows.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

using namespace tolvi;
using namespace tolvi::test;

namespace {

// The desktop's settings daemon. Qt reads the scale from an owner of the XSETTINGS selection
// only where there was one when it started: this one takes the selection before main() starts
// Qt, at 100 %.
class ScaleSettings {
public:
    ScaleSettings() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        publish(96);
        XSetSelectionOwner(m_display, XInternAtom(m_display, "_XSETTINGS_S0", False), m_window, CurrentTime);
        XFlush(m_display);
    }

    // Sets the scale as a desktop does: Xft.dpi for programs that start, "Xft/DPI" for those running.
    void setDpi(int dpi)
    {
        QProcess xrdb;
        xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-merge")});
        xrdb.write(QByteArrayLiteral("Xft.dpi: ") + QByteArray::number(dpi) + '\n');
        xrdb.closeWriteChannel();
        ASSERT_TRUE(xrdb.waitForFinished(eventTimeoutMs));
        publish(dpi);
    }

private:
    // One setting, "Xft/DPI", in 1024ths of a dot per inch, in this machine's byte order.
    void publish(int dpi)
    {
        ++m_serial;
        QByteArray bytes;
        auto card32 = [&bytes](quint32 value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
        const quint16 nameLength = 7;
        bytes.append(char(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? LSBFirst : MSBFirst)).append(3, '\0');
        card32(m_serial);
        card32(1);
        bytes.append('\0').append('\0').append(reinterpret_cast<const char*>(&nameLength), 2);
        bytes.append("Xft/DPI").append('\0');
        card32(m_serial);
        card32(quint32(dpi * 1024));
        const Atom settings = XInternAtom(m_display, "_XSETTINGS_SETTINGS", False);
        XChangeProperty(m_display, m_window, settings, settings, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
        XFlush(m_display);
    }

    Display* m_display;
    Window m_window = 0;
    quint32 m_serial = 0;
};

ScaleSettings& scaleSettings()
{
    static ScaleSettings settings;
    return settings;
}
[[maybe_unused]] const bool settingsOwnedBeforeQtStarts = (scaleSettings(), true);

TEST(WindowScaleChangeX11, TheWindowsKeepTheirLogicalSizeAndTheUsersSizeIsKept)
{
    ScaledWindows windows;
    QWidget* history = windows.showHistory();
    ASSERT_EQ(history->devicePixelRatioF(), 1);
    ASSERT_TRUE(ScaledWindows::settlesAt(history, ClipboardPanelController::initialSize));

    // 100 % to 150 % with the history window open: it comes back to its size, the one kept.
    scaleSettings().setDpi(144);
    ASSERT_TRUE(QTest::qWaitFor([&] { return history->devicePixelRatioF() == 1.5; }, eventTimeoutMs));
    EXPECT_TRUE(ScaledWindows::settlesAt(history, ClipboardPanelController::initialSize))
        << history->width() << "x" << history->height();
    EXPECT_TRUE(ScaledWindows::showsWhatItDraws(history));
    windows.historyWindow->orderOut();
    EXPECT_EQ(windows.services.settings.string(ScaledWindows::savedSizeKey), QStringLiteral("860 640"));

    // The user resizes it through the window manager: that size, in logical pixels, is kept.
    history = windows.showHistory();
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(history->winId()),
                                                  QStringLiteral("1350"), QStringLiteral("1200")});
    EXPECT_TRUE(ScaledWindows::settlesAt(history, QSize(900, 800))) << history->width() << "x" << history->height();
    const QSize dragged = history->size();
    windows.historyWindow->orderOut();
    EXPECT_EQ(windows.services.settings.string(ScaledWindows::savedSizeKey),
              QStringLiteral("%1 %2").arg(dragged.width()).arg(dragged.height()));

    // Back to 100 % with the compact panel open: it keeps its width, then and when it opens again.
    QWidget* compact = windows.showCompact();
    const QSize compactSize = compact->size();
    EXPECT_EQ(compactSize.width(), CompactClipboardPanelController::idealWidth);
    scaleSettings().setDpi(96);
    ASSERT_TRUE(QTest::qWaitFor([&] { return compact->devicePixelRatioF() == 1; }, eventTimeoutMs));
    EXPECT_TRUE(ScaledWindows::settlesAt(compact, compactSize)) << compact->width();
    EXPECT_TRUE(ScaledWindows::showsWhatItDraws(compact));
    windows.compactPanel->orderOut();
    EXPECT_TRUE(ScaledWindows::settlesAt(windows.showCompact(), compactSize)) << compact->width();
    windows.compactPanel->orderOut();

    history = windows.showHistory();
    EXPECT_TRUE(ScaledWindows::settlesAt(history, dragged)) << history->width() << "x" << history->height();
}

} // namespace
