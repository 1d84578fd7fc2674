#pragma once
// The real program (RunningTolvi.h) started beside the test peer program, with clips copied in
// the peer's stead while the peer is in front: what a paste from one of its windows goes into.
#include "PeerProcess.h"
#include "RunningTolvi.h"
#include "RunningTolviX11.h"
#include "X11TestDisplay.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <initializer_list>
#include <optional>

namespace tolvi::test {

// The program started (its hot keys in place, which the tray icon shows, and the first window
// of start-up come and gone), the peer program in front, and `clips` copied and recorded.
inline void startWithPeerAndClips(X11TestDisplay& x, RunningApp& app, PeerProcess& peer,
                                  std::initializer_list<QByteArray> clips)
{
    app.start();
    const qint64 pid = app.process.processId();
    ASSERT_TRUE(pollUntil([&] { return x.hasIconInTray(pid); }, eventTimeoutMs)) << app.output().constData();
    // Start-up is over once its first window, the tour, is on screen; the peer comes in front of it.
    ASSERT_TRUE(pollUntil([&] { return x.hasViewableWindow(pid, "Tolvi Setup"); })) << app.output().constData();
    ASSERT_TRUE(peer.start());
    const std::optional<quint32> peerWindow = peer.showWindow();
    ASSERT_TRUE(peerWindow.has_value());
    // Made active as a pager would: the window manager may refuse a program's own request as
    // stealing the focus from the window that has just appeared. The tour asks for the keyboard
    // once it is mapped, and that request may reach the window manager after the peer's: the peer
    // is asked for again until the capture has taken it in (a copy made while the program in
    // front changes is skipped).
    bool tookInThePeer = false;
    for (int attempt = 0; attempt < 5 && !tookInThePeer; ++attempt) {
        ASSERT_TRUE(activateUntil(*peerWindow, [&] { return x.activeWindow() == Window(*peerWindow); }));
        tookInThePeer = captureTookInTheProgramInFront(x, app, Window(*peerWindow), 3000);
    }
    ASSERT_TRUE(tookInThePeer) << app.frontApplication().toStdString() << "\n" << app.output().constData();
    int recorded = 0;
    for (const QByteArray& clip : clips) {
        ASSERT_TRUE(copyToClipboard(clip));
        ++recorded;
        ASSERT_TRUE(pollUntil([&] { return app.output().count("Tolvi recorded clipboard item") == recorded; }))
            << app.output().constData();
    }
}

} // namespace tolvi::test
