#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QString>

// Appends a menu item that calls `slot` on `receiver`, with an optional
// accelerator, and returns it (callers keep the items with fixed ids).
template <typename Receiver>
QAction* addMenuItem(QMenu* menu, const QString& text, Receiver* receiver, void (Receiver::*slot)(),
                     const QKeySequence& key = QKeySequence()) {
    auto* action = new QAction(text, menu);
    action->setShortcut(key);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    menu->addAction(action);
    return action;
}
