#pragma once

// The history window and the compact panel on the real screens of a test's X server, with the
// history window's size kept in memory between openings.
#include "SettingsTestSupport.h"

#include "EventTimeout.h"

#include "Tolvi/compact/CompactClipboardPanelController.h"
#include "Tolvi/gallerysupport/GalleryServices.h"
#include "Tolvi/history/ClipboardPanelController.h"
#include "Tolvi/platform/screens/ScreenSet.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace tolvi::test {

struct ScaledWindows {
    static inline const QString savedSizeKey = QStringLiteral("tolvi.windowFrame.TolviConsoleHistoryPanel");

    ScaledWindows()
    {
        ClipboardPanelController::Dependencies history{
            harness.store, FeatureFlags(TolviDistributionChannel::direct, false), services.usage, services.paste};
        history.settings = &services.settings;
        history.thumbnails = &services.thumbnails;
        history.theme = &theme;
        history.screens = &screens;
        historyWindow = std::make_unique<ClipboardPanelController>(std::move(history));

        CompactClipboardPanelController::Dependencies compact{
            harness.store, FeatureFlags(TolviDistributionChannel::direct, false), services.usage, services.paste};
        compact.theme = &theme;
        compact.screens = &screens;
        compactPanel = std::make_unique<CompactClipboardPanelController>(std::move(compact));
        for (int i = 0; i < 3; ++i)
            harness.store.record(QStringLiteral("clip %1").arg(i), 1000.0 + i);
    }

    QWidget* showHistory()
    {
        historyWindow->show(false);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(historyWindow->panel()));
        return historyWindow->panel();
    }
    QWidget* showCompact()
    {
        compactPanel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(compactPanel->panel()));
        return compactPanel->panel();
    }

    // Whether the window comes to have this logical size, as the widget has it and as the
    // server shows it at the window's scale (at a fractional scale, to a pixel: Qt rounds).
    static bool settlesAt(QWidget* window, const QSize& logical, int timeoutMs = eventTimeoutMs)
    {
        const auto near = [](const QSize& size, const QSizeF& expected, qreal slack) {
            return std::abs(size.width() - expected.width()) <= slack && std::abs(size.height() - expected.height()) <= slack;
        };
        return QTest::qWaitFor([&] {
            const qreal scale = window->devicePixelRatioF();
            return near(window->size(), logical, 1) && near(window->windowHandle()->size(), logical, 1)
                && near(deviceSize(window), QSizeF(logical) * scale, scale);
        }, timeoutMs);
    }
    // Whether the server shows what the window draws now, not what it drew at its scale before:
    // its pixels inside the rounded corners (a caret may blink).
    static bool showsWhatItDraws(QWidget* window)
    {
        return QTest::qWaitFor([&] {
            const QImage shown = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int corner = int(30 * window->devicePixelRatioF());
            const QRect inside = shown.rect().intersected(drawn.rect()).adjusted(corner, corner, -corner, -corner);
            qint64 same = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                for (int x = inside.left(); x <= inside.right(); ++x)
                    same += shown.pixel(x, y) == drawn.pixel(x, y);
            }
            return !inside.isEmpty() && same >= qint64(inside.width()) * inside.height() * 98 / 100;
        }, eventTimeoutMs);
    }

    // The window's size on the server.
    static QSize deviceSize(QWidget* window)
    {
        xcb_connection_t* connection = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(window->winId())), nullptr);
        const QSize size = reply ? QSize(reply->width, reply->height) : QSize();
        std::free(reply);
        return size;
    }

    SettingsHarness harness;
    gallery::GalleryServices services;
    TolviTheme theme;
    ScreenSet& screens = ScreenSet::system();
    std::unique_ptr<ClipboardPanelController> historyWindow;
    std::unique_ptr<CompactClipboardPanelController> compactPanel;
};

} // namespace tolvi::test
