#pragma once
// A history-like panel: a search field over a list of three clip rows, its keys routed through the
// history window's key table, each command (Escape too) handed to `act` when the key acts.
#include "Tolvi/panels/EscapeClosingPanel.h"
#include "Tolvi/panels/PanelKeyboardRouting.h"

#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <functional>

namespace tolvi::test {

class HistoryLikePanel : public EscapeClosingPanel {
public:
    explicit HistoryLikePanel(std::function<void(PanelKeyboardCommand)> act)
    {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(search);
        layout->addWidget(list);
        for (int i = 0; i < 3; ++i) {
            auto* item = new QListWidgetItem(QStringLiteral("clip %1").arg(i), list);
            item->setData(PanelKeyboardRouting::accessibilityIdentifierRole, QStringLiteral("tolvi.row.%1").arg(i));
        }
        list->setCurrentRow(0);
        setEscapeHandler([act] { act(PanelKeyboardCommand::historyEscape); });
        setKeyDownHandler([this, act](const QKeyEvent& event) -> KeyAction {
            const auto command = PanelKeyboardRouting::historyCommand(event, PanelKeyboardRouting::focus(this));
            if (!command)
                return {};
            return [act, command = *command] { act(command); };
        });
    }

    QLineEdit* search = new QLineEdit;
    QListWidget* list = new QListWidget;
};

} // namespace tolvi::test
