// SPDX-License-Identifier: MIT
// Widget tests act on a modal window from inside its own event loop.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

// Runs `action` on the modal window of type T once it is shown. The stored attempt holds itself
// to retry; it lets go of itself once it has found the window, so nothing is left behind.
template <typename T>
void WhenModal(std::function<void(T&)> action) {
  auto attempt = std::make_shared<std::function<void()>>();
  *attempt = [action, attempt] {
    if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget())) {
      *attempt = nullptr;  // the running copy keeps `action` alive until it returns
      action(*window);
      return;
    }
    QTimer::singleShot(10, *attempt);
  };
  QTimer::singleShot(0, *attempt);
}
